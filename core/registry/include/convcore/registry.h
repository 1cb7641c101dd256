// The registry: every converter of the suite as one list, and the run of a converter program,
// whose fit check ranks its bid against the bids of all of them. The per-converter declarations
// (conv::converters::<name>) are made by the build in convcore/converters.h.
#pragma once

#include <span>

#include "convcore/descriptor.h"
#include "convcore/driver.h"
#include "convcore/source_record.h"

namespace conv {

namespace converters {
// Every converter of the suite, in the order of their folder names.
std::span<const ConverterDescriptor* const> all_converters();
}  // namespace converters

// Runs the whole conversion of `converter` on the files of the current directory, with the fit
// check of its bid before the confirmation, by the program's clock (program_clock); returns the
// process exit status.
int run_converter(const ConverterDescriptor& converter, int argc, const char* const* argv);
// The same with the source files read from `source`, and the clock and console of `host`.
int run_converter(const RunHost& host, const ConverterDescriptor& converter, const SourceBackend& source,
                  int argc, const char* const* argv);

}  // namespace conv
