// Writes the seed corpus of every fuzz target from the bundled samples (make_samples DIR): for
// every converter of the registry its sample's source file(s), whole, cut short and, for a
// converter of several files, with each file missing; its .CFG; whole runs of both; and a few
// NAME.DAT, formatter and command-line inputs. A converter without a sample gets an input of its
// selector byte alone.
//   fuzz_seeds SAMPLES_DIR OUT_DIR  (makes OUT_DIR/<target without fuzz_>/)
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "convcore/registry.h"
#include "fuzz_support.h"

namespace {

// The file of `dir` whose name equals `name` without regard to case.
std::optional<std::string> read_nocase(const std::string& dir, const std::string& name) {
  std::optional<std::string> found;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
        found = fuzz::read_file(dir + "/" + entry->d_name);
        break;
      }
    }
    ::closedir(d);
  }
  return found;
}

void seed(const std::string& dir, const std::string& name, const std::string& bytes) {
  fuzz::write_file(dir + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds SAMPLES_DIR OUT_DIR\n");
    return 1;
  }
  const std::string samples = argv[1];
  const std::string out = argv[2];
  for (const char* sub : {"", "/readers", "/run_config", "/name_index", "/formatters", "/paths", "/run", "/userload"}) {
    ::mkdir((out + sub).c_str(), 0777);
  }

  const auto all = conv::converters::all_converters();
  for (std::size_t k = 0; k < all.size(); ++k) {
    const conv::ConverterDescriptor& converter = *all[k];
    const std::string program = converter.profile.program_name;
    const std::string selector(1, static_cast<char>(k));
    const std::string sample = samples + "/" + program;

    std::vector<fuzz::SourceFile> files;
    for (const char* name : converter.source_files) files.push_back({name, read_nocase(sample, name)});
    seed(out + "/readers", program + "-sample", selector + fuzz::join_sources(files));
    std::vector<fuzz::SourceFile> cut = files;
    for (fuzz::SourceFile& file : cut) {
      if (file.bytes) file.bytes->resize(file.bytes->size() / 2);
    }
    seed(out + "/readers", program + "-cut", selector + fuzz::join_sources(cut));
    if (files.size() > 1) {
      for (std::size_t m = 0; m < files.size(); ++m) {
        std::vector<fuzz::SourceFile> missing = files;
        missing[m].bytes.reset();
        seed(out + "/readers", program + "-without-" + std::to_string(m),
             selector + fuzz::join_sources(missing));
      }
    }

    const std::string cfg =
        read_nocase(sample, program + ".CFG").value_or("30\r\n10\r\nABC\r\n");
    seed(out + "/run_config", program, selector + cfg);
    // Whole runs: selector, .CFG length (two bytes), .CFG, source file(s).
    const std::string cfg_length{static_cast<char>(cfg.size() & 0xff),
                                 static_cast<char>((cfg.size() >> 8) & 0xff)};
    seed(out + "/run", program + "-sample", selector + cfg_length + cfg + fuzz::join_sources(files));
    seed(out + "/run", program + "-cut", selector + cfg_length + cfg + fuzz::join_sources(cut));
  }

  // Names of a run: old files or none, then length-prefixed names.
  seed(out + "/name_index", "new", std::string("\x00\x00\x05", 3) + "SYSOP");
  seed(out + "/name_index", "replace", std::string("\x07\x00\x04", 3) + "JOHN" + "\x0b" + "Ann\x03Lee Ray");
  seed(out + "/name_index", "long", std::string("\x01\x05\x1e", 3) + std::string(30, 'x') + std::string(1, '\0'));
  seed(out + "/name_index", "none", std::string("\x09\x00", 2));

  // Command lines: arguments separated by NUL bytes.
  seed(out + "/paths", "drive", std::string("C:\\DODA", 7));
  seed(out + "/paths", "relative", std::string("..\\doda\\\0/X\0DODA\\", 17));
  seed(out + "/paths", "usage", "/?");

  // USERLOAD: a spreadsheet of a few columns, USERDUMP's forms, and the alternative forms.
  seed(out + "/userload", "few-columns", "alias,real_name,password\r\nSysop Sam,Samuel Stone,SECRET\r\n"
                                         "Bob,\"Brown, Bob\",PW\r\n");
  seed(out + "/userload", "alternatives",
       "alias,flags1_letters,last_on_date,flags3,flags4,sex,name_entry,zipcode\r\n"
       "Sam,ABZ,1996-04-12,,,M,Sam,\"a\"\"b\"\r\n");
  seed(out + "/userload", "json",
       "[\n  {\"index\": 0, \"sysop\": true, \"alias\": \"S\\u00e9n\", \"level\": 99, \"flags1\": 67108863,\n"
       "   \"password\": \"X\", \"last_on\": 829267200, \"last_on_date\": \"1996-04-12\", \"flags3\": null}\n]\n");

  const std::string texts[] = {"01/02/93", "12-31-99", "00/00/00", "930102", "(555)123-4567",
                               "555-123-4567", "JOHN q. smith",
                               std::string("\x81\x00\x00\x00\x00\x00\x00\x81", 8)};
  for (int selector = 0; selector < 18; ++selector) {
    for (std::size_t t = 0; t < std::size(texts); ++t) {
      seed(out + "/formatters", std::to_string(selector) + "-" + std::to_string(t),
           std::string(1, static_cast<char>(selector)) + texts[t]);
    }
  }
  return 0;
}
