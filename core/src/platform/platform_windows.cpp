// The host layer on Windows: the console through the console API, the keyboard wait with
// Ctrl-C as a key, DOS paths used as they are (UTF-8 in the programs, UTF-16 to Windows), names
// matched without case, local times by the IANA zone files that ship beside the programs, the
// system's random source.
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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convcore/civil_calendar.h"
#include "convcore/platform.h"
#include "convcore/zone_rules.h"
#include "platform_host.h"
#include "platform_windows.h"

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
  if (part == "." || part == ".." || part.find_first_of("*?") != std::string_view::npos ||
      (part.size() == 2 && part[1] == ':')) {
    return given;
  }
  const std::wstring wide = win::file_api_path(directory + given);
  if (wide.empty()) return given;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return given;
  FindClose(search);
  // A match through a short 8.3 alias keeps the name as given.
  const std::string stored = win::narrow(found.cFileName);
  return same_dos_name(stored, part) ? stored : given;
}

// ---- Local time by the IANA zone files.

struct WindowsZone {
  const char* windows;
  const char* iana;
};
constexpr WindowsZone kWindowsZones[] = {
#include "windows_zones.inc"
};

std::string iana_zone_of_windows_zone(std::string_view windows_zone) {
  for (const WindowsZone& zone : kWindowsZones) {
    if (windows_zone == zone.windows) return zone.iana;
  }
  return {};
}

// The IANA name of a Windows zone (its key name, "W. Europe Standard Time"), by the table of the
// Unicode CLDR (windowsZones.xml, the zone of territory 001); empty when the table has none.
std::string iana_zone_of_windows_zone(std::string_view windows_zone);

// The zone the programs convert by: TZ when it is set (an IANA name such as
// "America/New_York", with or without a leading ':', or a POSIX rule such as "EST5EDT" or
// "CET-1CEST,M3.5.0,M10.5.0/3"), otherwise Windows' own zone under its IANA name.
std::string wanted_zone() {
  const char* tz = std::getenv("TZ");
  if (tz != nullptr && tz[0] != '\0') return tz[0] == ':' ? std::string(tz + 1) : std::string(tz);
  DYNAMIC_TIME_ZONE_INFORMATION info = {};
  if (GetDynamicTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return {};
  return iana_zone_of_windows_zone(win::narrow(info.TimeZoneKeyName));
}

// The directory of the zone files: TZDIR when it is set, otherwise "zoneinfo" beside the program.
std::wstring zone_directory() {
  const wchar_t* tzdir = _wgetenv(L"TZDIR");
  if (tzdir != nullptr && tzdir[0] != L'\0') {
    std::wstring directory = tzdir;
    if (directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
    return directory;
  }
  return win::program_directory() + L"zoneinfo\\";
}

bool read_whole_file(const std::wstring& path, std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 22);
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
  }
  CloseHandle(file);
  return ok;
}

// A zone name that can be a file under the zone directory: parts of letters, digits, '_', '-',
// '+' and '.', no part "." or "..".
bool plain_zone_name(const std::string& name) {
  if (name.empty() || name.size() > 200 || name.front() == '/' || name.back() == '/') return false;
  std::size_t part = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      const std::string piece = name.substr(part, i - part);
      if (piece.empty() || piece == "." || piece == "..") return false;
      part = i + 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '+' && c != '.') return false;
  }
  return true;
}

struct Zone {
  std::string name;
  zone::Rules rules;
};

// The rules of the wanted zone, read when the zone is first asked for or has changed. A name the
// zone files do not hold, a POSIX rule that cannot be read, or no zone at all: UTC, as the GNU C
// library takes an unknown TZ. Where Windows' own zone is wanted and cannot be had, a warning
// says so once.
const zone::Rules& current_rules() {
  static std::unique_ptr<Zone> current;
  static bool warned = false;
  const char* tz = std::getenv("TZ");
  const std::string key = tz == nullptr ? std::string("\x01unset") : std::string(tz);
  if (current && current->name == key) return current->rules;
  auto zone = std::make_unique<Zone>();
  zone->name = key;
  const std::string wanted = wanted_zone();
  bool found = false;
  if (plain_zone_name(wanted)) {
    std::wstring path = zone_directory() + win::widen(wanted);
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    std::vector<uint8_t> bytes;
    found = read_whole_file(path, bytes) && zone::read_zone_file(bytes.data(), bytes.size(), zone->rules);
  }
  if (!found && !wanted.empty()) found = zone::read_posix_rule(wanted, zone->rules);
  if (!found) {
    zone->rules = zone::Rules{};
    zone->rules.types.push_back(zone::LocalType{});
    if (tz == nullptr && !warned) {
      warned = true;
      const std::string text = "Warning: the time zone of Windows" +
                               (wanted.empty() ? std::string() : " (" + wanted + ")") +
                               " is not in the zone files (the folder zoneinfo beside the "
                               "program, or the one TZDIR names); dates count as UTC. Set TZ to the zone's "
                               "IANA name, such as America/New_York.\n";
      // Straight to standard error: the zone is read where no console is at hand.
      host::write_stderr(text.data(), text.size());
    }
  }
  current = std::move(zone);
  return current->rules;
}

}  // namespace

namespace win {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size() < 0x7fffffff ? text.size() : 0x7fffffff);
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (wide_size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size() < 0x7fffffff ? text.size() : 0x7fffffff);
  const int narrow_size = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (narrow_size <= 0) return {};
  std::string out(static_cast<std::size_t>(narrow_size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), narrow_size, nullptr, nullptr);
  return out;
}

std::wstring file_api_path(const std::string& host_path) {
  std::wstring wide = widen(host_path.empty() ? std::string(".") : host_path);
  if (wide.empty()) return {};
  const bool extended = wide.rfind(L"\\\\?\\", 0) == 0;
  if (extended) {
    // Windows takes this form as it stands: no '/', no doubled separators.
    std::wstring tidy;
    tidy.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
      const wchar_t c = wide[i] == L'/' ? L'\\' : wide[i];
      if (i >= 4 && c == L'\\' && !tidy.empty() && tidy.back() == L'\\') continue;
      tidy += c;
    }
    return tidy;
  }
  // Short enough for every call in the plain form (a directory leaves room for an 8.3 name).
  if (wide.size() < 200) return wide;
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  if (full.size() < 248) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

std::wstring program_directory() {
  std::wstring path(512, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

}  // namespace win

std::string text_in_code_page(std::string_view utf8, unsigned code_page) {
  if (code_page == CP_UTF8 || code_page == 0 || utf8.empty() || !IsValidCodePage(code_page)) {
    return std::string(utf8);
  }
  const std::wstring wide = win::widen(utf8);
  if (wide.empty()) return std::string(utf8);
  // No best fit: a letter the code page lacks shows as '?', not as another letter. The few code
  // pages that take no flags and no default character (ISO 2022, ISCII) convert plainly.
  const int length = static_cast<int>(wide.size());
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* fallback = "?";
  int size = WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, fallback, nullptr);
  if (size <= 0) {
    flags = 0;
    fallback = nullptr;
    size = WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, fallback, nullptr);
  }
  if (size <= 0) return std::string(utf8);
  std::string converted(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), length, converted.data(), size, fallback, nullptr);
  return converted;
}

std::string text_for_stdout(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size() + utf8.size() / 16);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) text += '\r';
    text += utf8[i];
  }
  if (!console_output().is_console) return text;
  return text_in_code_page(text, GetConsoleOutputCP());
}

ProgramArguments::ProgramArguments(int argc, const char* const* argv) {
  // The wide command line holds every letter as typed; the argv of main only those of the ANSI
  // code page (others become '?'). It is taken only for the process's own arguments (the C
  // runtime's copy of them is __argv), not for texts a caller made up.
  bool own = argc == __argc && __argv != nullptr;
  for (int i = 0; own && i < argc; ++i) own = std::strcmp(argv[i], __argv[i]) == 0;
  int count = 0;
  LPWSTR* wide = own ? CommandLineToArgvW(GetCommandLineW(), &count) : nullptr;
  if (wide != nullptr && count == argc) {
    for (int i = 0; i < count; ++i) texts_.push_back(win::narrow(wide[i]));
  } else {
    for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i]);
  }
  if (wide != nullptr) LocalFree(wide);
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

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

// A local calendar date and time (fields out of range carry over, as in mktime) to UTC seconds
// by the zone's history; `local` is then the normalised local time of the result.
int64_t local_to_time(std::tm& local) {
  const zone::Rules& rules = current_rules();
  const int64_t month = static_cast<int64_t>(local.tm_mon);
  const int64_t year = static_cast<int64_t>(local.tm_year) + 1900 + (month >= 0 ? month / 12 : (month - 11) / 12);
  const int64_t month_of_year = month - (month >= 0 ? month / 12 : (month - 11) / 12) * 12;
  const int64_t days = days_from_civil(year, month_of_year + 1, 1) + static_cast<int64_t>(local.tm_mday) - 1;
  const int64_t local_seconds = days * 86400 + static_cast<int64_t>(local.tm_hour) * 3600 +
                                static_cast<int64_t>(local.tm_min) * 60 + static_cast<int64_t>(local.tm_sec);
  const int64_t utc = zone::local_to_utc(rules, local_seconds);
  const zone::LocalType type = zone::type_at(rules, utc);
  civil_from_seconds(utc + type.offset, local);
  local.tm_isdst = type.dst ? 1 : 0;
  return utc;
}

// The zone's rules are read again when TZ changes (current_rules); an empty value removes TZ.
void put_zone(const ZoneSetting& zone) { _putenv_s("TZ", zone.set ? zone.text.c_str() : ""); }

}  // namespace host

void clear_screen(Console& console) {
  const ConsoleOutput& output = console_output();
  if (!output.is_console) return;
  if (output.understands_escapes) {
    console.write("\x1b[H\x1b[2J");
    return;
  }
  console.flush();
  clear_console_buffer();
}

Confirmation wait_for_confirmation(Console& console) {
  console.flush();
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

std::string local_zone_abbreviation(int64_t time) {
  return zone::type_at(current_rules(), time).abbreviation;
}

bool time_to_local(int64_t time, std::tm& local) {
  const zone::LocalType type = zone::type_at(current_rules(), time);
  civil_from_seconds(time + type.offset, local);
  local.tm_isdst = type.dst ? 1 : 0;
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
