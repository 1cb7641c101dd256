#include "convcore/platform.h"

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace conv {

namespace {

std::string g_console_buffer;
char g_console_last = '\n';  // the last character written to the console; none yet counts as a line end

bool stdout_is_terminal() {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The terminal settings to restore after the raw wait, also when a signal ends the process.
struct termios g_saved_termios;
volatile sig_atomic_t g_terminal_is_raw = 0;

void restore_terminal() {
  if (g_terminal_is_raw) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_termios);
    g_terminal_is_raw = 0;
  }
}

void restore_terminal_and_reraise(int signal_number) {
  restore_terminal();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

constexpr int kRestoringSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGPIPE};

void set_restoring_handlers(bool on) {
  for (int signal_number : kRestoringSignals) {
    ::signal(signal_number, on ? restore_terminal_and_reraise : SIG_DFL);
  }
}

// Reads one byte; -1 at end of input or on error.
int read_byte() {
  unsigned char byte = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

bool path_exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `name` without regard to case; empty if none.
std::string find_entry_ignoring_case(const std::string& directory, std::string_view name) {
  for (const std::string& entry : directory_names(directory)) {
    if (same_dos_name(entry, name)) return entry;
  }
  return {};
}

}  // namespace

bool same_dos_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

void console_write(std::string_view text) {
  if (!text.empty()) g_console_last = text.back();
  g_console_buffer.append(text);
  if (g_console_buffer.size() >= 1 << 16) console_flush();
}

void console_flush() {
  write_all(STDOUT_FILENO, g_console_buffer.data(), g_console_buffer.size());
  g_console_buffer.clear();
}

void console_flush_if_terminal() {
  if (stdout_is_terminal()) console_flush();
}

void error_write(std::string_view text) {
  console_flush();
  write_all(STDERR_FILENO, text.data(), text.size());
}

void console_end_line_at_terminal() {
  if (stdout_is_terminal() && g_console_last != '\n') console_write("\r\n");
}

void clear_screen() {
  if (stdout_is_terminal()) console_write("\x1b[H\x1b[2J");
}

Confirmation wait_for_confirmation() {
  console_flush();
  const bool terminal = isatty(STDIN_FILENO) == 1;
  if (terminal && tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) {
    struct termios raw = g_saved_termios;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    set_restoring_handlers(true);
    g_terminal_is_raw = 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  }
  Confirmation result = Confirmation::end_of_input;
  for (;;) {
    int byte = read_byte();
    if (byte < 0) break;
    if (byte == 3) {
      result = Confirmation::abort;
      break;
    }
    // A terminal in raw mode sends 13 for Enter; a pipe or file ends its lines with 10.
    if (byte == 13 || (!terminal && byte == 10)) {
      result = Confirmation::enter;
      break;
    }
  }
  restore_terminal();
  if (terminal) set_restoring_handlers(false);
  return result;
}

std::string dos_path_to_host(std::string_view dos_path) {
  if (dos_path.size() >= 2 && std::isalpha(static_cast<unsigned char>(dos_path[0])) &&
      dos_path[1] == ':') {
    dos_path.remove_prefix(2);
  }
  std::string host(dos_path);
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return host;
}

std::string directory_arg_to_host(std::string_view arg) {
  if (arg.find('/') != std::string_view::npos) return std::string(arg);
  return dos_path_to_host(arg);
}

std::string resolve_host_path(std::string_view host_path) {
  std::string resolved;
  std::size_t pos = 0;
  if (!host_path.empty() && host_path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  while (pos <= host_path.size()) {
    std::size_t slash = host_path.find('/', pos);
    if (slash == std::string_view::npos) slash = host_path.size();
    std::string_view part = host_path.substr(pos, slash - pos);
    const bool last = slash == host_path.size();
    if (!part.empty()) {
      std::string candidate = resolved + std::string(part);
      if (part != "." && part != ".." && !path_exists(candidate)) {
        std::string match = find_entry_ignoring_case(resolved, part);
        if (!match.empty()) candidate = resolved + match;
      }
      resolved = std::move(candidate);
      if (!last) resolved += '/';
    } else if (!last && !resolved.empty() && resolved.back() != '/') {
      resolved += '/';
    }
    pos = slash + 1;
  }
  return resolved;
}

std::time_t local_to_time(std::tm& local) {
  // Naming the system zone file explicitly means the same zone, and lets the C library see that
  // the setting is unchanged from one call to the next.
  static const bool pinned = [] {
    if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    return true;
  }();
  (void)pinned;
  // mktime is the costliest step of reading a user, and the dates of a user base repeat: the
  // results of recent conversions are kept, keyed by the fields mktime reads.
  struct Converted {
    std::tm given;
    std::tm normalised;
    std::time_t time;
    bool used;
  };
  static Converted recent[64];
  // Kept for one setting of the zone only (tests change TZ within a process).
  static std::string zone_of_recent;
  const char* zone = std::getenv("TZ");
  if (zone == nullptr) zone = "";
  if (zone_of_recent != zone) {
    zone_of_recent = zone;
    for (Converted& entry : recent) entry.used = false;
  }
  auto same_input = [](const std::tm& a, const std::tm& b) {
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
           a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year &&
           a.tm_isdst == b.tm_isdst;
  };
  const uint32_t key = static_cast<uint32_t>(local.tm_year) * 373u + static_cast<uint32_t>(local.tm_mon) * 31u +
                       static_cast<uint32_t>(local.tm_mday) + static_cast<uint32_t>(local.tm_hour) * 7u +
                       static_cast<uint32_t>(local.tm_min) * 11u + static_cast<uint32_t>(local.tm_sec) * 13u;
  Converted& slot = recent[key % 64];
  if (slot.used && same_input(slot.given, local)) {
    local = slot.normalised;
    return slot.time;
  }
  const std::tm given = local;
  const std::time_t time = std::mktime(&local);
  slot = Converted{given, local, time, true};
  return time;
}

int32_t clock_now() {
  const uint64_t seconds = static_cast<uint64_t>(std::time(nullptr));
  return static_cast<int32_t>(static_cast<uint32_t>(seconds));
}

}  // namespace conv
