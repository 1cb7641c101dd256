// Runs a built program of the suite (CONV_BIN_DIR/<program>) in a given directory, with given
// arguments and standard input bytes, and captures what it prints and how it ended. The
// program is started directly (fork and exec, no shell), so arguments arrive byte for byte,
// backslashes included.
//
// The same tests run the Windows programs through Wine when these variables are set:
//   CONV_PROGRAM_DIR     the directory of the programs instead of CONV_BIN_DIR
//   CONV_PROGRAM_SUFFIX  added to every program name (".exe")
//   CONV_PROGRAM_RUNNER  a program that starts them, given the program and its arguments ("wine")
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace support {

struct RunResult {
  std::string out;          // standard output, every byte
  std::string err;          // standard error (sanitizer reports end up here)
  int exit_status = -1;     // the exit status when the program exited, otherwise -1
  int term_signal = 0;      // the signal that ended it, otherwise 0
  bool timed_out = false;   // killed after RunOptions::timeout_seconds
  bool start_failed = false;  // the program could not be started (missing, cwd missing)
  double cpu_seconds = 0;     // processor time the program used, user and system
};

struct RunOptions {
  // Variables set (or replaced) in the program's environment, e.g. {"TZ", "UTC"}.
  std::vector<std::pair<std::string, std::string>> env = {};
  // Variables removed from the program's environment, also when `env` names them.
  std::vector<std::string> unset_env = {};
  int timeout_seconds = 120;
  // Standard output is a pseudo-terminal in raw mode (its bytes arrive unchanged) instead of a
  // pipe, as when the operator runs the program at a terminal.
  bool stdout_terminal = false;
  // When not empty, standard output is this file instead ("/dev/full": every write fails).
  std::string stdout_file = {};
  // When not -1, the program runs as this user and group, without supplementary groups (the
  // test runs as root for that): an unprivileged user meets file permissions that root passes.
  int run_as_user = -1;
};

// The unprivileged user "nobody" (and its group), for the cases that root would pass.
inline constexpr int kUnprivilegedUser = 65534;

// Makes `user` the owner of the directory and of everything in it, so that a program run as that
// user meets the files' modes alone.
void give_to_user(const std::string& dir, int user);

// The environment a program is started with: the test's own, with the variables of
// `options.env` set and those of `options.unset_env` removed, as NAME=VALUE texts.
std::vector<std::string> program_environment(const RunOptions& options);
// Pointers to the texts followed by a null pointer, as execve takes them.
std::vector<char*> exec_pointers(std::vector<std::string>& texts);

// The full path of a built program.
std::string program_path(const std::string& program);

// The host the programs under test are built for, as they name it themselves on the last line
// of "--version" ("Built for Windows."): the build decides it, not the runner or the file names.
// Asked once per test process, at the first call (a test table's initialiser may make it before
// main), with the runner the suite was started with.
enum class ProgramsHost { posix, windows };
ProgramsHost programs_host();
// True when the programs under test are the Windows programs.
bool windows_programs();

// The runner that starts the programs (CONV_PROGRAM_RUNNER), empty when they run directly.
std::string program_runner();

// A path as the programs under test print it, given in POSIX form: Windows programs print
// their paths with backslashes (CONV_PROGRAM_SUFFIX ".exe").
std::string shown_path(std::string posix_form);

// Skips the current test when the programs run through a runner (Wine), for a case the runner
// itself cannot give; the reason is printed.
#define SKIP_UNDER_RUNNER(reason)                                                            \
  if (!support::program_runner().empty())                                                    \
  GTEST_SKIP() << "not under " << support::program_runner() << ": " << (reason)

// Skips the current test when the programs under test are built for Windows, for a case that
// cannot apply on that host; the reason is printed.
#define SKIP_FOR_WINDOWS_PROGRAMS(reason)                                                    \
  if (support::windows_programs()) GTEST_SKIP() << "not for the Windows programs: " << (reason)

// Runs CONV_BIN_DIR/program with the working directory `dir`. `stdin_bytes` are fed through a
// pipe that is closed after the last byte; empty input is an immediate end of input.
// Under a runner (Wine), a program that Wine itself failed to start (an exit status, no output,
// "wine client error" on standard error) is started once more, and a "[  RETRY   ]" line names
// the test on standard output; any other failure is the result.
RunResult run_program(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args, const std::string& stdin_bytes,
                      const RunOptions& options = {});

// Standard error without the notes a program gives the operator there: the lines that begin with
// its name and ": ".
std::string without_operator_notes(const std::string& err, const std::string& program);

// A short account of a run for failure messages: status, signal, standard error.
std::string describe(const RunResult& result);

}  // namespace support
