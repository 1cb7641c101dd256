// The random sources the Linux and Windows builds are compared on: the same seed writes the same
// files and another seed other ones, and every program takes every random user, so that a
// comparison of them compares whole conversions.
#include <gtest/gtest.h>

#include <string>

#include "convcore/registry.h"
#include "fixture_builders/random_sources.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

class RandomSource : public testing::TestWithParam<const conv::ConverterDescriptor*> {
 protected:
  std::string program() const { return GetParam()->profile.program_name; }
};

TEST_P(RandomSource, TheSeedGivesTheFiles) {
  const support::ScratchDir first, again, other;
  ASSERT_TRUE(random_sources::write_source(program(), first.path(), 5, 30));
  ASSERT_TRUE(random_sources::write_source(program(), again.path(), 5, 30));
  ASSERT_TRUE(random_sources::write_source(program(), other.path(), 6, 30));
  EXPECT_EQ(support::snapshot(first.path()), support::snapshot(again.path()));
  EXPECT_NE(support::snapshot(first.path()), support::snapshot(other.path()));
}

TEST_P(RandomSource, EveryUserIsTaken) {
  // One user alone, and more users than the longest name has letters.
  for (const int users : {1, 45}) {
    SCOPED_TRACE(users);
    const support::ScratchDir dir;
    ASSERT_TRUE(random_sources::write_source(program(), dir.path(), 11, users));
    const support::RunResult run = support::run_with_enter(program(), dir);
    EXPECT_EQ(run.exit_status, 0) << support::describe(run);
    const auto user_dat = support::the_file_nocase(dir.path(), "USER.DAT");
    const auto name_dat = support::the_file_nocase(dir.path(), "NAME.DAT");
    ASSERT_TRUE(user_dat && name_dat) << support::describe(run);
    EXPECT_EQ(support::read_file(*user_dat).size(), static_cast<std::size_t>(users) * 834);
    EXPECT_EQ(support::read_file(*name_dat).size(), static_cast<std::size_t>(users) * 27);
    const support::RunResult check = support::run_program("USERDUMP", dir.path(), {"--check"}, "");
    EXPECT_EQ(check.exit_status, 0) << support::describe(check);
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, RandomSource,
                         testing::ValuesIn(conv::converters::all_converters().begin(),
                                           conv::converters::all_converters().end()),
                         [](const auto& info) { return std::string(info.param->profile.program_name); });

}  // namespace
