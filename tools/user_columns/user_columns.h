// The columns of a USER.DAT record as the tools show and take them: index and sysop, every slot
// of the layout table the writer uses (conv::kUserSlots), so a slot added there is a column
// without a change here, a second readable form of some slots (flag sets as letters, times as
// dates), the password as set / not set unless it is asked for, and the record's NAME.DAT entry.
// USERDUMP writes records in these columns; USERLOAD takes them back.
//
// It is a library of the tools, not of the core: the core is what the converters run on and
// knows the record layout (convcore/user_dat.h reads it back); these column names, the derived
// forms and the password wording are how the tools present a record to people and scripts.
//
// And the one model of a record read from USER.DAT: a value per column, typed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/local_dates.h"
#include "convcore/run_config.h"
#include "convcore/user_record.h"

namespace user_columns {

enum class ColumnKind {
  index,       // the record's index in USER.DAT, from 0
  sysop,       // true for record 0, the system operator's account
  slot,        // the slot as stored: a text, a byte, or the number it holds
  password,    // the password slot: its text when passwords are shown, otherwise whether one is set
  letters,     // a flag-set slot as its letters A to Z: <slot>_letters
  date,        // a time slot as a local calendar date, YYYY-MM-DD: <slot>_date
  name_entry,  // the NAME.DAT entry of the record
};

struct Column {
  std::string name;
  ColumnKind kind;
  conv::Slot slot;  // for slot, password, letters and date; alias for the others
};

// index, sysop, then every slot of conv::kUserSlots in file order (line ends left out), a flag
// set followed by <name>_letters and a time by <name>_date, then name_entry.
const std::vector<Column>& columns();

// The column of a name, or null.
const Column* find_column(std::string_view name);

// The position of a column in columns(); the column must be one of them.
std::size_t column_position(const Column& column);

// The password column's words when the password itself is left out.
inline constexpr const char* kPasswordSet = "set";
inline constexpr const char* kPasswordNotSet = "not set";

// The letters of a flag set, A to Z, without gaps ("" for the empty set).
std::string flag_letters(conv::FlagSet flags);

// A stored time as a local calendar date, YYYY-MM-DD; "" for 0, "no date"; "?" when the host
// cannot convert it. The local date is that of the zone of `dates`.
std::string date_text(const conv::LocalDates& dates, int32_t seconds);

// ---- The record model

struct Value {
  enum class Type {
    none,      // no value: a number slot that is empty or damaged, a date not set, no entry
    text,      // `text`, code page 437 bytes
    number,    // `number`
    boolean,   // `yes`
    presence,  // a password left out: `yes` tells whether one is set
  };
  Type type = Type::none;
  // For a text: the text. For a number slot, whether it holds a number or not: the slot's
  // stored text, ETX fill removed ("" when it is empty).
  std::string text;
  int64_t number = 0;
  bool yes = false;
};

// One record: values[k] is the value of columns()[k].
struct Record {
  int32_t index = 0;
  std::vector<Value> values;
  const conv::LocalDates* dates = nullptr;  // the zone its times are shown in as dates
};

// The record at `index` from its 834 bytes and its NAME.DAT entry (unset when NAME.DAT has
// none). The password column holds the password only when `show_passwords`; the dates are
// local dates of the zone of `dates`.
Record read_record(std::span<const uint8_t> image, int32_t index,
                   const std::optional<std::string>& name_entry, bool show_passwords,
                   const conv::LocalDates& dates);

}  // namespace user_columns
