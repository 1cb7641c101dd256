// The end-to-end tests that VASKOLD (TriBBS 5.xx) and YARLOCK (TriBBS 3.xx) share: USERS.DAT
// files made by the fixture builder, converted in a scratch directory with Enter piped in;
// USER.DAT, NAME.DAT and the console compared byte for byte. Both versions keep the same record
// and convert it the same way but for the alias: 5.xx has its own alias field at offset 200,
// 3.xx takes the user name as alias. NAME.DAT holds the user name in both. Every test is written
// once here and run for each program.
//
// A program's test file gives a struct with what differs and instantiates the suite for it:
//
//   static constexpr const char* kName;           program name
//   static std::string alias(const std::string& user_name, const std::string& alias_field);
//                                                 the alias written, from the capitalised
//                                                 user name and alias field
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Vaskold, TribbsCases, VaskoldProgram);
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builders/tribbs.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/phone_cases.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace tribbs_cases {

using fixtures::TribbsUser;
using support::ExpectedUser;
using support::letters;

// Added to misc for every user.
inline constexpr uint32_t kFixedMisc = 0x2 | 0x4 | 0x10 | 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;
static_assert(kFixedMisc == 0x36916);

using Cfg = support::ConfigLines;

template <typename Program>
class TribbsCases : public ::testing::Test, public Program {
 public:
  static const support::ConsoleProgram& console() {
    return support::console_of(Program::kName);
  }

  static support::Conversion convert(const support::ScratchDir& dir, const std::vector<TribbsUser>& users,
                                     const Cfg& cfg, const std::string& source_name = "USERS.DAT") {
    return support::convert(Program::kName, dir, source_name, fixtures::tribbs_users_file(users), cfg);
  }

  // A user with only a name and an alias field, level 0; every byte outside the fields is 'G',
  // which a reader that strayed into the gaps would show.
  static TribbsUser named(const std::string& name) {
    TribbsUser user;
    user.user_name = name;
    user.alias = "Alias " + name;
    user.level = 0;
    user.gap_byte = 'G';
    return user;
  }

  // What named(name) becomes, before the first-record rule: empty texts and dates (the empty
  // date text reads as a day of 1899, which has no 32-bit time), sex byte 0, the fixed misc bits.
  static ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
    ExpectedUser user = support::standard_user(cfg.expected());
    user.real_name = name;
    user.alias = Program::alias(name, "Alias " + name);
    user.sex = 0x00;
    user.misc = kFixedMisc;
    return user;
  }

  // One user per case after a plain first user, who becomes the system operator's record.
  static support::UserBatch<TribbsUser> batch_after_sysop(const Cfg& cfg) {
    return support::batch_after_sysop(named("Sysop"), named_expected(cfg, "Sysop"), "Sysop");
  }

  static void convert_batch(const support::UserBatch<TribbsUser>& batch, const Cfg& cfg) {
    support::ScratchDir dir;
    support::expect_batch_run(convert(dir, batch.users, cfg), console(), cfg.shown(), batch);
  }
};

TYPED_TEST_SUITE_P(TribbsCases);

TYPED_TEST_P(TribbsCases, ConvertsEveryFieldOfEveryUser) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "abc";
  cfg.flag_set2 = "A";
  cfg.flag_set4 = "Z";
  cfg.exemptions = "T";
  cfg.restrictions = "X";
  cfg.option = "3";

  TribbsUser sysop;
  sysop.user_name = "GRETA LINDQVIST";
  sysop.password = "northwind";
  sysop.city = "duluth, mn";
  sysop.phone = "218-555-0110";
  sysop.birth_date = "03/08/58";
  sysop.first_on = "10/01/91";
  sysop.last_on = "06/20/95";
  sysop.level = 255;
  sysop.logons = 2210;
  sysop.option1 = 1;
  sysop.option3 = 1;
  sysop.uploads = 410;
  sysop.downloads = 96;
  sysop.upload_kb = 61000;
  sysop.download_kb = 5120;
  sysop.alias = "the skipper";

  TribbsUser caller;
  caller.user_name = "tom o'HARA";
  caller.password = "Shamrock7";
  caller.city = "superior, wi";
  caller.phone = "5550199";
  caller.birth_date = "07/04/70";
  caller.first_on = "01/15/94";
  caller.last_on = "06/18/95";
  caller.level = 30;
  caller.logons = 340;
  caller.option2 = 1;
  caller.uploads = 22;
  caller.downloads = 180;
  caller.upload_kb = 800;
  caller.download_kb = 14000;
  caller.expire = "12/31/96";
  caller.alias = "IRISH";
  caller.gap_byte = 0xff;

  // No alias in the field; a telephone with eight digits among its first 12 bytes.
  TribbsUser quiet;
  quiet.user_name = "ANNA BERG";
  quiet.password = "x";
  quiet.city = "ely, mn";
  quiet.phone = "(218) 555-0123";
  quiet.first_on = "02/02/92";
  quiet.last_on = "03/03/92";
  quiet.level = 5;
  quiet.logons = 3;

  // The lower-case spelling on disk: the count opens USERS.DAT, the reader users.dat.
  const support::Conversion out = T::convert(dir, {sysop, caller, quiet}, cfg, "users.dat");
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, T::console(), cfg.shown(), 3));

  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.real_name = "Greta Lindqvist";
  e0.alias = T::alias(e0.real_name, "The Skipper");
  e0.location = "Duluth, Mn";
  e0.password = "NORTHWIND";  // the slot keeps NORTHWIN
  e0.phone = "218-555-0110";
  e0.birth_date = "03/08/58";
  e0.first_on = support::utc_midnight32(1991, 10, 1);
  e0.last_on = support::utc_midnight32(1995, 6, 20);
  e0.logons = 2210;
  e0.uploads = 410;
  e0.downloads = 96;
  e0.upload_bytes = 61000u * 1024u;
  e0.download_bytes = 5120u * 1024u;
  e0.sex = 0x00;
  e0.misc = kFixedMisc | 0x80 | 0x01;
  support::make_sysop(e0);

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.real_name = "Tom O'hara";
  e1.alias = T::alias(e1.real_name, "Irish");
  e1.location = "Superior, Wi";
  e1.password = "SHAMROCK7";
  e1.phone = "000-555-0199";
  e1.birth_date = "07/04/70";
  e1.first_on = support::utc_midnight32(1994, 1, 15);
  e1.last_on = support::utc_midnight32(1995, 6, 18);
  e1.expire = support::utc_midnight32(1996, 12, 31);
  e1.logons = 340;
  e1.uploads = 22;
  e1.downloads = 180;
  e1.upload_bytes = 800u * 1024u;
  e1.download_bytes = 14000u * 1024u;
  e1.level = 30;
  e1.sex = 0x00;
  e1.misc = kFixedMisc | 0x40;

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.real_name = "Anna Berg";
  e2.alias = T::alias(e2.real_name, "");
  e2.location = "Ely, Mn";
  e2.password = "X";
  e2.first_on = support::utc_midnight32(1992, 2, 2);
  e2.last_on = support::utc_midnight32(1992, 3, 3);
  e2.logons = 3;
  e2.level = 5;
  e2.sex = 0x00;
  e2.misc = kFixedMisc;

  // NAME.DAT holds the user name, whatever the alias.
  support::expect_output(out.files, {e0, e1, e2}, {"Greta Lindqvist", "Tom O'hara", "Anna Berg"});
}

struct OptionCase {
  const char* what;
  uint16_t word1, word2, word3;
  uint8_t gap_byte;
  uint32_t misc_added;
};

TYPED_TEST_P(TribbsCases, OptionWordsFollowTheBitTable) {
  using T = TestFixture;
  const std::vector<OptionCase> cases = {
      {"every option word 0", 0, 0, 0, 'G', 0},
      {"every option word 0, every other byte 0xff", 0, 0, 0, 0xff, 0},
      {"word 1 = 1", 1, 0, 0, 'G', 0x80},
      {"word 1 = 0xffff", 0xffff, 0, 0, 'G', 0x80},
      {"word 1 with only its high byte set", 0x0100, 0, 0, 'G', 0x80},
      {"word 2 = 1", 0, 1, 0, 'G', 0x40},
      {"word 2 = 0x8000", 0, 0x8000, 0, 'G', 0x40},
      {"word 3 = 1", 0, 0, 1, 'G', 0x01},
      {"word 3 = 0xffff", 0, 0, 0xffff, 'G', 0x01},
      {"words 1 and 3", 7, 0, 9, 'G', 0x81},
      {"all three words", 1, 1, 1, 'G', 0xc1},
  };
  Cfg cfg;
  support::UserBatch<TribbsUser> batch = T::batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Case " + std::to_string(k);
    TribbsUser user = T::named(name);
    user.option1 = cases[k].word1;
    user.option2 = cases[k].word2;
    user.option3 = cases[k].word3;
    user.gap_byte = cases[k].gap_byte;
    ExpectedUser e = T::named_expected(cfg, name);
    e.misc |= cases[k].misc_added;
    batch.add(user, e, name, cases[k].what);
  }
  T::convert_batch(batch, cfg);
}

struct PhoneCase {
  std::string what;
  std::string text;
  support::BytePatches bytes;  // record offsets; the field is 78 to 90
  std::string expected;
};

TYPED_TEST_P(TribbsCases, TelephoneTakesTheDigitsOfItsFirstTwelveBytes) {
  using T = TestFixture;
  std::vector<PhoneCase> cases;
  for (const support::PhoneScanCase& c : support::phone_scan_cases(13)) {
    cases.push_back({c.what, c.text, {}, c.expected});
  }
  cases.insert(cases.end(), {
      {"ten digits with hyphens", "212-555-1234", {}, "212-555-1234"},
      {"ten digits alone", "2125551234", {}, "212-555-1234"},
      {"ten digits with blanks", "212 555 1234", {}, "212-555-1234"},
      {"seven digits alone", "5551234", {}, "000-555-1234"},
      {"parentheses: eight digits among the first 12 bytes", "(212) 555-1234", {}, ""},
      {"13 digits fill the field: twelve are scanned", "2125551234567", {}, ""},
      {"13 characters: the 13th is not scanned", "212-555-12345", {}, "212-555-1234"},
      {"eleven digits alone", "12125551234", {}, ""},
      {"nine digits", "212555123", {}, ""},
      {"digits after the text's end do not count", "555", {{82, '1'}, {83, '2'}, {84, '3'}, {85, '4'}}, ""},
  });
  Cfg cfg;
  support::UserBatch<TribbsUser> batch = T::batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Phone " + std::to_string(k);
    TribbsUser user = T::named(name);
    user.phone = cases[k].text;
    user.patches = cases[k].bytes;
    ExpectedUser e = T::named_expected(cfg, name);
    e.phone = cases[k].expected;
    batch.add(user, e, name, cases[k].what);
  }
  T::convert_batch(batch, cfg);
}

struct DateCase {
  const char* text;
  int32_t time;
};

TYPED_TEST_P(TribbsCases, DatesBecomeLocalMidnightsAndTheBirthDateStaysText) {
  using T = TestFixture;
  const std::vector<DateCase> cases = {
      {"00/00/00", 0},
      {"06/15/93", support::utc_midnight32(1993, 6, 15)},
      {"02/29/92", support::utc_midnight32(1992, 2, 29)},
      {"12/31/99", support::utc_midnight32(1999, 12, 31)},
      {"01/02/70", 86400},
      {"01/01/05", support::utc_midnight32(1905, 1, 1)},  // before 1970: negative
      {"03/00/95", support::utc_midnight32(1995, 2, 28)},  // day 0: the day before the 1st
      // The empty text reads as day 0 of month 0 of 1900, which has no 32-bit time.
      {"", 0},
      // Nine characters fill the field without a NUL: all of them count, a year 126 is 2026.
      {"01/02/126", support::utc_midnight32(2026, 1, 2)},
  };
  Cfg cfg;
  support::UserBatch<TribbsUser> batch = T::batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // last-logon from the case; first-logon and expiry from the next two, to keep them apart.
    const DateCase& last = cases[k];
    const DateCase& first = cases[(k + 1) % cases.size()];
    const DateCase& expire = cases[(k + 2) % cases.size()];
    const std::string name = "Dates " + std::to_string(k);
    TribbsUser user = T::named(name);
    user.last_on = last.text;
    user.first_on = first.text;
    user.expire = expire.text;
    user.birth_date = last.text;
    ExpectedUser e = T::named_expected(cfg, name);
    e.last_on = last.time;
    e.first_on = first.time;
    e.expire = expire.time;
    e.birth_date = last.text;  // unchanged; the slot keeps 8 characters
    batch.add(user, e, name, std::string("last-logon text \"") + last.text + "\"");
  }
  T::convert_batch(batch, cfg);
}

TYPED_TEST_P(TribbsCases, InactiveAndUndatedUsersAreLeftOut) {
  using T = TestFixture;
  support::ScratchDir dir;
  const Cfg cfg = support::with_recent_limit(Cfg{});
  // The first user is passed over, so the second becomes the system operator's record.
  const std::vector<TribbsUser> users =
      support::dated_users(support::recent_pair_users(true), T::named, &TribbsUser::last_on);
  support::expect_only_the_recent_pair(T::convert(dir, users, cfg), T::console(), cfg,
                                       T::named_expected(cfg, "Recent One"),
                                       T::named_expected(cfg, "Recent Two"));
}

TYPED_TEST_P(TribbsCases, SecurityLevelAndTheLevelRule) {
  using T = TestFixture;
  const std::vector<int16_t> levels = {7, 200, 0, 89, 90, 12, -5, 32767, -32768};
  // dec(2) of the stored level: -32768 keeps "-3".
  const std::vector<support::LevelRuleCase<int16_t>> cases = {
      {"0", 0, levels, {99, 89, 0, 89, 89, 12, -5, 89, -32768}},
      {"20", 20, levels, {99, 20, 20, 20, 20, 20, 20, 20, 20}},
      {"90", 90, levels, {99, 89, 89, 89, 89, 89, 89, 89, 89}},
      {"95", 89, levels, {99, 89, 89, 89, 89, 89, 89, 89, 89}},
  };
  support::expect_level_rule<TribbsUser>(
      T::console(), Cfg{}, cases, "Level ", T::named, T::named_expected,
      [](const support::ScratchDir& dir, const std::vector<TribbsUser>& users, const Cfg& cfg) {
        return T::convert(dir, users, cfg);
      });
}

struct CountCase {
  const char* what;
  std::vector<TribbsUser> users;
  std::size_t tail;  // bytes of an incomplete record after them
  int64_t count;     // shown as "users to convert"
};

TYPED_TEST_P(TribbsCases, CountsWholeRecordsOnly) {
  using T = TestFixture;
  const std::vector<CountCase> cases = {
      {"an empty file", {}, 0, 0},
      {"one byte short of a record", {}, 255, 0},
      {"a partial record at the end", {T::named("First"), T::named("Second")}, 100, 2},
      {"one byte short of a third user", {T::named("First"), T::named("Second")}, 255, 2},
      {"whole records", {T::named("First"), T::named("Second")}, 0, 2},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    Cfg cfg;
    // Output of an earlier run, which every run that takes a user replaces.
    support::write_file(dir.file("USER.DAT"), std::string(834 * 3, 'U'));
    support::write_file(dir.file("NAME.DAT"), std::string(27 * 3, 'N'));
    support::write_file(dir.file("USERS.DAT"), fixtures::tribbs_users_file(c.users, c.tail));
    support::write_config(dir, T::kName, cfg);
    const support::RunResult run = support::run_with_enter(T::kName, dir);
    ASSERT_NO_FATAL_FAILURE(support::expect_full_run(run, T::console(), cfg.shown(), c.count));
    const support::OutputFiles files = support::read_output(dir.path());
    if (c.users.empty()) {
      // No user taken: the old pair stays as it was.
      EXPECT_EQ(files.user_dat, std::string(834 * 3, 'U')) << "USER.DAT replaced";
      EXPECT_EQ(files.name_dat, std::string(27 * 3, 'N')) << "NAME.DAT replaced";
      continue;
    }
    std::vector<ExpectedUser> expected;
    std::vector<std::string> names;
    for (const TribbsUser& user : c.users) {
      expected.push_back(T::named_expected(cfg, user.user_name));
      names.push_back(user.user_name);
    }
    support::make_sysop(expected[0]);
    support::expect_output(files, expected, names);
  }
}

TYPED_TEST_P(TribbsCases, ConvertsNoMoreThan9000Users) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg;
  std::vector<TribbsUser> users;
  std::vector<ExpectedUser> expected;
  std::vector<std::string> names;
  for (int k = 0; k < 9001; ++k) {
    const std::string name = "User " + std::to_string(k);
    users.push_back(T::named(name));
    if (k < 9000) {
      expected.push_back(T::named_expected(cfg, name));
      names.push_back(name);
    }
  }
  support::make_sysop(expected[0]);
  const support::Conversion out = T::convert(dir, users, cfg);
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, T::console(), cfg.shown(), 9000));
  support::expect_output(out.files, expected, names);
}

TYPED_TEST_P(TribbsCases, MissingConfigurationEndsTheRunBeforeAnything) {
  using T = TestFixture;
  support::ScratchDir dir;
  support::expect_missing_config_run(T::console(), dir, "USERS.DAT",
                                     fixtures::tribbs_users_file({T::named("Someone")}));
}

TYPED_TEST_P(TribbsCases, MissingUserFileEndsTheRunAfterTheDefaults) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "B";
  cfg.days = "30";
  support::expect_missing_source_run(T::console(), dir, cfg, cfg.shown(), "USERS.DAT");
}

TYPED_TEST_P(TribbsCases, TextsAreUntrimmedAndCountersKeepTheirBits) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg;

  const std::string full31 = "abcdefghij klmnopqrst uvwxyzabc";  // 31 characters, no NUL
  ASSERT_EQ(full31.size(), 31u);
  const std::string full31_caps = "Abcdefghij Klmnopqrst Uvwxyzabc";

  TribbsUser blanks = T::named("trailing blanks  ");
  blanks.city = "  two  spaces  ";
  blanks.alias = "spaced alias   ";

  // Every text as long as its field, so that no NUL ends it: each stops at its width.
  TribbsUser full = T::named(full31);
  full.password = "abcdefghijklmnop";
  full.city = full31;
  full.alias = full31;
  full.gap_byte = 'G';

  TribbsUser counters = T::named("Counters");
  counters.uploads = 123456;           // written as its first 5 characters
  counters.downloads = 0x80000000u;    // 2^31: the signed count -2147483648
  counters.upload_kb = 4194304;        // 2^22 KB: 2^32 bytes wrap to 0
  counters.download_kb = 4194305;
  counters.logons = 65535;

  TribbsUser wrap = T::named("Wrap");
  wrap.uploads = 0xffffffffu;  // -1
  wrap.downloads = 99999;
  wrap.upload_kb = 0xffffffffu;
  wrap.download_kb = 1;
  wrap.logons = 40000;

  const support::Conversion out = T::convert(dir, {T::named("Sysop"), blanks, full, counters, wrap}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  ExpectedUser e0 = T::named_expected(cfg, "Sysop");
  support::make_sysop(e0);

  ExpectedUser e1 = T::named_expected(cfg, "Trailing Blanks  ");
  e1.alias = T::alias("Trailing Blanks  ", "Spaced Alias   ");
  e1.location = "  Two  Spaces  ";

  ExpectedUser e2 = T::named_expected(cfg, full31_caps);
  e2.alias = T::alias(full31_caps, full31_caps);
  e2.password = "ABCDEFGHIJKLMNOP";
  e2.location = full31_caps;

  ExpectedUser e3 = T::named_expected(cfg, "Counters");
  e3.uploads = 123456;
  e3.downloads = -2147483648LL;
  e3.upload_bytes = 0;
  e3.download_bytes = 1024;
  e3.logons = 65535;

  ExpectedUser e4 = T::named_expected(cfg, "Wrap");
  e4.uploads = -1;
  e4.downloads = 99999;
  e4.upload_bytes = 0xfffffc00u;
  e4.download_bytes = 1024;
  e4.logons = 40000;

  support::expect_output(out.files, {e0, e1, e2, e3, e4},
                         {"Sysop", "Trailing Blanks  ", full31_caps, "Counters", "Wrap"});
}

TYPED_TEST_P(TribbsCases, WritesUnderTheGivenPath) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg;
  ASSERT_NO_FATAL_FAILURE(support::expect_run_under_doda(
      T::console(), dir, "USERS.DAT", fixtures::tribbs_users_file({T::named("Only One")}), cfg, "DODA",
      T::named_expected(cfg, "Only One")));
  EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
}

// The reader opens "users.dat" for every user: when that name cannot be opened (here a link to
// nothing beside the real USERS.DAT that the count opens), nothing is read, and each record is
// written as the reset left it but for the fixed misc bits and the sex byte 0.
TYPED_TEST_P(TribbsCases, UserFileThatCannotBeOpenedInTheLoopGivesResetRecords) {
  using T = TestFixture;
  SKIP_FOR_WINDOWS_PROGRAMS("two names that differ only in case cannot share a Windows directory");
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set2 = "K";
  support::write_file(dir.file("USERS.DAT"), fixtures::tribbs_users_file({T::named("First"), T::named("Second")}));
  std::filesystem::create_symlink(dir.file("no-such-file"), dir.file("users.dat"));
  support::write_config(dir, T::kName, cfg);
  const support::RunResult run = support::run_with_enter(T::kName, dir);
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(run, T::console(), cfg.shown(), 2));

  ExpectedUser reset = support::standard_user(cfg.expected());
  reset.sex = 0x00;
  reset.misc = kFixedMisc;
  ExpectedUser sysop = reset;
  support::make_sysop(sysop);
  support::expect_output(support::read_output(dir.path()), {sysop, reset}, {"", ""});
}

REGISTER_TYPED_TEST_SUITE_P(TribbsCases, ConvertsEveryFieldOfEveryUser, OptionWordsFollowTheBitTable,
                            TelephoneTakesTheDigitsOfItsFirstTwelveBytes,
                            DatesBecomeLocalMidnightsAndTheBirthDateStaysText,
                            InactiveAndUndatedUsersAreLeftOut, SecurityLevelAndTheLevelRule,
                            CountsWholeRecordsOnly, ConvertsNoMoreThan9000Users,
                            MissingConfigurationEndsTheRunBeforeAnything,
                            MissingUserFileEndsTheRunAfterTheDefaults,
                            TextsAreUntrimmedAndCountersKeepTheirBits, WritesUnderTheGivenPath,
                            UserFileThatCannotBeOpenedInTheLoopGivesResetRecords);

}  // namespace tribbs_cases
