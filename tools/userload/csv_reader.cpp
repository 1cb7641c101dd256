#include <string>
#include <unordered_map>

#include "input_table.h"

namespace userload {

namespace {

constexpr std::size_t kInputBuffer = 64 * 1024;

// Skips a UTF-8 byte-order mark at the start; the input is left at the first byte after it.
void skip_bom(ByteInput& in) {
  static constexpr uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
  for (uint8_t b : kBom) {
    if (in.peek() != b) {
      in.rewind();
      return;
    }
    in.get();
  }
}

void add_capped(Cell& cell, char c) {
  if (cell.text.size() < kCellLimit) {
    cell.text += c;
  } else {
    cell.too_long = true;
  }
}

// The separator of the file: the first comma, semicolon or TAB of the header row outside
// quotes; a comma when the row has none (a file of one column). The input is rewound.
char find_separator(ByteInput& in) {
  skip_bom(in);
  bool quoted = false;
  char found = ',';
  for (int c = in.get(); c >= 0; c = in.get()) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ',' || c == ';' || c == '\t')) {
      found = static_cast<char>(c);
      break;
    } else if (!quoted && (c == '\n' || c == '\r')) {
      break;
    }
  }
  in.rewind();
  skip_bom(in);
  return found;
}

// Splits the input into records of fields; a syntax error ends the reading.
class CsvParser {
 public:
  CsvParser(ByteInput& in, char separator) : in_(in), separator_(separator) {}

  // The next record, each field given to `field` as it ends; false at the end of the input or
  // on an error (then error() is set).
  template <typename FieldFn>
  bool next(std::size_t& start_line, FieldFn&& field) {
    if (in_.peek() < 0 || !error_.empty()) return false;
    ++record_;
    start_line = line_;
    Cell cell;
    for (std::size_t number = 1;; ++number) {
      cell.text.clear();
      cell.too_long = false;
      if (!read_field(cell, number)) return false;
      field(cell);
      const int c = in_.peek();
      if (c < 0) return true;
      if (c == separator_) {
        in_.get();
        continue;
      }
      // read_field stops only at a separator, a line end or the end of the input.
      if (in_.get() == '\r') in_.get();
      ++line_;
      return true;
    }
  }

  const std::string& error() const { return error_; }
  std::size_t record() const { return record_; }

 private:
  // At a line end: LF, or CR LF (a lone CR is a character of the field).
  bool at_line_end() {
    const int c = in_.peek();
    return c == '\n' || (c == '\r' && in_.peek_second() == '\n');
  }

  void fail(std::size_t field_number, const std::string& why, std::size_t line = 0) {
    error_ = "row " + std::to_string(record_) + " (line " + std::to_string(line ? line : line_) +
             "), field " + std::to_string(field_number) + ": " + why;
  }

  bool read_field(Cell& cell, std::size_t field_number) {
    if (in_.peek() == '"') {
      in_.get();
      const std::size_t start_line = line_;
      for (;;) {
        const int c = in_.get();
        if (c < 0) {
          fail(field_number, "the quoted field has no closing quote", start_line);
          return false;
        }
        if (c == '"') {
          if (in_.peek() == '"') {
            in_.get();
            add_capped(cell, '"');
            continue;
          }
          break;
        }
        if (c == '\n') ++line_;
        add_capped(cell, static_cast<char>(c));
      }
      const int after = in_.peek();
      if (after >= 0 && after != separator_ && !at_line_end()) {
        fail(field_number, "text after the closing quote (a quote inside a field is written twice)");
        return false;
      }
      return true;
    }
    for (;;) {
      const int c = in_.peek();
      if (c < 0 || c == separator_ || at_line_end()) return true;
      if (c == '"') {
        fail(field_number,
             "a quote inside a field that does not start with one (such a field is put in quotes "
             "and its quotes are written twice)");
        return false;
      }
      in_.get();
      add_capped(cell, static_cast<char>(c));
    }
  }

  ByteInput& in_;
  char separator_;
  std::size_t line_ = 1;
  std::size_t record_ = 0;
  std::string error_;
};

}  // namespace

ByteInput::ByteInput(std::string_view text) : text_(text), data_(text.data()), end_(text.size()) {}

ByteInput::ByteInput(conv::FileHandle file) : file_(file), from_file_(true) {
  buffer_.resize(kInputBuffer);
  data_ = reinterpret_cast<const char*>(buffer_.data());
  size_ = conv::file_size(file);
}

void ByteInput::rewind() {
  if (!from_file_) {
    pos_ = 0;
    return;
  }
  pos_ = 0;
  end_ = 0;
  offset_ = 0;
}

bool ByteInput::refill() {
  if (!from_file_) return false;
  const std::size_t kept = end_ - pos_;
  for (std::size_t k = 0; k < kept; ++k) buffer_[k] = buffer_[pos_ + k];
  const std::size_t n =
      conv::read_at(file_, offset_, std::span<uint8_t>(buffer_).subspan(kept));
  offset_ += n;
  pos_ = 0;
  end_ = kept + n;
  if (n == 0 && size_ >= 0 && offset_ < static_cast<uint64_t>(size_)) read_failed_ = true;
  return n > 0;
}

}  // namespace userload

namespace userload {

ReadOutcome read_csv(ByteInput& in, TableSink& sink) {
  ReadOutcome outcome;
  const char separator = find_separator(in);
  CsvParser parser(in, separator);
  Row row;
  std::vector<std::optional<std::size_t>> header;  // the column of each field of the header
  bool have_header = false;
  bool refused = false;
  std::size_t line = 0;
  for (;;) {
    row.order.clear();
    std::size_t fields = 0;
    bool all_empty = true;
    Row where;  // the header row, for the sink's messages about its columns
    Cell first;  // the header's first field, held until the record is known not to be empty
    const auto header_field = [&](std::string_view name, std::size_t position) {
      const std::optional<std::size_t> column = sink.column(name, where, position);
      if (!column) refused = true;
      // Once a column is refused the file is not loaded: the rest of the header is only
      // checked, not kept.
      if (!refused) header.push_back(column);
    };
    const bool more = parser.next(line, [&](Cell& cell) {
      ++fields;
      if (!cell.text.empty()) all_empty = false;
      if (!have_header) {
        where.number = parser.record();
        where.line = line;
        if (fields == 1) {
          first = std::move(cell);
          return;
        }
        if (fields == 2) header_field(first.text, 1);
        header_field(cell.text, fields);
        return;
      }
      if (fields > header.size()) return;  // counted, reported below
      const std::size_t column = *header[fields - 1];
      if (row.cells.size() <= column) row.cells.resize(column + 1);
      row.cells[column] = std::move(cell);
      row.order.push_back(column);
    });
    if (!more) break;
    // An empty line is no row (a lone empty field), also when the file has one column.
    if (fields == 1 && all_empty) {
      for (std::size_t column : row.order) row.cells[column].reset();
      continue;
    }
    if (!have_header && fields == 1) header_field(first.text, 1);
    if (!have_header) {
      have_header = true;
      if (refused) {
        outcome.ok = true;
        return outcome;
      }
      continue;
    }
    row.number = parser.record();
    row.line = line;
    row.blank = false;
    if (fields != header.size()) {
      sink.fault(row_label(false, row) + ": " + std::to_string(fields) +
                 (fields == 1 ? " field" : " fields") + ", the header has " +
                 std::to_string(header.size()) +
                 " (a field holding a separator or a line end is put in quotes)");
    } else {
      if (all_empty && header.size() > 1) {
        row.blank = true;  // left out by the loader, with a warning
        for (std::size_t column : row.order) row.cells[column].reset();
        row.order.clear();
      }
      if (!sink.row(row)) {
        outcome.ok = true;
        return outcome;
      }
    }
    for (std::size_t column : row.order) row.cells[column].reset();
  }
  if (!parser.error().empty()) {
    outcome.error = parser.error();
    return outcome;
  }
  if (in.read_failed()) {
    outcome.error = "the file could not be read to its end";
    return outcome;
  }
  if (!have_header) {
    outcome.error = "the file is empty: it needs a header row of column names";
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

bool looks_like_json(ByteInput& in) {
  skip_bom(in);
  int c = in.peek();
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
    in.get();
    c = in.peek();
  }
  in.rewind();
  return c == '[';
}

ReadOutcome read_table(ByteInput& in, TableSink& sink, bool json) {
  return json ? read_json(in, sink) : read_csv(in, sink);
}

std::string row_label(bool json, const Row& row) {
  std::string label = "row " + std::to_string(row.number);
  if (json || row.line != row.number) label += " (line " + std::to_string(row.line) + ")";
  return label;
}

std::string row_label(const InputTable& table, const Row& row) { return row_label(table.json, row); }

// ---------------------------------------------------------------- whole texts

namespace {

// Keeps every column and row, each name its own column (a name given twice too, in CSV).
class CollectingSink : public TableSink {
 public:
  explicit CollectingSink(InputTable& table) : table_(table) {}

  std::optional<std::size_t> column(std::string_view name, const Row&, std::size_t) override {
    if (table_.json) {
      const auto found = numbers_.find(std::string(name));
      if (found != numbers_.end()) return found->second;
      numbers_.emplace(std::string(name), table_.columns.size());
    }
    table_.columns.emplace_back(name);
    return table_.columns.size() - 1;
  }
  void fault(std::string message) override { table_.errors.push_back(std::move(message)); }
  bool row(const Row& row) override {
    table_.rows.push_back(row);
    return true;
  }

 private:
  InputTable& table_;
  std::unordered_map<std::string, std::size_t> numbers_;
};

ReadResult collect(std::string_view text, int form) {
  ReadResult result;
  ByteInput in(text);
  CollectingSink sink(result.table);
  const bool json = form == 2 ? looks_like_json(in) : form == 1;
  result.table.json = json;
  const ReadOutcome outcome = json ? read_json(in, sink) : read_csv(in, sink);
  result.ok = outcome.ok;
  result.error = outcome.error;
  return result;
}

}  // namespace

ReadResult read_csv(std::string_view text) { return collect(text, 0); }
ReadResult read_json(std::string_view text) { return collect(text, 1); }
ReadResult read_table(std::string_view text) { return collect(text, 2); }

}  // namespace userload
