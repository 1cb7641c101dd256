// The end-to-end tests that every program of the main-and-transfer configuration layout shares
// (SOLVANK, NALDOVE): the defaults screen with both levels and their wordings, the levels every
// record but the first gets, the main and transfer flag lines in flags1 and flags2, the 38 ETX
// bytes at 744 to 781 of every record, and the runs without configuration or source file. Each
// program's source file is built by its fixture; the tests are written once here.
//
// A program's test file gives a struct with what differs and instantiates the suite for it:
//
//   static const support::ConsoleProgram& console();   texts, wordings, reminder
//   static constexpr const char* kSourceName;          the source file as written to disk
//   static constexpr const char* kCountFileName;       the file as the open error names it
//   static std::vector<uint8_t> source(const std::vector<LevelUser>& users);
//                                                      a source file of users with a name and a level
//   static ExpectedUser named_expected(const Cfg&, const std::string& name);
//                                                      what such a user becomes, levels aside
//   static StoredLevels levels(uint16_t own, int64_t main_default, int64_t xfer_default);
//                                                      the level slots of every record but the first
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Solvank, MainXferCases, SolvankProgram);
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace main_xfer_cases {

using support::ExpectedUser;
using support::letters;

// Eight lines: days, main level, transfer level, main flags, transfer flags, exemptions,
// restrictions, option value.
inline support::ConfigLines main_xfer_config() {
  support::ConfigLines cfg;
  cfg.layout = support::ConfigLayout::main_xfer;
  return cfg;
}
using Cfg = support::ConfigLines;

struct LevelUser {
  std::string name;
  uint16_t level = 0;  // the source's own level, where the program reads one
};

struct StoredLevels {
  int64_t level;
  int64_t xfer_level;
};

// The system operator's record of the program: the sysop values and, for a program that gives it
// the sysop password setting (one whose Program has kSysopPasswordFromSetting), that password.
template <typename Program>
void make_program_sysop(ExpectedUser& user) {
  support::make_sysop(user);
  if constexpr (requires { Program::kSysopPasswordFromSetting; }) {
    user.password = support::kTestSysopPassword;
  }
}

template <typename Program>
class MainXferCases : public ::testing::Test, public Program {};

TYPED_TEST_SUITE_P(MainXferCases);

struct LevelCase {
  const char* main_line;  // as typed
  const char* xfer_line;
  int64_t main_shown;  // after the range checks
  int64_t xfer_shown;
};

TYPED_TEST_P(MainXferCases, DefaultsScreenAndLevelsOfEveryRecordButTheFirst) {
  using T = TestFixture;
  const std::vector<LevelCase> cases = {
      {"0", "0", 0, 0},       {"30", "0", 30, 0},      {"0", "45", 0, 45},
      {"90", "90", 90, 90},   {"95", "-3", 89, 0},     {"-1", "91", 0, 89},
      {"12\tdays", "abc", 12, 0}, {"70000", "65539", 89, 89},
  };
  const std::vector<uint16_t> own_levels = {77, 0, 7, 89, 90, 200, 65535};
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(std::string("main level line '") + c.main_line + "', transfer level line '" +
                 c.xfer_line + "'");
    support::ScratchDir dir;
    Cfg cfg = main_xfer_config();
    cfg.main_level = c.main_line;
    cfg.xfer_level = c.xfer_line;
    std::vector<LevelUser> users;
    std::vector<ExpectedUser> expected;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < own_levels.size(); ++k) {
      const std::string name = "Level " + std::to_string(k);
      users.push_back({name, own_levels[k]});
      ExpectedUser e = T::named_expected(cfg, name);
      if (k == 0) {
        make_program_sysop<T>(e);
      } else {
        const StoredLevels stored = T::levels(own_levels[k], c.main_shown, c.xfer_shown);
        e.level = stored.level;
        e.xfer_level = stored.xfer_level;
      }
      expected.push_back(e);
      names.push_back(name);
    }
    const support::Conversion out = support::convert(T::console().program_name, dir, T::kSourceName,
                                                     T::source(users), cfg);
    ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    EXPECT_TRUE(support::bytes_equal(
        support::full_run(T::console(), cfg.shown(c.main_shown, c.xfer_shown),
                          static_cast<int64_t>(users.size()), 0, false),
        out.run.out));
    support::expect_output(out.files, expected, names);
  }
}

TYPED_TEST_P(MainXferCases, MainAndTransferFlagsAndTheEtxBytesOfFlagSetsThreeAndFour) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg = main_xfer_config();
  cfg.days = "0";
  cfg.main_level = "20";
  cfg.xfer_level = "25";
  cfg.flag_set1 = "abz";
  cfg.flag_set2 = "M, n x 7";
  cfg.exemptions = "dt";
  cfg.restrictions = "1234";  // no letters: "None"
  cfg.option = "5";

  const std::vector<LevelUser> users = {{"First One", 10}, {"Second One", 10}, {"Third One", 10}};
  const support::Conversion out = support::convert(T::console().program_name, dir, T::kSourceName,
                                                   T::source(users), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  support::ShownConfig shown = cfg.shown();
  EXPECT_EQ(shown.flag_set1, letters("ABZ"));
  EXPECT_EQ(shown.flag_set2, letters("MNX"));
  EXPECT_TRUE(support::bytes_equal(support::full_run(T::console(), shown, 3, 0, false), out.run.out));
  // The flag lines as the screen shows them: letters in their columns, "None" for no letters.
  EXPECT_NE(out.run.out.find("    Default Main Flags  : AB                       Z\r\n"), std::string::npos);
  EXPECT_NE(out.run.out.find("    Default Xfer Flags  :             MN         X  \r\n"), std::string::npos);
  EXPECT_NE(out.run.out.find("    Default Restrictions:                       None\r\n"), std::string::npos);

  std::vector<ExpectedUser> expected;
  std::vector<std::string> names;
  for (std::size_t k = 0; k < users.size(); ++k) {
    ExpectedUser e = T::named_expected(cfg, users[k].name);
    EXPECT_EQ(e.flags1, letters("ABZ"));
    EXPECT_EQ(e.flags2, letters("MNX"));
    EXPECT_EQ(e.option_value, 5u);
    if (k == 0) {
      make_program_sysop<T>(e);
    } else {
      const StoredLevels stored = T::levels(10, 20, 25);
      e.level = stored.level;
      e.xfer_level = stored.xfer_level;
    }
    expected.push_back(e);
    names.push_back(users[k].name);
  }
  support::expect_output(out.files, expected, names);

  // flags3, flags4 and aux_text1 are ETX in every record, the system operator's included.
  ASSERT_TRUE(out.files.user_dat.has_value());
  const std::string& user_dat = *out.files.user_dat;
  ASSERT_EQ(user_dat.size(), 3 * support::kUserDatRecordSize);
  for (std::size_t k = 0; k < users.size(); ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    const std::string record = user_dat.substr(k * support::kUserDatRecordSize, support::kUserDatRecordSize);
    EXPECT_EQ(record.substr(744, 38), std::string(38, support::kEtx));
    EXPECT_EQ(record.substr(782, 2), "\r\n");
    EXPECT_EQ(record.substr(499, 8), k == 0 ? "3ffffff\x03" : "2000003\x03");
    EXPECT_EQ(record.substr(509, 8), k == 0 ? "3ffffff\x03" : "803000\x03\x03");
  }
}

TYPED_TEST_P(MainXferCases, MissingConfigurationEndsTheRunBeforeAnything) {
  using T = TestFixture;
  support::ScratchDir dir;
  support::expect_missing_config_run(T::console(), dir, T::kSourceName, T::source({{"Someone", 10}}));
}

TYPED_TEST_P(MainXferCases, MissingSourceFileEndsTheRunAfterTheDefaults) {
  using T = TestFixture;
  support::ScratchDir dir;
  Cfg cfg = main_xfer_config();
  cfg.xfer_level = "12";
  cfg.flag_set2 = "B";
  support::expect_missing_source_run(T::console(), dir, cfg, cfg.shown(), T::kCountFileName);
}

REGISTER_TYPED_TEST_SUITE_P(MainXferCases, DefaultsScreenAndLevelsOfEveryRecordButTheFirst,
                            MainAndTransferFlagsAndTheEtxBytesOfFlagSetsThreeAndFour,
                            MissingConfigurationEndsTheRunBeforeAnything,
                            MissingSourceFileEndsTheRunAfterTheDefaults);

}  // namespace main_xfer_cases
