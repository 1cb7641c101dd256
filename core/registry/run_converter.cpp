// The run of a converter program: the core's run, with the fit check of the converter's bid
// against the bids of every converter of the suite, so that the warning names the program that
// IDENTIFY would name.
#include "convcore/bid.h"
#include "convcore/driver.h"
#include "convcore/platform.h"
#include "convcore/registry.h"

namespace conv {

int run_converter(const ConverterDescriptor& converter, const SourceBackend& source, int argc,
                  const char* const* argv) {
  return run_converter(
      converter.profile, converter.ops, source, argc, argv,
      [&] {
        // Other packages' files that are no regular file are left out of the ranking, and named.
        std::string notes;
        for (const std::string& host : irregular_source_files(converters::all_converters())) {
          notes += std::string(converter.profile.program_name) + ": note: " + host +
                   " is not a regular file (a directory, FIFO, device or socket); the fit check leaves it out.\n";
        }
        return notes + fit_warning(converter, choose_format(converters::all_converters(), source, clock_now(),
                                                            BidDepth::until_beaten, &converter));
      },
      converter.source_files);
}

int run_converter(const ConverterDescriptor& converter, int argc, const char* const* argv) {
  // A converter program reads the source files of the directory it runs in.
  const DirectorySource here("");
  return run_converter(converter, here, argc, argv);
}

}  // namespace conv
