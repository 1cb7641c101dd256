// What platform.cpp needs from the host file built beside it (platform_posix.cpp or
// platform_windows.cpp). Not part of the library's interface.
#pragma once

#include <cstddef>

namespace conv::host {

// Standard output is a terminal (on Windows a console); asked once per run.
bool stdout_is_terminal();

// Writes every byte to standard output, unchanged (no line-end translation).
void write_stdout(const char* data, std::size_t size);

}  // namespace conv::host

