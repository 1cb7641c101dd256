// Every program touches its files once: the files a run opens do not grow with the number of
// users, and a source that the operator cannot write converts like any other.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convcore/registry.h"
#include "convcore/descriptor.h"
#include "convcore/driver.h"
#include "convcore/platform.h"
#include "fixture_builders/bench_sources.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using conv::ConverterDescriptor;

// Files opened by a whole run of the converter in `dir`, in a child process: Enter on standard
// input, the console to /dev/null. -1 when the run did not complete.
int64_t files_opened_by_run(const ConverterDescriptor& converter, const std::string& dir) {
  const std::string keys = dir + "/keys.in";
  support::write_file(keys, "\r");
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    const int in = ::open(keys.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(101);
    }
    const char* argv[] = {converter.profile.program_name};
    const uint64_t before = conv::files_opened();
    const int status = conv::run_converter(converter, 1, argv);
    const uint64_t opened = conv::files_opened() - before;
    const bool sent = ::write(pipe_ends[1], &opened, sizeof opened) == sizeof opened;
    ::_exit(status == 0 && sent ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  uint64_t opened = 0;
  const bool got = ::read(pipe_ends[0], &opened, sizeof opened) == sizeof opened;
  ::close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return got && completed ? static_cast<int64_t>(opened) : -1;
}

TEST(OnePass, FilesOpenedDoNotGrowWithUsers) {
  for (const ConverterDescriptor* converter : conv::converters::all_converters()) {
    const std::string program = converter->profile.program_name;
    SCOPED_TRACE(program);
    support::ScratchDir few, many;
    ASSERT_TRUE(bench::write_source(program, few.path(), 100));
    ASSERT_TRUE(bench::write_source(program, many.path(), 3000));
    const int64_t opened_few = files_opened_by_run(*converter, few.path());
    EXPECT_GT(opened_few, 0);
    EXPECT_EQ(files_opened_by_run(*converter, many.path()), opened_few);
  }
}

// Runs the built program in `dir` with Enter piped in, as the unprivileged user 65534 ("nobody")
// when `as_nobody`; returns the exit status, -1 when it did not exit.
int run_as(const std::string& program, const std::string& dir, bool as_nobody) {
  const std::string keys = dir + "/keys.in";
  support::write_file(keys, "\r");
  const std::string path = support::program_path(program);
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(keys.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(101);
    }
    if (as_nobody && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(102);
    ::setenv("DODA_SYSOP_PASSWORD", "KEEPSAME", 1);  // the same sysop password in both runs
    ::setenv("TZ", "UTC", 1);
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(103);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sources and configuration read-only, owned by root, in a directory everyone may write to: the
// run of the unprivileged user writes what root's run writes.
TEST(OnePass, ReadOnlySourcesConvert) {
  SKIP_UNDER_RUNNER("Wine runs only as the owner of its prefix, not as another user (DamagedInput converts a read-only source under Wine)");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  for (const ConverterDescriptor* converter : conv::converters::all_converters()) {
    const std::string program = converter->profile.program_name;
    SCOPED_TRACE(program);
    support::ScratchDir as_root, read_only;
    ASSERT_TRUE(bench::write_source(program, as_root.path(), 5));
    ASSERT_TRUE(bench::write_source(program, read_only.path(), 5));
    for (const std::string& name : support::list_dir(read_only.path())) {
      ::chmod((read_only.path() + "/" + name).c_str(), 0444);
    }
    ::chmod(read_only.path().c_str(), 0777);
    EXPECT_EQ(run_as(program, as_root.path(), false), 0);
    EXPECT_EQ(run_as(program, read_only.path(), true), 0);
    for (const char* output : {"USER.DAT", "NAME.DAT"}) {
      const std::optional<std::string> want = support::read_file_if_exists(as_root.file(output));
      EXPECT_TRUE(want.has_value()) << output;
      EXPECT_TRUE(support::read_file_if_exists(read_only.file(output)) == want) << output;
    }
  }
}

}  // namespace
