/*
 * Turns the table read from a file into the bytes of a USER.DAT and a parallel list of names, with
 * the errors and warnings met on the way. The columns are matched to known ones first, since the
 * row checks and the messages depend on that match. A row's cells are then gathered by slot,
 * values given in two forms are compared, and a row without errors is laid over a new user's
 * record and appended. An error does not stop the run but leaves its row out of the output, so the
 * error count has to be looked at before the output is used.
 */
#include "load.h"

#include <array>
#include <ctime>
#include <optional>
#include <string_view>

#include "convcore/platform.h"
#include "convcore/slot_values.h"
#include "convcore/user_record.h"
#include "convcore/user_dat.h"
#include "text_in.h"
#include "user_columns.h"

namespace userload {

namespace {

using conv::Slot;
using conv::SlotKind;

using user_columns::Column;
using user_columns::ColumnKind;

// ---------------------------------------------------------------- one row

// What the row gives for one slot.
struct Given {
  // With none the new user's value stays in the record; with empty the slot is deliberately
  // emptied; number and bytes say which of the two fields below holds the value.
  enum class State { none, empty, number, bytes };
  State state = State::none;
  int64_t number = 0;
  std::string bytes;
};

// A flag set or a time given in its second form, kept until the slot's own column is known.
struct Alternative {
  // Column and cell are kept for the error messages, which reconcile writes after the loop over
  // the cells has ended. The pointers go into the column list and the row, so they are good only
  // while the row is being loaded.
  bool given = false;
  const Column* column = nullptr;
  const Cell* cell = nullptr;
  int64_t value = 0;    // letters: the flag set; date: the time of its local midnight
  int64_t day_end = 0;  // date: the time of the next day's midnight
  bool no_date = false;  // date: empty, no date (time 0)
};

constexpr int64_t kInt32Min = -2147483648LL;
constexpr int64_t kInt32Max = 2147483647LL;

// Good for one run: the counters and flags are set once at construction and not reset, and the
// table, options and result are held by reference and must outlive the object.
class Loader {
 public:
  Loader(const InputTable& table, const LoadOptions& options, LoadResult& result)
      : table_(table), options_(options), result_(result) {}

  void run() {
    // Has to come first: load_row, shown and the password handling read columns_ and the flags set
    // here.
    resolve_columns();
    if (!has_alias_) {
      error("the file has no alias column: alias is the one column every file needs");
    }
    // The reader's structural faults go through error() so that they count like the ones found
    // here and obey the same limit.
    for (const std::string& message : table_.errors) error(message);
    std::size_t users = 0;
    for (const Row& row : table_.rows) {
      if (!row.blank) ++users;
    }
    // Reported only when nothing else went wrong, since a missing alias column or a damaged file
    // already explains the absence of users.
    if (users == 0 && result_.error_count == 0) {
      error("the file holds no users: there is nothing to load, and the old USER.DAT and "
            "NAME.DAT are kept");
    }
    // The rows are still checked after this error, so one run can report their faults too.
    if (users > kMaxUsers) {
      error("the file holds " + std::to_string(users) + " users; a USER.DAT holds at most " +
            std::to_string(kMaxUsers));
    }
    // Without an alias no record can be named, and going on would only repeat the same fault in
    // other words for the rows.
    if (!has_alias_) return;
    result_.user_dat.reserve(users * conv::kUserRecordSize);
    result_.names.reserve(users);
    for (const Row& row : table_.rows) {
      // A blank row does not advance output_index_, so it leaves no gap in the record numbers.
      if (row.blank) {
        result_.warnings.push_back(row_label(table_, row) + ": every cell is empty; the row is left out");
        continue;
      }
      load_row(row);
    }
    // Counts the rows that are not blank, including those left out because of errors; it equals
    // the number of records written only when no row failed.
    result_.users = users;
    // One warning for the whole column instead of one per user; passwords_lost_ was counted by
    // give_slot while the rows were loaded.
    if (passwords_presence_only_ && passwords_lost_ > 0) {
      result_.warnings.push_back(
          "column password: it says only set or not set (USERDUMP without --passwords), so the "
          "file holds no passwords: " + std::to_string(passwords_lost_) +
          (passwords_lost_ == 1 ? " user that had one gets" : " users that had one get") +
          " no password. Dump with --passwords to keep them.");
    }
  }

 private:
  // The limit applies to the stored messages only. The count goes on rising, and load_row relies
  // on that to notice a faulty row even after the list is full.
  void error(std::string message) {
    if (result_.errors.size() < options_.error_limit) result_.errors.push_back(std::move(message));
    ++result_.error_count;
  }

  // "row 5, column level, value "123": "
  std::string where(const Row& row, std::size_t column, const Cell& cell) const {
    const std::string& name = table_.columns[column];
    return row_label(table_, row) + ", column " + name + ", value " + shown(column, cell) + ": ";
  }

  std::string shown(std::size_t column, const Cell& cell) const {
    // Messages built through where() show a placeholder for a text in the password column, as they
    // may end up on a screen or in a log.
    if (columns_[column] != nullptr && columns_[column]->kind == ColumnKind::password &&
        cell.type == Cell::Type::text) {
      return "(a password, not shown)";
    }
    switch (cell.type) {
      case Cell::Type::text:
        return quoted_for_message(cell.text);
      case Cell::Type::null:
        return "null";
      default:
        return cell.text;
    }
  }

  // ---- the columns of the file

  void resolve_columns() {
    // Runs parallel to the table's columns. A null entry marks an unknown or repeated column,
    // whose cells load_row then skips.
    columns_.assign(table_.columns.size(), nullptr);
    // Indexed by a column's place in the list of known columns; holds the file column that first
    // used it, or SIZE_MAX for none yet.
    std::vector<std::size_t> seen(user_columns::columns().size(), SIZE_MAX);
    for (std::size_t c = 0; c < table_.columns.size(); ++c) {
      const std::string& name = table_.columns[c];
      const Column* column = user_columns::find_column(name);
      if (column == nullptr) {
        error(first_use(c) + ", column " + std::to_string(c + 1) + ", value " +
              quoted_for_message(name) +
              ": unknown column (USERLOAD --help lists the columns; names are lower case)");
        continue;
      }
      const std::size_t id = user_columns::column_position(*column);
      if (seen[id] != SIZE_MAX) {
        error(first_use(c) + ", column " + std::to_string(c + 1) + ", value " +
              quoted_for_message(name) + ": the column is given twice (also column " +
              std::to_string(seen[id] + 1) + ")");
        continue;
      }
      seen[id] = c;
      columns_[c] = column;
      if (column->kind == ColumnKind::slot && column->slot == Slot::alias) has_alias_ = true;
      if (column->kind == ColumnKind::password) {
        // Needs the whole column, so it is settled here before a row is loaded: whether a cell is
        // a password or a mere marker depends on the other rows.
        passwords_presence_only_ = presence_only(c);
      }
    }
  }

  // Where a column is named: the header row of a CSV file, the first object naming it in JSON.
  std::string first_use(std::size_t column) const {
    if (!table_.json) return "row 1";
    for (const Row& row : table_.rows) {
      if (column < row.cells.size() && row.cells[column]) return row_label(table_, row);
    }
    return "row 1";
  }

  // The password column of a dump without --passwords: set / not set (JSON true / false).
  bool presence_only(std::size_t column) const {
    // True when at least one cell is a marker or a boolean and the rest are empty, null or absent.
    // One other text or a JSON number makes the column an ordinary password column, and so does a
    // column with nothing in it.
    bool any = false;
    for (const Row& row : table_.rows) {
      if (column >= row.cells.size() || !row.cells[column]) continue;
      const Cell& cell = *row.cells[column];
      if (cell.type == Cell::Type::boolean) {
        any = true;
      } else if (cell.type == Cell::Type::text) {
        if (cell.text != user_columns::kPasswordSet && cell.text != user_columns::kPasswordNotSet &&
            !cell.text.empty()) {
          return false;
        }
        if (!cell.text.empty()) any = true;
      } else if (cell.type != Cell::Type::null) {
        return false;
      }
    }
    return any;
  }

  // ---- values

  // The cell as code page 437 text; an error and nothing when it cannot be one.
  std::optional<std::string> text_of(const Row& row, std::size_t column, const Cell& cell) {
    // Null counts as the empty text. A JSON number is let through to the conversion below, so the
    // number 12 in a text column gives the text "12".
    if (cell.type == Cell::Type::null) return std::string();
    if (cell.type == Cell::Type::boolean) {
      error(where(row, column, cell) + "a text is needed");
      return std::nullopt;
    }
    std::string why;
    std::optional<std::string> bytes = utf8_to_cp437(cell.text, why);
    if (!bytes) {
      error(where(row, column, cell) + why);
      return std::nullopt;
    }
    return bytes;
  }

  // A text for a slot of `width` bytes: no ETX, at most `width` characters (cut with --cut).
  std::optional<std::string> slot_text(const Row& row, std::size_t column, const Cell& cell,
                                       std::size_t width) {
    std::optional<std::string> bytes = text_of(row, column, cell);
    if (!bytes) return std::nullopt;
    if (bytes->find('\x03') != std::string::npos) {
      error(where(row, column, cell) +
            "holds the character U+0003 (ETX), which the record uses to fill its slots");
      return std::nullopt;
    }
    // The size is measured after the conversion to code page 437, where a character is one byte,
    // so an é counts once although it takes two bytes in UTF-8.
    if (bytes->size() > width) {
      const std::string how_long = "is " + std::to_string(bytes->size()) +
                                   " characters long; the slot holds " + std::to_string(width);
      if (!options_.cut) {
        error(where(row, column, cell) + how_long + " (USERLOAD --cut cuts such texts)");
        return std::nullopt;
      }
      // The cut works on converted bytes and therefore cannot split a character.
      bytes->resize(width);
      result_.warnings.push_back(where(row, column, cell) + how_long + ", cut to its first " +
                                 std::to_string(width));
    }
    return bytes;
  }

  // A whole number in decimal: an optional '-', then digits.
  std::optional<int64_t> whole_number(const Row& row, std::size_t column, const Cell& cell,
                                      const std::string& range_text) {
    const std::string& text = cell.text;
    const bool usable = cell.type == Cell::Type::text || cell.type == Cell::Type::number;
    std::size_t pos = !text.empty() && text[0] == '-' ? 1 : 0;
    // Requires at least one digit, so an empty cell and a lone "-" are refused here. It also
    // guarantees that text[0] exists when the sign is read at the end.
    bool ok = usable && pos < text.size();
    // Digits stop being added once the value reaches 2^40, so it stays below about 1.1 * 10^13 and
    // cannot overflow, while the remaining characters are still checked. Forms such as "+5", "1.0"
    // or the JSON literal 1.5e2 are refused.
    int64_t magnitude = 0;
    for (; ok && pos < text.size(); ++pos) {
      if (text[pos] < '0' || text[pos] > '9') {
        ok = false;
        break;
      }
      // Saturates far beyond every slot's range.
      if (magnitude < (int64_t{1} << 40)) magnitude = magnitude * 10 + (text[pos] - '0');
    }
    if (!ok) {
      error(where(row, column, cell) + "is not a whole number (" + range_text + ")");
      return std::nullopt;
    }
    return text[0] == '-' ? -magnitude : magnitude;
  }

  // A number for a number slot, within the numbers the slot can hold.
  std::optional<int64_t> slot_number(const Row& row, std::size_t column, const Cell& cell, Slot slot) {
    const conv::SlotRange range = conv::slot_range(slot);
    // Built before the value is parsed because both errors, not a number and out of range, quote
    // it. Flag and time slots add the name of the column that takes the friendlier form.
    std::string range_text = "from " + std::to_string(range.min) + " to " + std::to_string(range.max);
    if (conv::is_flag_set_slot(slot)) {
      range_text += ", the flag set as a number: 1 for A, 2 for B, 4 for C ... 33554432 for Z, "
                    "added up; or give " + table_.columns[column] + "_letters";
    } else if (conv::is_time_slot(slot)) {
      range_text += ", seconds since 1970 UTC, 0 for no date; or give " + table_.columns[column] +
                    "_date";
    }
    const std::optional<int64_t> value = whole_number(row, column, cell, range_text);
    if (!value) return std::nullopt;
    if (*value < range.min || *value > range.max) {
      error(where(row, column, cell) + "is out of range (" + range_text + ")");
      return std::nullopt;
    }
    return value;
  }

  // Flag letters: A to Z, each once or more, in any order; empty for the empty set.
  std::optional<int64_t> letters(const Row& row, std::size_t column, const Cell& cell) {
    if (cell.type != Cell::Type::text) {
      error(where(row, column, cell) + "flag letters are a text of the letters A to Z");
      return std::nullopt;
    }
    int64_t flags = 0;
    for (std::size_t k = 0; k < cell.text.size(); ++k) {
      const char c = cell.text[k];
      if (c < 'A' || c > 'Z') {
        error(where(row, column, cell) + "flag letters are A to Z (upper case); character " +
              std::to_string(k + 1) + " is not one");
        return std::nullopt;
      }
      // OR rather than addition, so a repeated letter changes nothing: "ACC" gives 1 | 4 | 4 = 5.
      flags |= int64_t{1} << (c - 'A');
    }
    return flags;
  }

  // A date YYYY-MM-DD as the times of its local midnight and of the next; no date when empty.
  bool date(const Row& row, std::size_t column, const Cell& cell, Alternative& out) {
    if (cell.type == Cell::Type::null || (cell.type == Cell::Type::text && cell.text.empty())) {
      out.no_date = true;  // USERDUMP writes no date as an empty text (null in JSON)
      return true;
    }
    const std::string& t = cell.text;
    const auto digit = [&](std::size_t k) { return t[k] >= '0' && t[k] <= '9'; };
    bool form = cell.type == Cell::Type::text && t.size() == 10 && t[4] == '-' && t[7] == '-';
    // form is tested first in the expression, so digit() indexes the text only after its length of
    // 10 has been confirmed.
    for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) form = form && digit(k);
    if (!form) {
      error(where(row, column, cell) + "a date is YYYY-MM-DD, such as 1996-04-12, or empty for no date");
      return false;
    }
    const int year = std::stoi(t.substr(0, 4));
    const int month = std::stoi(t.substr(5, 2));
    const int day = std::stoi(t.substr(8, 2));
    // February has 29 here and the leap test below takes the day back in ordinary years. The month
    // is checked before it is used as an index, so the order of the conditions matters.
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        (month == 2 && day == 29 && !leap)) {
      error(where(row, column, cell) + "is no date of the calendar");
      return false;
    }
    const auto local_midnight = [&](int day_of_month) {
      std::tm local{};
      local.tm_year = year - 1900;
      local.tm_mon = month - 1;
      local.tm_mday = day_of_month;
      // -1 leaves it to the conversion to find out whether daylight saving time applies on that
      // day.
      local.tm_isdst = -1;
      return static_cast<int64_t>(conv::local_to_time(local));
    };
    out.value = local_midnight(day);
    // Taken as a midnight of its own, not as value + 86400, because a day on which the clocks
    // change has 23 or 25 hours. For 1996-04-30 this asks for day 31 of April, so it relies on
    // local_to_time carrying over into the next month as mktime does.
    out.day_end = local_midnight(day + 1);
    // A time stored from the date alone is its midnight; with the time given as well, the
    // date only has to hold that time.
    if (out.day_end <= kInt32Min || out.value > kInt32Max) {
      error(where(row, column, cell) +
            "is outside the dates a record can hold (1901-12-14 to 2038-01-19)");
      return false;
    }
    return true;
  }

  // ---- one row

  void load_row(const Row& row) {
    // Both arrays are indexed by slot, so the order of the columns in the file does not matter: a
    // date may stand before or after the time it has to agree with.
    std::array<Given, conv::kSlotCount> given{};
    std::array<Alternative, conv::kSlotCount> alternative{};
    std::optional<std::string> name_entry;
    // The row is judged by comparing this with the count after all checks, so its cells are all
    // examined and their faults reported together.
    const std::size_t errors_before = result_.error_count;
    const bool first_row = output_index_ == 0;

    // The second bound is needed because a row can have fewer cells than the file has columns.
    for (std::size_t c = 0; c < columns_.size() && c < row.cells.size(); ++c) {
      if (columns_[c] == nullptr || !row.cells[c]) continue;
      const Column& column = *columns_[c];
      const Cell& cell = *row.cells[c];
      const Slot slot = column.slot;
      switch (column.kind) {
        case ColumnKind::index:
          if (!(cell.type == Cell::Type::null || (cell.type == Cell::Type::text && cell.text.empty()))) {
            // The number is only checked. A record's place comes from the order of the rows, not
            // from this cell.
            const std::optional<int64_t> number = whole_number(row, c, cell, "the record's number, from 0");
            if (number && *number < 0) error(where(row, c, cell) + "a record's number is 0 or more");
          }
          break;
        case ColumnKind::sysop:
          // Compares the text alone, which makes a CSV field true and a JSON true alike.
          if (cell.text == "true") {
            if (!first_row) {
              result_.warnings.push_back(where(row, c, cell) +
                                         "only the first row becomes record 0, the system "
                                         "operator's account; this row is record " +
                                         std::to_string(output_index_));
            }
          } else if (cell.text != "false" && !cell.text.empty() && cell.type != Cell::Type::null) {
            error(where(row, c, cell) + "sysop is true or false");
          }
          break;
        case ColumnKind::name_entry:
          if (cell.type != Cell::Type::null) {
            name_entry = slot_text(row, c, cell, conv::kNameWidth);
            if (!name_entry) name_entry = std::string();
            name_entry_column_ = c;
          }
          break;
        case ColumnKind::letters: {
          if (cell.type == Cell::Type::null) break;
          const std::optional<int64_t> flags = letters(row, c, cell);
          if (flags) alternative[static_cast<std::size_t>(slot)] = {true, &column, &cell, *flags, 0, false};
          break;
        }
        case ColumnKind::date: {
          Alternative alt{true, &column, &cell, 0, 0, false};
          if (date(row, c, cell, alt)) alternative[static_cast<std::size_t>(slot)] = alt;
          break;
        }
        case ColumnKind::slot:
        case ColumnKind::password:
          give_slot(row, c, cell, slot, given[static_cast<std::size_t>(slot)]);
          break;
      }
    }
    // reconcile goes first because it can turn a slot from none into number. The pairing looks for
    // none, and run earlier it would mark as empty a flag set that the row gives as letters.
    reconcile(row, given, alternative);
    pair_optional_flag_sets(row, given);

    if (result_.error_count != errors_before) {
      // The number advances for a dropped row too, so messages about later rows name the record
      // each would have if no row were dropped.
      ++output_index_;
      return;
    }
    conv::UserRecord record;
    // Fills the record from the configuration's new user values; what the row gives is laid over
    // them afterwards.
    conv::reset_user_record(record, options_.config);
    // The slots whose writer's value follows from another slot: the handle from the alias,
    // password_mod from last_on.
    record.alias = given[static_cast<std::size_t>(Slot::alias)].bytes;
    const Given& last_on = given[static_cast<std::size_t>(Slot::last_on)];
    if (last_on.state == Given::State::number) {
      // Reads the unsigned 32-bit pattern back as a signed time: 4294967295 becomes -1.
      record.last_on = static_cast<int32_t>(static_cast<uint32_t>(last_on.number));
    }
    conv::UserImage image = conv::build_user_image(static_cast<int32_t>(output_index_), record,
                                                   options_.config, userload_profile());
    // Runs after the image is built so that a value given in the file replaces the default or
    // derived one; a slot in state none keeps what the build put there.
    for (std::size_t k = 0; k < conv::kSlotCount; ++k) {
      const Slot slot = static_cast<Slot>(k);
      switch (given[k].state) {
        case Given::State::none:
          break;
        case Given::State::empty:
          conv::put_slot_empty(image, slot);
          break;
        case Given::State::number:
          conv::put_slot_number(image, slot, given[k].number);
          break;
        case Given::State::bytes:
          conv::put_slot_bytes(image, slot, given[k].bytes);
          break;
      }
    }
    const std::string alias = given[static_cast<std::size_t>(Slot::alias)].bytes;
    if (name_entry) {
      // Read from the finished image and not from given, so that it is right as well when the row
      // has no real name and the default applies.
      const std::string real_name = conv::slot_text(image, Slot::real_name);
      const auto entry = conv::name_entry(*name_entry);
      // Both sides go through the same conversion, so the comparison is between entries and not
      // between the spellings in the file.
      if (entry != conv::name_entry(alias) && entry != conv::name_entry(real_name)) {
        const Cell& cell = *row.cells[name_entry_column_];
        error(where(row, name_entry_column_, cell) +
              "the NAME.DAT entry is the user's alias or real name (leave the column out to "
              "index by alias)");
        ++output_index_;
        return;
      }
    }
    // Record and name are appended together and after the last check, which keeps them in step:
    // the name at position k belongs to the record at position k.
    result_.user_dat.insert(result_.user_dat.end(), image.begin(), image.end());
    result_.names.push_back(name_entry ? *name_entry : alias);
    ++output_index_;
  }

  // Leaves out untouched, in state none, whenever it returns early: after an error, for lost
  // passwords and for empty cells that stand for the new user's value.
  void give_slot(const Row& row, std::size_t c, const Cell& cell, Slot slot, Given& out) {
    const conv::SlotLayout& layout = conv::slot_layout(slot);
    // A boolean in a column that also holds real passwords is an error. In a column of markers
    // only, the cell is counted if it says a password was set, and nothing is stored.
    if (slot == Slot::password && (passwords_presence_only_ || cell.type == Cell::Type::boolean)) {
      if (!passwords_presence_only_) {
        error(where(row, c, cell) + "a password is a text; true and false say only whether "
                                    "one is set (dump with --passwords)");
        return;
      }
      if (cell.text == user_columns::kPasswordSet || cell.text == "true") ++passwords_lost_;
      return;  // no password given: the new user's value
    }
    if (layout.kind == SlotKind::text) {
      // Unlike the byte and number slots below, an empty cell here is a value: it gives bytes of
      // length 0 and so replaces the new user's text.
      std::optional<std::string> bytes = slot_text(row, c, cell, layout.width);
      if (!bytes) return;
      out.state = Given::State::bytes;
      out.bytes = std::move(*bytes);
      return;
    }
    if (layout.kind == SlotKind::byte) {
      if (cell.type == Cell::Type::null || (cell.type == Cell::Type::text && cell.text.empty())) return;
      std::optional<std::string> bytes = text_of(row, c, cell);
      if (!bytes) return;
      // Counted after the conversion, so one non-ASCII character of code page 437 is accepted
      // although it is longer in UTF-8.
      if (bytes->size() != 1) {
        error(where(row, c, cell) + "the slot holds one character");
        return;
      }
      out.state = Given::State::bytes;
      out.bytes = std::move(*bytes);
      return;
    }
    // A number slot. An empty cell gives nothing (the new user's value), except flags3 and
    // flags4, which the main-and-transfer layout leaves empty.
    if (cell.type == Cell::Type::null || (cell.type == Cell::Type::text && cell.text.empty())) {
      if (conv::is_optional_flag_set_slot(slot)) out.state = Given::State::empty;
      return;
    }
    const std::optional<int64_t> number = slot_number(row, c, cell, slot);
    if (!number) return;
    out.state = Given::State::number;
    out.number = *number;
  }

  // A flag set or time given twice, as the number and as letters or a date, must agree; given
  // only in the second form, that form is the value.
  void reconcile(const Row& row, std::array<Given, conv::kSlotCount>& given,
                 const std::array<Alternative, conv::kSlotCount>& alternative) {
    // Works slot by slot on what the cells gave. Without an alternative a slot is left as it is;
    // with one, the outcome depends on whether the slot's own column gave nothing, an empty cell
    // or a number.
    for (std::size_t k = 0; k < conv::kSlotCount; ++k) {
      const Alternative& alt = alternative[k];
      if (!alt.given) continue;
      Given& own = given[k];
      const bool is_date = alt.column->kind == ColumnKind::date;
      // An Alternative holds the column's definition, while messages need its place in the file.
      // The search is unambiguous because resolve_columns leaves a repeated column null.
      const std::size_t column = column_of(alt.column);
      const std::string own_name = conv::kUserSlots[k].name;
      switch (own.state) {
        case Given::State::none:
          // date() lets through a day that only partly lies in the range, since a time given
          // beside it may fall in the good part. Alone, the date would be stored as its midnight,
          // so that has to fit by itself.
          if (is_date && !alt.no_date && alt.value < kInt32Min) {
            error(where(row, column, *alt.cell) +
                  "its midnight is before the first time a record can hold (1901-12-13 20:45:52 UTC)");
            break;
          }
          own.state = Given::State::number;
          // A time is stored as the unsigned 32-bit pattern of the signed number.
          own.number = !is_date ? alt.value
                       : alt.no_date ? 0
                                     : static_cast<int64_t>(static_cast<uint32_t>(static_cast<int32_t>(alt.value)));
          break;
        case Given::State::empty:
          // Empty letters have the value 0 and agree with an empty slot; only a letter actually
          // given contradicts it.
          if (alt.value != 0) {
            error(where(row, column, *alt.cell) + own_name + " is empty (no flag set), so " +
                  alt.column->name + " is empty too");
          }
          break;
        case Given::State::number: {
          bool agree;
          if (is_date) {
            const int64_t time = static_cast<int32_t>(static_cast<uint32_t>(own.number));
            // The end of the day is excluded. In UTC, 1996-04-12 covers 829267200 up to but not
            // including 829353600, so the time 829300000 agrees. Time 0 means no date and
            // therefore matches only an empty date, not 1970-01-01.
            agree = alt.no_date ? time == 0 : time != 0 && time >= alt.value && time < alt.day_end;
          } else {
            agree = own.number == alt.value;
          }
          if (!agree) {
            error(where(row, column, *alt.cell) + "does not agree with " + own_name + " (" +
                  std::to_string(own.number) + "); give one of the two, or both alike");
          }
          break;
        }
        case Given::State::bytes:
          break;
      }
    }
  }

  std::size_t column_of(const Column* column) const {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c] == column) return c;
    }
    return 0;
  }

  // flags3 and flags4 are both empty (the main-and-transfer layout) or both flag sets: one
  // given empty makes the other empty when the row does not give it.
  void pair_optional_flag_sets(const Row& row, std::array<Given, conv::kSlotCount>& given) {
    Given& flags3 = given[static_cast<std::size_t>(Slot::flags3)];
    Given& flags4 = given[static_cast<std::size_t>(Slot::flags4)];
    const bool empty3 = flags3.state == Given::State::empty;
    const bool empty4 = flags4.state == Given::State::empty;
    // Both empty or neither empty is already consistent, which leaves exactly one empty set below.
    if (empty3 == empty4) return;
    Given& other = empty3 ? flags4 : flags3;
    if (other.state == Given::State::none) {
      other.state = Given::State::empty;
      return;
    }
    const char* empty_name = empty3 ? "flags3" : "flags4";
    const char* other_name = empty3 ? "flags4" : "flags3";
    for (std::size_t c = 0; c < columns_.size() && c < row.cells.size(); ++c) {
      if (columns_[c] != nullptr && columns_[c]->name == other_name && row.cells[c]) {
        error(where(row, c, *row.cells[c]) + std::string(empty_name) +
              " is empty; flags3 and flags4 are both empty (the main-and-transfer layout) or "
              "both hold a flag set");
        return;
      }
    }
  }

  const InputTable& table_;
  const LoadOptions& options_;
  LoadResult& result_;
  std::vector<const Column*> columns_;
  bool has_alias_ = false;
  bool passwords_presence_only_ = false;
  std::size_t passwords_lost_ = 0;
  // Means something only while the current row has a name entry; the value of an earlier row stays
  // behind otherwise.
  std::size_t name_entry_column_ = 0;
  // The record number for the next row that is not blank, from 0. It runs ahead of the records
  // actually stored once a row has been dropped.
  std::size_t output_index_ = 0;
};

}  // namespace

const conv::ConverterProfile& userload_profile() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const conv::ConverterProfile profile = [] {
    conv::ConverterProfile p;
    p.program_name = "USERLOAD";
    p.title = "Spreadsheet to Raradedede User Loader";
    return p;
  }();
  return profile;
}

LoadResult load_users(const InputTable& table, const LoadOptions& options) {
  LoadResult result;
  // The temporary Loader writes straight into result and is gone before result is returned. Faults
  // in the table are reported there and not as a return code.
  Loader(table, options, result).run();
  return result;
}

std::vector<std::string> column_names() {
  std::vector<std::string> names;
  for (const Column& column : user_columns::columns()) names.push_back(column.name);
  return names;
}

}  // namespace userload
