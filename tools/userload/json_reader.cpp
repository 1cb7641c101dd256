/*
 * Parses a JSON array of flat objects into an InputTable in a single forward pass, without
 * building a document tree. An object becomes a Row, and a member name seen for the first time
 * adds a column, so the column list grows while rows are already being stored. The parsing methods
 * share a read position and a line counter and return false on a syntax error, which ends the
 * reading. A member repeated in one object is instead noted in the table's errors and the reading
 * goes on.
 */
#include <string>

#include "input_table.h"
#include "convcore/user_dat.h"

namespace userload {

namespace {

class JsonParser {
 public:
  JsonParser(std::string_view text, InputTable& table) : text_(text), table_(table) {}

  bool parse() {
    skip_space();
    if (!expect('[', "the file starts with '[', the array of users")) return false;
    skip_space();
    if (peek() == ']') {
      ++pos_;
    } else {
      for (;;) {
        if (!parse_object()) return false;
        skip_space();
        if (peek() == ',') {
          ++pos_;
          skip_space();
          continue;
        }
        if (!expect(']', "',' or ']' after a user's object")) return false;
        break;
      }
    }
    skip_space();
    if (pos_ < text_.size()) return fail("text after the end of the array");
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  // Gives '\0' at the end of the text, which a real NUL byte would give as well; code that must
  // tell them apart compares pos_ with the size.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  // Keeps the first message only, so an outer method may call it again on the way out without
  // hiding the more exact cause. It returns false so that callers can write "return fail(...)".
  bool fail(const std::string& why) {
    if (error_.empty()) error_ = "line " + std::to_string(line_) + ": " + why;
    return false;
  }

  bool expect(char c, const char* what) {
    if (peek() != c || pos_ >= text_.size()) return fail(std::string("expected ") + what);
    ++pos_;
    return true;
  }

  // The one place that advances line_. That is enough because parse_string refuses raw control
  // characters, so a line feed can be passed only between tokens.
  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++pos_;
    }
  }

  // The column of a member name; objects mostly name their members in the same order, so the
  // member's place in its object is tried first.
  std::size_t column_index(const std::string& name, std::size_t place) {
    // With columns alias, level and an object naming them in that order, places 0 and 1 match at
    // once; an object that skips or reorders members falls back to the search.
    if (place < table_.columns.size() && table_.columns[place] == name) return place;
    for (std::size_t k = 0; k < table_.columns.size(); ++k) {
      if (table_.columns[k] == name) return k;
    }
    // Rows stored earlier are not widened for the new column, so a row's cells can be shorter than
    // the column list and must be bounds-checked.
    table_.columns.push_back(name);
    return table_.columns.size() - 1;
  }

  bool parse_object() {
    Row row;
    row.number = table_.rows.size() + 1;
    row.line = line_;
    if (!expect('{', "'{', the object of one user")) return false;
    skip_space();
    if (peek() == '}') {
      ++pos_;
      table_.rows.push_back(std::move(row));
      return true;
    }
    for (std::size_t place = 0;; ++place) {
      // After a comma the loop demands another quoted name, so a trailing comma as in {"a":1,} is
      // a syntax error.
      skip_space();
      std::string name;
      if (peek() != '"') return fail("expected a member name in quotes");
      if (!parse_string(name)) return false;
      skip_space();
      if (!expect(':', "':' after a member name")) return false;
      skip_space();
      Cell cell;
      if (!parse_value(cell, name)) return false;
      const std::size_t column = column_index(name, place);
      // Members left out stay as empty optionals: an object that gives only column 2 gets three
      // cells, of which 0 and 1 hold nothing.
      if (row.cells.size() <= column) row.cells.resize(column + 1);
      // The first value wins; the repeated one is parsed, so that the position moves past it, and
      // then dropped.
      if (row.cells[column]) {
        table_.errors.push_back(row_label(table_, row) + ", column " + name +
                                ": the column is given twice in one object");
      } else {
        row.cells[column] = std::move(cell);
      }
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (!expect('}', "',' or '}' after a member")) return false;
      break;
    }
    table_.rows.push_back(std::move(row));
    return true;
  }

  bool parse_value(Cell& cell, const std::string& name) {
    const char c = peek();
    if (c == '"') {
      cell.type = Cell::Type::text;
      return parse_string(cell.text);
    }
    // Only the prefix is compared. For "truex" the word true is taken, and the caller then fails
    // on the x where it expects ',' or '}'.
    for (const char* word : {"true", "false", "null"}) {
      const std::string_view w(word);
      if (text_.substr(pos_, w.size()) == w) {
        pos_ += w.size();
        cell.type = w == "null" ? Cell::Type::null : Cell::Type::boolean;
        if (cell.type == Cell::Type::boolean) cell.text = word;
        return true;
      }
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      cell.type = Cell::Type::number;
      return parse_number(cell.text);
    }
    if (c == '{' || c == '[') {
      return fail("the value of " + name + " is an " + (c == '{' ? "object" : "array") +
                  "; a value is a string, a number, true, false or null");
    }
    return fail("expected the value of " + name);
  }

  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  bool parse_number(std::string& out) {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    // A leading zero stands alone, as JSON requires: in 012 the number ends after the 0 and the
    // caller stops at the 1.
    if (peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      return fail("a number without digits");
    }
    if (peek() == '.') {
      ++pos_;
      if (!digits()) return fail("a number without digits after its '.'");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!digits()) return fail("a number without digits in its exponent");
    }
    // The literal is kept as written rather than converted, so no digits are lost and the later
    // checks see exactly what the file says.
    out.assign(text_.substr(start, pos_ - start));
    return true;
  }

  bool hex4(uint32_t& value) {
    if (pos_ + 4 > text_.size()) return fail("a \\u escape needs four hexadecimal digits");
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[pos_++];
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return fail("a \\u escape needs four hexadecimal digits");
      }
      value = value * 16 + digit;
    }
    return true;
  }

  // A string in quotes, its escapes resolved; the bytes between escapes are kept as they are
  // (UTF-8 is checked where the text goes into a slot).
  bool parse_string(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= text_.size()) return fail("a string has no closing quote");
      const char c = text_[pos_++];
      if (c == '"') return true;
      // The cast matters where char is signed: without it the bytes of a multi-byte UTF-8
      // character would be negative and count as control characters.
      if (static_cast<uint8_t>(c) < 0x20) {
        return fail("a control character inside a string (write it as a \\u escape)");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return fail("a string has no closing quote");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a \\u escape of a lone low surrogate");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u" || (pos_ += 2, !hex4(low)) || low < 0xDC00 ||
                low > 0xDFFF) {
              return fail("a \\u escape of a high surrogate without its low surrogate");
            }
            // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          conv::append_utf8(out, static_cast<char32_t>(unit));
          break;
        }
        default:
          return fail(std::string("an unknown escape \\") + e + " in a string");
      }
    }
  }

  std::string_view text_;
  InputTable& table_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::string error_;
};

}  // namespace

// On failure the table may still hold the rows read before the error, so ok has to be tested
// before the table is used.
ReadResult read_json(std::string_view text) {
  ReadResult result;
  result.table.json = true;
  JsonParser parser(text, result.table);
  if (!parser.parse()) {
    result.error = parser.error();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace userload
