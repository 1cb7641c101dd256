// USERDUMP: shows a Raradedede USER.DAT and NAME.DAT as a table, CSV or JSON, and checks their
// structure. It reads the files from the directory the converters write to.
#include <cstdio>
#include <string>
#include <vector>

#include "convcore/driver.h"
#include "convcore/operator_notes.h"
#include "convcore/platform.h"
#include "convcore/user_dat.h"
#include "convcore/user_record.h"
#include "writers.h"

namespace {

using conv::Problem;

constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
// Limits the faults listed on standard error after records were shown: with 13 faults, ten are
// printed and the closing line says "3 more".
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
#ifdef _WIN32
    "converters take it: a Windows path (C:\\DODA, ..\\DODA, D:..\\BBS, \\\\server\\share\\DODA,\n"
    "in double quotes when it holds a space); names are matched without regard to letter\n"
    "case. README.txt and MANUAL.txt beside the program tell more.\n"
#else
    "converters take it: a DOS path (C:\\DODA, ..\\DODA; backslashes separate directories, a\n"
    "leading drive letter is dropped) or, when it holds a forward slash, a host path\n"
    "(/srv/bbs/DODA, ../DODA); names are matched without regard to letter case.\n"
#endif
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

// The outcome of the command line. A non-empty error means that parsing stopped there, so the
// other fields may be only partly filled.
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
  // A sign is skipped only when something follows it. A lone "-" therefore fails the digit test
  // below, and an empty text fails the length test.
  std::size_t pos = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (pos == text.size()) return false;
  int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return false;
    // Once the magnitude reaches 10^12, further digits are checked but not added, so it stays
    // below 10^13 and cannot overflow. Sixteen nines, for example, are kept as thirteen.
    if (magnitude < 1000000000000) magnitude = magnitude * 10 + (text[pos] - '0');
  }
  value = text[0] == '-' ? -magnitude : magnitude;
  return true;
}

// Goes through the arguments once and returns at the first error. Options and the path may come in
// any order.
Options parse_args(int argc, char** argv) {
  Options options;
  bool mode_given = false;
  bool options_done = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    // Help does not end the loop, so a mistake later on the line is still found, and main reports
    // that instead of the help.
    if (!options_done && (arg == "--help" || arg == "-h" || arg == "/?" || arg == "-?")) {
      options.help = true;
      continue;
    }
    // After "--" every argument is a path, even one that begins with a dash or a second "--".
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    // This has to be tested before the general dash branch, which would reject it as unknown. It
    // is no mode, so it combines with all of them.
    if (!options_done && arg == "--passwords") {
      options.passwords = true;
      continue;
    }
    // A lone "-" is not an option and falls through to the path.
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
          // Takes the next argument whatever it looks like, so "--user -1" reaches the number
          // check instead of failing as an unknown option.
          number = argv[++k];
        } else {
          // Skips the seven characters of "--user=". With nothing after them the number is empty
          // and is rejected below.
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
      // Repeating the same mode is harmless, so "--csv --csv" passes. A second --user is refused
      // even so, because only one record number can be kept.
      if (mode_given && (mode != options.mode || mode == Mode::user)) {
        options.error = "--csv, --json, --user and --check cannot be combined";
        return options;
      }
      options.mode = mode;
      mode_given = true;
      continue;
    }
    // has_path is tested instead of the text, so an empty argument also counts as a given path.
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
  // The empty result leaves the bare file names, which are looked up in the current directory.
  if (!options.has_path) return {};
  const std::vector<std::string> args{options.path};
  return conv::output_path_from_args(args);
}

// ---------------------------------------------------------------- output

// The writer of each view but --check, which lists faults rather than records.
const char* writer_name(Mode mode) {
  // run returns before it asks for a writer in check mode; that case is listed only to keep the
  // switch complete.
  switch (mode) {
    case Mode::csv: return "csv";
    case Mode::json: return "json";
    case Mode::user: return "user";
    case Mode::table:
    case Mode::check: break;
  }
  return "table";
}

bool write_stdout(const std::string& raw, bool text_mode) {
  const std::string text = text_mode ? conv::text_for_stdout(raw) : raw;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

void error_line(const std::string& text) {
  std::fprintf(stderr, "USERDUMP: %s\n", text.c_str());
}

// The records a file holds, for the message of a --user number outside it.
std::string record_range(std::size_t records) {
  // No records needs its own wording: the last number is records - 1, which for an unsigned 0
  // would wrap to a huge value.
  if (records == 0) return "the file holds no records";
  if (records == 1) return "the file holds 1 record, number 0";
  return "the file holds " + std::to_string(records) + " records, numbered 0 to " +
         std::to_string(records - 1);
}

// The faults of the two files as the views need them: the first few, and how many.
struct FaultSummary {
  std::vector<std::string> first;
  std::size_t count = 0;
};

void keep_fault(void* context, const Problem& problem) {
  FaultSummary& summary = *static_cast<FaultSummary*>(context);
  if (summary.first.size() < kFaultsShownWithOutput) summary.first.push_back(problem.text);
  ++summary.count;
}

// --check: each fault on standard output as it is found.
struct CheckOutput {
  std::size_t count = 0;
  bool failed = false;
};

void print_fault(void* context, const Problem& problem) {
  CheckOutput& output = *static_cast<CheckOutput*>(context);
  ++output.count;
  const std::string line = conv::text_for_stdout(problem.text + "\n");
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) output.failed = true;
}

bool write_piece(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && !std::ferror(stdout);
}

// A piece of text for the operator, as the host shows text (CR LF and the console's code page on
// Windows).
bool write_text_piece(const std::string& text) { return write_piece(conv::text_for_stdout(text)); }

int run(const Options& options) {
  const std::string directory = output_directory(options);
  // Read record by record through a small buffer; only regular files are opened (a FIFO or a
  // device would block or never end).
  conv::StoredFile user_dat = conv::open_stored_file(conv::resolve_host_path(directory + "USER.DAT"));
  conv::StoredFile name_dat = conv::open_stored_file(conv::resolve_host_path(directory + "NAME.DAT"));
  struct Closer {
    conv::StoredFile& a;
    conv::StoredFile& b;
    ~Closer() {
      conv::close_stored_file(a);
      conv::close_stored_file(b);
    }
  } closer{user_dat, name_dat};

  if (options.mode == Mode::check) {
    CheckOutput output;
    conv::check_stored_files(user_dat, name_dat, print_fault, &output);
    std::string out;
    if (output.count == 0) {
      const std::size_t records = static_cast<std::size_t>(user_dat.size / conv::kUserRecordSize);
      out += "OK: " + user_dat.host_path + " holds " + std::to_string(records) +
             (records == 1 ? " record" : " records") + ", " + name_dat.host_path +
             " as many name entries; the structure is sound.\n";
    } else {
      out += std::to_string(output.count) + (output.count == 1 ? " fault" : " faults") +
             " found.\n";
    }
    if (output.failed || !write_stdout(out, true)) {
      error_line("cannot write to standard output");
      return kExitFault;
    }
    return output.count == 0 ? kExitOk : kExitFault;
  }

  if (!user_dat.loaded) {
    error_line("cannot read " + user_dat.host_path + ": " + user_dat.error);
    if (options.has_path) {
      const std::string given = conv::directory_arg_to_host(options.path);
      conv::StoredFile beside = conv::open_stored_file(
          conv::resolve_host_path(given + (given.empty() || given.back() == '/' ? "" : "/") + "USER.DAT"));
      if (beside.loaded) {
        error_line("note: the path is the Raradedede directory; USER.DAT is read from its "
                   "DATA\\USER subdirectory. To read the files in " + given +
                   ", run USERDUMP there without a path.");
      }
      conv::close_stored_file(beside);
    }
    return kExitFault;
  }

  const std::size_t records = static_cast<std::size_t>(user_dat.size / conv::kUserRecordSize);
  userdump::DumpSource source{user_dat, name_dat, options.passwords, 0, records};
  if (options.mode == Mode::user) {
    if (options.user < 0 || static_cast<uint64_t>(options.user) >= records) {
      const uint64_t rest = user_dat.size % conv::kUserRecordSize;
      error_line("record " + std::to_string(options.user) + " is not in " + user_dat.host_path +
                 ": " + record_range(records) +
                 (rest != 0 ? " (and a short record of " + std::to_string(rest) +
                                  " bytes, which cannot be shown)"
                            : ""));
      return kExitFault;
    }
    source.first = static_cast<std::size_t>(options.user);
    source.count = 1;
  }
  const userdump::RecordWriter& writer = *userdump::find_writer(writer_name(options.mode));
  // The table and --user are text for the operator; CSV and JSON stay UTF-8 as made.
  const userdump::TextSink sink =
      options.mode == Mode::csv || options.mode == Mode::json ? write_piece : write_text_piece;
  if (!userdump::write_records(writer, source, sink) || !write_stdout("", false)) {
    error_line("cannot write to standard output");
    return kExitFault;
  }
  FaultSummary faults;
  conv::check_stored_files(user_dat, name_dat, keep_fault, &faults);
  if (faults.count == 0) return kExitOk;
  error_line("the files are damaged; " + std::to_string(faults.count) +
             (faults.count == 1 ? " fault:" : " faults:"));
  for (const std::string& fault : faults.first) std::fprintf(stderr, "  %s\n", fault.c_str());
  if (faults.count > kFaultsShownWithOutput) {
    std::fprintf(stderr, "  ... and %zu more; USERDUMP --check lists them all.\n",
                 faults.count - kFaultsShownWithOutput);
  }
  return kExitFault;
}

}  // namespace

int main(int argc, char** argv) {
  conv::ProgramArguments texts(argc, argv);  // UTF-8, every letter as typed
  argc = texts.argc();
  argv = texts.argv();
  if (argc > 1 && std::string(argv[1]) == "--version") {
    return write_stdout(conv::version_text("USERDUMP", "Raradedede USER.DAT and NAME.DAT"), true) ? kExitOk : kExitFault;
  }
  const Options options = parse_args(argc, argv);
  if (!options.error.empty()) {
    error_line(options.error);
    std::fputs("Try USERDUMP --help.\n", stderr);
    return kExitFault;
  }
  if (options.help) {
    return write_stdout(kHelp, true) ? kExitOk : kExitFault;
  }
  return run(options);
}
