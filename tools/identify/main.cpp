// IDENTIFY: tells which converter fits the BBS user files in a directory. It reads the files
// every converter opens, runs each converter's count step and reader on the first records in
// memory, and ranks the converters by how sound the users they read look. It writes nothing.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convcore/platform.h"
#include "fit.h"

namespace {

constexpr int kExitOneFits = 0;
constexpr int kExitNoneOrTied = 1;
constexpr int kExitUsage = 2;

constexpr const char* kHelp =
    "IDENTIFY - which converter fits the BBS user files in a directory\n"
    "\n"
    "Usage: IDENTIFY [directory]\n"
    "       IDENTIFY --help\n"
    "\n"
    "Looks at the user files in the directory (the current one when none is given; file\n"
    "names are matched without regard to letter case) and, for every converter whose files\n"
    "are there, reads up to the first 100 users the way that converter would, in memory only.\n"
    "Nothing is written and no file is changed; read-only copies are fine.\n"
    "\n"
    "The table ranks the converters by score (up to about 100):\n"
    "  Users   the number of users the converter's count gives\n"
    "  Length  whether the file's length or header agrees with its record layout\n"
    "  Names   users whose name is printable text\n"
    "  Dates   users whose dates are empty or between 1980 and today\n"
    "  Values  users whose level and counters are in their ranges\n"
    "  Files   how many of the files the converter reads are there\n"
    "\n"
    "Exit status: 0 when one converter fits best; 1 when none fits, or when several fit\n"
    "equally (the files cannot tell them apart: ask which package and version made them);\n"
    "2 when the command line is wrong or the directory cannot be read.\n";

int percent(int32_t part, int32_t whole) {
  return whole > 0 ? static_cast<int>((int64_t{part} * 100 + whole / 2) / whole) : 0;
}

void print_table(const std::vector<identify::Fit>& fits) {
  std::printf("%-8s  %-20s  %5s  %5s  %-8s  %5s  %5s  %6s  %s\n", "Program", "Package", "Score",
              "Users", "Length", "Names", "Dates", "Values", "Files");
  for (const identify::Fit& fit : fits) {
    std::printf("%-8s  %-20s  %5.1f  %5ld  %-8s  %4d%%  %4d%%  %5d%%  %d of %zu\n",
                fit.converter->profile.program_name, fit.converter->package, fit.score,
                static_cast<long>(fit.count), fit.length_agrees ? "agrees" : "differs",
                percent(fit.printable_names, fit.examined), percent(fit.plausible_dates, fit.examined),
                percent(fit.values_in_range, fit.examined), fit.files_present,
                fit.converter->source_files.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      std::fputs(kHelp, stdout);
      return kExitOneFits;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "IDENTIFY: unknown option %s (IDENTIFY --help tells the usage)\n", arg.c_str());
      return kExitUsage;
    }
    paths.push_back(arg);
  }
  if (paths.size() > 1) {
    std::fprintf(stderr, "IDENTIFY: give one directory at most (IDENTIFY --help tells the usage)\n");
    return kExitUsage;
  }
  // The directory in DOS or host form, as the converters take their path; "." when none is given.
  const std::string directory = paths.empty() ? "." : paths.front();
  std::string host_directory = conv::resolve_host_path(conv::directory_arg_to_host(directory));
  if (host_directory.empty()) host_directory = ".";
  if (::chdir(host_directory.c_str()) != 0) {
    std::fprintf(stderr, "IDENTIFY: cannot read the directory %s: %s\n", directory.c_str(),
                 std::strerror(errno));
    return kExitUsage;
  }

  const std::vector<identify::Fit> fits = identify::rank_converters(conv::clock_now());
  if (!fits.empty()) {
    print_table(fits);
    std::printf("\n");
  }
  if (fits.empty() || !identify::fits(fits.front())) {
    std::printf("No converter fits the files in %s.\n",
                paths.empty() ? "the current directory" : directory.c_str());
    return kExitNoneOrTied;
  }
  std::vector<const char*> best;
  for (const identify::Fit& fit : fits) {
    if (fit.score == fits.front().score && identify::fits(fit)) best.push_back(fit.converter->profile.program_name);
  }
  if (best.size() == 1) {
    std::printf("Run %s.\n", best.front());
    return kExitOneFits;
  }
  std::printf("These fit equally:");
  for (const char* name : best) std::printf(" %s", name);
  std::printf(" (the files cannot tell them apart)\n");
  return kExitNoneOrTied;
}
