// The run-configuration file from arbitrary text: byte 0 picks the converter of the registry (its
// program name and layout), the rest is its <PROGRAM>.CFG. load_run_config reads it, the defaults
// screen is made from it, its warnings for the operator are made, and read_run_config reads the
// same text in every layout. Every value must come out within its range.
#include <cstdint>
#include <cstdio>
#include <string>

#include "convcore/registry.h"
#include "convcore/run_config.h"
#include "fuzz_support.h"

namespace {

void check_config(const conv::RunConfig& config, const std::string& what) {
  fuzz::check(config.active_limit >= 0 && config.active_limit % conv::kSecondsPerDay == 0 &&
                  config.active_limit / conv::kSecondsPerDay <= conv::kMaxDays,
              what + ": active limit out of range");
  fuzz::check(config.default_main_level >= 0 && config.default_main_level <= 90,
              what + ": main level out of range");
  fuzz::check(config.default_xfer_level >= 0 && config.default_xfer_level <= 90,
              what + ": transfer level out of range");
  fuzz::check(config.option_value >= 0 && config.option_value <= 5, what + ": option out of range");
  for (conv::FlagSet flags : {config.flag_set1, config.flag_set2, config.flag_set3, config.flag_set4,
                              config.default_exemptions, config.default_restrictions}) {
    fuzz::check((flags & ~conv::kAllFlags) == 0, what + ": a flag beyond Z");
  }
}

bool same(const conv::RunConfig& a, const conv::RunConfig& b) {
  return a.active_limit == b.active_limit && a.default_main_level == b.default_main_level &&
         a.default_xfer_level == b.default_xfer_level && a.flag_set1 == b.flag_set1 &&
         a.flag_set2 == b.flag_set2 && a.flag_set3 == b.flag_set3 && a.flag_set4 == b.flag_set4 &&
         a.default_exemptions == b.default_exemptions &&
         a.default_restrictions == b.default_restrictions && a.option_value == b.option_value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto all = conv::converters::all_converters();
  const conv::ConverterProfile& profile = all[data[0] % all.size()]->profile;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string name = std::string(profile.program_name) + ".CFG";

  fuzz::clear_scratch_dir();
  fuzz::write_file(name, text);
  const std::optional<conv::RunConfig> loaded = conv::load_run_config(profile);
  fuzz::check(loaded.has_value(), name + " could not be read");
  check_config(*loaded, name);
  const std::string screen = conv::defaults_screen_text(profile, *loaded);
  fuzz::check(screen.find("If these are correct") != std::string::npos, "defaults screen cut short");
  fuzz::check(fuzz::read_file(name) == text, name + " changed");
  // The warnings read the file again: each is one line of text, and what the run reads is the
  // same afterwards.
  for (const std::string& warning : conv::config_warnings(profile)) {
    fuzz::check(!warning.empty() && warning.find('\n') == std::string::npos, "a warning of two lines");
  }
  fuzz::check(same(*conv::load_run_config(profile), *loaded), "the warnings changed the reading");

  for (conv::ConfigSchema schema : {conv::ConfigSchema::standard, conv::ConfigSchema::main_xfer,
                                    conv::ConfigSchema::short_form}) {
    std::string copy = text;  // fmemopen of an empty buffer is not portable
    copy.push_back('\0');
    std::FILE* file = ::fmemopen(copy.data(), text.size() == 0 ? 1 : text.size(), "r");
    if (file == nullptr) continue;
    if (text.empty()) std::fgetc(file);  // an empty file: at its end at once
    const conv::RunConfig config = conv::read_run_config(file, schema);
    std::fclose(file);
    check_config(config, "read_run_config");
    if (schema == profile.config_schema) {
      fuzz::check(same(config, *loaded), "read_run_config and load_run_config differ");
    }
  }
  return 0;
}
