// Every converter converts at most 9000 users: a source of 9000 users gives 9000 records and
// name entries, one of 9001 users gives 9000 as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convcore/registry.h"
#include "fixture_builders/bench_sources.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

// Runs each converter that all_converters() lists as a whole program on a generated source and
// judges it by exit status, the count on the console and the sizes of the two output files. Record
// contents are not compared.
class UserLimit : public testing::TestWithParam<const conv::ConverterDescriptor*> {};

TEST_P(UserLimit, NineThousandUsersAtMost) {
  const std::string program = GetParam()->profile.program_name;
  // 9000 shows that the limit itself can be reached, 9001 that one user more adds nothing.
  for (const int users : {9000, 9001}) {
    SCOPED_TRACE(std::to_string(users) + " users");
    const support::ScratchDir dir;
    ASSERT_TRUE(bench::write_source(program, dir.path(), users)) << "no source builder";
    const support::RunResult run = support::run_with_enter(program, dir);
    EXPECT_EQ(run.exit_status, 0) << support::describe(run);
    EXPECT_NE(run.out.find("9000 users to convert."), std::string::npos);
    const support::OutputFiles files = support::read_output(dir.path());
    // A missing file counts as size 0 and fails here. 9000 records of 834 bytes make 7506000.
    EXPECT_EQ(files.user_dat.value_or("").size(), 9000u * 834u);
    EXPECT_EQ(files.name_dat.value_or("").size(), 9000u * 27u);
  }
}

// GoogleTest needs these names unique, without blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(EveryConverter, UserLimit,
                         testing::ValuesIn(conv::converters::all_converters().begin(),
                                           conv::converters::all_converters().end()),
                         [](const auto& info) { return std::string(info.param->profile.program_name); });

}  // namespace
