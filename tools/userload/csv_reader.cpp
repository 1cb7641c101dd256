/*
 * Reads a CSV text into an InputTable, the first non-empty record giving the column names.
 * CsvParser hands out one record per call and stops for good at a syntax error, which becomes the
 * error of the whole result; a row with the wrong number of fields is only noted in the table's
 * errors, and reading goes on. read_table accepts either format and chooses between this reader
 * and read_json by the first character that is not blank.
 */
#include <string>

#include "input_table.h"

namespace userload {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view without_bom(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// Splits the text into records of fields; a syntax error ends the reading.
class CsvParser {
 public:
  explicit CsvParser(std::string_view text) : text_(text) {}

  // The next record; false at the end of the text or on an error (then error() is set).
  bool next(std::vector<std::string>& fields, std::size_t& start_line) {
    fields.clear();
    if (pos_ >= text_.size() || !error_.empty()) return false;
    // Counts the header and empty lines as well, so a row's number is its place among all records
    // of the text.
    ++record_;
    // Taken before the fields are read, since a quoted field may run over several lines.
    start_line = line_;
    std::string field;
    for (;;) {
      if (!read_field(field, fields.size() + 1)) return false;
      fields.push_back(std::move(field));
      // A moved-from string has no certain content, and read_field appends to it when the field is
      // quoted.
      field.clear();
      if (pos_ >= text_.size()) return true;
      const char c = text_[pos_];
      if (c == ',') {
        // A comma is followed by another field even at the end of the text: "a," is two fields,
        // the second empty.
        ++pos_;
        continue;
      }
      // read_field stops only at a comma, a line end or the end of the text.
      pos_ += c == '\r' ? 2 : 1;
      ++line_;
      return true;
    }
  }

  const std::string& error() const { return error_; }
  std::size_t record() const { return record_; }

 private:
  // Needs pos_ inside the text. A CR counts only together with the LF after it; alone it is an
  // ordinary character of the field.
  bool at_line_end() const {
    return text_[pos_] == '\n' ||
           (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n');
  }

  void fail(std::size_t field_number, const std::string& why) {
    error_ = "row " + std::to_string(record_) + " (line " + std::to_string(line_) + "), field " +
             std::to_string(field_number) + ": " + why;
  }

  bool read_field(std::string& field, std::size_t field_number) {
    if (pos_ < text_.size() && text_[pos_] == '"') {
      ++pos_;
      for (;;) {
        const std::size_t quote = text_.find('"', pos_);
        if (quote == std::string_view::npos) {
          fail(field_number, "the quoted field has no closing quote");
          return false;
        }
        // Line ends inside quotes belong to the field but still count, so that later rows and
        // messages get the right line.
        for (std::size_t k = pos_; k < quote; ++k) {
          if (text_[k] == '\n') ++line_;
        }
        field.append(text_.substr(pos_, quote - pos_));
        pos_ = quote + 1;
        // Two quotes in a row stand for one: "a""b" is read as a, then a quote, then b.
        if (pos_ < text_.size() && text_[pos_] == '"') {
          field += '"';
          ++pos_;
          continue;
        }
        break;
      }
      if (pos_ < text_.size() && text_[pos_] != ',' && !at_line_end()) {
        fail(field_number, "text after the closing quote (a quote inside a field is written twice)");
        return false;
      }
      return true;
    }
    const std::size_t start = pos_;
    // Blanks around an unquoted field are kept as part of it.
    while (pos_ < text_.size() && text_[pos_] != ',' && !at_line_end()) {
      if (text_[pos_] == '"') {
        fail(field_number,
             "a quote inside a field that does not start with one (such a field is put in quotes "
             "and its quotes are written twice)");
        return false;
      }
      ++pos_;
    }
    field.assign(text_.substr(start, pos_ - start));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t record_ = 0;
  std::string error_;
};

bool all_empty(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) {
    if (!field.empty()) return false;
  }
  return true;
}

}  // namespace

ReadResult read_csv(std::string_view text) {
  ReadResult result;
  InputTable& table = result.table;
  CsvParser parser(without_bom(text));
  std::vector<std::string> fields;
  std::size_t line = 0;
  bool have_header = false;
  while (parser.next(fields, line)) {
    // An empty line is no row (a lone empty field), also when the file has one column.
    if (fields.size() == 1 && fields[0].empty()) continue;
    if (!have_header) {
      table.columns = fields;
      have_header = true;
      continue;
    }
    Row row;
    // With the header as the first record, the first data row is row 2.
    row.number = parser.record();
    row.line = line;
    if (fields.size() != table.columns.size()) {
      table.errors.push_back(row_label(table, row) + ": " + std::to_string(fields.size()) +
                             (fields.size() == 1 ? " field" : " fields") + ", the header has " +
                             std::to_string(table.columns.size()) +
                             " (a field holding a comma or a line end is put in quotes)");
      continue;
    }
    if (all_empty(fields) && table.columns.size() > 1) {
      // A blank row gets no cells, so code that walks the rows has to check this flag before it
      // looks at them.
      row.blank = true;  // left out by the loader, with a warning
      table.rows.push_back(std::move(row));
      continue;
    }
    row.cells.reserve(fields.size());
    for (std::string& field : fields) row.cells.push_back(Cell{Cell::Type::text, std::move(field)});
    table.rows.push_back(std::move(row));
  }
  // Rows read before the error stay in the table; ok is set only after both checks pass.
  if (!parser.error().empty()) {
    result.error = parser.error();
    return result;
  }
  if (!have_header) {
    result.error = "the file is empty: it needs a header row of column names";
    return result;
  }
  result.ok = true;
  return result;
}

ReadResult read_table(std::string_view text) {
  std::string_view rest = without_bom(text);
  // The byte order mark has to be gone before this search, or it would hide the bracket. A CSV
  // text whose header starts with '[' is taken for JSON.
  const std::size_t first = rest.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && rest[first] == '[') return read_json(rest);
  return read_csv(text);
}

std::string row_label(const InputTable& table, const Row& row) {
  std::string label = "row " + std::to_string(row.number);
  if (table.json || row.line != row.number) label += " (line " + std::to_string(row.line) + ")";
  return label;
}

}  // namespace userload
