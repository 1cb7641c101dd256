// The run of a converter program: the core's run, with the fit check of the converter's bid
// against the bids of every converter of the suite, so that the warning names the program that
// IDENTIFY would name.
#include "convcore/bid.h"
#include "convcore/descriptor.h"
#include "convcore/driver.h"
#include "convcore/operator_notes.h"
#include "convcore/platform.h"
#include "convcore/registry.h"

namespace conv {

int run_converter(const RunHost& host, const ConverterDescriptor& converter, const SourceBackend& source,
                  int argc, const char* const* argv) {
  const int32_t now = host.clock ? host.clock->now : 0;
  RunNotes notes;
  notes.sources = [&](RunContext& run) {
    SourceNotes found = source_notes(converter, run);
    // Other packages' files that are no regular file are left out of the ranking, and named.
    for (const std::string& name : irregular_source_files(converters::all_converters())) {
      found.warnings += std::string(converter.profile.program_name) + ": note: " + name +
                        " is not a regular file (a directory, FIFO, device or socket); the fit check leaves it out.\n";
    }
    found.warnings += fit_warning(converter, choose_format(converters::all_converters(), source,
                                                           now, BidDepth::until_beaten,
                                                           &converter, run.dates));
    return found;
  };
  notes.reads = std::string(converter.package) + " user files (";
  for (std::size_t i = 0; i < converter.source_files.size(); ++i) {
    notes.reads += std::string(i == 0 ? "" : ", ") + converter.source_files[i];
  }
  notes.reads += ")";
  notes.source_files = converter.source_files;
  return run_converter(host, converter.profile, converter.ops, source, argc, argv, notes);
}

int run_converter(const ConverterDescriptor& converter, int argc, const char* const* argv) {
  // A converter program reads the source files of the directory it runs in, by the system clock
  // (or the clock setting) and with a console of its own.
  const DirectorySource here("");
  RunHost host;
  host.clock = program_clock();
  return run_converter(host, converter, here, argc, argv);
}

}  // namespace conv
