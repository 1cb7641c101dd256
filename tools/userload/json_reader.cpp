/*
 * Reads a JSON array of flat objects by recursive descent, one byte of lookahead at a time, and
 * hands each finished object to the sink as a row. parse() walks the array and parse_object() the
 * members: it parses name and value, asks the sink for the column number, then stores the cell
 * under it. One Row is refilled for object after object, so a sink must copy what it wants to
 * keep. Syntax errors travel back as false through the calls, with the message kept in error_. An
 * early end wanted by the sink is no error: it sets stopped_, and parse() returns true.
 */
#include <string>

#include "input_table.h"
#include "convcore/user_dat.h"

namespace userload {

namespace {

// Good for one reading: the object count, line number, stop mark and error text are set at
// construction and not reset by parse().
class JsonParser {
 public:
  JsonParser(ByteInput& in, TableSink& sink) : in_(in), sink_(sink) {}

  // False on a syntax error; `stopped` tells a reading that ended early without one.
  bool parse() {
    if (in_.peek() == 0xEF) {
      in_.get();
      in_.get();
      in_.get();
    }
    skip_space();
    if (!expect('[', "the file starts with '[', the array of users")) return false;
    skip_space();
    if (peek() == ']') {
      in_.get();
    } else {
      for (;;) {
        if (!parse_object()) return false;
        // The rest of the file is left unread here, so a syntax error further on goes unreported.
        if (stopped_) return true;
        skip_space();
        if (peek() == ',') {
          in_.get();
          // A comma must be followed by another object: for "[{},]" parse_object() meets ']' and
          // fails.
          skip_space();
          continue;
        }
        if (!expect(']', "',' or ']' after a user's object")) return false;
        break;
      }
    }
    skip_space();
    // Asks in_.peek() rather than peek(), so that a NUL byte after the array counts as text and
    // not as the end.
    if (in_.peek() >= 0) return fail("text after the end of the array");
    // A failed read looks like the end of the input to the parser, so the two are told apart here
    // before success is reported.
    if (in_.read_failed()) return fail("the file could not be read to its end");
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  // The end of the input and a NUL byte both come out as '\0'; at_end() tells them apart.
  char peek() {
    const int c = in_.peek();
    return c < 0 ? '\0' : static_cast<char>(c);
  }
  bool at_end() { return in_.peek() < 0; }

  bool fail(const std::string& why) {
    // The first message wins, so a caller may call fail() again after a more exact one was
    // recorded.
    if (error_.empty()) error_ = "line " + std::to_string(line_) + ": " + why;
    return false;
  }

  bool expect(char c, const char* what) {
    if (at_end() || peek() != c) return fail(std::string("expected ") + what);
    in_.get();
    return true;
  }

  void skip_space() {
    for (int c = in_.peek(); c >= 0; c = in_.peek()) {
      if (c == '\n') {
        // Line ends are counted only here. That is enough, because parse_string() refuses a raw
        // line end inside a string.
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      in_.get();
    }
  }

  bool parse_object() {
    // Clears just the cells the previous object filled; the vector keeps its size, so columns this
    // object lacks stay without a value.
    for (std::size_t column : row_.order) row_.cells[column].reset();
    row_.order.clear();
    row_.number = ++objects_;
    row_.line = line_;
    if (!expect('{', "'{', the object of one user")) return false;
    skip_space();
    bool refused = false;
    if (peek() == '}') {
      in_.get();
    } else {
      for (std::size_t place = 1;; ++place) {
        skip_space();
        Cell name;
        if (peek() != '"') return fail("expected a member name in quotes");
        if (!parse_string(name)) return false;
        skip_space();
        if (!expect(':', "':' after a member name")) return false;
        skip_space();
        Cell cell;
        if (!parse_value(cell, name.text)) return false;
        // Asked for each member of each object, once its value has parsed; a syntax error in the
        // value is therefore met before an unknown name.
        const std::optional<std::size_t> column = sink_.column(name.text, row_, place);
        if (!column) {
          // Parsing goes on to the closing brace, so the sink also sees the later names of this
          // object; their cells are no longer stored.
          refused = true;
        } else if (!refused) {
          // Grows to the highest column number met so far: column 7 in an empty row makes 8 cells.
          if (row_.cells.size() <= *column) row_.cells.resize(*column + 1);
          // The first value stays when a column is repeated; the later one is dropped after the
          // fault is reported.
          if (row_.cells[*column]) {
            sink_.fault(row_label(true, row_) + ", column " + name.text +
                        ": the column is given twice in one object");
          } else {
            row_.cells[*column] = std::move(cell);
            row_.order.push_back(*column);
          }
        }
        skip_space();
        if (peek() == ',') {
          in_.get();
          continue;
        }
        if (!expect('}', "',' or '}' after a member")) return false;
        break;
      }
    }
    // A refused member name ends the reading at the end of its object: the file's columns are
    // wrong, and every object would name it again.
    if (refused || !sink_.row(row_)) stopped_ = true;
    return true;
  }

  // Chooses by the first character alone. The cell must come in fresh, as the text is appended to
  // it; a null leaves it empty.
  bool parse_value(Cell& cell, const std::string& name) {
    const char c = peek();
    if (c == '"') {
      cell.type = Cell::Type::text;
      return parse_string(cell);
    }
    if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      for (char expected : word) {
        if (peek() != expected || at_end()) return fail("expected the value of " + name);
        in_.get();
      }
      cell.type = word == "null" ? Cell::Type::null : Cell::Type::boolean;
      if (cell.type == Cell::Type::boolean) cell.text = word;
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      cell.type = Cell::Type::number;
      return parse_number(cell);
    }
    if (c == '{' || c == '[') {
      return fail("the value of " + name + " is an " + (c == '{' ? "object" : "array") +
                  "; a value is a string, a number, true, false or null");
    }
    return fail("expected the value of " + name);
  }

  // Characters past kCellLimit are still consumed, and the callers still check them: a number of
  // 5000 digits keeps 4096 and is marked.
  void take(Cell& out) {
    const int c = in_.get();
    if (out.text.size() < kCellLimit) {
      out.text += static_cast<char>(c);
    } else {
      out.too_long = true;
    }
  }

  bool digits(Cell& out) {
    bool any = false;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      take(out);
      any = true;
    }
    return any;
  }

  bool parse_number(Cell& out) {
    if (peek() == '-') take(out);
    // A leading zero stands alone: in "012" the number ends after '0', and parse_object() then
    // fails on the '1' where it expects ',' or '}'.
    if (peek() == '0') {
      take(out);
    } else if (!digits(out)) {
      return fail("a number without digits");
    }
    if (peek() == '.') {
      take(out);
      if (!digits(out)) return fail("a number without digits after its '.'");
    }
    if (peek() == 'e' || peek() == 'E') {
      take(out);
      if (peek() == '+' || peek() == '-') take(out);
      if (!digits(out)) return fail("a number without digits in its exponent");
    }
    return true;
  }

  // Builds the value from the highest digit down: "00e9" gives 14 * 16 + 9 = 233. Four digits
  // reach at most 0xFFFF.
  bool hex4(uint32_t& value) {
    value = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return fail("a \\u escape needs four hexadecimal digits");
      const char c = static_cast<char>(in_.get());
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
  bool parse_string(Cell& cell) {
    // Callers have already seen the quote with peek(), so it is dropped unchecked.
    in_.get();  // the opening quote
    std::string& out = cell.text;
    for (;;) {
      if (out.size() >= kCellLimit) {
        // Only the start of an overlong string is kept: its bytes go to a scratch text that is
        // emptied as it fills.
        cell.too_long = true;
        overflow_.clear();
      }
      std::string& into = out.size() >= kCellLimit ? overflow_ : out;
      if (at_end()) return fail("a string has no closing quote");
      const char c = static_cast<char>(in_.get());
      if (c == '"') return true;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused as control characters.
      if (static_cast<uint8_t>(c) < 0x20) {
        return fail("a control character inside a string (write it as a \\u escape)");
      }
      if (c != '\\') {
        into += c;
        continue;
      }
      if (at_end()) return fail("a string has no closing quote");
      const char e = static_cast<char>(in_.get());
      switch (e) {
        case '"': into += '"'; break;
        case '\\': into += '\\'; break;
        case '/': into += '/'; break;
        case 'b': into += '\b'; break;
        case 'f': into += '\f'; break;
        case 'n': into += '\n'; break;
        case 'r': into += '\r'; break;
        case 't': into += '\t'; break;
        case 'u': {
          uint32_t unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a \\u escape of a lone low surrogate");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            // The comma operators consume the backslash and then the 'u' as each is recognised.
            // Nothing needs to be put back on a mismatch, since the reading fails then.
            const bool escape = peek() == '\\' && (in_.get(), peek() == 'u') && (in_.get(), true);
            if (!escape || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
              return fail("a \\u escape of a high surrogate without its low surrogate");
            }
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          conv::append_utf8(into, static_cast<char32_t>(unit));
          break;
        }
        default:
          return fail(std::string("an unknown escape \\") + e + " in a string");
      }
    }
  }

  ByteInput& in_;
  TableSink& sink_;
  // Shared by all objects of the array and passed to the sink by reference; its contents last
  // until the next object begins.
  Row row_;
  std::size_t objects_ = 0;
  std::size_t line_ = 1;
  bool stopped_ = false;
  std::string overflow_;
  std::string error_;
};

}  // namespace

// The outcome is also ok when the sink ended the reading, so a caller that must know has to ask
// its sink. On a syntax error, the rows before it have already been handed over.
ReadOutcome read_json(ByteInput& in, TableSink& sink) {
  ReadOutcome outcome;
  JsonParser parser(in, sink);
  if (!parser.parse()) {
    outcome.error = parser.error();
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace userload
