// USERLOAD: writes a Raradedede USER.DAT and NAME.DAT from a CSV or JSON file in USERDUMP's
// form, so that a user base can come from any other package's export or from a spreadsheet,
// and a dump can be edited and loaded back.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/driver.h"
#include "convcore/operator_notes.h"
#include "convcore/platform.h"
#include "convcore/run_config.h"
#include "convcore/run_output.h"
#include "convcore/user_record.h"
#include "input_table.h"
#include "load.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFault = 1;

constexpr const char* kHelp =
    "USERLOAD - write a Raradedede USER.DAT and NAME.DAT from a CSV or JSON file\n"
    "\n"
    "Usage: USERLOAD [--check] [--cut] [--no-passwords] FILE... [DODA Path]\n"
    "       USERLOAD --help\n"
    "\n"
    "Each FILE is CSV (RFC 4180, a header row of column names, UTF-8; fields separated by\n"
    "commas, semicolons or TABs) or JSON (an array of one object per user), in the form\n"
    "USERDUMP --csv and --json write. The rows of all files, in order, make one user base;\n"
    "the first row is the system operator's account. The last argument is the DODA path\n"
    "when it names no file that exists and does not end in .csv or .json (or when it ends\n"
    "in a backslash or a slash). The files go to\n"
    "[DODA Path]\\DATA\\USER\\, as the converters write them, or to the current directory when\n"
    "no path is given. The old files are replaced only when every file loaded without an\n"
    "error.\n"
    "\n"
    "  --check         checks every value and writes nothing\n"
    "  --cut           cuts texts longer than their slot, with a warning for each, instead\n"
    "                  of refusing them\n"
    "  --no-passwords  loads a file without passwords (its users get none); without it such\n"
    "                  a file is refused: dump with USERDUMP --csv --passwords\n"
    "  --help, /?      this text\n"
    "\n"
    "Columns come in any order under USERDUMP's names; only alias is required. A column the\n"
    "file leaves out takes the value a conversion gives a new user: the defaults of\n"
    "USERLOAD.CFG in the current directory (the standard layout of the converters' .CFG\n"
    "files; its first line, the days of inactivity, is not used: every row is loaded) or,\n"
    "without that file, no flags and level 0. Record 0, the first row, becomes the system\n"
    "operator's account for the slots the file does not give. The columns:\n"
    "\n";

constexpr const char* kHelpEnd =
    "\n"
    "Flag sets may be given as letters (flags1_letters: ABZ), times as local dates\n"
    "(last_on_date: 1996-04-12, 4/12/1996 or 04/12/96), booleans as true/false, TRUE/FALSE,\n"
    "yes/no or 1/0. Passwords are stored as the converters store them: upper case, at most 8\n"
    "characters. Two users whose aliases or NAME.DAT entries are equal without regard to case\n"
    "are an error. Texts are UTF-8, must fit code page 437 and hold no control characters.\n"
    "\n"
    "Every value is checked against its slot; each error names the row, the column and the\n"
    "value, the first 50 are listed, and nothing is written. At most 9000 users.\n"
    "\n"
    "Exit status: 0 when the file loaded (or checked) without error; 1 otherwise.\n";

struct Options {
  bool help = false;
  bool check = false;
  bool cut = false;
  bool no_passwords = false;
  std::vector<std::string> files;
  bool has_path = false;
  std::string path;  // the DODA path, as given
  std::string error;
};

// True when the last name of the path ends in `extension` (".csv"), without regard to case,
// and holds more than it: ".csv" alone is a hidden file's name, not an extension.
bool has_extension(const std::string& path, std::string_view extension) {
  std::size_t name = path.size();
  while (name > 0 && !conv::is_host_separator(path[name - 1])) --name;
  const std::size_t length = path.size() - name;
  return length > extension.size() &&
         conv::same_dos_name(std::string_view(path).substr(path.size() - extension.size()), extension);
}

Options parse_args(int argc, char** argv) {
  Options options;
  bool options_done = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (!options_done && (arg == "--help" || arg == "-h" || arg == "/?" || arg == "-?")) {
      options.help = true;
    } else if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--check") {
      options.check = true;
    } else if (!options_done && arg == "--cut") {
      options.cut = true;
    } else if (!options_done && arg == "--no-passwords") {
      options.no_passwords = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      options.error = "unknown option " + arg;
      return options;
    } else {
      options.files.push_back(arg);
    }
  }
  // The last of two or more operands is the path unless it names a file that exists.
  if (options.files.size() >= 2) {
    const std::string& last = options.files.back();
    const bool ends_as_directory = !last.empty() && (last.back() == '\\' || last.back() == '/');
    // Anything but a directory that exists under this name (a FIFO or device too) is a FILE.
    const conv::FileKind kind = conv::file_kind(last);
    const bool is_file = kind == conv::FileKind::regular ||
                         (kind == conv::FileKind::other && !conv::names_directory(last));
    // A missing "users.csv" is a file name mistyped, not a directory.
    const bool named_as_file = has_extension(last, ".csv") || has_extension(last, ".json");
    if (ends_as_directory || (!is_file && !named_as_file)) {
      options.has_path = true;
      options.path = last;
      options.files.pop_back();
    }
  }
  if (!options.help && options.files.empty()) options.error = "no FILE given";
  return options;
}

// The directory of the two files, by the converters' rule: a given directory D (DOS or host
// form) means D/DATA/USER/, no directory the current one.
std::string output_directory(const Options& options) {
  if (!options.has_path) return {};
  const std::vector<std::string> args{options.path};
  return conv::output_path_from_args(args);
}

// Why a file that exists is not read: it is no regular file.
std::string not_regular(const std::string& path) {
  return std::string("it is not a regular file") + (conv::names_directory(path) ? " (a directory)" : "");
}

// Opens a file to load; only a regular file is opened (a FIFO or a device would block or never
// end). `why` tells what is wrong otherwise.
conv::FileHandle open_input(const std::string& path, std::string& why) {
  const conv::FileKind kind = conv::file_kind(path);
  if (kind == conv::FileKind::missing) {
    why = "cannot read " + path + ": it does not exist";
    return {};
  }
  if (kind != conv::FileKind::regular) {
    why = "cannot read " + path + ": " + not_regular(path);
    return {};
  }
  conv::clear_file_error();
  conv::FileHandle file = conv::open_read_only(path);
  if (!file.is_open() || conv::is_directory(file)) {
    const std::string reason = file.is_open() ? "it is a directory" : conv::last_file_error("");
    conv::close_file(file);
    why = "cannot read " + path + (reason.empty() ? "" : ": " + reason);
    return {};
  }
  return file;
}

// "users.csv", "a.csv and b.csv", "a.csv, b.csv and c.json"
std::string file_list(const std::vector<std::string>& files) {
  std::string out;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (k > 0) out += k + 1 == files.size() ? " and " : ", ";
    out += files[k];
  }
  return out;
}

// The text goes in as an argument, not as the format, so a percent sign in a file name is printed
// as it stands.
void error_line(const std::string& text) { std::fprintf(stderr, "USERLOAD: %s\n", text.c_str()); }

// Buffered output may fail only when it reaches its destination, a full disk for example, so the
// flush is part of the result.
bool write_stdout(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

std::string help_text() {
  std::string text = kHelp;
  std::string line = "   ";
  for (const std::string& name : userload::column_names()) {
    // The 1 is the blank before the name. With 70 characters on the line a name of 7 still fits
    // (78), while one of 8 (79) starts a new line.
    if (line.size() + 1 + name.size() > 78) {
      text += line + "\n";
      line = "   ";
    }
    line += " " + name;
  }
  return text + line + "\n" + kHelpEnd;
}

// Why the files cannot be made in the output directory; empty when they can.
std::string output_directory_problem(const std::string& directory) {
  const std::string resolved = conv::resolve_host_path(directory);
  const std::string subject =
      resolved.empty() ? std::string("the current directory") : "the output directory " + resolved;
  switch (conv::directory_state(resolved)) {
    case conv::DirectoryState::writable:
      return {};
    case conv::DirectoryState::missing:
      return subject + " does not exist";
    case conv::DirectoryState::not_a_directory:
      return subject + " is not a directory";
    case conv::DirectoryState::not_writable:
      return subject + " is not writable";
    case conv::DirectoryState::too_long:
      return subject + " is a path too long for the system";
  }
  return {};
}

// Each record and its name entry into the output's temporary files.
class OutputSink : public userload::RecordSink {
 public:
  explicit OutputSink(conv::RunOutput& output) : output_(output) {}
  bool record(std::span<const uint8_t> image, const std::string& name_entry) override {
    failed_file = conv::kUserDatName;
    failed = conv::add_user_record(output_, image);
    if (failed != conv::WriteResult::ok) return false;
    failed_file = conv::kNameDatName;
    failed = conv::add_name_entry(output_, name_entry);
    return failed == conv::WriteResult::ok;
  }
  conv::WriteResult failed = conv::WriteResult::ok;
  const char* failed_file = conv::kUserDatName;

 private:
  conv::RunOutput& output_;
};

int write_failure(const conv::RunOutput& output, const OutputSink& sink) {
  const std::string directory = output.directory.empty() ? "./" : output.directory;
  error_line(std::string("cannot write ") + sink.failed_file + " in " + directory + " (" +
             (sink.failed == conv::WriteResult::open_failed ? "it cannot be made there"
                                                            : "writing failed") +
             "); nothing written, the old files are kept");
  return kExitFault;
}

int run(const Options& options) {
  // A wrong path is told before the files are read.
  if (!options.check) {
    const std::string problem = output_directory_problem(output_directory(options));
    if (!problem.empty()) {
      error_line(problem + "; nothing written");
      return kExitFault;
    }
  }

  // The new user's values: USERLOAD.CFG when it exists, the built-in defaults otherwise.
  userload::LoadOptions load_options;
  load_options.cut = options.cut;
  load_options.no_passwords = options.no_passwords;
  const conv::ConverterProfile& profile = userload::userload_profile();
  const std::string config_path = conv::resolve_host_path(std::string(profile.program_name) + ".CFG");
  const conv::FileKind config_kind = conv::file_kind(config_path);
  const bool have_config = config_kind != conv::FileKind::missing;
  if (have_config) {
    // Only a regular file is read: a FIFO would block the run.
    conv::clear_file_error();
    const std::optional<conv::RunConfig> config =
        config_kind == conv::FileKind::regular ? conv::load_run_config(profile) : std::nullopt;
    if (!config) {
      const std::string reason =
          config_kind != conv::FileKind::regular ? not_regular(config_path) : conv::last_file_error("");
      error_line("cannot read " + config_path + (reason.empty() ? "" : ": " + reason));
      return kExitFault;
    }
    load_options.config = *config;
  }

  std::vector<conv::FileHandle> handles;
  std::vector<userload::ByteInput> inputs;
  inputs.reserve(options.files.size());
  std::vector<userload::InputFile> files;
  const auto close_all = [&] {
    for (conv::FileHandle& handle : handles) conv::close_file(handle);
  };
  for (const std::string& path : options.files) {
    std::string why;
    const conv::FileHandle handle = open_input(path, why);
    if (!handle.is_open()) {
      close_all();
      error_line(why);
      return kExitFault;
    }
    handles.push_back(handle);
    inputs.emplace_back(handle);
  }
  for (std::size_t k = 0; k < options.files.size(); ++k) files.push_back({options.files[k], &inputs[k]});
  // Written into temporary files beside the old ones, which they replace only when both are
  // complete and on the disk; the records come one at a time once every row is known sound.
  // The directory is this run's alone from here on; a pair that a killed run left half
  // replaced is put back first.
  conv::RunOutput output;
  OutputSink sink(output);
  load_options.check_only = options.check;
  if (!options.check) {
    const conv::OutputAccess access = conv::start_output(output, output_directory(options));
    if (!access.note.empty()) error_line(access.note);
    if (!access.ok) {
      close_all();
      return kExitFault;
    }
  }
  const userload::LoadResult loaded = userload::load_files(files, load_options, &sink);
  close_all();

  const std::string names = file_list(options.files);
  for (const std::string& warning : loaded.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  if (loaded.warnings_not_listed > 0) {
    std::fprintf(stderr, "%s: ... and %zu more warnings\n", names.c_str(), loaded.warnings_not_listed);
  }
  if (!loaded.syntax_error.empty() && !loaded.write_failed) {
    error_line(loaded.syntax_error + "; nothing written");
    return kExitFault;
  }
  if (loaded.write_failed) return write_failure(output, sink);
  if (!loaded.ok()) {
    for (const std::string& message : loaded.errors) std::fprintf(stderr, "%s\n", message.c_str());
    if (loaded.error_count > loaded.errors.size()) {
      std::fprintf(stderr, "%s: ... and %zu more errors\n", names.c_str(),
                   loaded.error_count - loaded.errors.size());
    }
    error_line(std::to_string(loaded.error_count) +
               (loaded.error_count == 1 ? " error" : " errors") + " in " + names +
               "; nothing written");
    return kExitFault;
  }
  const std::string users = std::to_string(loaded.users) + (loaded.users == 1 ? " user" : " users");
  const std::string defaults = have_config ? "the new user's values from " + config_path
                                           : "the built-in new user's values (no USERLOAD.CFG)";
  if (options.check) {
    return write_stdout(names + ": " + users + ", no errors; " + defaults +
                        ". Nothing written (--check).\n")
               ? kExitOk
               : kExitFault;
  }

  const conv::OutputEnd end = conv::finish_output(output);
  if (end.user_dat != conv::WriteResult::ok || end.name_dat != conv::WriteResult::ok) {
    // A file another program holds open (Windows), and what became of the old pair then.
    if (end.in_use != nullptr) std::fputs(("USERLOAD: " + conv::in_use_message(end)).c_str(), stderr);
    if (end.in_use != nullptr && !end.note.empty()) error_line(end.note);
    sink.failed = end.user_dat != conv::WriteResult::ok ? end.user_dat : end.name_dat;
    sink.failed_file = end.user_dat != conv::WriteResult::ok ? conv::kUserDatName : conv::kNameDatName;
    return write_failure(output, sink);
  }
  const std::string& user_dat = output.user_dat.target;
  const std::string& name_dat = output.name_dat.target;
  return write_stdout("Loaded " + users + " from " + names + " into " + user_dat + " and " +
                      name_dat + "; " + defaults + ".\n")
             ? kExitOk
             : kExitFault;
}

}  // namespace

int main(int argc, char** argv) {
  conv::ProgramArguments texts(argc, argv);  // UTF-8, every letter as typed
  argc = texts.argc();
  argv = texts.argv();
  if (argc > 1 && std::string(argv[1]) == "--version") {
    return write_stdout(conv::version_text(
               "USERLOAD", "user tables in CSV and JSON, as USERDUMP writes them, and USERLOAD.CFG"))
               ? kExitOk
               : kExitFault;
  }
  const Options options = parse_args(argc, argv);
  if (!options.error.empty()) {
    error_line(options.error);
    std::fputs("Try USERLOAD --help.\n", stderr);
    return kExitFault;
  }
  if (options.help) return write_stdout(help_text()) ? kExitOk : kExitFault;
  return run(options);
}
