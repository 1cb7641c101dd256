// The part of the host layer that is the same on every host: the buffered console, DOS name
// comparison and the clock. The rest is in platform_posix.cpp or platform_windows.cpp, the files
// in platform_files.cpp (POSIX) and platform_files_windows.cpp.
#include "convcore/platform.h"

#include <cctype>
#include <ctime>
#include <string>

#include "platform_host.h"

namespace conv {

namespace {

std::string g_console_buffer;
char g_console_last = '\n';  // the last character written to the console; none yet counts as a line end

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
  host::write_stdout(g_console_buffer.data(), g_console_buffer.size());
  g_console_buffer.clear();
}

void console_flush_if_terminal() {
  if (host::stdout_is_terminal()) console_flush();
}

void console_end_line_at_terminal() {
  if (host::stdout_is_terminal() && g_console_last != '\n') console_write("\r\n");
}

int32_t clock_now() {
  const uint64_t seconds = static_cast<uint64_t>(std::time(nullptr));
  return static_cast<int32_t>(static_cast<uint32_t>(seconds));
}

}  // namespace conv
