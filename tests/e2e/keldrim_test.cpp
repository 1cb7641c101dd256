// KELDRIM end to end: WildCat 2.xx "USERFILE.DAT" files made by the fixture builder, the program
// run in a scratch directory with Enter piped in, USER.DAT, NAME.DAT and the console compared
// byte for byte with what the WildCat 2.xx conversion is to produce.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fixtures/wildcat.h"
#include "support/console.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::Wildcat2User;
using support::ExpectedUser;

constexpr const char* kProgram = "KELDRIM";
constexpr const char* kSetPassword = "Keld-42x";
constexpr const char* kStoredPassword = "KELD-42X";
constexpr uint32_t kFixedMisc = 0x36910;
constexpr uint32_t kSysopMisc = 0x196;

const support::ConsoleProgram& console_program() {
  static const support::ConsoleProgram program = [] {
    support::ConsoleProgram p;
    p.program_name = kProgram;
    p.title = "WildCat 2.xx to Raradedede User File Converter";
    p.main_level_wording = "Use WildCat Level";
    p.sysop_reminder = true;
    return p;
  }();
  return program;
}

// The run-configuration file's lines, as the operator writes them, with the values these tests
// use unless they say otherwise.
struct Config : support::ConfigLines {
  Config() {
    flag_set1 = "AB";
    flag_set3 = "C";
    exemptions = "PE";
    restrictions = "KR";
    option = "3";
  }
};

// Midnight starting the given day in UTC (the tests run with TZ=UTC), seconds since 1970.
int32_t utc(int y, int m, int d) { return support::utc_midnight32(y, m, d); }

// The day count (since 1 January 1600) of `days_ago` days before today, in UTC.
int32_t day_count_days_ago(int days_ago) {
  const support::CivilDate date = support::utc_days_ago(days_ago);
  return fixtures::wildcat2_day(date.year, date.month, date.day);
}

support::RunOptions options_with_password(const char* password = kSetPassword) {
  return support::utc_options({{"DODA_SYSOP_PASSWORD", password}});
}

support::RunResult run(const support::ScratchDir& dir,
                       const support::RunOptions& options = options_with_password(),
                       const std::vector<std::string>& args = {}) {
  return support::run_with_enter(kProgram, dir, args, options);
}

void write_source(const support::ScratchDir& dir, const std::vector<uint8_t>& bytes,
                  const std::string& name = "USERFILE.DAT") {
  support::write_file(dir.file(name), bytes);
}

ExpectedUser expected_sysop(const Config& config, const std::string& password = kStoredPassword) {
  ExpectedUser u = support::standard_user(config.expected());
  u.alias = u.real_name = "SYSOP";
  u.handle = "SYSOP";
  u.password = password;
  u.birth_date = "00/00/00";
  u.misc = kSysopMisc;
  support::make_sysop(u);
  return u;
}

// A user record that read nothing but zero bytes: empty texts, day counts 0, level 0.
ExpectedUser expected_blank(const Config& config, int64_t default_main_level) {
  ExpectedUser u = support::standard_user(config.expected());
  u.handle = "";
  u.birth_date = "00/00/00";
  u.level = support::standard_level(0, default_main_level);
  u.misc = kFixedMisc;
  return u;
}

Wildcat2User plain_user(const std::string& name) {
  Wildcat2User u;
  u.name = name;
  u.city = "TULSA, OK";
  u.password = "secret";
  u.phone = "918-555-2201";
  u.computer = "COMPAQ 386";
  u.rows = 24;
  u.last_on = fixtures::wildcat2_day(1992, 6, 30);
  u.first_on = fixtures::wildcat2_day(1991, 2, 11);
  u.birth_date = fixtures::wildcat2_day(1968, 12, 24);
  u.level = 20;
  u.logons = 7;
  return u;
}
ExpectedUser expected_plain(const Config& config, const std::string& name, int64_t default_main_level) {
  ExpectedUser u = support::standard_user(config.expected());
  u.alias = u.real_name = name;
  u.handle = name;
  u.location = "Tulsa, Ok";
  u.password = "SECRET";
  u.phone = "918-555-2201";
  u.computer = "Compaq 386";
  u.rows = 24;
  u.last_on = utc(1992, 6, 30);
  u.first_on = utc(1991, 2, 11);
  u.birth_date = "12/24/68";
  u.level = support::standard_level(20, default_main_level);
  u.logons = 7;
  u.misc = kFixedMisc;
  return u;
}

// ---- Main path

TEST(Keldrim, ConvertsUsersAfterTheSyntheticSysopEntry) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);

  // The first two users of the sample board, with a few values moved to their edges.
  const std::vector<Wildcat2User> sample = fixtures::wildcat2_sample_users();
  Wildcat2User harold = sample[0];
  harold.download_bytes = 4061870023u;
  Wildcat2User grace = sample[1];
  grace.rows = 43;
  grace.level = 120;
  grace.uploads = 65535;
  grace.option253 = 1;

  write_source(dir, fixtures::wildcat2_userfile({harold, grace}));
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(0), 3, 0, false));

  ExpectedUser h = support::standard_user(config.expected());
  h.alias = h.real_name = "Harold Finch";
  h.handle = "Harold Finch";
  h.computer = "Tandy 1000";
  h.location = "Columbus, Oh";
  h.password = "LIBRARY";
  h.phone = "614-555-0117";
  h.birth_date = "02/09/55";
  h.last_on = utc(1992, 8, 14);
  h.first_on = utc(1989, 5, 3);
  h.logons = 1288;
  h.uploads = 96;
  h.downloads = 410;
  h.upload_bytes = 20311000;
  h.download_bytes = 4061870023u;
  h.level = 80;
  h.rows = 25;
  h.misc = 0x80 | 0x1 | kFixedMisc;

  ExpectedUser g = support::standard_user(config.expected());
  g.alias = g.real_name = "Grace Van Dyke";
  g.handle = "Grace Van Dyke";
  g.computer = "Compaq Deskpro";
  g.location = "Tulsa, Ok";
  g.password = "ORCHID4";
  g.phone = "918-555-2201";
  g.birth_date = "12/24/68";
  g.last_on = utc(1992, 6, 30);
  g.first_on = utc(1991, 2, 11);
  g.logons = 143;
  g.uploads = 65535;
  g.downloads = 60;
  g.upload_bytes = 301221;
  g.download_bytes = 4402113;
  g.level = 89;  // 120, above 89
  g.rows = 0;
  g.misc = 0x2 | 0x4 | kFixedMisc;

  support::expect_output(dir, {expected_sysop(config), h, g}, {"SYSOP", "Harold Finch", "Grace Van Dyke"});
}

TEST(Keldrim, WritesUnderTheGivenPathAndFindsTheSourceWhateverItsCase) {
  support::ScratchDir dir;
  const std::string out = dir.make_dir("DODA/DATA/USER");
  Config config;
  support::write_config(dir, kProgram, config);
  write_source(dir, fixtures::wildcat2_userfile({plain_user("ANN LEE")}), "userfile.dat");
  support::write_file(out + "/USER.DAT", support::repeat("X", 4 * 834));
  support::write_file(out + "/NAME.DAT", support::repeat("Y", 4 * 27));

  support::expect_run(run(dir, options_with_password(), {"DODA\\"}),
                      support::full_run(console_program(), config.shown(0), 2, 0, true));
  support::expect_output(support::read_output(out),
                         {expected_sysop(config), expected_plain(config, "Ann Lee", 0)},
                         {"SYSOP", "Ann Lee"});
}

// ---- The synthetic system-operator entry and the inactivity rule

TEST(Keldrim, InactivityLimitPassesTheSyntheticEntryOver) {
  support::ScratchDir dir;
  Config config;
  config.days = "30";
  support::write_config(dir, kProgram, config);
  Wildcat2User old_user = plain_user("OLD TIMER");
  old_user.last_on = day_count_days_ago(45);
  Wildcat2User active = plain_user("ACTIVE ONE");
  active.last_on = day_count_days_ago(1);
  Wildcat2User second = plain_user("ACTIVE TWO");
  second.last_on = day_count_days_ago(0);
  write_source(dir, fixtures::wildcat2_userfile({old_user, active, second}));

  // The synthetic entry and one user passed over: the summary line reports 1.
  const std::string out = support::full_run(console_program(), config.shown(0), 4, 2, false);
  EXPECT_NE(out.find("\r\n\r\n0001 users not imported because of inactivity"), std::string::npos);
  support::expect_run(run(dir), out);
  ExpectedUser first = expected_plain(config, "Active One", 0);
  first.last_on = support::midnight_days_ago(1);
  support::make_sysop(first);
  ExpectedUser next = expected_plain(config, "Active Two", 0);
  next.last_on = support::midnight_days_ago(0);
  support::expect_output(dir, {first, next}, {"Active One", "Active Two"});
}

TEST(Keldrim, OnlyTheSyntheticEntryPassedOverPrintsNoSummary) {
  support::ScratchDir dir;
  Config config;
  config.days = "10";
  support::write_config(dir, kProgram, config);
  Wildcat2User active = plain_user("ACTIVE ONE");
  active.last_on = day_count_days_ago(9);
  write_source(dir, fixtures::wildcat2_userfile({active}));
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(0), 2, 1, false));
  ExpectedUser first = expected_plain(config, "Active One", 0);
  first.last_on = support::midnight_days_ago(9);
  support::make_sysop(first);
  support::expect_output(dir, {first}, {"Active One"});
}

TEST(Keldrim, SysopPasswordSetting) {
  struct Case {
    const char* setting;
    const char* stored;
  };
  const Case cases[] = {{"wildcat", "WILDCAT"}, {"twelve-chars", "TWELVE-C"}, {"Keld-42x", "KELD-42X"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    support::ScratchDir dir;
    Config config;
    support::write_config(dir, kProgram, config);
    write_source(dir, fixtures::wildcat2_userfile({plain_user("ANN LEE")}));
    const support::RunResult result = run(dir, options_with_password(c.setting));
    support::expect_run(result, support::full_run(console_program(), config.shown(0), 2, 0, false));
    support::expect_output(dir, {expected_sysop(config, c.stored), expected_plain(config, "Ann Lee", 0)},
                           {"SYSOP", "Ann Lee"});
    EXPECT_EQ(result.out.find(c.stored), std::string::npos) << "the password was printed";
  }
}

TEST(Keldrim, SysopPasswordWithoutSettingIsRandomAndNotPrinted) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  write_source(dir, fixtures::wildcat2_userfile({}));
  support::RunOptions options = support::utc_options();
  options.unset_env = {"DODA_SYSOP_PASSWORD"};
  const support::RunResult result = run(dir, options);
  support::expect_run(result, support::full_run(console_program(), config.shown(0), 1, 0, false));
  const std::string user_dat = support::read_file(dir.file("USER.DAT"));
  ASSERT_EQ(user_dat.size(), 834u);
  const std::string password = user_dat.substr(318, 8);
  for (char ch : password) {
    EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << support::printable(password);
  }
  EXPECT_EQ(result.out.find(password), std::string::npos) << "the password was printed";
  EXPECT_EQ(result.err.find(password), std::string::npos) << "the password was printed";
  support::expect_output(dir, {expected_sysop(config, password)}, {"SYSOP"});
}

// ---- Bit tables

TEST(Keldrim, OptionBytesDecideMiscAndRows) {
  struct Case {
    uint8_t option141;
    uint8_t option252;
    uint8_t option253;
    uint32_t misc;  // besides the fixed bits
    int64_t rows;   // source rows 30
  };
  const Case cases[] = {
      {0, 0, 0, 0, 30},       {2, 0, 0, 0x80, 30},   {1, 0, 0, 0, 30},    {3, 0, 0, 0, 30},
      {255, 0, 0, 0, 30},     {0, 1, 0, 0x1, 30},    {0, 0x80, 0, 0x1, 30}, {0, 255, 0, 0x1, 30},
      {0, 0, 1, 0x6, 0},      {0, 0, 0x40, 0x6, 0},  {0, 0, 255, 0x6, 0},
      {2, 7, 9, 0x80 | 0x1 | 0x6, 0},
  };
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  support::UserBatch<Wildcat2User> batch;
  batch.add_output(expected_sysop(config), "SYSOP");
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "User " + std::to_string(++n);
    Wildcat2User u = plain_user(name);
    u.option141 = c.option141;
    u.option252 = c.option252;
    u.option253 = c.option253;
    u.rows = 30;
    ExpectedUser e = expected_plain(config, name, 0);
    e.misc = kFixedMisc | c.misc;
    e.rows = c.rows;
    batch.add(u, e, name);
  }
  write_source(dir, fixtures::wildcat2_userfile(batch.users));
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(0),
                                                  static_cast<int64_t>(batch.users.size() + 1), 0, false));
  support::expect_batch(dir, batch);
}

TEST(Keldrim, SecurityLevelAndDefaultMainLevel) {
  struct Case {
    const char* line;    // default main level line
    int64_t shown;       // on the defaults screen (0 shows the wording)
    int16_t own;         // source level
    int64_t stored;
  };
  const Case cases[] = {
      {"0", 0, 120, 89},  {"0", 0, 12, 12},  {"0", 0, 89, 89},  {"0", 0, 90, 89},
      {"0", 0, 0, 0},     {"0", 0, -5, -5},  {"40", 40, 120, 40}, {"40", 40, 3, 40},
      {"90", 90, 10, 89}, {"95", 89, 10, 89}, {"-3", 0, 33, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + std::to_string(c.own));
    support::ScratchDir dir;
    Config config;
    config.main_level = c.line;
    support::write_config(dir, kProgram, config);
    Wildcat2User u = plain_user("ANN LEE");
    u.level = c.own;
    write_source(dir, fixtures::wildcat2_userfile({u}));
    support::expect_run(run(dir), support::full_run(console_program(), config.shown(c.shown), 2, 0, false));
    ExpectedUser e = expected_plain(config, "Ann Lee", 0);
    e.level = c.stored;
    support::expect_output(dir, {expected_sysop(config), e}, {"SYSOP", "Ann Lee"});
  }
}

// ---- Texts

TEST(Keldrim, LengthBytesBoundTheTexts) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  // Leftovers after the length are no text.
  Wildcat2User shortened = plain_user("BOB");
  shortened.computer = "PC";
  shortened.patches = {{4, 'X'}, {100, 'Q'}, {39 + 9, 'Z'}};
  // A length byte beyond the capacity is cut at the room: the bytes after it are not text.
  Wildcat2User oversized = plain_user("MAX");
  oversized.computer = std::string(15, 'c');
  oversized.patches = {{97, 99}, {113, 'Z'}, {114, 'Z'}};
  // A name longer than the alias keeps 25 characters; NAME.DAT the same.
  Wildcat2User long_name = plain_user("ABCDEFGHIJ KLMNOPQRST UVWXYZ ABCDEFGH");
  write_source(dir, fixtures::wildcat2_userfile({shortened, oversized, long_name}));

  support::expect_run(run(dir), support::full_run(console_program(), config.shown(0), 4, 0, false));
  ExpectedUser s = expected_plain(config, "Bob", 0);
  s.computer = "Pc";
  ExpectedUser o = expected_plain(config, "Max", 0);
  o.computer = "C" + std::string(14, 'c');
  const std::string long_text = "Abcdefghij Klmnopqrst Uvwxyz Abcdefgh";
  ExpectedUser l = expected_plain(config, long_text, 0);
  support::expect_output(dir, {expected_sysop(config), s, o, l}, {"SYSOP", "Bob", "Max", long_text});
}

// ---- Day counts

TEST(Keldrim, DayCountsGiveDatesAndTimes) {
  struct Case {
    int32_t day;
    const char* text;  // the birth-date slot (first 8 characters)
    int32_t time;      // last on and first on
  };
  const Case cases[] = {
      {0, "00/00/00", 0},
      {143000, "07/10/91", utc(1991, 7, 10)},
      {143706, "06/15/93", utc(1993, 6, 15)},
      {143234, "02/29/92", utc(1992, 2, 29)},
      {fixtures::wildcat2_day(1970, 1, 1), "01/01/70", 0},
      {fixtures::wildcat2_day(1999, 12, 31), "12/31/99", utc(1999, 12, 31)},
      // From 2000 on the year has three digits; the slot keeps eight characters.
      {fixtures::wildcat2_day(2000, 1, 1), "01/01/10", utc(2000, 1, 1)},
      {fixtures::wildcat2_day(2001, 3, 15), "03/15/10", utc(2001, 3, 15)},
      {fixtures::wildcat2_day(2038, 1, 19), "01/19/13", utc(2038, 1, 19)},
      // Times that do not fit a signed 32-bit number are "no date".
      {fixtures::wildcat2_day(2038, 1, 20), "01/20/13", 0},
      {109632, "03/01/00", 0},                // 1 March 1900
      {182680, "02/28/20", 0},                // 28 February 2100
  };
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  support::UserBatch<Wildcat2User> batch;
  batch.add_output(expected_sysop(config), "SYSOP");
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "Day " + std::to_string(++n);
    Wildcat2User u = plain_user(name);
    u.last_on = u.first_on = u.birth_date = c.day;
    ExpectedUser e = expected_plain(config, name, 0);
    e.last_on = e.first_on = c.time;
    e.birth_date = c.text;
    batch.add(u, e, name);
  }
  Wildcat2User mixed = plain_user("MIXED");
  mixed.last_on = fixtures::wildcat2_day(1993, 1, 10);
  mixed.first_on = fixtures::wildcat2_day(1988, 2, 20);
  mixed.birth_date = fixtures::wildcat2_day(1961, 4, 5);
  ExpectedUser e = expected_plain(config, "Mixed", 0);
  e.last_on = utc(1993, 1, 10);
  e.first_on = utc(1988, 2, 20);
  e.birth_date = "04/05/61";
  batch.add(mixed, e, "Mixed");

  write_source(dir, fixtures::wildcat2_userfile(batch.users));
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(0),
                                                  static_cast<int64_t>(batch.users.size() + 1), 0, false));
  support::expect_batch(dir, batch);
}

TEST(Keldrim, ExtremeDayCountsRunCleanly) {
  const int32_t days[] = {-1, INT32_MIN, INT32_MAX, INT32_MAX - 2, 36524};
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  std::vector<Wildcat2User> users;
  for (int32_t day : days) {
    Wildcat2User u = plain_user("EXTREME");
    u.last_on = u.first_on = u.birth_date = day;
    users.push_back(u);
  }
  write_source(dir, fixtures::wildcat2_userfile(users));
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(0), 6, 0, false));
  EXPECT_EQ(support::read_file(dir.file("USER.DAT")).size(), 6u * 834u);
  EXPECT_EQ(support::read_file(dir.file("NAME.DAT")).size(), 6u * 27u);
}

// ---- Record size and header

TEST(Keldrim, RecordSizeFromTheHeader) {
  // Larger records than the fields.
  {
    support::ScratchDir dir;
    Config config;
    support::write_config(dir, kProgram, config);
    write_source(dir, fixtures::wildcat2_userfile({plain_user("ANN LEE"), plain_user("BEN HUR")}, 512));
    support::expect_run(run(dir), support::full_run(console_program(), config.shown(0), 3, 0, false));
    support::expect_output(dir,
                           {expected_sysop(config), expected_plain(config, "Ann Lee", 0),
                            expected_plain(config, "Ben Hur", 0)},
                           {"SYSOP", "Ann Lee", "Ben Hur"});
  }
  // Records of 250 bytes: offsets 252 and 253 of the first user are bytes 2 and 3 of the next
  // record, the letters E and N of its name.
  {
    support::ScratchDir dir;
    Config config;
    support::write_config(dir, kProgram, config);
    write_source(dir, fixtures::wildcat_file(3, 250, 250,
                                             {fixtures::encode_wildcat2(plain_user("ANN LEE")),
                                              fixtures::encode_wildcat2(plain_user("BEN HUR"))}));
    support::expect_run(run(dir), support::full_run(console_program(), config.shown(0), 3, 0, false));
    ExpectedUser a = expected_plain(config, "Ann Lee", 0);
    a.misc |= 0x1 | 0x6;
    a.rows = 0;
    support::expect_output(dir, {expected_sysop(config), a, expected_plain(config, "Ben Hur", 0)},
                           {"SYSOP", "Ann Lee", "Ben Hur"});
  }
}

TEST(Keldrim, DamagedHeaderEndsCleanly) {
  Config config;
  const ExpectedUser blank = expected_blank(config, 0);
  const ExpectedUser sysop = expected_sysop(config);

  // A record size of 0 reads every user at offset 4, where a layout of 0 puts the one record;
  // "Bob" fits before the header's count at offset 8, so it reads whole.
  const std::vector<uint8_t> bob_record = fixtures::encode_wildcat2(plain_user("BOB"));
  const ExpectedUser bob = expected_plain(config, "Bob", 0);
  const std::vector<uint8_t> one_user = fixtures::encode_wildcat2(plain_user("ANN LEE"));

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int64_t count;
    std::vector<ExpectedUser> users;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"empty file", {}, 0, {}, {}},
      {"8 bytes", {1, 2, 3, 4, 5, 6, 7, 8}, 0, {}, {}},
      {"11 bytes, count field cut", {0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0}, 0, {}, {}},
      {"12 bytes, no record size", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, 2, {sysop, blank}, {"SYSOP", ""}},
      {"15 bytes, part of a record size", {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0x00, 0x01, 0x01}, 3,
       {sysop, blank, blank}, {"SYSOP", "", ""}},
      {"record size 0", fixtures::wildcat_file(3, 0, 0, {bob_record}), 3, {sysop, bob, bob}, {"SYSOP", "Bob", "Bob"}},
      {"record size -254", fixtures::wildcat_file(3, static_cast<uint32_t>(-254), 254, {one_user, one_user}),
       3, {sysop, blank, blank}, {"SYSOP", "", ""}},
      {"record size 0x80000000", fixtures::wildcat_file(3, 0x80000000u, 254, {one_user}), 3,
       {sysop, blank, blank}, {"SYSOP", "", ""}},
      // 4 + 2 x (2^31 + 127) wraps in 32 bits to 258, where the file's first record lies.
      {"record size 2^31 + 127", fixtures::wildcat_file(3, 0x80000000u + 127, 254, {one_user}), 3,
       {sysop, blank, expected_plain(config, "Ann Lee", 0)}, {"SYSOP", "", "Ann Lee"}},
      {"record size 0xfffffff0", fixtures::wildcat_file(2, 0xfffffff0u, 254, {one_user}), 2,
       {sysop, blank}, {"SYSOP", ""}},
      {"count beyond the file", fixtures::wildcat_file(4, 254, 254, {one_user}), 4,
       {sysop, expected_plain(config, "Ann Lee", 0), blank, blank}, {"SYSOP", "Ann Lee", "", ""}},
      {"count 0", fixtures::wildcat_file(0, 254, 254, {one_user}), 0, {}, {}},
      {"count -1", fixtures::wildcat_file(-1, 254, 254, {one_user}), -1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    support::write_config(dir, kProgram, config);
    write_source(dir, c.file);
    support::expect_run(run(dir), support::full_run(console_program(), config.shown(0), c.count, 0, false));
    support::expect_output(dir, c.users, c.names);
  }
}

TEST(Keldrim, HugeCountStopsAt9000EntriesSyntheticIncluded) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  write_source(dir, fixtures::wildcat_file(9001, 254, 254, {fixtures::encode_wildcat2(plain_user("ANN LEE"))}));
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(0), 9000, 0, false));
  const std::string user_dat = support::read_file(dir.file("USER.DAT"));
  ASSERT_EQ(user_dat.size(), 9000u * 834u);
  EXPECT_EQ(support::read_file(dir.file("NAME.DAT")).size(), 9000u * 27u);
  EXPECT_TRUE(support::user_dat_equal(
      support::user_dat_file({expected_sysop(config), expected_plain(config, "Ann Lee", 0)}),
      user_dat.substr(0, 2 * 834)));
  EXPECT_TRUE(support::user_dat_equal(support::user_dat_image(expected_blank(config, 0)),
                                      user_dat.substr(8999u * 834u)));
}

// ---- Errors

TEST(Keldrim, MissingSourceFile) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  support::write_file(dir.file("NAME.DAT"), std::string("old"));
  support::expect_run(run(dir),
                      support::defaults_screen(console_program(), config.shown(0)) +
                          support::open_error("USERFILE.DAT"),
                      1);
  EXPECT_EQ(support::read_file(dir.file("NAME.DAT")), "old");
  EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
}

TEST(Keldrim, MissingConfigurationFile) {
  support::ScratchDir dir;
  write_source(dir, fixtures::wildcat2_userfile({plain_user("ANN LEE")}));
  support::expect_run(run(dir), support::config_error(console_program()), 1);
  EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
}

TEST(Keldrim, EndOfInputAtTheConfirmationAborts) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  write_source(dir, fixtures::wildcat2_userfile({plain_user("ANN LEE")}));
  const support::RunResult result =
      support::run_program(kProgram, dir.path(), {}, "", options_with_password());
  support::expect_run(result,
                      support::defaults_screen(console_program(), config.shown(0)) +
                          support::abort_text(console_program()),
                      1);
  EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
}

}  // namespace
