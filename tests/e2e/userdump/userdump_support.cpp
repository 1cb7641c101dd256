/*
 * Supports the USERDUMP tests from both ends: it builds USER.DAT and NAME.DAT from user values
 * written by hand, runs the program on them, and works out the dump those same values should give.
 * A test writes a sample into a scratch directory, calls userdump, and reads the output as lines,
 * CSV records or JSON. The expected side goes through expected_fields, whose list of columns
 * becomes a JSON object or a CSV row. Column order is shared knowledge: kFieldNames and the
 * sequence of calls in expected_fields have to stay in step. Helpers report bad data as test
 * failures and then return what they have, so a caller goes on running after one.
 */
#include "e2e/userdump/userdump_support.h"
#include "e2e/userdump/userdump_expected.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "support/dates.h"
#include "support/files.h"

namespace userdump_test {

namespace {

// The test texts are ASCII but for two code page 437 letters.
std::string cp437_utf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Without the cast a signed char would make 0x81 negative, and it would be taken for ASCII by
    // the next test.
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else if (b == 0x81) {
      out += "\u00fc";
    } else if (b == 0xE1) {
      out += "\u00df";
    } else {
      // The byte is left out of the result and the loop goes on. A sample text that uses another
      // code page 437 letter needs a branch of its own here.
      ADD_FAILURE() << "no code page 437 letter for byte " << int{b} << " in the test's table";
    }
  }
  return out;
}

// Division in C++ rounds toward zero, so times before 1970 are shifted first to round down to the
// day. For t = -1, (-1 - 86399) / 86400 = -1, the day before 1970-01-01; plain -1 / 86400 would
// give day 0.
std::string utc_date(int64_t t) {
  const support::CivilDate d = support::civil_from_days(t >= 0 ? t / 86400 : (t - 86399) / 86400);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buffer;
}

// Bit n stands for the letter 'A' + n, so 33554435 (bits 0, 1 and 25) gives "ABZ". Bits 26 to 31
// have no letter and are passed over.
std::string letters_of(uint32_t flags) {
  std::string out;
  for (int n = 0; n < 26; ++n) {
    if (flags & (uint32_t{1} << n)) out += static_cast<char>('A' + n);
  }
  return out;
}

}  // namespace

// The zone is fixed so that the dates printed agree with those utc_date computes, whatever the
// zone of the machine.
RunResult userdump(const std::string& dir, const std::vector<std::string>& args) {
  support::RunOptions options;
  options.env = {{"TZ", "UTC"}};
  return support::run_program("USERDUMP", dir, args, "", options);
}

// getline splits at LF alone, so a CR before it stays at the end of the line. A final LF adds no
// empty line: "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

// The one line of `text` that starts with `prefix`; a test failure when there is not exactly one.
std::string line_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text)) {
    // rfind with position 0 can match at the start of the line and nowhere else, which makes it a
    // test for a prefix.
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  EXPECT_EQ(found.size(), 1u) << "lines starting with \"" << prefix << "\" in:\n" << text;
  // The expectation above does not stop the function, so with no match an empty string goes back,
  // and with several the first.
  return found.empty() ? std::string() : found[0];
}

// RFC 4180: records end with CR LF, fields are separated by commas, a quoted field may hold
// commas, CR, LF and doubled quotes.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t k = 0;
  // True once the current field has text or a closed quoted part. It decides whether a quote may
  // open a field, and lets an empty quoted field at the end of the text still count as unfinished
  // input.
  bool field_started = false;
  while (k < text.size()) {
    const char c = text[k];
    if (c == '"' && !field_started) {
      ++k;
      for (;;) {
        if (k >= text.size()) {
          ADD_FAILURE() << "unterminated quoted field";
          return records;
        }
        if (text[k] == '"') {
          // Two quotes in a row inside a quoted field are one literal quote; a single one closes
          // the field.
          if (k + 1 < text.size() && text[k + 1] == '"') {
            field += '"';
            k += 2;
            continue;
          }
          ++k;
          break;
        }
        field += text[k++];
      }
      field_started = true;
      // After a closing quote the text may go on with a comma or a CR, or end. That character is
      // not consumed here: the next turn of the loop handles it and stores the field.
      if (k < text.size() && text[k] != ',' && text[k] != '\r') {
        ADD_FAILURE() << "text after a closing quote at byte " << k;
        return records;
      }
      continue;
    }
    if (c == ',') {
      record.push_back(field);
      field.clear();
      field_started = false;
      ++k;
    } else if (c == '\r') {
      // A CR outside quotes is accepted only as the first half of a line end. CR and LF inside
      // quotes were already taken as text above.
      if (k + 1 >= text.size() || text[k + 1] != '\n') {
        ADD_FAILURE() << "CR without LF at byte " << k;
        return records;
      }
      // The last field has no comma after it, so the line end stores it. An empty line therefore
      // gives a record of one empty field.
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
  // An unfinished record is reported but not added to the result. Testing record as well as the
  // flag catches text that ends just after a comma, such as "a,".
  if (field_started || !record.empty()) ADD_FAILURE() << "last record without CR LF";
  return records;
}

// Three records written from the layout by hand: the system operator; a user whose texts hold
// quotes, a comma, a backslash, code page 437 letters and control bytes; and a plain user.
std::vector<ExpectedUser> sample_users() {
  support::ExpectedConfig config;
  std::vector<ExpectedUser> users(3, support::standard_user(config));

  ExpectedUser& sysop = users[0];
  sysop.alias = "Sysop Sam";
  sysop.real_name = "Samuel Stone";
  sysop.handle = "Sam";
  sysop.location = "Tampa, Fl";
  sysop.last_on = support::utc_midnight32(1996, 4, 12);
  sysop.first_on = support::utc_midnight32(1991, 7, 2);
  sysop.logons = 4312;
  sysop.uploads = 845;
  sysop.downloads = 122;
  // 223504 in decimal, the form in which the JSON test expects it.
  sysop.misc = 0x36910;
  support::make_sysop(sysop);

  ExpectedUser& odd = users[1];
  odd.alias = "Say \"Hi\", Bob\\";
  // A \x escape takes in as many hexadecimal digits as follow it. These stop where they should
  // because r and l are not such digits; a letter from a to f after one would need the string
  // split.
  odd.real_name = "J\x81rgen M\x81ller \xE1";  // code page 437: u-umlaut, sharp s
  odd.handle = "Tab\tMan";
  odd.location = "Line1\r\nLine2\x01";
  odd.last_on = -1;  // stored as ffffffff: one second before 1970
  odd.first_on = 0;
  odd.logons = 12345;
  // A negative count takes its sign from the width of the slot too, as dec in expected_fields
  // counts characters.
  odd.uploads = -7;
  odd.level = 20;
  odd.flags1 = support::letters("ABZ");
  odd.flags3 = support::letters("Q");
  odd.exemptions = support::letters("P");
  odd.restrictions = support::letters("KX");
  odd.misc = 0x280;

  ExpectedUser& plain = users[2];
  // The handle is left unset here, so the dump is expected to show the first 8 characters of the
  // alias, "Lee Chan".
  plain.alias = "Lee Chang";
  plain.real_name = "Lee Chang";
  plain.last_on = 1000000000;  // 2001-09-09 01:46:40 UTC
  plain.first_on = support::utc_midnight32(1992, 12, 1);
  plain.level = 89;
  plain.xfer_level = 5;
  plain.downloads = 3;
  return users;
}

// Keeps the order of the records, so that entry k of NAME.DAT belongs to record k of USER.DAT.
std::vector<std::string> aliases(const std::vector<ExpectedUser>& users) {
  std::vector<std::string> names;
  for (const ExpectedUser& u : users) names.push_back(u.alias);
  return names;
}

// Writes the files into <dir>/DODA/DATA/USER/ and returns that directory.
std::string write_output(const support::ScratchDir& scratch, const std::string& user_dat,
                         const std::string& name_dat) {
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
  const std::size_t at = record * kRecord + offset;
  // Checking the start first keeps the subtraction from wrapping below zero in unsigned
  // arithmetic. Bytes that end exactly at the end of the file are accepted, and the file's size
  // does not change.
  if (at > file.size() || bytes.size() > file.size() - at) {
    ADD_FAILURE() << "set_at: " << bytes.size() << " bytes at " << at
                  << " pass the end of a file of " << file.size() << " bytes";
    return;
  }
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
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

// Appends the columns in the order of kFieldNames, which matters because expected_row compares by
// position. The lambdas each add one logical slot, and time and flags add two columns for it.
std::vector<ExpectedField> expected_fields(const ExpectedUser& u, int index,
                                           const std::optional<std::string>& name_entry,
                                           bool passwords) {
  std::vector<ExpectedField> out;
  const auto text = [&](const std::string& name, const std::string& value, std::size_t width) {
    // The cut comes before the conversion because widths count stored bytes, and one code page 437
    // byte above 0x7F becomes two bytes in UTF-8.
    const std::string utf8 = cp437_utf8(value.substr(0, width));
    out.push_back({name, utf8, utf8});
  };
  const auto number = [&](const std::string& name, int64_t value) {
    out.push_back({name, value, std::to_string(value)});
  };
  // dec(W) keeps the first W characters of the decimal text.
  const auto dec = [&](const std::string& name, int64_t value, std::size_t width) {
    // The sign counts as a character: with width 5, 123456 becomes 12345 and -123456 becomes
    // -1234.
    number(name, std::stoll(std::to_string(value).substr(0, width)));
  };
  const auto time = [&](const std::string& name, int32_t value) {
    // The number is shown unsigned while the date below uses the signed value, so -1 gives
    // 4294967295 beside 1969-12-31.
    number(name, static_cast<uint32_t>(value));
    // Zero means no time was set: the number stays 0, but the date is null in JSON and empty in
    // CSV, not 1970-01-01.
    if (value == 0) {
      out.push_back({name + "_date", nullptr, ""});
    } else {
      out.push_back({name + "_date", utc_date(value), utc_date(value)});
    }
  };
  const auto flags = [&](const std::string& name, std::optional<uint32_t> value) {
    // A set the layout does not use has no value at all: both its columns are null. A set in use
    // with no letters gives 0 and an empty string.
    if (!value) {
      out.push_back({name, nullptr, ""});
      out.push_back({name + "_letters", nullptr, ""});
      return;
    }
    number(name, *value);
    out.push_back({name + "_letters", letters_of(*value), letters_of(*value)});
  };
  number("index", index);
  // The system operator is recognised by position, as record 0, and not by level or flags.
  out.push_back({"sysop", index == 0, index == 0 ? "true" : "false"});
  text("alias", u.alias, 25);
  text("real_name", u.real_name, 25);
  text("handle", u.handle ? *u.handle : u.alias, 8);
  text("note", u.note, 30);
  text("computer", u.computer, 30);
  text("comment", u.comment, 60);
  text("netmail", u.netmail, 60);
  text("address", u.address, 30);
  text("location", u.location, 30);
  text("zipcode", u.zipcode, 10);
  if (passwords) {
    text("password", u.password, 8);
  } else {
    // Without the passwords option the column tells just whether one is stored, as a boolean in
    // JSON and as words in CSV.
    out.push_back({"password", !u.password.empty(), u.password.empty() ? "not set" : "set"});
  }
  text("phone", u.phone, 12);
  text("birth_date", u.birth_date, 8);
  text("modem", u.modem, 8);
  time("last_on", u.last_on);
  time("first_on", u.first_on);
  time("expire", u.expire);
  // When no time of change is given, the time of the last call is expected in its place.
  time("password_mod", u.password_mod ? *u.password_mod : u.last_on);
  dec("logons", u.logons, 5);
  for (int k = 0; k < 10; ++k) dec("counter" + std::to_string(k), u.counters[k], 5);
  // The byte totals are taken whole, unlike the counts beside them, which are cut to 5 characters.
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
  // No entry gives null, while an entry that exists but is empty gives an empty string.
  if (name_entry) {
    text("name_entry", *name_entry, 25);
  } else {
    out.push_back({"name_entry", nullptr, ""});
  }
  return out;
}

// Key order is lost here, as json objects are compared without regard to it; a test of the order
// has to use kFieldNames.
json expected_object(const std::vector<ExpectedField>& fields) {
  json object = json::object();
  for (const ExpectedField& f : fields) object[f.name] = f.value;
  return object;
}

std::vector<std::string> expected_row(const std::vector<ExpectedField>& fields) {
  std::vector<std::string> row;
  for (const ExpectedField& f : fields) row.push_back(f.csv);
  return row;
}

// A CSV record by its header's names.
std::map<std::string, std::string> by_name(const std::vector<std::string>& header,
                                           const std::vector<std::string>& row) {
  EXPECT_EQ(row.size(), header.size());
  std::map<std::string, std::string> fields;
  // Stops at the shorter of the two, so a row of the wrong length has already failed above but
  // does not read past its end.
  for (std::size_t k = 0; k < header.size() && k < row.size(); ++k) fields[header[k]] = row[k];
  return fields;
}

// A user whose every slot holds a value of its own, none of them the standard one.
ExpectedUser full_user() {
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
  // An hour past midnight, so the time is not a whole day and its date column has to drop the
  // remainder.
  u.last_on = support::utc_midnight32(1995, 3, 4) + 3600;
  u.first_on = support::utc_midnight32(1990, 1, 2);
  u.expire = support::utc_midnight32(1999, 12, 31);
  // Differs from last_on, so a dump that showed the time of the last call here would be noticed.
  u.password_mod = support::utc_midnight32(1994, 6, 7);
  u.logons = 321;
  u.counters = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // Above 2147483647, the largest signed 32-bit value, so reading the slot as signed would show a
  // negative number.
  u.upload_bytes = 4000000000u;
  u.uploads = 45;
  u.download_bytes = 123456;
  u.downloads = 67;
  u.extra_number1 = 89;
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
  std::vector<ExpectedUser> users = {support::standard_user(), full_user()};
  users[0].alias = "Sysop";
  users[0].real_name = "Sy Sop";
  // Eight characters fill the password slot completely, leaving no padding after the text.
  users[0].password = "TOPSECRT";
  support::make_sysop(users[0]);
  write_output(scratch, support::user_dat_file(users),
               support::name_dat_file({users[0].real_name, users[1].real_name}));
}

}  // namespace userdump_test
