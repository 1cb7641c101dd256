// The host: console, keyboard, DOS file names and paths, clock, random bytes, exit statuses.
// platform.cpp holds what every host shares; platform_posix.cpp and platform_windows.cpp the
// rest (core/CMakeLists.txt builds the one for its host).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace conv {

enum ExitStatus : int {
  kExitOk = 0,           // completed, or the operator aborted with Ctrl-C
  kExitError = 1,        // ended with an error message, or input ended at the confirmation
  kExitIncomplete = 2,   // completed, but some record or name entry could not be written
};

// Console text, buffered; flushed before waiting and before exit.
void console_write(std::string_view text);
void console_flush();
// Flushes when standard output is a terminal, so a running counter is seen.
void console_flush_if_terminal();
// ESC [H ESC [2J on a terminal (on Windows a console, in its virtual-terminal mode), nothing
// otherwise.
void clear_screen();

enum class Confirmation { enter, abort, end_of_input };
// Waits for Enter (13, or 10 from a pipe) or Ctrl-C (3); other keys are ignored.
Confirmation wait_for_confirmation();

// The output-path argument as a host directory. On POSIX hosts backslashes become slashes and
// a leading drive letter is dropped: "C:\DODA\DATA\USER\" becomes "/DODA/DATA/USER/". On
// Windows the DOS path is the host path and stays as it is, drive letter included.
std::string dos_path_to_host(std::string_view dos_path);

// Finds the host file for a path whose parts are DOS names: each part that does not exist
// under its own spelling is matched without regard to letter case in its directory and takes
// the spelling found there. Parts that match nothing keep the spelling given. The separators
// stay as given ('/', and on Windows '\\' too).
std::string resolve_host_path(std::string_view host_path);

// Removes a file; a missing file is no error.
void remove_file(const std::string& host_path);

// Seconds since 1970 UTC as a signed 32-bit number.
int32_t clock_now();

// Seconds since 1970 UTC to the local calendar date and time by the host's time-zone rules
// (localtime_r); false when the host cannot convert the time.
bool time_to_local(std::time_t time, std::tm& local);

// Fills the buffer from the operating system's random source; false when it has none.
bool os_random_bytes(uint8_t* data, std::size_t size);

// The number of this process, for the last-resort seed where no random source exists.
uint64_t process_number();

// A local calendar date and time to seconds since 1970 UTC by the host's time-zone rules
// (the C runtime's mktime, TZ as usual). On POSIX hosts the rules are looked up once per run:
// with TZ unset the C library would examine /etc/localtime again on every call.
std::time_t local_to_time(std::tm& local);

}  // namespace conv

#ifdef _WIN32
#include <sys/types.h>
// Reads and writes at a file offset on a C runtime descriptor, as POSIX pread and pwrite do,
// which the Windows C runtime lacks (platform_windows.cpp).
extern "C" ssize_t pread(int fd, void* data, std::size_t size, off_t offset);
extern "C" ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset);
#endif
