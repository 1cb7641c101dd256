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

int run_converter(const ConverterDescriptor& converter, const SourceBackend& source, int argc,
                  const char* const* argv) {
  RunNotes notes;
  notes.sources = [&](RunContext& run) {
    SourceNotes found = source_notes(converter, run);
    found.warnings += fit_warning(converter, choose_format(converters::all_converters(), source,
                                                           clock_now(), BidDepth::until_beaten,
                                                           &converter));
    return found;
  };
  notes.reads = std::string(converter.package) + " user files (";
  for (std::size_t i = 0; i < converter.source_files.size(); ++i) {
    notes.reads += std::string(i == 0 ? "" : ", ") + converter.source_files[i];
  }
  notes.reads += ")";
  return run_converter(converter.profile, converter.ops, source, argc, argv, notes);
}

int run_converter(const ConverterDescriptor& converter, int argc, const char* const* argv) {
  // A converter program reads the source files of the directory it runs in.
  const DirectorySource here("");
  return run_converter(converter, here, argc, argv);
}

}  // namespace conv
