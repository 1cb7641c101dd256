#include "convcore/login_names.h"

#include <bit>
#include <cstring>
#include <optional>

#include "convcore/user_record.h"

namespace conv {

std::string login_key(std::string_view name) {
  std::string key(name.substr(0, kNameWidth));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

namespace {

// A login key in a buffer of whole 8-byte words, the bytes after the key zero.
struct KeyWords {
  uint64_t words[4] = {};
  std::size_t length = 0;
  const char* bytes() const { return reinterpret_cast<const char*>(words); }
};
static_assert(sizeof(KeyWords::words) >= kNameWidth);

// The ASCII letters a to z of each byte of the word to upper case, eight bytes at once: a byte
// below 0x80 is a lower-case letter when adding 0x1f sets its top bit and adding 0x05 does not.
uint64_t upper_case_word(uint64_t word) {
  constexpr uint64_t kTopBits = 0x8080808080808080ull;
  const uint64_t low = word & ~kTopBits;
  const uint64_t from_a = low + 0x1f1f1f1f1f1f1f1full;
  const uint64_t past_z = low + 0x0505050505050505ull;
  const uint64_t letters = from_a & ~past_z & ~word & kTopBits;
  return word ^ (letters >> 2);  // 0x80 >> 2 is 0x20, the case bit
}

KeyWords key_words(std::string_view name) {
  KeyWords key;
  key.length = name.size() < kNameWidth ? name.size() : kNameWidth;
  // Word by word in registers: a word read back from memory just stored a few bytes at a time
  // would wait for every one of those stores.
  std::size_t at = 0;
  for (; at + 8 <= key.length; at += 8) {
    uint64_t word;
    std::memcpy(&word, name.data() + at, 8);
    key.words[at / 8] = upper_case_word(word);
  }
  if (at < key.length) {
    uint64_t last = 0;  // the bytes in memory order, the rest zero
    for (std::size_t k = at; k < key.length; ++k) {
      const unsigned place = static_cast<unsigned>(k - at);
      const unsigned shift = std::endian::native == std::endian::little ? 8 * place : 56 - 8 * place;
      last |= uint64_t{static_cast<unsigned char>(name[k])} << shift;
    }
    key.words[at / 8] = upper_case_word(last);
  }
  return key;
}

uint32_t key_hash(const KeyWords& key) {
  uint64_t hash = 0x9E3779B97F4A7C15ull * (key.length + 1);
  for (const uint64_t word : key.words) {
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  return static_cast<uint32_t>(hash);
}

// The slot that holds the key, or the free slot where it goes. Each key in `keys` follows a
// byte that holds its length.
LoginKeys::Slot& slot_for(std::vector<LoginKeys::Slot>& slots, const std::string& keys, uint32_t hash,
                          const KeyWords& key) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    LoginKeys::Slot& slot = slots[at];
    if (slot.key_end == 0) return slot;
    if (slot.hash == hash && static_cast<unsigned char>(keys[slot.key_end - key.length - 1]) == key.length &&
        std::memcmp(keys.data() + slot.key_end - key.length, key.bytes(), key.length) == 0) {
      return slot;
    }
  }
}

// Room for `count` keys in all, at most three slots in four in use. A table that grows becomes
// four times larger each time, and the slots keep their keys' hashes: few keys move, and none
// is read again.
void make_room(LoginKeys& keys, std::size_t count) {
  std::size_t size = keys.slots.empty() ? 1024 : keys.slots.size();
  while (count * 4 > size * 3) size *= 4;
  if (size == keys.slots.size()) return;
  std::vector<LoginKeys::Slot> larger(size);
  const std::size_t mask = larger.size() - 1;
  for (const LoginKeys::Slot& slot : keys.slots) {
    if (slot.key_end == 0) continue;
    std::size_t at = slot.hash & mask;
    while (larger[at].key_end != 0) at = (at + 1) & mask;
    larger[at] = slot;
  }
  keys.slots = std::move(larger);
}

}  // namespace

std::pair<int32_t, bool> note_key(LoginKeys& keys, std::string_view name, int32_t index) {
  const KeyWords key = key_words(name);
  make_room(keys, keys.used + 1);
  const uint32_t hash = key_hash(key);
  LoginKeys::Slot& slot = slot_for(keys.slots, keys.keys, hash, key);
  if (slot.key_end != 0) return {slot.first, false};
  keys.keys.push_back(static_cast<char>(key.length));  // never 0 after it: key_end 0 is a free slot
  keys.keys.append(key.bytes(), key.length);
  slot.key_end = static_cast<uint32_t>(keys.keys.size());
  slot.hash = hash;
  slot.first = index;
  ++keys.used;
  return {index, true};
}

void note_login(LoginNames& names, int32_t source_index, std::string_view alias, std::string_view entry) {
  names.users.push_back(source_index);
  for (std::string_view name : {alias.substr(0, kNameWidth), entry.substr(0, kNameWidth)}) {
    names.names.push_back(static_cast<char>(name.size()));
    names.names.append(name);
  }
}

std::string login_warnings(const LoginNames& names, std::string_view program_name, std::string_view source_file) {
  LoginKeys aliases;  // the login key, the first source record
  LoginKeys entries;
  for (LoginKeys* keys : {&aliases, &entries}) {
    make_room(*keys, names.users.size());
    keys->keys.reserve(names.names.size());
  }
  std::string out;
  std::size_t count = 0;  // users whose name an earlier one has
  const auto twice = [&](int32_t earlier, int32_t source_index, std::string_view name) {
    ++count;
    if (count > kShownLoginWarnings) return;
    // Records are counted from 1, as the counter shows them.
    out += std::string(program_name) + ": warning: " + std::string(source_file) + " records " +
           std::to_string(earlier + 1) + " and " + std::to_string(source_index + 1) +
           " are users of one name, \"" + std::string(name) +
           "\" (without regard to case): both are converted, but only one of them "
           "can log in; rename one (USERDUMP --csv, then USERLOAD)\n";
  };
  std::size_t at = 0;
  const auto next_name = [&names, &at] {
    const std::size_t size = static_cast<unsigned char>(names.names[at]);
    const std::string_view name = std::string_view(names.names).substr(at + 1, size);
    at += 1 + size;
    return name;
  };
  for (const int32_t source_index : names.users) {
    const std::string_view alias = next_name();
    const std::string_view entry = next_name();
    std::optional<int32_t> alias_twin;
    if (!alias.empty()) {
      const auto [first, fresh] = note_key(aliases, alias, source_index);
      if (!fresh) {
        alias_twin = first;
        twice(first, source_index, alias);
      }
    }
    if (!entry.empty()) {
      const auto [first, fresh] = note_key(entries, entry, source_index);
      if (!fresh && alias_twin != first) twice(first, source_index, entry);
    }
  }
  if (count > kShownLoginWarnings) {
    out += std::string(program_name) + ": warning: " + std::to_string(count - kShownLoginWarnings) +
           " more users have the name of an earlier one (USERDUMP --check lists them)\n";
  }
  return out;
}

}  // namespace conv
