// The runner that starts the programs under test through Wine starts a program once more only
// when Wine itself failed to start it (an exit status, no output, Wine's client error or nothing
// at all on standard error), and says
// so with the test's name; every other failure is the test's result, on the first try. A stand-in
// runner plays Wine: it fails in a given way for its first N starts, then starts the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using support::RunResult;

// Sets CONV_PROGRAM_RUNNER for one test and puts back what it was.
class RunnerSetting {
 public:
  explicit RunnerSetting(const std::string& runner) {
    const char* old = std::getenv("CONV_PROGRAM_RUNNER");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("CONV_PROGRAM_RUNNER", runner.c_str(), 1);
  }
  ~RunnerSetting() {
    if (had_) {
      ::setenv("CONV_PROGRAM_RUNNER", old_.c_str(), 1);
    } else {
      ::unsetenv("CONV_PROGRAM_RUNNER");
    }
  }
  RunnerSetting(const RunnerSetting&) = delete;
  RunnerSetting& operator=(const RunnerSetting&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

struct Case {
  const char* what;
  int failing_starts;        // how many starts fail before the program is started
  const char* failure;       // what a failing start does (shell)
  int expected_starts;       // runner starts the test makes
  bool expected_success;
  const char* expected_retry_reason;  // what the retry line says was seen; null: no retry
};

TEST(ProgramRunner, StartsOnceMoreOnlyWhenWineFailedToStartTheProgram) {
  const char* wine_failure = "echo 'wine client error:2c: write: Bad file descriptor' >&2; exit 1";
  const std::vector<Case> cases = {
      {"Wine failed to start it once", 1, wine_failure, 2, true, "wine client error"},
      {"Wine failed to start it twice: started once more only", 2, wine_failure, 2, false, "wine client error"},
      {"Wine failed to start it without a word", 1, "exit 1", 2, true, "nothing on standard error"},
      {"output before the client error", 1,
       "echo partial; echo 'wine client error:2c: write: Bad file descriptor' >&2; exit 1", 1, false,
       nullptr},
      {"an exit status without Wine's client error", 1, "echo 'USERDUMP: fault' >&2; exit 1", 1, false,
       nullptr},
      {"ended by a signal", 1, "kill -SEGV $$", 1, false, nullptr},
      {"no failure", 0, "exit 1", 1, true, nullptr},
  };
  // The stand-in ends with the runner the suite uses (Wine for the .exe files), or none.
  const std::string real_runner = support::program_runner();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir scratch;
    const std::string starts = scratch.file("starts");
    const std::string runner = scratch.file("runner.sh");
    support::write_file(runner, "#!/bin/sh\necho start >>'" + starts + "'\nif [ \"$(wc -l <'" +
                                    starts + "')\" -le " + std::to_string(c.failing_starts) +
                                    " ]; then " + c.failure + "; fi\nexec " + real_runner +
                                    " \"$@\"\n");
    ASSERT_EQ(::chmod(runner.c_str(), 0755), 0);
    RunResult run;
    std::string said;
    {
      const RunnerSetting setting(runner);
      testing::internal::CaptureStdout();
      run = support::run_program("USERDUMP", scratch.path(), {"--help"}, "");
      said = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(support::read_file(starts), [&] {
      std::string lines;
      for (int k = 0; k < c.expected_starts; ++k) lines += "start\n";
      return lines;
    }());
    EXPECT_EQ(run.exit_status == 0, c.expected_success) << support::describe(run);
    if (c.expected_success) {
      EXPECT_NE(run.out.find("Usage: USERDUMP"), std::string::npos) << run.out;
    }
    if (c.expected_retry_reason != nullptr) {
      EXPECT_EQ(said,
                "[  RETRY   ] ProgramRunner.StartsOnceMoreOnlyWhenWineFailedToStartTheProgram: " +
                    runner + " did not start USERDUMP (exit status 1, no output, " +
                    c.expected_retry_reason + "); started once more\n");
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

}  // namespace
