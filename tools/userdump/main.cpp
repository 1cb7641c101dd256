// USERDUMP: shows a Raradedede USER.DAT and NAME.DAT as a table, CSV or JSON, and checks their
// structure. It reads the files from the directory the converters write to.
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/driver.h"
#include "convcore/platform.h"
#include "convcore/run_config.h"
#include "convcore/user_record.h"
#include "record_view.h"
#include "text_out.h"
#include "user_files.h"

namespace {

using userdump::LoadedFile;
using userdump::Problem;
using userdump::SlotNumber;
using userdump::UserFields;

constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
constexpr std::size_t kFaultsShownWithOutput = 10;

constexpr const char* kHelp =
    "USERDUMP - show and check a Raradedede USER.DAT and NAME.DAT\n"
    "\n"
    "Usage: USERDUMP [--csv | --json | --check] [--passwords] [DODA Path]\n"
    "       USERDUMP --user N [--passwords] [DODA Path]\n"
    "       USERDUMP --help\n"
    "\n"
    "Reads USER.DAT and NAME.DAT from [DODA Path]\\DATA\\USER\\, where the converters write\n"
    "them, or from the current directory when no path is given. The path is taken as the\n"
    "converters take it: a DOS path (C:\\DODA, ..\\DODA; backslashes separate directories, a\n"
    "leading drive letter is dropped) or, when it holds a forward slash, a host path\n"
    "(/srv/bbs/DODA, ../DODA); names are matched without regard to letter case.\n"
    "\n"
    "  (no option)  a table of the chief fields, one user a line; * marks record 0, the\n"
    "               system operator\n"
    "  --csv        every field of every record as CSV (RFC 4180) with a header line\n"
    "  --json       every field of every record as a JSON array, one object per user\n"
    "  --user N     every field of record N (0 is the first), one per line: name and value\n"
    "  --check      checks the structure of both files and lists every fault\n"
    "  --passwords  shows the stored passwords; without it the password field says only\n"
    "               whether one is set (set or not set; true or false in JSON)\n"
    "  --help, /?   this text\n"
    "\n"
    "The fields are index and sysop, then every slot of the 834-byte record in file order,\n"
    "named as in the record layout: texts as texts, numbers as the numbers they hold\n"
    "(hexadecimal slots too), flag sets also as letters (<name>_letters) and times also as\n"
    "dates (<name>_date); last name_entry, the record's NAME.DAT entry.\n"
    "\n"
    "Texts are code page 437 (the DOS character set), shown as UTF-8; JSON writes every\n"
    "character beyond ASCII as a \\u escape. Dates are calendar dates in the local time\n"
    "zone (TZ), as the converters read them.\n"
    "\n"
    "Exit status: 0 when both files were read and are sound; 1 when a file is missing or\n"
    "damaged (the faults are listed on standard error, all of them with --check on\n"
    "standard output), when record N is not in the file, or when the command line is wrong.\n";

enum class Mode { table, csv, json, check, user };

struct Options {
  Mode mode = Mode::table;
  bool help = false;
  bool passwords = false;  // show stored passwords in --csv, --json and --user
  int64_t user = 0;        // the record of --user; may lie outside the file
  bool has_path = false;
  std::string path;  // as given
  std::string error;
};

// The record number of --user: decimal digits, a leading "-" allowed so that a negative
// number is reported as outside the file. Numbers too large for any file are kept as large.
bool parse_record_number(const std::string& text, int64_t& value) {
  std::size_t pos = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (pos == text.size()) return false;
  int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return false;
    if (magnitude < 1000000000000) magnitude = magnitude * 10 + (text[pos] - '0');
  }
  value = text[0] == '-' ? -magnitude : magnitude;
  return true;
}

Options parse_args(int argc, char** argv) {
  Options options;
  bool mode_given = false;
  bool options_done = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (!options_done && (arg == "--help" || arg == "-h" || arg == "/?" || arg == "-?")) {
      options.help = true;
      continue;
    }
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && arg == "--passwords") {
      options.passwords = true;
      continue;
    }
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      Mode mode;
      if (arg == "--csv") {
        mode = Mode::csv;
      } else if (arg == "--json") {
        mode = Mode::json;
      } else if (arg == "--check") {
        mode = Mode::check;
      } else if (arg == "--user" || arg.rfind("--user=", 0) == 0) {
        mode = Mode::user;
        std::string number;
        if (arg == "--user") {
          if (k + 1 >= argc) {
            options.error = "--user needs a record number";
            return options;
          }
          number = argv[++k];
        } else {
          number = arg.substr(7);
        }
        if (!parse_record_number(number, options.user)) {
          options.error = "--user takes a record number (0 is the first record), not \"" +
                          number + "\"";
          return options;
        }
      } else {
        options.error = "unknown option " + arg;
        return options;
      }
      if (mode_given && (mode != options.mode || mode == Mode::user)) {
        options.error = "--csv, --json, --user and --check cannot be combined";
        return options;
      }
      options.mode = mode;
      mode_given = true;
      continue;
    }
    if (options.has_path) {
      options.error = "more than one path given (" + options.path + ", " + arg + ")";
      return options;
    }
    options.has_path = true;
    options.path = arg;
  }
  return options;
}

// The directory of the two files, by the converters' rule: a given directory D (DOS or host
// form) means D/DATA/USER/, no directory the current one.
std::string output_directory(const Options& options) {
  if (!options.has_path) return {};
  const std::vector<std::string> args{options.path};
  return conv::output_path_from_args(args);
}

// ---------------------------------------------------------------- field texts

std::string number_text(const SlotNumber& value) {
  return value ? std::to_string(*value) : std::string("?");
}

std::string hex_text(int64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
  return buffer;
}

using userdump::date_text;

std::string letters(int64_t flags) { return userdump::flag_letters(flags); }

std::vector<UserFields> read_all(const LoadedFile& user_dat) {
  std::vector<UserFields> users;
  const std::size_t records = userdump::whole_records(user_dat);
  users.reserve(records);
  for (std::size_t r = 0; r < records; ++r) {
    users.push_back(userdump::read_fields(
        std::span<const uint8_t>(user_dat.bytes.data() + r * conv::kUserRecordSize,
                                 conv::kUserRecordSize),
        static_cast<int32_t>(r)));
  }
  return users;
}

// ---------------------------------------------------------------- table

struct TableColumn {
  std::string header;
  bool right_aligned = false;
  std::vector<std::string> cells;  // UTF-8
};

std::string pad(const std::string& text, std::size_t width, bool right) {
  const std::size_t have = userdump::display_width(text);
  const std::string fill(have < width ? width - have : 0, ' ');
  return right ? fill + text : text + fill;
}

// A flag set for the table: runs of four or more letters in a row as a range (A-Z for all),
// "-" for the empty set, nothing when the slot is not used, "?" when it is damaged.
std::string flag_cell(const SlotNumber& flags, bool unused) {
  if (unused) return {};
  if (!flags) return "?";
  const std::string set = letters(*flags);
  if (set.empty()) return "-";
  std::string out;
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

std::string render_table(const std::vector<UserFields>& users, const LoadedFile& user_dat,
                         const LoadedFile& name_dat) {
  std::string out = "USER.DAT  " + user_dat.host_path + "  (" +
                    std::to_string(users.size()) + (users.size() == 1 ? " record)\n" : " records)\n");
  out += "NAME.DAT  " + name_dat.host_path;
  if (name_dat.loaded) {
    const std::size_t entries = userdump::whole_entries(name_dat);
    out += "  (" + std::to_string(entries) + (entries == 1 ? " entry)\n" : " entries)\n");
  } else {
    out += "  (not read: " + name_dat.error + ")\n";
  }
  out += "\n";
  if (users.empty()) return out + "No users.\n";

  std::vector<TableColumn> columns = {
      {"#", true, {}},         {"", false, {}},          {"Alias", false, {}},
      {"Real name", false, {}}, {"Handle", false, {}},    {"Lvl", true, {}},
      {"Xfr", true, {}},       {"Location", false, {}},  {"Last on", false, {}},
      {"First on", false, {}}, {"Logons", true, {}},     {"Up", true, {}},
      {"Down", true, {}},      {"Flags 1", false, {}},   {"Flags 2", false, {}},
      {"Flags 3", false, {}},  {"Flags 4", false, {}},   {"Exempt", false, {}},
      {"Restrict", false, {}}, {"Misc", true, {}},
  };
  const auto date_cell = [](const SlotNumber& t) {
    if (!t) return std::string("?");
    const std::string date = date_text(*t);
    return date.empty() ? std::string("-") : date;
  };
  for (const UserFields& u : users) {
    std::size_t c = 0;
    columns[c++].cells.push_back(std::to_string(u.index));
    columns[c++].cells.push_back(u.sysop ? "*" : "");
    columns[c++].cells.push_back(userdump::cp437_to_display(u.alias));
    columns[c++].cells.push_back(userdump::cp437_to_display(u.real_name));
    columns[c++].cells.push_back(userdump::cp437_to_display(u.handle));
    columns[c++].cells.push_back(number_text(u.level));
    columns[c++].cells.push_back(number_text(u.xfer_level));
    columns[c++].cells.push_back(userdump::cp437_to_display(u.location));
    columns[c++].cells.push_back(date_cell(u.last_on));
    columns[c++].cells.push_back(date_cell(u.first_on));
    columns[c++].cells.push_back(number_text(u.logons));
    columns[c++].cells.push_back(number_text(u.uploads));
    columns[c++].cells.push_back(number_text(u.downloads));
    columns[c++].cells.push_back(flag_cell(u.flags1, false));
    columns[c++].cells.push_back(flag_cell(u.flags2, false));
    columns[c++].cells.push_back(flag_cell(u.flags3, u.flags34_unused));
    columns[c++].cells.push_back(flag_cell(u.flags4, u.flags34_unused));
    columns[c++].cells.push_back(flag_cell(u.exemptions, false));
    columns[c++].cells.push_back(flag_cell(u.restrictions, false));
    columns[c++].cells.push_back(u.misc ? hex_text(*u.misc) : std::string("?"));
  }
  std::vector<std::size_t> widths;
  for (const TableColumn& column : columns) {
    std::size_t width = userdump::display_width(column.header);
    for (const std::string& cell : column.cells) width = std::max(width, userdump::display_width(cell));
    widths.push_back(width);
  }
  const auto add_line = [&](auto cell_of) {
    std::string line;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) line += c == 1 ? "" : "  ";
      line += pad(cell_of(c), widths[c], columns[c].right_aligned);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  };
  add_line([&](std::size_t c) { return columns[c].header; });
  for (std::size_t r = 0; r < users.size(); ++r) {
    add_line([&](std::size_t c) { return columns[c].cells[r]; });
  }
  out += "\n* record 0: the system operator's account\n";
  return out;
}

// ---------------------------------------------------------------- CSV, JSON and --user

using Column = userdump::Column;
using userdump::RecordView;
using userdump::Value;

// Every whole record with its NAME.DAT entry, when NAME.DAT has one.
std::vector<RecordView> record_views(const LoadedFile& user_dat, const LoadedFile& name_dat) {
  std::vector<RecordView> records;
  const std::size_t count = userdump::whole_records(user_dat);
  const std::size_t entries = name_dat.loaded ? userdump::whole_entries(name_dat) : 0;
  records.reserve(count);
  for (std::size_t r = 0; r < count; ++r) {
    RecordView view;
    view.index = static_cast<int32_t>(r);
    view.image = std::span<const uint8_t>(user_dat.bytes.data() + r * conv::kUserRecordSize,
                                          conv::kUserRecordSize);
    if (r < entries) {
      std::string name(name_dat.bytes.begin() + static_cast<std::ptrdiff_t>(r * conv::kNameEntrySize),
                       name_dat.bytes.begin() +
                           static_cast<std::ptrdiff_t>(r * conv::kNameEntrySize + conv::kNameWidth));
      while (!name.empty() && static_cast<uint8_t>(name.back()) == conv::kFill) name.pop_back();
      view.name_entry = std::move(name);
    }
    records.push_back(view);
  }
  return records;
}

constexpr const char* kPasswordSet = "set";
constexpr const char* kPasswordNotSet = "not set";

std::string render_csv(const std::vector<RecordView>& records, bool passwords) {
  const std::vector<Column>& columns = userdump::dump_columns();
  userdump::CsvWriter csv;
  for (const Column& column : columns) csv.field(column.name);
  csv.end_record();
  for (const RecordView& record : records) {
    for (const Column& column : columns) {
      const Value value = userdump::column_value(column, record, passwords);
      switch (value.type) {
        case Value::Type::none:
          csv.field("");
          break;
        case Value::Type::text:
          csv.field(userdump::cp437_to_utf8(value.text));
          break;
        case Value::Type::number:
          csv.field(std::to_string(value.number));
          break;
        case Value::Type::boolean:
          csv.field(value.yes ? "true" : "false");
          break;
        case Value::Type::presence:
          csv.field(value.yes ? kPasswordSet : kPasswordNotSet);
          break;
      }
    }
    csv.end_record();
  }
  return csv.text();
}

std::string render_json(const std::vector<RecordView>& records, bool passwords) {
  const std::vector<Column>& columns = userdump::dump_columns();
  userdump::JsonWriter json;
  json.begin_array();
  for (const RecordView& record : records) {
    json.begin_object();
    for (const Column& column : columns) {
      json.key(column.name);
      const Value value = userdump::column_value(column, record, passwords);
      switch (value.type) {
        case Value::Type::none:
          json.null_value();
          break;
        case Value::Type::text:
          json.string_value(value.text);
          break;
        case Value::Type::number:
          json.number_value(value.number);
          break;
        case Value::Type::boolean:
        case Value::Type::presence:
          json.bool_value(value.yes);
          break;
      }
    }
    json.end_object();
  }
  json.end_array();
  return json.text();
}

// A stored text for the terminal: in quotes, control bytes as '?'.
std::string quoted_display(const std::string& cp437) {
  return "\"" + userdump::cp437_to_display(cp437) + "\"";
}

// The value of one field of --user, for reading on a terminal.
std::string user_line_value(const Column& column, const RecordView& record, bool passwords) {
  const Value value = userdump::column_value(column, record, passwords);
  const conv::SlotKind kind = conv::slot_layout(column.slot).kind;
  const bool number_slot = column.kind == userdump::ColumnKind::slot &&
                           (kind == conv::SlotKind::dec || kind == conv::SlotKind::udec ||
                            kind == conv::SlotKind::hex);
  switch (value.type) {
    case Value::Type::none:
      if (number_slot) {
        // An empty slot (flags3 and flags4 of the main-and-transfer layout) or a damaged one.
        const std::string stored = conv::slot_text(record.image, column.slot);
        return stored.empty() ? "(empty)" : "(not a number: " + quoted_display(stored) + ")";
      }
      if (column.kind == userdump::ColumnKind::name_entry) return "(no NAME.DAT entry)";
      return column.kind == userdump::ColumnKind::date ? "(no date)" : "(empty)";
    case Value::Type::text:
      if (column.kind == userdump::ColumnKind::letters && value.text.empty()) return "(none)";
      return column.kind == userdump::ColumnKind::letters || column.kind == userdump::ColumnKind::date
                 ? value.text
                 : quoted_display(value.text);
    case Value::Type::number: {
      std::string text = std::to_string(value.number);
      if (number_slot && kind == conv::SlotKind::hex) {
        text += " (hex " + conv::slot_text(record.image, column.slot) + ")";
      }
      return text;
    }
    case Value::Type::boolean:
      return value.yes ? "yes" : "no";
    case Value::Type::presence:
      return value.yes ? kPasswordSet : kPasswordNotSet;
  }
  return {};
}

// Every field of one record, one a line: the name, padded to a column, and the value.
std::string render_user(const RecordView& record, bool passwords) {
  const std::vector<Column>& columns = userdump::dump_columns();
  std::size_t width = 0;
  for (const Column& column : columns) width = std::max(width, column.name.size());
  std::string out;
  for (const Column& column : columns) {
    out += column.name + std::string(width + 2 - column.name.size(), ' ') +
           user_line_value(column, record, passwords) + "\n";
  }
  return out;
}

// ---------------------------------------------------------------- output

bool write_stdout(const std::string& text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

void error_line(const std::string& text) {
  std::fprintf(stderr, "USERDUMP: %s\n", text.c_str());
}

// The records a file holds, for the message of a --user number outside it.
std::string record_range(std::size_t records) {
  if (records == 0) return "the file holds no records";
  if (records == 1) return "the file holds 1 record, number 0";
  return "the file holds " + std::to_string(records) + " records, numbered 0 to " +
         std::to_string(records - 1);
}

int run(const Options& options) {
  const std::string directory = output_directory(options);
  const LoadedFile user_dat = userdump::load_file(conv::resolve_host_path(directory + "USER.DAT"));
  const LoadedFile name_dat = userdump::load_file(conv::resolve_host_path(directory + "NAME.DAT"));
  const std::vector<Problem> problems = userdump::check_files(user_dat, name_dat);

  if (options.mode == Mode::check) {
    std::string out;
    for (const Problem& problem : problems) out += problem.text + "\n";
    if (problems.empty()) {
      const std::size_t records = userdump::whole_records(user_dat);
      out += "OK: " + user_dat.host_path + " holds " + std::to_string(records) +
             (records == 1 ? " record" : " records") + ", " + name_dat.host_path +
             " as many name entries; the structure is sound.\n";
    } else {
      out += std::to_string(problems.size()) + (problems.size() == 1 ? " fault" : " faults") +
             " found.\n";
    }
    if (!write_stdout(out)) {
      error_line("cannot write to standard output");
      return kExitFault;
    }
    return problems.empty() ? kExitOk : kExitFault;
  }

  if (!user_dat.loaded) {
    error_line("cannot read " + user_dat.host_path + ": " + user_dat.error);
    if (options.has_path) {
      const std::string given = conv::directory_arg_to_host(options.path);
      const LoadedFile beside = userdump::load_file(
          conv::resolve_host_path(given + (given.empty() || given.back() == '/' ? "" : "/") + "USER.DAT"));
      if (beside.loaded) {
        error_line("note: the path is the Raradedede directory; USER.DAT is read from its "
                   "DATA\\USER subdirectory. To read the files in " + given +
                   ", run USERDUMP there without a path.");
      }
    }
    return kExitFault;
  }

  std::string out;
  switch (options.mode) {
    case Mode::table:
      out = render_table(read_all(user_dat), user_dat, name_dat);
      break;
    case Mode::csv:
      out = render_csv(record_views(user_dat, name_dat), options.passwords);
      break;
    case Mode::json:
      out = render_json(record_views(user_dat, name_dat), options.passwords);
      break;
    case Mode::user: {
      const std::vector<RecordView> records = record_views(user_dat, name_dat);
      if (options.user < 0 || static_cast<uint64_t>(options.user) >= records.size()) {
        const std::size_t rest = user_dat.bytes.size() % conv::kUserRecordSize;
        error_line("record " + std::to_string(options.user) + " is not in " + user_dat.host_path +
                   ": " + record_range(records.size()) +
                   (rest != 0 ? " (and a short record of " + std::to_string(rest) +
                                    " bytes, which cannot be shown)"
                              : ""));
        return kExitFault;
      }
      out = render_user(records[static_cast<std::size_t>(options.user)], options.passwords);
      break;
    }
    case Mode::check:
      break;
  }
  if (!write_stdout(out)) {
    error_line("cannot write to standard output");
    return kExitFault;
  }
  if (problems.empty()) return kExitOk;
  error_line("the files are damaged; " + std::to_string(problems.size()) +
             (problems.size() == 1 ? " fault:" : " faults:"));
  for (std::size_t k = 0; k < problems.size() && k < kFaultsShownWithOutput; ++k) {
    std::fprintf(stderr, "  %s\n", problems[k].text.c_str());
  }
  if (problems.size() > kFaultsShownWithOutput) {
    std::fprintf(stderr, "  ... and %zu more; USERDUMP --check lists them all.\n",
                 problems.size() - kFaultsShownWithOutput);
  }
  return kExitFault;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_args(argc, argv);
  if (!options.error.empty()) {
    error_line(options.error);
    std::fputs("Try USERDUMP --help.\n", stderr);
    return kExitFault;
  }
  if (options.help) {
    return write_stdout(kHelp) ? kExitOk : kExitFault;
  }
  return run(options);
}
