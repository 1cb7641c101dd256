// The end-to-end tests that PELKARN (QuickBBS 2.76), MERVOLT (SuperBBS 1.xx) and ZEBRANT (Remote
// Access 1.xx) share: all three read the same 158-byte USERS.BBS record (the last two beside a
// parallel second file), so every behaviour of that record is written once here and run for each
// program. Source files are made by the fixture builder, converted in a scratch directory with
// Enter piped in; USER.DAT, NAME.DAT and the console are compared byte for byte.
//
// A program's test file gives a struct with what differs and instantiates the suite for it:
//
//   static constexpr const char* kName;                program name
//   static const support::ConsoleProgram& console();   its console texts
//   static Cfg config();                               a configuration of its layout, all zero
//   static void write_companions(dir, users);          the second file of its users (handle = name)
//   static ExpectedUser named_expected(cfg, name);     a user with only a name (and attributes 0),
//                                                      before the first-record rule
//   static void set_level(ExpectedUser&, cfg, level);  the stored level (and transfer level)
//   static void put_phone1(ExpectedUser&, text);       where the first telephone number goes
//   static std::vector<AttributeCase> attribute_cases();
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Pelkarn, UsersBbsCases, PelkarnProgram);
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builders/users_bbs.h"
#include "support/console.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace users_bbs_cases {

using fixtures::UsersBbsUser;
using support::ExpectedUser;
using support::letters;
using Cfg = support::ConfigLines;

// One attribute byte per user and what it changes against a user whose byte is 0.
struct AttributeCase {
  const char* what;
  uint8_t attributes;
  uint32_t misc_added;
  const char* exemptions;    // expected, with the defaults of the test's configuration
  const char* restrictions;  // expected
  uint8_t sex;               // expected
};

// The three sample users of the fixture builder (users_bbs_sample_sysop, _caller and _restricted)
// as every program converts the fields of the USERS.BBS record itself: the real name (also as
// alias and handle), location, password, telephone, last logon, counters and level, on the
// standard values of `config`. Each program's test adds what it reads elsewhere or otherwise.
inline std::vector<ExpectedUser> sample_board_records(const support::ExpectedConfig& config) {
  std::vector<ExpectedUser> records(3, support::standard_user(config));
  ExpectedUser& sysop = records[0];
  sysop.alias = sysop.real_name = "Mary Ellen Walsh";
  sysop.handle = sysop.alias;
  sysop.location = "Port Perry, On";
  sysop.password = "LIGHTHOUSE";
  sysop.phone = "905-555-0100";
  sysop.last_on = support::utc_midnight32(1995, 6, 14);
  sysop.logons = 1804;
  sysop.uploads = 312;
  sysop.upload_bytes = 48213u * 1024u;
  sysop.downloads = 45;
  sysop.download_bytes = 2210u * 1024u;
  ExpectedUser& caller = records[1];
  caller.alias = caller.real_name = "David Kowalski";
  caller.handle = caller.alias;
  caller.location = "Oshawa, On";
  caller.password = "OWL4EVER";
  caller.phone = "416-555-0123";
  caller.last_on = support::utc_midnight32(1995, 6, 2);
  caller.logons = 211;
  caller.uploads = 12;
  caller.upload_bytes = 950u * 1024u;
  caller.downloads = 230;
  caller.download_bytes = 18422u * 1024u;
  caller.level = 30;
  ExpectedUser& restricted = records[2];
  restricted.alias = restricted.real_name = "Pat Smith";
  restricted.handle = restricted.alias;
  restricted.location = "Whitby, On";
  restricted.password = "X";
  restricted.last_on = support::utc_midnight32(1995, 5, 30);
  restricted.logons = 2;
  restricted.level = 5;
  return records;
}

// The configured defaults of the attribute test: every letter a table can touch is on.
inline constexpr const char* kDefaultExemptions = "DPT";
inline constexpr const char* kDefaultRestrictions = "KX";

template <typename Program>
class UsersBbsCases : public ::testing::Test, public Program {
 public:
  static UsersBbsUser named(const std::string& name) {
    UsersBbsUser user;
    user.name = name;
    return user;
  }

  // Writes USERS.BBS (with `tail` extra bytes), the program's second file and <PROGRAM>.CFG,
  // runs the program with Enter.
  static support::Conversion convert(const support::ScratchDir& dir, const std::vector<UsersBbsUser>& users,
                                     const Cfg& cfg, std::size_t tail = 0) {
    Program::write_companions(dir, users);
    return support::convert(Program::kName, dir, "USERS.BBS", fixtures::users_bbs_file(users, tail), cfg);
  }

  // One user per case after a plain first user, who becomes the system operator's record.
  static support::UserBatch<UsersBbsUser> batch_after_sysop(const Cfg& cfg) {
    return support::batch_after_sysop(named("Sysop"), Program::named_expected(cfg, "Sysop"), "Sysop");
  }
};

TYPED_TEST_SUITE_P(UsersBbsCases);

TYPED_TEST_P(UsersBbsCases, AttributeBitsFollowTheBitTable) {
  using T = TestFixture;
  Cfg cfg = T::config();
  cfg.exemptions = kDefaultExemptions;
  cfg.restrictions = kDefaultRestrictions;

  support::ScratchDir dir;
  support::UserBatch<UsersBbsUser> batch = T::batch_after_sysop(cfg);
  for (const AttributeCase& c : T::attribute_cases()) {
    const std::string name = "Attributes " + std::to_string(batch.users.size());
    UsersBbsUser user = T::named(name);
    user.attributes = c.attributes;
    ExpectedUser e = T::named_expected(cfg, name);
    e.misc |= c.misc_added;
    e.exemptions = letters(c.exemptions);
    e.restrictions = letters(c.restrictions);
    e.sex = c.sex;
    batch.add(user, e, name, c.what);
  }

  support::expect_batch_written(T::convert(dir, batch.users, cfg), batch);
}

struct PhoneCase {
  const char* what;
  std::string text;       // the stored text; its length is the length byte
  std::string room_rest;  // what the room holds from the end of the text on
  std::string expected;
};

TYPED_TEST_P(UsersBbsCases, TelephonesScanTheStoredRoomWithAnEndMark) {
  using T = TestFixture;
  const std::vector<PhoneCase> cases = {
      {"ten digits", "5551234567", "", "555-123-4567"},
      {"ten digits with slash and hyphen", "312/555-1234", "", "312-555-1234"},
      {"seven digits", "555-1234", "", "000-555-1234"},
      {"eight digits", "(312)555-12", "", ""},
      {"nine digits", "312-555-123", "", ""},
      {"length 14 beyond the room: nine digits in the room", "(312) 555-1234", "", ""},
      {"empty text, empty room", "", "", ""},
      {"the byte at the end mark never counts", "555123", "94567", "555-123-4567"},
      {"digits behind the end mark count", "555", "X1234", "000-555-1234"},
      {"digits behind the end mark make eleven", "5551234567", "89", ""},
      {"empty text: the room behind position 0 counts", "", "95551234", "000-555-1234"},
  };

  support::ScratchDir dir;
  const Cfg cfg = T::config();
  support::UserBatch<UsersBbsUser> batch = T::batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // The second number from the case, the first from the next case, to keep them apart.
    const PhoneCase& second = cases[k];
    const PhoneCase& first = cases[(k + 1) % cases.size()];
    const std::string name = "Phone " + std::to_string(k);
    UsersBbsUser user = T::named(name);
    user.phone2 = second.text;
    user.phone2_room_rest = second.room_rest;
    user.phone1 = first.text;
    user.phone1_room_rest = first.room_rest;
    ExpectedUser e = T::named_expected(cfg, name);
    e.phone = second.expected;
    T::put_phone1(e, first.expected);
    batch.add(user, e, name, second.what);
  }

  support::expect_batch_written(T::convert(dir, batch.users, cfg), batch);
}

struct LevelCase {
  const char* default_main_level;
  std::vector<uint16_t> levels;   // the users' levels; the first user is the sysop
  std::vector<int64_t> expected;  // the stored levels
};

TYPED_TEST_P(UsersBbsCases, SecurityLevelAndTheLevelRule) {
  using T = TestFixture;
  const std::vector<LevelCase> cases = {
      {"0", {7, 65535, 0, 89, 90, 12, 256}, {99, 89, 0, 89, 89, 12, 89}},
      {"30", {7, 65535, 0, 89, 90, 12, 256}, {99, 30, 30, 30, 30, 30, 30}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(std::string("default main level ") + c.default_main_level);
    support::ScratchDir dir;
    Cfg cfg = T::config();
    cfg.main_level = c.default_main_level;
    support::UserBatch<UsersBbsUser> batch;
    for (std::size_t k = 0; k < c.levels.size(); ++k) {
      const std::string name = "Level " + std::to_string(k);
      UsersBbsUser user = T::named(name);
      user.level = c.levels[k];
      ExpectedUser e = T::named_expected(cfg, name);
      if (k == 0) {
        support::make_sysop(e);
      } else {
        T::set_level(e, cfg, c.expected[k]);
      }
      batch.add(user, e, name);
    }
    ASSERT_NO_FATAL_FAILURE(
        support::expect_batch_run(T::convert(dir, batch.users, cfg), T::console(), cfg.shown(), batch));
  }
}

TYPED_TEST_P(UsersBbsCases, CountersTextsAndCapacities) {
  using T = TestFixture;
  support::ScratchDir dir;
  const Cfg cfg = T::config();

  UsersBbsUser counters = T::named("Counters");
  counters.upload_kb = 40000;
  counters.download_kb = 65535;
  counters.uploads = 65535;
  counters.downloads = 1;
  counters.logons = 65535;

  // A name beyond its capacity of 35, its length byte 39: the text stops at the room's end.
  UsersBbsUser long_texts = T::named("abcdefghij klmnopqrst uvwxyzabcd efghij");
  long_texts.city = "  two  SPACES";
  long_texts.password = "abcdefghijklmnopq";  // 17 characters: the room keeps 15

  UsersBbsUser quoted = T::named("o'brien-SMITH jr");
  quoted.password = "Mixed9case";

  const support::Conversion out = T::convert(dir, {counters, long_texts, quoted}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  ExpectedUser e0 = T::named_expected(cfg, "Counters");
  e0.upload_bytes = 40960000;
  e0.download_bytes = 67107840;
  e0.uploads = 65535;
  e0.downloads = 1;
  e0.logons = 65535;
  support::make_sysop(e0);

  const std::string cut = "Abcdefghij Klmnopqrst Uvwxyzabcd Ef";
  ExpectedUser e1 = T::named_expected(cfg, cut);
  e1.location = "  Two  Spaces";
  e1.password = "ABCDEFGHIJKLMNO";

  ExpectedUser e2 = T::named_expected(cfg, "O'brien-smith Jr");
  e2.password = "MIXED9CASE";

  support::expect_output(out.files, {e0, e1, e2}, {"Counters", cut, "O'brien-smith Jr"});
}

struct CountCase {
  const char* what;
  std::size_t users;
  std::size_t tail;
};

TYPED_TEST_P(UsersBbsCases, CountsWholeRecordsOnly) {
  using T = TestFixture;
  const std::vector<CountCase> cases = {
      {"an empty file", 0, 0},
      {"one byte short of a record", 0, 157},
      {"a partial record at the end", 2, 100},
      {"one byte short of a third user", 2, 157},
      {"exactly three records", 3, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    const Cfg cfg = T::config();
    // Output of an earlier run, which every run that takes a user replaces.
    support::write_file(dir.file("USER.DAT"), std::string(834 * 4, 'U'));
    support::write_file(dir.file("NAME.DAT"), std::string(27 * 4, 'N'));
    std::vector<UsersBbsUser> users;
    std::vector<ExpectedUser> expected;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < c.users; ++k) {
      names.push_back("User " + std::to_string(k));
      users.push_back(T::named(names.back()));
      expected.push_back(T::named_expected(cfg, names.back()));
    }
    if (!expected.empty()) support::make_sysop(expected[0]);
    const support::Conversion out = T::convert(dir, users, cfg, c.tail);
    ASSERT_NO_FATAL_FAILURE(
        support::expect_full_run(out.run, T::console(), cfg.shown(), static_cast<int64_t>(c.users)));
    if (users.empty()) {
      // No user taken: the old pair stays as it was.
      EXPECT_EQ(out.files.user_dat, std::string(834 * 4, 'U')) << "USER.DAT replaced";
      EXPECT_EQ(out.files.name_dat, std::string(27 * 4, 'N')) << "NAME.DAT replaced";
      continue;
    }
    support::expect_output(out.files, expected, names);
  }
}

TYPED_TEST_P(UsersBbsCases, InactiveAndUndatedUsersAreLeftOut) {
  using T = TestFixture;
  const support::SetClock fixed_now;
  support::ScratchDir dir;
  const Cfg cfg = support::with_recent_limit(T::config());
  const std::vector<UsersBbsUser> users =
      support::dated_users(support::recent_pair_users(false), T::named, &UsersBbsUser::last_logon);
  support::expect_only_the_recent_pair(T::convert(dir, users, cfg), T::console(), cfg,
                                       T::named_expected(cfg, "Recent One"),
                                       T::named_expected(cfg, "Recent Two"));
}

TYPED_TEST_P(UsersBbsCases, MissingConfigurationEndsTheRunBeforeAnything) {
  using T = TestFixture;
  support::ScratchDir dir;
  T::write_companions(dir, {T::named("Someone")});
  support::expect_missing_config_run(T::console(), dir, "USERS.BBS", fixtures::users_bbs_file({T::named("Someone")}));
}

TYPED_TEST_P(UsersBbsCases, MissingUserFileEndsTheRunAfterTheDefaults) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg = T::config();
  cfg.flag_set1 = "B";
  T::write_companions(dir, {T::named("Someone")});
  support::expect_missing_source_run(T::console(), dir, cfg, cfg.shown(), "USERS.BBS");
}

TYPED_TEST_P(UsersBbsCases, WritesUnderTheGivenPath) {
  using T = TestFixture;
  support::ScratchDir dir;
  dir.make_dir("doda/data/user");
  const Cfg cfg = T::config();
  T::write_companions(dir, {T::named("Only One")});
  support::write_file(dir.file("USERS.BBS"), fixtures::users_bbs_file({T::named("Only One")}));
  support::write_config(dir, T::kName, cfg);
  const support::RunResult run = support::run_with_enter(T::kName, dir, {"DODA"});
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(T::console(), cfg.shown(), 1, 0, true), run.out));
  ExpectedUser e = T::named_expected(cfg, "Only One");
  support::make_sysop(e);
  support::expect_output(support::read_output(dir.file("doda/data/user")), {e}, {"Only One"});
}

REGISTER_TYPED_TEST_SUITE_P(UsersBbsCases, AttributeBitsFollowTheBitTable,
                            TelephonesScanTheStoredRoomWithAnEndMark, SecurityLevelAndTheLevelRule,
                            CountersTextsAndCapacities, CountsWholeRecordsOnly,
                            InactiveAndUndatedUsersAreLeftOut, MissingConfigurationEndsTheRunBeforeAnything,
                            MissingUserFileEndsTheRunAfterTheDefaults, WritesUnderTheGivenPath);

}  // namespace users_bbs_cases
