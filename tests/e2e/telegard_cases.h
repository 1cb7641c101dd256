// The end-to-end tests that DUNMARO (Telegard 2.7) and GILVORN (Telegard 2.5) share: USER.LST
// files made by the fixture builder, converted in a scratch directory with Enter piped in;
// USER.DAT, NAME.DAT and the console compared byte for byte. Both versions keep the same fields
// at other offsets and convert them the same way but for their notes and option bytes, so every
// test is written once here and run for each program.
//
// A program's test file gives a struct with what differs and instantiates the suite for it:
//
//   using User = fixtures::Telegard27User;            the fixture's record of the version
//   static constexpr const char* kName;               program name
//   static std::vector<uint8_t> user_lst(users, record0 = record0(), tail = 0);
//   static User record0();                            USER.LST and its file record 0
//   static void no_notes(ExpectedUser&);              the comment of a user without notes
//   static std::vector<OptionCase> option_cases();    the option bytes and what they give
//   static void sample_notes(User& sysop, User& caller);
//   static void expected_sample_notes(ExpectedUser& sysop, ExpectedUser& caller);
//                                                     the sample people's notes and option bytes
//   static void edge_notes(User&);
//   static void expected_edge_notes(ExpectedUser&, const std::string& user_note);
//                                                     notes at the edges of their rooms
//   static void expected_all_ff_notes(ExpectedUser&); notes and version-only option bits of a
//                                                     record whose every byte is 0xFF
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Dunmaro, TelegardCases, DunmaroProgram);
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builders/telegard.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace telegard_cases {

using fixtures::BytePatches;
using support::ExpectedUser;
using support::letters;

inline constexpr uint32_t kFixedMisc = 0x800 | 0x2000 | 0x4000 | 0x20000;
inline constexpr uint32_t kByte14ZeroBit = 0x80;  // added when byte 14 of the (second) option run is 0

// The nine lines of <PROGRAM>.CFG (standard layout), as typed.
using Cfg = support::ConfigLines;

// One option byte (or a few) per user; every user is compared whole, so a byte that touches
// anything but its own bit shows too.
struct OptionCase {
  const char* what;
  BytePatches bytes;  // record offsets, as in the bit table
  uint32_t misc_added;
  bool byte14_set;
  const char* exemptions;    // expected, with defaults D and T
  const char* restrictions;  // expected, with defaults L, C, W, P, E and X
};

// The helpers of the tests, over the program's struct (whose members it takes over).
template <typename Program>
class TelegardCases : public ::testing::Test, public Program {
 public:
  using User = typename Program::User;

  static const support::ConsoleProgram& console() {
    return support::console_of(Program::kName);
  }

  // Writes USER.LST (under the given spelling) and <PROGRAM>.CFG, runs the program with Enter.
  static support::Conversion convert(const support::ScratchDir& dir, const std::vector<uint8_t>& user_lst,
                                     const Cfg& cfg, const std::string& source_name = "USER.LST") {
    return support::convert(Program::kName, dir, source_name, user_lst, cfg);
  }

  // A converted user that the source left at its zero bytes, before the first-record rule.
  static ExpectedUser zero_user(const Cfg& cfg) {
    ExpectedUser user = support::standard_user(cfg.expected());
    user.handle = "";
    Program::no_notes(user);
    user.sex = 0;
    user.misc = kFixedMisc | kByte14ZeroBit;
    // Every set/clear option byte is 0, so its letter is cleared from the defaults.
    user.exemptions &= ~letters("DP");
    user.restrictions &= ~letters("LCWPE");
    return user;
  }

  // A user of the fixture with only a name; every option byte 0.
  static User named(const std::string& name) { return fixtures::telegard_named<User>(name); }

  static ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
    ExpectedUser user = zero_user(cfg);
    user.alias = name;
    user.real_name = name;
    user.handle = name;
    return user;
  }

  // One user per case after a plain first user, who becomes the system operator's record.
  static support::UserBatch<User> batch_after_sysop(const Cfg& cfg) {
    return support::batch_after_sysop(named("Sysop"), named_expected(cfg, "Sysop"), "Sysop");
  }
};

TYPED_TEST_SUITE_P(TelegardCases);

TYPED_TEST_P(TelegardCases, ConvertsEveryUserAfterFileRecordZero) {
  using T = TestFixture;
  using User = typename T::User;
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "abc";
  cfg.flag_set2 = "A";
  cfg.flag_set4 = "Z";
  cfg.exemptions = "T";
  cfg.restrictions = "X";
  cfg.option = "3";

  // The sample board's people; the caller's user name in mixed case, the postal code in lower case.
  User sysop = fixtures::telegard_sample_sysop<User>();
  sysop.computer = "486DX2/66 TOWER";

  User caller = fixtures::telegard_sample_caller<User>();
  caller.user_name = "nIGHT owl";
  caller.postal_code = "l1h 7k5";
  caller.rows = 50;

  // Their notes and option bytes, where the version keeps them.
  T::sample_notes(sysop, caller);

  const User quiet = fixtures::telegard_sample_restricted<User>();

  // The lower-case spelling on disk: the count opens USER.LST, the reader user.lst.
  const support::Conversion out = T::convert(dir, T::user_lst({sysop, caller, quiet}), cfg, "user.lst");
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, T::console(), cfg.shown(), 3));

  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = "The Sysop";
  e0.real_name = "Mary Ellen Walsh";
  e0.handle = "The Sysop";
  e0.computer = "486dx2/66 Tower";
  e0.address = "12 Harbour Road";
  e0.location = "Port Perry, On";
  e0.zipcode = "L9L 1A1";
  e0.password = "LIGHTHOUSE";
  e0.phone = "905-555-0142";
  e0.birth_date = "04/12/61";
  e0.last_on = support::utc_midnight32(1995, 6, 14);
  e0.first_on = support::utc_midnight32(1992, 9, 1);
  e0.logons = 1804;
  e0.uploads = 312;
  e0.upload_bytes = 48213u * 1024u;
  e0.downloads = 45;
  e0.download_bytes = 2210u * 1024u;
  e0.rows = 25;
  e0.sex = 'F';
  e0.misc = kFixedMisc | kByte14ZeroBit;
  support::make_sysop(e0);

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = "Night Owl";
  e1.real_name = "David Kowalski";
  e1.handle = "Night Owl";
  e1.computer = "Amiga 1200";
  e1.address = "88 Elm Street Apt 4";
  e1.location = "Oshawa, On";
  e1.zipcode = "l1h 7k5";
  e1.password = "OWL4EVER";
  e1.phone = "000-555-0199";
  e1.birth_date = "11/30/72";
  e1.last_on = support::utc_midnight32(1995, 6, 2);
  e1.first_on = support::utc_midnight32(1994, 2, 17);
  e1.logons = 211;
  e1.uploads = 12;
  e1.upload_bytes = 950u * 1024u;
  e1.downloads = 230;
  e1.download_bytes = 18422u * 1024u;
  e1.level = 30;
  e1.exemptions = letters("T");
  e1.restrictions = letters("LX");
  e1.rows = 50;
  e1.sex = 'M';

  // Notes, comments and the option bits of the two.
  T::expected_sample_notes(e0, e1);

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.alias = "Loud Mouth";
  e2.real_name = "Pat Smith";
  e2.handle = "Loud Mouth";
  e2.computer = "Pc Clone";
  T::no_notes(e2);
  e2.location = "Whitby, On";
  e2.password = "X";
  e2.phone = "";  // eight digits
  e2.last_on = support::utc_midnight32(1995, 5, 30);
  e2.first_on = e2.last_on;
  e2.logons = 2;
  e2.level = 5;
  e2.exemptions = letters("T");
  e2.restrictions = letters("X");
  e2.rows = 24;
  e2.sex = 'M';
  e2.misc = kFixedMisc | kByte14ZeroBit;

  support::expect_output(out.files, {e0, e1, e2}, {"Mary Ellen Walsh", "David Kowalski", "Pat Smith"});
}

TYPED_TEST_P(TelegardCases, OptionBytesFollowTheBitTable) {
  using T = TestFixture;
  using User = typename T::User;
  const std::vector<OptionCase> cases = T::option_cases();

  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "DT";
  cfg.restrictions = "LCWPEX";

  support::UserBatch<User> batch = T::batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Case " + std::to_string(k);
    User user = T::named(name);
    user.patches = cases[k].bytes;
    ExpectedUser e = T::named_expected(cfg, name);
    e.misc |= cases[k].misc_added;
    if (cases[k].byte14_set) e.misc &= ~kByte14ZeroBit;
    e.exemptions = letters(cases[k].exemptions);
    e.restrictions = letters(cases[k].restrictions);
    batch.add(user, e, name, cases[k].what);
  }

  support::expect_batch_written(T::convert(dir, T::user_lst(batch.users), cfg), batch);
}

struct PhoneCase {
  const char* what;
  std::string text;       // the stored text; its length is the length byte
  std::string room_rest;  // what the room holds from the end of the text on
  std::string expected;
};

TYPED_TEST_P(TelegardCases, TelephoneScansTheStoredRoomWithAnEndMark) {
  using T = TestFixture;
  using User = typename T::User;
  const std::vector<PhoneCase> cases = {
      {"ten digits", "5551234567", "", "555-123-4567"},
      {"ten digits with hyphens filling the room", "555-123-4567", "", "555-123-4567"},
      {"seven digits", "555-1234", "", "000-555-1234"},
      {"length 13 beyond the room: nine digits in the room", "(555)123-4567", "", ""},
      {"eight digits", "(905)555-01", "", ""},
      {"eleven digits", "15551234567", "", ""},
      {"empty text, empty room", "", "", ""},
      {"the byte at the end mark never counts", "555123", "94567", "555-123-4567"},
      {"digits behind the end mark count", "555", "X1234", "000-555-1234"},
      {"digits behind the end mark make eleven", "5551234567", "89", ""},
      {"eleven characters: the end mark is the room's last byte", "555-123-456", "7", ""},
      {"twelve characters: no end mark", "555-123-4567", "", "555-123-4567"},
      {"empty text: the room behind position 0 counts", "", "95551234", "000-555-1234"},
  };

  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<User> batch = T::batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Phone " + std::to_string(k);
    User user = T::named(name);
    user.phone = cases[k].text;
    user.phone_room_rest = cases[k].room_rest;
    ExpectedUser e = T::named_expected(cfg, name);
    e.phone = cases[k].expected;
    batch.add(user, e, name, cases[k].what);
  }

  support::expect_batch_written(T::convert(dir, T::user_lst(batch.users), cfg), batch);
}

struct DateCase {
  const char* text;
  int32_t time;
};

TYPED_TEST_P(TelegardCases, DatesEmptyOrZeroGiveNoDate) {
  using T = TestFixture;
  using User = typename T::User;
  const std::vector<DateCase> cases = {
      {"", 0},
      {"00/00/00", 0},
      {"06/15/93", support::utc_midnight32(1993, 6, 15)},
      {"02/29/92", support::utc_midnight32(1992, 2, 29)},
      {"12/31/99", support::utc_midnight32(1999, 12, 31)},
      {"01/02/70", 86400},
      // Eight blanks read as month 0, day 0 of 1900, a day before 1901 that has no 32-bit time.
      {"        ", 0},
  };

  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<User> batch = T::batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // last_on and first_on from the case; first_on the next case's text, to keep them apart.
    const DateCase& last = cases[k];
    const DateCase& first = cases[(k + 1) % cases.size()];
    const std::string name = "Dates " + std::to_string(k);
    User user = T::named(name);
    user.last_on = last.text;
    user.first_on = first.text;
    ExpectedUser e = T::named_expected(cfg, name);
    e.last_on = last.time;
    e.first_on = first.time;
    batch.add(user, e, name, std::string("last-logon text \"") + last.text + "\"");
  }

  support::expect_batch_written(T::convert(dir, T::user_lst(batch.users), cfg), batch);
}

TYPED_TEST_P(TelegardCases, InactiveAndUndatedUsersAreLeftOut) {
  using T = TestFixture;
  using User = typename T::User;
  support::ScratchDir dir;
  const Cfg cfg = support::with_recent_limit(Cfg{});
  const std::vector<User> users =
      support::dated_users(support::recent_pair_users(false), T::named, &User::last_on);
  support::expect_only_the_recent_pair(T::convert(dir, T::user_lst(users), cfg), T::console(), cfg,
                                       T::named_expected(cfg, "Recent One"),
                                       T::named_expected(cfg, "Recent Two"));
}

TYPED_TEST_P(TelegardCases, SecurityLevelByteAndTheLevelRule) {
  using T = TestFixture;
  using User = typename T::User;
  const std::vector<support::LevelRuleCase<uint8_t>> cases = {
      {"0", 0, {7, 200, 0, 89, 90, 12, 255}, {99, 89, 0, 89, 89, 12, 89}},
      {"20", 20, {7, 200, 0, 89, 90, 12, 255}, {99, 20, 20, 20, 20, 20, 20}},
  };
  support::expect_level_rule<User>(
      T::console(), Cfg{}, cases, "Level ", T::named, T::named_expected,
      [](const support::ScratchDir& dir, const std::vector<User>& users, const Cfg& cfg) {
        return T::convert(dir, T::user_lst(users), cfg);
      });
}

struct CountCase {
  const char* what;
  std::vector<uint8_t> user_lst;
  int64_t count;  // shown as "users to convert"
  std::vector<std::string> converted;
};

TYPED_TEST_P(TelegardCases, CountsFileRecordsLessRecordZero) {
  using T = TestFixture;
  const std::vector<CountCase> cases = {
      {"only record 0", T::user_lst({}), 0, {}},
      {"an empty file", {}, -1, {}},
      {"shorter than record 0", std::vector<uint8_t>(1000, 0x41), -1, {}},
      {"a partial record at the end", T::user_lst({T::named("First"), T::named("Second")}, T::record0(), 100),
       2, {"First", "Second"}},
      {"one byte short of a third user",
       T::user_lst({T::named("First"), T::named("Second")}, T::record0(), 2088), 2, {"First", "Second"}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    Cfg cfg;
    // Output of an earlier run, which every run that takes a user replaces.
    support::write_file(dir.file("USER.DAT"), std::string(834 * 3, 'U'));
    support::write_file(dir.file("NAME.DAT"), std::string(27 * 3, 'N'));
    const support::Conversion out = T::convert(dir, c.user_lst, cfg);
    // A run that takes no user replaces nothing and ends with status 1.
    ASSERT_EQ(out.run.exit_status, c.converted.empty() ? 1 : 0) << support::describe(out.run);
    EXPECT_TRUE(
        support::bytes_equal(support::full_run(T::console(), cfg.shown(), c.count, 0, false), out.run.out));
    if (c.converted.empty()) {
      // No user taken: the old pair stays as it was.
      EXPECT_EQ(out.files.user_dat, std::string(834 * 3, 'U')) << "USER.DAT replaced";
      EXPECT_EQ(out.files.name_dat, std::string(27 * 3, 'N')) << "NAME.DAT replaced";
      continue;
    }
    std::vector<ExpectedUser> expected;
    for (const std::string& name : c.converted) expected.push_back(T::named_expected(cfg, name));
    support::make_sysop(expected[0]);
    support::expect_output(out.files, expected, c.converted);
  }
}

TYPED_TEST_P(TelegardCases, MissingConfigurationEndsTheRunBeforeAnything) {
  using T = TestFixture;
  support::ScratchDir dir;
  support::expect_missing_config_run(T::console(), dir, "USER.LST", T::user_lst({T::named("Someone")}));
}

TYPED_TEST_P(TelegardCases, MissingUserFileEndsTheRunAfterTheDefaults) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "B";
  support::expect_missing_source_run(T::console(), dir, cfg, cfg.shown(), "USER.LST");
}

TYPED_TEST_P(TelegardCases, TextsCountersAndNumbersAtTheirEdges) {
  using T = TestFixture;
  using User = typename T::User;
  support::ScratchDir dir;
  Cfg cfg;

  const std::string long_name = "abcdefghij klmnopqrst uvwxyzabcdef";  // 34 characters
  const std::string note39 = "123456789 123456789 123456789 123456789";

  User sysop = T::named("Sysop");

  User long_texts;
  long_texts.user_name = long_name;
  long_texts.real_name = "o'brien-SMITH jr";
  long_texts.address = "  two  spaces";
  long_texts.password = "abcdefghijklmnopqrst";
  long_texts.user_note = note39;
  long_texts.sex = 'F';
  long_texts.rows = -1;
  long_texts.level = 0;
  // The version's notes at the edges of their rooms, one with a length byte beyond its capacity.
  T::edge_notes(long_texts);

  User counters = T::named("Counters");
  counters.upload_kb = 4194304;  // 2^22 KB: 2^32 bytes wrap to 0
  counters.download_kb = 4194305;
  counters.uploads = 65535;
  counters.downloads = 40000;
  counters.logons = 65535;

  User wrap = T::named("Wrap");
  wrap.upload_kb = 0xffffffff;
  wrap.download_kb = 1;
  wrap.rows = 127;
  wrap.sex = 'X';

  const support::Conversion out = T::convert(dir, T::user_lst({sysop, long_texts, counters, wrap}), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  ExpectedUser e0 = T::named_expected(cfg, "Sysop");
  support::make_sysop(e0);

  ExpectedUser e1 = T::zero_user(cfg);
  // The alias keeps 25 characters and the handle 8 (the image builder cuts them); NAME.DAT
  // holds the real name.
  e1.alias = "Abcdefghij Klmnopqrst Uvwxyzabcdef";
  e1.handle = e1.alias;
  e1.real_name = "O'brien-smith Jr";
  e1.address = "  Two  Spaces";
  e1.password = "ABCDEFGHIJKLMNOPQRST";
  T::expected_edge_notes(e1, note39);
  e1.sex = 'F';
  e1.rows = -1;

  ExpectedUser e2 = T::named_expected(cfg, "Counters");
  e2.upload_bytes = 0;
  e2.download_bytes = 1024;
  e2.uploads = 65535;
  e2.downloads = 40000;
  e2.logons = 65535;

  ExpectedUser e3 = T::named_expected(cfg, "Wrap");
  e3.upload_bytes = 0xfffffc00u;
  e3.download_bytes = 1024;
  e3.rows = 127;
  e3.sex = 'X';

  support::expect_output(out.files, {e0, e1, e2, e3}, {"Sysop", "O'brien-smith Jr", "Counters", "Wrap"});
}

TYPED_TEST_P(TelegardCases, WritesUnderTheGivenPath) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg;
  support::expect_run_under_doda(T::console(), dir, "USER.LST", T::user_lst({T::named("Only One")}), cfg,
                                 "DODA", T::named_expected(cfg, "Only One"));
}

// A damaged file: after file record 0 and a plain first user, a record whose every byte is 0xFF
// and then half a record of them. Every length byte (255) is cut at its field's capacity, so each
// text is its whole room of 0xFF bytes (which have no case); the dates hold no digits and give no
// time; the telephone room holds no digit; every option byte is set. The half record is no user.
TYPED_TEST_P(TelegardCases, RecordOfAllFfBytesEndsCleanly) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "T";
  cfg.restrictions = "X";

  std::vector<uint8_t> user_lst = T::user_lst({T::named("Sysop")});
  user_lst.insert(user_lst.end(), fixtures::kTelegardRecordSize + fixtures::kTelegardRecordSize / 2, 0xff);

  const support::Conversion out = T::convert(dir, user_lst, cfg);
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, T::console(), cfg.shown(), 2));

  ExpectedUser e0 = T::named_expected(cfg, "Sysop");
  support::make_sysop(e0);

  const auto ff = [](std::size_t n) { return std::string(n, '\xff'); };
  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = ff(36);
  e1.handle = ff(36);
  e1.real_name = ff(36);
  e1.address = ff(30);
  e1.location = ff(30);
  e1.zipcode = ff(10);
  e1.password = ff(20);
  e1.birth_date = ff(8);
  e1.computer = ff(30);
  e1.phone = "";
  e1.sex = 0xff;
  e1.rows = -1;
  e1.level = 89;  // 255 from the source, default main level 0
  e1.uploads = 65535;
  e1.downloads = 65535;
  e1.logons = 65535;
  e1.upload_bytes = 0xfffffc00u;  // 0xffffffff KB x 1024, 32 bits
  e1.download_bytes = 0xfffffc00u;
  e1.exemptions = letters("DPT");
  e1.restrictions = letters("CELPWX");
  // The common run's bits; byte 14 is not 0, so 0x80 stays clear.
  e1.misc = kFixedMisc | 0x40 | 0x01 | 0x10 | 0x02 | 0x04;
  T::expected_all_ff_notes(e1);

  support::expect_output(out.files, {e0, e1}, {"Sysop", ff(36)});
}

REGISTER_TYPED_TEST_SUITE_P(TelegardCases, ConvertsEveryUserAfterFileRecordZero, OptionBytesFollowTheBitTable,
                            TelephoneScansTheStoredRoomWithAnEndMark, DatesEmptyOrZeroGiveNoDate,
                            RecordOfAllFfBytesEndsCleanly,
                            InactiveAndUndatedUsersAreLeftOut, SecurityLevelByteAndTheLevelRule,
                            CountsFileRecordsLessRecordZero, MissingConfigurationEndsTheRunBeforeAnything,
                            MissingUserFileEndsTheRunAfterTheDefaults, TextsCountersAndNumbersAtTheirEdges,
                            WritesUnderTheGivenPath);

}  // namespace telegard_cases
