// The command line beyond the description's one path: an empty argument is refused, a DOS path
// whose backslashes a shell took out gets a hint, "--version" answers on every program and tool,
// and the tools whose standard output is their result fail when it cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convcore/registry.h"
#include "fixture_builders/bench_sources.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

class EveryConverter : public testing::TestWithParam<const conv::ConverterDescriptor*> {
 protected:
  std::string program() const { return GetParam()->profile.program_name; }
};

// An unset variable in a script ("TALQUIN $DODA") would aim the output at DATA/USER under the
// root: the run is refused with the usage before anything is read.
TEST_P(EveryConverter, AnEmptyPathArgumentIsRefusedWithTheUsage) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{""}, {"DODA", ""}, {"", "DODA"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const support::ScratchDir dir;
    ASSERT_TRUE(bench::write_source(program(), dir.path(), 2));
    const auto before = support::snapshot(dir.path());
    const support::RunResult run = support::run_program(program(), dir.path(), args, "\r", support::utc_options());
    EXPECT_EQ(run.exit_status, 1) << support::describe(run);
    EXPECT_EQ(run.out, support::usage_screen(support::console_of(program())));
    EXPECT_EQ(run.err, program() + ": error: the DODA path argument is empty (an unset variable in a "
                                   "script?); give the directory, or no argument for the current one.\n");
    EXPECT_EQ(support::snapshot(dir.path()), before);
  }
}

TEST_P(EveryConverter, VersionNamesTheProgramTheSuiteAndWhatItReads) {
  const support::ScratchDir dir;
  const support::RunResult run = support::run_program(program(), dir.path(), {"--version", "DODA"}, "");
  EXPECT_EQ(run.exit_status, 0) << support::describe(run);
  const std::string first = program() + " (raradedede-convert) ";
  ASSERT_EQ(run.out.rfind(first, 0), 0u) << run.out;
  const std::string reads = "\nReads " + std::string(GetParam()->package) + " user files (" +
                            GetParam()->source_files.front();
  EXPECT_NE(run.out.find(reads), std::string::npos) << run.out;
  // The last line names the host the program is built for.
  const std::string host = support::windows_programs() ? "Windows" : "POSIX";
  EXPECT_TRUE(run.out.ends_with(").\nBuilt for " + host + ".\n")) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(support::list_dir(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Registry, EveryConverter,
                         testing::ValuesIn(conv::converters::all_converters().begin(),
                                           conv::converters::all_converters().end()),
                         [](const auto& info) { return std::string(info.param->profile.program_name); });

TEST(Tools, VersionAsTheFirstArgument) {
  struct Tool {
    const char* program;
    const char* reads;
  };
  const std::vector<Tool> tools = {
      {"IDENTIFY", "\nReads the user files of "},
      {"USERDUMP", "\nReads Raradedede USER.DAT and NAME.DAT.\n"},
      {"USERLOAD", "\nReads user tables in CSV and JSON"},
  };
  std::string version;
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.program);
    const support::ScratchDir dir;
    const support::RunResult run = support::run_program(tool.program, dir.path(), {"--version"}, "");
    EXPECT_EQ(run.exit_status, 0) << support::describe(run);
    const std::string first = std::string(tool.program) + " (raradedede-convert) ";
    ASSERT_EQ(run.out.rfind(first, 0), 0u) << run.out;
    EXPECT_NE(run.out.find(tool.reads), std::string::npos) << run.out;
    // The last line names the host the tool is built for (line ends as the host's text mode gives them).
    std::string lines = run.out;
    std::erase(lines, '\r');
    EXPECT_TRUE(lines.ends_with(std::string(".\nBuilt for ") + (support::windows_programs() ? "Windows" : "POSIX") +
                                ".\n"))
        << run.out;
    // Every program of the suite gives the same version.
    const std::string own = run.out.substr(first.size(), run.out.find('\n') - first.size());
    EXPECT_FALSE(own.empty());
    if (version.empty()) version = own;
    EXPECT_EQ(own, version);
    EXPECT_TRUE(support::list_dir(dir.path()).empty());
  }
  const support::ScratchDir dir;
  const support::RunResult talquin = support::run_program("TALQUIN", dir.path(), {"--version"}, "");
  EXPECT_EQ(talquin.out.rfind("TALQUIN (raradedede-convert) " + version + "\n", 0), 0u) << talquin.out;
}

// A shell takes the backslashes out of an unquoted DOS path: "C:\tmp\DODA" arrives as
// "C:tmpDODA", "..\DODA" as "..DODA". Where such a directory does not exist, standard error
// says to quote it; standard output is the open error as before.
TEST(Arguments, ADosPathThatLostItsBackslashesGetsAHint) {
  SKIP_FOR_WINDOWS_PROGRAMS("Windows keeps the backslashes, and C:tmpDODA is a path of drive C there");
  struct Case {
    std::string arg;
    std::string shown;  // the directory the open error names
    std::string hint;   // "" for none
  };
  const std::string quote = "\" holds no backslash: a Unix shell takes the backslashes out of an "
                            "unquoted DOS path; quote it: TALQUIN '";
  const std::vector<Case> cases = {
      {"C:tmpDODA", "tmpDODA/DATA/USER/", "TALQUIN: hint: \"C:tmpDODA" + quote + "C:\\DODA'.\n"},
      {"..DODA", "..DODA/DATA/USER/", "TALQUIN: hint: \"..DODA" + quote + "..\\DODA'.\n"},
      {"tmpDODA", "tmpDODA/DATA/USER/", ""},      // no sign of a DOS path
      {"C:\\NOWHERE", "/NOWHERE/DATA/USER/", ""},  // its backslashes arrived
      {"../NOWHERE", "../NOWHERE/DATA/USER/", ""},  // the host's form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const support::ScratchDir dir;
    ASSERT_TRUE(bench::write_source("TALQUIN", dir.path(), 2));
    const support::RunResult run = support::run_program("TALQUIN", dir.path(), {c.arg}, "\r", support::utc_options());
    EXPECT_EQ(run.exit_status, 1) << support::describe(run);
    EXPECT_EQ(run.out, "\r\nERROR: Opening USER.DAT file.\r\nThe output directory " + c.shown + " does not exist.");
    EXPECT_EQ(run.err, c.hint);
  }
}

// The verdict is the result: a standard output that cannot take it is a failure, not "one fits".
TEST(Tools, AFullStandardOutputIsAFailure) {
  SKIP_FOR_WINDOWS_PROGRAMS("Windows has no /dev/full");
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const support::ScratchDir dir;
  ASSERT_TRUE(bench::write_source("TALQUIN", dir.path(), 2));
  ASSERT_EQ(support::run_with_enter("TALQUIN", dir).exit_status, 0);
  support::RunOptions full;
  full.stdout_file = "/dev/full";
  struct Call {
    const char* program;
    std::vector<std::string> args;
  };
  const std::vector<Call> calls = {
      {"IDENTIFY", {}}, {"IDENTIFY", {"--help"}}, {"IDENTIFY", {"--version"}},
      {"USERDUMP", {}}, {"USERDUMP", {"--check"}}, {"USERDUMP", {"--version"}},
      {"USERLOAD", {"--help"}}, {"USERLOAD", {"--version"}},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(std::string(call.program) + " " + testing::PrintToString(call.args));
    // The same call with a working standard output succeeds.
    const support::RunResult fine = support::run_program(call.program, dir.path(), call.args, "");
    EXPECT_EQ(fine.exit_status, 0) << support::describe(fine);
    const support::RunResult run = support::run_program(call.program, dir.path(), call.args, "", full);
    EXPECT_NE(run.exit_status, 0) << support::describe(run);
    EXPECT_EQ(run.term_signal, 0);
    if (std::string(call.program) == "IDENTIFY") {
      EXPECT_EQ(run.err, "IDENTIFY: cannot write the standard output: No space left on device\n");
    }
  }
}

}  // namespace
