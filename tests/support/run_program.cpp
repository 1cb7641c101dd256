#include "support/run_program.h"
#include "support/scratch_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

extern char** environ;

namespace support {
namespace {

// Resetting the descriptor to -1 makes a repeated close harmless; otherwise a second close could
// hit an unrelated file that had been given the same number.
void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec removes the original pipe ends from the executed program, while the copies
    // made by dup2 on 0, 1 and 2 stay open. It also makes the status pipe report end of file once
    // the exec succeeds.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_fd(read_end);
    close_fd(write_end);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

// A pseudo-terminal in raw mode: the master end for the test to read, the terminal end for the
// program's standard output.
struct Terminal {
  int master = -1;
  int slave = -1;
  Terminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The terminal end can be opened only after the master has been granted and unlocked, so the
    // order matters.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    // Without raw mode the terminal's output processing could turn a newline into CR LF and alter
    // the bytes a test compares.
    struct termios raw;
    if (::tcgetattr(slave, &raw) == 0) {
      ::cfmakeraw(&raw);
      ::tcsetattr(slave, TCSANOW, &raw);
    }
  }
  ~Terminal() {
    close_fd(master);
    close_fd(slave);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
};

}  // namespace

// Changes the owner of the directory and of everything below it, using the same number for user
// and group, as the child does when it switches user. lchown changes a symbolic link itself, not
// its target.
void give_to_user(const std::string& dir, int user) {
  const auto id = static_cast<uid_t>(user);
  const auto group = static_cast<gid_t>(user);
  if (::lchown(dir.c_str(), id, group) != 0) throw std::runtime_error("cannot give away " + dir);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (::lchown(entry.path().c_str(), id, group) != 0) {
      throw std::runtime_error("cannot give away " + entry.path().string());
    }
  }
}

// Starts from the test's own environment without the names that the options set or unset, then
// appends the options' values. A name that is in both lists ends up unset.
std::vector<std::string> program_environment(const RunOptions& options) {
  std::vector<std::string> env;
  auto overridden = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    for (const auto& [key, value] : options.env) {
      if (key == name) return true;
    }
    for (const std::string& key : options.unset_env) {
      if (key == name) return true;
    }
    return false;
  };
  for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
    std::string entry = *p;
    if (!overridden(entry)) env.push_back(std::move(entry));
  }
  for (const auto& [key, value] : options.env) {
    const bool removed = std::find(options.unset_env.begin(), options.unset_env.end(), key) !=
                         options.unset_env.end();
    if (!removed) env.push_back(key + "=" + value);
  }
  return env;
}

// The pointers refer to the strings' own storage, so the vector must outlive them and must not be
// changed while they are in use. The closing null pointer is the end mark that the exec calls
// require.
std::vector<char*> exec_pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

namespace {

// A variable that is set but empty counts as unset and gives the fallback.
std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

// Tools that only make test data run on the build host, whichever programs are under test.
bool is_build_host_tool(const std::string& program) { return program == "make_samples"; }

}  // namespace

std::string program_path(const std::string& program) {
  if (is_build_host_tool(program)) return std::string(CONV_BIN_DIR) + "/" + program;
  return setting("CONV_PROGRAM_DIR", CONV_BIN_DIR) + "/" + program + setting("CONV_PROGRAM_SUFFIX", "");
}

std::string program_runner() { return setting("CONV_PROGRAM_RUNNER", ""); }

bool windows_programs() { return programs_host() == ProgramsHost::windows; }

std::string shown_path(std::string posix_form) {
  if (windows_programs()) {
    for (char& c : posix_form) {
      if (c == '/') c = '\\';
    }
  }
  return posix_form;
}

namespace {

// The text modes of the tools (not USERDUMP's CSV and JSON) end their lines with CR LF on
// Windows. Their text is compared as on Linux when every line end is CR LF; a bare LF is left,
// so that the comparison fails on it.
bool writes_host_text(const std::string& program, const std::vector<std::string>& args) {
  if (!windows_programs()) return false;
  if (program == "IDENTIFY") return true;
  if (program != "USERDUMP") return false;
  for (const std::string& arg : args) {
    if (arg == "--csv" || arg == "--json") return false;
  }
  return true;
}

void crlf_to_lf(std::string& text) {
  std::string lf;
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return;  // a bare LF: kept as printed
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  text = std::move(lf);
}

RunResult run_once(const std::string& program, const std::string& dir,
                   const std::vector<std::string>& args, const std::string& stdin_bytes,
                   const RunOptions& options, const std::string& suite_runner) {
  RunResult result;
  // A program that ends without reading all of its input must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);

  std::string path = program_path(program);
  const std::string runner = is_build_host_tool(program) ? "" : suite_runner;
  std::vector<std::string> argv_texts;
  if (!runner.empty()) argv_texts.push_back(runner);
  argv_texts.push_back(path);
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = program_environment(options);
  std::vector<char*> argv = exec_pointers(argv_texts);
  std::vector<char*> envp = exec_pointers(env_texts);

  Pipe in, out, err, status;  // status: the child reports a failed chdir or exec through it
  std::optional<Terminal> terminal;
  if (options.stdout_terminal) {
    terminal.emplace();
    // The test reads standard output from the terminal's master end.
    close_fd(out.read_end);
    out.read_end = terminal->master;
    terminal->master = -1;
  }
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(in.read_end, 0);
    ::dup2(terminal ? terminal->slave : out.write_end, 1);
    if (!options.stdout_file.empty()) {
      const int file = ::open(options.stdout_file.c_str(), O_WRONLY);
      if (file >= 0) ::dup2(file, 1);
    }
    ::dup2(err.write_end, 2);
    int code = 0;
    const bool user_changed =
        options.run_as_user < 0 ||
        (::setgroups(0, nullptr) == 0 && ::setgid(static_cast<gid_t>(options.run_as_user)) == 0 &&
         ::setuid(static_cast<uid_t>(options.run_as_user)) == 0);
    if (!user_changed) {
      code = 3;
    } else if (::chdir(dir.c_str()) != 0) {
      code = 1;
    } else {
      if (runner.empty()) {
        ::execve(path.c_str(), argv.data(), envp.data());
      } else {
        ::execvpe(runner.c_str(), argv.data(), envp.data());  // the runner is found on PATH
      }
      code = 2;
    }
    ssize_t ignored = ::write(status.write_end, &code, sizeof code);
    (void)ignored;
    ::_exit(127);
  }
  close_fd(in.read_end);
  close_fd(out.write_end);
  if (terminal) close_fd(terminal->slave);
  close_fd(err.write_end);
  close_fd(status.write_end);

  ::fcntl(in.write_end, F_SETFL, ::fcntl(in.write_end, F_GETFL) | O_NONBLOCK);
  std::size_t written = 0;
  if (stdin_bytes.empty()) close_fd(in.write_end);

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  char buffer[65536];
  while (out.read_end >= 0 || err.read_end >= 0) {
    pollfd fds[3];
    int n = 0;
    int out_at = -1, err_at = -1, in_at = -1;
    if (out.read_end >= 0) { out_at = n; fds[n++] = {out.read_end, POLLIN, 0}; }
    if (err.read_end >= 0) { err_at = n; fds[n++] = {err.read_end, POLLIN, 0}; }
    if (in.write_end >= 0) { in_at = n; fds[n++] = {in.write_end, POLLOUT, 0}; }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    auto drain = [&](int at, int& fd, std::string& sink) {
      if (at < 0 || (fds[at].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        sink.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close_fd(fd);
      }
    };
    drain(out_at, out.read_end, result.out);
    drain(err_at, err.read_end, result.err);
    if (in_at >= 0 && (fds[in_at].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t put =
          ::write(in.write_end, stdin_bytes.data() + written, stdin_bytes.size() - written);
      if (put > 0) {
        written += static_cast<std::size_t>(put);
        if (written == stdin_bytes.size()) close_fd(in.write_end);
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        close_fd(in.write_end);  // the program closed its input (EPIPE)
      }
    }
  }
  close_fd(in.write_end);

  int code = 0;
  if (::read(status.read_end, &code, sizeof code) == static_cast<ssize_t>(sizeof code)) {
    result.start_failed = true;
  }
  int wstatus = 0;
  struct rusage usage {};
  while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(wstatus)) result.exit_status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.term_signal = WTERMSIG(wstatus);
  if (result.start_failed) {
    result.exit_status = -1;
    result.err += code == 1   ? "cannot enter directory " + dir
                  : code == 3 ? "cannot become user " + std::to_string(options.run_as_user)
                              : "cannot execute " + path;
  }
  if (writes_host_text(program, args)) crlf_to_lf(result.out);
  return result;
}

// The two ways Wine itself fails to start a program, seen under load: an exit status and no
// output at all, either with Wine's own client error on standard error or with nothing there
// either. The program never ran: every program of the suite that ends with an exit status says
// why on one of its streams.
bool wine_did_not_start(const RunResult& result) {
  return result.exit_status > 0 && result.term_signal == 0 && !result.timed_out &&
         result.out.empty() &&
         (result.err.empty() || result.err.find("wine client error") != std::string::npos);
}

std::string current_test_name() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return "(no test)";
  return std::string(info->test_suite_name()) + "." + info->name();
}

// The runner the suite was started with, before any test set a stand-in of its own. Read at the
// first call, which may come from a test table's initialiser (shown_path) before main.
const std::string& suite_runner() {
  static const std::string runner = setting("CONV_PROGRAM_RUNNER", "");
  return runner;
}
bool g_asking_host = false;  // programs_host() is running the program that tells it

}  // namespace

ProgramsHost programs_host() {
  static std::optional<ProgramsHost> host;
  if (host) return *host;
  // Its own run reads the text as printed; a line end of either host holds the line.
  if (g_asking_host) return ProgramsHost::posix;
  g_asking_host = true;
  const ScratchDir dir;
  RunResult run = run_once("IDENTIFY", dir.path(), {"--version"}, "", {}, suite_runner());
  if (!suite_runner().empty() && wine_did_not_start(run)) {
    run = run_once("IDENTIFY", dir.path(), {"--version"}, "", {}, suite_runner());
  }
  g_asking_host = false;
  if (run.out.find("\nBuilt for Windows.") != std::string::npos) {
    host = ProgramsHost::windows;
  } else {
    if (run.out.find("\nBuilt for POSIX.") == std::string::npos) {
      ADD_FAILURE() << "IDENTIFY --version names no host it is built for: " << describe(run) << run.out;
    }
    host = ProgramsHost::posix;
  }
  return *host;
}

RunResult run_program(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args, const std::string& stdin_bytes,
                      const RunOptions& options) {
  RunResult result = run_once(program, dir, args, stdin_bytes, options, program_runner());
  if (!is_build_host_tool(program) && !program_runner().empty() && wine_did_not_start(result)) {
    // Started once more, and only for this signature; every other failure is the test's. The
    // line is counted in the summary of scripts/test-windows.sh.
    std::printf("[  RETRY   ] %s: %s did not start %s (exit status %d, no output, %s); started "
                "once more\n",
                current_test_name().c_str(), program_runner().c_str(), program.c_str(),
                result.exit_status, result.err.empty() ? "nothing on standard error" : "wine client error");
    std::fflush(stdout);
    result = run_once(program, dir, args, stdin_bytes, options, program_runner());
  }
  return result;
}

// Drops the lines that begin with the program's name and a colon, and keeps the rest with their
// newlines. For program "conv", "conv: note\nbad\n" becomes "bad\n"; a last line without a newline
// is handled too.
std::string without_operator_notes(const std::string& err, const std::string& program) {
  const std::string prefix = program + ": ";
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(start, prefix.size(), prefix) != 0) kept.append(err, start, end - start);
    start = end;
  }
  return kept;
}

// Builds the text for a failure message; standard output is not included.
std::string describe(const RunResult& result) {
  std::string text = "exit status " + std::to_string(result.exit_status);
  if (result.term_signal != 0) text += ", ended by signal " + std::to_string(result.term_signal);
  if (result.timed_out) text += ", timed out";
  if (result.start_failed) text += ", not started";
  if (!result.err.empty()) text += "\nstandard error:\n" + result.err;
  return text;
}

}  // namespace support
