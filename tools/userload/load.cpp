#include "load.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "convcore/login_names.h"
#include "convcore/platform.h"
#include "convcore/slot_values.h"
#include "convcore/user_dat.h"
#include "convcore/user_record.h"
#include "text_in.h"
#include "user_columns.h"

namespace userload {

namespace {

using conv::Slot;
using conv::SlotKind;

using user_columns::Column;
using user_columns::ColumnKind;

constexpr std::size_t kSlots = conv::kSlotCount;
constexpr std::size_t slot_number_of(Slot slot) { return static_cast<std::size_t>(slot); }

// The slots the system operator's rule sets in record 0; a later board's operator loses them.
constexpr std::array<Slot, 8> kSysopSlots = {Slot::level,      Slot::flags1,       Slot::xfer_level,
                                             Slot::flags2,     Slot::exemptions,   Slot::restrictions,
                                             Slot::flags3,     Slot::flags4};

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
  bool given = false;
  std::size_t column = 0;
  const Cell* cell = nullptr;
  int64_t value = 0;    // letters: the flag set; date: the time of its local midnight
  int64_t day_end = 0;  // date: the time of the next day's midnight
  bool no_date = false;  // date: empty, no date (time 0)
};

constexpr int64_t kInt32Min = -2147483648LL;
constexpr int64_t kInt32Max = 2147483647LL;

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of 1 to 4 digits as a number; nothing for anything else.
std::optional<int> small_number(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

constexpr const char* kDateForms =
    "a date is YYYY-MM-DD (such as 1996-04-12), M/D/YYYY (4/12/1996) or MM/DD/YY (04/12/96, "
    "the year 1996)";

// A calendar date in one of the forms USERDUMP and spreadsheets write: YYYY-MM-DD, and month,
// day and year joined by '/', the year with four digits or with two (19YY, as the board reads
// its dates). `why` says what is wrong otherwise.
std::optional<CalendarDate> parse_date(std::string_view t, std::string& why) {
  CalendarDate date;
  bool form = false;
  if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
    const auto y = small_number(t.substr(0, 4));
    const auto m = t.substr(5, 2);
    const auto d = t.substr(8, 2);
    if (y && is_digit(m[0]) && is_digit(m[1]) && is_digit(d[0]) && is_digit(d[1])) {
      date = {*y, *small_number(m), *small_number(d)};
      form = true;
    }
  } else {
    const std::size_t first = t.find('/');
    const std::size_t second = first == std::string_view::npos ? first : t.find('/', first + 1);
    if (second != std::string_view::npos) {
      const std::string_view m = t.substr(0, first);
      const std::string_view d = t.substr(first + 1, second - first - 1);
      const std::string_view y = t.substr(second + 1);
      const auto month = m.size() <= 2 ? small_number(m) : std::nullopt;
      const auto day = d.size() <= 2 ? small_number(d) : std::nullopt;
      const auto year = (y.size() == 2 || y.size() == 4) ? small_number(y) : std::nullopt;
      if (month && day && year) {
        const int year_number = year.value_or(0);
        date = {y.size() == 2 ? 1900 + year_number : year_number, month.value_or(0), day.value_or(0)};
        form = true;
      }
    }
  }
  if (!form) {
    why = kDateForms;
    return std::nullopt;
  }
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > kDays[date.month - 1] ||
      (date.month == 2 && date.day == 29 && !leap)) {
    why = "is no date of the calendar";
    return std::nullopt;
  }
  return date;
}

// The UTC calendar date of a time, YYYY-MM-DD (days to civil date, proleptic Gregorian).
std::string utc_date_text(int32_t seconds) {
  int64_t days = seconds / 86400;
  if (seconds % 86400 < 0) --days;
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", static_cast<int>(year),
                static_cast<int>(month), static_cast<int>(day));
  return buffer;
}

// The local time zone as the dates are read in it: its abbreviation at `seconds` and the TZ
// setting ("TZ=America/New_York", or that TZ is not set).
std::string local_zone_text(const conv::LocalDates& dates, int32_t seconds) {
  const std::string name = conv::local_zone_abbreviation(dates, seconds);
  const std::string setting = dates.zone.set ? "TZ=" + dates.zone.text : "TZ not set";
  return (!name.empty() ? name + ", " : std::string()) + setting;
}

bool same_entry(std::string_view a, std::string_view b) {
  return conv::name_entry(a) == conv::name_entry(b);
}

// What is kept of each record until the whole base is in.
struct RecordInfo {
  uint32_t file = 0;
  uint32_t row_number = 0;  // the row's number and line, for "row 5 (line 7)"
  uint32_t row_line = 0;
  bool bad = false;   // the row had an error: no record is made
  std::string alias;
  std::string real_name;
  bool entry_given = false;
  std::string entry;        // the name_entry the row gives, when given
  bool flags34_by_layout = false;  // flags3 and flags4 left empty: the base's layout decides
  bool gives_flags1 = false;       // flags1 given as a flag set
};

struct FileFacts {
  std::string name;
  bool json = false;
  std::size_t first_record = 0;
  std::size_t end_record = 0;
  std::vector<bool> seen;  // by column: the file gives it
  std::size_t users = 0;
  std::size_t passwords = 0;       // cells holding a password
  std::size_t presence_cells = 0;  // cells holding set / not set, true / false
  std::size_t presence_set = 0;    // of them, set / true
  std::string first_boolean;       // where a password is true or false, for a message
  bool presence_only = false;      // its passwords are only set / not set: none are stored
  bool refused_columns = false;
  bool stopped = false;
};

class Loader : public TableSink {
 public:
  Loader(const LoadOptions& options, LoadResult& result) : options_(options), result_(result) {
    // Reserved once: no growth copies the records.
    records_.reserve(kMaxUsers);
  }

  // The second reading: every row again, each record built and handed to `sink` with the
  // settled values; the messages were given in the first.
  bool build(std::span<const InputFile> files, RecordSink& sink) {
    sink_ = &sink;
    building_ = true;
    next_record_ = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
      building_file_ = f;
      files[f].input->rewind();
      const ReadOutcome outcome = read_table(*files[f].input, *this, files_[f].json);
      if (!outcome.ok || write_failed_) return false;
    }
    return next_record_ == records_.size();
  }

  // Reads one file to its end (or to the row that passes the limit); false when the load stops.
  bool read(const InputFile& file) {
    building_file_ = files_.size();
    FileFacts facts;
    facts.name = file.name;
    facts.first_record = records_.size();
    facts.seen.assign(user_columns::columns().size(), false);
    files_.push_back(std::move(facts));
    files_.back().json = looks_like_json(*file.input);
    const ReadOutcome outcome = read_table(*file.input, *this, files_.back().json);
    FileFacts& done = files_.back();
    done.end_record = records_.size();
    if (!outcome.ok) {
      result_.syntax_error = file.name + ": " + outcome.error;
      return false;
    }
    return !stop_;
  }

  void finish() {
    for (std::size_t f = 0; f < files_.size(); ++f) finish_file(f);
    settle_name_entries();
    settle_flag_layout();
    check_logins();
    result_.users = records_.size();
  }

  bool changed() const { return changed_; }

  // ---- TableSink

  std::optional<std::size_t> column(std::string_view name, const Row& row,
                                    std::size_t position) override {
    if (building_) {
      const Column* known = user_columns::find_column(name);
      if (known == nullptr) return std::nullopt;
      return user_columns::column_position(*known);
    }
    FileFacts& file = files_.back();
    const Column* column = user_columns::find_column(name);
    const std::string where = row_label(file.json, row) + ", column " + std::to_string(position) +
                              ", value " + quoted_for_message(name) + ": ";
    if (column == nullptr) {
      error(where + "unknown column (USERLOAD --help lists the columns; names are lower case)");
      file.refused_columns = true;
      return std::nullopt;
    }
    const std::size_t id = user_columns::column_position(*column);
    if (!file.json) {
      if (file.seen[id]) {
        error(where + "the column is given twice (also column " +
              std::to_string(header_position_[id]) + ")");
        file.refused_columns = true;
        return std::nullopt;
      }
      if (header_position_.size() <= id) header_position_.resize(user_columns::columns().size());
      header_position_[id] = position;
      file.seen[id] = true;
    }
    return id;
  }

  void fault(std::string message) override {
    if (!building_) error(message);
  }

  bool row(const Row& row) override {
    if (building_) {
      if (row.blank) return true;
      if (next_record_ >= records_.size()) return false;
      load_row(row);
      return !write_failed_;
    }
    FileFacts& file = files_.back();
    if (row.blank) {
      warning(row_label(file.json, row) + ": every cell is empty; the row is left out");
      return true;
    }
    if (records_.size() == kMaxUsers) {
      error(row_label(file.json, row) + ": the files hold more than " + std::to_string(kMaxUsers) +
            " users; a USER.DAT holds at most " + std::to_string(kMaxUsers) +
            " (nothing after this row is read)");
      stop_ = true;
      return false;
    }
    for (std::size_t id : row.order) file.seen[id] = true;
    ++file.users;
    load_row(row);
    return true;
  }

 private:
  const FileFacts& file() const { return files_[building_file_]; }

  void error(const std::string& message) { error_in(building_file_, message); }
  void error_in(std::size_t file, const std::string& message) {
    if (building_) {
      // The same rows read again give the same messages, already given; a difference means
      // the file changed in between.
      changed_ = true;
      return;
    }
    if (result_.errors.size() < options_.error_limit) {
      result_.errors.push_back(files_[file].name + ": " + message);
    }
    ++result_.error_count;
  }
  void warning(const std::string& message) { warning_in(building_file_, message); }
  void warning_in(std::size_t file, const std::string& message) {
    if (building_) return;
    if (result_.warnings.size() >= options_.error_limit) {
      ++result_.warnings_not_listed;
      return;
    }
    result_.warnings.push_back(files_[file].name + ": warning: " + message);
  }

  // "row 5, column level, value "123": "
  std::string where(const Row& row, std::size_t column, const Cell& cell) const {
    const std::string& name = user_columns::columns()[column].name;
    return row_label(file().json, row) + ", column " + name + ", value " + shown(column, cell) + ": ";
  }

  static std::string shown(std::size_t column, const Cell& cell) {
    if (user_columns::columns()[column].kind == ColumnKind::password &&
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

  static bool is_empty(const Cell& cell) {
    return cell.type == Cell::Type::null || (cell.type == Cell::Type::text && cell.text.empty());
  }

  // ---- values

  // The cell as code page 437 text; an error and nothing when it cannot be one.
  // A byte slot (sex) holds any byte, as it is stored unchanged; `byte_slot` lets control
  // characters through.
  std::optional<std::string> text_of(const Row& row, std::size_t column, const Cell& cell,
                                     bool byte_slot = false) {
    if (cell.type == Cell::Type::null) return std::string();
    if (cell.type == Cell::Type::boolean) {
      error(where(row, column, cell) + "a text is needed");
      return std::nullopt;
    }
    if (cell.too_long) {
      error(where(row, column, cell) + "is longer than " + std::to_string(kCellLimit) +
            " bytes; no slot holds so much");
      return std::nullopt;
    }
    // Control characters (a NUL, a line end inside a quoted field, a TAB) have no place in a
    // text of the record: the board shows them as they are.
    std::size_t characters = 0;
    for (char c : cell.text) {
      const uint8_t byte = static_cast<uint8_t>(c);
      if ((byte & 0xC0) != 0x80) ++characters;
      if (!byte_slot && (byte < 0x20 || byte == 0x7F)) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(byte));
        error(where(row, column, cell) + "character " + std::to_string(characters) + " is the " +
              "control character " + code + "; a text holds no control characters");
        return std::nullopt;
      }
    }
    std::string why;
    std::optional<std::string> bytes = utf8_to_cp437(cell.text, why);
    if (!bytes) {
      error(where(row, column, cell) + why);
      return std::nullopt;
    }
    return bytes;
  }

  // A text for a slot of `width` bytes: at most `width` characters (cut with --cut).
  std::optional<std::string> slot_text(const Row& row, std::size_t column, const Cell& cell,
                                       std::size_t width) {
    std::optional<std::string> bytes = text_of(row, column, cell);
    if (!bytes) return std::nullopt;
    if (bytes->size() > width) {
      const std::string how_long = "is " + std::to_string(bytes->size()) +
                                   " characters long; the slot holds " + std::to_string(width);
      if (!options_.cut) {
        error(where(row, column, cell) + how_long + " (USERLOAD --cut cuts such texts)");
        return std::nullopt;
      }
      bytes->resize(width);
      warning(where(row, column, cell) + how_long + ", cut to its first " + std::to_string(width));
    }
    return bytes;
  }

  // A whole number in decimal: an optional '-', then digits.
  std::optional<int64_t> whole_number(const Row& row, std::size_t column, const Cell& cell,
                                      const std::string& range_text) {
    const std::string& text = cell.text;
    const bool usable = (cell.type == Cell::Type::text || cell.type == Cell::Type::number) && !cell.too_long;
    std::size_t pos = !text.empty() && text[0] == '-' ? 1 : 0;
    bool ok = usable && pos < text.size();
    int64_t magnitude = 0;
    for (; ok && pos < text.size(); ++pos) {
      if (!is_digit(text[pos])) {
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
    const std::string& name = user_columns::columns()[column].name;
    std::string range_text = "from " + std::to_string(range.min) + " to " + std::to_string(range.max);
    if (conv::is_flag_set_slot(slot)) {
      range_text += ", the flag set as a number: 1 for A, 2 for B, 4 for C ... 33554432 for Z, "
                    "added up; or give " + name + "_letters";
    } else if (conv::is_time_slot(slot)) {
      range_text += ", seconds since 1970 UTC, 0 for no date; or give " + name + "_date";
    }
    const std::optional<int64_t> value = whole_number(row, column, cell, range_text);
    if (!value) return std::nullopt;
    if (*value < range.min || *value > range.max) {
      error(where(row, column, cell) + "is out of range (" + range_text + ")");
      return std::nullopt;
    }
    return value;
  }

  // true / false as spreadsheets write them: true, TRUE, yes, 1 and false, FALSE, no, 0 (any
  // letter case); nothing for an empty cell. An error for anything else.
  std::optional<bool> boolean(const Row& row, std::size_t column, const Cell& cell, bool& bad) {
    bad = false;
    if (is_empty(cell)) return std::nullopt;
    std::string word = cell.text;
    for (char& c : word) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (word == "true" || word == "yes" || word == "1") return true;
    if (word == "false" || word == "no" || word == "0") return false;
    error(where(row, column, cell) + user_columns::columns()[column].name +
          " is true or false (TRUE, FALSE, yes, no, 1 and 0 are read too)");
    bad = true;
    return std::nullopt;
  }

  // Flag letters: A to Z, each once or more, in any order; empty for the empty set.
  std::optional<int64_t> letters(const Row& row, std::size_t column, const Cell& cell) {
    if (cell.type != Cell::Type::text || cell.too_long) {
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
      flags |= int64_t{1} << (c - 'A');
    }
    return flags;
  }

  // A date as the times of its local midnight and of the next; no date when empty.
  bool date(const Row& row, std::size_t column, const Cell& cell, Alternative& out) {
    if (is_empty(cell)) {
      out.no_date = true;  // USERDUMP writes no date as an empty text (null in JSON)
      return true;
    }
    std::string why = kDateForms;
    const std::optional<CalendarDate> day =
        cell.type == Cell::Type::text && !cell.too_long ? parse_date(cell.text, why) : std::nullopt;
    if (!day) {
      error(where(row, column, cell) + why + (why == kDateForms ? ", or empty for no date" : ""));
      return false;
    }
    const auto local_midnight = [&](int day_of_month) {
      return conv::local_midnight(dates_, conv::gregorian_day_number(day->year, day->month, day_of_month));
    };
    out.value = local_midnight(day->day);
    out.day_end = local_midnight(day->day + 1);
    // A time stored from the date alone is its midnight; with the time given as well, the
    // date only has to hold that time.
    if (out.day_end <= kInt32Min || out.value > kInt32Max) {
      error(where(row, column, cell) +
            "is outside the dates a record can hold (1901-12-14 to 2038-01-19)");
      return false;
    }
    return true;
  }

  // The birth date: its slot's form MM/DD/YY ("00/00/00" for none, as the sources store it),
  // from any form a date is read in.
  std::optional<std::string> birth_date(const Row& row, std::size_t column, const Cell& cell) {
    std::optional<std::string> bytes = text_of(row, column, cell);
    if (!bytes) return std::nullopt;
    if (*bytes == "00/00/00") return bytes;
    std::string why;
    const std::optional<CalendarDate> day = parse_date(*bytes, why);
    if (!day && from_dump_ && bytes->size() <= conv::slot_layout(Slot::birth_date).width) {
      // A stored record keeps what its source gave, with a word that it is no date.
      warning(where(row, column, cell) + "is no date; kept as the record holds it");
      return bytes;
    }
    if (!day) {
      error(where(row, column, cell) + (why == kDateForms ? "a birth date is MM/DD/YY, as the record "
                                                            "holds it, M/D/YYYY or YYYY-MM-DD"
                                                          : why));
      return std::nullopt;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", day->month, day->day, day->year % 100);
    return std::string(buffer);
  }

  // ---- one row

  void load_row(const Row& row) {
    std::array<Given, kSlots> given{};
    std::array<Alternative, kSlots> alternative{};
    RecordInfo info;
    info.file = static_cast<uint32_t>(building_file_);
    info.row_number = static_cast<uint32_t>(row.number);
    info.row_line = static_cast<uint32_t>(row.line);
    const std::size_t errors_before = result_.error_count;
    const std::size_t output_index = building_ ? next_record_ : records_.size();
    bool sysop_marked = false;
    std::size_t sysop_column = 0;
    // A row that carries USERDUMP's record number is a stored record: a text it leaves empty
    // was empty there (a source may give an empty handle). Any other row is a new user, whose
    // empty texts take the new user's values.
    static const std::size_t index_id =
        user_columns::column_position(*user_columns::find_column("index"));
    from_dump_ = index_id < row.cells.size() && row.cells[index_id] && !is_empty(*row.cells[index_id]);

    for (std::size_t c : row.order) {
      if (c >= row.cells.size() || !row.cells[c]) continue;
      const Column& column = user_columns::columns()[c];
      const Cell& cell = *row.cells[c];
      const Slot slot = column.slot;
      switch (column.kind) {
        case ColumnKind::index:
          if (!is_empty(cell)) {
            const std::optional<int64_t> number = whole_number(row, c, cell, "the record's number, from 0");
            if (number && *number < 0) error(where(row, c, cell) + "a record's number is 0 or more");
          }
          break;
        case ColumnKind::sysop: {
          bool bad = false;
          const std::optional<bool> yes = boolean(row, c, cell, bad);
          if (yes && *yes && output_index != 0) {
            sysop_marked = true;
            sysop_column = c;
          }
          break;
        }
        case ColumnKind::name_entry:
          if (!is_empty(cell)) {
            const std::optional<std::string> entry = slot_text(row, c, cell, conv::kNameWidth);
            if (entry) {
              info.entry_given = true;
              info.entry = *entry;
            }
          }
          break;
        case ColumnKind::letters: {
          if (is_empty(cell)) break;  // the new user's set
          const std::optional<int64_t> flags = letters(row, c, cell);
          if (flags) alternative[slot_number_of(slot)] = {true, c, &cell, *flags, 0, false};
          break;
        }
        case ColumnKind::date: {
          Alternative alt{true, c, &cell, 0, 0, false};
          if (date(row, c, cell, alt)) alternative[slot_number_of(slot)] = alt;
          break;
        }
        case ColumnKind::password:
          give_password(row, c, cell, given[slot_number_of(slot)]);
          break;
        case ColumnKind::slot:
          give_slot(row, c, cell, slot, given[slot_number_of(slot)]);
          break;
      }
    }
    reconcile(row, given, alternative);
    pair_optional_flag_sets(row, given);
    info.gives_flags1 = given[slot_number_of(Slot::flags1)].state == Given::State::number;

    // The system operator of a board loaded after the first is an ordinary user here: the
    // rights the file gives with the mark are dropped for the new user's.
    if (sysop_marked) {
      const Cell& cell = *row.cells[sysop_column];
      if (files_.size() > 1) {
        for (Slot slot : kSysopSlots) {
          Given& g = given[slot_number_of(slot)];
          if (g.state == Given::State::number) g = Given{};
        }
        warning(where(row, sysop_column, cell) + "the system operator's account of an earlier "
                "board; here it is record " + std::to_string(output_index) +
                ", an ordinary user with the new user's level, flag sets, exemptions and "
                "restrictions");
      } else {
        warning(where(row, sysop_column, cell) +
                "only the first row becomes record 0, the system operator's account; this row "
                "is record " + std::to_string(output_index));
      }
    }

    const Given& flags3 = given[slot_number_of(Slot::flags3)];
    if (flags3.state == Given::State::empty) {
      // Left empty: the main-and-transfer layout leaves them empty, the others hold the new
      // user's sets; which one the base has is known when all rows are in.
      info.flags34_by_layout = true;
      given[slot_number_of(Slot::flags3)] = Given{};
      given[slot_number_of(Slot::flags4)] = Given{};
    }

    if (result_.error_count != errors_before || changed_) {
      info.bad = true;
      if (!building_) records_.push_back(std::move(info));
      return;
    }
    conv::UserRecord record;
    conv::reset_user_record(record, options_.config);
    // The slots whose writer's value follows from another slot: the handle from the alias,
    // password_mod from last_on.
    record.alias = given[slot_number_of(Slot::alias)].bytes;
    record.misc = kNewUserMisc;
    const Given& last_on = given[slot_number_of(Slot::last_on)];
    if (last_on.state == Given::State::number) {
      record.last_on = static_cast<int32_t>(static_cast<uint32_t>(last_on.number));
    }
    conv::UserImage image = conv::build_user_image(static_cast<int32_t>(output_index), record,
                                                   options_.config, userload_profile());
    for (std::size_t k = 0; k < kSlots; ++k) {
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
    if (building_) {
      emit(image);
      return;
    }
    info.alias = conv::slot_text(image, Slot::alias);
    info.real_name = conv::slot_text(image, Slot::real_name);
    records_.push_back(std::move(info));
  }

  // A record of the second reading, with what was settled when all rows were in.
  void emit(conv::UserImage& image) {
    const std::size_t r = next_record_++;
    const RecordInfo& info = records_[r];
    if (files_[info.file].presence_only) conv::put_slot_empty(image, Slot::password);
    if (main_xfer_ && info.flags34_by_layout) {
      conv::put_slot_empty(image, Slot::flags3);
      conv::put_slot_empty(image, Slot::flags4);
    }
    if (conv::slot_text(image, Slot::alias) != info.alias ||
        conv::slot_text(image, Slot::real_name) != info.real_name) {
      changed_ = true;
    }
    if (changed_ || !sink_->record(image, info.entry)) write_failed_ = true;
  }

  // The password as the converters store it: upper case (the board compares it so), at most 8
  // characters. A dump without --passwords says only whether one is set; that is settled for
  // the whole file at its end.
  void give_password(const Row& row, std::size_t c, const Cell& cell, Given& out) {
    FileFacts& facts = files_.back();
    if (is_empty(cell)) return;
    if (cell.type == Cell::Type::boolean) {
      ++facts.presence_cells;
      if (cell.text == "true") ++facts.presence_set;
      if (facts.first_boolean.empty()) facts.first_boolean = where(row, c, cell);
      return;
    }
    if (cell.type == Cell::Type::text &&
        (cell.text == user_columns::kPasswordSet || cell.text == user_columns::kPasswordNotSet)) {
      ++facts.presence_cells;
      if (cell.text == user_columns::kPasswordSet) ++facts.presence_set;
    } else {
      ++facts.passwords;
    }
    std::optional<std::string> bytes = slot_text(row, c, cell, conv::slot_layout(Slot::password).width);
    if (!bytes) return;
    for (char& ch : *bytes) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    out.state = Given::State::bytes;
    out.bytes = std::move(*bytes);
  }

  void give_slot(const Row& row, std::size_t c, const Cell& cell, Slot slot, Given& out) {
    const conv::SlotLayout& layout = conv::slot_layout(slot);
    if (layout.kind == SlotKind::text) {
      // An empty text is the new user's: the handle from the alias, the fixed letter sets.
      if (is_empty(cell)) {
        if (from_dump_) out.state = Given::State::bytes;
        return;
      }
      std::optional<std::string> bytes = slot == Slot::birth_date
                                             ? birth_date(row, c, cell)
                                             : slot_text(row, c, cell, layout.width);
      if (!bytes) return;
      out.state = Given::State::bytes;
      out.bytes = std::move(*bytes);
      return;
    }
    if (layout.kind == SlotKind::byte) {
      if (is_empty(cell)) return;
      std::optional<std::string> bytes = text_of(row, c, cell, true);
      if (!bytes) return;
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
    if (is_empty(cell)) {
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
  void reconcile(const Row& row, std::array<Given, kSlots>& given,
                 const std::array<Alternative, kSlots>& alternative) {
    for (std::size_t k = 0; k < kSlots; ++k) {
      const Alternative& alt = alternative[k];
      if (!alt.given) continue;
      Given& own = given[k];
      const Column& alt_column = user_columns::columns()[alt.column];
      const bool is_date = alt_column.kind == ColumnKind::date;
      const std::string own_name = conv::kUserSlots[k].name;
      switch (own.state) {
        case Given::State::none:
          if (is_date && !alt.no_date && alt.value < kInt32Min) {
            error(where(row, alt.column, *alt.cell) +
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
          if (alt.value != 0) {
            error(where(row, alt.column, *alt.cell) + own_name + " is empty (no flag set), so " +
                  alt_column.name + " is empty too");
          }
          break;
        case Given::State::number: {
          bool agree;
          int64_t time = 0;
          if (is_date) {
            time = static_cast<int32_t>(static_cast<uint32_t>(own.number));
            agree = alt.no_date ? time == 0 : time != 0 && time >= alt.value && time < alt.day_end;
          } else {
            agree = own.number == alt.value;
          }
          if (!agree) {
            std::string message = where(row, alt.column, *alt.cell) + "does not agree with " +
                                  own_name + " (" + std::to_string(own.number) + ")";
            if (is_date && time != 0 && !alt.no_date) {
              // The time is UTC, the date local: a dump made in one zone and loaded in another
              // disagrees on every row. Name both readings and the way out.
              const int32_t t = static_cast<int32_t>(time);
              message += ", which is " + user_columns::date_text(dates_, t) + " in the local time zone (" +
                         local_zone_text(dates_, t) + ") and " + utc_date_text(t) +
                         " in UTC. Dates are read in the local time zone: a dump made under "
                         "another one loads under that setting (such as TZ=UTC USERLOAD ...); "
                         "otherwise give one of the two, or both alike";
            } else {
              message += "; give one of the two, or both alike";
            }
            error(message);
          }
          break;
        }
        case Given::State::bytes:
          break;
      }
    }
  }

  // flags3 and flags4 are both empty (the main-and-transfer layout) or both flag sets: one
  // given empty makes the other empty when the row does not give it.
  void pair_optional_flag_sets(const Row& row, std::array<Given, kSlots>& given) {
    Given& flags3 = given[slot_number_of(Slot::flags3)];
    Given& flags4 = given[slot_number_of(Slot::flags4)];
    const bool empty3 = flags3.state == Given::State::empty;
    const bool empty4 = flags4.state == Given::State::empty;
    if (empty3 == empty4) return;
    Given& other = empty3 ? flags4 : flags3;
    if (other.state == Given::State::none) {
      other.state = Given::State::empty;
      return;
    }
    const char* empty_name = empty3 ? "flags3" : "flags4";
    const char* other_name = empty3 ? "flags4" : "flags3";
    const Column* column = user_columns::find_column(other_name);
    const std::size_t c = user_columns::column_position(*column);
    if (c < row.cells.size() && row.cells[c]) {
      error(where(row, c, *row.cells[c]) + std::string(empty_name) +
            " is empty; flags3 and flags4 are both empty (the main-and-transfer layout) or "
            "both hold a flag set");
    } else {
      // Given as letters only.
      error(row_label(file().json, row) + ", column " + other_name + "_letters: " + empty_name +
            " is empty; flags3 and flags4 are both empty (the main-and-transfer layout) or "
            "both hold a flag set");
    }
  }

  // ---- the whole base

  std::string label(const RecordInfo& info) const {
    Row row;
    row.number = info.row_number;
    row.line = info.row_line;
    return row_label(files_[info.file].json, row);
  }

  void finish_file(std::size_t f) {
    FileFacts& facts = files_[f];
    if (facts.refused_columns) return;
    const std::size_t alias_id =
        user_columns::column_position(*user_columns::find_column("alias"));
    if (!facts.seen[alias_id] && facts.users > 0) {
      error_in(f, "the file has no alias column: alias is the one column every file needs");
      return;
    }
    if (facts.users == 0) {
      error_in(f, "the file holds no users: there is nothing to load, and the old USER.DAT and "
                  "NAME.DAT are kept");
      return;
    }
    // A file that gives no password would leave every user of it without one.
    const bool presence_only = facts.passwords == 0 && facts.presence_cells > 0;
    if (facts.passwords > 0 && facts.presence_cells > 0 && !facts.first_boolean.empty()) {
      error_in(f, facts.first_boolean + "a password is a text; true and false say only whether "
                  "one is set (dump with --passwords)");
      return;
    }
    if (facts.passwords == 0 && !options_.no_passwords) {
      const std::size_t password_id =
          user_columns::column_position(*user_columns::find_column("password"));
      const std::string what = !facts.seen[password_id]
                                   ? "the file has no password column"
                               : presence_only
                                   ? "its password column says only set or not set (a dump "
                                     "made without --passwords)"
                                   : "its password column is empty on every row";
      error_in(f, what + ", so every user would lose the password. Dump the passwords with "
                         "USERDUMP --csv --passwords (or --json --passwords), or give "
                         "--no-passwords to load the users without them");
      return;
    }
    if (presence_only) {
      facts.presence_only = true;
      if (facts.presence_set > 0) {
        warning_in(f, "column password: it says only set or not set (USERDUMP without "
                      "--passwords), so the file holds no passwords: " +
                      std::to_string(facts.presence_set) +
                      (facts.presence_set == 1 ? " user that had one gets" : " users that had one get") +
                      " no password. Dump with --passwords to keep them.");
      }
    }
  }

  // The NAME.DAT entry of each record: the name_entry given, or the name the base is indexed
  // by. A base is indexed by real name when some row's entry is its real name and not its
  // alias; there, an entry that is neither (the real name before it was corrected) follows the
  // real name.
  void settle_name_entries() {
    bool by_real_name = false;
    for (const RecordInfo& info : records_) {
      if (!info.bad && info.entry_given && same_entry(info.entry, info.real_name) &&
          !same_entry(info.entry, info.alias)) {
        by_real_name = true;
        break;
      }
    }
    for (RecordInfo& info : records_) {
      if (info.bad) continue;
      const std::string& indexed = by_real_name ? info.real_name : info.alias;
      if (!info.entry_given) {
        info.entry = indexed;
        continue;
      }
      if (same_entry(info.entry, info.alias) || same_entry(info.entry, info.real_name)) continue;
      const std::string where = label(info) + ", column name_entry, value " +
                                quoted_for_message(conv::cp437_to_utf8(info.entry)) + ": ";
      if (by_real_name && !info.real_name.empty()) {
        warning_in(info.file, where + "is neither the alias nor the real name; the base is indexed "
                              "by real name, so the entry is the real name " +
                              quoted_for_message(conv::cp437_to_utf8(info.real_name)));
        info.entry = info.real_name;
        continue;
      }
      error_in(info.file, where + "the NAME.DAT entry is the user's alias or real name (leave "
                                  "the column out to index by alias)");
    }
  }

  // flags3 and flags4 left empty: empty in the main-and-transfer layout (a row that gives
  // flags1 and leaves both empty shows it), the new user's sets otherwise.
  void settle_flag_layout() {
    bool main_xfer = false;
    for (const RecordInfo& info : records_) {
      if (!info.bad && info.flags34_by_layout && info.gives_flags1) main_xfer = true;
    }
    main_xfer_ = main_xfer;
  }

  // One login per name: two users whose aliases, or whose NAME.DAT entries, are equal without
  // regard to case cannot both log in.
  void check_logins() {
    std::unordered_map<std::string, std::size_t> aliases;
    std::unordered_map<std::string, std::size_t> entries;
    aliases.reserve(records_.size());
    entries.reserve(records_.size());
    for (std::size_t r = 0; r < records_.size(); ++r) {
      const RecordInfo& info = records_[r];
      if (info.bad) continue;
      std::optional<std::size_t> alias_twin;
      if (!info.alias.empty()) {
        const auto [at, fresh] = aliases.emplace(conv::login_key(info.alias), r);
        if (!fresh) {
          alias_twin = at->second;
          twice(r, at->second, "alias", info.alias, records_[at->second].alias);
        }
      }
      if (!info.entry.empty()) {
        const auto [at, fresh] = entries.emplace(conv::login_key(info.entry), r);
        if (!fresh && alias_twin != at->second) {
          twice(r, at->second, "name_entry", info.entry, records_[at->second].entry);
        }
      }
    }
  }

  void twice(std::size_t r, std::size_t earlier, const char* column, const std::string& name,
             const std::string& earlier_name) {
    const RecordInfo& info = records_[r];
    const RecordInfo& first = records_[earlier];
    const std::string other = first.file == info.file ? label(first)
                                                      : files_[first.file].name + " " + label(first);
    error_in(info.file, label(info) + ", column " + column + ", value " +
                            quoted_for_message(conv::cp437_to_utf8(name)) + ": the same name as " +
                            quoted_for_message(conv::cp437_to_utf8(earlier_name)) + " of " + other +
                            " (names are compared without regard to case); only one of the two "
                            "could log in");
  }

  const LoadOptions& options_;
  LoadResult& result_;
  conv::LocalDates dates_;  // the local midnights the dates are read as, in the zone of the load
  std::vector<FileFacts> files_;
  std::vector<RecordInfo> records_;
  std::vector<std::size_t> header_position_;
  bool stop_ = false;
  bool from_dump_ = false;  // the row being loaded carries its record number
  bool main_xfer_ = false;  // the base leaves flags3 and flags4 empty
  // The second reading.
  bool building_ = false;
  std::size_t building_file_ = 0;
  std::size_t next_record_ = 0;
  RecordSink* sink_ = nullptr;
  bool write_failed_ = false;
  bool changed_ = false;
};

// The records kept in the result, for tests and the fuzz targets.
class ResultSink : public RecordSink {
 public:
  explicit ResultSink(LoadResult& result) : result_(result) {}
  bool record(std::span<const uint8_t> image, const std::string& entry) override {
    result_.user_dat.insert(result_.user_dat.end(), image.begin(), image.end());
    result_.names.push_back(entry);
    return true;
  }

 private:
  LoadResult& result_;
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

LoadResult load_files(std::span<const InputFile> files, const LoadOptions& options,
                      RecordSink* sink) {
  LoadResult result;
  Loader loader(options, result);
  for (const InputFile& file : files) {
    if (!loader.read(file)) break;
  }
  if (result.syntax_error.empty()) loader.finish();
  if (!result.ok() || options.check_only) return result;
  ResultSink keep(result);
  if (!loader.build(files, sink != nullptr ? *sink : keep)) {
    result.user_dat.clear();
    result.names.clear();
    if (loader.changed()) {
      result.syntax_error = "the files changed while they were read; nothing written";
    } else {
      result.write_failed = true;
    }
  }
  return result;
}

LoadResult load_text(const std::string& name, std::string_view text, const LoadOptions& options) {
  ByteInput input(text);
  const InputFile file{name, &input};
  return load_files(std::span<const InputFile>(&file, 1), options);
}

std::vector<std::string> column_names() {
  std::vector<std::string> names;
  for (const Column& column : user_columns::columns()) names.push_back(column.name);
  return names;
}

}  // namespace userload
