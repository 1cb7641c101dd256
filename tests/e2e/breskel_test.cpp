// BRESKEL end to end: WildCat 3.xx "allusers.dat" files made by the fixture builder, the program
// run in a scratch directory with Enter piped in, USER.DAT, NAME.DAT and the console compared
// byte for byte with what the WildCat 3.xx conversion is to produce. The tests both WildCat
// converters share are those of wildcat_cases.h, run with what WildCat 3.xx has of its own below.
#include <gtest/gtest.h>

#include <cctype>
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
using fixtures::Wildcat3User;

constexpr uint32_t kLetterP = 1u << 15;
constexpr uint32_t kLetterK = 1u << 10;

struct BreskelProgram {
  using User = Wildcat3User;
  using Day = uint16_t;  // days since 1 January 1900

  static constexpr const char* kProgram = "BRESKEL";
  static constexpr const char* kSourceName = "allusers.dat";
  static constexpr const char* kSetPassword = "pa55Word";
  static constexpr const char* kStoredPassword = "PA55WORD";
  static constexpr int64_t kDefaultMainLevel = 20;
  static constexpr std::size_t kRecordSize = fixtures::kWildcat3RecordSize;

  // The run-configuration file's lines, as the operator writes them, with the values these tests
  // use unless they say otherwise.
  struct Config : support::ConfigLines {
    Config() {
      main_level = "20";
      flag_set1 = "ABC";
      flag_set2 = "A";
      flag_set4 = "XYZ";
      exemptions = "PE";
      restrictions = "KR";
      option = "1";
    }
  };

  static std::vector<uint8_t> encode(const User& user) { return fixtures::encode_wildcat3(user); }
  static std::vector<uint8_t> user_file(const std::vector<User>& users,
                                        std::size_t record_size = kRecordSize) {
    return fixtures::wildcat3_allusers(users, record_size);
  }
  static Day day(int year, int month, int day) { return fixtures::wildcat3_day(year, month, day); }

  // A user record that read nothing but zero bytes: empty texts, day counts 0, sex code 0, flags 0
  // (so P and K are cleared from the defaults), at the configured level.
  static ExpectedUser expected_blank(const Config& config, int64_t level) {
    ExpectedUser u = support::standard_user(config.expected());
    u.handle = "";
    u.birth_date = "00/00/00";
    u.level = level;
    u.exemptions &= ~kLetterP;
    u.restrictions &= ~kLetterK;
    u.misc = kFixedMisc;
    return u;
  }

  // A plain, complete user with no flags set, and what it becomes at level `level`.
  static Wildcat3User plain_user(const std::string& name) {
    Wildcat3User u;
    u.name = name;
    u.password = "secret";
    u.phone = "555-123-4567";
    u.computer = "IBM PC";
    u.address = "1 MAIN ST";
    u.city = "DALLAS";
    u.state = "TX";
    u.zipcode = "75201";
    u.comment1 = "NEW USER";
    u.sex = 1;
    u.rows = 24;
    u.last_on = fixtures::wildcat3_day(1993, 6, 15);
    u.first_on = fixtures::wildcat3_day(1992, 1, 2);
    u.birth_date = fixtures::wildcat3_day(1970, 5, 17);
    u.logons = 5;
    return u;
  }
  static ExpectedUser expected_plain(const Config& config, const std::string& name, int64_t level) {
    ExpectedUser u = support::standard_user(config.expected());
    u.alias = u.real_name = name;
    u.handle = name;
    u.password = "SECRET";
    u.phone = "555-123-4567";
    u.computer = "Ibm Pc";
    u.address = "1 Main St";
    u.location = "Dallas Tx";
    u.zipcode = "75201";
    u.comment = "New User";
    u.sex = 'M';
    u.rows = 24;
    u.last_on = utc(1993, 6, 15);
    u.first_on = utc(1992, 1, 2);
    u.birth_date = "05/17/70";
    u.logons = 5;
    u.level = level;
    u.exemptions &= ~kLetterP;
    u.restrictions &= ~kLetterK;
    u.misc = kFixedMisc;
    return u;
  }

  // ---- For the shared tests

  // Without a setting, and with an empty one.
  static constexpr NoPassword kNoPasswordRuns[] = {NoPassword::empty, NoPassword::unset};

  static void length_byte_users(const Config& config, support::UserBatch<User>& batch) {
    // A length byte shorter than the room's contents ends the text early.
    Wildcat3User shortened = plain_user("BOB");
    shortened.patches = {{4, 'X'}, {5, 'Y'}, {105 + 3, 'Q'}};
    shortened.computer = "PC";
    ExpectedUser s = expected_plain(config, "Bob", 20);
    s.computer = "Pc";
    batch.add(shortened, s, "Bob");
    // A length byte beyond the capacity is cut at the room; the gap after it is not text.
    Wildcat3User oversized = plain_user("MAX");
    oversized.computer = std::string(15, 'c');
    oversized.comment1 = std::string(30, 'd');
    oversized.comment2 = "";
    oversized.patches = {{104, 200}, {120, 'Z'}, {121, 'Z'}, {341, 60}, {372, 0}, {203, 'W'}};
    ExpectedUser o = expected_plain(config, "Max", 20);
    o.computer = "C" + std::string(14, 'c');
    o.comment = "D" + std::string(29, 'd');
    batch.add(oversized, o, "Max");
    // A zero byte inside the length ends the text there.
    Wildcat3User with_nul = plain_user("NULL USER");
    with_nul.patches = {{1 + 4, 0}};
    batch.add(with_nul, expected_plain(config, "Null", 20), "Null");
  }

  static std::vector<DayCase<Day>> day_cases() {
    return {
        {0, "00/00/00", 0},
        {65535, "00/00/00", 0},
        {34000, "02/02/93", utc(1993, 2, 2)},
        {34133, "06/15/93", utc(1993, 6, 15)},
        {fixtures::wildcat3_day(1992, 2, 29), "02/29/92", utc(1992, 2, 29)},
        {fixtures::wildcat3_day(1970, 1, 1), "01/01/70", 0},
        {fixtures::wildcat3_day(1999, 12, 31), "12/31/99", utc(1999, 12, 31)},
        // From 2000 on the text has a three-digit year, read as 1900 + 100 and more.
        {fixtures::wildcat3_day(2000, 1, 1), "01/01/10", utc(2000, 1, 1)},
        {fixtures::wildcat3_day(2001, 3, 15), "03/15/10", utc(2001, 3, 15)},
        // Day 59 is 1 March 1900; counts 1 to 58 come out one day later (58, 28 February, as a
        // 29 February, the decoder counting 1900 as a leap year). Times before
        // December 1901 do not fit 32 bits and are "no date".
        {59, "03/01/00", 0},
        {1, "01/03/00", 0},
        {58, "02/29/00", 0},
    };
  }
  static void set_days(User& u, Day day) { u.last_on = u.first_on = u.expire = u.birth_date = day; }
  static void set_times(ExpectedUser& e, int32_t time) { e.last_on = e.first_on = e.expire = time; }
  static void mixed_days(User& mixed, ExpectedUser& e) {
    mixed.last_on = fixtures::wildcat3_day(1994, 1, 10);
    mixed.first_on = fixtures::wildcat3_day(1990, 2, 20);
    mixed.expire = fixtures::wildcat3_day(1996, 3, 30);
    mixed.birth_date = fixtures::wildcat3_day(1960, 4, 5);
    e.last_on = utc(1994, 1, 10);
    e.first_on = utc(1990, 2, 20);
    e.expire = utc(1996, 3, 30);
    e.birth_date = "04/05/60";
  }

  static constexpr std::size_t kLargeRecordSize = 1024;
  // Records of 500 bytes: the fields from 500 on read into the next record.
  static constexpr uint32_t kSmallRecordSize = 500;
  static void small_record_next_user(User& second) {
    // Bytes 300.. of the second record are offsets 800.. of the first.
    const uint16_t expire = fixtures::wildcat3_day(1997, 7, 7);
    second.patches = {{300, static_cast<uint8_t>(expire & 0xff)}, {301, static_cast<uint8_t>(expire >> 8)},
                      {308, 0x01}, {318, 42}};
  }
  static void small_record_first_expected(ExpectedUser& a) {
    a.expire = utc(1997, 7, 7);
    a.first_on = 0;
    a.birth_date = "00/00/00";
    a.logons = 42;
    a.exemptions |= kLetterP;
  }

  static std::vector<HeaderCase> damaged_headers(const Config& config, const ExpectedUser& sysop,
                                                 const ExpectedUser& blank) {
    // A record size of 0 reads every user at offset 4, where a layout of 0 puts the one record;
    // "Bob" fits before the header's count at offset 8, so it reads whole.
    const std::vector<uint8_t> bob_record = fixtures::encode_wildcat3(plain_user("BOB"));
    const ExpectedUser bob_user = expected_plain(config, "Bob", 20);
    const std::vector<uint8_t> one_user = fixtures::encode_wildcat3(plain_user("ANN LEE"));
    return {
        {"empty file", {}, 0, {}, {}},
        {"11 bytes, count field cut", {0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0}, 0, {}, {}},
        {"12 bytes, no record size", {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}, 3, {sysop, blank, blank},
         {"SYSOP", "", ""}},
        {"14 bytes, half a record size", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x10, 0x27}, 2,
         {sysop, blank}, {"SYSOP", ""}},
        {"record size 0", fixtures::wildcat_file(3, 0, 0, {bob_record}), 3, {sysop, bob_user, bob_user},
         {"SYSOP", "Bob", "Bob"}},
        {"record size -838",
         fixtures::wildcat_file(3, static_cast<uint32_t>(-838), 838, {one_user, one_user}), 3,
         {sysop, blank, blank}, {"SYSOP", "", ""}},
        {"record size 0x7fffffff", fixtures::wildcat_file(3, 0x7fffffffu, 838, {one_user, one_user}), 3,
         {sysop, blank, blank}, {"SYSOP", "", ""}},
        // 4 + 2 x (2^31 + 419) wraps in 32 bits to 842, where the file's first record lies.
        {"record size 2^31 + 419", fixtures::wildcat_file(3, 0x80000000u + 419, 838, {one_user}), 3,
         {sysop, blank, expected_plain(config, "Ann Lee", 20)}, {"SYSOP", "", "Ann Lee"}},
        {"record size 0xffffffff", fixtures::wildcat_file(3, 0xffffffffu, 838, {one_user}), 3,
         {sysop, blank, blank}, {"SYSOP", "", ""}},
        {"record size 100000", fixtures::wildcat_file(2, 100000, 838, {one_user}), 2, {sysop, blank},
         {"SYSOP", ""}},
        {"count beyond the file", fixtures::wildcat_file(4, 838, 838, {one_user}), 4,
         {sysop, expected_plain(config, "Ann Lee", 20), blank, blank}, {"SYSOP", "Ann Lee", "", ""}},
        {"count 0", fixtures::wildcat_file(0, 838, 838, {one_user}), 0, {}, {}},
        {"count -5", fixtures::wildcat_file(-5, 838, 838, {one_user}), -5, {}, {}},
        {"count -2147483648", fixtures::wildcat_file(INT32_MIN, 838, 838, {one_user}), INT32_MIN, {}, {}},
    };
  }

  static constexpr int32_t kHugeCount = INT32_MAX;

  // An earlier USER.DAT stays as it was; no NAME.DAT is made.
  static constexpr const char* kKeptOutput = "USER.DAT";
  static constexpr const char* kOutputNotMade = "NAME.DAT";
};

INSTANTIATE_TYPED_TEST_SUITE_P(Breskel, WildcatCases, BreskelProgram);

// The tests of BRESKEL alone.
class Breskel : public WildcatCases<BreskelProgram> {};

// ---- Main path

TEST_F(Breskel, ConvertsUsersAfterTheSyntheticSysopEntry) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);

  // The first two users of the sample board, with a few values moved to their edges.
  const std::vector<Wildcat3User> sample = fixtures::wildcat3_sample_users();
  Wildcat3User martha = sample[0];
  martha.flags |= 0x0200;
  martha.upload_bytes = 4100200311u;
  Wildcat3User dave = sample[1];
  dave.state = "or";
  dave.flags = 0x0010 | 0x0040;
  dave.logons = 65535;

  write_source(dir, fixtures::wildcat3_allusers({martha, dave}));
  const support::RunResult result = run(dir);
  support::expect_run(result, support::full_run(console_program(), config.shown(20), 3, 0, false));

  ExpectedUser m = support::standard_user(config.expected());
  m.alias = m.real_name = "Martha Kellogg";
  m.handle = "Martha Kellogg";
  m.computer = "Ibm Pc/at";
  m.comment = "Co-sysop Of The File Areas/runs The Echo Mail";
  m.address = "1411 Elm Street";
  m.location = "Springfield Il";
  m.zipcode = "62704";
  m.password = "BLUEBIRD";
  m.phone = "312-555-0142";
  m.birth_date = "10/30/62";
  m.last_on = utc(1994, 3, 12);
  m.first_on = utc(1991, 7, 2);
  m.expire = utc(1995, 3, 12);
  m.logons = 1502;
  m.uploads = 214;
  m.downloads = 873;
  m.upload_bytes = 4100200311u;
  m.download_bytes = 98100452;
  m.level = 20;
  m.exemptions = support::letters("PE");
  m.restrictions = support::letters("KR");
  m.rows = 25;
  m.sex = 'F';
  m.misc = 0x80 | 0x40 | kFixedMisc;

  ExpectedUser d = support::standard_user(config.expected());
  d.alias = d.real_name = "Dave O'leary";
  d.handle = "Dave O'leary";
  d.computer = "Amiga 2000";
  d.comment = "Likes Ansi Games";
  d.address = "88 Harbor Road";
  d.location = "Portland Or";
  d.zipcode = "97201-3320";
  d.password = "SUNSET9";
  d.phone = "(503)555-7781";  // the slot keeps its first 12 characters
  d.birth_date = "04/01/75";
  d.last_on = utc(1993, 11, 5);
  d.first_on = utc(1993, 1, 20);
  d.logons = 65535;
  d.uploads = 3;
  d.downloads = 41;
  d.upload_bytes = 120334;
  d.download_bytes = 5022871;
  d.level = 20;
  d.exemptions = support::letters("E");
  d.restrictions = support::letters("R");
  d.rows = 0;
  d.sex = 'M';
  d.misc = 0x2 | 0x4 | 0x200 | kFixedMisc;

  support::expect_output(dir, {expected_sysop(config), m, d}, {"SYSOP", "Martha Kellogg", "Dave O'leary"});
}

TEST_F(Breskel, WritesUnderTheGivenPathAndRemovesOldOutput) {
  support::ScratchDir dir;
  const std::string out = dir.make_dir("BBS/DATA/USER");
  // Stale users of an earlier, longer run must not survive.
  expect_run_under_path(dir, out, "BBS", kSourceName, 5);
  EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
}

TEST_F(Breskel, FindsTheSourceFileWhateverItsLetterCase) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  write_source(dir, fixtures::wildcat3_allusers({plain_user("ANN LEE")}), "AllUsers.DAT");
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(20), 2, 0, false));
  support::expect_output(dir, {expected_sysop(config), expected_plain(config, "Ann Lee", 20)},
                         {"SYSOP", "Ann Lee"});
}

// ---- The synthetic system-operator entry and the inactivity rule

TEST_F(Breskel, InactivityLimitPassesTheSyntheticEntryOver) {
  // Only the synthetic entry is passed over: the summary reports 1.
  expect_inactivity_run("30", {{"ACTIVE ONE", 0, "Active One"}, {"EDGE TWO", 29, "Edge Two"}}, 1);
}

TEST_F(Breskel, InactiveUsersAreCountedBesideTheSyntheticEntry) {
  // Three passed over (the synthetic entry among them): the summary reports 3.
  expect_inactivity_run("30",
                        {{"OLD ONE", 31, ""}, {"NEVER ON", std::nullopt, ""}, {"ACTIVE", 3, "Active"}}, 3,
                        "\r\n\r\n0003 users not imported because of inactivity");
}

// Settings the record cannot hold are refused before the prompt (output_directory_test.cpp).
TEST_F(Breskel, SysopPasswordSettingIsUpperCased) {
  struct Case {
    const char* setting;
    const char* stored;
  };
  const Case cases[] = {
      {"secret1", "SECRET1"},
      {"avery lo", "AVERY LO"},
      {"MiXeD-9z", "MIXED-9Z"},
      {"q1", "Q1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    expect_sysop_password(c.setting, c.stored, {});
  }
}

// ---- Bit tables

TEST_F(Breskel, UserFlagsDecideMiscRowsExemptionPAndRestrictionK) {
  struct Case {
    uint16_t flags;
    const char* exemptions;    // configured
    const char* restrictions;  // configured
    uint32_t misc;             // besides the fixed bits
    int64_t rows;              // source rows 30
    const char* user_exemptions;
    const char* user_restrictions;
  };
  const Case cases[] = {
      {0x0000, "PE", "KR", 0, 30, "E", "R"},
      {0x0000, "", "", 0, 30, "", ""},
      {0x0001, "", "", 0, 30, "P", ""},
      {0x0001, "PE", "KR", 0, 30, "PE", "R"},
      {0x0008, "", "", 0x40, 30, "", ""},
      {0x0010, "", "", 0x6, 0, "", ""},
      {0x0011, "", "", 0x6, 0, "P", ""},
      {0x0040, "", "", 0x200, 30, "", ""},
      {0x0200, "", "", 0, 30, "", "K"},
      {0x0400, "A", "Z", 0, 30, "A", "KZ"},
      {0x0600, "", "K", 0, 30, "", "K"},
      // Bits without a meaning change nothing.
      {0x0002 | 0x0004 | 0x0020 | 0x0080 | 0x0100 | 0x0800 | 0xF000, "PE", "KR", 0, 30, "E", "R"},
      {0xFFFF, "", "", 0x40 | 0x6 | 0x200, 0, "P", "K"},
  };
  // One run per configured pair, one user per case.
  for (const Case& group : cases) {
    std::vector<const Case*> members;
    for (const Case& c : cases) {
      if (std::string(c.exemptions) == group.exemptions && std::string(c.restrictions) == group.restrictions) {
        members.push_back(&c);
      }
    }
    if (members.front() != &group) continue;
    SCOPED_TRACE(std::string("exemptions ") + group.exemptions + ", restrictions " + group.restrictions);
    support::ScratchDir dir;
    Config config;
    config.exemptions = group.exemptions;
    config.restrictions = group.restrictions;
    support::write_config(dir, kProgram, config);
    support::UserBatch<Wildcat3User> batch = batch_after_sysop(config);
    for (const Case* c : members) {
      Wildcat3User u = plain_user("FLAGS " + std::to_string(c->flags));
      u.flags = c->flags;
      u.rows = 30;
      ExpectedUser e = expected_plain(config, "Flags " + std::to_string(c->flags), 20);
      e.misc = kFixedMisc | c->misc;
      e.rows = c->rows;
      e.exemptions = support::letters(c->user_exemptions);
      e.restrictions = support::letters(c->user_restrictions);
      batch.add(u, e, "Flags " + std::to_string(c->flags));
    }
    expect_batch_run(dir, config, batch);
  }
}

TEST_F(Breskel, SexCodeOption406AndRows) {
  struct Case {
    uint8_t sex;
    uint8_t option406;
    int8_t rows;
    uint8_t expected_sex;
    uint32_t misc;
    int64_t expected_rows;
  };
  const Case cases[] = {
      {0, 0, 24, ' ', 0, 24},   {1, 1, 25, 'M', 0, 25},    {2, 2, 43, 'F', 0x80, 43},
      {3, 3, 50, ' ', 0, 50},   {7, 255, 0, ' ', 0, 0},    {255, 2, -1, ' ', 0x80, -1},
      {2, 0, -128, 'F', 0, -128},
  };
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  support::UserBatch<Wildcat3User> batch = batch_after_sysop(config);
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "User " + std::to_string(++n);
    Wildcat3User u = plain_user(name);
    u.sex = c.sex;
    u.option406 = c.option406;
    u.rows = c.rows;
    ExpectedUser e = expected_plain(config, name, 20);
    e.sex = c.expected_sex;
    e.misc = kFixedMisc | c.misc;
    e.rows = c.expected_rows;
    batch.add(u, e, name);
  }
  expect_batch_run(dir, config, batch);
}

// ---- Texts

TEST_F(Breskel, LocationAndCommentComposition) {
  struct Case {
    std::string city;
    std::string state;
    std::string comment1;
    std::string comment2;
    std::string location;
    std::string comment;
  };
  const std::string line_a(30, 'a');
  const std::string line_b(30, 'b');
  const Case cases[] = {
      {"SPRINGFIELD", "IL", "FIRST", "", "Springfield Il", "First"},
      {"SPRINGFIELD", "", "first", "second", "Springfield", "First/second"},
      {"SPRINGFIELD", "I", "", "", "Springfield I", ""},
      {"new york  ", "ny", "", "SECOND ONLY", "New York   Ny", "/second Only"},
      {"", "TX", "A B", "C D", " Tx", "A B/c D"},
      {"LAS\tVEGAS", "NV", "", "", "Las", ""},
      {"", "", line_a, line_b, "", "A" + std::string(29, 'a') + "/" + std::string(29, 'b')},
  };
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  support::UserBatch<Wildcat3User> batch = batch_after_sysop(config);
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "User " + std::to_string(++n);
    Wildcat3User u = plain_user(name);
    u.city = c.city;
    u.state = c.state;
    u.comment1 = c.comment1;
    u.comment2 = c.comment2;
    ExpectedUser e = expected_plain(config, name, 20);
    e.location = c.location;
    e.comment = c.comment;
    batch.add(u, e, name);
  }
  expect_batch_run(dir, config, batch);
}

// ---- Level

TEST_F(Breskel, LevelIsTheConfiguredDefaultUnchanged) {
  struct Case {
    const char* line;
    int64_t level;  // shown and stored
  };
  const Case cases[] = {{"0", 0}, {"1", 1}, {"89", 89}, {"90", 90}, {"95", 89}, {"-4", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    support::ScratchDir dir;
    Config config;
    config.main_level = c.line;
    support::write_config(dir, kProgram, config);
    write_source(dir, fixtures::wildcat3_allusers({plain_user("ANN LEE"), plain_user("BEN HUR")}));
    support::expect_run(run(dir), support::full_run(console_program(), config.shown(c.level), 3, 0, false));
    support::expect_output(dir,
                           {expected_sysop(config), expected_plain(config, "Ann Lee", c.level),
                            expected_plain(config, "Ben Hur", c.level)},
                           {"SYSOP", "Ann Lee", "Ben Hur"});
  }
}

// ---- Errors

TEST_F(Breskel, MissingConfigurationFile) {
  support::ScratchDir dir;
  write_source(dir, fixtures::wildcat3_allusers({plain_user("ANN LEE")}));
  support::expect_run(run(dir), support::config_error(console_program()), 1);
  EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
  EXPECT_FALSE(support::file_exists(dir.file("NAME.DAT")));
}

}  // namespace
