/*
 * Gives the dump its columns and the typed value of each for one record. The column list is made
 * once from the slot table; column_value then decodes a single column by its kind, passing
 * ordinary slots to slot_value, which chooses by the slot's encoding. What cannot be read as a
 * number becomes a value of type none, so one bad slot does not stop the rest of the record.
 */
#include "record_view.h"

#include <cstdio>
#include <ctime>

#include "convcore/platform.h"
#include "convcore/run_config.h"
#include "user_files.h"

namespace userdump {

namespace {

using conv::Slot;
using conv::SlotKind;

// The table index is also the Slot number, so k must count the line ends even though they get no
// column.
std::vector<Column> make_columns() {
  std::vector<Column> columns;
  columns.push_back({"index", ColumnKind::index, Slot::alias});
  columns.push_back({"sysop", ColumnKind::sysop, Slot::alias});
  for (std::size_t k = 0; k < conv::kSlotCount; ++k) {
    const conv::SlotLayout& layout = conv::kUserSlots[k];
    if (layout.kind == SlotKind::line_end) continue;
    const Slot slot = static_cast<Slot>(k);
    const std::string name = layout.name;
    columns.push_back({name, slot == Slot::password ? ColumnKind::password : ColumnKind::slot, slot});
    // The derived forms follow directly after the slot they are read from.
    if (is_flag_set_slot(slot)) columns.push_back({name + "_letters", ColumnKind::letters, slot});
    if (is_time_slot(slot)) columns.push_back({name + "_date", ColumnKind::date, slot});
  }
  columns.push_back({"name_entry", ColumnKind::name_entry, Slot::alias});
  return columns;
}

Value text_value(std::string text) {
  Value value;
  value.type = Value::Type::text;
  value.text = std::move(text);
  return value;
}

Value number_value(int64_t number) {
  Value value;
  value.type = Value::Type::number;
  value.number = number;
  return value;
}

Value yes_no(Value::Type type, bool yes) {
  Value value;
  value.type = type;
  value.yes = yes;
  return value;
}

// The value a slot holds, by its encoding.
Value slot_value(const RecordView& record, Slot slot) {
  switch (conv::slot_layout(slot).kind) {
    case SlotKind::text:
    case SlotKind::byte:  // slot_text keeps the byte as it is, ETX included
      return text_value(conv::slot_text(record.image, slot));
    case SlotKind::dec:
    case SlotKind::udec:
    case SlotKind::hex: {
      // An unreadable number gives no value, which keeps it apart from a stored 0.
      const SlotNumber number = slot_number(record.image, slot);
      return number ? number_value(*number) : Value{};
    }
    case SlotKind::line_end:
      break;
  }
  return {};
}

}  // namespace

const std::vector<Column>& dump_columns() {
  static const std::vector<Column> columns = make_columns();
  return columns;
}

// Decides which slots get a _letters column. A new flag-set slot has to be added here, since the
// layout kind does not tell it from other numbers.
bool is_flag_set_slot(Slot slot) {
  switch (slot) {
    case Slot::flags1:
    case Slot::flags2:
    case Slot::flags3:
    case Slot::flags4:
    case Slot::exemptions:
    case Slot::restrictions:
      return true;
    default:
      return false;
  }
}

// Decides which slots get a _date column; a new time slot must be listed here too.
bool is_time_slot(Slot slot) {
  switch (slot) {
    case Slot::last_on:
    case Slot::first_on:
    case Slot::expire:
    case Slot::password_mod:
      return true;
    default:
      return false;
  }
}

Value column_value(const Column& column, const RecordView& record, bool show_passwords) {
  switch (column.kind) {
    case ColumnKind::index:
      return number_value(record.index);
    case ColumnKind::sysop:
      return yes_no(Value::Type::boolean, record.index == 0);
    case ColumnKind::slot:
      return slot_value(record, column.slot);
    case ColumnKind::password: {
      std::string password = conv::slot_text(record.image, column.slot);
      // The text leaves this function only on request; otherwise just the fact that it is not
      // empty is passed on.
      if (show_passwords) return text_value(std::move(password));
      return yes_no(Value::Type::presence, !password.empty());
    }
    case ColumnKind::letters: {
      const SlotNumber flags = slot_number(record.image, column.slot);
      // With no flags set the result is an empty text, not a missing value.
      return flags ? text_value(flag_letters(*flags)) : Value{};
    }
    case ColumnKind::date: {
      // A time is stored as the unsigned 32-bit pattern of a signed number.
      const SlotNumber raw = slot_number(record.image, column.slot);
      if (!raw) return {};
      // Narrowing to 32 bits and then reading them as signed restores times before 1970:
      // 4294967295 becomes -1, one second before the epoch.
      const std::string date = date_text(static_cast<int32_t>(static_cast<uint32_t>(*raw)));
      return date.empty() ? Value{} : text_value(date);
    }
    case ColumnKind::name_entry:
      return record.name_entry ? text_value(*record.name_entry) : Value{};
  }
  return {};
}

std::string flag_letters(int64_t flags) {
  std::string out;
  // Unset flags come as blanks and are dropped, so "A C" becomes "AC".
  for (char c : conv::flags_to_letters(static_cast<conv::FlagSet>(flags))) {
    if (c != ' ') out += c;
  }
  return out;
}

std::string date_text(int64_t seconds) {
  // Only exactly 0 means no date; negative seconds are converted like others.
  if (seconds == 0) return {};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!conv::time_to_local(t, local)) return "?";
  char buffer[32];
  // tm_mon counts from 0 and tm_year from 1900, so 11 and 99 print as month 12 of 1999.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return buffer;
}

}  // namespace userdump
