// Whole-file reads and writes for tests. File contents are byte strings (std::string).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The file's bytes; a missing or unreadable file is a test failure and gives "".
std::string read_file(const std::string& path);
// The file's bytes, or nothing when it does not exist or cannot be read.
std::optional<std::string> read_file_if_exists(const std::string& path);

// Creates or replaces the file; a failure throws std::runtime_error.
void write_file(const std::string& path, std::string_view bytes);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

bool file_exists(const std::string& path);

// The regular files of a directory (not those below it), by name, and their bytes.
std::map<std::string, std::string> snapshot(const std::string& dir);

// The names in a directory, sorted; an empty list for a missing directory.
std::vector<std::string> list_dir(const std::string& dir);

// The names in `dir` that equal `name` without regard to ASCII letter case.
std::vector<std::string> find_nocase(const std::string& dir, const std::string& name);

// The one file in `dir` whose name equals `name` without regard to case, as a full path; a
// missing or doubled file is a test failure and gives nothing.
std::optional<std::string> the_file_nocase(const std::string& dir, const std::string& name);

std::string to_bytes(const std::vector<uint8_t>& bytes);

// `count` copies of `bytes`.
std::string repeat(std::string_view bytes, std::size_t count);

}  // namespace support
