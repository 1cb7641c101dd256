// End-to-end tests of TALQUIN, the PCBoard converter: the built program runs in a scratch
// directory on a USERS file made by the fixture builder, with the confirmation piped in, and
// its USER.DAT, NAME.DAT and console text are compared byte for byte with what they must be.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture_builders/pcboard.h"
#include "support/console_programs.h"
#include "support/console.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::PcboardUser;
using support::ExpectedConfig;
using support::ExpectedUser;
using support::letters;
using support::RunResult;
using support::ShownConfig;

const support::ConsoleProgram& kTalquin = support::console_of("TALQUIN");

// Bits the reader always sets: 0x10, 0x100, 0x800, 0x2000, 0x4000, 0x10000, 0x20000.
constexpr uint32_t kFixedMisc = 0x36910;

// A configuration with every line used: no inactivity limit, the PCBoard levels, flag sets
// ABC / none / XYZ (given in lower case) / D, exemption P, restriction R, option value 1.
std::string main_cfg(const std::string& days = "0", const std::string& level = "0") {
  return days + "\r\n" + level + "\r\nABC\r\n\r\nxyz\r\nD\r\nP\r\nR\r\n1\r\n";
}
const ExpectedConfig kMainConfig{letters("ABC"), 0,     letters("XYZ"), letters("D"),
                                 letters("P"),   letters("R"), 1,       false};
ShownConfig main_shown(int64_t days = 0, int64_t level = 0) {
  return ShownConfig{days,         level,        0, letters("ABC"), 0, letters("XYZ"),
                     letters("D"), letters("P"), letters("R")};
}

// A configuration of empty lines but the two numbers.
std::string plain_cfg(const std::string& days = "0", const std::string& level = "0") {
  return days + "\r\n" + level + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n";
}

support::RunOptions with_tz(const std::string& tz) {
  support::RunOptions options;
  options.env = {{"TZ", tz}};
  return options;
}

RunResult run_talquin(const std::string& dir, const std::vector<std::string>& args = {},
                      const std::string& input = "\r", const std::string& tz = "UTC") {
  return support::run_program("TALQUIN", dir, args, input, with_tz(tz));
}

// The files of a conversion into `dir`, found without regard to case.
std::string output_file(const std::string& dir, const std::string& name) {
  const std::optional<std::string> path = support::the_file_nocase(dir, name);
  return path ? support::read_file(*path) : std::string();
}
support::OutputFiles output_files(const std::string& dir) {
  return {output_file(dir, "USER.DAT"), output_file(dir, "NAME.DAT")};
}

// Local midnight of a date, as seconds since 1970.
using MidnightFn = std::function<int32_t(int, int, int)>;

int32_t utc(int y, int m, int d) { return support::utc_midnight32(y, m, d); }

// New York: the dates used here lie either in the winter (EST, UTC-5) or in June and July
// (EDT, UTC-4).
int32_t new_york(int y, int m, int d) {
  const int32_t hours = (m >= 5 && m <= 9) ? 4 : 5;
  return static_cast<int32_t>(support::utc_midnight(y, m, d) + hours * 3600);
}

// ---------------------------------------------------------------------------------------------
// The six users of the main conversion and what each one must become.

std::vector<PcboardUser> main_users() {
  std::vector<PcboardUser> users(6);

  PcboardUser& u0 = users[0];
  u0.name = "JOHN Q SMITH";
  u0.city = "TAMPA, FL";
  u0.password = "secret";
  u0.business_phone = "555-1212";
  u0.home_phone = "813-555-0100";
  u0.last_on = "931205";
  u0.flag98 = 'Y';
  u0.bits100 = 0x01;
  u0.security_level = 200;
  u0.logons = 40000;
  u0.uploads = 12;
  u0.downloads = 345;
  u0.user_comment = "ibm pc/at";
  u0.sysop_comment = "REGULAR CALLER";
  u0.expiry = "951231";
  u0.download_bytes = 1536.9;
  u0.upload_bytes = 1048576.0;
  u0.flag224 = 'Y';

  // Every text fills its whole width, and the bytes around the fields are not blank.
  PcboardUser& u1 = users[1];
  u1.name = "ABCDEFGHIJ KLMNOPQRSTUVWX";
  u1.city = "NORTH MIAMI BEACH, FLORI";
  u1.password = "abcdefghijkl";
  u1.business_phone = "";
  u1.home_phone = "(813)555-0199";
  u1.last_on = "000000";
  u1.flag98 = 'N';
  u1.bits100 = 0xFE;
  u1.security_level = 200;
  u1.logons = 65535;
  u1.uploads = 65535;
  u1.downloads = 0;
  u1.expiry = "000000";
  u1.flag224 = 'N';
  u1.gap_byte = 'Q';

  PcboardUser& u2 = users[2];
  u2.name = "o'brien-smith pat";
  u2.business_phone = "(813)555-0123";
  u2.last_on = "940615";
  u2.flag98 = 'y';  // only an upper-case Y counts
  u2.bits100 = 0x03;
  u2.security_level = 20;
  u2.logons = 1;
  u2.downloads = 2;
  u2.expiry = "991231";
  u2.download_bytes = 4294967295.9;
  u2.upload_bytes = 5e9;
  u2.flag224 = 'Y';

  PcboardUser& u3 = users[3];
  u3.name = "BOB";
  u3.city = "miami";
  u3.password = "Pw";
  u3.home_phone = "555-1234";
  u3.last_on = "991231";
  u3.flag98 = 'Y';
  u3.bits100 = 0x00;
  u3.security_level = 255;
  u3.logons = 7;
  u3.uploads = 3;
  u3.downloads = 4;
  u3.user_comment = "386SX-16 / 2400 BAUD";
  u3.sysop_comment = "needs upgrade";
  u3.expiry = "000000";
  u3.download_bytes = -2.5;
  u3.upload_bytes = 1e12;
  u3.flag224 = 'N';

  PcboardUser& u4 = users[4];
  u4.name = "ALICE WALKER";
  u4.city = "seattle wa";
  u4.password = "pass word";
  u4.business_phone = "   ";
  u4.home_phone = "206-555-0147";
  u4.last_on = "950228";
  u4.bits100 = 0x01;
  u4.security_level = 0;
  u4.sysop_comment = "vip\tcaller";
  u4.expiry = "960229";

  PcboardUser& u5 = users[5];
  u5.name = "CHARLIE BROWN";
  u5.city = "SAN JOSE, CA";
  u5.password = "PEANUTS";
  u5.business_phone = "800-555-01234";
  u5.home_phone = "408-555-0111";
  u5.last_on = "970704";
  u5.flag98 = 'Y';
  u5.bits100 = 0x01;
  u5.security_level = 12;
  u5.logons = 250;
  u5.uploads = 10;
  u5.downloads = 20;
  u5.user_comment = "AMIGA 500";
  u5.sysop_comment = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  u5.expiry = "980101";
  u5.download_bytes = 100.0;
  u5.upload_bytes = 0.999;
  u5.flag224 = 'Y';
  u5.gap_byte = 'Z';
  return users;
}

// A record of the configuration with the name as alias, real name and handle, the last-on date
// also as the first-on date, the level and the misc bits.
ExpectedUser expected_user(const ExpectedConfig& config, const std::string& alias, int32_t last_on,
                           int64_t level, uint32_t misc) {
  ExpectedUser user = support::standard_user(config);
  user.alias = alias;
  user.real_name = alias;
  user.handle = alias.substr(0, 8);
  user.last_on = user.first_on = last_on;
  user.level = level;
  user.misc = misc;
  return user;
}

// `default_level` is the checked default main level of the configuration.
std::vector<ExpectedUser> main_expected(int64_t default_level, const MidnightFn& t) {
  const auto level = [default_level](int64_t own) {
    return support::standard_level(own, default_level);
  };
  const ExpectedConfig& c = kMainConfig;
  std::vector<ExpectedUser> e = {
      expected_user(c, "John Q Smith", t(1993, 12, 5), 0, kFixedMisc | 0x80 | 0x200 | 0x1),
      expected_user(c, "Abcdefghij Klmnopqrstuvwx", 0, level(200), kFixedMisc),
      expected_user(c, "O'brien-smith Pat", t(1994, 6, 15), level(20), kFixedMisc | 0x200 | 0x1),
      expected_user(c, "Bob", t(1999, 12, 31), level(255), kFixedMisc | 0x80),
      expected_user(c, "Alice Walker", t(1995, 2, 28), level(0), kFixedMisc | 0x200),
      expected_user(c, "Charlie Brown", t(1997, 7, 4), level(12), kFixedMisc | 0x80 | 0x200 | 0x1),
  };

  e[0].computer = "Ibm Pc/at";
  e[0].comment = "Regular Caller - Bus.Ph#555-1212";
  e[0].location = "Tampa, Fl";
  e[0].password = "SECRET";
  e[0].phone = "813-555-0100";
  e[0].expire = t(1995, 12, 31);
  e[0].logons = 40000;
  e[0].uploads = 12;
  e[0].downloads = 345;
  e[0].upload_bytes = 1048576;
  e[0].download_bytes = 1536;
  support::make_sysop(e[0]);

  e[1].location = "North Miami Beach, Flori";
  e[1].password = "ABCDEFGH";
  e[1].phone = "(813)555-019";
  e[1].logons = 65535;
  e[1].uploads = 65535;

  e[2].comment = "Bus.Ph#(813)555-0123";
  e[2].expire = t(1999, 12, 31);
  e[2].logons = 1;
  e[2].downloads = 2;
  e[2].download_bytes = 4294967295u;
  e[2].upload_bytes = 705032704u;  // 5000000000 less 2^32

  e[3].computer = "386sx-16 / 2400 Baud";
  e[3].comment = "Needs Upgrade";
  e[3].location = "Miami";
  e[3].password = "PW";
  e[3].phone = "555-1234";
  e[3].logons = 7;
  e[3].uploads = 3;
  e[3].downloads = 4;
  e[3].download_bytes = 4294967294u;  // -2.5 truncates to -2, whose low 32 bits these are
  e[3].upload_bytes = 3567587328u;    // 10^12 less 232 * 2^32

  e[4].comment = "Vip";
  e[4].location = "Seattle Wa";
  e[4].password = "PASS WOR";
  e[4].phone = "206-555-0147";
  e[4].expire = t(1996, 2, 29);

  e[5].computer = "Amiga 500";
  e[5].comment = "Abcdefghijklmnopqrstuvwxyz0123 - Bus.Ph#800-555-01234";
  e[5].location = "San Jose, Ca";
  e[5].password = "PEANUTS";
  e[5].phone = "408-555-0111";
  e[5].expire = t(1998, 1, 1);
  e[5].logons = 250;
  e[5].uploads = 10;
  e[5].downloads = 20;
  e[5].download_bytes = 100;
  e[5].upload_bytes = 0;
  return e;
}

const std::vector<std::string> kMainNames = {
    "John Q Smith", "Abcdefghij Klmnopqrstuvwx", "O'brien-smith Pat",
    "Bob",          "Alice Walker",              "Charlie Brown",
};

// ---------------------------------------------------------------------------------------------

// A plain user: a name, a last-on date and a level.
PcboardUser plain_user(const std::string& name, const std::string& last_on,
                       uint8_t level = 10) {
  PcboardUser user;
  user.name = name;
  user.last_on = last_on;
  user.security_level = level;
  return user;
}

ExpectedUser plain_expected(const std::string& alias, int32_t last_on, int64_t level = 10) {
  return expected_user({}, alias, last_on, level, kFixedMisc);
}

// What a conversion must write: the USER.DAT records and the NAME.DAT entries, in order.
struct Output {
  std::vector<ExpectedUser> records;
  std::vector<std::string> names;

  // A plain record and its name entry; the first record of the output is the sysop's.
  ExpectedUser& add_plain(const std::string& alias, int32_t last_on, int64_t level = 10) {
    records.push_back(plain_expected(alias, last_on, level));
    if (records.size() == 1) support::make_sysop(records.front());
    names.push_back(alias);
    return records.back();
  }
};

// USER.DAT and NAME.DAT in `dir`, found without regard to case, hold exactly the output.
void expect_output(const std::string& dir, const Output& output) {
  support::expect_output(output_files(dir), output.records, output.names);
}

// USER.DAT of `records` records of 'Z' bytes from an earlier run.
std::string old_user_dat(std::size_t records) {
  return support::repeat(std::string(support::kUserDatRecordSize, 'Z'), records);
}

// NAME.DAT of `records` entries of `name` from an earlier run.
std::string old_name_dat(std::size_t records, const std::string& name) {
  return support::repeat(support::name_dat_entry(name), records);
}

class TalquinTest : public ::testing::Test {
 protected:
  support::ScratchDir scratch;
  std::string dir() const { return scratch.path(); }
  void write(const std::string& name, const std::string& bytes) const {
    support::write_file(scratch.file(name), bytes);
  }
  void write_users(const std::vector<PcboardUser>& users, std::size_t tail = 0,
                   const PcboardUser& tail_user = {}) const {
    fixtures::write_pcboard_users(scratch.file("USERS"), users, tail, tail_user);
  }
  // Output of an earlier run: `records` records and as many entries of `name`.
  void write_old_output(std::size_t records, const std::string& name,
                        const std::string& user_file = "USER.DAT",
                        const std::string& name_file = "NAME.DAT") const {
    write(user_file, old_user_dat(records));
    write(name_file, old_name_dat(records, name));
  }
  // USER.DAT and NAME.DAT are still what write_old_output() wrote.
  void expect_old_output(std::size_t records, const std::string& name) const {
    EXPECT_TRUE(support::bytes_equal(old_user_dat(records),
                                     support::read_file(scratch.file("USER.DAT"))));
    EXPECT_TRUE(support::bytes_equal(old_name_dat(records, name),
                                     support::read_file(scratch.file("NAME.DAT"))));
  }
};

// ---------------------------------------------------------------------------------------------
// The main conversion, under the levels a configuration can give.

struct LevelCase {
  const char* name;
  std::string level_line;
  int64_t shown_level;  // as the defaults screen shows it (0: the wording)
  int64_t checked_level;  // the default main level after its range check
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class TalquinLevels : public TalquinTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(TalquinLevels, ConvertsEveryFieldOfEveryUser) {
  const LevelCase& c = GetParam();
  write_users(main_users());
  write("TALQUIN.CFG", main_cfg("0", c.level_line));

  const RunResult result = run_talquin(dir());

  support::expect_run(result,
                      support::full_run(kTalquin, main_shown(0, c.shown_level), 6, 0, false));
  support::expect_output(output_files(dir()), main_expected(c.checked_level, utc), kMainNames);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, TalquinLevels,
    ::testing::Values(
        // The PCBoard level: 200 and 255 are stored as 89, 20 as 20, 0 as 0, 12 as 12.
        LevelCase{"pcboard_levels", "0", 0, 0},
        // 50 for every record but the first, which stays the sysop's 99.
        LevelCase{"default_50", "50", 50, 50},
        // 90 passes the check but is stored as 89.
        LevelCase{"default_90", "90", 90, 90},
        // 95 is brought to 89 by the check.
        LevelCase{"default_95", "95", 89, 89},
        // Below 0 is brought to 0: the PCBoard levels again.
        LevelCase{"default_negative", "-3", 0, 0}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// The whole console text of a run, spelled out: the defaults screen of a configuration with
// every line set, the progress screen with its counters, the summary and the copy hint.
TEST_F(TalquinTest, ConsoleTextOfARun) {
  const support::SetClock fixed_now;
  const support::CivilDate recent = support::utc_days_ago(3);
  write_users({plain_user("RECENT CALLER",
                          fixtures::pcboard_date(recent.year, recent.month, recent.day)),
               plain_user("NEVER CALLED", "000000"), plain_user("OLD CALLER", "881231")});
  write("TALQUIN.CFG", main_cfg("30"));

  const RunResult result = run_talquin(dir());

  const std::string blanks22(22, ' ');
  const std::string expected =
      "\r\nPCBoard to Raradedede User File Converter\r\n\r\n"
      "Defaults from TALQUIN.CFG file: \r\n\r\n"
      "    Users to Import     : Those active within the last 30 days\r\n"
      "    Default Main Level  : Use PCBoard Level\r\n"
      "    Default Flag Set 1  : ABC" + std::string(23, ' ') + "\r\n"
      "    Default Flag Set 2  : " + blanks22 + "None\r\n"
      "    Default Flag Set 3  : " + std::string(23, ' ') + "XYZ\r\n"
      "    Default Flag Set 4  :    D" + blanks22 + "\r\n"
      "    Default Exemptions  : " + std::string(15, ' ') + "P" + std::string(10, ' ') + "\r\n"
      "    Default Restrictions: " + std::string(17, ' ') + "R" + std::string(8, ' ') + "\r\n"
      "\r\nIf these are correct, press [ENTER] otherwise hit [Ctrl-C]"
      "\r\nPCBoard to Raradedede User File Converter\r\n\r\n"
      "0003 users to convert.\r\n"
      "Converting User Number     \b\b\b\b0001\b\b\b\b0002\b\b\b\b0003"
      "\r\n\r\n0002 users not imported because of inactivity"
      "\r\n\r\nProgram Complete!"
      "\r\n\r\n    You will now need to copy the USER.DAT and the NAME.DAT files that have\r\n"
      "been created into your DODA\\DATA\\USER subdirectory.";
  // The support builder says the same.
  EXPECT_TRUE(support::bytes_equal(expected, support::full_run(kTalquin, main_shown(30), 3, 2,
                                                               false)));
  support::expect_run(result, expected);
}

// The dates are local midnights: in New York each lies 5 hours (EST) or 4 hours (EDT) after
// the UTC midnight of the same date.
TEST_F(TalquinTest, DatesAreLocalMidnightsOfTheHostTimeZone) {
  if (!support::file_exists("/usr/share/zoneinfo/America/New_York")) {
    GTEST_SKIP() << "no time-zone data for America/New_York";
  }
  write_users(main_users());
  write("TALQUIN.CFG", main_cfg());

  const RunResult result = run_talquin(dir(), {}, "\r", "America/New_York");

  support::expect_run(result, support::full_run(kTalquin, main_shown(), 6, 0, false));
  support::expect_output(output_files(dir()), main_expected(0, new_york), kMainNames);
}

// Without TZ the dates are local midnights of the system's own zone (/etc/localtime), as the C
// library reads it. (On a host kept on UTC they are the UTC midnights.)
TEST_F(TalquinTest, DatesAreLocalMidnightsOfTheSystemZoneWithoutTz) {
  write_users(main_users());
  write("TALQUIN.CFG", main_cfg());
  support::RunOptions without_tz;
  without_tz.unset_env = {"TZ"};

  const RunResult result = support::run_program("TALQUIN", dir(), {}, "\r", without_tz);

  support::expect_run(result, support::full_run(kTalquin, main_shown(), 6, 0, false));
  const MidnightFn system_zone = [](int y, int m, int d) {
    return static_cast<int32_t>(support::system_zone_midnight(y, m, d));
  };
  support::expect_output(output_files(dir()), main_expected(0, system_zone), kMainNames);
}

// ---------------------------------------------------------------------------------------------
// Dates of the past: 1 January 1900 to 2038 as the bytes give them.

struct DateCase {
  const char* name;
  std::string text;
  int64_t time;
};

TEST_F(TalquinTest, LastOnDatesConvertDigitByDigit) {
  // The same text goes into the last-on and the expiry field of one user per case.
  const std::vector<DateCase> cases = {
      {"empty_date", "000000", 0},
      {"december_1993", "931205", support::utc_midnight(1993, 12, 5)},
      {"leap_day", "920229", support::utc_midnight(1992, 2, 29)},
      {"first_day_1970", "700101", 0},
      {"last_day_of_century", "991231", support::utc_midnight(1999, 12, 31)},
      {"before_1970", "690720", support::utc_midnight(1969, 7, 20)},
      // A year byte beyond '9': ':' counts as 10, so ":5" is year 1900 + 105.
      {"year_byte_beyond_nine", ":50704", support::utc_midnight(2005, 7, 4)},
      // Before 13 December 1901 a time does not fit 32 bits: no date.
      {"year_1900_no_date", "000101", 0},
  };
  std::vector<PcboardUser> users;
  Output output;
  users.push_back(plain_user("SYSOP", "931205"));
  output.add_plain("Sysop", utc(1993, 12, 5));
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const std::string name = "DATE CASE " + std::to_string(n);
    PcboardUser user = plain_user(name, cases[n].text);
    user.expiry = cases[n].text;
    users.push_back(user);
    const auto time = static_cast<int32_t>(cases[n].time);
    output.add_plain("Date Case " + std::to_string(n), time).expire = time;
  }
  write_users(users);
  write("TALQUIN.CFG", plain_cfg());

  const RunResult result = run_talquin(dir());

  EXPECT_EQ(result.exit_status, 0) << support::describe(result);
  const std::string actual = output_file(dir(), "USER.DAT");
  ASSERT_TRUE(support::user_dat_equal(support::user_dat_file(output.records), actual))
      << "cases in order: records 1 to " << cases.size() << " are "
      << [&] {
           std::string list;
           for (const DateCase& c : cases) list += std::string(c.name) + " ";
           return list;
         }();
  EXPECT_TRUE(support::name_dat_equal(support::name_dat_file(output.names),
                                      output_file(dir(), "NAME.DAT")));
}

// ---------------------------------------------------------------------------------------------
// Inactivity.

// One source user's last-on date: its six bytes and the time they stand for (UTC).
struct LastOn {
  std::string text;
  int32_t time;
};
LastOn never() { return {"000000", 0}; }
LastOn on(int y, int m, int d) { return {fixtures::pcboard_date(y, m, d), utc(y, m, d)}; }
LastOn days_ago(int64_t days) {
  const support::CivilDate date = support::utc_days_ago(days);
  return on(date.year, date.month, date.day);
}

struct InactivityCase {
  const char* name;
  std::string days_line;
  int64_t shown_days;  // 0: "ALL"
  std::function<std::vector<LastOn>()> last_on;
  std::vector<std::size_t> taken;  // source indexes that are written, in order
};

void PrintTo(const InactivityCase& c, std::ostream* os) { *os << c.name; }

class TalquinInactivity : public TalquinTest,
                          public ::testing::WithParamInterface<InactivityCase> {};

TEST_P(TalquinInactivity, PassesOverInactiveUsers) {
  const InactivityCase& c = GetParam();
  const support::SetClock fixed_now;
  const std::vector<LastOn> dates = c.last_on();
  std::vector<PcboardUser> users;
  for (std::size_t n = 0; n < dates.size(); ++n) {
    users.push_back(plain_user("MEMBER " + std::to_string(n), dates[n].text));
  }
  Output output;
  for (std::size_t source : c.taken) {
    output.add_plain("Member " + std::to_string(source), dates[source].time);
  }
  write_users(users);
  write("TALQUIN.CFG", plain_cfg(c.days_line));

  const RunResult result = run_talquin(dir());

  const int64_t skipped = static_cast<int64_t>(dates.size() - c.taken.size());
  ShownConfig shown;
  shown.days = c.shown_days;
  const auto count = static_cast<int64_t>(dates.size());
  support::expect_run(result, support::full_run(kTalquin, shown, count, skipped, false));
  expect_output(dir(), output);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TalquinInactivity,
    ::testing::Values(
        // Last on 29 days ago is within 30 days, 30 days ago (plus the hours of today) is not;
        // never (000000), 1988 and 45 days ago are passed over; tomorrow is taken. Four passed
        // over: the summary says 0004.
        InactivityCase{"limit_30_days", "30", 30,
                       [] {
                         return std::vector<LastOn>{days_ago(10), never(),      on(1988, 12, 31),
                                                    days_ago(2),  days_ago(45), days_ago(29),
                                                    days_ago(30), days_ago(-1)};
                       },
                       {0, 3, 5, 7}},
        // The first records passed over: source record 2 becomes the sysop's record 0.
        InactivityCase{"first_records_passed_over", "30", 30,
                       [] {
                         return std::vector<LastOn>{never(), days_ago(40), days_ago(5),
                                                    days_ago(6)};
                       },
                       {2, 3}},
        // Exactly one passed over: the summary says 0001.
        InactivityCase{"one_passed_over", "30", 30,
                       [] { return std::vector<LastOn>{days_ago(5), never(), days_ago(7)}; },
                       {0, 2}},
        // No limit: everyone, the never-seen user too.
        InactivityCase{"no_limit", "0", 0,
                       [] { return std::vector<LastOn>{never(), on(1988, 12, 31), days_ago(1)}; },
                       {0, 1, 2}},
        InactivityCase{"negative_days_mean_all", "-5", 0,
                       [] { return std::vector<LastOn>{never(), on(1988, 12, 31), days_ago(1)}; },
                       {0, 1, 2}},
        // A limit of 20000 days reaches back to 1971: 1988 is taken, time 0 (more than 20000
        // days ago) is not.
        InactivityCase{"limit_20000_days", "20000", 20000,
                       [] { return std::vector<LastOn>{never(), on(1988, 12, 31), never()}; },
                       {1}},
        // The largest limit reaches back beyond 1970: time 0 is within it and taken.
        InactivityCase{"limit_24855_days", "24855", 24855,
                       [] { return std::vector<LastOn>{never(), on(1988, 12, 31)}; }, {0, 1}},
        // More days than 24855 count as 24855.
        InactivityCase{"days_beyond_24855", "99999", 24855,
                       [] { return std::vector<LastOn>{never(), on(1988, 12, 31)}; }, {0, 1}}),
    [](const ::testing::TestParamInfo<InactivityCase>& info) {
      return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------------
// The output path.

struct PathCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> dirs;        // created first, relative to the scratch directory
  std::string out_dir;                  // where the two files must appear
  std::vector<std::string> untouched;   // directories that must stay empty
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class TalquinOutputPath : public TalquinTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(TalquinOutputPath, WritesUnderDataUserOfTheGivenPath) {
  const PathCase& c = GetParam();
  if (std::string(c.name) == "drive_and_parent") {
    SKIP_FOR_WINDOWS_PROGRAMS("on Windows the drive letter names a drive, D: here");
  }
  const std::string work = scratch.make_dir("work");
  for (const std::string& d : c.dirs) scratch.make_dir(d);
  fixtures::write_pcboard_users(work + "/USERS", {plain_user("FIRST USER", "931205"),
                                                  plain_user("SECOND USER", "940101", 30)});
  support::write_file(work + "/TALQUIN.CFG", plain_cfg());

  const RunResult result = support::run_program("TALQUIN", work, c.args, "\r", with_tz("UTC"));

  const bool path_given = c.out_dir != "work";
  support::expect_run(result, support::full_run(kTalquin, {}, 2, 0, path_given));
  Output output;
  output.add_plain("First User", utc(1993, 12, 5));
  output.add_plain("Second User", utc(1994, 1, 1), 30);
  expect_output(scratch.file(c.out_dir), output);
  if (path_given) {
    EXPECT_TRUE(support::find_nocase(work, "USER.DAT").empty());
    EXPECT_TRUE(support::find_nocase(work, "NAME.DAT").empty());
  }
  for (const std::string& d : c.untouched) {
    EXPECT_TRUE(support::list_dir(scratch.file(d)).empty()) << d << " should stay empty";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TalquinOutputPath,
    ::testing::Values(
        PathCase{"relative", {"out"}, {"work/out/DATA/USER"}, "work/out/DATA/USER", {}},
        // A trailing backslash, upper case given, lower case on disk.
        PathCase{"dos_path_any_case", {"OUT\\"}, {"work/out/data/user"}, "work/out/data/user", {}},
        PathCase{"any_case_no_backslash", {"OUT"}, {"work/out/data/user"}, "work/out/data/user",
                 {}},
        PathCase{"nested_dos_path", {"bbs\\doda"}, {"work/BBS/Doda/Data/User"},
                 "work/BBS/Doda/Data/User", {}},
        // A drive letter is dropped; ".." is the parent directory.
        PathCase{"drive_and_parent", {"D:..\\BBS\\DODA\\"}, {"bbs/doda/data/user"},
                 "bbs/doda/data/user", {}},
        PathCase{"last_argument_wins", {"X", "out"}, {"work/X/DATA/USER", "work/out/DATA/USER"},
                 "work/out/DATA/USER", {"work/X/DATA/USER"}},
        // An argument with a forward slash is a path in the host's own form, DATA/USER under
        // it matched without regard to case like DOS paths.
        PathCase{"host_path", {"a/b"}, {"work/a/b/DATA/USER"}, "work/a/b/DATA/USER", {}},
        PathCase{"host_path_any_case", {"A/b/"}, {"work/a/B/data/User"}, "work/a/B/data/User", {}},
        PathCase{"host_path_to_the_parent", {"../bbs/DODA"}, {"bbs/doda/data/user"},
                 "bbs/doda/data/user", {}},
        // A help request later than the first argument is only a path.
        PathCase{"later_usage_request_is_a_path", {"out", "--help"},
                 {"work/out/DATA/USER", "work/--help/DATA/USER"}, "work/--help/DATA/USER",
                 {"work/out/DATA/USER"}},
        PathCase{"no_argument", {}, {}, "work", {}}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// The output directory does not exist: every record and name entry fails with its message, the
// run goes on and ends as a lossy one.
// The output directory does not exist: the run ends before the defaults screen with the open
// error once and a line naming the directory, exit status 1, nothing written.
TEST_F(TalquinTest, MissingOutputDirectoryEndsTheRunBeforeTheConfirmation) {
  write_users({plain_user("FIRST USER", "931205"), plain_user("SECOND USER", "940101")});
  write("TALQUIN.CFG", plain_cfg());

  const RunResult result = run_talquin(dir(), {"NOWHERE"});

  support::expect_run(result,
                      support::open_error("USER.DAT") +
                          "\r\n" + support::shown_path("The output directory NOWHERE/DATA/USER/ does not exist."),
                      1);
  EXPECT_EQ(support::list_dir(dir()), (std::vector<std::string>{"TALQUIN.CFG", "USERS"}));
}

// USER.DAT and NAME.DAT that cannot be opened in a writable output directory (directories of
// those names): every record and name entry fails with its message, the run goes on and ends as
// a lossy one.
// Old output that is no regular file cannot be replaced: the run ends before the prompt,
// naming it, with nothing changed.
TEST_F(TalquinTest, OldOutputThatIsADirectoryEndsTheRunBeforeThePrompt) {
  write_users({plain_user("FIRST USER", "931205"), plain_user("SECOND USER", "940101")});
  write("TALQUIN.CFG", plain_cfg());
  scratch.make_dir("DODA/DATA/USER/USER.DAT");
  scratch.make_dir("DODA/DATA/USER/NAME.DAT");

  const RunResult result = run_talquin(dir(), {"DODA"});

  support::expect_run(result, "", 1);
  EXPECT_EQ(result.err, "TALQUIN: " + support::shown_path("DODA/DATA/USER/USER.DAT") +
                            " is not a regular file (a directory, FIFO, device or socket) and cannot "
                            "be replaced; nothing was changed\n");
  EXPECT_EQ(support::list_dir(dir() + "/DODA/DATA/USER"), (std::vector<std::string>{"NAME.DAT", "USER.DAT"}));
}

// ---------------------------------------------------------------------------------------------
// The confirmation: Enter goes on, Ctrl-C and the end of input abort and leave earlier output
// alone.

struct ConfirmCase {
  const char* name;
  std::string input;
  bool converts;
  int exit_status;
};

void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }

class TalquinConfirmation : public TalquinTest,
                            public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(TalquinConfirmation, EnterConvertsAbortLeavesEverything) {
  const ConfirmCase& c = GetParam();
  write_users({plain_user("FIRST USER", "931205"), plain_user("SECOND USER", "940101")});
  write("TALQUIN.CFG", plain_cfg());
  write_old_output(3, "Old User");

  const RunResult result = run_talquin(dir(), {}, c.input);

  // A conversion keeps the replaced pair as USER.BAK and NAME.BAK.
  const std::vector<std::string> converted = {"NAME.BAK", "NAME.DAT", "TALQUIN.CFG",
                                              "USER.BAK", "USER.DAT", "USERS"};
  const std::vector<std::string> untouched = {"NAME.DAT", "TALQUIN.CFG", "USER.DAT", "USERS"};
  EXPECT_EQ(support::list_dir(dir()), c.converts ? converted : untouched);
  if (c.converts) {
    support::expect_run(result, support::full_run(kTalquin, {}, 2, 0, false), c.exit_status);
    Output output;
    output.add_plain("First User", utc(1993, 12, 5));
    output.add_plain("Second User", utc(1994, 1, 1));
    support::expect_output(support::read_output(dir()), output.records, output.names);
  } else {
    support::expect_run(
        result, support::defaults_screen(kTalquin, {}) + support::abort_text(kTalquin),
        c.exit_status);
    expect_old_output(3, "Old User");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TalquinConfirmation,
    ::testing::Values(
        ConfirmCase{"carriage_return", "\r", true, 0},
        ConfirmCase{"line_feed", "\n", true, 0},
        ConfirmCase{"other_keys_ignored", std::string("y\x1b \0\xe0" "H\r", 7), true, 0},
        ConfirmCase{"enter_then_ctrl_c", "\r\x03", true, 0},
        ConfirmCase{"ctrl_c", "\x03", false, 0},
        ConfirmCase{"ctrl_c_after_other_keys", "no\x03\r", false, 0},
        ConfirmCase{"end_of_input", "", false, 1},
        ConfirmCase{"end_of_input_after_other_keys", "abc", false, 1}),
    [](const ::testing::TestParamInfo<ConfirmCase>& info) {
      return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------------
// Failures before the conversion, and the usage screen.

TEST_F(TalquinTest, MissingConfigurationFileEndsTheRunWithNothingWritten) {
  write_users({plain_user("FIRST USER", "931205")});
  write_old_output(1, "Old User");

  const RunResult result = run_talquin(dir());

  support::expect_run(result, "\r\nERROR: Opening TALQUIN.CFG file.", 1);
  EXPECT_EQ(support::list_dir(dir()), (std::vector<std::string>{"NAME.DAT", "USER.DAT", "USERS"}));
  expect_old_output(1, "Old User");
}

TEST_F(TalquinTest, MissingUsersFileEndsTheRunAfterTheConfirmation) {
  write("TALQUIN.CFG", plain_cfg());
  write_old_output(1, "Old User");

  const RunResult result = run_talquin(dir());

  support::expect_run(
      result, support::defaults_screen(kTalquin, {}) + "\r\nERROR: Opening USERS file.", 1);
  EXPECT_EQ(support::list_dir(dir()),
            (std::vector<std::string>{"NAME.DAT", "TALQUIN.CFG", "USER.DAT"}));
  expect_old_output(1, "Old User");
}

// ---------------------------------------------------------------------------------------------
// The record count and earlier output.

struct CountCase {
  const char* name;
  std::size_t users;
  std::size_t tail;  // bytes of one more, incomplete record
  int64_t count;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class TalquinRecordCount : public TalquinTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(TalquinRecordCount, CountsWholeRecordsAndReplacesEarlierOutput) {
  const CountCase& c = GetParam();
  std::vector<PcboardUser> users;
  Output output;
  for (std::size_t n = 0; n < c.users; ++n) {
    users.push_back(plain_user("MEMBER " + std::to_string(n), "931205"));
    output.add_plain("Member " + std::to_string(n), utc(1993, 12, 5));
  }
  write_users(users, c.tail, plain_user("TAIL USER", "931205"));
  write("TALQUIN.CFG", plain_cfg());
  // Earlier, longer output: five stale accounts.
  write_old_output(5, "Stale User");

  const RunResult result = run_talquin(dir());

  // A run that takes no user keeps the old pair as it was and ends with status 1.
  support::expect_run(result, support::full_run(kTalquin, {}, c.count, 0, false), c.count == 0 ? 1 : 0);
  if (c.count == 0) {
    EXPECT_EQ(support::list_dir(dir()), (std::vector<std::string>{"NAME.DAT", "TALQUIN.CFG", "USER.DAT", "USERS"}));
  } else {
    expect_output(dir(), output);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, TalquinRecordCount,
    ::testing::Values(CountCase{"whole_records", 2, 0, 2},
                      CountCase{"incomplete_last_record", 2, 399, 2},
                      CountCase{"one_byte_over", 3, 1, 3},
                      CountCase{"shorter_than_one_record", 0, 399, 0},
                      CountCase{"empty_file", 0, 0, 0}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// Earlier output under other spellings is removed as well; the new files replace it.
TEST_F(TalquinTest, EarlierOutputInAnyCaseIsReplaced) {
  write_users({plain_user("FIRST USER", "931205")});
  write("TALQUIN.CFG", plain_cfg());
  write_old_output(4, "Stale User", "user.dat", "Name.Dat");

  const RunResult result = run_talquin(dir());

  EXPECT_EQ(result.exit_status, 0) << support::describe(result);
  Output output;
  output.add_plain("First User", utc(1993, 12, 5));
  expect_output(dir(), output);
}

// The source and configuration files are found whatever the case of their names.
TEST_F(TalquinTest, SourceAndConfigurationNamesMatchAnyCase) {
  for (const auto& [users_name, cfg_name] :
       std::vector<std::pair<std::string, std::string>>{{"users", "talquin.cfg"},
                                                        {"Users", "Talquin.Cfg"}}) {
    support::ScratchDir run_dir;
    fixtures::write_pcboard_users(run_dir.file(users_name), {plain_user("FIRST USER", "931205")});
    support::write_file(run_dir.file(cfg_name), plain_cfg());

    const RunResult result = run_talquin(run_dir.path());

    SCOPED_TRACE(users_name);
    support::expect_run(result, support::full_run(kTalquin, {}, 1, 0, false));
    Output output;
    output.add_plain("First User", utc(1993, 12, 5));
    EXPECT_TRUE(support::user_dat_equal(support::user_dat_file(output.records),
                                        output_file(run_dir.path(), "USER.DAT")));
  }
}

// More than 9000 records: only the first 9000 are converted.
TEST_F(TalquinTest, ConvertsAtMost9000Records) {
  std::vector<PcboardUser> users;
  Output output;
  for (int n = 0; n < 9001; ++n) {
    const std::string number = std::to_string(n);
    users.push_back(plain_user("MEMBER " + number, "931205"));
    if (n < 9000) output.add_plain("Member " + number, utc(1993, 12, 5));
  }
  users.back().name = "ONE TOO MANY";
  write_users(users);
  write("TALQUIN.CFG", plain_cfg());

  const RunResult result = run_talquin(dir());

  support::expect_run(result, support::full_run(kTalquin, {}, 9000, 0, false));
  expect_output(dir(), output);
}

// PCBoard keeps its byte totals as BASIC doubles (byte 7 the exponent with bias 129, bit 7 of
// byte 6 the sign, an implied leading 1). Each case puts the same BASIC bytes at 208 (download
// total) and, for the second number, at 216 (upload total).
TEST_F(TalquinTest, ByteTotalsStoredAsBasicDoubles) {
  struct Case {
    const char* name;
    const char* alias;
    std::vector<uint8_t> download;  // bytes 0 to 7
    std::vector<uint8_t> upload;
    uint32_t download_total;
    uint32_t upload_total;
  };
  const std::vector<Case> cases = {
      {"ZERO ONE", "Zero One", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0x81}, 0, 1},
      {"KILO MEGA", "Kilo Mega", {0, 0, 0, 0, 0, 0, 0, 0x8B}, {0, 0, 0, 0, 0, 0, 0, 0x95}, 1024, 1048576},
      {"ODD BIG", "Odd Big", {0, 0, 0, 0, 0, 0x20, 0x71, 0x91}, {0, 0, 0, 0, 0xC3, 0x9D, 0x50, 0xA0}, 123456,
       3500000000u},
      // 2^32 + 5 keeps its low 32 bits; a negative BASIC value is no total.
      {"WRAP NEGATIVE", "Wrap Negative", {0, 0, 0x80, 0x02, 0, 0, 0, 0xA1}, {0, 0, 0, 0, 0, 0, 0x80, 0x81}, 5, 0},
  };
  std::vector<PcboardUser> users;
  Output output;
  for (const Case& c : cases) {
    PcboardUser user = plain_user(c.name, "931205");
    for (std::size_t i = 0; i < 8; ++i) {
      user.patches.emplace_back(208 + i, c.download[i]);
      user.patches.emplace_back(216 + i, c.upload[i]);
    }
    users.push_back(user);
    ExpectedUser& record = output.add_plain(c.alias, utc(1993, 12, 5));
    record.download_bytes = c.download_total;
    record.upload_bytes = c.upload_total;
  }
  write_users(users);
  write("TALQUIN.CFG", plain_cfg());

  const RunResult result = run_talquin(dir());

  EXPECT_EQ(result.exit_status, 0) << support::describe(result);
  expect_output(dir(), output);
}

// Damaged records end cleanly. A record of 0xFF bytes: every text trims away (bytes 0x80 to 0xFF
// are trailing white space), its dates lie in the year 4177 (no time, so 0), its totals are NaN
// (0), its 16-bit counts are 65535 and its level 255 (stored as 89); bit 0 of offset 100 sets
// misc 0x200, and 0xFF at 98 and 224 is no "Y". A record of zero bytes has empty texts, dates of
// no digits (year 1372, no time) and zero counts. A last piece of 0xFF bytes shorter than a
// record is not counted.
TEST_F(TalquinTest, RecordsOfHighBytesAndOfZerosEndCleanly) {
  std::string users = support::to_bytes(fixtures::encode_pcboard(plain_user("FIRST USER", "931205")));
  users += std::string(fixtures::kPcboardRecordSize, '\xFF');
  users += std::string(fixtures::kPcboardRecordSize, '\0');
  users += std::string(150, '\xFF');
  write("USERS", users);
  write("TALQUIN.CFG", plain_cfg());

  const RunResult result = run_talquin(dir());

  support::expect_run(result, support::full_run(kTalquin, {}, 3, 0, false));
  Output output;
  output.add_plain("First User", utc(1993, 12, 5));
  ExpectedUser& high = output.add_plain("", 0, support::standard_level(255, 0));
  high.logons = high.uploads = high.downloads = 65535;
  high.misc = kFixedMisc | 0x200;
  output.add_plain("", 0, 0);
  expect_output(dir(), output);
}

// The sample the demo converts: four of its six users are written, the 1989 caller and the
// guest who never called are passed over.
TEST_F(TalquinTest, SampleConverts) {
  fixtures::write_pcboard_sample(dir());

  const RunResult result = run_talquin(dir());

  EXPECT_EQ(result.exit_status, 0) << support::describe(result);
  EXPECT_NE(result.out.find("0006 users to convert."), std::string::npos);
  EXPECT_NE(result.out.find("\r\n\r\n0002 users not imported because of inactivity"),
            std::string::npos);
  const std::string user_dat = output_file(dir(), "USER.DAT");
  EXPECT_EQ(user_dat.size(), 4 * support::kUserDatRecordSize);
  EXPECT_TRUE(support::name_dat_equal(
      support::name_dat_file({"David Harris", "Maria Lopez", "Robert O'neil", "Susan Chen"}),
      output_file(dir(), "NAME.DAT")));
}

}  // namespace
