// USERDUMP's views of the records: the table, CSV, JSON and --user, each a writer of the one
// record model (user_columns::Record). A writer is a table of callbacks, called in this order:
// begin; then for each record begin_record, one value callback per column (by the value's
// type), end_record; then end. A callback a view does not need is null.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convcore/user_dat.h"
#include "text_out.h"
#include "user_columns.h"

namespace userdump {

using user_columns::Column;
using user_columns::Record;
using user_columns::Value;

// The records a view writes: records `first` to `first + count - 1` of USER.DAT, each with its
// NAME.DAT entry when there is one. The files are read record by record.
struct DumpSource {
  const conv::StoredFile& user_dat;
  const conv::StoredFile& name_dat;
  bool show_passwords = false;
  std::size_t first = 0;
  std::size_t count = 0;
  conv::LocalDates dates = conv::LocalDates();  // the zone the dates are shown in
};

// Where a view's text goes as it is made, a piece at a time; false when it cannot be written.
using TextSink = bool (*)(const std::string& text);

// A row of the table view, its cells UTF-8.
using TableRow = std::vector<std::string>;

// What the callbacks write into, and the state of the view that needs one.
struct WriterContext {
  const DumpSource& source;
  std::string out;
  CsvWriter csv;
  JsonWriter json;
  // The table: a first pass over the records finds the widths of its columns, a second writes
  // the lines, so that no row is kept.
  bool measuring = false;
  std::size_t table_rows = 0;
  std::vector<std::size_t> widths;
  std::size_t name_width = 0;  // --user: the widest column name
};

using ValueCallback = void (*)(WriterContext&, const Column&, const Value&);

struct RecordWriter {
  const char* name;
  void (*begin)(WriterContext&);
  void (*begin_record)(WriterContext&, const Record&);
  ValueCallback none;
  ValueCallback text;
  ValueCallback number;
  ValueCallback boolean;
  ValueCallback presence;
  void (*end_record)(WriterContext&, const Record&);
  void (*end)(WriterContext&);
  bool two_passes;  // the records are read twice, first with `measuring` set
};

// The writer of a view: "table", "csv", "json" or "user"; null for any other name.
const RecordWriter* find_writer(std::string_view name);

// Reads the source's records one by one and passes each through the writer, handing the text
// to `sink` as it grows; false when the sink failed.
bool write_records(const RecordWriter& writer, const DumpSource& source, TextSink sink);

// The same, the whole text returned (for a few records, and the tests).
std::string write_records(const RecordWriter& writer, const DumpSource& source);

}  // namespace userdump
