// FOXMERE end to end: WWIV 4.22 USER.LST files made by the fixture builder (a header block, then
// 1024-byte user records), converted in a scratch directory with Enter piped in; USER.DAT,
// NAME.DAT and the console compared byte for byte. FOXMERE reads the three-line short
// configuration, counts the source before the defaults screen, takes flag sets 1 and 2 from the
// source and writes its records into whatever USER.DAT and NAME.DAT are already there.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builders/wwiv.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::WwivUser;
using support::ExpectedUser;

constexpr const char* kProgram = "FOXMERE";
// 0x10, 0x100, 0x800, 0x2000, 0x4000, 0x10000 and 0x20000, added for every user.
constexpr uint32_t kFixedMisc = 0x36910;

const support::ConsoleProgram& console() {
  return support::console_of(kProgram);
}

support::ConfigLines short_cfg() {
  support::ConfigLines cfg;
  cfg.layout = support::ConfigLayout::short_form;
  return cfg;
}

support::Conversion convert(const support::ScratchDir& dir, const std::vector<WwivUser>& users,
                            const support::ConfigLines& cfg, std::size_t tail = 0) {
  return support::convert(kProgram, dir, "USER.LST", fixtures::wwiv_user_lst(users, tail), cfg);
}

// A user with only a name (user name and real name) and level 0.
WwivUser named(const std::string& name) {
  WwivUser user;
  user.user_name = name;
  user.real_name = name;
  user.level = 0;
  return user;
}

// What such a user becomes: no city or state still gives the blank between them, and the three
// zero birth bytes give 00/00/00.
ExpectedUser named_expected(const support::ConfigLines& cfg, const std::string& name) {
  ExpectedUser user = support::standard_user(cfg.expected());
  user.alias = name;
  user.real_name = name;
  user.location = " ";
  user.birth_date = "00/00/00";
  user.misc = kFixedMisc;
  return user;
}

// A plain first user, who becomes the system operator's record, for the tables of cases.
support::UserBatch<WwivUser> batch_after_sysop(const support::ConfigLines& cfg) {
  return support::batch_after_sysop(named("Sysop"), named_expected(cfg, "Sysop"), "Sysop");
}

TEST(Foxmere, ConvertsEveryFieldOfEveryUser) {
  support::ScratchDir dir;
  support::ConfigLines cfg = short_cfg();
  cfg.option = "2";

  WwivUser sysop;
  sysop.user_name = "THE WIZARD";
  sysop.real_name = "ellen marsh";
  sysop.phone = "314-555-0142";
  sysop.address = "401 river road";
  sysop.city = "SAINT LOUIS";
  sysop.state = "MO";
  sysop.postal_code = "63101";
  sysop.password = "merlin";
  sysop.last_on = "08/14/96";
  sysop.first_on = "02/01/91";
  sysop.note = "runs the board";
  sysop.option576 = 1;
  sysop.level = 255;
  sysop.birth_month = 4;
  sysop.birth_day = 9;
  sysop.birth_year = 58;
  sysop.flag_word1 = 0x1234;
  sysop.flag_word2 = 0x00ff;
  sysop.uploads = 1204;
  sysop.downloads = 86;
  sysop.logons = 5120;
  sysop.upload_kb = 182044;
  sysop.download_kb = 9021;
  sysop.gap_byte = 0x5A;  // the bytes between the fields are never read

  // Texts with blanks around them, in mixed case, and a telephone number as typed.
  WwivUser caller;
  caller.user_name = "river RAT   ";
  caller.real_name = "TOM  becker ";
  caller.phone = "(618)555-0177";
  caller.address = "22 levee street  ";
  caller.city = "alton   ";
  caller.state = "il";
  caller.postal_code = "62002-1234 ";
  caller.password = " catfish  ";
  caller.last_on = "08/12/96";
  caller.first_on = "11/23/93";
  caller.note = "door GAME fan\tand more";
  caller.option576 = 0;
  caller.level = 30;
  caller.birth_month = 7;
  caller.birth_day = 21;
  caller.birth_year = 70;
  caller.flag_word1 = 0x0005;
  caller.flag_word2 = 0x8000;
  caller.uploads = 14;
  caller.downloads = 388;
  caller.logons = 612;
  caller.upload_kb = 930;
  caller.download_kb = 40211;
  caller.gap_byte = 0xFF;

  // Every text as long as its width, so with no NUL; counters at their edges.
  WwivUser full;
  full.user_name = "abcdefghij klmnopqrst uvwxyzabc";  // 31
  full.real_name = "o'brien-SMITH jr xyzw";              // 21
  full.phone = "1234567890123";                          // 13
  full.address = std::string(31, 'a');
  full.city = "north little rock arkansas city";  // 31
  full.state = "ARK";
  full.postal_code = "12345678901";
  full.password = "abcdefghi";
  full.last_on = "12/31/99 ";
  full.first_on = "01/01/70X";
  full.note = std::string(61, 'N');
  full.option576 = 0xFF;
  full.level = 200;
  full.birth_month = 12;
  full.birth_day = 31;
  full.birth_year = 99;
  full.flag_word1 = 0xffff;
  full.flag_word2 = 0xffff;
  full.uploads = 65535;
  full.downloads = 40000;
  full.logons = 65535;
  full.upload_kb = 4194304;  // 2^22 KB: 2^32 bytes wrap to 0
  full.download_kb = 0xffffffff;

  const support::Conversion out = convert(dir, {sysop, caller, full}, cfg);
  support::expect_full_run(out.run, console(), cfg.shown(), 3);

  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = "The Wizard";
  e0.real_name = "Ellen Marsh";
  e0.comment = "Runs The Board";
  e0.address = "401 River Road";
  e0.location = "Saint Louis Mo";
  e0.zipcode = "63101";
  e0.password = "MERLIN";
  e0.phone = "314-555-0142";
  e0.birth_date = "04/09/58";
  e0.last_on = support::utc_midnight32(1996, 8, 14);
  e0.first_on = support::utc_midnight32(1991, 2, 1);
  e0.logons = 5120;
  e0.uploads = 1204;
  e0.downloads = 86;
  e0.upload_bytes = 182044u * 1024u;
  e0.download_bytes = 9021u * 1024u;
  e0.misc = kFixedMisc | 0x1;
  e0.option_value = 2;
  support::make_sysop(e0);  // level 99 and all letters, whatever the source says

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = "River Rat";
  e1.real_name = "Tom  Becker";
  e1.comment = "Door Game Fan";
  e1.address = "22 Levee Street";
  e1.location = "Alton Il";
  e1.zipcode = "62002-1234";
  e1.password = " CATFISH";
  e1.phone = "(618)555-017";  // unchanged, cut to the slot's 12
  e1.birth_date = "07/21/70";
  e1.last_on = support::utc_midnight32(1996, 8, 12);
  e1.first_on = support::utc_midnight32(1993, 11, 23);
  e1.logons = 612;
  e1.uploads = 14;
  e1.downloads = 388;
  e1.upload_bytes = 930u * 1024u;
  e1.download_bytes = 40211u * 1024u;
  e1.level = 30;
  e1.flags1 = 0x0005;
  e1.flags2 = 0x8000;
  e1.misc = kFixedMisc;
  e1.option_value = 2;

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.alias = "Abcdefghij Klmnopqrst Uvwxyzabc";  // the writer keeps 25, the handle 8
  e2.real_name = "O'brien-smith Jr Xyzw";
  e2.comment = "N" + std::string(60, 'n');
  e2.address = "A" + std::string(30, 'a');
  e2.location = "North Little Rock Arkansas City Ark";
  e2.zipcode = "12345678901";
  e2.password = "ABCDEFGHI";
  e2.phone = "1234567890123";
  e2.birth_date = "12/31/99";
  e2.last_on = support::utc_midnight32(1999, 12, 31);
  e2.first_on = 0;
  e2.logons = 65535;
  e2.uploads = 65535;
  e2.downloads = 40000;
  e2.upload_bytes = 0;
  e2.download_bytes = 0xfffffc00u;
  e2.level = 89;
  e2.flags1 = 0xffff;
  e2.flags2 = 0xffff;
  e2.misc = kFixedMisc | 0x1;
  e2.option_value = 2;

  support::expect_output(out.files, {e0, e1, e2},
                         {"The Wizard", "River Rat", "Abcdefghij Klmnopqrst Uvwxyzabc"});
}

struct SourceCase {
  const char* what;
  void (*set)(WwivUser& user);
  void (*expect)(ExpectedUser& user);
};

// The flag words, the option byte, the birth bytes and the city-and-state location, one user each.
TEST(Foxmere, FlagWordsOptionByteBirthBytesAndLocation) {
  const std::vector<SourceCase> cases = {
      {"flag words 0", [](WwivUser&) {}, [](ExpectedUser&) {}},
      {"flag word 1 bit 0 is the letter A",
       [](WwivUser& u) { u.flag_word1 = 0x0001; }, [](ExpectedUser& e) { e.flags1 = 0x1; }},
      {"flag word 1 bit 15 is the letter P",
       [](WwivUser& u) { u.flag_word1 = 0x8000; }, [](ExpectedUser& e) { e.flags1 = 0x8000; }},
      {"flag word 2 on its own",
       [](WwivUser& u) { u.flag_word2 = 0x0a0b; }, [](ExpectedUser& e) { e.flags2 = 0x0a0b; }},
      {"both flag words full",
       [](WwivUser& u) { u.flag_word1 = u.flag_word2 = 0xffff; },
       [](ExpectedUser& e) { e.flags1 = e.flags2 = 0xffff; }},
      {"the bytes after the flag words are not read",
       [](WwivUser& u) { u.patches = {{704, 0xff}, {705, 0xff}, {710, 0xff}, {711, 0xff}}; },
       [](ExpectedUser&) {}},
      {"option byte 1", [](WwivUser& u) { u.option576 = 1; }, [](ExpectedUser& e) { e.misc |= 0x1; }},
      {"option byte 0x80", [](WwivUser& u) { u.option576 = 0x80; },
       [](ExpectedUser& e) { e.misc |= 0x1; }},
      {"bytes beside the option byte are not read",
       [](WwivUser& u) { u.patches = {{575, 1}, {577, 1}}; }, [](ExpectedUser&) {}},
      {"birth bytes 200, 5, 61 are unsigned",
       [](WwivUser& u) { u.birth_month = 200; u.birth_day = 5; u.birth_year = 61; },
       [](ExpectedUser& e) { e.birth_date = "200/05/61"; }},
      {"birth bytes 255, 255, 255",
       [](WwivUser& u) { u.birth_month = u.birth_day = u.birth_year = 255; },
       [](ExpectedUser& e) { e.birth_date = "255/255/255"; }},
      {"birth year 128",
       [](WwivUser& u) { u.birth_month = 1; u.birth_day = 2; u.birth_year = 128; },
       [](ExpectedUser& e) { e.birth_date = "01/02/128"; }},
      {"birth bytes 1, 2, 3",
       [](WwivUser& u) { u.birth_month = 1; u.birth_day = 2; u.birth_year = 3; },
       [](ExpectedUser& e) { e.birth_date = "01/02/03"; }},
      {"city and state",
       [](WwivUser& u) { u.city = "kansas city"; u.state = "MO"; },
       [](ExpectedUser& e) { e.location = "Kansas City Mo"; }},
      {"no city: the blank and the state",
       [](WwivUser& u) { u.state = "TX"; }, [](ExpectedUser& e) { e.location = " Tx"; }},
      {"no state: the city and the blank",
       [](WwivUser& u) { u.city = "tulsa  "; }, [](ExpectedUser& e) { e.location = "Tulsa "; }},
      {"the state is not trimmed",
       [](WwivUser& u) { u.city = "waco"; u.state = "tx "; },
       [](ExpectedUser& e) { e.location = "Waco Tx "; }},
      {"a state of three letters fills its width",
       [](WwivUser& u) { u.city = "ottawa"; u.state = "ONT"; u.patches = {{150, 'X'}}; },
       [](ExpectedUser& e) { e.location = "Ottawa Ont"; }},
      {"the telephone number is taken as stored",
       [](WwivUser& u) { u.phone = " 555 1234"; }, [](ExpectedUser& e) { e.phone = " 555 1234"; }},
  };

  support::ScratchDir dir;
  const support::ConfigLines cfg = short_cfg();
  support::UserBatch<WwivUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Case " + std::to_string(k);
    WwivUser user = named(name);
    cases[k].set(user);
    ExpectedUser e = named_expected(cfg, name);
    cases[k].expect(e);
    batch.add(user, e, name, cases[k].what);
  }
  const support::Conversion out = convert(dir, batch.users, cfg);
  support::expect_full_run(out.run, console(), cfg.shown(), static_cast<int64_t>(batch.users.size()));
  support::expect_batch(out.files, batch);
}

TEST(Foxmere, DatesMmDdYy) {
  struct DateCase {
    const char* text;
    int32_t time;
  };
  const std::vector<DateCase> cases = {
      {"00/00/00", 0},
      {"06/15/93", support::utc_midnight32(1993, 6, 15)},
      {"02/29/92", support::utc_midnight32(1992, 2, 29)},
      {"12/31/99", support::utc_midnight32(1999, 12, 31)},
      {"01/02/70", 86400},
      // The empty text reads as month 0, day 0 of 1900: no 32-bit time, so no date.
      {"", 0},
  };
  support::ScratchDir dir;
  const support::ConfigLines cfg = short_cfg();
  support::UserBatch<WwivUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const DateCase& last = cases[k];
    const DateCase& first = cases[(k + 1) % cases.size()];
    const std::string name = "Dates " + std::to_string(k);
    WwivUser user = named(name);
    user.last_on = last.text;
    user.first_on = first.text;
    ExpectedUser e = named_expected(cfg, name);
    e.last_on = last.time;
    e.first_on = first.time;
    batch.add(user, e, name, std::string("last-logon text \"") + last.text + "\"");
  }
  const support::Conversion out = convert(dir, batch.users, cfg);
  support::expect_full_run(out.run, console(), cfg.shown(), static_cast<int64_t>(batch.users.size()));
  support::expect_batch(out.files, batch);
}

TEST(Foxmere, SecurityLevelByteAndTheLevelRule) {
  const std::vector<support::LevelRuleCase<uint8_t>> cases = {
      {"0", 0, {7, 200, 0, 89, 90, 12, 255}, {99, 89, 0, 89, 89, 12, 89}},
      {"50", 50, {7, 200, 0, 89, 90, 12, 255}, {99, 50, 50, 50, 50, 50, 50}},
      {"95", 89, {7, 200, 0}, {99, 89, 89}},
  };
  support::expect_level_rule<WwivUser>(
      console(), short_cfg(), cases, "Level ", named, named_expected,
      [](const support::ScratchDir& dir, const std::vector<WwivUser>& users,
         const support::ConfigLines& cfg) { return convert(dir, users, cfg); });
}

// The short configuration has three lines: days, main level, option value. Lines after them are
// never read, so there are no default flag sets, exemptions or restrictions and no flag lines on
// the defaults screen.
TEST(Foxmere, ShortConfigurationAndInactiveUsers) {
  const support::SetClock fixed_now;
  support::ScratchDir dir;
  // A limit that takes 31 December 1999 with a month to spare and nothing before 1998.
  const int64_t days = support::days_limit_taking(1999, 12, 31, 30);
  support::write_file(dir.file("FOXMERE.CFG"), std::to_string(days) + "\r\n95\r\n4\r\nABC\r\nDEF\r\nGHI\r\nJKL\r\nMNO\r\n1\r\n");

  const std::vector<WwivUser> users =
      support::dated_users(support::recent_pair_users(false), named, &WwivUser::last_on);
  support::write_file(dir.file("USER.LST"), fixtures::wwiv_user_lst(users));
  const support::RunResult run = support::run_with_enter(kProgram, dir);
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);

  support::ShownConfig shown;
  shown.days = days;
  shown.main_level = 89;
  EXPECT_TRUE(support::bytes_equal(support::full_run(console(), shown, 5, 3, false), run.out));
  EXPECT_NE(run.out.find("\r\n\r\n0003 users not imported because of inactivity"), std::string::npos);
  EXPECT_EQ(run.out.find("Flag"), std::string::npos);

  support::ConfigLines cfg = short_cfg();
  cfg.option = "4";
  ExpectedUser second = named_expected(cfg, "Recent Two");
  second.level = 89;  // the checked default main level
  support::expect_recent_pair(support::read_output(dir.path()), named_expected(cfg, "Recent One"), second);
}

// Earlier output is removed before converting, as by every other program: a longer USER.DAT
// and NAME.DAT leave exactly the users of the run, none of their older records behind them.
TEST(Foxmere, EarlierLongerOutputIsReplaced) {
  support::ScratchDir dir;
  const support::ConfigLines cfg = short_cfg();
  std::string old_user_dat;
  std::vector<std::string> old_names;
  for (std::size_t k = 0; k < 50; ++k) {
    old_user_dat += std::string(support::kUserDatRecordSize, static_cast<char>('a' + k % 26));
    old_names.push_back("Old User " + std::to_string(k));
  }
  support::write_file(dir.file("USER.DAT"), old_user_dat);
  support::write_file(dir.file("NAME.DAT"), support::name_dat_file(old_names));

  // 32 users, of whom two are passed over as inactive (no date, under a limit): 30 written.
  support::ConfigLines limited = cfg;
  limited.days =
      std::to_string(support::days_limit_taking(1993, 6, 15, 30));
  std::vector<WwivUser> users;
  std::vector<ExpectedUser> expected;
  std::vector<std::string> names;
  for (std::size_t k = 0; k < 32; ++k) {
    const std::string name = "New User " + std::to_string(k);
    WwivUser user = named(name);
    if (k == 3 || k == 17) {
      users.push_back(user);  // no last-logon date
      continue;
    }
    user.last_on = "06/15/93";
    users.push_back(user);
    ExpectedUser e = named_expected(limited, name);
    e.last_on = support::utc_midnight32(1993, 6, 15);
    if (expected.empty()) support::make_sysop(e);
    expected.push_back(e);
    names.push_back(name);
  }
  const support::Conversion out = convert(dir, users, limited);
  support::expect_full_run(out.run, console(), limited.shown(), 32, 2);
  ASSERT_EQ(expected.size(), 30u);
  support::expect_output(out.files, expected, names);
}

// Earlier output that is not a whole number of records is removed too: the run writes its two
// users and completes.
TEST(Foxmere, EarlierOutputOfOddLengthsIsRemoved) {
  support::ScratchDir dir;
  const support::ConfigLines cfg = short_cfg();
  support::write_file(dir.file("USER.DAT"), std::string(1000, 'u'));
  support::write_file(dir.file("NAME.DAT"), std::string(28, 'n'));

  const support::Conversion out = convert(dir, {named("First One"), named("Second One")}, cfg);
  support::expect_full_run(out.run, console(), cfg.shown(), 2);
  ExpectedUser first = named_expected(cfg, "First One");
  support::make_sysop(first);
  support::expect_output(out.files, {first, named_expected(cfg, "Second One")},
                         {"First One", "Second One"});
}

struct CountCase {
  const char* what;
  std::vector<uint8_t> user_lst;
  int64_t count;  // shown as "users to convert"
  std::vector<std::string> converted;
};

TEST(Foxmere, CountsWholeBlocksLessTheHeader) {
  const std::vector<CountCase> cases = {
      {"only the header block", fixtures::wwiv_user_lst({}), 0, {}},
      {"an empty file", {}, -1, {}},
      {"shorter than the header block", std::vector<uint8_t>(1000, 0x41), -1, {}},
      {"a partial record at the end",
       fixtures::wwiv_user_lst({named("First"), named("Second")}, 100), 2, {"First", "Second"}},
      {"one byte short of a third user",
       fixtures::wwiv_user_lst({named("First"), named("Second")}, 1023), 2, {"First", "Second"}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    const support::ConfigLines cfg = short_cfg();
    // Earlier output is removed also where nothing is converted.
    if (c.converted.empty()) {
      support::write_file(dir.file("USER.DAT"), std::string("old user"));
      support::write_file(dir.file("NAME.DAT"), std::string("old name"));
    }
    const support::Conversion out =
        support::convert(kProgram, dir, "USER.LST", c.user_lst, cfg);
    support::expect_full_run(out.run, console(), cfg.shown(), c.count);
    if (c.converted.empty()) {
      // No user taken: the old pair stays as it was.
      EXPECT_EQ(out.files.user_dat, std::string("old user"));
      EXPECT_EQ(out.files.name_dat, std::string("old name"));
      continue;
    }
    std::vector<ExpectedUser> expected;
    for (const std::string& name : c.converted) expected.push_back(named_expected(cfg, name));
    support::make_sysop(expected[0]);
    support::expect_output(out.files, expected, c.converted);
  }
}

TEST(Foxmere, ConvertsAtMost9000Users) {
  support::ScratchDir dir;
  const support::ConfigLines cfg = short_cfg();
  // 9002 blocks: the header and 9001 users of zero bytes.
  std::vector<uint8_t> user_lst = fixtures::wwiv_user_lst({});
  user_lst.resize(9002 * fixtures::kWwivRecordSize, 0);
  const support::Conversion out = support::convert(kProgram, dir, "USER.LST", user_lst, cfg);
  support::expect_full_run(out.run, console(), cfg.shown(), 9000);

  ExpectedUser zero = named_expected(cfg, "");
  ExpectedUser sysop = zero;
  support::make_sysop(sysop);
  std::vector<ExpectedUser> expected(9000, zero);
  expected[0] = sysop;
  support::expect_output(out.files, expected, std::vector<std::string>(9000, ""));
}

TEST(Foxmere, MissingConfigurationEndsTheRunBeforeAnything) {
  support::ScratchDir dir;
  support::expect_missing_config_run(console(), dir, "USER.LST", fixtures::wwiv_user_lst({named("Someone")}));
}

// The source is counted before the defaults screen: without USER.LST the error is all there is.
TEST(Foxmere, MissingUserFileEndsTheRunBeforeTheDefaults) {
  support::ScratchDir dir;
  support::write_config(dir, kProgram, short_cfg());
  support::write_file(dir.file("USER.DAT"), std::string("old user"));
  support::write_file(dir.file("NAME.DAT"), std::string("old name"));
  const support::RunResult run = support::run_with_enter(kProgram, dir);
  EXPECT_EQ(run.exit_status, 1) << support::describe(run);
  EXPECT_TRUE(support::bytes_equal(support::open_error("USER.LST"), run.out));
  EXPECT_EQ(support::read_file(dir.file("USER.DAT")), "old user");
  EXPECT_EQ(support::read_file(dir.file("NAME.DAT")), "old name");
}

TEST(Foxmere, WritesUnderTheGivenPath) {
  support::ScratchDir dir;
  const support::ConfigLines cfg = short_cfg();
  support::expect_run_under_doda(console(), dir, "USER.LST", fixtures::wwiv_user_lst({named("Only One")}),
                                 cfg, "DODA", named_expected(cfg, "Only One"));
}

}  // namespace
