// Text output of USERDUMP: the DOS code page of the stored texts, and the JSON and CSV writers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "convcore/user_dat.h"

namespace userdump {

// The code page 437 conversions are the core's (convcore/user_dat.h).
using conv::append_utf8;
using conv::cp437_to_unicode;
using conv::cp437_to_utf8;

// The same for a terminal: control bytes (below 0x20, and 0x7F) become '?', so a stored text
// can never send escape sequences to the screen.
std::string cp437_to_display(std::string_view bytes);

// Number of characters (not bytes) of a UTF-8 text, for column widths.
std::size_t display_width(std::string_view utf8);

// A JSON document written as it goes: it keeps track of nesting, commas and indentation, and
// escapes every string. Strings are byte strings in code page 437; the output is pure ASCII,
// every character beyond ASCII written as a \u escape, so any stored byte gives valid JSON.
class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The name of the next member of the current object.
  void key(std::string_view name);
  void string_value(std::string_view cp437_bytes);
  void number_value(int64_t value);
  void bool_value(bool value);
  void null_value();

  // The document; complete when every object and array was closed.
  const std::string& text() const { return out_; }
  // The text written since the last take, which is then dropped (the document goes on).
  std::string take() { return std::exchange(out_, {}); }

 private:
  struct Level {
    bool is_object;
    bool empty = true;
  };
  void before_value();
  void newline_indent();
  void append_string(std::string_view cp437_bytes);

  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// RFC 4180 CSV: fields separated by commas, records ended by CR LF, a field that holds a comma,
// a quote, CR or LF enclosed in quotes with its quotes doubled. Fields are UTF-8.
class CsvWriter {
 public:
  void field(std::string_view utf8);
  void end_record();
  const std::string& text() const { return out_; }
  std::string take() { return std::exchange(out_, {}); }

 private:
  std::string out_;
  bool record_empty_ = true;
};

}  // namespace userdump
