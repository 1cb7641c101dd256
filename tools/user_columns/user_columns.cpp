#include "user_columns.h"

#include <cstdio>
#include <ctime>
#include <unordered_map>

#include "convcore/platform.h"
#include "convcore/user_dat.h"

namespace user_columns {

namespace {

using conv::Slot;
using conv::SlotKind;

// Line ends are skipped as columns but still counted by k, because a Slot's number is its index in
// the table.
std::vector<Column> make_columns() {
  std::vector<Column> list;
  list.push_back({"index", ColumnKind::index, Slot::alias});
  list.push_back({"sysop", ColumnKind::sysop, Slot::alias});
  for (std::size_t k = 0; k < conv::kSlotCount; ++k) {
    const conv::SlotLayout& layout = conv::kUserSlots[k];
    if (layout.kind == SlotKind::line_end) continue;
    const Slot slot = static_cast<Slot>(k);
    const std::string name = layout.name;
    // The password has a kind of its own, so it never takes the plain slot path, which would show
    // its text.
    list.push_back({name, slot == Slot::password ? ColumnKind::password : ColumnKind::slot, slot});
    if (conv::is_flag_set_slot(slot)) {
      list.push_back({name + "_letters", ColumnKind::letters, slot});
    }
    if (conv::is_time_slot(slot)) list.push_back({name + "_date", ColumnKind::date, slot});
  }
  list.push_back({"name_entry", ColumnKind::name_entry, Slot::alias});
  return list;
}

Value text_value(std::string text) {
  Value value;
  value.type = Value::Type::text;
  value.text = std::move(text);
  return value;
}

Value yes_no(Value::Type type, bool yes) {
  Value value;
  value.type = type;
  value.yes = yes;
  return value;
}

// A number slot: the number it holds, or none; its stored text either way.
Value number_slot_value(std::span<const uint8_t> image, Slot slot) {
  Value value;
  value.text = conv::slot_text(image, slot);
  const conv::SlotNumber number = conv::slot_number(image, slot);
  // The stored text is kept even when no number is found, so a caller can tell an empty slot from
  // a damaged one.
  if (number) {
    value.type = Value::Type::number;
    value.number = *number;
  }
  return value;
}

Value column_value(const Column& column, std::span<const uint8_t> image, int32_t index,
                   const std::optional<std::string>& name_entry, bool show_passwords,
                   const conv::LocalDates& dates) {
  switch (column.kind) {
    case ColumnKind::index: {
      Value value;
      value.type = Value::Type::number;
      value.number = index;
      return value;
    }
    case ColumnKind::sysop:
      return yes_no(Value::Type::boolean, index == 0);
    case ColumnKind::slot:
      // A byte slot's text is the byte as it is, ETX included.
      if (conv::is_number_kind(conv::slot_layout(column.slot).kind)) {
        return number_slot_value(image, column.slot);
      }
      return text_value(conv::slot_text(image, column.slot));
    case ColumnKind::password: {
      std::string password = conv::slot_text(image, column.slot);
      if (show_passwords) return text_value(std::move(password));
      return yes_no(Value::Type::presence, !password.empty());
    }
    case ColumnKind::letters: {
      const conv::SlotNumber flags = conv::slot_number(image, column.slot);
      return flags ? text_value(flag_letters(static_cast<conv::FlagSet>(*flags))) : Value{};
    }
    case ColumnKind::date: {
      const std::optional<int32_t> time = conv::slot_time(image, column.slot);
      if (!time) return {};
      const std::string date = date_text(dates, *time);
      return date.empty() ? Value{} : text_value(date);
    }
    case ColumnKind::name_entry:
      return name_entry ? text_value(*name_entry) : Value{};
  }
  return {};
}

}  // namespace

// The list is built on the first call and never changed, so pointers from find_column stay valid.
const std::vector<Column>& columns() {
  static const std::vector<Column> list = make_columns();
  return list;
}

const Column* find_column(std::string_view name) {
  // A hash of the names, so that a file naming many columns costs a constant time a name.
  static const std::unordered_map<std::string_view, const Column*> by_name = [] {
    std::unordered_map<std::string_view, const Column*> map;
    for (const Column& column : columns()) map.emplace(column.name, &column);
    return map;
  }();
  const auto found = by_name.find(name);
  return found == by_name.end() ? nullptr : found->second;
}

// Subtracts addresses, so a copy of a column will not do.
std::size_t column_position(const Column& column) {
  return static_cast<std::size_t>(&column - columns().data());
}

std::string flag_letters(conv::FlagSet flags) {
  std::string out;
  // Unset flags come as blanks, so "A C" becomes "AC".
  for (char c : conv::flags_to_letters(flags)) {
    if (c != ' ') out += c;
  }
  return out;
}

std::string date_text(const conv::LocalDates& dates, int32_t seconds) {
  if (seconds == 0) return {};
  std::tm local{};
  if (!conv::time_to_local(dates, seconds, local)) return "?";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return buffer;
}

Record read_record(std::span<const uint8_t> image, int32_t index,
                   const std::optional<std::string>& name_entry, bool show_passwords,
                   const conv::LocalDates& dates) {
  Record record;
  record.index = index;
  record.dates = &dates;
  record.values.reserve(columns().size());
  for (const Column& column : columns()) {
    record.values.push_back(column_value(column, image, index, name_entry, show_passwords, dates));
  }
  return record;
}

}  // namespace user_columns
