// What the two Windows host files (platform_windows.cpp, platform_files_windows.cpp) share: the
// program's texts are UTF-8, Windows' wide calls take UTF-16. Not part of the library's interface.
#pragma once
#if defined(_WIN32)

#include <string>
#include <string_view>

namespace conv::win {

// UTF-8 to UTF-16 and back; bytes that are no UTF-8 become U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// A host path as Windows' wide file calls take it: the full path, in the `\\?\` form (which
// lifts the 260-character limit) when it is longer than the plain form allows; a path already in
// that form stays as it is. Empty when Windows cannot make it a full path.
std::wstring file_api_path(const std::string& host_path);

// The directory of the running program, ending in a separator.
std::wstring program_directory();

}  // namespace conv::win

#endif  // _WIN32
