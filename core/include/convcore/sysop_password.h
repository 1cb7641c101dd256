// The initial password of a system-operator account that a converter makes up itself.
#pragma once

#include <string>
#include <string_view>

namespace conv {

// Name of the environment variable that sets the initial sysop password.
inline constexpr const char* kSysopPasswordVariable = "DODA_SYSOP_PASSWORD";
inline constexpr std::size_t kSysopPasswordLength = 8;

// The password a setting gives: upper-cased (ASCII letters only), its first 8 characters.
// An empty setting gives the empty text.
std::string sysop_password_from_setting(std::string_view setting);

// 8 characters drawn evenly from A-Z and 0-9 with the operating system's random source.
std::string random_sysop_password();

// Whether a setting can be a password: 1 to 8 printable ASCII characters (32 to 126) once
// upper-cased. The record holds 8 bytes of text, and a control character or a byte beyond ASCII
// would give a password no keyboard at the logon can type.
bool sysop_password_setting_valid(std::string_view setting);
// The rule, for the message that ends a run whose setting breaks it; never the value.
std::string sysop_password_rule_text();

// Whether a value of DODA_SYSOP_PASSWORD (nullptr: unset) holds a password: set and not empty.
bool sysop_password_is_set(const char* setting);

// The initial sysop password of a run from the value of DODA_SYSOP_PASSWORD (nullptr: unset)
// as above; when it is unset or empty, a random password. The driver decides it once per run and
// keeps it in the run's context, so every record of the run gets the same text. Never printed
// by the core.
std::string initial_sysop_password(const char* setting);

}  // namespace conv
