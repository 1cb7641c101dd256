// USERLOAD as a sysop uses it with a spreadsheet and with two boards: a dump saved back in a
// spreadsheet's forms loads to the same bytes; files without passwords are refused; two users
// of one name are refused, across files and letter case; several files make one base; a new
// row is the user a converter makes; a changed real name moves its entry; and what a
// converter and USERDUMP --check say about users of one name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture_builders/rbbs.h"
#include "support/files.h"
#include "fixture_builders/record_bytes.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using support::RunResult;

support::RunOptions zone(const std::string& tz) {
  support::RunOptions options;
  options.env = {{"TZ", tz}};
  return options;
}

// Runs in UTC unless a test names another zone, so that dates in dumps and tables do not depend on
// the machine.
RunResult run(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
              const std::string& tz = "UTC") {
  return support::run_program(program, dir, args, "\r", zone(tz));
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

using Table = std::vector<std::vector<std::string>>;

// RFC 4180 as USERDUMP writes it: fields separated by commas, CR LF line ends.
Table parse_csv(const std::string& text) {
  // The table starts with one open row, so rows.back() is the row being filled at any point in the
  // loop.
  Table rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (quoted) {
      // A doubled quote is looked for before a closing one; in the other order the first of the
      // pair would end the field.
      if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
        field += '"';
        ++k;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      // Fields are stored at a comma or a CR LF and nowhere else, so the text has to end with CR
      // LF or its last field is lost. A CR or LF standing alone outside quotes is kept as text.
      field.clear();
    } else if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      ++k;
    } else {
      field += c;
    }
  }
  // Each line end opens a new row, so text ending in CR LF leaves an empty one behind, dropped
  // here to keep table.size() the header plus the users.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// A table as a spreadsheet saves it: `separator` between fields, a field holding it, a quote
// or a line end in quotes.
std::string write_table(const Table& rows, char separator, const std::string& line_end) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) out += separator;
      const std::string& f = row[k];
      // The set depends on the separator: "a;b" is quoted in a semicolon file and written bare in
      // a comma file. Quotes and line ends force quoting in both.
      if (f.find_first_of(std::string(1, separator) + "\"\r\n") == std::string::npos) {
        out += f;
        continue;
      }
      out += '"';
      for (char c : f) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += line_end;
  }
  return out;
}

// Row 0 has to exist and hold the header. A missing name is recorded as a failure and column 0 is
// returned, so the test goes on with the wrong column but cannot pass.
std::size_t column_of(const Table& table, const std::string& name) {
  for (std::size_t k = 0; k < table[0].size(); ++k) {
    if (table[0][k] == name) return k;
  }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// A converted base in `dir`/DODA from the RBBS sample (CALDERN), dumped with passwords.
struct Board {
  support::ScratchDir scratch;
  std::string user_dat;
  std::string name_dat;
  std::string dump;

  // Prepares what the tests compare against: converts the sample, keeps the bytes of both files,
  // then dumps the base. The checks are EXPECT because ASSERT returns from its function and cannot
  // be used in a constructor. OUT/DATA/USER is made in advance since USERLOAD refuses an output
  // directory that does not exist.
  Board() {
    fixtures::write_rbbs_sample(scratch.path());
    scratch.make_dir("DODA/DATA/USER");
    const RunResult converted = run("CALDERN", scratch.path(), {"DODA"});
    EXPECT_EQ(converted.exit_status, 0) << support::describe(converted);
    user_dat = support::read_file(scratch.file("DODA/DATA/USER/USER.DAT"));
    name_dat = support::read_file(scratch.file("DODA/DATA/USER/NAME.DAT"));
    const RunResult dumped = run("USERDUMP", scratch.path(), {"--csv", "--passwords", "DODA"});
    EXPECT_EQ(dumped.exit_status, 0) << support::describe(dumped);
    dump = dumped.out;
    scratch.make_dir("OUT/DATA/USER");
  }
  // The last argument is the output path, so OUT goes after the input files. The base in DODA
  // stays as converted, and a later load writes over the output of an earlier one.
  RunResult load(const std::vector<std::string>& files, const std::string& tz = "UTC") const {
    std::vector<std::string> args = files;
    args.push_back("OUT");
    return run("USERLOAD", scratch.path(), args, tz);
  }
  std::string out_user_dat() const { return support::read_file(scratch.file("OUT/DATA/USER/USER.DAT")); }
  std::string out_name_dat() const { return support::read_file(scratch.file("OUT/DATA/USER/NAME.DAT")); }
  bool out_untouched() const { return !support::file_exists(scratch.file("OUT/DATA/USER/USER.DAT")); }
};

// ---------------------------------------------------------------- a spreadsheet's forms

// "2001-09-09" as a spreadsheet shows it again: M/D/YYYY, or MM/DD/YY for the years 1900+YY.
std::string spreadsheet_date(const std::string& iso, bool two_digit_year) {
  // An empty date column, which stands for a time that is not set, comes back unchanged, as does
  // any other text that is not 10 characters long.
  if (iso.size() != 10) return iso;
  const int year = std::stoi(iso.substr(0, 4));
  const int month = std::stoi(iso.substr(5, 2));
  const int day = std::stoi(iso.substr(8, 2));
  char buffer[32];
  // Two digits are used just for the years 1900 to 1999: 1996-04-12 becomes 04/12/96, while
  // 2001-09-09 stays 9/9/2001 so its century is not lost.
  if (two_digit_year && year >= 1900 && year <= 1999) {
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", month, day, year - 1900);
  } else {
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d", month, day, year);
  }
  return buffer;
}

// Loads the edited table once as plain comma CSV to get reference bytes, then rewrites the same
// table in several spreadsheet forms and expects those bytes from each.
TEST(UserloadSpreadsheetForms, ADumpSavedInASpreadsheetsFormsLoadsToTheSameBytes) {
  const Board board;
  Table table = parse_csv(board.dump);
  ASSERT_GT(table.size(), 2u);
  // A letter beyond ASCII, in quotes with a separator, to travel through every form.
  const std::size_t comment = column_of(table, "comment");
  // Holds a semicolon, a comma, quotes and UTF-8 letters, so the field has to be quoted in every
  // form below, the TAB one included, where the quotes alone force it.
  table[1][comment] = "Caf\xC3\xA9; \"na\xC3\xAFve\", ok";
  const std::size_t sysop = column_of(table, "sysop");
  // The lambda is called on the spot so that the reference can be const. The later loads write to
  // the same OUT files, so the bytes have to be read now.
  const std::string base_with_comment = [&] {
    const std::string file = board.scratch.file("edited.csv");
    support::write_file(file, write_table(table, ',', "\r\n"));
    const RunResult loaded = board.load({"edited.csv"});
    EXPECT_EQ(loaded.exit_status, 0) << support::describe(loaded);
    return board.out_user_dat();
  }();
  // Shows that the edited comment reached the file. If the load had dropped it, the comparisons
  // below would say nothing about how it travels.
  EXPECT_NE(base_with_comment, board.user_dat);

  struct Form {
    const char* what;
    char separator;
    const char* line_end;
    const char* bom;
    const char* yes;
    const char* no;
    bool two_digit_years;
  };
  const Form forms[] = {
      {"LibreOffice, semicolons", ';', "\n", "", "TRUE", "FALSE", false},
      {"Excel, commas and a byte-order mark", ',', "\r\n", "\xEF\xBB\xBF", "TRUE", "FALSE", true},
      {"TAB separated, yes and no", '\t', "\r\n", "", "yes", "no", false},
      {"ones and noughts", ';', "\r\n", "\xEF\xBB\xBF", "1", "0", true},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    // Each form starts from a fresh copy of the table. Changing one copy in turn would feed the
    // second form dates and booleans already rewritten by the first.
    Table saved = table;
    for (std::size_t r = 1; r < saved.size(); ++r) {
      saved[r][sysop] = saved[r][sysop] == "true" ? form.yes : form.no;
      for (std::size_t c = 0; c < saved[0].size(); ++c) {
        const std::string& name = saved[0][c];
        // Picks out the date columns by the end of their names. birth_date matches as well, but
        // its slot holds 8 characters, so spreadsheet_date returns it as it is.
        if (name.size() > 5 && name.substr(name.size() - 5) == "_date") {
          saved[r][c] = spreadsheet_date(saved[r][c], form.two_digit_years);
        }
      }
    }
    support::write_file(board.scratch.file("saved.csv"),
                        form.bom + write_table(saved, form.separator, form.line_end));
    const RunResult loaded = board.load({"saved.csv"});
    // Stops the test on a failed load; otherwise the comparison below could match files left by
    // the previous form.
    ASSERT_EQ(loaded.exit_status, 0) << support::describe(loaded);
    EXPECT_EQ(loaded.err, "");
    EXPECT_EQ(board.out_user_dat(), base_with_comment);
    // Compared with the converter's own NAME.DAT, since the edited comment is no part of a name
    // entry.
    EXPECT_EQ(board.out_name_dat(), board.name_dat);
  }
}

// Three ways of writing one day must give the same 8 bytes, MM/DD/YY. The all-zero date is
// accepted as it stands, and 2/29/2000 is a valid day because 2000 was a leap year.
TEST(UserloadSpreadsheetForms, BirthDatesAreCheckedAndWrittenInTheSlotsForm) {
  const support::ScratchDir scratch;
  support::write_file(scratch.file("users.csv"),
                      "alias,password,birth_date\r\nSam,PW,7/22/1958\r\nBob,PW,1958-07-22\r\n"
                      "Ann,PW,07/22/58\r\nEve,PW,00/00/00\r\nJoe,PW,2/29/2000\r\n");
  const RunResult loaded = run("USERLOAD", scratch.path(), {"users.csv"});
  ASSERT_EQ(loaded.exit_status, 0) << support::describe(loaded);
  const std::string user_dat = support::read_file(scratch.file("USER.DAT"));
  ASSERT_EQ(user_dat.size(), 5u * 834u);
  const char* expected[] = {"07/22/58", "07/22/58", "07/22/58", "00/00/00", "02/29/00"};
  // The birth date is the 8 bytes at offset 338 of a record of 834, so that of the last row starts
  // at 4 * 834 + 338 = 3674.
  for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(user_dat.substr(r * 834 + 338, 8), expected[r]) << r;
}

// A dump made in one time zone and loaded in another: every date disagrees with its time, and
// the message names both readings and the setting that loads it.
TEST(UserloadSpreadsheetForms, ADumpOfAnotherTimeZoneNamesTheZones) {
  const support::ScratchDir scratch;
  // 946684800 is midnight of 2000-01-01 in UTC. In EST5EDT, five hours behind, it is still 19:00
  // on 1999-12-31, so the row agrees with itself in that zone alone of the two tried here.
  support::write_file(scratch.file("users.csv"),
                      "alias,password,last_on,last_on_date\r\nSam,PW,946684800,1999-12-31\r\n");
  const RunResult wrong = run("USERLOAD", scratch.path(), {"users.csv"}, "UTC");
  EXPECT_EQ(wrong.exit_status, 1);
  EXPECT_EQ(wrong.err,
            "users.csv: row 2, column last_on_date, value \"1999-12-31\": does not agree with last_on "
            "(946684800), which is 2000-01-01 in the local time zone (UTC, TZ=UTC) and 2000-01-01 in "
            "UTC. Dates are read in the local time zone: a dump made under another one loads under "
            "that setting (such as TZ=UTC USERLOAD ...); otherwise give one of the two, or both "
            "alike\nUSERLOAD: 1 error in users.csv; nothing written\n");
  const RunResult right = run("USERLOAD", scratch.path(), {"users.csv"}, "EST5EDT");
  EXPECT_EQ(right.exit_status, 0) << support::describe(right);
}

// ---------------------------------------------------------------- passwords

TEST(UserloadPasswords, AFileWithoutPasswordsIsRefusedUnlessAskedFor) {
  // Each case is a file that gives no usable password, with the reason the message must state. The
  // same file is loaded twice, first refused and then accepted with --no-passwords.
  struct Case {
    const char* what;
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {"no password column", "alias\r\nSam\r\n", "the file has no password column"},
      {"empty on every row", "alias,password\r\nSam,\r\nBob,\r\n",
       "its password column is empty on every row"},
      {"a dump without --passwords", "alias,password\r\nSam,set\r\nBob,not set\r\n",
       "its password column says only set or not set (a dump made without --passwords)"},
      {"JSON of a dump without --passwords", "[{\"alias\": \"Sam\", \"password\": true}]",
       "its password column says only set or not set (a dump made without --passwords)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const support::ScratchDir scratch;
    // One record's length of filler stands for an existing base. Finding it unchanged after the
    // refusal proves that nothing was written, not even a truncated file.
    support::write_file(scratch.file("USER.DAT"), std::string(834, 'x'));
    // The JSON case is stored under the .csv name as well, so its format has to be recognised from
    // the content and not from the extension.
    support::write_file(scratch.file("users.csv"), c.text);
    const RunResult refused = run("USERLOAD", scratch.path(), {"users.csv"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, std::string("users.csv: ") + c.why +
                               ", so every user would lose the password. Dump the passwords with "
                               "USERDUMP --csv --passwords (or --json --passwords), or give "
                               "--no-passwords to load the users without them\n"
                               "USERLOAD: 1 error in users.csv; nothing written\n");
    EXPECT_EQ(support::read_file(scratch.file("USER.DAT")), std::string(834, 'x'));
    const RunResult allowed = run("USERLOAD", scratch.path(), {"--no-passwords", "users.csv"});
    EXPECT_EQ(allowed.exit_status, 0) << support::describe(allowed);
    const std::string user_dat = support::read_file(scratch.file("USER.DAT"));
    ASSERT_GE(user_dat.size(), 834u);
    // The password is the 8 bytes at offset 318, and an empty slot is filled with the byte 0x03,
    // not with spaces or zeros.
    EXPECT_EQ(user_dat.substr(318, 8), std::string(8, '\x03'));
  }
}

// Covers the three steps from text to slot: ASCII letters become capitals, other letters become
// their code page 437 byte, and the rest of the 8 bytes is filled with 0x03.
TEST(UserloadPasswords, StoredAsTheConvertersStoreThem) {
  const support::ScratchDir scratch;
  support::write_file(scratch.file("users.csv"),
                      "alias,password\r\nSam,secret\r\nBob,M\xC3\xBCller1\r\nAnn,abcdefghij\r\n");
  const RunResult long_one = run("USERLOAD", scratch.path(), {"users.csv"});
  EXPECT_EQ(long_one.exit_status, 1);
  // The row number counts the header as row 1, so the third user is row 4. The message gives the
  // length but not the password itself.
  EXPECT_EQ(long_one.err, "users.csv: row 4, column password, value (a password, not shown): is 10 "
                          "characters long; the slot holds 8 (USERLOAD --cut cuts such texts)\n"
                          "USERLOAD: 1 error in users.csv; nothing written\n");
  // With --cut the same file loads, and the text of 10 characters keeps its first 8, which leaves
  // no room for padding.
  const RunResult cut = run("USERLOAD", scratch.path(), {"--cut", "users.csv"});
  ASSERT_EQ(cut.exit_status, 0) << support::describe(cut);
  const std::string user_dat = support::read_file(scratch.file("USER.DAT"));
  EXPECT_EQ(user_dat.substr(318, 8), "SECRET\x03\x03");
  EXPECT_EQ(user_dat.substr(834 + 318, 8), "M\x81LLER1\x03");  // ü is 0x81; only ASCII letters change
  EXPECT_EQ(user_dat.substr(2 * 834 + 318, 8), "ABCDEFGH");
}

// ---------------------------------------------------------------- one login per name

TEST(UserloadLogins, TwoUsersOfOneNameAreRefusedAcrossCaseAndFiles) {
  const support::ScratchDir scratch;
  // Filler in place of a base, compared at the end of the test, so one check covers all three
  // refused loads.
  support::write_file(scratch.file("USER.DAT"), std::string(834, 'x'));
  support::write_file(scratch.file("one.csv"), "alias,password\r\nSysop,PW\r\nAnn,PW\r\nann,PW\r\n");
  const RunResult same_file = run("USERLOAD", scratch.path(), {"one.csv"});
  EXPECT_EQ(same_file.exit_status, 1);
  EXPECT_EQ(same_file.err, "one.csv: row 4, column alias, value \"ann\": the same name as \"Ann\" of "
                           "row 3 (names are compared without regard to case); only one of the two "
                           "could log in\nUSERLOAD: 1 error in one.csv; nothing written\n");

  support::write_file(scratch.file("a.csv"), "alias,password\r\nSysop,PW\r\nBob Brown,PW\r\n");
  // JSON has no header, so its users count from row 1, and the message adds the line. The message
  // names the file of the earlier user because it is not the one at fault.
  support::write_file(scratch.file("b.json"),
                      "[{\"alias\": \"Carl\", \"password\": \"PW\"},\n"
                      " {\"alias\": \"BOB BROWN\", \"password\": \"PW\"}]\n");
  const RunResult two_files = run("USERLOAD", scratch.path(), {"a.csv", "b.json"});
  EXPECT_EQ(two_files.exit_status, 1);
  EXPECT_EQ(two_files.err, "b.json: row 2 (line 2), column alias, value \"BOB BROWN\": the same name "
                           "as \"Bob Brown\" of a.csv row 3 (names are compared without regard to "
                           "case); only one of the two could log in\n"
                           "USERLOAD: 1 error in a.csv and b.json; nothing written\n");

  // Different aliases, one NAME.DAT entry: the real names index them alike.
  support::write_file(scratch.file("entries.csv"),
                      "alias,real_name,password,name_entry\r\nSysop,Sam Stone,PW,Sam Stone\r\n"
                      "Bee,Ann Lee,PW,Ann Lee\r\nAnnie,ANN LEE,PW,ANN LEE\r\n");
  const RunResult entries = run("USERLOAD", scratch.path(), {"entries.csv"});
  EXPECT_EQ(entries.exit_status, 1);
  EXPECT_EQ(entries.err, "entries.csv: row 4, column name_entry, value \"ANN LEE\": the same name as "
                         "\"Ann Lee\" of row 3 (names are compared without regard to case); only one "
                         "of the two could log in\nUSERLOAD: 1 error in entries.csv; nothing written\n");
  EXPECT_EQ(support::read_file(scratch.file("USER.DAT")), std::string(834, 'x'));
}

TEST(UserloadLogins, UserdumpCheckCallsTwoUsersOfOneNameAFault) {
  const support::ScratchDir scratch;
  support::write_file(scratch.file("users.csv"), "alias,password\r\nSysop,PW\r\nAnn,PW\r\nBob,PW\r\n");
  ASSERT_EQ(run("USERLOAD", scratch.path(), {"users.csv"}).exit_status, 0);
  // The third user renamed in place: record and entry stay sound, the name is taken twice.
  std::string user_dat = support::read_file(scratch.file("USER.DAT"));
  std::string name_dat = support::read_file(scratch.file("NAME.DAT"));
  // Records are 834 bytes and begin with the alias, so the third starts at 1668; its entry in
  // NAME.DAT, 27 bytes each, starts at 54. The new name is as long as "Bob", so the padding after
  // it stays right. Both files need the change, or the check would also find a record and entry
  // that disagree.
  user_dat.replace(2 * 834, 3, "aNN");
  name_dat.replace(2 * 27, 3, "aNN");
  support::write_file(scratch.file("USER.DAT"), user_dat);
  support::write_file(scratch.file("NAME.DAT"), name_dat);
  const RunResult check = run("USERDUMP", scratch.path(), {"--check"});
  EXPECT_EQ(check.exit_status, 1);
  // USERDUMP counts records from 0, so the third user is record 2, unlike the rows in USERLOAD's
  // messages.
  EXPECT_EQ(check.out, "USER.DAT record 2: alias \"aNN\" is the name of record 1 too (without regard "
                       "to case); only one of them can log in\n1 fault found.\n");
}

// A converter treats a shared name as a warning where USERLOAD refuses it: the run succeeds and
// both users are written. The second and fourth users differ in letter case alone.
TEST(UserloadLogins, AConverterTakesUsersOfOneNameAndWarnsWithBothRecords) {
  const support::ScratchDir scratch;
  std::vector<fixtures::RbbsUser> users(4);
  users[0].user_name = "SYSOP";
  users[1].user_name = "ANN LEE";
  users[2].user_name = "BOB";
  users[3].user_name = "ann lee";
  for (auto& user : users) user.password = "pw";
  support::write_bytes_file(scratch.file("MAINU.DEF"), fixtures::rbbs_mainu_def(users));
  support::write_file(scratch.file("CALDERN.CFG"), "0\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n");
  const RunResult converted = run("CALDERN", scratch.path(), {});
  ASSERT_EQ(converted.exit_status, 0) << support::describe(converted);
  // The records of MAINU.DEF are counted from 1, so users[1] and users[3] are records 2 and 4.
  EXPECT_TRUE(contains(converted.err,
                       "CALDERN: warning: MAINU.DEF records 2 and 4 are users of one name, \"Ann "
                       "Lee\" (without regard to case): both are converted, but only one of them "
                       "can log in; rename one (USERDUMP --csv, then USERLOAD)\n"))
      << converted.err;
  // The warning belongs to the error stream, and the normal output must not repeat it.
  EXPECT_FALSE(contains(converted.out, "warning"));
  EXPECT_EQ(support::read_file(scratch.file("USER.DAT")).size(), 4u * 834u);
}

// ---------------------------------------------------------------- several files

TEST(UserloadMerge, TwoBoardsMakeOneBaseAndTheSecondSysopIsAnOrdinaryUser) {
  const Board first;
  // The second board: the same sample under other names.
  Table second = parse_csv(first.dump);
  const std::size_t alias = column_of(second, "alias");
  const std::size_t real_name = column_of(second, "real_name");
  const std::size_t handle = column_of(second, "handle");
  const std::size_t entry = column_of(second, "name_entry");
  for (std::size_t r = 1; r < second.size(); ++r) {
    // Three characters of prefix and at most 20 of the old name make 23, within the 25 that a name
    // slot holds, so no name is refused for its length. The entry changes with the names so that
    // it still matches one of them.
    for (std::size_t c : {alias, real_name, entry}) second[r][c] = "B2 " + second[r][c].substr(0, 20);
    // The handle slot holds 8 characters, so the new alias is cut to that.
    second[r][handle] = second[r][alias].substr(0, 8);
  }
  support::write_file(first.scratch.file("a.csv"), first.dump);
  // The two files use different separators, so each has to be recognised on its own within one
  // load.
  support::write_file(first.scratch.file("b.csv"), write_table(second, ';', "\r\n"));
  const RunResult merged = first.load({"a.csv", "b.csv"});
  ASSERT_EQ(merged.exit_status, 0) << support::describe(merged);
  const std::size_t users = second.size() - 1;
  EXPECT_EQ(merged.out, "Loaded " + std::to_string(2 * users) + " users from a.csv and b.csv into " +
                        support::shown_path("OUT/DATA/USER/USER.DAT") + " and " +
                        support::shown_path("OUT/DATA/USER/NAME.DAT") +
                        "; the built-in new user's values (no USERLOAD.CFG).\n");
  // Records count from 0, so the first user of the second file gets the number of users in the
  // first. Row 2 is the first row after the header.
  EXPECT_EQ(merged.err, "b.csv: warning: row 2, column sysop, value \"true\": the system operator's "
                        "account of an earlier board; here it is record " + std::to_string(users) +
                        ", an ordinary user with the new user's level, flag sets, exemptions and "
                        "restrictions\n");
  const std::string user_dat = first.out_user_dat();
  ASSERT_EQ(user_dat.size(), 2 * users * 834);
  // The first board's records come through unchanged: merging must not touch the users of the
  // first file.
  EXPECT_EQ(user_dat.substr(0, users * 834), first.user_dat);
  const std::string former_sysop = user_dat.substr(users * 834, 834);
  // The level is the 2 bytes at offset 497 and the first flag set the 8 bytes at 499, both stored
  // as decimal text padded with 0x03. The former operator's rights have to be gone while the
  // password stays.
  EXPECT_EQ(former_sysop.substr(497, 2), "0\x03");         // level: the new user's
  EXPECT_EQ(former_sysop.substr(499, 8), "0\x03\x03\x03\x03\x03\x03\x03");  // flags1: none
  EXPECT_EQ(former_sysop.substr(318, 8), first.user_dat.substr(318, 8));   // the password kept
  const RunResult check = run("USERDUMP", first.scratch.path(), {"--check", "OUT"});
  EXPECT_EQ(check.exit_status, 0) << check.out;

  // The same board twice: every login taken twice, refused.
  const RunResult twice = first.load({"a.csv", "a.csv"});
  EXPECT_EQ(twice.exit_status, 1);
  EXPECT_TRUE(contains(twice.err, "a.csv: row 2, column alias, value \"Harry Jones\": the same name as "
                                  "\"Harry Jones\" of a.csv row 2"))
      << twice.err;
}

// ---------------------------------------------------------------- a new row

// A row of alias, real name and password is the user a converter makes of the same values.
TEST(UserloadNewRow, IsTheUserAConverterMakes) {
  const support::ScratchDir scratch;
  const std::string cfg = "0\r\n20\r\nAB\r\nC\r\nXYZ\r\nQ\r\nD\r\nE\r\n3\r\n";
  std::vector<fixtures::RbbsUser> users(2);
  users[0].user_name = "SAM STONE";
  users[1].user_name = "ANN LEE";
  for (auto& user : users) {
    user.password = "secret";
    // Level and display are set explicitly so that the converter's records carry nothing the short
    // CSV rows below could not express.
    user.level = 0;
    user.display = -1;  // no display bits
  }
  support::write_bytes_file(scratch.file("MAINU.DEF"), fixtures::rbbs_mainu_def(users));
  support::write_file(scratch.file("CALDERN.CFG"), cfg);
  // Separate directories keep the two bases apart, so that neither program writes over the other's
  // files before they are compared.
  scratch.make_dir("CONV/DATA/USER");
  scratch.make_dir("LOAD/DATA/USER");
  ASSERT_EQ(run("CALDERN", scratch.path(), {"CONV"}).exit_status, 0);

  // Both programs read the same text under their own file names, so any difference in the bytes
  // comes from the programs and not from the configured values.
  support::write_file(scratch.file("USERLOAD.CFG"), cfg);
  // The further columns are present but empty, and have to take the new user's values instead of
  // being stored as blanks. The names are in mixed case here and in capitals in MAINU.DEF, yet the
  // records must come out equal.
  support::write_file(scratch.file("new.csv"),
                      "alias,real_name,password,handle,letter_set1,misc,flags3,flags4,name_entry\r\n"
                      "Sam Stone,Sam Stone,secret,,,,,,\r\nAnn Lee,Ann Lee,secret,,,,,,\r\n");
  const RunResult loaded = run("USERLOAD", scratch.path(), {"new.csv", "LOAD"});
  ASSERT_EQ(loaded.exit_status, 0) << support::describe(loaded);
  EXPECT_EQ(support::read_file(scratch.file("LOAD/DATA/USER/USER.DAT")),
            support::read_file(scratch.file("CONV/DATA/USER/USER.DAT")));
  EXPECT_EQ(support::read_file(scratch.file("LOAD/DATA/USER/NAME.DAT")),
            support::read_file(scratch.file("CONV/DATA/USER/NAME.DAT")));
}

// On a board indexed by real name, a corrected real name takes its entry along.
TEST(UserloadNewRow, ACorrectedRealNameMovesItsEntry) {
  const support::ScratchDir scratch;
  // The first row's entry equals its real name and not its alias, which marks the base as indexed
  // by real name. The second row's entry still has the old spelling and matches neither of its
  // names.
  support::write_file(scratch.file("users.csv"),
                      "alias,real_name,password,name_entry\r\nSysop,Sam Stone,PW,Sam Stone\r\n"
                      "Annie,Ann Lea,PW,Ann Lee\r\nBob,Bob Brown,PW,\r\n");
  const RunResult loaded = run("USERLOAD", scratch.path(), {"users.csv"});
  ASSERT_EQ(loaded.exit_status, 0) << support::describe(loaded);
  EXPECT_EQ(loaded.err, "users.csv: warning: row 3, column name_entry, value \"Ann Lee\": is neither "
                        "the alias nor the real name; the base is indexed by real name, so the entry "
                        "is the real name \"Ann Lea\"\n");
  const std::string name_dat = support::read_file(scratch.file("NAME.DAT"));
  // One entry of 27 bytes per user, so the second starts at byte 27 and the third at byte 54.
  ASSERT_EQ(name_dat.size(), 3u * 27u);
  EXPECT_EQ(name_dat.substr(27, 7), "Ann Lea");
  EXPECT_EQ(name_dat.substr(54, 9), "Bob Brown");  // an empty entry: the base's index rule
}

// ---------------------------------------------------------------- what is not a file

TEST(UserloadFiles, WhatIsNotARegularFileIsRefused) {
  const support::ScratchDir scratch;
  // The Windows programs under Wine see neither FIFOs nor devices: Wine shows them as files.
  if (support::program_runner().empty()) {
    // Opening a FIFO for reading waits for a writer, and /dev/zero has no end, so a program that
    // read these before looking at the file type would hang here instead of failing.
    ASSERT_EQ(::mkfifo(scratch.file("NAME.DAT").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", scratch.file("USER.DAT"));
    const RunResult check = run("USERDUMP", scratch.path(), {"--check"});
    EXPECT_EQ(check.exit_status, 1);
    EXPECT_EQ(check.out, "USER.DAT: cannot read USER.DAT: it is not a regular file\n"
                         "NAME.DAT: cannot read NAME.DAT: it is not a regular file\n2 faults found.\n");
    // The same FIFO given as an input file: USERLOAD has to look at the type before it reads, just
    // as USERDUMP does.
    const RunResult load = run("USERLOAD", scratch.path(), {"NAME.DAT"});
    EXPECT_EQ(load.exit_status, 1);
    EXPECT_EQ(load.err, "USERLOAD: cannot read NAME.DAT: it is not a regular file\n");
  }
  // The last of several names is the path unless it names a file, or one mistyped.
  support::write_file(scratch.file("a.csv"), "alias,password\r\nSam,PW\r\n");
  // The extension makes b.CSV an input file even though it comes last and does not exist, so the
  // message is about a missing file and not a missing directory.
  const RunResult typo = run("USERLOAD", scratch.path(), {"a.csv", "b.CSV"});
  EXPECT_EQ(typo.err, "USERLOAD: cannot read b.CSV: it does not exist\n");
  // A last name without such an extension is taken as the output path, and DODA was not created in
  // this scratch directory.
  const RunResult no_dir = run("USERLOAD", scratch.path(), {"a.csv", "DODA"});
  EXPECT_EQ(no_dir.err, "USERLOAD: the output directory " + support::shown_path("DODA/DATA/USER/") +
                           " does not exist; nothing written\n");
}

}  // namespace
