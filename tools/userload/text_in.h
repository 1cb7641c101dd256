// Texts from the file into the record's character set: UTF-8 to code page 437.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace userload {

// The code page 437 bytes of a UTF-8 text; nothing, with the reason in `why`, when the text is
// not UTF-8 or holds a character that code page 437 does not have.
std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::string& why);

// A value for a message: in quotes, control characters as \xNN, at most 60 characters.
std::string quoted_for_message(std::string_view utf8);

}  // namespace userload
