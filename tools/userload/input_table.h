// What USERLOAD reads from its file, CSV or JSON alike: named columns and rows of cells, each
// cell a text as the file gives it (UTF-8), with where it came from for the messages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace userload {

struct Cell {
  enum class Type {
    text,     // a CSV field or a JSON string: `text` is UTF-8
    number,   // a JSON number: `text` is its literal ("12", "-3", "1.5e2")
    boolean,  // a JSON true or false: `text` is "true" or "false"
    null,     // a JSON null
  };
  Type type = Type::text;
  std::string text;
};

struct Row {
  std::size_t number = 0;  // CSV: the record's number, the header being 1; JSON: 1 for the first object
  std::size_t line = 0;    // the line of the file the row starts on, from 1
  std::vector<std::optional<Cell>> cells;  // by column; nothing where the row gives no value
  bool blank = false;  // a CSV row whose every field is empty
};

struct InputTable {
  bool json = false;
  std::vector<std::string> columns;  // in the order the file first names them (UTF-8)
  std::vector<Row> rows;
  // Faults of the file's structure that do not stop the reading: a column named twice, a row
  // of the wrong width. Each names its row and column.
  std::vector<std::string> errors;
};

// What a reader gives: the table, or why the file cannot be read at all (a syntax error, with
// its row or line).
struct ReadResult {
  bool ok = false;
  InputTable table;
  std::string error;
};

// RFC 4180: a header row of column names, then one row per user; fields separated by commas,
// records ended by CR LF (a lone LF is accepted too); a field in double quotes may hold commas,
// line ends and doubled quotes. A UTF-8 byte-order mark at the start is skipped, and empty lines
// are passed over.
ReadResult read_csv(std::string_view text);

// USERDUMP's JSON: an array of objects whose members are strings, numbers, true, false or null.
ReadResult read_json(std::string_view text);

// JSON when the first character after white space (and a byte-order mark) is '[', else CSV.
ReadResult read_table(std::string_view text);

// "row 5" for a CSV row, "row 2 (line 14)" for a JSON object or a CSV row that starts on
// another line than its number.
std::string row_label(const InputTable& table, const Row& row);

}  // namespace userload
