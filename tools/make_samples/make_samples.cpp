// Writes the bundled sample of every converter into DIR/<PROGRAM>/: the source package's user
// file(s) made by our fixture builders and the program's .CFG, ready for a demo run.
// With --random SEED --users N, DIR/<PROGRAM>/ holds N random users of the program's source
// package instead (the same files for the same seed), and --sources K makes K such sets, with
// the seeds SEED to SEED+K-1, in DIR/<k>/<PROGRAM>/.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>

#include "convcore/operator_notes.h"
#include "convcore/platform.h"
#include "fixture_builders/gap.h"
#include "fixture_builders/pcboard.h"
#include "fixture_builders/random_sources.h"
#include "fixture_builders/rbbs.h"
#include "fixture_builders/roboboard.h"
#include "fixture_builders/searchlight.h"
#include "fixture_builders/maximus.h"
#include "fixture_builders/remote_access2.h"
#include "fixture_builders/telegard.h"
#include "fixture_builders/vbbs.h"
#include "fixture_builders/spitfire.h"
#include "fixture_builders/tribbs.h"
#include "fixture_builders/turboard.h"
#include "fixture_builders/ultrabbs.h"
#include "fixture_builders/users_bbs.h"
#include "fixture_builders/wildcat.h"
#include "fixture_builders/wwiv.h"

namespace {

// One row of the table. The program name doubles as the name of the sample's subdirectory, and the
// package name goes into its SOURCE.txt. The write function receives the path of a directory that
// already exists.
struct Sample {
  const char* program;
  const char* source_package;
  void (*write)(const std::string& dir);
};

// A new sample needs only its builder's header and a row here. Program names must differ, since
// two rows with the same name would write into one directory and the later SOURCE.txt would
// replace the earlier.
constexpr Sample kSamples[] = {
    {"TALQUIN", "PCBoard", fixtures::write_pcboard_sample},
    {"BRESKEL", "WildCat 3.xx", fixtures::write_wildcat3_sample},
    {"KELDRIM", "WildCat 2.xx", fixtures::write_wildcat2_sample},
    {"DUNMARO", "Telegard 2.7", fixtures::write_telegard27_sample},
    {"GILVORN", "Telegard 2.5", fixtures::write_telegard25_sample},
    {"FOXMERE", "WWIV 4.22", fixtures::write_wwiv_sample},
    {"CALDERN", "RBBS", fixtures::write_rbbs_sample},
    {"JORVANE", "RoboBoard 1.xx", fixtures::write_roboboard_sample},
    {"TIRMOND", "GAP", fixtures::write_gap_sample},
    {"LOSTARN", "SearchLight 2.xx", fixtures::write_searchlight_sample},
    {"QUORVEL", "VBBS 6.xx", fixtures::write_vbbs_sample},
    {"VASKOLD", "TriBBS 5.xx", fixtures::write_tribbs5_sample},
    {"YARLOCK", "TriBBS 3.xx", fixtures::write_tribbs3_sample},
    {"WENDRIX", "SpitFire 2.xx/3.xx", fixtures::write_spitfire_sample},
    {"MORVATH", "UltraBBS 2.xx", fixtures::write_ultra_sample},
    {"HASPELT", "TurBoard 1.xx", fixtures::write_turboard_sample},
    {"MERVOLT", "SuperBBS 1.xx", fixtures::write_superbbs_sample},
    {"PELKARN", "QuickBBS 2.76", fixtures::write_quickbbs_sample},
    {"ZEBRANT", "Remote Access 1.xx", fixtures::write_remote_access1_sample},
    {"SOLVANK", "Remote Access 2.xx", fixtures::write_remote_access2_sample},
    {"NALDOVE", "Maximus 2.xx", fixtures::write_maximus_sample},
};

// Makes the directory (one that exists already is used); false, with the reason told, when it
// cannot be made.
bool make_directory(const std::string& path) {
  conv::clear_file_error();
  if (conv::make_directory(path)) return true;
  std::fprintf(stderr, "make_samples: cannot create %s: %s\n", path.c_str(),
               conv::last_file_error("unknown reason").c_str());
  return false;
}

// A whole decimal number from `low` to `high`, or false.
bool read_number(const char* text, long long low, long long high, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

constexpr const char* kUsage = "usage: make_samples DIR\n"
                               "       make_samples --random SEED --users N [--sources K] DIR\n";

int random_sources_main(int argc, char** argv) {
  long long seed = -1, users = -1, sources = 1;
  std::string root;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    long long* value = option == "--random"  ? &seed
                       : option == "--users" ? &users
                       : option == "--sources" ? &sources
                                               : nullptr;
    if (value != nullptr && i + 1 < argc &&
        read_number(argv[i + 1], option == "--random" ? 0 : 1, option == "--random" ? 0xffffffffLL : 100000,
                    *value)) {
      ++i;
    } else if (value == nullptr && root.empty() && !option.empty() && option[0] != '-') {
      root = option;
    } else {
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  if (seed < 0 || users < 1 || root.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  if (!make_directory(root)) return 1;
  for (long long k = 0; k < sources; ++k) {
    const std::string set = sources == 1 ? root : root + "/" + std::to_string(k);
    if (sources > 1 && !make_directory(set)) return 1;
    const auto set_seed = static_cast<uint32_t>(static_cast<unsigned long long>(seed + k) & 0xffffffffULL);
    for (int p = 0; random_sources::program_at(p) != nullptr; ++p) {
      const std::string dir = set + "/" + random_sources::program_at(p);
      if (!make_directory(dir)) return 1;
      try {
        random_sources::write_source(random_sources::program_at(p), dir, set_seed, static_cast<int>(users));
      } catch (const std::exception& error) {
        std::fprintf(stderr, "make_samples: %s\n", error.what());
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::fputs(conv::version_text("make_samples", "nothing: it writes sample user files of every package").c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc > 2) return random_sources_main(argc, argv);
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::string root = argv[1];
  if (!make_directory(root)) return 1;
  for (const Sample& sample : kSamples) {
    const std::string dir = root + "/" + sample.program;
    if (!make_directory(dir)) return 1;
    try {
      sample.write(dir);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "make_samples: %s\n", error.what());
      return 1;
    }
    const std::string note = std::string(sample.source_package) + " sample\n";
    const std::string note_path = dir + "/SOURCE.txt";
    conv::clear_file_error();
    if (!conv::write_whole_file(
            note_path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(note.data()), note.size()))) {
      std::fprintf(stderr, "make_samples: cannot write %s: %s\n", note_path.c_str(),
                   conv::last_file_error("unknown reason").c_str());
      return 1;
    }
  }
  return 0;
}
