// The columns of USERDUMP's --csv, --json and --user: every slot of the USER.DAT record, taken
// from the layout table the writer uses (conv::kUserSlots), so a slot added there is dumped
// without a change here; a few slots also get a second, readable view (flag sets as letters,
// times as dates); and the record's NAME.DAT entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convcore/user_record.h"

namespace userdump {

enum class ColumnKind {
  index,       // the record's index in USER.DAT, from 0
  sysop,       // true for record 0, the system operator's account
  slot,        // the slot as stored: a text, a byte, or the number it holds
  password,    // the password slot: its text with --passwords, otherwise whether one is set
  letters,     // a flag-set slot as its letters A to Z
  date,        // a time slot as a local calendar date (YYYY-MM-DD)
  name_entry,  // the NAME.DAT entry of the record
};

struct Column {
  std::string name;
  ColumnKind kind;
  conv::Slot slot;  // for slot, password, letters and date
};

// index, sysop, then every slot of conv::kUserSlots in file order (line ends left out), a flag
// set followed by <name>_letters and a time by <name>_date, then name_entry.
const std::vector<Column>& dump_columns();

struct Value {
  enum class Type {
    none,      // no value: a number slot that is empty or damaged, a date not set, no entry
    text,      // `text`, code page 437 bytes
    number,    // `number`
    boolean,   // `yes`
    presence,  // a password left out: `yes` tells whether one is set
  };
  Type type = Type::none;
  std::string text;
  int64_t number = 0;
  bool yes = false;
};

// One record as the dump reads it.
struct RecordView {
  int32_t index = 0;
  std::span<const uint8_t> image;         // the 834 bytes
  std::optional<std::string> name_entry;  // ETX fill removed; unset when NAME.DAT has no entry
};

Value column_value(const Column& column, const RecordView& record, bool show_passwords);

// The letters of a flag set, A to Z, without gaps ("" for the empty set).
std::string flag_letters(int64_t flags);

// A stored time as a local calendar date, YYYY-MM-DD; empty for 0, "no date".
std::string date_text(int64_t seconds);

}  // namespace userdump
