// USERLOAD: writes a Raradedede USER.DAT and NAME.DAT from a CSV or JSON file in USERDUMP's
// form, so that a user base can come from any other package's export or from a spreadsheet,
// and a dump can be edited and loaded back.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "convcore/driver.h"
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
    "Usage: USERLOAD [--check] [--cut] FILE [DODA Path]\n"
    "       USERLOAD --help\n"
    "\n"
    "FILE is CSV (RFC 4180, a header row of column names, UTF-8) or JSON (an array of one\n"
    "object per user), in the form USERDUMP --csv and --json write. The files go to\n"
    "[DODA Path]\\DATA\\USER\\, as the converters write them, or to the current directory when\n"
    "no path is given. The old files are replaced only when the whole file loaded without an\n"
    "error.\n"
    "\n"
    "  --check      checks every value and writes nothing\n"
    "  --cut        cuts texts longer than their slot, with a warning for each, instead of\n"
    "               refusing them\n"
    "  --help, /?   this text\n"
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
    "(last_on_date: 1996-04-12). A password column holding only set and not set (a dump\n"
    "without --passwords) gives no passwords. Texts are UTF-8 and must fit code page 437.\n"
    "\n"
    "Every value is checked against its slot; each error names the row, the column and the\n"
    "value, the first 50 are listed, and nothing is written. At most 9000 users.\n"
    "\n"
    "Exit status: 0 when the file loaded (or checked) without error; 1 otherwise.\n";

struct Options {
  bool help = false;
  bool check = false;
  bool cut = false;
  std::vector<std::string> operands;  // FILE, then the DODA path
  std::string error;
};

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
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      options.error = "unknown option " + arg;
      return options;
    } else {
      options.operands.push_back(arg);
    }
  }
  if (!options.help && options.operands.empty()) options.error = "no FILE given";
  if (options.operands.size() > 2) {
    options.error = "more than a FILE and a path given (" + options.operands[2] + ")";
  }
  return options;
}

// The directory of the two files, by the converters' rule: a given directory D (DOS or host
// form) means D/DATA/USER/, no directory the current one.
std::string output_directory(const Options& options) {
  if (options.operands.size() < 2) return {};
  const std::vector<std::string> args{options.operands[1]};
  return conv::output_path_from_args(args);
}

bool read_whole_file(const std::string& path, std::string& text) {
  // Through the host layer, so that a Windows path of any length and any letters opens.
  conv::FileHandle file = conv::open_read_only(path);
  if (!file.is_open()) return false;
  const int64_t size = conv::is_directory(file) ? -1 : conv::file_size(file);
  bool read = size >= 0;
  if (read) {
    text.resize(static_cast<std::size_t>(size));
    read = conv::read_at(file, 0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size())) ==
           text.size();
  }
  conv::close_file(file);
  return read;
}

void error_line(const std::string& text) { std::fprintf(stderr, "USERLOAD: %s\n", text.c_str()); }

bool write_stdout(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

std::string help_text() {
  std::string text = kHelp;
  std::string line = "   ";
  for (const std::string& name : userload::column_names()) {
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

int run(const Options& options) {
  const std::string& file = options.operands[0];
  // A wrong path is told before the file is read.
  if (!options.check) {
    const std::string problem = output_directory_problem(output_directory(options));
    if (!problem.empty()) {
      error_line(problem + "; nothing written");
      return kExitFault;
    }
  }
  std::string text;
  if (!read_whole_file(file, text)) {
    error_line("cannot read " + file);
    return kExitFault;
  }

  // The new user's values: USERLOAD.CFG when it exists, the built-in defaults otherwise.
  userload::LoadOptions load_options;
  load_options.cut = options.cut;
  const conv::ConverterProfile& profile = userload::userload_profile();
  const std::string config_path = conv::resolve_host_path(std::string(profile.program_name) + ".CFG");
  std::error_code ignored;
  const bool have_config = std::filesystem::exists(config_path, ignored);
  if (have_config) {
    const std::optional<conv::RunConfig> config = conv::load_run_config(profile);
    if (!config) {
      error_line("cannot read " + config_path);
      return kExitFault;
    }
    load_options.config = *config;
  }

  const userload::ReadResult read = userload::read_table(text);
  if (!read.ok) {
    error_line(file + ": " + read.error + "; nothing written");
    return kExitFault;
  }
  const userload::LoadResult loaded = userload::load_users(read.table, load_options);
  for (const std::string& warning : loaded.warnings) {
    std::fprintf(stderr, "%s: warning: %s\n", file.c_str(), warning.c_str());
  }
  if (!loaded.ok()) {
    for (const std::string& message : loaded.errors) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), message.c_str());
    }
    if (loaded.error_count > loaded.errors.size()) {
      std::fprintf(stderr, "%s: ... and %zu more errors\n", file.c_str(),
                   loaded.error_count - loaded.errors.size());
    }
    error_line(std::to_string(loaded.error_count) +
               (loaded.error_count == 1 ? " error" : " errors") + " in " + file +
               "; nothing written");
    return kExitFault;
  }
  const std::string users = std::to_string(loaded.users) + (loaded.users == 1 ? " user" : " users");
  const std::string defaults = have_config ? "the new user's values from " + config_path
                                           : "the built-in new user's values (no USERLOAD.CFG)";
  if (options.check) {
    return write_stdout(file + ": " + users + ", no errors; " + defaults +
                        ". Nothing written (--check).\n")
               ? kExitOk
               : kExitFault;
  }

  // Written into temporary files beside the old ones, which they replace only when both are
  // complete and on the disk.
  conv::RunOutput output;
  conv::start_output(output, output_directory(options), false);
  const std::string user_dat = output.user_dat.target;
  const std::string name_dat = output.name_dat.target;
  conv::WriteResult failed = conv::WriteResult::ok;
  const char* failed_file = conv::kUserDatName;
  for (std::size_t k = 0; k < loaded.names.size(); ++k) {
    const std::span<const uint8_t> image(loaded.user_dat.data() + k * conv::kUserRecordSize,
                                         conv::kUserRecordSize);
    failed_file = conv::kUserDatName;
    failed = conv::add_user_record(output, image);
    if (failed != conv::WriteResult::ok) break;
    failed_file = conv::kNameDatName;
    failed = conv::add_name_entry(output, loaded.names[k]);
    if (failed != conv::WriteResult::ok) break;
  }
  if (failed == conv::WriteResult::ok) {
    const conv::OutputEnd end = conv::finish_output(output);
    failed = end.user_dat != conv::WriteResult::ok ? end.user_dat : end.name_dat;
    failed_file = end.user_dat != conv::WriteResult::ok ? conv::kUserDatName : conv::kNameDatName;
  }
  if (failed != conv::WriteResult::ok) {
    const std::string directory = output.directory.empty() ? "./" : output.directory;
    error_line(std::string("cannot write ") + failed_file + " in " + directory + " (" +
               (failed == conv::WriteResult::open_failed ? "it cannot be made there" : "writing failed") +
               "); nothing written, the old files are kept");
    return kExitFault;
  }
  return write_stdout("Loaded " + users + " from " + file + " into " + user_dat + " and " +
                      name_dat + "; " + defaults + ".\n")
             ? kExitOk
             : kExitFault;
}

}  // namespace

int main(int argc, char** argv) {
  conv::ProgramArguments texts(argc, argv);  // UTF-8, every letter as typed
  argc = texts.argc();
  argv = texts.argv();
  const Options options = parse_args(argc, argv);
  if (!options.error.empty()) {
    error_line(options.error);
    std::fputs("Try USERLOAD --help.\n", stderr);
    return kExitFault;
  }
  if (options.help) return write_stdout(help_text()) ? kExitOk : kExitFault;
  return run(options);
}
