// What USERLOAD reads from its files, CSV or JSON alike: named columns and rows of cells, each
// cell a text as the file gives it (UTF-8), with where it came from for the messages.
//
// The readers stream: they read the file through a bounded buffer and hand over one row at a
// time, so that memory stays small whatever the file holds. Column names are resolved by the
// receiver as the reader meets them (the header row, a JSON member name), each cell kept under
// the number the receiver gave its column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/platform.h"

namespace userload {

// No slot holds more than 60 characters, 180 bytes of UTF-8; a longer cell is kept as its first
// kCellLimit bytes and marked, so that a hostile file cannot make one cell large.
inline constexpr std::size_t kCellLimit = 4096;

struct Cell {
  enum class Type {
    text,     // a CSV field or a JSON string: `text` is UTF-8
    number,   // a JSON number: `text` is its literal ("12", "-3", "1.5e2")
    boolean,  // a JSON true or false: `text` is "true" or "false"
    null,     // a JSON null
  };
  Type type = Type::text;
  std::string text;
  bool too_long = false;  // the file's cell was longer than kCellLimit bytes; `text` is its start
};

struct Row {
  std::size_t number = 0;  // CSV: the record's number, the header being 1; JSON: 1 for the first object
  std::size_t line = 0;    // the line of the file the row starts on, from 1
  std::vector<std::optional<Cell>> cells;  // by column number; nothing where the row gives no value
  std::vector<std::size_t> order;          // the columns the row gives, in the file's order
  bool blank = false;  // a CSV row whose every field is empty
};

// "row 5" for a CSV row, "row 2 (line 14)" for a JSON object or a CSV row that starts on
// another line than its number.
std::string row_label(bool json, const Row& row);

// The bytes of one file, read in order through a buffer of 64 KiB (a file) or straight from
// memory (a text).
class ByteInput {
 public:
  explicit ByteInput(std::string_view text);
  explicit ByteInput(conv::FileHandle file);

  int peek() {
    if (pos_ == end_ && !refill()) return -1;
    return static_cast<uint8_t>(data_[pos_]);
  }
  // The byte after the next one; -1 at the end.
  int peek_second() {
    if (end_ - pos_ < 2 && !refill()) return -1;
    return end_ - pos_ < 2 ? -1 : static_cast<uint8_t>(data_[pos_ + 1]);
  }
  int get() {
    const int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }
  // Back to the first byte (a file is read again from its start).
  void rewind();
  // Whether a read of the file failed before its end.
  bool read_failed() const { return read_failed_; }

 private:
  // Keeps the bytes not yet read and reads more after them; false when none came.
  bool refill();

  std::string_view text_;
  conv::FileHandle file_;
  bool from_file_ = false;
  bool read_failed_ = false;
  std::vector<uint8_t> buffer_;
  const char* data_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  uint64_t offset_ = 0;  // file offset of the byte after the buffer
  int64_t size_ = -1;
};

// What the reader hands its rows to.
class TableSink {
 public:
  virtual ~TableSink() = default;
  // A column named in the file: its number (from 0), or nothing when the name is refused (the
  // sink has reported why). `row` is where it is named (the header row, the object naming it);
  // `position` its place there, from 1.
  virtual std::optional<std::size_t> column(std::string_view name, const Row& row,
                                            std::size_t position) = 0;
  // A fault of the file's structure that does not stop the reading: a row of the wrong width, a
  // member named twice in one object.
  virtual void fault(std::string message) = 0;
  // One row; false ends the reading.
  virtual bool row(const Row& row) = 0;
};

// Why a file cannot be read at all (a syntax error, with its row or line); empty when it was
// read, or the sink stopped it, or a column was refused (reading ends there: the file's columns
// are known to be wrong).
struct ReadOutcome {
  bool ok = false;
  std::string error;
};

// RFC 4180: a header row of column names, then one row per user; fields separated by commas,
// semicolons or TABs, whichever the header row uses (the first of them outside quotes; a comma
// when it has none), records ended by CR LF (a lone LF is accepted too); a field in double quotes
// may hold separators, line ends and doubled quotes. A UTF-8 byte-order mark at the start is
// skipped, and empty lines are passed over.
ReadOutcome read_csv(ByteInput& in, TableSink& sink);

// USERDUMP's JSON: an array of objects whose members are strings, numbers, true, false or null.
ReadOutcome read_json(ByteInput& in, TableSink& sink);

// JSON when the first character after white space (and a byte-order mark) is '[', else CSV.
// The input is rewound.
bool looks_like_json(ByteInput& in);
ReadOutcome read_table(ByteInput& in, TableSink& sink, bool json);

// ---- A whole text read into memory, for tests and the fuzz targets

struct InputTable {
  bool json = false;
  std::vector<std::string> columns;  // in the order the file first names them (UTF-8)
  std::vector<Row> rows;
  std::vector<std::string> errors;   // the faults that do not stop the reading
};

struct ReadResult {
  bool ok = false;
  InputTable table;
  std::string error;
};

ReadResult read_csv(std::string_view text);
ReadResult read_json(std::string_view text);
ReadResult read_table(std::string_view text);

std::string row_label(const InputTable& table, const Row& row);

}  // namespace userload
