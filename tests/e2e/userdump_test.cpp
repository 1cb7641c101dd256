// USERDUMP end to end: the table, CSV and JSON of files written by hand from the record layout
// and by TALQUIN, the structure check on sound files and on a table of broken ones, the path
// rules, the command line, and the install tree with the manual page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/user_record.h"
#include "fixtures/pcboard.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using support::ExpectedUser;
using support::RunResult;

// Length in bytes of one USER.DAT record, line ends included. Records follow one another with no
// file header, so record r starts at r * 834: record 1 at byte 834, record 2 at 1668. The file
// byte numbers in the expected fault messages below rest on this value.
constexpr std::size_t kRecord = 834;
// Length of one NAME.DAT entry: 25 bytes of name, filled up with ETX, then CR LF at offsets 25 and
// 26. Entry k belongs to record k and starts at k * 27.
constexpr std::size_t kEntry = 27;

// Every run of USERDUMP in these tests but the one from the install tree goes through here. TZ is
// fixed to UTC because the dates in the output are compared with constants and with utc_date(); in
// a zone west of UTC a time stored as midnight would be shown as the day before.
RunResult userdump(const std::string& dir, const std::vector<std::string>& args) {
  support::RunOptions options;
  options.env = {{"TZ", "UTC"}};
  return support::run_program("USERDUMP", dir, args, "", options);
}

// Splits at LF. A final LF adds no empty line, so "a\nb\n" and "a\nb" both give two lines, and an
// empty text gives none; the tests that count report lines depend on this. A CR is kept as part of
// its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The needle is matched as plain text at whatever position, so callers add spaces or line ends to
// it when the match has to stop at a cell or line border.
bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

// The one line of `text` that starts with `prefix`; a test failure when there is not exactly one.
std::string line_starting(const std::string& text, const std::string& prefix) {
  // Collects the matching lines first so that a duplicate is noticed as well as a missing line.
  // Callers choose the prefix to be unambiguous: "1 " matches row 1 of the table but would not
  // match a row 10, and "password " leaves out password_mod.
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text)) {
    // rfind with start position 0 can match at the beginning of the line and nowhere else, which
    // makes it a starts-with test.
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  // The ASSERT macros return from a void function and cannot be used in one that returns a value.
  // The failure is recorded here and the function goes on, so a caller gets an empty string when
  // nothing matched and its own checks then fail with more detail.
  EXPECT_EQ(found.size(), 1u) << "lines starting with \"" << prefix << "\" in:\n" << text;
  return found.empty() ? std::string() : found[0];
}

// RFC 4180: records end with CR LF, fields are separated by commas, a quoted field may hold
// commas, CR, LF and doubled quotes.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  // A strict reader that walks the text byte by byte. `field` and `record` collect the current
  // cell and row; `field_started` tells whether the current cell already holds a character or a
  // closed quoted part. On malformed input it records a test failure and returns the rows
  // completed so far, so callers should check the row count before they index into the result.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t k = 0;
  bool field_started = false;
  while (k < text.size()) {
    const char c = text[k];
    // A quote opens a quoted field only as the first character of the cell. In ab"c the quote
    // arrives with field_started set and falls through to the failure branch for stray quotes
    // further down.
    if (c == '"' && !field_started) {
      ++k;
      for (;;) {
        if (k >= text.size()) {
          ADD_FAILURE() << "unterminated quoted field";
          return records;
        }
        if (text[k] == '"') {
          // Two quotes in a row stand for one quote of the text, and both are consumed; a single
          // one closes the field. For example "a""b" gives a"b. The bounds check covers a closing
          // quote that is the last byte of the text.
          if (k + 1 < text.size() && text[k + 1] == '"') {
            field += '"';
            k += 2;
            continue;
          }
          ++k;
          break;
        }
        // Commas, CR and LF inside the quotes are plain text here, which is how a location such as
        // Line1 CR LF Line2 stays one cell.
        field += text[k++];
      }
      // Set even when the quoted part was empty, so that a text ending right after the closing
      // quote is still reported as an unfinished record at the end. The next byte has to be a
      // comma or a CR; the loop then handles it in the ordinary way.
      field_started = true;
      if (k < text.size() && text[k] != ',' && text[k] != '\r') {
        ADD_FAILURE() << "text after a closing quote at byte " << k;
        return records;
      }
      continue;
    }
    if (c == ',') {
      // The cell is stored even when it is empty, so two commas in a row give an empty cell and
      // the columns keep their positions.
      record.push_back(field);
      field.clear();
      field_started = false;
      ++k;
    } else if (c == '\r') {
      // CR is accepted only as the first half of CR LF. The length is tested first, because a CR
      // as the last byte has no next byte to look at.
      if (k + 1 >= text.size() || text[k + 1] != '\n') {
        ADD_FAILURE() << "CR without LF at byte " << k;
        return records;
      }
      // CR LF ends both the last cell and the row. The two bytes are skipped together, so the LF
      // never reaches the branch that rejects a bare LF.
      record.push_back(field);
      records.push_back(record);
      record.clear();
      field.clear();
      field_started = false;
      k += 2;
    } else if (c == '\n' || c == '"') {
      ADD_FAILURE() << "bare LF or quote in an unquoted field at byte " << k;
      return records;
    } else {
      field += c;
      field_started = true;
      ++k;
    }
  }
  // Whatever is left in progress here was not closed by CR LF. A text that ends after a comma has
  // an empty cell with field_started false, but its row already holds a cell, so the second test
  // catches it.
  if (field_started || !record.empty()) ADD_FAILURE() << "last record without CR LF";
  return records;
}

// ---------------------------------------------------------------- a sound pair of files

// Three records written from the layout by hand: the system operator; a user whose texts hold
// quotes, a comma, a backslash, code page 437 letters and control bytes; and a plain user.
std::vector<ExpectedUser> sample_users() {
  // The three records start as copies of the standard user, and the code below sets just the slots
  // that matter to a test. Slots left alone keep the standard values, which expected_fields()
  // reads from the same ExpectedUser, so the whole row can still be compared.
  support::ExpectedConfig config;
  std::vector<ExpectedUser> users(3, support::standard_user(config));

  ExpectedUser& sysop = users[0];
  sysop.alias = "Sysop Sam";
  sysop.real_name = "Samuel Stone";
  sysop.handle = "Sam";
  sysop.location = "Tampa, Fl";
  // Midnight UTC of the given day as seconds since 1970 in 32 bits. The CSV and JSON tests expect
  // 829267200 for this one and 678412800 for the day in the next line.
  sysop.last_on = support::utc_midnight32(1996, 4, 12);
  sysop.first_on = support::utc_midnight32(1991, 7, 2);
  sysop.logons = 4312;
  sysop.uploads = 845;
  sysop.downloads = 122;
  // The table shows this value in hex as 36910, the CSV and the JSON in decimal as 223504.
  sysop.misc = 0x36910;
  // Raises the record to the operator's rights. The tests expect level and transfer level 99, the
  // 26 letters in the flag sets and exemptions, and restrictions 0 for it.
  support::make_sysop(sysop);

  ExpectedUser& odd = users[1];
  // The comma forces this cell to be quoted in CSV and the quotes in it to be doubled. The
  // backslash is an ordinary character in CSV but has to be escaped in JSON, so the same text
  // exercises both writers.
  odd.alias = "Say \"Hi\", Bob\\";
  // A hex escape in C++ runs on as long as hex digits follow. The letters r and l after \x81 are
  // not hex digits, so the escapes end where intended; a following a to f would have been
  // swallowed.
  odd.real_name = "J\x81rgen M\x81ller \xE1";  // code page 437: u-umlaut, sharp s
  odd.handle = "Tab\tMan";
  // The CR LF here lies inside a text slot and is data. It must not be taken for one of the
  // record's line ends, and each output form has to keep the record together: quoted in CSV,
  // escaped in JSON, as '?' in the table.
  odd.location = "Line1\r\nLine2\x01";
  odd.last_on = -1;  // stored as ffffffff: one second before 1970
  odd.first_on = 0;
  // Five digits fill the logons slot completely, so this number has no ETX after it. The fault
  // table uses it for a bad digit in the middle of a number.
  odd.logons = 12345;
  odd.uploads = -7;
  odd.level = 20;
  // Letter A is bit 0 and Z is bit 25, so ABZ is 1 + 2 + 33554432 = 33554435, stored in hex as
  // 2000003.
  odd.flags1 = support::letters("ABZ");
  odd.flags3 = support::letters("Q");
  odd.exemptions = support::letters("P");
  odd.restrictions = support::letters("KX");
  odd.misc = 0x280;

  ExpectedUser& plain = users[2];
  // No handle is set for this user. expected_fields() then takes the alias cut to 8 characters,
  // "Lee Chan".
  plain.alias = "Lee Chang";
  plain.real_name = "Lee Chang";
  plain.last_on = 1000000000;  // 2001-09-09 01:46:40 UTC
  plain.first_on = support::utc_midnight32(1992, 12, 1);
  plain.level = 89;
  plain.xfer_level = 5;
  plain.downloads = 3;
  return users;
}

std::vector<std::string> aliases(const std::vector<ExpectedUser>& users) {
  // One name per record in record order, the order name_dat_file() needs for the entries to line
  // up with USER.DAT.
  std::vector<std::string> names;
  for (const ExpectedUser& u : users) names.push_back(u.alias);
  return names;
}

// Writes the files into <dir>/DODA/DATA/USER/ and returns that directory.
std::string write_output(const support::ScratchDir& scratch, const std::string& user_dat,
                         const std::string& name_dat) {
  // Both files are written as given, so a test can pass damaged or empty content. The returned
  // directory lets a test remove one of the files afterwards.
  const std::string dir = scratch.make_dir("DODA/DATA/USER");
  support::write_file(dir + "/USER.DAT", user_dat);
  support::write_file(dir + "/NAME.DAT", name_dat);
  return dir;
}

void write_sample(const support::ScratchDir& scratch) {
  const std::vector<ExpectedUser> users = sample_users();
  write_output(scratch, support::user_dat_file(users), support::name_dat_file(aliases(users)));
}

// Overwrites bytes of one record of a USER.DAT file.
void set_at(std::string& file, std::size_t record, std::size_t offset, std::string_view bytes) {
  // Patches the file image in place and keeps its length, so the following slots do not move.
  // Example: record 2, offset 354 is byte 2 * 834 + 354 = 2022. The bytes come as a string_view,
  // whose length is explicit; a run of zero bytes therefore has to be passed as a std::string
  // built with a count, not as a literal.
  const std::size_t at = record * kRecord + offset;
  // The first comparison guards the subtraction in the second: the sizes are unsigned, and
  // file.size() - at would wrap to a huge number if `at` were past the end. On failure the file is
  // left unchanged.
  if (at > file.size() || bytes.size() > file.size() - at) {
    ADD_FAILURE() << "set_at: " << bytes.size() << " bytes at " << at
                  << " pass the end of a file of " << file.size() << " bytes";
    return;
  }
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

// ---------------------------------------------------------------- table, CSV, JSON

TEST(UserdumpOutput, TableShowsOneUserALineWithTheSysopMarked) {
  // The table has no fixed column positions in this test. Each row is found by its first
  // characters and then searched for the cells, so column widths can change without breaking it,
  // as long as the cells stay separated by spaces.
  support::ScratchDir scratch;
  write_sample(scratch);
  const RunResult r = userdump(scratch.path(), {"DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);
  EXPECT_EQ(r.err, "");

  const std::string header = line_starting(r.out, "#");
  for (const char* column : {"Alias", "Real name", "Handle", "Lvl", "Xfr", "Location", "Last on",
                             "First on", "Logons", "Up", "Down", "Flags 1", "Flags 2", "Flags 3",
                             "Flags 4", "Exempt", "Restrict", "Misc"}) {
    EXPECT_TRUE(contains(header, column)) << column << " missing from: " << header;
  }

  // The operator's row has a star directly after the index. A full flag set is shortened to A-Z in
  // the table, and misc is shown in hex.
  const std::string sysop = line_starting(r.out, "0*");
  for (const char* cell : {"Sysop Sam", "Samuel Stone", "Sam ", "99", "Tampa, Fl", "1996-04-12",
                           "1991-07-02", "4312", "845", "122", "A-Z", "36910"}) {
    EXPECT_TRUE(contains(sysop, cell)) << cell << " missing from: " << sysop;
  }

  // Control bytes are shown as '?', code page 437 letters as UTF-8.
  const std::string odd = line_starting(r.out, "1 ");
  for (const char* cell : {"Say \"Hi\", Bob\\", "J\u00fcrgen M\u00fcller \u00df", "Tab?Man",
                           "Line1??Line2?", "1969-12-31", "12345", "-7", "ABZ", " Q ", " P ",
                           "KX", "280"}) {
    EXPECT_TRUE(contains(odd, cell)) << cell << " missing from: " << odd;
  }
  // A raw CR, tab or 0x01 would disturb the row on a terminal. An LF needs no check of its own
  // here: it would have split the row, and the cells after it would be missing from `odd`.
  EXPECT_EQ(odd.find('\r'), std::string::npos);
  EXPECT_EQ(odd.find('\x01'), std::string::npos);
  EXPECT_EQ(odd.find('\t'), std::string::npos);

  // The handle of the plain user is the alias's first 8 characters; empty flag sets show "-".
  const std::string plain = line_starting(r.out, "2 ");
  // "Lee Chan " ends in a space, so it matches the cut handle and not the alias, where a g
  // follows.
  for (const char* cell : {"Lee Chang", "Lee Chan ", "89", "2001-09-09", "1992-12-01", " - "}) {
    EXPECT_TRUE(contains(plain, cell)) << cell << " missing from: " << plain;
  }
  EXPECT_FALSE(contains(plain, "*"));
  EXPECT_TRUE(contains(r.out, "system operator"));
}

// The columns of --csv and --json, written out from the record layout: index and sysop, every
// slot in file order (a flag set followed by its letters, a time by its date), the NAME.DAT entry.
const std::vector<std::string> kFieldNames = {
    "index", "sysop", "alias", "real_name", "handle", "note", "computer", "comment", "netmail",
    "address", "location", "zipcode", "password", "phone", "birth_date", "modem",
    "last_on", "last_on_date", "first_on", "first_on_date", "expire", "expire_date",
    "password_mod", "password_mod_date", "logons", "counter0", "counter1", "counter2",
    "counter3", "counter4", "counter5", "counter6", "counter7", "counter8", "counter9",
    "upload_bytes", "uploads", "download_bytes", "downloads", "extra_number1", "extra_number2",
    "level", "flags1", "flags1_letters", "xfer_level", "flags2", "flags2_letters",
    "exemptions", "exemptions_letters", "restrictions", "restrictions_letters",
    "rows", "sex", "misc", "aux_code1", "aux_code2", "aux_word1", "aux_word2", "aux_word3",
    "aux_word4", "option_value", "letter_set1", "letter_set2", "letter_set3", "letter_set4",
    "extra_number3", "flags3", "flags3_letters", "flags4", "flags4_letters", "aux_text1",
    "aux_text2", "name_entry"};

// ---- The dump a record should give, worked out from its stored values (the tests run in UTC).

// The test texts are ASCII but for two code page 437 letters.
std::string cp437_utf8(std::string_view bytes) {
  // Covers exactly the bytes the sample texts use. Another byte from 0x80 up records a test
  // failure and is left out of the result, so a new sample text with other letters needs its
  // letters added here first.
  std::string out;
  for (char c : bytes) {
    // char may be signed, and 0x81 would then be negative and pass as less than 0x80. The cast
    // makes the range tests work on 0 to 255.
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else if (b == 0x81) {
      out += "\u00fc";
    } else if (b == 0xE1) {
      out += "\u00df";
    } else {
      // int{b} prints the byte as a number; a uint8_t would be streamed as a raw character.
      ADD_FAILURE() << "no code page 437 letter for byte " << int{b} << " in the test's table";
    }
  }
  return out;
}

std::string utc_date(int64_t t) {
  // Seconds to days, rounded down also before 1970. Integer division rounds towards zero, so -1 /
  // 86400 would give day 0, 1970-01-01. With the correction (-1 - 86399) / 86400 is -1, which is
  // 1969-12-31. For 1000000000 the first branch gives day 11574, 2001-09-09.
  const support::CivilDate d = support::civil_from_days(t >= 0 ? t / 86400 : (t - 86399) / 86400);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buffer;
}

// Lists the set bits from A (bit 0) to Z (bit 25) in alphabetical order: 33554435 gives "ABZ" and
// 0 gives an empty text. Bits 26 to 31 have no letter and are ignored.
std::string letters_of(uint32_t flags) {
  std::string out;
  for (int n = 0; n < 26; ++n) {
    if (flags & (uint32_t{1} << n)) out += static_cast<char>('A' + n);
  }
  return out;
}

// One column of the dump: its JSON value and its CSV text.
struct ExpectedField {
  // Value and text are kept apart because one cannot be derived from the other in every case: null
  // is an empty cell in CSV, and the password column is true or false in JSON but "set" or "not
  // set" in CSV.
  std::string name;
  json value;
  std::string csv;
};

std::vector<ExpectedField> expected_fields(const ExpectedUser& u, int index,
                                           const std::optional<std::string>& name_entry,
                                           bool passwords) {
  // Builds the columns by appending, in the order of kFieldNames. The CSV comparison is by
  // position, so a call moved below its place makes the row differ even though each value is
  // right. The small lambdas fix the rule for each kind of slot; the time and flags lambdas append
  // two columns each.
  std::vector<ExpectedField> out;
  const auto text = [&](const std::string& name, const std::string& value, std::size_t width) {
    // The text is cut before it is converted, because the width counts stored bytes. A u-umlaut is
    // one byte in the record and two in UTF-8; cutting afterwards would shorten such texts too far
    // or split a character.
    const std::string utf8 = cp437_utf8(value.substr(0, width));
    out.push_back({name, utf8, utf8});
  };
  const auto number = [&](const std::string& name, int64_t value) {
    out.push_back({name, value, std::to_string(value)});
  };
  // dec(W) keeps the first W characters of the decimal text.
  const auto dec = [&](const std::string& name, int64_t value, std::size_t width) {
    // The cut works on the text, not on the value: with width 5, 123456 becomes 12345, and with
    // width 10, -2147483648 becomes -214748364 because the minus sign takes one place. The result
    // is converted back so that JSON gets a number.
    number(name, std::stoll(std::to_string(value).substr(0, width)));
  };
  const auto time = [&](const std::string& name, int32_t value) {
    // The number column shows the 32 bits as unsigned while the date is worked out from the signed
    // value: -1 appears as 4294967295 with the date 1969-12-31.
    number(name, static_cast<uint32_t>(value));
    // Zero means that no time is stored. The number column still shows 0, but the date is null in
    // JSON and empty in CSV instead of 1970-01-01.
    if (value == 0) {
      out.push_back({name + "_date", nullptr, ""});
    } else {
      out.push_back({name + "_date", utc_date(value), utc_date(value)});
    }
  };
  const auto flags = [&](const std::string& name, std::optional<uint32_t> value) {
    // No value stands for a slot that is filled with ETX, which is not the same as an empty set:
    // unused gives null in both columns, while a stored 0 gives 0 and an empty letter text. Both
    // columns are appended here too, so the later columns keep their positions.
    if (!value) {
      out.push_back({name, nullptr, ""});
      out.push_back({name + "_letters", nullptr, ""});
      return;
    }
    number(name, *value);
    out.push_back({name + "_letters", letters_of(*value), letters_of(*value)});
  };
  number("index", index);
  // Being the system operator is a matter of position: record 0 is the operator whatever its level
  // or flags.
  out.push_back({"sysop", index == 0, index == 0 ? "true" : "false"});
  text("alias", u.alias, 25);
  text("real_name", u.real_name, 25);
  // A user without a handle of its own is stored with the alias in that slot, cut to the slot's 8
  // bytes.
  text("handle", u.handle ? *u.handle : u.alias, 8);
  text("note", u.note, 30);
  text("computer", u.computer, 30);
  text("comment", u.comment, 60);
  text("netmail", u.netmail, 60);
  text("address", u.address, 30);
  text("location", u.location, 30);
  text("zipcode", u.zipcode, 10);
  // The default dump tells only whether a password is stored. The JSON type changes with the
  // option, from boolean to string, so a reader of the dump has to know which form it was given.
  if (passwords) {
    text("password", u.password, 8);
  } else {
    out.push_back({"password", !u.password.empty(), u.password.empty() ? "not set" : "set"});
  }
  text("phone", u.phone, 12);
  text("birth_date", u.birth_date, 8);
  text("modem", u.modem, 8);
  time("last_on", u.last_on);
  time("first_on", u.first_on);
  time("expire", u.expire);
  // When no password date is set, the record holds the last_on time. For the second sample user
  // this makes password_mod 4294967295, the same as last_on.
  time("password_mod", u.password_mod ? *u.password_mod : u.last_on);
  dec("logons", u.logons, 5);
  for (int k = 0; k < 10; ++k) dec("counter" + std::to_string(k), u.counters[k], 5);
  // Byte totals are unsigned 32-bit numbers of at most 10 digits and the slot is 10 bytes wide, so
  // they go in without the cut that the narrower decimal slots need.
  number("upload_bytes", u.upload_bytes);
  dec("uploads", u.uploads, 5);
  number("download_bytes", u.download_bytes);
  dec("downloads", u.downloads, 5);
  number("extra_number1", u.extra_number1);
  dec("extra_number2", u.extra_number2, 10);
  dec("level", u.level, 2);
  flags("flags1", u.flags1);
  dec("xfer_level", u.xfer_level, 2);
  flags("flags2", u.flags2);
  flags("exemptions", u.exemptions);
  flags("restrictions", u.restrictions);
  dec("rows", u.rows, 2);
  // The slot is a single character. It is turned into a one-character string so that it goes
  // through the same conversion as the other texts; the standard user has a space there.
  text("sex", std::string(1, static_cast<char>(u.sex)), 1);
  number("misc", u.misc);
  number("aux_code1", u.aux_code1);
  number("aux_code2", u.aux_code2);
  number("aux_word1", u.aux_word1);
  number("aux_word2", u.aux_word2);
  number("aux_word3", u.aux_word3);
  number("aux_word4", u.aux_word4);
  number("option_value", u.option_value);
  text("letter_set1", u.letter_set1, 40);
  text("letter_set2", u.letter_set2, 40);
  text("letter_set3", u.letter_set3, 40);
  text("letter_set4", u.letter_set4, 40);
  number("extra_number3", u.extra_number3);
  flags("flags3", u.flags3);
  flags("flags4", u.flags4);
  text("aux_text1", u.aux_text1, 22);
  text("aux_text2", u.aux_text2, 48);
  // An absent NAME.DAT entry is null, while an entry that is present is cut to the 25 bytes the
  // file has room for.
  if (name_entry) {
    text("name_entry", *name_entry, 25);
  } else {
    out.push_back({"name_entry", nullptr, ""});
  }
  return out;
}

json expected_object(const std::vector<ExpectedField>& fields) {
  // json keeps its keys sorted, so comparing this object with a parsed dump checks names and
  // values but not the order of the columns. The JSON test checks the order separately.
  json object = json::object();
  for (const ExpectedField& f : fields) object[f.name] = f.value;
  return object;
}

std::vector<std::string> expected_row(const std::vector<ExpectedField>& fields) {
  // The cells carry no names here, so this row can be compared with a parsed CSV record only
  // position by position.
  std::vector<std::string> row;
  for (const ExpectedField& f : fields) row.push_back(f.csv);
  return row;
}

// A CSV record by its header's names.
std::map<std::string, std::string> by_name(const std::vector<std::string>& header,
                                           const std::vector<std::string>& row) {
  // A length mismatch is recorded as a failure and the loop then stops at the shorter of the two,
  // so it does not read past either vector. Callers look up columns with at(), which throws for a
  // name that is missing instead of comparing with an empty text.
  EXPECT_EQ(row.size(), header.size());
  std::map<std::string, std::string> fields;
  for (std::size_t k = 0; k < header.size() && k < row.size(); ++k) fields[header[k]] = row[k];
  return fields;
}

TEST(UserdumpOutput, CsvParsesBackToTheStoredFields) {
  support::ScratchDir scratch;
  write_sample(scratch);
  // The output is checked in three layers: the raw bytes for the quoting, selected columns against
  // values written by hand, and then the full row against expected_fields(). An error shared by
  // USERDUMP and the helper would still show in the hand-written values.
  const RunResult r = userdump(scratch.path(), {"--csv", "DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);

  // Quotes doubled inside a quoted field; a field with CR LF quoted.
  EXPECT_TRUE(contains(r.out, "\"Say \"\"Hi\"\", Bob\\\""));
  EXPECT_TRUE(contains(r.out, "\"Line1\r\nLine2\x01\""));

  const auto records = parse_csv(r.out);
  // One header row and three users. ASSERT is needed here because the rows are indexed below.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], kFieldNames);
  const std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The constants are worked out by hand. The full set of 26 letters is 2^26 - 1 = 67108863, and
  // 0x280 is 640. Columns that are not listed for a record are covered by the full row comparison
  // at the end of the loop.
  const std::vector<std::map<std::string, std::string>> expected = {
      {{"index", "0"}, {"sysop", "true"}, {"alias", "Sysop Sam"}, {"real_name", "Samuel Stone"},
       {"handle", "Sam"}, {"level", "99"}, {"xfer_level", "99"}, {"location", "Tampa, Fl"},
       {"last_on_date", "1996-04-12"}, {"last_on", "829267200"},
       {"first_on_date", "1991-07-02"}, {"first_on", "678412800"}, {"logons", "4312"},
       {"uploads", "845"}, {"downloads", "122"}, {"flags1", "67108863"}, {"flags1_letters", all},
       {"flags2_letters", all}, {"flags3_letters", all}, {"flags4_letters", all},
       {"exemptions_letters", all}, {"restrictions", "0"}, {"restrictions_letters", ""},
       {"misc", "223504"}, {"password", "not set"}, {"name_entry", "Sysop Sam"}},
      {{"index", "1"}, {"sysop", "false"}, {"alias", "Say \"Hi\", Bob\\"},
       {"real_name", "J\u00fcrgen M\u00fcller \u00df"}, {"handle", "Tab\tMan"}, {"level", "20"},
       {"xfer_level", "0"}, {"location", "Line1\r\nLine2\x01"}, {"last_on_date", "1969-12-31"},
       {"last_on", "4294967295"}, {"password_mod", "4294967295"}, {"first_on_date", ""},
       {"first_on", "0"}, {"logons", "12345"}, {"uploads", "-7"}, {"downloads", "0"},
       {"flags1", "33554435"}, {"flags1_letters", "ABZ"}, {"flags2_letters", ""},
       {"flags3_letters", "Q"}, {"flags4_letters", ""}, {"exemptions_letters", "P"},
       {"restrictions_letters", "KX"}, {"misc", "640"}},
      {{"index", "2"}, {"sysop", "false"}, {"alias", "Lee Chang"}, {"real_name", "Lee Chang"},
       {"handle", "Lee Chan"}, {"level", "89"}, {"xfer_level", "5"}, {"location", ""},
       {"last_on_date", "2001-09-09"}, {"last_on", "1000000000"}, {"first_on_date", "1992-12-01"},
       {"first_on", "723168000"}, {"logons", "0"}, {"uploads", "0"}, {"downloads", "3"},
       {"flags1_letters", ""}, {"misc", "0"}, {"sex", " "}, {"aux_word1", "1"},
       {"letter_set1", "ABCDEFGINOPQRSTUXZ&*"}, {"name_entry", "Lee Chang"}},
  };
  const std::vector<ExpectedUser> users = sample_users();
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    // Row 0 is the header, so user k is found in row k + 1.
    const auto fields = by_name(records[0], records[k + 1]);
    for (const auto& [name, value] : expected[k]) EXPECT_EQ(fields.at(name), value) << name;
    // Every column, worked out from the stored values.
    const auto want = expected_fields(users[k], static_cast<int>(k), users[k].alias, false);
    EXPECT_EQ(records[k + 1], expected_row(want));
  }
}

TEST(UserdumpOutput, JsonIsAsciiAndParsesBackToTheStoredFields) {
  support::ScratchDir scratch;
  write_sample(scratch);
  const RunResult r = userdump(scratch.path(), {"--json", "DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);
  for (std::size_t k = 0; k < r.out.size(); ++k) {
    // The bytes are cast to unsigned first; with a signed char a byte such as 0xC3 would be
    // negative and pass as less than 0x80. ASSERT stops at the first such byte instead of
    // reporting one failure for each.
    ASSERT_LT(static_cast<uint8_t>(r.out[k]), 0x80) << "byte " << k << " is not ASCII";
  }
  // Code page 437 bytes 0x81 and 0xE1 are written as \u escapes of their characters.
  EXPECT_TRUE(contains(r.out, "J\\u00fcrgen M\\u00fcller \\u00df"));

  const json doc = json::parse(r.out);
  ASSERT_TRUE(doc.is_array());
  ASSERT_EQ(doc.size(), 3u);

  const json expected = json::parse(R"([
    {"index": 0, "sysop": true, "alias": "Sysop Sam", "real_name": "Samuel Stone",
     "handle": "Sam", "level": 99, "xfer_level": 99, "location": "Tampa, Fl",
     "last_on_date": "1996-04-12", "last_on": 829267200,
     "first_on_date": "1991-07-02", "first_on": 678412800,
     "logons": 4312, "uploads": 845, "downloads": 122,
     "flags1": 67108863, "flags1_letters": "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
     "flags2_letters": "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
     "flags3_letters": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "flags4_letters": "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
     "exemptions_letters": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "restrictions": 0,
     "restrictions_letters": "", "misc": 223504, "password": false, "name_entry": "Sysop Sam"},
    {"index": 1, "sysop": false, "alias": "Say \"Hi\", Bob\\",
     "real_name": "J\u00fcrgen M\u00fcller \u00df", "handle": "Tab\tMan",
     "level": 20, "xfer_level": 0, "location": "Line1\r\nLine2\u0001",
     "last_on_date": "1969-12-31", "last_on": 4294967295, "first_on_date": null,
     "first_on": 0, "logons": 12345, "uploads": -7, "downloads": 0,
     "flags1": 33554435, "flags1_letters": "ABZ", "flags2_letters": "", "flags3_letters": "Q",
     "flags4_letters": "", "exemptions_letters": "P", "restrictions_letters": "KX", "misc": 640},
    {"index": 2, "sysop": false, "alias": "Lee Chang", "real_name": "Lee Chang",
     "handle": "Lee Chan", "level": 89, "xfer_level": 5, "location": "",
     "last_on_date": "2001-09-09", "last_on": 1000000000,
     "first_on_date": "1992-12-01", "first_on": 723168000,
     "logons": 0, "uploads": 0, "downloads": 3,
     "flags1_letters": "", "flags2_letters": "", "flags3_letters": "", "flags4_letters": "",
     "exemptions_letters": "", "restrictions_letters": "", "misc": 0, "sex": " "}
  ])");
  const std::vector<ExpectedUser> users = sample_users();
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    // Compares just the keys the hand-written object names. contains() is asserted first so that a
    // missing key is reported by its name; operator[] on a const object must not be called with a
    // key that does not exist.
    for (const auto& item : expected[k].items()) {
      ASSERT_TRUE(doc[k].contains(item.key())) << item.key();
      EXPECT_EQ(doc[k][item.key()], item.value()) << item.key();
    }
    const json want = expected_object(expected_fields(users[k], static_cast<int>(k),
                                                      users[k].alias, false));
    EXPECT_EQ(doc[k], want) << "\n got: " << doc[k].dump() << "\nwant: " << want.dump();
  }
  // The keys are the CSV header, in its order.
  std::vector<std::string> keys;
  // Parsed a second time as ordered_json, which keeps the keys in the order of the text. `doc`
  // sorts them and would hide a wrong order.
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(r.out);
  for (const auto& item : ordered[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, kFieldNames);
}

// ---------------------------------------------------------------- every slot, field by field

// A user whose every slot holds a value of its own, none of them the standard one.
ExpectedUser full_user() {
  // Gives the slots recognisable values so that two columns swapped by mistake, for example two
  // counters or two flag sets, show up in a comparison. kFullUserJson and the listing in the
  // --user test hold these values written out by hand; a change here has to be carried over to
  // both.
  ExpectedUser u = support::standard_user();
  u.alias = "Ann Arbor";
  u.real_name = "Annabel Arbuthnot";
  u.handle = "AnnieA";
  u.note = "Note text";
  u.computer = "386SX/16";
  u.comment = "Comment, with comma";
  u.netmail = "1:234/56";
  u.address = "1 Main St";
  u.location = "Ames, Ia";
  u.zipcode = "50010";
  u.password = "PW1x";
  u.phone = "515-555-0100";
  u.birth_date = "02/29/60";
  u.modem = "14400";
  // One hour past midnight, so the number is not a multiple of 86400: 794278800 is day 9193 plus
  // 3600 seconds. The date column must still be 1995-03-04.
  u.last_on = support::utc_midnight32(1995, 3, 4) + 3600;
  u.first_on = support::utc_midnight32(1990, 1, 2);
  u.expire = support::utc_midnight32(1999, 12, 31);
  u.password_mod = support::utc_midnight32(1994, 6, 7);
  u.logons = 321;
  u.counters = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // Above 2147483647, so it comes out right only if the slot is read as an unsigned 32-bit number.
  u.upload_bytes = 4000000000u;
  u.uploads = 45;
  u.download_bytes = 123456;
  u.downloads = 67;
  u.extra_number1 = 89;
  // A negative number in a ten-character decimal slot; the sign has to survive in each of the
  // output forms.
  u.extra_number2 = -5;
  u.level = 42;
  u.flags1 = support::letters("AZ");
  u.xfer_level = 7;
  u.flags2 = support::letters("B");
  u.exemptions = support::letters("E");
  u.restrictions = support::letters("R");
  u.rows = 24;
  u.sex = 'F';
  u.misc = 0xabc;
  u.aux_code1 = 3;
  u.aux_code2 = 0x1f;
  u.aux_word1 = 0x10;
  u.aux_word2 = 0x200;
  u.aux_word3 = 0xfff;
  u.aux_word4 = 0;
  u.option_value = 5;
  u.letter_set1 = "XYZ";
  u.letter_set2 = "Q";
  u.letter_set3 = "";
  u.letter_set4 = "-";
  u.extra_number3 = 77;
  u.flags3 = support::letters("C");
  u.flags4 = support::letters("D");
  u.aux_text1 = "aux one";
  u.aux_text2 = "aux two";
  return u;
}

// Record 1 is the full user; NAME.DAT names the records by their real names.
void write_full_sample(const support::ScratchDir& scratch) {
  // The names in NAME.DAT differ from the aliases here, so a dump that filled name_entry from the
  // alias column would be noticed. The operator's record carries a password of its own.
  std::vector<ExpectedUser> users = {support::standard_user(), full_user()};
  users[0].alias = "Sysop";
  users[0].real_name = "Sy Sop";
  users[0].password = "TOPSECRT";
  support::make_sysop(users[0]);
  write_output(scratch, support::user_dat_file(users),
               support::name_dat_file({users[0].real_name, users[1].real_name}));
}

// The dump of the full user, written out by hand from its slots.
const char* const kFullUserJson = R"({
  "index": 1, "sysop": false, "alias": "Ann Arbor", "real_name": "Annabel Arbuthnot",
  "handle": "AnnieA", "note": "Note text", "computer": "386SX/16",
  "comment": "Comment, with comma", "netmail": "1:234/56", "address": "1 Main St",
  "location": "Ames, Ia", "zipcode": "50010", "password": true, "phone": "515-555-0100",
  "birth_date": "02/29/60", "modem": "14400",
  "last_on": 794278800, "last_on_date": "1995-03-04",
  "first_on": 631238400, "first_on_date": "1990-01-02",
  "expire": 946598400, "expire_date": "1999-12-31",
  "password_mod": 770947200, "password_mod_date": "1994-06-07",
  "logons": 321, "counter0": 11, "counter1": 12, "counter2": 13, "counter3": 14,
  "counter4": 15, "counter5": 16, "counter6": 17, "counter7": 18, "counter8": 19,
  "counter9": 20, "upload_bytes": 4000000000, "uploads": 45, "download_bytes": 123456,
  "downloads": 67, "extra_number1": 89, "extra_number2": -5,
  "level": 42, "flags1": 33554433, "flags1_letters": "AZ", "xfer_level": 7,
  "flags2": 2, "flags2_letters": "B", "exemptions": 16, "exemptions_letters": "E",
  "restrictions": 131072, "restrictions_letters": "R",
  "rows": 24, "sex": "F", "misc": 2748, "aux_code1": 3, "aux_code2": 31, "aux_word1": 16,
  "aux_word2": 512, "aux_word3": 4095, "aux_word4": 0, "option_value": 5,
  "letter_set1": "XYZ", "letter_set2": "Q", "letter_set3": "", "letter_set4": "-",
  "extra_number3": 77, "flags3": 4, "flags3_letters": "C", "flags4": 8, "flags4_letters": "D",
  "aux_text1": "aux one", "aux_text2": "aux two", "name_entry": "Annabel Arbuthnot"
})";

TEST(UserdumpOutput, EverySlotOfARecordBuiltFieldByFieldIsInCsvAndJson) {
  support::ScratchDir scratch;
  write_full_sample(scratch);
  const json want = json::parse(kFullUserJson);
  // Together with the whole-object comparison below, this makes sure that no column is left out of
  // the hand-written text: a column added to kFieldNames fails here until it is added there too.
  ASSERT_EQ(want.size(), kFieldNames.size());  // the hand-written object names every column

  const RunResult j = userdump(scratch.path(), {"--json", "DODA"});
  ASSERT_EQ(j.exit_status, 0) << support::describe(j);
  const json doc = json::parse(j.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[1], want) << "\n got: " << doc[1].dump() << "\nwant: " << want.dump();
  // The same record compared with expected_fields(). Since doc[1] was just compared with the
  // hand-written object, this line also checks the helper that other tests rely on.
  EXPECT_EQ(doc[1], expected_object(expected_fields(full_user(), 1, "Annabel Arbuthnot", false)));

  const RunResult c = userdump(scratch.path(), {"--csv", "DODA"});
  ASSERT_EQ(c.exit_status, 0) << support::describe(c);
  const auto records = parse_csv(c.out);
  ASSERT_EQ(records.size(), 3u);
  ASSERT_EQ(records[0], kFieldNames);
  // Row 0 is the header and row 1 the operator, so the full user, record 1, is row 2.
  const auto fields = by_name(records[0], records[2]);
  for (const auto& item : want.items()) {
    // Derives the CSV cell from the JSON value: strings as they are, numbers in decimal, booleans
    // as true or false except for the password column. A null would be dumped as the word null
    // while its CSV cell is empty, so this works only as long as kFullUserJson holds no null.
    const json& value = item.value();
    std::string text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.is_boolean()) {
      text = item.key() == "password" ? (value.get<bool>() ? "set" : "not set")
                                      : (value.get<bool>() ? "true" : "false");
    } else {
      text = value.dump();
    }
    EXPECT_EQ(fields.at(item.key()), text) << item.key();
  }
  // The comma is quoted in the CSV text.
  EXPECT_TRUE(contains(c.out, ",\"Comment, with comma\","));
}

// The columns are the layout table's slots, in its order, so a slot added to the table is
// dumped: every slot the writer lays out is a column, line ends aside.
TEST(UserdumpOutput, ColumnsAreTheSlotsOfTheWritersLayoutTable) {
  support::ScratchDir scratch;
  write_full_sample(scratch);
  const RunResult c = userdump(scratch.path(), {"--csv", "DODA"});
  ASSERT_EQ(c.exit_status, 0) << support::describe(c);
  const std::vector<std::string> header = parse_csv(c.out).at(0);
  // Reduces the header to the slots themselves and compares the list with the layout table of the
  // library, names and order included. A slot added to the table but not dumped, or a column with
  // another name, makes the two lists differ.
  std::vector<std::string> slot_columns;
  for (const std::string& name : header) {
    if (name == "index" || name == "sysop" || name == "name_entry") continue;
    // A second view follows its slot: flags1, flags1_letters; last_on, last_on_date.
    if (!slot_columns.empty() && (name == slot_columns.back() + "_letters" ||
                                  name == slot_columns.back() + "_date")) {
      continue;
    }
    slot_columns.push_back(name);
  }
  std::vector<std::string> layout_slots;
  for (const conv::SlotLayout& slot : conv::kUserSlots) {
    if (slot.kind != conv::SlotKind::line_end) layout_slots.push_back(slot.name);
  }
  EXPECT_EQ(slot_columns, layout_slots);
}

// ---------------------------------------------------------------- passwords

TEST(UserdumpPasswords, LeftOutUnlessAskedFor) {
  // Three users cover the cases: an operator with a password, a user with one, and a user without.
  // The two passwords are texts that occur nowhere else in the files, so finding one in the output
  // can have no other cause.
  support::ScratchDir scratch;
  std::vector<ExpectedUser> users = {support::standard_user(), support::standard_user(),
                                     support::standard_user()};
  users[0].alias = "Sysop";
  users[0].password = "TOPSECRT";
  support::make_sysop(users[0]);
  users[1].alias = "Has One";
  users[1].password = "hunter2";
  users[2].alias = "Has None";
  write_output(scratch, support::user_dat_file(users), support::name_dat_file(aliases(users)));

  // Without --passwords no output shows a password; the column says whether one is set.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"DODA"},
                                             {"--csv", "DODA"},
                                             {"--json", "DODA"},
                                             {"--check", "DODA"},
                                             {"--user", "0", "DODA"},
                                             {"--user", "1", "DODA"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = userdump(scratch.path(), args);
    EXPECT_EQ(r.exit_status, 0) << support::describe(r);
    // Standard output and standard error are searched together, so a password in a message counts
    // as well.
    EXPECT_FALSE(contains(r.out + r.err, "TOPSECRT")) << r.out;
    EXPECT_FALSE(contains(r.out + r.err, "hunter2")) << r.out;
  }
  const json doc = json::parse(userdump(scratch.path(), {"--json", "DODA"}).out);
  EXPECT_EQ(doc[0]["password"], true);
  EXPECT_EQ(doc[1]["password"], true);
  EXPECT_EQ(doc[2]["password"], false);
  const auto records = parse_csv(userdump(scratch.path(), {"--csv", "DODA"}).out);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(by_name(records[0], records[1]).at("password"), "set");
  EXPECT_EQ(by_name(records[0], records[2]).at("password"), "set");
  EXPECT_EQ(by_name(records[0], records[3]).at("password"), "not set");
  // The space at the end of the prefix keeps the password_mod lines out; without it
  // line_starting() would find three lines and fail.
  EXPECT_EQ(line_starting(userdump(scratch.path(), {"--user", "2", "DODA"}).out, "password "),
            "password              not set");

  // With --passwords every output that has the column shows the stored text.
  const json shown = json::parse(userdump(scratch.path(), {"--json", "--passwords", "DODA"}).out);
  EXPECT_EQ(shown[0]["password"], "TOPSECRT");
  EXPECT_EQ(shown[1]["password"], "hunter2");
  EXPECT_EQ(shown[2]["password"], "");
  const auto shown_csv = parse_csv(userdump(scratch.path(), {"--passwords", "--csv", "DODA"}).out);
  ASSERT_EQ(shown_csv.size(), 4u);
  EXPECT_EQ(by_name(shown_csv[0], shown_csv[2]).at("password"), "hunter2");
  EXPECT_EQ(by_name(shown_csv[0], shown_csv[3]).at("password"), "");
  EXPECT_EQ(line_starting(userdump(scratch.path(), {"--user", "1", "--passwords", "DODA"}).out,
                          "password "),
            "password              \"hunter2\"");
  // Everything else is the same with and without the option.
  json without = doc;
  for (auto& u : without) u.erase("password");
  json with = shown;
  for (auto& u : with) u.erase("password");
  EXPECT_EQ(with, without);

  // A fault in the password slot does not show the byte.
  std::string user_dat = support::user_dat_file(users);
  // The slot starts at offset 318 of record 2, file byte 1668 + 318 = 1986. Its fill begins at
  // position 0, so the byte at position 3 is a fault. The report may give the place but not the
  // byte, because it could be what remains of a password.
  set_at(user_dat, 2, 318 + 3, "Z");  // no password: ETX, then a stray Z
  write_output(scratch, user_dat, support::name_dat_file(aliases(users)));
  const RunResult check = userdump(scratch.path(), {"--check", "DODA"});
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_TRUE(contains(check.out, "USER.DAT record 2, password (offset 318, file byte 1986): byte "
                                  "(not shown, a password) at position 3"))
      << check.out;
  EXPECT_FALSE(contains(check.out, "'Z'")) << check.out;
}

// ---------------------------------------------------------------- --user

TEST(UserdumpUser, ShowsEverySlotOfOneRecordOneALine) {
  support::ScratchDir scratch;
  write_full_sample(scratch);
  const RunResult r = userdump(scratch.path(), {"--user", "1", "DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);
  EXPECT_EQ(r.err, "");
  // The listing is compared as one text, so spacing and order count too. The value starts in
  // column 23, after the name padded to 22 characters. Texts are quoted, which makes an empty one
  // visible; times, flag sets and code words also appear in hex, the form in which the record
  // stores them.
  const std::string want =
      "index                 1\n"
      "sysop                 no\n"
      "alias                 \"Ann Arbor\"\n"
      "real_name             \"Annabel Arbuthnot\"\n"
      "handle                \"AnnieA\"\n"
      "note                  \"Note text\"\n"
      "computer              \"386SX/16\"\n"
      "comment               \"Comment, with comma\"\n"
      "netmail               \"1:234/56\"\n"
      "address               \"1 Main St\"\n"
      "location              \"Ames, Ia\"\n"
      "zipcode               \"50010\"\n"
      "password              set\n"
      "phone                 \"515-555-0100\"\n"
      "birth_date            \"02/29/60\"\n"
      "modem                 \"14400\"\n"
      "last_on               794278800 (hex 2f57bb90)\n"
      "last_on_date          1995-03-04\n"
      "first_on              631238400 (hex 259fef00)\n"
      "first_on_date         1990-01-02\n"
      "expire                946598400 (hex 386bf200)\n"
      "expire_date           1999-12-31\n"
      "password_mod          770947200 (hex 2df3b880)\n"
      "password_mod_date     1994-06-07\n"
      "logons                321\n"
      "counter0              11\n"
      "counter1              12\n"
      "counter2              13\n"
      "counter3              14\n"
      "counter4              15\n"
      "counter5              16\n"
      "counter6              17\n"
      "counter7              18\n"
      "counter8              19\n"
      "counter9              20\n"
      "upload_bytes          4000000000\n"
      "uploads               45\n"
      "download_bytes        123456\n"
      "downloads             67\n"
      "extra_number1         89\n"
      "extra_number2         -5\n"
      "level                 42\n"
      "flags1                33554433 (hex 2000001)\n"
      "flags1_letters        AZ\n"
      "xfer_level            7\n"
      "flags2                2 (hex 2)\n"
      "flags2_letters        B\n"
      "exemptions            16 (hex 10)\n"
      "exemptions_letters    E\n"
      "restrictions          131072 (hex 20000)\n"
      "restrictions_letters  R\n"
      "rows                  24\n"
      "sex                   \"F\"\n"
      "misc                  2748 (hex abc)\n"
      "aux_code1             3 (hex 3)\n"
      "aux_code2             31 (hex 1f)\n"
      "aux_word1             16 (hex 10)\n"
      "aux_word2             512 (hex 200)\n"
      "aux_word3             4095 (hex fff)\n"
      "aux_word4             0 (hex 0)\n"
      "option_value          5 (hex 5)\n"
      "letter_set1           \"XYZ\"\n"
      "letter_set2           \"Q\"\n"
      "letter_set3           \"\"\n"
      "letter_set4           \"-\"\n"
      "extra_number3         77\n"
      "flags3                4 (hex 4)\n"
      "flags3_letters        C\n"
      "flags4                8 (hex 8)\n"
      "flags4_letters        D\n"
      "aux_text1             \"aux one\"\n"
      "aux_text2             \"aux two\"\n"
      "name_entry            \"Annabel Arbuthnot\"\n";
  EXPECT_EQ(r.out, want);
  // One line per column of the CSV, in its order.
  std::vector<std::string> names;
  // The name is what stands before the first space of the line. No column name contains a space,
  // so this gives the plain list of columns.
  for (const std::string& line : lines_of(r.out)) names.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(names, kFieldNames);

  // The system operator's record: the values of the first record; --user=N works too.
  const RunResult sysop = userdump(scratch.path(), {"--user=0", "DODA"});
  ASSERT_EQ(sysop.exit_status, 0) << support::describe(sysop);
  for (const char* line : {"sysop                 yes", "level                 99",
                           "flags1_letters        ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                           "restrictions          0 (hex 0)", "restrictions_letters  (none)",
                           "last_on_date          (no date)", "name_entry            \"Sy Sop\""}) {
    // The line end added to the expected text makes the match reach the end of the line, so "level
    // 99" would not be satisfied by 990.
    EXPECT_TRUE(contains(sysop.out, std::string(line) + "\n")) << line << " in:\n" << sysop.out;
  }
}

// Texts are shown in quotes with control bytes as '?'; an unused or damaged number says so; a
// record without a NAME.DAT entry says that.
TEST(UserdumpUser, ShowsUnusualValuesPlainly) {
  // The main-and-transfer layout leaves flag sets 3 and 4 without a value, which the listing has
  // to show as "(empty)" rather than as 0.
  support::ExpectedConfig config;
  config.main_xfer = true;
  std::vector<ExpectedUser> users(2, support::standard_user(config));
  users[0].alias = "Ann";
  support::make_sysop(users[0]);
  // ESC [ 2 J clears the screen of many terminals. The listing must show the ESC as '?', so that a
  // stored name cannot control the terminal of whoever reads the dump.
  users[1].alias = "Esc\x1b[2JX";
  users[1].location = "Line1\r\nLine2";
  std::string user_dat = support::user_dat_file(users);
  // Overwrites the first two bytes of the slot at offset 388; the rest stays ETX. The message
  // shows the damaged text without the fill.
  set_at(user_dat, 1, 388, "1x");  // logons "0" becomes "1x"
  support::ScratchDir scratch;
  write_output(scratch, user_dat, support::name_dat_file({"Ann"}));  // no entry for record 1
  const RunResult r = userdump(scratch.path(), {"--user", "1", "DODA"});
  EXPECT_EQ(r.exit_status, 1);  // the files are damaged: shown, and the faults on stderr
  EXPECT_TRUE(contains(r.err, "USER.DAT record 1, logons")) << r.err;
  for (const char* line : {"alias                 \"Esc?[2JX\"",
                           "location              \"Line1??Line2\"",
                           "logons                (not a number: \"1x\")",
                           "flags3                (empty)", "flags3_letters        (empty)",
                           "flags4                (empty)",
                           "name_entry            (no NAME.DAT entry)"}) {
    EXPECT_TRUE(contains(r.out, std::string(line) + "\n")) << line << " in:\n" << r.out;
  }
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  // A value that cannot be read still takes its one line, so the listing has as many lines as
  // there are columns, and the CR LF inside the location did not add one.
  EXPECT_EQ(lines_of(r.out).size(), kFieldNames.size());
}

TEST(UserdumpUser, RecordOutsideTheFileIsAClearError) {
  support::ScratchDir scratch;
  write_sample(scratch);  // 3 records
  // -1 has to be taken as the value of --user and refused by range, not read as another option.
  // The 20-digit number does not fit into 64 bits; it too must give the message about the range of
  // records, and it is matched without the number itself.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3", "record 3 is not in " + support::shown_path("DODA/DATA/USER/USER.DAT") +
                ": the file holds 3 records, numbered 0 to 2"},
      {"-1", "record -1 is not in " + support::shown_path("DODA/DATA/USER/USER.DAT") +
                 ": the file holds 3 records, numbered 0 to 2"},
      {"99999999999999999999", "the file holds 3 records, numbered 0 to 2"},
  };
  for (const auto& [number, message] : cases) {
    SCOPED_TRACE(number);
    const RunResult r = userdump(scratch.path(), {"--user", number, "DODA"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, message)) << r.err;
  }

  // A short record at the end is not a record that can be shown.
  std::string user_dat = support::user_dat_file(sample_users());
  // Leaves 1768 bytes: two whole records and the first 100 bytes of the third. Record 2 must be
  // refused although part of it is there, and the message has to mention that part.
  user_dat.resize(2 * kRecord + 100);
  support::ScratchDir short_file;
  write_output(short_file, user_dat, support::name_dat_file(aliases(sample_users())));
  const RunResult r = userdump(short_file.path(), {"--user", "2", "DODA"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, "the file holds 2 records, numbered 0 to 1 (and a short record of "
                              "100 bytes, which cannot be shown)"))
      << r.err;

  // With no records at all there is no range to name, so the message has a wording of its own
  // instead of "numbered 0 to" something.
  support::ScratchDir empty;
  write_output(empty, "", "");
  const RunResult none = userdump(empty.path(), {"--user", "0", "DODA"});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_TRUE(contains(none.err, "record 0 is not in " +
                                     support::shown_path("DODA/DATA/USER/USER.DAT") +
                                     ": the file holds no records"))
      << none.err;
}

// Every byte value in a text slot, 0x80 to 0xFF included, gives valid JSON and CSV.
TEST(UserdumpOutput, EveryByteValueGivesValidJsonAndCsv) {
  std::vector<ExpectedUser> users;
  std::vector<std::string> names;
  // Spreads the byte values 1 to 255 over aliases of 25 bytes, the width of the slot, so nothing
  // is cut off: 1 to 25, 26 to 50, and so on. That makes 11 users, the last one with just the five
  // bytes 251 to 255.
  for (int start = 1; start < 256; start += 25) {
    ExpectedUser u = support::standard_user();
    for (int b = start; b < start + 25 && b < 256; ++b) {
      // Byte 0x03 fills the unused rest of a slot. In the middle of the first alias it would end
      // the text, and the bytes behind it would be reported as a fault.
      if (b != 0x03) u.alias += static_cast<char>(b);  // ETX is the fill, not text
    }
    u.real_name = u.alias;
    names.push_back(u.alias);
    users.push_back(u);
  }
  support::ScratchDir scratch;
  write_output(scratch, support::user_dat_file(users), support::name_dat_file(names));

  const RunResult j = userdump(scratch.path(), {"--json", "DODA"});
  ASSERT_EQ(j.exit_status, 0) << support::describe(j);
  json doc;
  ASSERT_NO_THROW(doc = json::parse(j.out)) << j.out;
  ASSERT_EQ(doc.size(), users.size());
  // Spot checks from code page 437: 0xB0 is a light shade, 0xFF a no-break space, 0x9B a cent.
  const std::string all = [&] {
    std::string s;
    for (const auto& u : doc) s += u["alias"].get<std::string>();
    return s;
  }();
  EXPECT_TRUE(contains(all, "\u2591"));
  EXPECT_TRUE(contains(all, "\u00a0"));
  EXPECT_TRUE(contains(all, "\u00a2"));
  EXPECT_TRUE(contains(all, "\""));  // 0x22 and 0x5C come back as themselves
  EXPECT_TRUE(contains(all, "\\"));

  const RunResult c = userdump(scratch.path(), {"--csv", "DODA"});
  ASSERT_EQ(c.exit_status, 0) << support::describe(c);
  const auto records = parse_csv(c.out);
  ASSERT_EQ(records.size(), users.size() + 1);
  for (std::size_t k = 1; k < records.size(); ++k) {
    ASSERT_EQ(records[k].size(), kFieldNames.size()) << "record " << k;
    // Column 2 is the alias. CSV and JSON decode the same stored bytes, so the two texts have to
    // agree for each user, the one with CR, LF, comma and quote included.
    EXPECT_EQ(records[k][2], doc[k - 1]["alias"].get<std::string>()) << "record " << k;
  }
}

TEST(UserdumpOutput, EmptyFilesGiveNoUsers) {
  support::ScratchDir scratch;
  write_output(scratch, "", "");
  // Files of length 0 are sound and hold no users, so each run ends with status 0. The table says
  // so in words, JSON gives an empty array, and CSV still has its header row.
  const RunResult table = userdump(scratch.path(), {"DODA"});
  EXPECT_EQ(table.exit_status, 0) << support::describe(table);
  EXPECT_TRUE(contains(table.out, "No users"));
  const RunResult j = userdump(scratch.path(), {"--json", "DODA"});
  EXPECT_EQ(j.exit_status, 0);
  EXPECT_EQ(json::parse(j.out), json::array());
  const RunResult c = userdump(scratch.path(), {"--csv", "DODA"});
  EXPECT_EQ(c.exit_status, 0);
  const auto records = parse_csv(c.out);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], kFieldNames);
}

// Under the main-and-transfer layout flag sets 3 and 4 are all ETX: not used, not empty sets.
TEST(UserdumpOutput, UnusedFlagSetsAreNullInJson) {
  support::ExpectedConfig config;
  config.main_xfer = true;
  std::vector<ExpectedUser> users(2, support::standard_user(config));
  users[0].alias = "Ann";
  support::make_sysop(users[0]);
  users[1].alias = "Bo";
  users[1].flags1 = support::letters("C");
  support::ScratchDir scratch;
  write_output(scratch, support::user_dat_file(users), support::name_dat_file(aliases(users)));
  const RunResult r = userdump(scratch.path(), {"--json", "DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc.size(), 2u);
  for (const auto& u : doc) {
    EXPECT_TRUE(u["flags3"].is_null());
    EXPECT_TRUE(u["flags3_letters"].is_null());
    EXPECT_TRUE(u["flags4"].is_null());
    EXPECT_TRUE(u["flags4_letters"].is_null());
  }
  // Letter C is bit 2, hence the value 4. Flag set 2 is stored and empty: it gives 0 and an empty
  // text, in contrast to the nulls of sets 3 and 4.
  EXPECT_EQ(doc[1]["flags1"], 4);
  EXPECT_EQ(doc[1]["flags1_letters"], "C");
  EXPECT_EQ(doc[1]["flags2"], 0);
  EXPECT_EQ(doc[1]["flags2_letters"], "");
}

// ---------------------------------------------------------------- on our own programs

TEST(UserdumpOnConverters, ShowsAndChecksWhatTalquinWrote) {
  support::ScratchDir scratch;
  // The two source users are chosen for the differences they must show afterwards: the first
  // becomes the operator whatever level it had, the second keeps its own level up to a limit.
  fixtures::PcboardUser first;
  first.name = "JOHN Q SMITH";
  first.city = "TAMPA";
  first.last_on = "931205";
  first.security_level = 20;
  // More than a signed 16-bit number can hold (32767); it has to arrive in the dump as 40000 and
  // not as a negative number.
  first.logons = 40000;
  first.uploads = 3;
  first.downloads = 7;
  fixtures::PcboardUser second;
  second.name = "MARY JONES";
  second.city = "ORLANDO";
  second.last_on = "940115";
  // Above the highest level an ordinary user gets, so the dump must show 89 instead of 200.
  second.security_level = 200;
  second.logons = 12;
  second.flag98 = 'Y';
  fixtures::write_pcboard_users(scratch.file("USERS"), {first, second});
  // Standard layout: no limit, own levels, flag set 1 ABC, exemptions P, restrictions X.
  support::write_file(scratch.file("TALQUIN.CFG"), "0\r\n0\r\nABC\r\n\r\n\r\n\r\nP\r\nX\r\n1\r\n");
  scratch.make_dir("DODA/DATA/USER");
  support::RunOptions options;
  options.env = {{"TZ", "UTC"}};
  const RunResult conversion = support::run_program("TALQUIN", scratch.path(), {"DODA"}, "\r", options);
  ASSERT_EQ(conversion.exit_status, 0) << support::describe(conversion);

  // The check is run on a file that the converter wrote, so the writer and the checker have to
  // agree on the layout. The hand-written samples alone would not show a difference between them.
  const RunResult check = userdump(scratch.path(), {"--check", "DODA"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  EXPECT_TRUE(contains(check.out, "OK")) << check.out;

  const RunResult r = userdump(scratch.path(), {"--json", "DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc.size(), 2u);
  // The first user is the system operator's account.
  EXPECT_EQ(doc[0]["sysop"], true);
  EXPECT_EQ(doc[0]["alias"], "John Q Smith");
  EXPECT_EQ(doc[0]["real_name"], "John Q Smith");
  EXPECT_EQ(doc[0]["handle"], "John Q S");
  // The source level was 20. The first record gets 99 and the full flag sets because of its
  // position, not because of its data.
  EXPECT_EQ(doc[0]["level"], 99);
  EXPECT_EQ(doc[0]["xfer_level"], 99);
  EXPECT_EQ(doc[0]["location"], "Tampa");
  EXPECT_EQ(doc[0]["last_on_date"], "1993-12-05");
  EXPECT_EQ(doc[0]["first_on_date"], "1993-12-05");
  EXPECT_EQ(doc[0]["logons"], 40000);
  EXPECT_EQ(doc[0]["uploads"], 3);
  EXPECT_EQ(doc[0]["downloads"], 7);
  EXPECT_EQ(doc[0]["flags1_letters"], "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(doc[0]["exemptions_letters"], "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(doc[0]["restrictions_letters"], "");
  EXPECT_EQ(doc[0]["misc"], 0x36910);
  // The second keeps its own level, capped at 89, and the configured flag sets.
  EXPECT_EQ(doc[1]["sysop"], false);
  EXPECT_EQ(doc[1]["alias"], "Mary Jones");
  EXPECT_EQ(doc[1]["level"], 89);
  EXPECT_EQ(doc[1]["xfer_level"], 0);
  EXPECT_EQ(doc[1]["location"], "Orlando");
  EXPECT_EQ(doc[1]["last_on_date"], "1994-01-15");
  EXPECT_EQ(doc[1]["logons"], 12);
  EXPECT_EQ(doc[1]["flags1_letters"], "ABC");
  EXPECT_EQ(doc[1]["flags2_letters"], "");
  EXPECT_EQ(doc[1]["exemptions_letters"], "P");
  EXPECT_EQ(doc[1]["restrictions_letters"], "X");
  // Differs from the operator's misc value in the one bit 0x80.
  EXPECT_EQ(doc[1]["misc"], 0x36990);

  const RunResult table = userdump(scratch.path(), {"DODA"});
  ASSERT_EQ(table.exit_status, 0) << support::describe(table);
  EXPECT_TRUE(contains(line_starting(table.out, "0*"), "John Q Smith"));
  EXPECT_TRUE(contains(line_starting(table.out, "1 "), "Mary Jones"));
}

// A converted result: every slot of every record TALQUIN wrote is in the CSV and the JSON with
// the value its bytes hold, read here from the file by the record layout.
TEST(UserdumpOnConverters, EverySlotOfWhatTalquinWroteIsInTheDump) {
  support::ScratchDir scratch;
  fixtures::PcboardUser first;
  first.name = "JOHN Q SMITH";
  first.city = "TAMPA";
  first.password = "SECRET";
  first.business_phone = "8135550100";
  first.home_phone = "8135550199";
  first.last_on = "931205";
  first.expiry = "991231";
  first.user_comment = "LIKES CHESS";
  first.sysop_comment = "KNOWN SINCE 1990";
  first.download_bytes = 123456.0;
  first.upload_bytes = 654321.0;
  first.security_level = 20;
  first.logons = 40000;
  fixtures::PcboardUser second;
  second.name = "MARY JONES";
  second.city = "ORLANDO";
  second.password = "PW";
  second.last_on = "940115";
  second.flag224 = 'Y';
  fixtures::write_pcboard_users(scratch.file("USERS"), {first, second});
  // The last line is 3 here; it must turn up as the option_value of the records, which is checked
  // at the end of the test.
  support::write_file(scratch.file("TALQUIN.CFG"), "0\r\n0\r\nABC\r\n\r\n\r\n\r\nP\r\nX\r\n3\r\n");
  scratch.make_dir("DODA/DATA/USER");
  support::RunOptions options;
  options.env = {{"TZ", "UTC"}};
  const RunResult conversion = support::run_program("TALQUIN", scratch.path(), {"DODA"}, "\r", options);
  ASSERT_EQ(conversion.exit_status, 0) << support::describe(conversion);

  const std::string user_dat = support::read_file(scratch.file("DODA/DATA/USER/USER.DAT"));
  const std::string name_dat = support::read_file(scratch.file("DODA/DATA/USER/NAME.DAT"));
  // Two records and two entries exactly, 1668 and 54 bytes. This is asserted because the loops
  // below cut the slots out of these texts by offset.
  ASSERT_EQ(user_dat.size(), 2 * kRecord);
  ASSERT_EQ(name_dat.size(), 2 * kEntry);
  // --passwords is needed for this comparison: without it the password column would hold true or
  // "set" and could not be compared with the stored bytes.
  const RunResult j = userdump(scratch.path(), {"--json", "--passwords", "DODA"});
  ASSERT_EQ(j.exit_status, 0) << support::describe(j);
  const json doc = json::parse(j.out);
  const RunResult c = userdump(scratch.path(), {"--csv", "--passwords", "DODA"});
  ASSERT_EQ(c.exit_status, 0) << support::describe(c);
  const auto csv = parse_csv(c.out);
  ASSERT_EQ(doc.size(), 2u);
  ASSERT_EQ(csv.size(), 3u);

  // The three sets sort the slots by the way their number is written: hex, unsigned decimal and
  // signed decimal. A slot that is in none of them is compared as text, so a new number slot has
  // to be added to the right set.
  const std::set<std::string> hex = {"last_on", "first_on", "expire", "password_mod", "flags1",
                                     "flags2", "exemptions", "restrictions", "misc", "aux_code1",
                                     "aux_code2", "aux_word1", "aux_word2", "aux_word3",
                                     "aux_word4", "option_value", "flags3", "flags4"};
  const std::set<std::string> udec = {"upload_bytes", "download_bytes", "extra_number1",
                                      "extra_number3"};
  const std::set<std::string> dec = {"logons", "counter0", "counter1", "counter2", "counter3",
                                     "counter4", "counter5", "counter6", "counter7", "counter8",
                                     "counter9", "uploads", "downloads", "extra_number2",
                                     "level", "xfer_level", "rows"};
  // Removes the ETX fill from the end and leaves other bytes alone. A slot of nothing but ETX
  // becomes an empty text; for a number slot std::stoll would then throw, so the number slots of
  // these records must be filled.
  const auto strip = [](std::string text) {
    while (!text.empty() && text.back() == support::kEtx) text.pop_back();
    return text;
  };
  for (std::size_t r = 0; r < 2; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const auto fields = by_name(csv[0], csv[r + 1]);
    std::size_t slots_seen = 0;
    for (const support::UserDatSlot& slot : support::user_dat_slots()) {
      if (std::string(slot.name) == "CR LF") continue;
      std::string name = slot.name;  // "counters[3]" is the column counter3
      // "counters[" has nine characters, so character 9 is the digit: counters[3] becomes
      // counter3. One digit is enough because the indices run from 0 to 9.
      if (name.rfind("counters[", 0) == 0) name = "counter" + name.substr(9, 1);
      SCOPED_TRACE(name);
      ++slots_seen;
      const std::string stored = user_dat.substr(r * kRecord + slot.offset, slot.width);
      // Asserted before the lookups below, because operator[] on a const json object needs a key
      // that exists.
      ASSERT_TRUE(doc[r].contains(name));
      // This one-byte slot is compared as it is stored, without removing a fill.
      if (name == "sex") {
        EXPECT_EQ(doc[r][name], stored);
        EXPECT_EQ(fields.at(name), stored);
      } else if (hex.count(name) || udec.count(name)) {
        // Read into 64 bits, so a hex value with the top bit set, such as ffffffff, stays positive
        // as 4294967295. That is how the dump writes it.
        const int64_t value = std::stoll(strip(stored), nullptr, hex.count(name) ? 16 : 10);
        EXPECT_EQ(doc[r][name], value);
        EXPECT_EQ(fields.at(name), std::to_string(value));
      } else if (dec.count(name)) {
        const int64_t value = std::stoll(strip(stored));
        EXPECT_EQ(doc[r][name], value);
        EXPECT_EQ(fields.at(name), std::to_string(value));
      } else {
        // The stored bytes are compared directly with the UTF-8 of the dump. This holds because
        // the texts in this test are ASCII; a letter from the upper half of code page 437 would
        // need converting first.
        EXPECT_EQ(doc[r][name], strip(stored));
        EXPECT_EQ(fields.at(name), strip(stored));
      }
    }
    // Makes sure the loop really went through the whole record. A slot missing from
    // user_dat_slots() would otherwise go unchecked without a failure.
    EXPECT_EQ(slots_seen, 60u);  // the record's 60 slots, the 14 line ends aside
    // The entry's first 25 bytes are the name; the CR LF behind them is left out before the fill
    // is removed.
    const std::string entry = strip(name_dat.substr(r * kEntry, 25));
    EXPECT_EQ(doc[r]["name_entry"], entry);
    EXPECT_EQ(fields.at("name_entry"), entry);
  }
  // What the conversion put there, in the dump's own terms.
  EXPECT_EQ(doc[0]["password"], "SECRET");
  EXPECT_EQ(doc[1]["password"], "PW");
  EXPECT_EQ(doc[0]["expire_date"], "1999-12-31");
  EXPECT_EQ(doc[0]["option_value"], 3);
  EXPECT_EQ(doc[1]["flags1_letters"], "ABC");
  EXPECT_EQ(doc[0]["name_entry"], "John Q Smith");
}

// ---------------------------------------------------------------- --check

struct SoundCase {
  const char* name;
  // Edits the users and the names before the files are built from them, so each case ends up as a
  // file the writer helpers lay out correctly. The fault cases further down work on the finished
  // bytes instead.
  std::function<void(std::vector<ExpectedUser>&, std::vector<std::string>&)> change;
};

TEST(UserdumpCheck, SoundFilesPass) {
  // The variations a checker could wrongly report. Each case has to end with status 0 and a single
  // line of output.
  const std::vector<SoundCase> cases = {
      {"the sample as it is", [](auto&, auto&) {}},
      {"NAME.DAT holding the real names",
       [](auto& users, auto& names) {
         // An entry may match either the alias or the real name of its record, so a file that
         // holds real names throughout is sound.
         for (std::size_t k = 0; k < users.size(); ++k) names[k] = users[k].real_name;
       }},
      {"names longer than 25 characters, cut in both files",
       [](auto& users, auto& names) {
         // 35 characters, cut to "Bartholomew Fitzgerald-Wo" in the alias slot and in the entry.
         // The comparison has to be made on the cut texts.
         users[2].alias = "Bartholomew Fitzgerald-Worthington";
         names[2] = users[2].alias;
       }},
      {"an empty alias and a blank entry",
       [](auto& users, auto& names) {
         users[2].alias = "";
         names[2] = "";
       }},
      {"main-and-transfer layout, flag sets 3 and 4 all ETX",
       [](auto& users, auto&) {
         for (ExpectedUser& u : users) {
           // Both sets are cleared together. Clearing flag set 3 alone would be the fault that the
           // table below expects to be reported against flags4.
           u.flags3.reset();
           u.flags4.reset();
         }
       }},
      {"numbers at their limits",
       [](auto& users, auto&) {
         // 2^32 - 1, the largest unsigned value the slot may hold. One more is a fault in the
         // table below.
         users[1].upload_bytes = 4294967295u;
         users[1].extra_number2 = -214748364;  // "-2147483648" cut to 10 characters
         // Fills the five characters of the slot with the sign included, so no ETX follows.
         users[1].logons = -9999;
         // Bits beyond the letter Z are allowed here because misc is not a flag set of letters.
         // The same value in flags1 would be reported.
         users[1].misc = 0xffffffffu;
       }},
      {"no users at all",
       [](auto& users, auto& names) {
         users.clear();
         names.clear();
       }},
  };
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Users and names are built afresh for each case, so a change made by one case does not reach
    // the next.
    std::vector<ExpectedUser> users = sample_users();
    std::vector<std::string> names = aliases(users);
    c.change(users, names);
    support::ScratchDir scratch;
    write_output(scratch, support::user_dat_file(users), support::name_dat_file(names));
    const RunResult r = userdump(scratch.path(), {"--check", "DODA"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "OK")) << r.out;
    EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
  }
}

struct FaultCase {
  const char* name;
  // Edits the finished file images of the three sample records and their entries. Offsets into
  // USER.DAT go through set_at(), which keeps the length; resize and append are used where the
  // length itself is the fault.
  std::function<void(std::string& user_dat, std::string& name_dat)> damage;
  std::vector<std::string> reported;  // each must appear in the report
  // Compared exactly, so a single damaged byte that sets off further reports fails the test just
  // as a fault that is not noticed does.
  std::size_t faults;                 // lines of the report before the count
};


TEST(UserdumpCheck, EveryFaultIsNamedWithItsRecordAndSlot) {
  // In the messages, "offset" counts from the start of the record, "file byte" from the start of
  // the file and "position" from the start of the slot. The bad digit in logons is at file byte
  // 834 + 388 = 1222, position 2. Some damage has two consequences: a short last record also
  // leaves NAME.DAT with one entry too many, and a record of zero bytes leaves its entry without a
  // record. The zero record itself is reported once, not slot by slot.
  const std::vector<FaultCase> cases = {
      {"short record",
       [](std::string& u, std::string&) { u.resize(u.size() - 100); },
       {"USER.DAT record 2 (file byte 1668): short record, 734 of 834 bytes",
        "NAME.DAT has 3 entries but USER.DAT has 2 records"},
       2},
      {"missing CR LF inside a record",
       [](std::string& u, std::string&) { set_at(u, 1, 386, "X"); },
       {"USER.DAT record 1, line end 6 (offset 386, file byte 1220): missing CR LF (found 'X' "
        "0x0a)"},
       1},
      {"missing CR LF at the end of the last record",
       [](std::string& u, std::string&) { set_at(u, 2, 833, "\x03"); },
       {"USER.DAT record 2, line end 14 (offset 832, file byte 2500): missing CR LF (found 0x0d "
        "0x03)"},
       1},
      {"bad hex digit",
       [](std::string& u, std::string&) { set_at(u, 2, 354, "g"); },
       {"USER.DAT record 2, last_on (offset 354, file byte 2022): bad hex digit 'g' at position 0"},
       1},
      {"upper-case hex digit",
       [](std::string& u, std::string&) { set_at(u, 0, 539, "B"); },
       {"USER.DAT record 0, misc (offset 538, file byte 538): bad hex digit 'B' at position 1"},
       1},
      {"bad decimal digit",
       [](std::string& u, std::string&) { set_at(u, 1, 390, "x"); },
       {"USER.DAT record 1, logons (offset 388, file byte 1222): bad decimal digit 'x' at "
        "position 2"},
       1},
      {"a number slot of only ETX",
       [](std::string& u, std::string&) { set_at(u, 2, 497, "\x03\x03"); },
       {"USER.DAT record 2, level (offset 497, file byte 2165): empty number"},
       1},
      {"a minus sign without digits",
       [](std::string& u, std::string&) { set_at(u, 2, 455, "-\x03"); },
       {"USER.DAT record 2, uploads (offset 455, file byte 2123): a minus sign without digits"},
       1},
      {"an unsigned number beyond 32 bits",
       [](std::string& u, std::string&) { set_at(u, 0, 445, "4294967296"); },
       {"USER.DAT record 0, upload_bytes (offset 445, file byte 445): number 4294967296 is "
        "outside the unsigned 32-bit range"},
       1},
      {"text slot with a byte after the ETX fill",
       [](std::string& u, std::string&) { set_at(u, 2, 20, "Z"); },
       {"USER.DAT record 2, alias (offset 0, file byte 1668): byte 'Z' at position 20 after the "
        "ETX fill, which starts at position 9"},
       1},
      {"number slot with a byte after the ETX fill",
       [](std::string& u, std::string&) { set_at(u, 2, 388 + 3, "7"); },  // logons "0", ETX
       {"USER.DAT record 2, logons (offset 388, file byte 2056): byte '7' at position 3 after "
        "the ETX fill, which starts at position 1"},
       1},
      {"flag set beyond Z",
       [](std::string& u, std::string&) { set_at(u, 1, 499, "4"); },  // 2000003 becomes 4000003
       {"USER.DAT record 1, flags1 (offset 499, file byte 1333): flag set 4000003 has bits "
        "beyond the letter Z"},
       1},
      {"flags3 empty while flags4 holds a number",
       [](std::string& u, std::string&) { set_at(u, 1, 744, std::string(8, '\x03')); },
       {"USER.DAT record 1, flags4 (offset 752, file byte 1586): holds a number while flags3 is "
        "empty"},
       1},
      {"a record of zero bytes, as a failed write leaves it",
       [](std::string& u, std::string&) { set_at(u, 1, 0, std::string(kRecord, '\0')); },
       {"USER.DAT record 1: all 834 bytes are zero",
        "NAME.DAT entry 1 (file byte 27): name \"Say \\x22Hi\\x22, Bob\\x5c\" has no record: "
        "USER.DAT record 1 was never written"},
       2},
      {"NAME.DAT of bad length",
       [](std::string&, std::string& n) { n += "X"; },
       {"NAME.DAT: the file is 82 bytes long, not a multiple of 27 (entry 3 is short, 1 of 27 "
        "bytes)"},
       1},
      {"NAME.DAT entry differing from the record's names",
       [](std::string&, std::string& n) {
         // Replaces entry 1 by another complete entry, so the name is the only thing wrong. The
         // report writes quotes and backslashes inside a name as \x22 and \x5c, so the quotes
         // around the name stay unambiguous.
         n.replace(kEntry, kEntry, support::name_dat_entry("Someone Else"));
       },
       {"NAME.DAT entry 1 (file byte 27): name \"Someone Else\" differs from record 1's alias "
        "\"Say \\x22Hi\\x22, Bob\\x5c\" and real name \"J\u00fcrgen M\u00fcller \u00df\""},
       1},
      {"NAME.DAT entry without CR LF",
       [](std::string&, std::string& n) { n[2 * kEntry + 26] = '\x03'; },
       {"NAME.DAT entry 2 (file byte 54): missing CR LF at offset 25 (found 0x0d 0x03)"},
       1},
      {"NAME.DAT entry with a byte after the ETX fill",
       [](std::string&, std::string& n) { n[20] = 'Q'; },
       {"NAME.DAT entry 0 (file byte 0): byte 'Q' at position 20 after the ETX fill, which "
        "starts at position 9",
        "NAME.DAT entry 0 (file byte 0): name"},
       2},
      {"fewer entries than records",
       [](std::string&, std::string& n) { n.resize(2 * kEntry); },
       {"NAME.DAT has 2 entries but USER.DAT has 3 records"},
       1},
      {"more entries than records",
       [](std::string&, std::string& n) { n += support::name_dat_entry("Extra"); },
       {"NAME.DAT has 4 entries but USER.DAT has 3 records"},
       1},
      {"faults in two records, both reported",
       [](std::string& u, std::string&) {
         // Record 2 is damaged before record 1. The test asks for both reports and does not look
         // at their order.
         set_at(u, 2, 354, "g");
         set_at(u, 1, 390, "x");
       },
       {"USER.DAT record 2, last_on", "USER.DAT record 1, logons"},
       2},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sample is rebuilt for each case, so the offsets and the texts in the expected messages
    // refer to known values, such as "12345" in the logons slot of record 1.
    const std::vector<ExpectedUser> users = sample_users();
    std::string user_dat = support::user_dat_file(users);
    std::string name_dat = support::name_dat_file(aliases(users));
    c.damage(user_dat, name_dat);
    support::ScratchDir scratch;
    write_output(scratch, user_dat, name_dat);
    const RunResult r = userdump(scratch.path(), {"--check", "DODA"});
    EXPECT_EQ(r.exit_status, 1) << r.out;
    for (const std::string& text : c.reported) {
      EXPECT_TRUE(contains(r.out, text)) << "missing: " << text << "\nreport:\n" << r.out;
    }
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    // The report has one line for each fault and a last line with the count. Further lines would
    // mean that damage was reported twice or that sound slots were reported too.
    EXPECT_EQ(lines.size(), c.faults + 1) << r.out;
    // The noun follows the number: "1 fault found." but "2 faults found."
    EXPECT_EQ(lines.back(), std::to_string(c.faults) + (c.faults == 1 ? " fault" : " faults") +
                                " found.");
  }
}

TEST(UserdumpCheck, MissingFilesAreFaults) {
  const std::vector<ExpectedUser> users = sample_users();
  for (const char* missing : {"USER.DAT", "NAME.DAT"}) {
    SCOPED_TRACE(missing);
    support::ScratchDir scratch;
    const std::string dir =
        write_output(scratch, support::user_dat_file(users), support::name_dat_file(aliases(users)));
    // The other file stays in place and is sound. The missing file has to count as one fault,
    // without further reports about entries and records that do not match.
    fs::remove(dir + "/" + missing);
    const RunResult r = userdump(scratch.path(), {"--check", "DODA"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(contains(r.out, std::string(missing) + ": cannot read ")) << r.out;
    EXPECT_TRUE(contains(r.out, support::shown_path("DODA/DATA/USER/" + std::string(missing)))) << r.out;
    EXPECT_TRUE(contains(r.out, "1 fault found.")) << r.out;
  }
}

// Without --check a damaged file is still shown, and the faults go to standard error.
TEST(UserdumpCheck, DumpOfDamagedFilesShowsWhatItCanAndFails) {
  const std::vector<ExpectedUser> users = sample_users();
  std::string user_dat = support::user_dat_file(users);
  // Turns the logons slot of record 1 from 12345 into 12x45, one bad digit in an otherwise sound
  // file.
  set_at(user_dat, 1, 390, "x");
  support::ScratchDir scratch;
  write_output(scratch, user_dat, support::name_dat_file(aliases(users)));
  for (const char* mode : {"--json", "--csv", "--table"}) {
    SCOPED_TRACE(mode);
    // "--table" is a label of this test and is not passed on: the table is what USERDUMP prints
    // when no output option is given.
    const std::vector<std::string> args =
        std::string(mode) == "--table" ? std::vector<std::string>{"DODA"}
                                       : std::vector<std::string>{mode, "DODA"};
    const RunResult r = userdump(scratch.path(), args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(contains(r.err, "damaged")) << r.err;
    EXPECT_TRUE(contains(r.err, "USER.DAT record 1, logons")) << r.err;
    if (std::string(mode) == "--json") {
      const json doc = json::parse(r.out);
      ASSERT_EQ(doc.size(), 3u);
      // A slot that cannot be read becomes null, and the slots after it keep their values, since
      // each is found by its offset. The dump is still valid JSON with three records.
      EXPECT_TRUE(doc[1]["logons"].is_null());
      EXPECT_EQ(doc[1]["uploads"], -7);
    } else if (std::string(mode) == "--csv") {
      EXPECT_EQ(parse_csv(r.out).size(), 4u);
    } else {
      EXPECT_TRUE(contains(r.out, "Lee Chang"));
    }
  }

  // A missing USER.DAT shows nothing.
  fs::remove(scratch.file("DODA/DATA/USER/USER.DAT"));
  // With USER.DAT gone there is nothing to show. Standard output stays empty, so a reader cannot
  // mistake the result for a file without users, which gives an empty array.
  const RunResult r = userdump(scratch.path(), {"--json", "DODA"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, "cannot read")) << r.err;
}

// ---------------------------------------------------------------- paths and command line

struct PathCase {
  const char* name;
  std::string files_dir;  // where the files are, under the scratch directory
  std::string run_dir;    // where USERDUMP runs, under the scratch directory
  // Gets the scratch directory, whose name is not known before the test runs, and returns the path
  // argument. A null function means that USERDUMP is run without a path.
  std::function<std::string(const std::string& scratch)> argument;  // empty: none
};

TEST(UserdumpPaths, FindsTheFilesByTheConvertersPathRules) {
  // The files lie in DATA/USER below the directory that is named, except in the last case: without
  // an argument they are looked for in the current directory itself.
  const std::vector<PathCase> cases = {
      {"a relative directory", "DODA/DATA/USER", "", [](const std::string&) { return "DODA"; }},
      {"a DOS path with a drive letter", "DODA/DATA/USER", "",
       [](const std::string& s) {
         // A scratch directory /tmp/x becomes C:\tmp\x\DODA. The drive letter has to be dropped
         // and the backslashes read as separators to find the files again.
         std::string dos = "C:" + s + "/DODA";
         std::replace(dos.begin(), dos.end(), '/', '\\');
         return dos;
       }},
      {"a DOS path into the parent directory", "DODA/DATA/USER", "work",
       [](const std::string&) { return "..\\DODA"; }},
      {"a trailing backslash", "DODA/DATA/USER", "", [](const std::string&) { return "DODA\\"; }},
      {"names in other letter cases", "Doda/data/User", "",
       [](const std::string&) { return "DODA"; }},
      {"a host path with slashes", "bbs/DODA/DATA/USER", "",
       [](const std::string& s) { return s + "/bbs/DODA"; }},
      {"no argument: the current directory", "here", "here", nullptr},
  };
  const std::vector<ExpectedUser> users = sample_users();
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only this case is passed over when the programs run through a runner; the others still run.
    // A line is printed because the test as a whole does not count as skipped.
    if (std::string(c.name) == "a DOS path with a drive letter" && !support::program_runner().empty()) {
      std::cout << "[ SKIPPED  ] case \"" << c.name << "\" under " << support::program_runner()
                << ": on Windows the drive letter names a drive\n";
      continue;
    }
    support::ScratchDir scratch;
    const std::string dir = scratch.make_dir(c.files_dir);
    // Directory and file names differ in case from what USERDUMP looks for, and the two file names
    // differ from each other. On a case-sensitive file system the files are found only by a search
    // that ignores case.
    const bool mixed_case = std::string(c.name) == "names in other letter cases";
    support::write_file(dir + (mixed_case ? "/user.dat" : "/USER.DAT"), support::user_dat_file(users));
    support::write_file(dir + (mixed_case ? "/Name.Dat" : "/NAME.DAT"),
                        support::name_dat_file(aliases(users)));
    // Where no run directory is named, USERDUMP starts in the scratch directory. In the last case
    // it is the directory that already holds the files, so it is asked for a second time here.
    const std::string run_dir = c.run_dir.empty() ? scratch.path() : scratch.make_dir(c.run_dir);
    std::vector<std::string> args = {"--json"};
    if (c.argument) args.push_back(c.argument(scratch.path()));
    const RunResult r = userdump(run_dir, args);
    ASSERT_EQ(r.exit_status, 0) << support::describe(r);
    const json doc = json::parse(r.out);
    ASSERT_EQ(doc.size(), 3u);
    // One known name from the last record shows that the files found are the ones written above
    // and were read to the end.
    EXPECT_EQ(doc[2]["alias"], "Lee Chang");
  }
}

TEST(UserdumpPaths, MissingDirectoryIsAClearError) {
  support::ScratchDir scratch;
  const RunResult r = userdump(scratch.path(), {"nowhere"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, "cannot read " + support::shown_path("nowhere/DATA/USER/USER.DAT")))
      << r.err;

  // The files themselves given as the directory: USERDUMP says where it looked.
  const std::vector<ExpectedUser> users = sample_users();
  write_output(scratch, support::user_dat_file(users), support::name_dat_file(aliases(users)));
  // DATA\USER is appended to the path that is given, so naming the innermost directory makes
  // USERDUMP look one level too deep. The message has to mention the subdirectory so that the user
  // can see why.
  const RunResult inner = userdump(scratch.path(), {"DODA\\DATA\\USER"});
  EXPECT_EQ(inner.exit_status, 1);
  EXPECT_TRUE(contains(inner.err, "DATA\\USER subdirectory")) << inner.err;
}

TEST(UserdumpCommandLine, HelpAndUsageErrors) {
  support::ScratchDir scratch;
  // The usual long and short forms and the DOS form. Help that was asked for is a success: it goes
  // to standard output with status 0, while the usage errors below go to standard error with
  // status 1.
  for (const char* help : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(help);
    const RunResult r = userdump(scratch.path(), {help});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(contains(r.out, "Usage: USERDUMP [--csv | --json | --check] [--passwords] [DODA Path]")) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // Each wrong command line with the part of the message that identifies it. The output modes
  // exclude one another, and a second --user is refused in the same way. Nothing may appear on
  // standard output in these cases, even where a valid option stands beside the wrong one.
  const std::vector<std::pair<std::vector<std::string>, std::string>> errors = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--csv", "--json"}, "cannot be combined"},
      {{"--check", "--csv", "DODA"}, "cannot be combined"},
      {{"ONE", "TWO"}, "more than one path"},
      {{"--user"}, "--user needs a record number"},
      {{"--user", "abc", "DODA"}, "--user takes a record number (0 is the first record), not \"abc\""},
      {{"--user", "1", "--user", "2"}, "cannot be combined"},
      {{"--user", "1", "--json"}, "cannot be combined"},
  };
  for (const auto& [args, message] : errors) {
    SCOPED_TRACE(message);
    const RunResult r = userdump(scratch.path(), args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, message)) << r.err;
    EXPECT_TRUE(contains(r.err, "--help")) << r.err;
  }
}

// ---------------------------------------------------------------- install tree

// Runs a shell command line, standard output and error into `log`; returns the exit status.
int shell(const std::string& command, const std::string& log) {
  // The log is opened first and standard error is then pointed at it; in the other order the
  // messages would miss the file. The name is put in single quotes, so it must not contain one
  // itself, and callers have to quote the paths in their command the same way.
  const int status = std::system((command + " >'" + log + "' 2>&1").c_str());
  // WEXITSTATUS has a meaning only after a normal exit. A shell that was ended by a signal or
  // could not be started gives -1, which no exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    // Drops empty items, so a trailing or doubled comma in the list does not become a program
    // without a name.
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// The 21 programs of the suite and the source files each reads.
const std::vector<std::pair<std::string, std::vector<std::string>>> kSuite = {
    {"MORVATH", {"USERS.DAT"}},
    {"HASPELT", {"USERS.DAT"}},
    {"JORVANE", {"ROBOUSR1.DAT", "ROBOUSR2.DAT"}},
    {"VASKOLD", {"USERS.DAT"}},
    {"YARLOCK", {"USERS.DAT"}},
    {"WENDRIX", {"SFUSERS.DAT"}},
    {"FOXMERE", {"USER.LST"}},
    {"TALQUIN", {"USERS"}},
    {"BRESKEL", {"allusers.dat"}},
    {"KELDRIM", {"USERFILE.DAT"}},
    {"LOSTARN", {"USER.SL2"}},
    {"QUORVEL", {"USERFILE.DAT"}},
    {"CALDERN", {"MAINU.DEF"}},
    {"TIRMOND", {"USERS.DAT"}},
    {"DUNMARO", {"USER.LST"}},
    {"GILVORN", {"USER.LST"}},
    {"MERVOLT", {"USERS.BBS", "SUSERS.BBS"}},
    {"PELKARN", {"USERS.BBS"}},
    {"SOLVANK", {"USERS.BBS"}},
    {"ZEBRANT", {"USERS.BBS", "USERSXI.BBS"}},
    {"NALDOVE", {"USER.BBS"}},
};

TEST(UserdumpInstall, InstallTreeHoldsTheProgramsAndTheManualPage) {
  support::ScratchDir scratch;
  const std::string prefix = scratch.file("prefix");
  const std::string log = scratch.file("install.log");
  // Installs the build tree into the scratch directory, so nothing outside it is touched. ASSERT
  // stops here on failure, because the remaining checks read the installed files, and the log is
  // printed to show what went wrong.
  ASSERT_EQ(shell(std::string("'") + CONV_CMAKE_COMMAND + "' --install '" + CONV_BUILD_DIR +
                      "' --prefix '" + prefix + "'",
                  log),
            0)
      << support::read_file(log);

  const auto executable = [](const std::string& path) {
    struct stat info;
    // A regular file that its owner may execute. Without the file type test a directory of that
    // name would pass, since directories carry the execute bit too.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
  };
  // The list of programs comes from the build itself, so a build with a selection of them is
  // checked for that selection. USERDUMP and IDENTIFY are expected in addition.
  std::vector<std::string> programs = split_list(CONV_BUILT_PROGRAMS);
  programs.push_back("USERDUMP");
  programs.push_back("IDENTIFY");
  for (const std::string& program : programs) {
    EXPECT_TRUE(executable(prefix + "/bin/" + program)) << program;
  }

  // The installed USERDUMP runs from the install tree.
  const std::string help_log = scratch.file("help.log");
  EXPECT_EQ(shell("'" + prefix + "/bin/USERDUMP' --help", help_log), 0);
  EXPECT_TRUE(contains(support::read_file(help_log), "Usage: USERDUMP"));

  const std::string man_dir = prefix + "/share/man/man1";
  const std::string page = support::read_file(man_dir + "/raradedede-convert.1");
  EXPECT_EQ(page, support::read_file(std::string(CONV_SOURCE_DIR) + "/man/raradedede-convert.1"));
  // The directory must hold exactly these pages: the shared one, the two tools and one for each
  // program of the suite, whether or not the program was built. A leftover or additional page
  // fails the comparison as well.
  std::vector<std::string> man_files = {"raradedede-convert.1", "USERDUMP.1", "IDENTIFY.1"};
  for (const auto& [program, files] : kSuite) man_files.push_back(program + ".1");
  // Sorted so that the two lists can be compared as a whole.
  std::sort(man_files.begin(), man_files.end());
  EXPECT_EQ(support::list_dir(man_dir), man_files);
  for (const std::string& name : man_files) {
    if (name == "raradedede-convert.1") continue;
    // A .so request makes man read the named page instead, so looking up a program by its name
    // shows the shared page. The path is relative to the top of the manual tree, hence the man1/
    // in front.
    EXPECT_EQ(support::read_file(man_dir + "/" + name), ".so man1/raradedede-convert.1\n") << name;
  }
}

// The entry of one program in the PROGRAMS section: from its ".B NAME" line to the next ".TP".
std::string program_entry(const std::string& page, const std::string& program) {
  // The patterns begin with a line feed so that they match at the start of a line and not in
  // running text.
  const std::size_t section = page.find("\n.SH PROGRAMS\n");
  if (section == std::string::npos) return {};
  // Starts one byte further on, otherwise it would find the heading of the section itself. If
  // PROGRAMS is the last section the result is npos, the largest size_t, and the comparisons below
  // then still work.
  const std::size_t end_of_section = page.find("\n.SH ", section + 1);
  const std::size_t start = page.find("\n.TP\n.B " + program + "\n", section);
  // A program name that first appears in a later section does not count as an entry. An empty
  // result tells the caller that there is none.
  if (start == std::string::npos || start > end_of_section) return {};
  const std::size_t next = page.find("\n.TP\n", start + 1);
  // Ends at whichever comes first, the next entry or the end of the section. The line feed before
  // it is not included, so the last line of an entry comes back without one; the caller's search
  // for a file name with a line feed on both sides needs a line after it.
  return page.substr(start, std::min(next, end_of_section) - start);
}

TEST(UserdumpInstall, ManualPageDocumentsEveryProgram) {
  const std::string page =
      support::read_file(std::string(CONV_SOURCE_DIR) + "/man/raradedede-convert.1");
  for (const auto& [program, files] : kSuite) {
    SCOPED_TRACE(program);
    const std::string entry = program_entry(page, program);
    ASSERT_FALSE(entry.empty()) << "no entry for " << program;
    for (const std::string& file : files) {
      EXPECT_TRUE(contains(entry, "\n.B " + file + "\n")) << file << " in:" << entry;
    }
    // FOXMERE writes the short layout, three programs the main-and-transfer one, and the others
    // the standard one. The entry has to contain the matching sentence, so a program added to
    // kSuite with another layout must be named here.
    const bool short_layout = program == "FOXMERE";
    const bool main_xfer = program == "SOLVANK" || program == "ZEBRANT" || program == "NALDOVE";
    const char* layout = short_layout ? "Short layout." : main_xfer ? "Main-and-transfer layout."
                                                                    : "Standard layout.";
    EXPECT_TRUE(contains(entry, layout)) << entry;
  }
  for (const char* section : {".SH ARGUMENTS AND PATHS", ".SH RUN CONFIGURATION FILE",
                              ".SH FILES", ".SH ENVIRONMENT", ".SH EXIT STATUS", ".SH USERDUMP"}) {
    EXPECT_TRUE(contains(page, section)) << section;
  }
  EXPECT_TRUE(contains(page, ".B DODA_SYSOP_PASSWORD"));
  // The backslash is written as \e in the page source, because roff takes a plain one as the start
  // of an escape. The test searches the source, not the rendered text.
  EXPECT_TRUE(contains(page, "C:\\eDODA"));
  for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n"}) {
    EXPECT_TRUE(contains(page, std::string(".TP\n") + status)) << status;
  }
}

// groff renders the page without a warning (when groff is installed).
TEST(UserdumpInstall, ManualPageRendersCleanly) {
  support::ScratchDir scratch;
  const std::string log = scratch.file("groff.log");
  // `command -v` gives a status other than 0 when the program is not found. The test is then
  // marked as skipped, which keeps it apart from a pass.
  if (shell("command -v groff", log) != 0) GTEST_SKIP() << "groff is not installed";
  const std::string page = std::string(CONV_SOURCE_DIR) + "/man/raradedede-convert.1";
  // -t runs the table preprocessor, -ww switches on the full set of warnings and -z suppresses the
  // formatted output. What arrives in the log is therefore diagnostics alone.
  EXPECT_EQ(shell("groff -t -man -Tutf8 -ww -z '" + page + "'", log), 0);
  // Warnings do not change groff's exit status, so the status above is not enough and the log has
  // to be empty as well.
  EXPECT_EQ(support::read_file(log), "");
}

}  // namespace
