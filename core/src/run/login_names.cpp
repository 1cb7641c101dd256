#include "convcore/login_names.h"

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
    const auto [at, fresh] = names.aliases.emplace(login_key(alias), source_index);
    if (!fresh) {
      alias_twin = at->second;
      twice(at->second, alias);
    }
  }
  if (!entry.empty()) {
    const auto [at, fresh] = names.entries.emplace(login_key(entry), source_index);
    if (!fresh && alias_twin != at->second) twice(at->second, entry);
  }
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
