#include "convcore/login_names.h"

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
  std::memcpy(key.words, name.data(), key.length);
  for (uint64_t& word : key.words) word = upper_case_word(word);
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

void grow(LoginKeys& keys) {
  // Four times larger each time, and the slots keep their keys' hashes: few keys move, and
  // none is read again.
  std::vector<LoginKeys::Slot> larger(keys.slots.empty() ? 1024 : keys.slots.size() * 4);
  const std::size_t mask = larger.size() - 1;
  for (const LoginKeys::Slot& slot : keys.slots) {
    if (slot.key_end == 0) continue;
    std::size_t at = slot.hash & mask;
    while (larger[at].key_end != 0) at = (at + 1) & mask;
    larger[at] = slot;
  }
  keys.slots = std::move(larger);
}

void prefetch_key(const LoginKeys& keys, std::string_view name) {
  if (name.empty() || keys.slots.empty()) return;
  const std::size_t at = key_hash(key_words(name)) & (keys.slots.size() - 1);
  __builtin_prefetch(&keys.slots[at]);
}

}  // namespace

std::pair<int32_t, bool> note_key(LoginKeys& keys, std::string_view name, int32_t index) {
  const KeyWords key = key_words(name);
  if ((keys.used + 1) * 4 > keys.slots.size() * 3) grow(keys);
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

void note_login(LoginNames& names, std::string_view program_name, std::string_view source_file,
                int32_t source_index, std::string_view alias, std::string_view entry) {
  const auto twice = [&](int32_t earlier, std::string_view name) {
    ++names.count;
    if (names.count > kShownLoginWarnings) return;
    // Records are counted from 1, as the counter shows them.
    names.warnings += std::string(program_name) + ": warning: " + std::string(source_file) +
                      " records " + std::to_string(earlier + 1) + " and " +
                      std::to_string(source_index + 1) + " are users of one name, \"" +
                      std::string(name.substr(0, kNameWidth)) +
                      "\" (without regard to case): both are converted, but only one of them "
                      "can log in; rename one (USERDUMP --csv, then USERLOAD)\n";
  };
  std::optional<int32_t> alias_twin;
  if (!alias.empty()) {
    const auto [first, fresh] = note_key(names.aliases, alias, source_index);
    if (!fresh) {
      alias_twin = first;
      twice(first, alias);
    }
  }
  if (!entry.empty()) {
    const auto [first, fresh] = note_key(names.entries, entry, source_index);
    if (!fresh && alias_twin != first) twice(first, entry);
  }
}

void prefetch_login(const LoginNames& names, std::string_view alias, std::string_view entry) {
  prefetch_key(names.aliases, alias);
  prefetch_key(names.entries, entry);
}

std::string login_warnings(const LoginNames& names, std::string_view program_name) {
  std::string out = names.warnings;
  if (names.count > kShownLoginWarnings) {
    out += std::string(program_name) + ": warning: " +
           std::to_string(names.count - kShownLoginWarnings) +
           " more users have the name of an earlier one (USERDUMP --check lists them)\n";
  }
  return out;
}

}  // namespace conv
