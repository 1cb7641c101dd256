#include "writers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

namespace userdump {

namespace {

using user_columns::ColumnKind;
using user_columns::kPasswordNotSet;
using user_columns::kPasswordSet;

std::string hex_text(int64_t value) {
  char buffer[24];
  // The cast makes a negative value print as 16 digits of two's complement; these and the
  // terminating zero fit the buffer.
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
  return buffer;
}

// A stored text for the terminal: in quotes, control bytes as '?'.
std::string quoted_display(const std::string& cp437) {
  return "\"" + cp437_to_display(cp437) + "\"";
}

bool is_number_slot(const Column& column) {
  // A letters or date column shows text made from a slot, so the kind of the column has to match
  // as well as that of the slot.
  return column.kind == ColumnKind::slot &&
         conv::is_number_kind(conv::slot_layout(column.slot).kind);
}

// ---------------------------------------------------------------- table

// One column of the table: its header, the dump column it shows and how.
struct TableColumn {
  const char* header;
  bool right_aligned;
  const char* column;
  // Gets the whole record besides its own value, because optional_flags_cell has to look at two
  // slots at once.
  std::string (*cell)(const Value& value, const Record& record);
};

// The position of a column of the model in a record's values.
std::size_t position_of(std::string_view column_name) {
  // The name has to exist in the column model, since the found column is dereferenced at once;
  // this binds every name in kTableColumns.
  return user_columns::column_position(*user_columns::find_column(column_name));
}

std::string index_cell(const Value& value, const Record&) { return std::to_string(value.number); }

std::string sysop_cell(const Value& value, const Record&) { return value.yes ? "*" : ""; }

std::string text_cell(const Value& value, const Record&) { return cp437_to_display(value.text); }

// A number, or "?" when the slot holds none.
std::string number_cell(const Value& value, const Record&) {
  return value.type == Value::Type::number ? std::to_string(value.number) : std::string("?");
}

std::string hex_cell(const Value& value, const Record&) {
  return value.type == Value::Type::number ? hex_text(value.number) : std::string("?");
}

// A time slot as a date: "-" for no date, "?" when the slot holds no number.
std::string date_cell(const Value& value, const Record& record) {
  if (value.type != Value::Type::number) return "?";
  const std::string date =
      user_columns::date_text(*record.dates, static_cast<int32_t>(static_cast<uint32_t>(value.number)));
  return date.empty() ? std::string("-") : date;
}

// A flag set: runs of four or more letters in a row as a range (A-Z for all), "-" for the empty
// set, "?" when the slot is damaged.
std::string flags_cell(const Value& value, const Record&) {
  if (value.type != Value::Type::number) return "?";
  const std::string set = user_columns::flag_letters(static_cast<conv::FlagSet>(value.number));
  if (set.empty()) return "-";
  std::string out;
  // The letters come in ascending order, so a run ends where the next letter is not the previous
  // one plus one. "ABCDFGH" gives "A-DFGH": A to D is four long and becomes a range, F to H is
  // three and stays spelled out.
  for (std::size_t k = 0; k < set.size();) {
    std::size_t end = k + 1;
    while (end < set.size() && set[end] == set[end - 1] + 1) ++end;
    if (end - k >= 4) {
      out += set[k];
      out += '-';
      out += set[end - 1];
    } else {
      out.append(set, k, end - k);
    }
    k = end;
  }
  return out;
}

// flags3 and flags4: nothing when both are empty, the main-and-transfer layout that does not
// use them.
std::string optional_flags_cell(const Value& value, const Record& record) {
  static const std::size_t flags3 = position_of("flags3");
  static const std::size_t flags4 = position_of("flags4");
  // Looks at the text because a damaged slot still has some: it goes on to flags_cell and shows
  // "?". An empty slot whose partner is filled shows "?" as well.
  if (record.values[flags3].text.empty() && record.values[flags4].text.empty()) return {};
  return flags_cell(value, record);
}

// The order here is the order on screen. table_end relies on the index and the sysop mark being
// the first two, and the array size has to follow when a column is added.
constexpr std::array<TableColumn, 20> kTableColumns = {{
    {"#", true, "index", index_cell},
    {"", false, "sysop", sysop_cell},
    {"Alias", false, "alias", text_cell},
    {"Real name", false, "real_name", text_cell},
    {"Handle", false, "handle", text_cell},
    {"Lvl", true, "level", number_cell},
    {"Xfr", true, "xfer_level", number_cell},
    {"Location", false, "location", text_cell},
    {"Last on", false, "last_on", date_cell},
    {"First on", false, "first_on", date_cell},
    {"Logons", true, "logons", number_cell},
    {"Up", true, "uploads", number_cell},
    {"Down", true, "downloads", number_cell},
    {"Flags 1", false, "flags1", flags_cell},
    {"Flags 2", false, "flags2", flags_cell},
    {"Flags 3", false, "flags3", optional_flags_cell},
    {"Flags 4", false, "flags4", optional_flags_cell},
    {"Exempt", false, "exemptions", flags_cell},
    {"Restrict", false, "restrictions", flags_cell},
    {"Misc", true, "misc", hex_cell},
}};

std::string pad(const std::string& text, std::size_t width, bool right) {
  const std::size_t have = display_width(text);
  // A text wider than the column is left whole; without the test the unsigned subtraction would
  // wrap to a huge fill.
  const std::string fill(have < width ? width - have : 0, ' ');
  return right ? fill + text : text + fill;
}

// The suffixes bring their own space, closing bracket and line end: 1 gives "1 record)", 0 and 2
// give "0 records)" and "2 records)".
std::string count_text(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + (count == 1 ? one : many);
}

std::size_t table_position(std::size_t c) {
  static const std::array<std::size_t, kTableColumns.size()> positions = [] {
    std::array<std::size_t, kTableColumns.size()> at{};
    for (std::size_t k = 0; k < kTableColumns.size(); ++k) at[k] = position_of(kTableColumns[k].column);
    return at;
  }();
  return positions[c];
}

void table_line(WriterContext& ctx, const std::array<std::string, kTableColumns.size()>& cells) {
  std::string line;
  for (std::size_t c = 0; c < kTableColumns.size(); ++c) {
    if (c > 1) line += "  ";  // the sysop mark sits right after the index
    line += pad(cells[c], ctx.widths[c], kTableColumns[c].right_aligned);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  ctx.out += line + "\n";
}

void table_begin(WriterContext& ctx) {
  if (ctx.measuring) {
    ctx.widths.assign(kTableColumns.size(), 0);
    for (std::size_t c = 0; c < kTableColumns.size(); ++c) {
      ctx.widths[c] = display_width(kTableColumns[c].header);
    }
    return;
  }
  const conv::StoredFile& user_dat = ctx.source.user_dat;
  const conv::StoredFile& name_dat = ctx.source.name_dat;
  ctx.out = "USER.DAT  " + user_dat.host_path + "  (" +
            count_text(ctx.source.count, " record)\n", " records)\n");
  ctx.out += "NAME.DAT  " + name_dat.host_path;
  if (name_dat.loaded) {
    ctx.out += "  (" + count_text(static_cast<std::size_t>(name_dat.size / conv::kNameEntrySize),
                                  " entry)\n", " entries)\n");
  } else {
    ctx.out += "  (not read: " + name_dat.error + ")\n";
  }
  ctx.out += "\n";
  if (ctx.table_rows == 0) {
    ctx.out += "No users.\n";
    return;
  }
  std::array<std::string, kTableColumns.size()> headers;
  for (std::size_t c = 0; c < kTableColumns.size(); ++c) headers[c] = kTableColumns[c].header;
  table_line(ctx, headers);
}

void table_end_record(WriterContext& ctx, const Record& record) {
  std::array<std::string, kTableColumns.size()> cells;
  for (std::size_t c = 0; c < kTableColumns.size(); ++c) {
    cells[c] = kTableColumns[c].cell(record.values[table_position(c)], record);
  }
  if (ctx.measuring) {
    ++ctx.table_rows;
    for (std::size_t c = 0; c < kTableColumns.size(); ++c) {
      ctx.widths[c] = std::max(ctx.widths[c], display_width(cells[c]));
    }
    return;
  }
  table_line(ctx, cells);
}

void table_end(WriterContext& ctx) {
  if (ctx.measuring || ctx.table_rows == 0) return;
  ctx.out += "\n* record 0: the system operator's account\n";
}

// ---------------------------------------------------------------- CSV

void csv_begin(WriterContext& ctx) {
  // The names come from the same list that write_records walks for the values, so header and
  // fields stay in step.
  for (const Column& column : user_columns::columns()) ctx.csv.field(column.name);
  ctx.csv.end_record();
}

// Writes an empty field instead of skipping it, or the later values of the record would move one
// column to the left.
void csv_none(WriterContext& ctx, const Column&, const Value&) { ctx.csv.field(""); }

void csv_text(WriterContext& ctx, const Column&, const Value& value) {
  // CsvWriter passes bytes through as they are, so the conversion to UTF-8 has to happen here.
  ctx.csv.field(cp437_to_utf8(value.text));
}

void csv_number(WriterContext& ctx, const Column&, const Value& value) {
  ctx.csv.field(std::to_string(value.number));
}

void csv_boolean(WriterContext& ctx, const Column&, const Value& value) {
  ctx.csv.field(value.yes ? "true" : "false");
}

void csv_presence(WriterContext& ctx, const Column&, const Value& value) {
  ctx.csv.field(value.yes ? kPasswordSet : kPasswordNotSet);
}

void csv_end_record(WriterContext& ctx, const Record&) { ctx.csv.end_record(); }

void csv_end(WriterContext&) {}

// ---------------------------------------------------------------- JSON

void json_begin(WriterContext& ctx) { ctx.json.begin_array(); }

void json_begin_record(WriterContext& ctx, const Record&) { ctx.json.begin_object(); }

void json_none(WriterContext& ctx, const Column& column, const Value&) {
  ctx.json.key(column.name);
  ctx.json.null_value();
}

void json_text(WriterContext& ctx, const Column& column, const Value& value) {
  ctx.json.key(column.name);
  ctx.json.string_value(value.text);
}

void json_number(WriterContext& ctx, const Column& column, const Value& value) {
  ctx.json.key(column.name);
  ctx.json.number_value(value.number);
}

// A password left out is true or false in JSON, as a flag is.
void json_boolean(WriterContext& ctx, const Column& column, const Value& value) {
  ctx.json.key(column.name);
  ctx.json.bool_value(value.yes);
}

void json_end_record(WriterContext& ctx, const Record&) { ctx.json.end_object(); }

void json_end(WriterContext& ctx) { ctx.json.end_array(); }

// ---------------------------------------------------------------- --user

// Every field of one record, one a line: the name, padded to a column, and the value as it
// reads on a terminal.
void user_begin(WriterContext& ctx) {
  // Fixes the width before any line is written; as no column name is longer, the subtraction in
  // user_line cannot wrap.
  for (const Column& column : user_columns::columns()) {
    ctx.name_width = std::max(ctx.name_width, column.name.size());
  }
}

void user_line(WriterContext& ctx, const Column& column, const std::string& value) {
  // With a widest name of 12, "alias" is followed by 12 + 2 - 5 = 9 spaces.
  ctx.out += column.name + std::string(ctx.name_width + 2 - column.name.size(), ' ') + value + "\n";
}

void user_none(WriterContext& ctx, const Column& column, const Value& value) {
  // A value of type none does not say why it is missing; the reason is worked out from the
  // column's kind and the text left in the value.
  if (is_number_slot(column)) {
    // An empty slot (flags3 and flags4 of the main-and-transfer layout) or a damaged one.
    user_line(
        ctx, column,
        value.text.empty() ? "(empty)" : "(not a number: " + quoted_display(value.text) + ")");
  } else if (column.kind == ColumnKind::name_entry) {
    user_line(ctx, column, "(no NAME.DAT entry)");
  } else {
    user_line(ctx, column, column.kind == ColumnKind::date ? "(no date)" : "(empty)");
  }
}

void user_text(WriterContext& ctx, const Column& column, const Value& value) {
  if (column.kind == ColumnKind::letters) {
    // Letters and dates are derived text and go out without quotes; a stored text is quoted, so
    // that blanks at its ends can be seen.
    user_line(ctx, column, value.text.empty() ? "(none)" : value.text);
  } else if (column.kind == ColumnKind::date) {
    user_line(ctx, column, value.text);
  } else {
    user_line(ctx, column, quoted_display(value.text));
  }
}

// A hexadecimal slot shows its stored digits too.
void user_number(WriterContext& ctx, const Column& column, const Value& value) {
  std::string text = std::to_string(value.number);
  // Stored digits 1F read "31 (hex 1F)".
  if (is_number_slot(column) && conv::slot_layout(column.slot).kind == conv::SlotKind::hex) {
    text += " (hex " + value.text + ")";
  }
  user_line(ctx, column, text);
}

void user_boolean(WriterContext& ctx, const Column& column, const Value& value) {
  user_line(ctx, column, value.yes ? "yes" : "no");
}

void user_presence(WriterContext& ctx, const Column& column, const Value& value) {
  user_line(ctx, column, value.yes ? kPasswordSet : kPasswordNotSet);
}

// ---------------------------------------------------------------- the table of writers

constexpr std::array<RecordWriter, 4> kWriters = {{
    {"table", table_begin, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, table_end_record,
     table_end, true},
    {"csv", csv_begin, nullptr, csv_none, csv_text, csv_number, csv_boolean, csv_presence,
     csv_end_record, csv_end, false},
    {"json", json_begin, json_begin_record, json_none, json_text, json_number, json_boolean,
     json_boolean, json_end_record, json_end, false},
    {"user", user_begin, nullptr, user_none, user_text, user_number, user_boolean, user_presence,
     nullptr, nullptr, false},
}};

// A null result makes write_records pass over values of that type. The table has null for all of
// them, since table_end_record takes its cells from the whole record.
ValueCallback callback_for(const RecordWriter& writer, Value::Type type) {
  switch (type) {
    case Value::Type::none:
      return writer.none;
    case Value::Type::text:
      return writer.text;
    case Value::Type::number:
      return writer.number;
    case Value::Type::boolean:
      return writer.boolean;
    case Value::Type::presence:
      return writer.presence;
  }
  return nullptr;
}

}  // namespace

const RecordWriter* find_writer(std::string_view name) {
  for (const RecordWriter& writer : kWriters) {
    // The result points into the constant table, so it stays valid for the whole run and the
    // caller does not own it.
    if (name == writer.name) return &writer;
  }
  return nullptr;
}

namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

// The text the context holds so far, in the order it was written: the plain text, then what
// the CSV or JSON writer made.
std::string take_text(WriterContext& ctx) {
  std::string text = std::exchange(ctx.out, {});
  text += ctx.csv.take();
  text += ctx.json.take();
  return text;
}

// One pass over the records; the text goes to `sink` when it is given (and is dropped when the
// pass only measures).
bool pass(const RecordWriter& writer, WriterContext& ctx, TextSink sink, std::string* whole) {
  const DumpSource& source = ctx.source;
  const auto emit = [&](bool force) {
    if (ctx.measuring) return true;
    if (!force && ctx.out.size() + ctx.csv.text().size() + ctx.json.text().size() < kFlushSize) {
      return true;
    }
    const std::string text = take_text(ctx);
    if (whole != nullptr) {
      *whole += text;
      return true;
    }
    return text.empty() || sink(text);
  };
  if (writer.begin) writer.begin(ctx);
  const std::size_t entries =
      source.name_dat.loaded ? static_cast<std::size_t>(source.name_dat.size / conv::kNameEntrySize) : 0;
  const std::vector<Column>& columns = user_columns::columns();
  std::array<uint8_t, conv::kUserRecordSize> image{};
  std::array<uint8_t, conv::kNameEntrySize> entry{};
  for (std::size_t r = source.first; r < source.first + source.count; ++r) {
    std::optional<std::string> name_entry;
    if (r < entries && conv::read_stored(source.name_dat, uint64_t{r} * conv::kNameEntrySize, entry)) {
      name_entry = conv::entry_name(entry, 0);
    }
    if (!conv::read_stored(source.user_dat, uint64_t{r} * conv::kUserRecordSize, image)) image.fill(0);
    const Record record =
        user_columns::read_record(image, static_cast<int32_t>(r), name_entry, source.show_passwords,
                                  source.dates);
    if (writer.begin_record) writer.begin_record(ctx, record);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const ValueCallback callback = callback_for(writer, record.values[k].type);
      if (callback) callback(ctx, columns[k], record.values[k]);
    }
    if (writer.end_record) writer.end_record(ctx, record);
    if (!emit(false)) return false;
  }
  if (writer.end) writer.end(ctx);
  return emit(true);
}

bool run_writer(const RecordWriter& writer, const DumpSource& source, TextSink sink, std::string* whole) {
  WriterContext ctx{source, {}, {}, {}, false, 0, {}, 0};
  if (writer.two_passes) {
    ctx.measuring = true;
    if (!pass(writer, ctx, sink, whole)) return false;
    ctx.measuring = false;
    ctx.out.clear();
  }
  return pass(writer, ctx, sink, whole);
}

}  // namespace

bool write_records(const RecordWriter& writer, const DumpSource& source, TextSink sink) {
  return run_writer(writer, source, sink, nullptr);
}

std::string write_records(const RecordWriter& writer, const DumpSource& source) {
  std::string whole;
  run_writer(writer, source, nullptr, &whole);
  return whole;
}

}  // namespace userdump
