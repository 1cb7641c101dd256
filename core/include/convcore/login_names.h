// Two users of one name: the board finds a caller by the alias or the NAME.DAT entry, compared
// without regard to case, so of two such users only one can log in. A conversion takes the
// source's users as they stand and tells the operator of each pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace conv {

// The first source record of each login key: an open-addressed table of small slots, the keys'
// bytes kept one after another in `keys` (each after a byte of its length), so that noting a
// name allocates nothing but growth.
struct LoginKeys {
  struct Slot {
    uint32_t key_end = 0;  // where the key ends in `keys`; 0: the slot is free
    uint32_t hash = 0;
    int32_t first = 0;
  };
  std::vector<Slot> slots;  // a power of two of them, at most three in four in use
  std::string keys;
  std::size_t used = 0;
};

// The record first noted under the login key of `name`, and whether that is `index` (the key
// was new and is noted now).
std::pair<int32_t, bool> note_key(LoginKeys& keys, std::string_view name, int32_t index);

// The users of a run, noted as they are written and checked all at once at its end: the
// look-ups then have the processor's cache to themselves, where during the conversion each would
// wait for memory.
struct LoginNames {
  std::vector<int32_t> users;  // the source record (from 0) of each user noted, in order
  // Each user's alias and NAME.DAT entry, as far as a key goes: a byte of its length, then its bytes.
  std::string names;
};

inline constexpr std::size_t kShownLoginWarnings = 10;

// A name as the board compares logins: its first 25 bytes, the ASCII letters upper case.
std::string login_key(std::string_view name);

// Notes one user written, from source record `source_index` (from 0), with its alias and its
// NAME.DAT entry ("" for none).
void note_login(LoginNames& names, int32_t source_index, std::string_view alias, std::string_view entry);

// The lines for standard error of the users noted: for each name an earlier user has, a warning
// naming both records of `source_file`, the first kShownLoginWarnings of them, then a line for
// the rest; "" when every name is once.
std::string login_warnings(const LoginNames& names, std::string_view program_name, std::string_view source_file);

}  // namespace conv
