/*
 * Supplies the first password of the system operator, either taken from a setting or drawn at
 * random, and holds the rule a setting must meet. initial_sysop_password makes the choice but does
 * not validate, so a caller that wants the rule enforced asks sysop_password_setting_valid first.
 */
#include "convcore/sysop_password.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "convcore/formatters.h"
#include "convcore/platform.h"

namespace conv {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// 36 characters without the closing NUL. The limit below is therefore 256 - 4 = 252, and bytes 252
// to 255 are dropped.
constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
// Bytes from this value on are dropped so that every character is equally likely.
constexpr unsigned kUnbiasedLimit = 256 - 256 % kAlphabetSize;

}  // namespace

std::string sysop_password_from_setting(std::string_view setting) {
  // A longer setting is cut, not refused; the refusal is the job of the validity test.
  std::string password(setting.substr(0, kSysopPasswordLength));
  upper_case(password);
  return password;
}

bool sysop_password_setting_valid(std::string_view setting) {
  if (setting.empty() || setting.size() > kSysopPasswordLength) return false;
  return std::all_of(setting.begin(), setting.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7E;
  });
}

std::string sysop_password_rule_text() {
  return std::string(kSysopPasswordVariable) +
         " must be 1 to 8 printable ASCII characters (letters, digits, blanks and punctuation; "
         "letters are upper-cased); unset it for a random password";
}

std::string random_sysop_password() {
  std::string password;
  uint8_t pool[32];
  uint64_t fallback_state = 0;
  // Dropped bytes can leave a pool short of usable characters, so pools are drawn until the length
  // is reached.
  while (password.size() < kSysopPasswordLength) {
    if (!os_random_bytes(pool, sizeof pool)) {
      // No random source at all: still never a fixed, guessable password.
      if (fallback_state == 0) {
        fallback_state = (static_cast<uint64_t>(std::time(nullptr)) ^
                          (process_number() << 32) ^
                          static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&password))) |
                         1u;
      }
      for (uint8_t& byte : pool) {
        fallback_state ^= fallback_state << 13;
        fallback_state ^= fallback_state >> 7;
        fallback_state ^= fallback_state << 17;
        byte = static_cast<uint8_t>(fallback_state >> 24);
      }
    }
    for (uint8_t byte : pool) {
      if (password.size() == kSysopPasswordLength) break;
      if (byte < kUnbiasedLimit) password += kAlphabet[byte % kAlphabetSize];
    }
  }
  return password;
}

// An empty variable counts as unset, so it leads to a random password.
bool sysop_password_is_set(const char* setting) { return setting != nullptr && setting[0] != '\0'; }

std::string initial_sysop_password(const char* setting) {
  return sysop_password_is_set(setting) ? sysop_password_from_setting(setting) : random_sysop_password();
}

}  // namespace conv
