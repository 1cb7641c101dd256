// The fit check before the confirmation: every converter run on another converter's sample
// (where its own file names are there) warns on standard error, before the operator answers the
// prompt; on its own sample, or one in a tie that holds it, none does. Standard output is the
// console text of a run on the program's own sample, byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "convcore/registry.h"
#include "e2e/sample_ties.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using conv::ConverterDescriptor;
using support::RunResult;

constexpr const char* kCtrlC = "\x03";

// Copies every file of `from` into the new directory `to`.
void copy_dir(const std::string& from, const std::string& to) {
  for (const std::string& name : support::list_dir(from)) {
    support::write_file(to + "/" + name, support::read_file(from + "/" + name));
  }
}

TEST(FitCheck, EveryConverterWarnsOnAnotherSampleAndNotOnItsOwn) {
  const support::ScratchDir scratch;
  const RunResult made = support::run_program("make_samples", scratch.path(), {"samples"}, "");
  ASSERT_EQ(made.exit_status, 0) << support::describe(made);
  const auto sample_dir = [&](const ConverterDescriptor& c) {
    return scratch.file(std::string("samples/") + c.profile.program_name);
  };

  // What each program prints when aborted at the prompt on its own sample.
  std::map<std::string, std::string> own_console;
  for (const ConverterDescriptor* converter : conv::converters::all_converters()) {
    const std::string program = converter->profile.program_name;
    const RunResult run = support::run_program(program, sample_dir(*converter), {}, kCtrlC,
                                               support::utc_options());
    EXPECT_EQ(run.exit_status, 0) << program << support::describe(run);
    EXPECT_EQ(support::operator_warnings(run.err, program), "") << program;
    own_console[program] = run.out;
  }

  int warned = 0;
  for (const ConverterDescriptor* sample : conv::converters::all_converters()) {
    const std::string sample_program = sample->profile.program_name;
    const auto tie = e2e::kSampleTies.find(sample_program);
    for (const ConverterDescriptor* converter : conv::converters::all_converters()) {
      const std::string program = converter->profile.program_name;
      if (converter == sample ||
          support::find_nocase(sample_dir(*sample), converter->profile.count_file_name).empty()) {
        continue;
      }
      SCOPED_TRACE(program + " on the sample of " + sample_program);
      const std::string dir = scratch.make_dir("runs/" + program + "-on-" + sample_program);
      copy_dir(sample_dir(*sample), dir);
      const std::string config = program + ".CFG";
      support::write_file(dir + "/" + config, support::read_file(sample_dir(*converter) + "/" + config));

      const RunResult run = support::run_program(program, dir, {}, kCtrlC, support::utc_options());
      EXPECT_EQ(run.exit_status, 0) << support::describe(run);
      EXPECT_EQ(run.out, own_console[program]);
      const bool tied = tie != e2e::kSampleTies.end() && tie->second.count(program) == 1;
      const std::string warnings = support::operator_warnings(run.err, program);
      std::string missing;
      for (const char* file : converter->source_files) {
        if (support::find_nocase(dir, file).empty()) missing = file;
      }
      if (tied) {
        EXPECT_EQ(warnings, "");
      } else if (!missing.empty()) {
        // A file of the converter is not there: that is what the operator reads, not that
        // another converter fits better.
        EXPECT_NE(warnings.find(program + ": warning: " + missing + " is missing: "), std::string::npos)
            << warnings;
        EXPECT_EQ(warnings.find(" better than "), std::string::npos) << warnings;
        ++warned;
      } else {
        EXPECT_TRUE(support::is_fit_warning(warnings, program)) << run.err;
        ++warned;
      }
    }
  }
  // Five programs read USERS.DAT (20 runs on each other's samples), four USERS.BBS (12), three
  // USER.LST (6) and two USERFILE.DAT (2); VASKOLD on the TriBBS 3.xx sample is the documented tie.
  EXPECT_EQ(warned, 20 + 12 + 6 + 2 - 1);
}

}  // namespace
