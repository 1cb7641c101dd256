/*
 * Turns UTF-8 texts into code page 437 bytes and makes values fit to show in messages. The
 * conversion decodes one code point at a time, looks up its single byte and stops at the first one
 * that fails, with the reason left for the caller. The quoting works on raw bytes and does not
 * decode, so it also takes text that the conversion refuses.
 */
#include "text_in.h"

#include <cstdio>

#include "convcore/user_dat.h"

namespace userload {

namespace {

constexpr std::size_t kMessageValueLength = 60;

// The next code point of a UTF-8 text from `pos` on; nothing for a byte sequence that is not
// UTF-8 (overlong forms, surrogates and values beyond U+10FFFF included).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  // The caller must pass pos inside the text. It moves only on success, so after a failure it
  // still marks the start of the bad sequence.
  const uint8_t first = static_cast<uint8_t>(text[pos]);
  if (first < 0x80) {
    ++pos;
    return first;
  }
  std::size_t length = 0;
  uint32_t value = 0;
  uint32_t smallest = 0;
  if ((first & 0xE0) == 0xC0) {
    length = 2;
    value = first & 0x1F;
    smallest = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    value = first & 0x0F;
    smallest = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    value = first & 0x07;
    smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const uint8_t next = static_cast<uint8_t>(text[pos + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  // C3 A9 gives (3 << 6) | 0x29 = 0xE9 and passes; C0 80 gives 0, below the 0x80 that two bytes
  // must reach, and is refused.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  pos += length;
  return static_cast<char32_t>(value);
}

std::string code_point_name(char32_t code_point) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code_point));
  return buffer;
}

}  // namespace

std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::string& why) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  std::size_t characters = 0;
  while (pos < utf8.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> code_point = next_code_point(utf8, pos);
    if (!code_point) {
      char buffer[64];
      // The inner cast keeps a byte such as 0xff from being widened as a negative number.
      // Positions count from 1.
      std::snprintf(buffer, sizeof buffer, "is not UTF-8 text (byte 0x%02x at byte %zu)",
                    static_cast<unsigned>(static_cast<uint8_t>(utf8[start])), start + 1);
      why = buffer;
      return std::nullopt;
    }
    const std::optional<uint8_t> byte = conv::unicode_to_cp437(*code_point);
    if (!byte) {
      std::string shown(utf8.substr(start, pos - start));
      why = "character " + std::to_string(characters + 1) + ", " + code_point_name(*code_point) +
            " '" + shown + "', is not in code page 437, the character set of the record";
      return std::nullopt;
    }
    out += static_cast<char>(*byte);
    ++characters;
  }
  return out;
}

std::string quoted_for_message(std::string_view utf8) {
  std::string out = "\"";
  std::size_t characters = 0;
  for (std::size_t k = 0; k < utf8.size(); ++k) {
    const uint8_t byte = static_cast<uint8_t>(utf8[k]);
    // Continuation bytes are not counted, so the cut falls between characters: of 61 letters, 60
    // are shown, then the dots.
    if ((byte & 0xC0) != 0x80 && ++characters > kMessageValueLength) {
      out += "...";
      break;
    }
    if (byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\') {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(byte));
      out += buffer;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out + "\"";
}

}  // namespace userload
