// The host layer on Windows: the console through the console API, the keyboard wait with
// Ctrl-C as a key, DOS paths used as they are, names matched without case, the C runtime's
// time zone, the system's random source.
#include <windows.h>

#include <bcrypt.h>
#include <psapi.h>
#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "convcore/platform.h"
#include "platform_host.h"

// The command line reaches main as it was typed: no wildcard expansion by the C runtime, so an
// argument such as C:\DODA* stays one argument, as on Linux.
extern "C" {
int _dowildcard = 0;
}

namespace conv {

namespace {

// Every file is opened without text translation, and standard input, output and error pass
// their bytes unchanged (CR LF, Ctrl-Z and all), as on POSIX hosts. Done before main runs.
const bool g_binary_mode = [] {
  _fmode = _O_BINARY;
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

struct ConsoleOutput {
  bool is_console = false;
  bool understands_escapes = false;  // virtual-terminal mode is on
};

// Whether standard output is a console, and if so switches on its virtual-terminal mode so
// that the escape sequences of the clear screen are understood.
const ConsoleOutput& console_output() {
  static const ConsoleOutput output = [] {
    ConsoleOutput o;
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) {
      return o;
    }
    o.is_console = true;
    o.understands_escapes =
        (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
        SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return o;
  }();
  return output;
}

// A console without virtual-terminal mode (before Windows 10) is cleared through its buffer.
void clear_console_buffer() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home = {0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterA(handle, ' ', cells, home, &done);
  FillConsoleOutputAttribute(handle, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(handle, home);
}

// The console input mode to restore after the wait, also when Ctrl-Break or closing the
// window ends the process during it.
HANDLE g_console_input = nullptr;
DWORD g_saved_input_mode = 0;
volatile LONG g_input_mode_changed = 0;

void restore_console_input() {
  if (InterlockedExchange(&g_input_mode_changed, 0) != 0) {
    SetConsoleMode(g_console_input, g_saved_input_mode);
  }
}

// Ctrl-C during the wait is the abort key even where the console still raises it as an event
// (Wine's console on a terminal does, whatever the input mode): it is put into the input as the
// key it is, character 3, for the wait to read. Ctrl-Break and closing the window end the process
// as usual, after the input mode is restored.
BOOL WINAPI handle_console_event(DWORD event) {
  if (event == CTRL_C_EVENT) {
    INPUT_RECORD key = {};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.wVirtualKeyCode = 'C';
    key.Event.KeyEvent.uChar.AsciiChar = 3;
    key.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    if (WriteConsoleInputA(g_console_input, &key, 1, &written) && written == 1) return TRUE;
  }
  restore_console_input();
  return FALSE;  // the default handler ends the process
}

// At a console: key events, with line input, echo and Ctrl-C processing off, so that Ctrl-C
// arrives as character 3 and Enter as 13. Keys typed before the wait are dropped, as the
// POSIX terminal wait drops them.
Confirmation wait_at_console(HANDLE input, DWORD saved_mode) {
  g_console_input = input;
  g_saved_input_mode = saved_mode;
  SetConsoleCtrlHandler(handle_console_event, TRUE);
  InterlockedExchange(&g_input_mode_changed, 1);
  SetConsoleMode(input, saved_mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                         ENABLE_ECHO_INPUT));
  FlushConsoleInputBuffer(input);
  Confirmation result = Confirmation::end_of_input;
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputA(input, &record, 1, &read)) break;
    if (read != 1 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const auto character = static_cast<unsigned char>(record.Event.KeyEvent.uChar.AsciiChar);
    if (character == 3) {
      result = Confirmation::abort;
      break;
    }
    if (character == 13) {
      result = Confirmation::enter;
      break;
    }
  }
  restore_console_input();
  SetConsoleCtrlHandler(handle_console_event, FALSE);
  return result;
}

// Piped or redirected input: the bytes as on POSIX hosts; 13 and 10 are Enter, 3 is Ctrl-C.
Confirmation wait_on_stream() {
  for (;;) {
    unsigned char byte = 0;
    if (_read(0, &byte, 1) != 1) return Confirmation::end_of_input;
    if (byte == 3) return Confirmation::abort;
    if (byte == 13 || byte == 10) return Confirmation::enter;
  }
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The spelling under which `part` is stored in `directory` (which is empty or ends with a
// separator); the given spelling when there is no such entry or the part is no plain name.
std::string stored_spelling(const std::string& directory, std::string_view part) {
  std::string given(part);
  if (part == "." || part == ".." || part.find_first_of("*?") != std::string_view::npos) {
    return given;
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + given).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return given;
  FindClose(search);
  // A match through a short 8.3 alias keeps the name as given.
  return same_dos_name(found.cFileName, part) ? std::string(found.cFileName) : given;
}

}  // namespace

namespace host {

bool stdout_is_terminal() { return console_output().is_console; }

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int n = _write(fd, data, chunk);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_stdout(const char* data, std::size_t size) { write_all(1, data, size); }

void write_stderr(const char* data, std::size_t size) { write_all(2, data, size); }

// The C runtime's zone: TZ in its form "EST5EDT" (name, hours west of UTC, the name of the
// daylight-saving time, which then follows the US rule), or the zone of Windows' settings when
// TZ is unset. A TZ the C runtime cannot read ("America/New_York", ":/etc/localtime") would
// silently count as UTC; it is dropped for the zone of Windows' settings (which Wine takes from
// that same TZ). Its mktime converts times from 1970 to 3000 only; an earlier date is converted
// 400 years later, where the calendar and with it the zone's yearly rule repeat exactly, and
// moved back, so that dates from 1800 on convert as on POSIX hosts.
std::time_t local_to_time(std::tm& local) {
  static const bool zone_read = [] {
    const char* zone = std::getenv("TZ");
    if (zone != nullptr && (zone[0] == ':' || std::strchr(zone, '/') != nullptr)) {
      _putenv_s("TZ", "");
    }
    _tzset();
    return true;
  }();
  (void)zone_read;
  constexpr int kRepeatYears = 400;
  constexpr std::time_t kRepeatSeconds = std::time_t{146097} * 86400;
  if (local.tm_year > 70) return std::mktime(&local);
  local.tm_year += kRepeatYears;
  const std::time_t later = std::mktime(&local);
  local.tm_year -= kRepeatYears;
  return later == -1 ? -1 : later - kRepeatSeconds;
}

}  // namespace host

void clear_screen() {
  const ConsoleOutput& output = console_output();
  if (!output.is_console) return;
  if (output.understands_escapes) {
    console_write("\x1b[H\x1b[2J");
    return;
  }
  console_flush();
  clear_console_buffer();
}

Confirmation wait_for_confirmation() {
  console_flush();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode)) {
    return wait_at_console(input, mode);
  }
  return wait_on_stream();
}

std::string dos_path_to_host(std::string_view dos_path) { return std::string(dos_path); }

std::string resolve_host_path(std::string_view host_path) {
  std::string resolved;
  std::size_t pos = 0;
  // A drive ("C:") and the leading separators ("\", "\\server") stay as they are.
  if (host_path.size() >= 2 && std::isalpha(static_cast<unsigned char>(host_path[0])) &&
      host_path[1] == ':') {
    resolved.append(host_path.substr(0, 2));
    pos = 2;
  }
  while (pos < host_path.size() && is_separator(host_path[pos])) resolved += host_path[pos++];
  while (pos < host_path.size()) {
    std::size_t end = pos;
    while (end < host_path.size() && !is_separator(host_path[end])) ++end;
    resolved += stored_spelling(resolved, host_path.substr(pos, end - pos));
    while (end < host_path.size() && is_separator(host_path[end])) resolved += host_path[end++];
    pos = end;
  }
  return resolved;
}

// The C runtime's localtime converts times from 1970 on only: an earlier time is converted 400
// years later, as in local_to_time.
bool time_to_local(std::time_t time, std::tm& local) {
  constexpr int kRepeatYears = 400;
  constexpr std::time_t kRepeatSeconds = std::time_t{146097} * 86400;
  const bool early = time < kRepeatSeconds / kRepeatYears;
  const std::time_t converted = early ? time + kRepeatSeconds : time;
  if (localtime_s(&local, &converted) != 0) return false;
  if (early) local.tm_year -= kRepeatYears;
  return true;
}

bool os_random_bytes(uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ULONG chunk = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
    if (BCryptGenRandom(nullptr, data, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    data += chunk;
    size -= chunk;
  }
  return true;
}

uint64_t process_number() { return GetCurrentProcessId(); }

uint64_t peak_memory_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<uint64_t>(counters.PeakWorkingSetSize);
}

}  // namespace conv
