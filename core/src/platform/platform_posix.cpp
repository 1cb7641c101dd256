// The host layer on POSIX systems (Linux): terminal, raw keyboard wait, DOS paths mapped onto
// the file system, case-insensitive names, the zone rules of TZ or /etc/localtime. Built for
// WebAssembly (emscripten) too, where platform_web.cpp gives the console, the zone rules and
// the random source instead (the parts between the __EMSCRIPTEN__ guards).
#include <fcntl.h>
#include <signal.h>
#if !defined(__EMSCRIPTEN__)
#include <sys/random.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "convcore/platform.h"
#include "platform_host.h"

namespace conv {

namespace {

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

namespace host {

#if !defined(__EMSCRIPTEN__)
bool stdout_is_terminal() {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}
#endif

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

void write_stdout(const char* data, std::size_t size) { write_all(STDOUT_FILENO, data, size); }

void write_stderr(const char* data, std::size_t size) { write_all(STDERR_FILENO, data, size); }

#if !defined(__EMSCRIPTEN__)
int64_t local_to_time(std::tm& local) {
  // Naming the system zone file explicitly means the same zone, and lets the C library see that
  // the setting is unchanged from one call to the next.
  static const bool pinned = [] {
    if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    return true;
  }();
  (void)pinned;
  return std::mktime(&local);
}
#endif

void put_zone(const ZoneSetting& zone) {
  if (zone.set) {
    ::setenv("TZ", zone.text.c_str(), 1);
  } else {
    // The system zone file named explicitly is the unset zone too (local_to_time names it so).
    const char* now = std::getenv("TZ");
    if (now != nullptr && std::string_view(now) != ":/etc/localtime") ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace host

void clear_screen(Console& console) {
  if (host::stdout_is_terminal()) console.write("\x1b[H\x1b[2J");
}

Confirmation wait_for_confirmation(Console& console) {
  console.flush();
#if defined(__EMSCRIPTEN__)
  const bool terminal = false;  // the page or script gives its input as a stream
#else
  const bool terminal = isatty(STDIN_FILENO) == 1;
#endif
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

std::string text_for_stdout(std::string_view utf8) { return std::string(utf8); }

ProgramArguments::ProgramArguments(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i]);
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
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

#if !defined(__EMSCRIPTEN__)
bool time_to_local(int64_t time, std::tm& local) {
  const std::time_t host_time = static_cast<std::time_t>(time);
  return localtime_r(&host_time, &local) != nullptr;
}

std::string local_zone_abbreviation(int64_t time) {
  const std::time_t host_time = static_cast<std::time_t>(time);
  std::tm local{};
  char name[64] = "";
  if (localtime_r(&host_time, &local) != nullptr) std::strftime(name, sizeof name, "%Z", &local);
  return name;
}

// getrandom, or /dev/urandom where getrandom is not available.
bool os_random_bytes(uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::getrandom(data + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done == size) return true;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == size;
}
#endif

uint64_t process_number() { return static_cast<uint64_t>(::getpid()); }

uint64_t peak_memory_bytes() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0) return 0;
#ifdef __APPLE__
  return static_cast<uint64_t>(usage.ru_maxrss);  // bytes there
#else
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024u;  // kilobytes on Linux and the BSDs
#endif
}

}  // namespace conv
