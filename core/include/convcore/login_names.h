// Two users of one name: the board finds a caller by the alias or the NAME.DAT entry, compared
// without regard to case, so of two such users only one can log in. A conversion takes the
// source's users as they stand and tells the operator of each pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace conv {

struct LoginNames {
  std::unordered_map<std::string, int32_t> aliases;  // the login key, the first source record
  std::unordered_map<std::string, int32_t> entries;
  std::string warnings;  // the lines for standard error, the first kShownLoginWarnings of them
  std::size_t count = 0;  // users whose name an earlier one has
};

inline constexpr std::size_t kShownLoginWarnings = 10;

// A name as the board compares logins: its first 25 bytes, the ASCII letters upper case.
std::string login_key(std::string_view name);

// Notes one user written, from source record `source_index` (from 0), with its alias and its
// NAME.DAT entry; a name an earlier user has adds a warning naming both records.
void note_login(LoginNames& names, std::string_view program_name, std::string_view source_file,
                int32_t source_index, std::string_view alias, std::string_view entry);

// The warnings, and a line for those beyond the first few; "" when every name is once.
std::string login_warnings(const LoginNames& names, std::string_view program_name);

}  // namespace conv
