// KELDRIM end to end: WildCat 2.xx "USERFILE.DAT" files made by the fixture builder, the program
// run in a scratch directory with Enter piped in, USER.DAT, NAME.DAT and the console compared
// byte for byte with what the WildCat 2.xx conversion is to produce. The tests both WildCat
// converters share are those of wildcat_cases.h, run with what WildCat 2.xx has of its own below.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/wildcat_cases.h"
#include "fixture_builders/wildcat.h"
#include "support/console.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using namespace wildcat_cases;
using fixtures::Wildcat2User;

struct KeldrimProgram {
  using User = Wildcat2User;
  using Day = int32_t;  // days since 1 January 1600

  static constexpr const char* kProgram = "KELDRIM";
  static constexpr const char* kSourceName = "USERFILE.DAT";
  static constexpr const char* kSetPassword = "Keld-42x";
  static constexpr const char* kStoredPassword = "KELD-42X";
  static constexpr int64_t kDefaultMainLevel = 0;
  static constexpr std::size_t kRecordSize = fixtures::kWildcat2RecordSize;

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

  static std::vector<uint8_t> encode(const User& user) { return fixtures::encode_wildcat2(user); }
  static std::vector<uint8_t> user_file(const std::vector<User>& users,
                                        std::size_t record_size = kRecordSize) {
    return fixtures::wildcat2_userfile(users, record_size);
  }
  static Day day(int year, int month, int day) { return fixtures::wildcat2_day(year, month, day); }

  // A user record that read nothing but zero bytes: empty texts, day counts 0, level 0.
  static ExpectedUser expected_blank(const Config& config, int64_t default_main_level) {
    ExpectedUser u = support::standard_user(config.expected());
    u.handle = "";
    u.birth_date = "00/00/00";
    u.level = support::standard_level(0, default_main_level);
    u.misc = kFixedMisc;
    return u;
  }

  static Wildcat2User plain_user(const std::string& name) {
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
  static ExpectedUser expected_plain(const Config& config, const std::string& name,
                                     int64_t default_main_level) {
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

  // ---- For the shared tests

  // Without a setting.
  static constexpr NoPassword kNoPasswordRuns[] = {NoPassword::unset};

  static void length_byte_users(const Config& config, support::UserBatch<User>& batch) {
    // Leftovers after the length are no text.
    Wildcat2User shortened = plain_user("BOB");
    shortened.computer = "PC";
    shortened.patches = {{4, 'X'}, {100, 'Q'}, {39 + 9, 'Z'}};
    ExpectedUser s = expected_plain(config, "Bob", 0);
    s.computer = "Pc";
    batch.add(shortened, s, "Bob");
    // A length byte beyond the capacity is cut at the room: the bytes after it are not text.
    Wildcat2User oversized = plain_user("MAX");
    oversized.computer = std::string(15, 'c');
    oversized.patches = {{97, 99}, {113, 'Z'}, {114, 'Z'}};
    ExpectedUser o = expected_plain(config, "Max", 0);
    o.computer = "C" + std::string(14, 'c');
    batch.add(oversized, o, "Max");
    // A name longer than the alias keeps 25 characters; NAME.DAT the same.
    Wildcat2User long_name = plain_user("ABCDEFGHIJ KLMNOPQRST UVWXYZ ABCDEFGH");
    const std::string long_text = "Abcdefghij Klmnopqrst Uvwxyz Abcdefgh";
    batch.add(long_name, expected_plain(config, long_text, 0), long_text);
  }

  static std::vector<DayCase<Day>> day_cases() {
    return {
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
        {109632, "03/01/00", 0},  // 1 March 1900
        {182680, "02/28/20", 0},  // 28 February 2100
    };
  }
  // WildCat 2.xx keeps no expiry date: last on, first on and the birth date.
  static void set_days(User& u, Day day) { u.last_on = u.first_on = u.birth_date = day; }
  static void set_times(ExpectedUser& e, int32_t time) { e.last_on = e.first_on = time; }
  static void mixed_days(User& mixed, ExpectedUser& e) {
    mixed.last_on = fixtures::wildcat2_day(1993, 1, 10);
    mixed.first_on = fixtures::wildcat2_day(1988, 2, 20);
    mixed.birth_date = fixtures::wildcat2_day(1961, 4, 5);
    e.last_on = utc(1993, 1, 10);
    e.first_on = utc(1988, 2, 20);
    e.birth_date = "04/05/61";
  }

  static constexpr std::size_t kLargeRecordSize = 512;
  // Records of 250 bytes: offsets 252 and 253 of the first user are bytes 2 and 3 of the next
  // record, the letters E and N of its name.
  static constexpr uint32_t kSmallRecordSize = 250;
  static void small_record_next_user(User&) {}
  static void small_record_first_expected(ExpectedUser& a) {
    a.misc |= 0x1 | 0x6;
    a.rows = 0;
  }

  static std::vector<HeaderCase> damaged_headers(const Config& config, const ExpectedUser& sysop,
                                                 const ExpectedUser& blank) {
    // A record size of 0 reads every user at offset 4, where a layout of 0 puts the one record;
    // "Bob" fits before the header's count at offset 8, so it reads whole.
    const std::vector<uint8_t> bob_record = fixtures::encode_wildcat2(plain_user("BOB"));
    const ExpectedUser bob = expected_plain(config, "Bob", 0);
    const std::vector<uint8_t> one_user = fixtures::encode_wildcat2(plain_user("ANN LEE"));
    return {
        {"empty file", {}, 0, {}, {}},
        {"8 bytes", {1, 2, 3, 4, 5, 6, 7, 8}, 0, {}, {}},
        {"11 bytes, count field cut", {0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0}, 0, {}, {}},
        {"12 bytes, no record size", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, 2, {sysop, blank}, {"SYSOP", ""}},
        {"15 bytes, part of a record size", {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0x00, 0x01, 0x01}, 3,
         {sysop, blank, blank}, {"SYSOP", "", ""}},
        {"record size 0", fixtures::wildcat_file(3, 0, 0, {bob_record}), 3, {sysop, bob, bob},
         {"SYSOP", "Bob", "Bob"}},
        {"record size -254",
         fixtures::wildcat_file(3, static_cast<uint32_t>(-254), 254, {one_user, one_user}), 3,
         {sysop, blank, blank}, {"SYSOP", "", ""}},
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
  }

  static constexpr int32_t kHugeCount = 9001;

  // An earlier NAME.DAT stays as it was; no USER.DAT is made.
  static constexpr const char* kKeptOutput = "NAME.DAT";
  static constexpr const char* kOutputNotMade = "USER.DAT";
};

INSTANTIATE_TYPED_TEST_SUITE_P(Keldrim, WildcatCases, KeldrimProgram);

// The tests of KELDRIM alone.
class Keldrim : public WildcatCases<KeldrimProgram> {};

// ---- Main path

TEST_F(Keldrim, ConvertsUsersAfterTheSyntheticSysopEntry) {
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

TEST_F(Keldrim, WritesUnderTheGivenPathAndFindsTheSourceWhateverItsCase) {
  support::ScratchDir dir;
  const std::string out = dir.make_dir("DODA/DATA/USER");
  expect_run_under_path(dir, out, "DODA\\", "userfile.dat", 4);
}

// ---- The synthetic system-operator entry and the inactivity rule

TEST_F(Keldrim, InactivityLimitPassesTheSyntheticEntryOver) {
  // The synthetic entry and one user passed over: the summary line reports 2.
  expect_inactivity_run(
      "30", {{"OLD TIMER", 45, ""}, {"ACTIVE ONE", 1, "Active One"}, {"ACTIVE TWO", 0, "Active Two"}}, 2,
      "\r\n\r\n0002 users not imported because of inactivity");
}

TEST_F(Keldrim, OnlyTheSyntheticEntryPassedOverPrintsNoSummary) {
  expect_inactivity_run("10", {{"ACTIVE ONE", 9, "Active One"}}, 1);
}

TEST_F(Keldrim, SysopPasswordSetting) {
  struct Case {
    const char* setting;
    const char* stored;
  };
  const Case cases[] = {{"wildcat", "WILDCAT"}, {"twelve-c", "TWELVE-C"}, {"Keld-42x", "KELD-42X"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    expect_sysop_password(c.setting, c.stored, {{"ANN LEE", "Ann Lee"}});
  }
}

// ---- Bit tables

TEST_F(Keldrim, OptionBytesDecideMiscAndRows) {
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
  support::UserBatch<Wildcat2User> batch = batch_after_sysop(config);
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
  expect_batch_run(dir, config, batch);
}

TEST_F(Keldrim, SecurityLevelAndDefaultMainLevel) {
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

// ---- Day counts

TEST_F(Keldrim, ExtremeDayCountsRunCleanly) {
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

// ---- Errors

TEST_F(Keldrim, MissingConfigurationFile) {
  support::ScratchDir dir;
  write_source(dir, fixtures::wildcat2_userfile({plain_user("ANN LEE")}));
  support::expect_run(run(dir), support::config_error(console_program()), 1);
  EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
}

}  // namespace
