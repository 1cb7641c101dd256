// USERDUMP: shows a Raradedede USER.DAT and NAME.DAT as a table, CSV or JSON, and checks their
// structure. It reads the files from the directory the converters write to.
#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/driver.h"
#include "convcore/platform.h"
#include "convcore/run_config.h"
#include "convcore/user_record.h"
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
    "Usage: USERDUMP [--csv | --json | --check] [DODA Path]\n"
    "       USERDUMP --help\n"
    "\n"
    "Reads USER.DAT and NAME.DAT from [DODA Path]\\DATA\\USER\\, where the converters write\n"
    "them, or from the current directory when no path is given. The path is taken as the\n"
    "converters take it: backslashes (and slashes) separate directories, a leading drive\n"
    "letter such as C: is dropped, and names are matched without regard to letter case.\n"
    "\n"
    "  (no option)  a table, one user a line; * marks record 0, the system operator\n"
    "  --csv        the same fields as CSV (RFC 4180) with a header line\n"
    "  --json       the same fields as a JSON array, one object per user\n"
    "  --check      checks the structure of both files and lists every fault\n"
    "  --help, /?   this text\n"
    "\n"
    "Texts are code page 437 (the DOS character set), shown as UTF-8; JSON writes every\n"
    "character beyond ASCII as a \\u escape. Dates are calendar dates in the local time\n"
    "zone (TZ), as the converters read them.\n"
    "\n"
    "Exit status: 0 when both files were read and are sound; 1 when a file is missing or\n"
    "damaged (the faults are listed on standard error, all of them with --check on\n"
    "standard output), or when the command line is wrong.\n";

enum class Mode { table, csv, json, check };

struct Options {
  Mode mode = Mode::table;
  bool help = false;
  bool has_path = false;
  std::string path;  // as given
  std::string error;
};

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
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      Mode mode;
      if (arg == "--csv") {
        mode = Mode::csv;
      } else if (arg == "--json") {
        mode = Mode::json;
      } else if (arg == "--check") {
        mode = Mode::check;
      } else {
        options.error = "unknown option " + arg;
        return options;
      }
      if (mode_given && mode != options.mode) {
        options.error = "--csv, --json and --check cannot be combined";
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

// The DOS directory of the two files, by the converters' rule: a given directory D means
// D\DATA\USER\, no directory the current one. Slashes count as backslashes here, so a host
// path such as ../bbs/DODA works too (USERDUMP has no slash switches for them to be taken for).
std::string output_directory(const Options& options) {
  if (!options.has_path) return {};
  std::string dos_path = options.path;
  for (char& c : dos_path) {
    if (c == '/') c = '\\';
  }
  const std::vector<std::string> args{dos_path};
  return conv::dos_path_to_host(conv::output_path_from_args(args));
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

// The letters of a flag set, A to Z, without the blanks of the unset ones.
std::string letters(int64_t flags) {
  std::string out;
  for (char c : conv::flags_to_letters(static_cast<conv::FlagSet>(flags))) {
    if (c != ' ') out += c;
  }
  return out;
}

// A stored time as a local calendar date; empty for 0, "no date".
std::string date_text(int64_t seconds) {
  if (seconds == 0) return {};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return "?";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return buffer;
}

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

struct Column {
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

  std::vector<Column> columns = {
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
  for (const Column& column : columns) {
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

// ---------------------------------------------------------------- CSV and JSON

constexpr const char* kFieldNames[] = {
    "index",      "sysop",         "alias",   "real_name",     "handle", "level",
    "xfer_level", "location",      "last_on", "last_on_time",  "first_on", "first_on_time",
    "logons",     "uploads",       "downloads", "flags1",      "flags2", "flags3",
    "flags4",     "exemptions",    "restrictions", "misc",
};

std::string render_csv(const std::vector<UserFields>& users) {
  userdump::CsvWriter csv;
  for (const char* name : kFieldNames) csv.field(name);
  csv.end_record();
  const auto number = [&](const SlotNumber& v) { csv.field(v ? std::to_string(*v) : ""); };
  const auto flags = [&](const SlotNumber& v) { csv.field(v ? letters(*v) : ""); };
  const auto date = [&](const SlotNumber& t) { csv.field(t ? date_text(*t) : ""); };
  for (const UserFields& u : users) {
    csv.field(std::to_string(u.index));
    csv.field(u.sysop ? "true" : "false");
    csv.field(userdump::cp437_to_utf8(u.alias));
    csv.field(userdump::cp437_to_utf8(u.real_name));
    csv.field(userdump::cp437_to_utf8(u.handle));
    number(u.level);
    number(u.xfer_level);
    csv.field(userdump::cp437_to_utf8(u.location));
    date(u.last_on);
    number(u.last_on);
    date(u.first_on);
    number(u.first_on);
    number(u.logons);
    number(u.uploads);
    number(u.downloads);
    flags(u.flags1);
    flags(u.flags2);
    flags(u.flags3);
    flags(u.flags4);
    flags(u.exemptions);
    flags(u.restrictions);
    csv.field(u.misc ? hex_text(*u.misc) : "");
    csv.end_record();
  }
  return csv.text();
}

std::string render_json(const std::vector<UserFields>& users) {
  userdump::JsonWriter json;
  const auto number = [&](const char* key, const SlotNumber& v) {
    json.key(key);
    if (v) {
      json.number_value(*v);
    } else {
      json.null_value();
    }
  };
  const auto flags = [&](const char* key, const SlotNumber& v) {
    json.key(key);
    if (v) {
      json.string_value(letters(*v));
    } else {
      json.null_value();
    }
  };
  const auto date = [&](const char* key, const SlotNumber& t) {
    json.key(key);
    const std::string text = t ? date_text(*t) : std::string();
    if (text.empty()) {
      json.null_value();
    } else {
      json.string_value(text);
    }
  };
  const auto text = [&](const char* key, const std::string& bytes) {
    json.key(key);
    json.string_value(bytes);
  };
  json.begin_array();
  for (const UserFields& u : users) {
    json.begin_object();
    number("index", u.index);
    json.key("sysop");
    json.bool_value(u.sysop);
    text("alias", u.alias);
    text("real_name", u.real_name);
    text("handle", u.handle);
    number("level", u.level);
    number("xfer_level", u.xfer_level);
    text("location", u.location);
    date("last_on", u.last_on);
    number("last_on_time", u.last_on);
    date("first_on", u.first_on);
    number("first_on_time", u.first_on);
    number("logons", u.logons);
    number("uploads", u.uploads);
    number("downloads", u.downloads);
    flags("flags1", u.flags1);
    flags("flags2", u.flags2);
    flags("flags3", u.flags3);
    flags("flags4", u.flags4);
    flags("exemptions", u.exemptions);
    flags("restrictions", u.restrictions);
    json.key("misc");
    if (u.misc) {
      json.string_value(hex_text(*u.misc));
    } else {
      json.null_value();
    }
    json.end_object();
  }
  json.end_array();
  return json.text();
}

// ---------------------------------------------------------------- output

bool write_stdout(const std::string& text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

void error_line(const std::string& text) {
  std::fprintf(stderr, "USERDUMP: %s\n", text.c_str());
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
      const std::string given = conv::dos_path_to_host(options.path);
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

  const std::vector<UserFields> users = read_all(user_dat);
  std::string out;
  switch (options.mode) {
    case Mode::table:
      out = render_table(users, user_dat, name_dat);
      break;
    case Mode::csv:
      out = render_csv(users);
      break;
    case Mode::json:
      out = render_json(users);
      break;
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
