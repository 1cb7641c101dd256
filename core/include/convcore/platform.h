// The host: console, keyboard, DOS file names and paths, clock, exit statuses.
#pragma once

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
// A note for the operator on standard error, beside the console text; standard output is
// flushed first, so that the two keep their order on a terminal.
void error_write(std::string_view text);
// On a terminal, a line break after the last text when it does not end with one, so that the
// shell prompt starts on its own line; nothing when standard output is not a terminal.
void console_end_line_at_terminal();
// ESC [H ESC [2J on a terminal, nothing otherwise.
void clear_screen();

enum class Confirmation { enter, abort, end_of_input };
// Waits for Enter (13, or 10 from a pipe) or Ctrl-C (3); other keys are ignored.
Confirmation wait_for_confirmation();

// The output-path argument as a host directory: backslashes become slashes and a leading
// drive letter is dropped. "C:\DODA\DATA\USER\" becomes "/DODA/DATA/USER/".
std::string dos_path_to_host(std::string_view dos_path);

// A directory argument as a host directory: one in the host's own form (it holds a forward
// slash: "/srv/bbs/DODA", "../DODA") as it stands, a DOS one through dos_path_to_host. The
// converters, IDENTIFY and USERDUMP all read their directory argument this way.
std::string directory_arg_to_host(std::string_view arg);

// Finds the host file for a path whose parts are DOS names: each part that does not exist
// under its own spelling is matched without regard to letter case in its directory. Parts
// that match nothing keep the spelling given.
std::string resolve_host_path(std::string_view host_path);

enum class DirectoryState { writable, missing, not_a_directory, not_writable };
// Whether files can be created in the host directory ("" is the current directory).
DirectoryState directory_state(const std::string& host_directory);

// Removes a file; a missing file is no error.
void remove_file(const std::string& host_path);

// Seconds since 1970 UTC as a signed 32-bit number.
int32_t clock_now();

// A local calendar date and time to seconds since 1970 UTC by the host's time-zone rules
// (mktime). The rules are looked up once per run: with TZ unset the C library would examine
// /etc/localtime again on every call.
std::time_t local_to_time(std::tm& local);

}  // namespace conv
