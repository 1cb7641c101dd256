/*
 * Turns stored code page 437 bytes into terminal text, JSON and CSV. The JSON writer keeps a stack
 * of the open objects and arrays: every key, value and opening bracket first passes through
 * before_value, which decides on the comma and the line break, and closing the outermost level
 * ends the document with a newline. The CSV writer needs just one flag, which tells whether the
 * next field is the first of its record.
 */
#include "text_out.h"

#include <cstdio>

namespace userdump {

namespace {

void append_u_escape(std::string& out, char32_t code_point) {
  char buffer[8];
  // Six characters and the terminating zero fit the buffer, as code page 437 maps to no code point
  // above FFFF.
  std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(code_point));
  out += buffer;
}

}  // namespace

std::string cp437_to_display(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += '?';
    } else {
      append_utf8(out, cp437_to_unicode(byte));
    }
  }
  return out;
}

std::size_t display_width(std::string_view utf8) {
  std::size_t width = 0;
  for (char c : utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so only the first byte of a character
    // counts: C3 A9 gives 1.
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

// ---------------------------------------------------------------- JSON

void JsonWriter::newline_indent() {
  out_ += '\n';
  out_.append(2 * levels_.size(), ' ');
}

void JsonWriter::before_value() {
  // The key already wrote the comma and the indentation, so its value follows on the same line.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!levels_.empty()) {
    Level& level = levels_.back();
    if (!level.empty) out_ += ',';
    level.empty = false;
    newline_indent();
  }
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  levels_.push_back(Level{true});
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back(Level{false});
}

void JsonWriter::end_object() {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  // With the level popped first, the closing brace lines up with the line that opened it; an empty
  // object stays "{}".
  if (!empty) newline_indent();
  out_ += '}';
  if (levels_.empty()) out_ += '\n';
}

void JsonWriter::end_array() {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) newline_indent();
  out_ += ']';
  if (levels_.empty()) out_ += '\n';
}

void JsonWriter::key(std::string_view name) {
  before_value();
  append_string(name);
  out_ += ": ";
  after_key_ = true;
}

void JsonWriter::string_value(std::string_view cp437_bytes) {
  before_value();
  append_string(cp437_bytes);
}

void JsonWriter::number_value(int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::bool_value(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null_value() {
  before_value();
  out_ += "null";
}

void JsonWriter::append_string(std::string_view bytes) {
  out_ += '"';
  for (char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    switch (byte) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          append_u_escape(out_, cp437_to_unicode(byte));
        } else {
          out_ += static_cast<char>(byte);
        }
    }
  }
  out_ += '"';
}

// ---------------------------------------------------------------- CSV

void CsvWriter::field(std::string_view utf8) {
  if (!record_empty_) out_ += ',';
  // Cleared for an empty field too, so that an empty field followed by x gives ",x".
  record_empty_ = false;
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    out_ += utf8;
    return;
  }
  out_ += '"';
  for (char c : utf8) {
    if (c == '"') out_ += '"';
    out_ += c;
  }
  out_ += '"';
}

void CsvWriter::end_record() {
  out_ += "\r\n";
  record_empty_ = true;
}

}  // namespace userdump
