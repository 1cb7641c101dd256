/*
 * Starts a program on the slave side of a pseudo-terminal and plays the operator on the master
 * side. A polling loop gathers output, watches the terminal's settings for the moment line
 * buffering goes off, and then types the keys or sends the signal once. The loop ends when the
 * child has been reaped or the deadline has passed, after which the remaining output, the final
 * settings and the wait status go into the result. The helpers at the end interpret the settings
 * and text gathered this way.
 */
#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace support {
namespace {

// Appends what the descriptor holds now; false once it is closed (a terminal whose other side
// has gone reads as EIO).
bool drain(int fd, std::string& sink) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      sink.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    // Nothing more to read for now, so the descriptor still counts as open. This relies on
    // non-blocking mode: on a blocking descriptor the loop would hang here once the data ran out.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;
  }
}

// The flags already set are read first and kept, since F_SETFL replaces the whole set.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

TerminalRun run_at_terminal(const std::string& program, const std::string& dir,
                            const std::vector<std::string>& args, const AtTheWait& at_the_wait,
                            const RunOptions& options) {
  TerminalRun result;
  int master = -1;
  int slave = -1;
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  ::tcgetattr(slave, &result.before);
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");

  // The texts and pointer arrays are built before the fork, leaving the child only system calls to
  // make. The pointers refer into argv_texts and env_texts, so both must stay unchanged until
  // execve.
  std::string path = program_path(program);
  std::vector<std::string> argv_texts = {path};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = program_environment(options);
  std::vector<char*> argv = exec_pointers(argv_texts);
  std::vector<char*> envp = exec_pointers(env_texts);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A session of its own with the terminal as its controlling terminal, so that a signal key
    // the terminal let through would reach the program.
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(at_the_wait.errors_at_terminal ? slave : err[1], 2);
    ::close(master);
    ::close(slave);
    if (::chdir(dir.c_str()) == 0) ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // The slave side stays open here too, so that its settings can be read after the end.
  ::close(err[1]);
  // Each pass of the loop drains both descriptors in turn; a blocking read on a quiet one would
  // stall the other, the deadline and the check for the child's end.
  set_nonblocking(master);
  set_nonblocking(err[0]);

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool acted = false;
  int wstatus = 0;
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {err[0], POLLIN, 0}};
    ::poll(fds, 2, 20);
    drain(master, result.run.out);
    drain(err[0], result.run.err);
    if (!acted) {
      struct termios now {};
      // Settings belong to the terminal, not to a descriptor, so the slave kept open here shows
      // what the child changed. ICANON going off marks the start of the wait.
      if (::tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON) == 0) {
        // The program flushed its output before it changed the settings.
        drain(master, result.run.out);
        result.out_at_wait = result.run.out;
        result.waited = true;
        result.during = now;
        acted = true;
        if (at_the_wait.signal != 0) {
          ::kill(pid, at_the_wait.signal);
        } else if (!at_the_wait.keys.empty() &&
                   ::write(master, at_the_wait.keys.data(), at_the_wait.keys.size()) < 0) {
          throw std::runtime_error("cannot type at the terminal");
        }
      }
    }
    // WNOHANG keeps the loop turning while the child runs; poll's 20 ms limit sets how long a
    // quiet program delays the next look.
    const pid_t ended = ::waitpid(pid, &wstatus, WNOHANG);
    if (ended == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result.run.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
  }
  // The child may have written between the last drain and its end, so both descriptors are read
  // once more before they are closed.
  drain(master, result.run.out);
  drain(err[0], result.run.err);
  ::tcgetattr(slave, &result.after);
  ::close(master);
  ::close(slave);
  ::close(err[0]);

  if (WIFEXITED(wstatus)) result.run.exit_status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.run.term_signal = WTERMSIG(wstatus);
  // 127 is the status the child gives itself when chdir or execve fails.
  result.run.start_failed = result.run.exit_status == 127;
  return result;
}

bool same_settings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool raw_for_the_wait(const struct termios& settings) {
  return (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0 &&
         (settings.c_iflag & (ICRNL | INLCR | IGNCR)) == 0;
}

// Text "a", clear, "b" gives "b"; a text that ends with the clear gives an empty string.
std::string after_last_clear(const std::string& shown) {
  const std::string clear = "\x1b[H\x1b[2J";
  const std::size_t at = shown.rfind(clear);
  return at == std::string::npos ? shown : shown.substr(at + clear.size());
}

// "a\nb" becomes "a\r\nb". A CR already present is kept, so "\r\n" becomes "\r\r\n".
std::string as_shown_at_terminal(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

}  // namespace support
