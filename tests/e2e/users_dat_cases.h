// End-to-end tests that MORVATH (UltraBBS 2.xx) and HASPELT (TurBoard 1.xx) share: both read a
// USERS.DAT in which every whole record is a user, counted by the file's length. Written once
// here and run for each program.
//
// A program's test file gives a struct and instantiates the suite for it:
//
//   using User = ...;                                  the fixture's record
//   static constexpr const char* kName;                program name
//   static constexpr std::size_t kRecordSize;          bytes of one source record
//   static const support::ConsoleProgram& program_console();
//   static std::vector<uint8_t> users_dat(users, tail);  the file, then `tail` bytes of 0x55
//   static User make_user(const std::string& name);   a user with only a name
//   static ExpectedUser make_expected(const Cfg&, const std::string& name);
//                                                      the record it becomes
//   static std::string stored_name(const std::string& name);
//                                                      the NAME.DAT text it gives
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Morvath, UsersDatCases, MorvathProgram);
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

namespace users_dat_cases {

template <typename Program>
class UsersDatCases : public ::testing::Test, public Program {};

TYPED_TEST_SUITE_P(UsersDatCases);

TYPED_TEST_P(UsersDatCases, CountsWholeRecordsOfTheFile) {
  using T = TestFixture;
  struct CountCase {
    const char* what;
    std::vector<std::string> names;  // one user each
    std::size_t tail;
    int64_t count;  // shown as "users to convert"
  };
  const std::vector<CountCase> cases = {
      {"an empty file", {}, 0, 0},
      {"shorter than one record", {}, T::kRecordSize - 1, 0},
      {"one record", {"First"}, 0, 1},
      {"a partial record at the end", {"First", "Second"}, 100, 2},
      {"one byte short of a third record", {"First", "Second"}, T::kRecordSize - 1, 2},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    support::ConfigLines cfg;
    // Output of an earlier run, which every run that takes a user replaces.
    support::write_file(dir.file("USER.DAT"), std::string(834 * 3, 'U'));
    support::write_file(dir.file("NAME.DAT"), std::string(27 * 3, 'N'));
    std::vector<typename T::User> users;
    std::vector<support::ExpectedUser> expected;
    std::vector<std::string> stored;
    for (const std::string& name : c.names) {
      users.push_back(T::make_user(name));
      expected.push_back(T::make_expected(cfg, name));
      stored.push_back(T::stored_name(name));
    }
    const support::Conversion out =
        support::convert(T::kName, dir, "USERS.DAT", T::users_dat(users, c.tail), cfg);
    ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, T::program_console(), cfg.shown(), c.count));
    if (c.names.empty()) {
      // No user taken: the old pair stays as it was.
      EXPECT_EQ(out.files.user_dat, std::string(834 * 3, 'U')) << "USER.DAT replaced";
      EXPECT_EQ(out.files.name_dat, std::string(27 * 3, 'N')) << "NAME.DAT replaced";
      continue;
    }
    support::make_sysop(expected[0]);
    support::expect_output(out.files, expected, stored);
  }
}

TYPED_TEST_P(UsersDatCases, MissingConfigurationEndsTheRunBeforeAnything) {
  using T = TestFixture;
  support::ScratchDir dir;
  support::expect_missing_config_run(T::program_console(), dir, "USERS.DAT",
                                     T::users_dat({T::make_user("Someone")}, 0));
}

TYPED_TEST_P(UsersDatCases, MissingUserFileEndsTheRunAfterTheDefaults) {
  using T = TestFixture;
  struct MissingCase {
    const char* days;
    const char* main_level;
    int64_t shown_level;
  };
  // The defaults screen shows the corrected level: 95 as 89, -3 as the program's wording.
  for (const MissingCase& c : {MissingCase{"45", "95", 89}, MissingCase{"10", "-3", 0}}) {
    SCOPED_TRACE(c.main_level);
    support::ScratchDir dir;
    support::ConfigLines cfg;
    cfg.days = c.days;
    cfg.main_level = c.main_level;
    cfg.flag_set2 = "z";
    cfg.restrictions = "q";
    support::expect_missing_source_run(T::program_console(), dir, cfg, cfg.shown(c.shown_level), "USERS.DAT");
  }
}

TYPED_TEST_P(UsersDatCases, WritesUnderTheGivenPath) {
  using T = TestFixture;
  // With or without the backslash at the end, the files go to DATA\USER\ under the path.
  for (const char* path : {"DODA", "DODA\\"}) {
    SCOPED_TRACE(path);
    support::ScratchDir dir;
    dir.make_dir("doda/data/user");
    support::ConfigLines cfg;
    support::write_file(dir.file("USERS.DAT"), T::users_dat({T::make_user("Only One")}, 0));
    support::write_config(dir, T::kName, cfg);
    const support::RunResult run = support::run_with_enter(T::kName, dir, {path});
    ASSERT_EQ(run.exit_status, 0) << support::describe(run);
    EXPECT_TRUE(support::bytes_equal(support::full_run(T::program_console(), cfg.shown(), 1, 0, true), run.out));
    support::ExpectedUser e = T::make_expected(cfg, "Only One");
    support::make_sysop(e);
    support::expect_output(support::read_output(dir.file("doda/data/user")), {e}, {T::stored_name("Only One")});
    EXPECT_FALSE(support::file_exists(dir.file("USER.DAT")));
    EXPECT_FALSE(support::file_exists(dir.file("NAME.DAT")));
  }
}

REGISTER_TYPED_TEST_SUITE_P(UsersDatCases, CountsWholeRecordsOfTheFile, MissingConfigurationEndsTheRunBeforeAnything,
                            MissingUserFileEndsTheRunAfterTheDefaults, WritesUnderTheGivenPath);

}  // namespace users_dat_cases
