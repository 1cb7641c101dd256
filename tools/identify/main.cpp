// IDENTIFY: tells which converter fits the BBS user files in a directory. Every converter whose
// count file is there bids for the files (its count step and reader on the first records, in
// memory), and choose_format ranks the bids. It writes nothing.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convcore/bid.h"
#include "convcore/operator_notes.h"
#include "convcore/registry.h"
#include "convcore/run_clock.h"
#include "convcore/platform.h"
#include "convcore/source_record.h"

namespace {

// After "No converter fits": the way in for a package no converter reads.
constexpr const char* kOtherPackage =
    "For another package, export its users as CSV and load them with USERLOAD (README: \"From\n"
    "any other package, or editing in a spreadsheet\").\n";

// This status is returned for --help too, not just for a clear winner.
constexpr int kExitOneFits = 0;
// Shared by three outcomes: no converter fits, several tie, or the only candidate looks damaged. A
// script that must tell them apart has to read the last line.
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
    "The table ranks the converters by their bid, a score from 0 to 100 that only what\n"
    "speaks for a format raises (empty fields and zero dates count for nothing); a bid of\n"
    "60 or more fits:\n"
    "  Users   the number of users the converter's count gives\n"
    "  Length  whether the file's length or header agrees with its record layout\n"
    "  Names   users whose name is printable text\n"
    "  Dates   users with a logon date set, every date from 1980 (or the package's first\n"
    "          year) to tomorrow\n"
    "  Sound   users with nothing against them: no date outside those years, level and\n"
    "          counters in their ranges, no control characters in their texts\n"
    "  Own     users in whom the field only this format holds is set (- where it has none),\n"
    "          or who show the marks of the package's own layout that the converter found\n"
    "  Files   how many of the files the converter reads are there\n"
    "\n"
    "A count file of text only (letters, digits, blanks, line ends) fits no converter: their\n"
    "layouts hold binary numbers.\n"
    "\n"
    "Where a converter reads a layout of the package's own (Maximus 3.x, Telegard 2.5i),\n"
    "the Package column and the last line name it.\n"
    "\n"
    "The last line names the program to run, or the programs that fit equally, or the\n"
    "only candidate whose layout agrees but whose records look damaged, or says that no\n"
    "converter fits.\n"
    "\n"
    "Exit status: 0 when one converter fits best; 1 when none fits, when several fit\n"
    "equally (the files cannot tell them apart: ask which package and version made them),\n"
    "or when the only candidate looks damaged; 2 when the command line is wrong, the\n"
    "directory cannot be read or the standard output cannot be written (the verdict is lost).\n"
    "\n"
    "The scoring rules: man IDENTIFY. The README, section \"Which program do I run?\":\n"
    "/usr/share/doc/raradedede-convert/README.md from the Debian package, README.txt in the\n"
    "Windows zip, README.md in the source tree.\n";

// Text for the operator on standard output, as the host shows text (on Windows CR LF, and the
// console's code page at a console).
[[gnu::format(printf, 1, 2)]] void print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  std::fputs(conv::text_for_stdout(text).c_str(), stdout);
}

// Rounds to the nearest whole percent by adding half the divisor before the division: 2 of 3 gives
// (200 + 1) / 3 = 67, and 1 of 8 gives (100 + 4) / 8 = 13. The product is taken in 64 bits so that
// a large part cannot overflow. A whole of 0 gives 0 instead of a division by zero.
int percent(int32_t part, int32_t whole) {
  return whole > 0 ? static_cast<int>((int64_t{part} * 100 + whole / 2) / whole) : 0;
}

// The package, or the layout of it that the converter found in the files.
const char* package_read(const conv::RankedBid& r) {
  return r.bid.evidence.layout_name != nullptr ? r.bid.evidence.layout_name : r.converter->package;
}

void print_table(const std::vector<conv::RankedBid>& ranked) {
  print("%-8s  %-26s  %5s  %5s  %-8s  %5s  %5s  %6s  %4s  %s\n", "Program", "Package", "Score",
        "Users", "Length", "Names", "Dates", "Sound", "Own", "Files");
  for (const conv::RankedBid& r : ranked) {
    const conv::BidEvidence& e = r.bid.evidence;
    const std::string own =
        e.has_own_field ? std::to_string(percent(e.own_field_set, e.examined)) + "%" : "-";
    print("%-8s  %-26s  %5d  %5ld  %-8s  %4d%%  %4d%%  %5d%%  %4s  %d of %d\n",
          r.converter->profile.program_name, package_read(r), r.bid.score,
          static_cast<long>(e.count), e.length_agrees ? "agrees" : "differs",
          percent(e.printable_names, e.examined), percent(e.dated, e.examined),
          percent(e.examined - e.against, e.examined), own.c_str(), e.files_present,
          e.files_total);
  }
}

}  // namespace

// What IDENTIFY reads, for --version: the user files of every package of the suite.
std::string packages_read() {
  std::string reads = "the user files of";
  const auto all = conv::converters::all_converters();
  for (std::size_t i = 0; i < all.size(); ++i) {
    reads += std::string(i == 0 ? " " : (i + 1 == all.size() ? " and " : ", ")) + all[i]->package;
  }
  return reads;
}

int identify(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--version") {
    print("%s", conv::version_text("IDENTIFY", packages_read()).c_str());
    return kExitOneFits;
  }
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      print("%s", kHelp);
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
  const std::string unreadable = conv::directory_read_error(host_directory);
  if (!unreadable.empty()) {
    std::fprintf(stderr, "IDENTIFY: cannot read the directory %s: %s\n", directory.c_str(),
                 unreadable.c_str());
    return kExitUsage;
  }

  // A FIFO, device or directory under a package's file name is never opened (it could hang the
  // run); it is named once and left out.
  for (const std::string& name : conv::irregular_source_files(conv::converters::all_converters(), host_directory)) {
    std::fprintf(stderr, "IDENTIFY: %s is not a regular file (a directory, FIFO, device or socket); it is left out\n",
                 name.c_str());
  }
  // The bids believe dates up to a day after now: the system clock's, or the clock setting's,
  // which is said.
  const std::optional<conv::RunClock> clock = conv::program_clock();
  if (!clock) {
    std::fprintf(stderr, "IDENTIFY: %s\n", conv::clock_setting_rule_text().c_str());
    return kExitUsage;
  }
  if (clock->from_setting) std::fprintf(stderr, "IDENTIFY: %s\n", conv::clock_setting_note(*clock).c_str());
  const conv::DirectorySource source(host_directory);
  const conv::Choice choice = conv::choose_format(conv::converters::all_converters(), source, clock->now);
  if (!choice.ranked.empty()) {
    print_table(choice.ranked);
    print("\n");
  }
  switch (choice.verdict) {
    case conv::Verdict::one: {
      const conv::RankedBid& best = choice.ranked.front();
      if (best.bid.evidence.layout_name != nullptr) {
        print("Run %s: %s.\n", best.converter->profile.program_name, best.bid.evidence.layout_name);
      } else {
        print("Run %s.\n", best.converter->profile.program_name);
      }
      return kExitOneFits;
    }
    case conv::Verdict::tie:
      print("These fit equally:");
      for (const conv::ConverterDescriptor* best : choice.best) {
        print(" %s", best->profile.program_name);
      }
      print(" (the files cannot tell them apart)\n");
      return kExitNoneOrTied;
    case conv::Verdict::damaged: {
      const conv::ConverterDescriptor& only = *choice.best.front();
      const auto ranked = std::find_if(choice.ranked.begin(), choice.ranked.end(),
                                       [&](const conv::RankedBid& r) { return r.converter == &only; });
      print("%s is the only candidate, but its records look damaged: %s.\n",
            only.profile.program_name, ranked->bid.reason.c_str());
      return kExitNoneOrTied;
    }
    case conv::Verdict::none:
      break;
  }
  print("No converter fits the files in %s.\n",
        paths.empty() ? "the current directory" : directory.c_str());
  print("%s", kOtherPackage);
  return kExitNoneOrTied;
}

// The exit status of identify(), unless the standard output could not be written: a script that
// reads the verdict must not take a lost one for "one fits".
int main(int argc, char** argv) {
  conv::ProgramArguments texts(argc, argv);  // UTF-8, every letter as typed
  const int status = identify(texts.argc(), texts.argv());
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "IDENTIFY: cannot write the standard output: %s\n", std::strerror(errno));
    return kExitUsage;
  }
  return status;
}
