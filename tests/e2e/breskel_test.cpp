// BRESKEL end to end: WildCat 3.xx "allusers.dat" files made by the fixture builder, the program
// run in a scratch directory with Enter piped in, USER.DAT, NAME.DAT and the console compared
// byte for byte with what the WildCat 3.xx conversion is to produce.
#include <gtest/gtest.h>

#include <cctype>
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

using fixtures::Wildcat3User;
using support::ExpectedUser;

constexpr const char* kProgram = "BRESKEL";
constexpr const char* kSetPassword = "pa55Word";
constexpr const char* kStoredPassword = "PA55WORD";
constexpr uint32_t kFixedMisc = 0x36910;
constexpr uint32_t kSysopMisc = 0x196;
constexpr uint32_t kLetterP = 1u << 15;
constexpr uint32_t kLetterK = 1u << 10;

const support::ConsoleProgram& console_program() {
  static const support::ConsoleProgram program = [] {
    support::ConsoleProgram p;
    p.program_name = kProgram;
    p.title = "WildCat 3.xx to Raradedede User File Converter";
    p.sysop_reminder = true;
    return p;
  }();
  return program;
}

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

// Midnight starting the given day in UTC (the tests run with TZ=UTC), seconds since 1970.
int32_t utc(int y, int m, int d) { return support::utc_midnight32(y, m, d); }

// The day count (since 1 January 1900) of `days_ago` days before today, in UTC.
uint16_t day_count_days_ago(int days_ago) {
  const support::CivilDate date = support::utc_days_ago(days_ago);
  return fixtures::wildcat3_day(date.year, date.month, date.day);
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
                  const std::string& name = "allusers.dat") {
  support::write_file(dir.file(name), bytes);
}

// The synthetic system-operator entry as output record 0.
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

// A user record that read nothing but zero bytes: empty texts, day counts 0, sex code 0, flags 0
// (so P and K are cleared from the defaults), at the configured level.
ExpectedUser expected_blank(const Config& config, int64_t level) {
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
Wildcat3User plain_user(const std::string& name) {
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
ExpectedUser expected_plain(const Config& config, const std::string& name, int64_t level) {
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

// ---- Main path

TEST(Breskel, ConvertsUsersAfterTheSyntheticSysopEntry) {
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

TEST(Breskel, WritesUnderTheGivenPathAndRemovesOldOutput) {
  support::ScratchDir dir;
  const std::string out = dir.make_dir("BBS/DATA/USER");
  Config config;
  support::write_config(dir, kProgram, config);
  write_source(dir, fixtures::wildcat3_allusers({plain_user("ANN LEE")}));
  // Stale users of an earlier, longer run must not survive.
  support::write_file(out + "/USER.DAT", support::repeat("X", 5 * 834));
  support::write_file(out + "/NAME.DAT", support::repeat("Y", 5 * 27));

  const support::RunResult result = run(dir, options_with_password(), {"BBS"});
  support::expect_run(result, support::full_run(console_program(), config.shown(20), 2, 0, true));
  support::expect_output(support::read_output(out),
                         {expected_sysop(config), expected_plain(config, "Ann Lee", 20)},
                         {"SYSOP", "Ann Lee"});
  EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
}

TEST(Breskel, FindsTheSourceFileWhateverItsLetterCase) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  write_source(dir, fixtures::wildcat3_allusers({plain_user("ANN LEE")}), "AllUsers.DAT");
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(20), 2, 0, false));
  support::expect_output(dir, {expected_sysop(config), expected_plain(config, "Ann Lee", 20)},
                         {"SYSOP", "Ann Lee"});
}

// ---- The synthetic system-operator entry and the inactivity rule

TEST(Breskel, InactivityLimitPassesTheSyntheticEntryOver) {
  support::ScratchDir dir;
  Config config;
  config.days = "30";
  support::write_config(dir, kProgram, config);
  Wildcat3User active = plain_user("ACTIVE ONE");
  active.last_on = day_count_days_ago(0);
  Wildcat3User edge = plain_user("EDGE TWO");
  edge.last_on = day_count_days_ago(29);
  write_source(dir, fixtures::wildcat3_allusers({active, edge}));

  // Only the synthetic entry is passed over: no summary line.
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(20), 3, 1, false));
  ExpectedUser first = expected_plain(config, "Active One", 0);
  first.last_on = support::midnight_days_ago(0);
  support::make_sysop(first);
  ExpectedUser second = expected_plain(config, "Edge Two", 20);
  second.last_on = support::midnight_days_ago(29);
  support::expect_output(dir, {first, second}, {"Active One", "Edge Two"});
}

TEST(Breskel, InactiveUsersAreCountedBesideTheSyntheticEntry) {
  support::ScratchDir dir;
  Config config;
  config.days = "30";
  support::write_config(dir, kProgram, config);
  Wildcat3User old1 = plain_user("OLD ONE");
  old1.last_on = day_count_days_ago(31);
  Wildcat3User never = plain_user("NEVER ON");
  never.last_on = 0;
  Wildcat3User active = plain_user("ACTIVE");
  active.last_on = day_count_days_ago(3);
  write_source(dir, fixtures::wildcat3_allusers({old1, never, active}));

  // Three passed over (the synthetic entry among them): the summary reports 2.
  const std::string out = support::full_run(console_program(), config.shown(20), 4, 3, false);
  EXPECT_NE(out.find("\r\n\r\n0002 users not imported because of inactivity"), std::string::npos);
  support::expect_run(run(dir), out);
  ExpectedUser first = expected_plain(config, "Active", 0);
  first.last_on = support::midnight_days_ago(3);
  support::make_sysop(first);
  support::expect_output(dir, {first}, {"Active"});
}

TEST(Breskel, SysopPasswordSettingIsUpperCasedAndCut) {
  struct Case {
    const char* setting;
    const char* stored;
  };
  const Case cases[] = {
      {"secret1", "SECRET1"},
      {"averylongpassword", "AVERYLON"},
      {"MiXeD-9z", "MIXED-9Z"},
      {"q1", "Q1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    support::ScratchDir dir;
    Config config;
    support::write_config(dir, kProgram, config);
    write_source(dir, fixtures::wildcat3_allusers({}));
    const support::RunResult result = run(dir, options_with_password(c.setting));
    support::expect_run(result, support::full_run(console_program(), config.shown(20), 1, 0, false));
    support::expect_output(dir, {expected_sysop(config, c.stored)}, {"SYSOP"});
    EXPECT_EQ(result.out.find(c.stored), std::string::npos) << "the password was printed";
  }
}

TEST(Breskel, SysopPasswordWithoutSettingIsRandomAndNotPrinted) {
  std::vector<std::string> passwords;
  for (int unset = 0; unset < 2; ++unset) {
    SCOPED_TRACE(unset ? "unset" : "empty");
    support::ScratchDir dir;
    Config config;
    support::write_config(dir, kProgram, config);
    write_source(dir, fixtures::wildcat3_allusers({}));
    support::RunOptions options = support::utc_options();
    if (unset) {
      options.unset_env = {"DODA_SYSOP_PASSWORD"};
    } else {
      options.env.emplace_back("DODA_SYSOP_PASSWORD", "");
    }
    const support::RunResult result = run(dir, options);
    support::expect_run(result, support::full_run(console_program(), config.shown(20), 1, 0, false));

    const std::string user_dat = support::read_file(dir.file("USER.DAT"));
    ASSERT_EQ(user_dat.size(), 834u);
    const std::string password = user_dat.substr(318, 8);
    ASSERT_EQ(password.size(), 8u);
    for (char ch : password) {
      EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << support::printable(password);
    }
    EXPECT_EQ(result.out.find(password), std::string::npos) << "the password was printed";
    EXPECT_EQ(result.err.find(password), std::string::npos) << "the password was printed";
    // Everything else is the synthetic entry as with a set password.
    support::expect_output(dir, {expected_sysop(config, password)}, {"SYSOP"});
    passwords.push_back(password);
  }
  EXPECT_NE(passwords[0], passwords[1]);
}

// ---- Bit tables

TEST(Breskel, UserFlagsDecideMiscRowsExemptionPAndRestrictionK) {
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
    support::UserBatch<Wildcat3User> batch;
    batch.add_output(expected_sysop(config), "SYSOP");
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
    write_source(dir, fixtures::wildcat3_allusers(batch.users));
    support::expect_run(run(dir), support::full_run(console_program(), config.shown(20),
                                                    static_cast<int64_t>(batch.users.size() + 1), 0, false));
    support::expect_batch(dir, batch);
  }
}

TEST(Breskel, SexCodeOption406AndRows) {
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
  support::UserBatch<Wildcat3User> batch;
  batch.add_output(expected_sysop(config), "SYSOP");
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
  write_source(dir, fixtures::wildcat3_allusers(batch.users));
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(20), 8, 0, false));
  support::expect_batch(dir, batch);
}

// ---- Texts

TEST(Breskel, LocationAndCommentComposition) {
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
  support::UserBatch<Wildcat3User> batch;
  batch.add_output(expected_sysop(config), "SYSOP");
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
  write_source(dir, fixtures::wildcat3_allusers(batch.users));
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(20), 8, 0, false));
  support::expect_batch(dir, batch);
}

TEST(Breskel, LengthBytesBoundTheTexts) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  // A length byte shorter than the room's contents ends the text early.
  Wildcat3User shortened = plain_user("BOB");
  shortened.patches = {{4, 'X'}, {5, 'Y'}, {105 + 3, 'Q'}};
  shortened.computer = "PC";
  // A length byte beyond the capacity is cut at the room; the gap after it is not text.
  Wildcat3User oversized = plain_user("MAX");
  oversized.computer = std::string(15, 'c');
  oversized.comment1 = std::string(30, 'd');
  oversized.comment2 = "";
  oversized.patches = {{104, 200}, {120, 'Z'}, {121, 'Z'}, {341, 60}, {372, 0}, {203, 'W'}};
  // A zero byte inside the length ends the text there.
  Wildcat3User with_nul = plain_user("NULL USER");
  with_nul.patches = {{1 + 4, 0}};
  write_source(dir, fixtures::wildcat3_allusers({shortened, oversized, with_nul}));

  support::expect_run(run(dir), support::full_run(console_program(), config.shown(20), 4, 0, false));
  ExpectedUser s = expected_plain(config, "Bob", 20);
  s.computer = "Pc";
  ExpectedUser o = expected_plain(config, "Max", 20);
  o.computer = "C" + std::string(14, 'c');
  o.comment = "D" + std::string(29, 'd');
  ExpectedUser z = expected_plain(config, "Null", 20);
  support::expect_output(dir, {expected_sysop(config), s, o, z}, {"SYSOP", "Bob", "Max", "Null"});
}

// ---- Day counts

TEST(Breskel, DayCountsGiveDatesAndTimes) {
  struct Case {
    uint16_t day;
    const char* text;  // the birth-date slot (first 8 characters)
    int32_t time;      // for the dates converted to times
  };
  const Case cases[] = {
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
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  support::UserBatch<Wildcat3User> batch;
  batch.add_output(expected_sysop(config), "SYSOP");
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "Day " + std::to_string(++n);
    Wildcat3User u = plain_user(name);
    u.last_on = u.first_on = u.expire = u.birth_date = c.day;
    ExpectedUser e = expected_plain(config, name, 20);
    e.last_on = e.first_on = e.expire = c.time;
    e.birth_date = c.text;
    batch.add(u, e, name);
  }
  // Each date in its own field: the fields are not mixed up.
  Wildcat3User mixed = plain_user("MIXED");
  mixed.last_on = fixtures::wildcat3_day(1994, 1, 10);
  mixed.first_on = fixtures::wildcat3_day(1990, 2, 20);
  mixed.expire = fixtures::wildcat3_day(1996, 3, 30);
  mixed.birth_date = fixtures::wildcat3_day(1960, 4, 5);
  ExpectedUser e = expected_plain(config, "Mixed", 20);
  e.last_on = utc(1994, 1, 10);
  e.first_on = utc(1990, 2, 20);
  e.expire = utc(1996, 3, 30);
  e.birth_date = "04/05/60";
  batch.add(mixed, e, "Mixed");

  write_source(dir, fixtures::wildcat3_allusers(batch.users));
  support::expect_run(run(dir), support::full_run(console_program(), config.shown(20),
                                                  static_cast<int64_t>(batch.users.size() + 1), 0, false));
  support::expect_batch(dir, batch);
}

// ---- Level

TEST(Breskel, LevelIsTheConfiguredDefaultUnchanged) {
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

// ---- Record size and header

TEST(Breskel, RecordSizeFromTheHeader) {
  // Larger records than the fields: the unread tail is skipped.
  {
    support::ScratchDir dir;
    Config config;
    support::write_config(dir, kProgram, config);
    write_source(dir, fixtures::wildcat3_allusers({plain_user("ANN LEE"), plain_user("BEN HUR")}, 1024));
    support::expect_run(run(dir), support::full_run(console_program(), config.shown(20), 3, 0, false));
    support::expect_output(dir,
                           {expected_sysop(config), expected_plain(config, "Ann Lee", 20),
                            expected_plain(config, "Ben Hur", 20)},
                           {"SYSOP", "Ann Lee", "Ben Hur"});
  }
  // Records of 500 bytes: the fields from 500 on read into the next record.
  {
    support::ScratchDir dir;
    Config config;
    support::write_config(dir, kProgram, config);
    Wildcat3User first = plain_user("ANN LEE");
    Wildcat3User second = plain_user("BEN HUR");
    // Bytes 300.. of the second record are offsets 800.. of the first.
    const uint16_t expire = fixtures::wildcat3_day(1997, 7, 7);
    second.patches = {{300, static_cast<uint8_t>(expire & 0xff)}, {301, static_cast<uint8_t>(expire >> 8)},
                      {308, 0x01}, {318, 42}};
    std::vector<uint8_t> first_bytes = fixtures::encode_wildcat3(first);
    std::vector<uint8_t> second_bytes = fixtures::encode_wildcat3(second);
    write_source(dir, fixtures::wildcat_file(3, 500, 500, {first_bytes, second_bytes}));
    support::expect_run(run(dir), support::full_run(console_program(), config.shown(20), 3, 0, false));
    ExpectedUser a = expected_plain(config, "Ann Lee", 20);
    a.expire = utc(1997, 7, 7);
    a.first_on = 0;
    a.birth_date = "00/00/00";
    a.logons = 42;
    a.exemptions |= kLetterP;
    support::expect_output(dir, {expected_sysop(config), a, expected_plain(config, "Ben Hur", 20)},
                           {"SYSOP", "Ann Lee", "Ben Hur"});
  }
}

TEST(Breskel, DamagedHeaderEndsCleanly) {
  Config config;
  const ExpectedUser blank = expected_blank(config, 20);
  const ExpectedUser sysop = expected_sysop(config);

  // A record size of 0 reads every user at offset 4, where a layout of 0 puts the one record;
  // "Bob" fits before the header's count at offset 8, so it reads whole.
  const std::vector<uint8_t> bob_record = fixtures::encode_wildcat3(plain_user("BOB"));
  const ExpectedUser bob_user = expected_plain(config, "Bob", 20);

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int64_t count;
    std::vector<ExpectedUser> users;
    std::vector<std::string> names;
  };
  const std::vector<uint8_t> one_user = fixtures::encode_wildcat3(plain_user("ANN LEE"));
  const std::vector<Case> cases = {
      {"empty file", {}, 0, {}, {}},
      {"11 bytes, count field cut", {0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0}, 0, {}, {}},
      {"12 bytes, no record size", {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}, 3, {sysop, blank, blank},
       {"SYSOP", "", ""}},
      {"14 bytes, half a record size", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x10, 0x27}, 2,
       {sysop, blank}, {"SYSOP", ""}},
      {"record size 0", fixtures::wildcat_file(3, 0, 0, {bob_record}), 3, {sysop, bob_user, bob_user},
       {"SYSOP", "Bob", "Bob"}},
      {"record size -838", fixtures::wildcat_file(3, static_cast<uint32_t>(-838), 838, {one_user, one_user}),
       3, {sysop, blank, blank}, {"SYSOP", "", ""}},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    support::write_config(dir, kProgram, config);
    write_source(dir, c.file);
    const support::RunResult result = run(dir);
    support::expect_run(result, support::full_run(console_program(), config.shown(20), c.count, 0, false));
    support::expect_output(dir, c.users, c.names);
  }
}

TEST(Breskel, HugeCountStopsAt9000EntriesSyntheticIncluded) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  write_source(dir, fixtures::wildcat_file(INT32_MAX, 838, 838,
                                           {fixtures::encode_wildcat3(plain_user("ANN LEE"))}));
  const support::RunResult result = run(dir);
  support::expect_run(result, support::full_run(console_program(), config.shown(20), 9000, 0, false));
  const std::string user_dat = support::read_file(dir.file("USER.DAT"));
  const std::string name_dat = support::read_file(dir.file("NAME.DAT"));
  ASSERT_EQ(user_dat.size(), 9000u * 834u);
  ASSERT_EQ(name_dat.size(), 9000u * 27u);
  EXPECT_TRUE(support::user_dat_equal(
      support::user_dat_file({expected_sysop(config), expected_plain(config, "Ann Lee", 20)}),
      user_dat.substr(0, 2 * 834)));
  EXPECT_TRUE(support::user_dat_equal(support::user_dat_image(expected_blank(config, 20)),
                                      user_dat.substr(8999u * 834u)));
}

// ---- Errors

TEST(Breskel, MissingSourceFile) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  support::write_file(dir.file("USER.DAT"), std::string("old"));
  const support::RunResult result = run(dir);
  support::expect_run(result,
                      support::defaults_screen(console_program(), config.shown(20)) +
                          support::open_error("allusers.dat"),
                      1);
  // Nothing is deleted or written.
  EXPECT_EQ(support::read_file(dir.file("USER.DAT")), "old");
  EXPECT_FALSE(support::file_exists(dir.file("NAME.DAT")));
}

TEST(Breskel, MissingConfigurationFile) {
  support::ScratchDir dir;
  write_source(dir, fixtures::wildcat3_allusers({plain_user("ANN LEE")}));
  support::expect_run(run(dir), support::config_error(console_program()), 1);
  EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
  EXPECT_FALSE(support::file_exists(dir.file("NAME.DAT")));
}

TEST(Breskel, CtrlCAbortsBeforeAnythingIsRead) {
  support::ScratchDir dir;
  Config config;
  support::write_config(dir, kProgram, config);
  write_source(dir, fixtures::wildcat3_allusers({plain_user("ANN LEE")}));
  const support::RunResult result =
      support::run_program(kProgram, dir.path(), {}, "\x03", options_with_password());
  support::expect_run(result,
                      support::defaults_screen(console_program(), config.shown(20)) +
                          support::abort_text(console_program()),
                      0);
  EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
}

TEST(Breskel, UsageScreen) {
  support::ScratchDir dir;
  support::expect_run(run(dir, options_with_password(), {"/?"}), support::usage_screen(console_program()));
}

}  // namespace
