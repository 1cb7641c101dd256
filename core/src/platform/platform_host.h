// What platform.cpp needs from the host file built beside it (platform_posix.cpp or
// platform_windows.cpp). Not part of the library's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "convcore/platform.h"

namespace conv::host {

// Standard output is a terminal (on Windows a console); asked once per run.
bool stdout_is_terminal();

// Writes every byte to standard output or standard error, unchanged (no line-end translation).
void write_stdout(const char* data, std::size_t size);
void write_stderr(const char* data, std::size_t size);

// A local calendar date and time to seconds since 1970 UTC by the host's zone rules.
int64_t local_to_time(std::tm& local);

// Sets TZ to the zone (clears it for an unset one) and has the C runtime take it.
void put_zone(const ZoneSetting& zone);

// Counts a file operation and tells whether the test hook makes it fail; with `full_disk` set,
// as a full disk.
bool fault_injected(FileOp op, bool* full_disk = nullptr);

}  // namespace conv::host

