// One converter as other programs see it: its profile, its operations, the package it reads and
// every source file it opens. Each converter folder defines one; its program's main runs it, and
// tools find all of them through the registry (convcore/converters.h, made by the build).
#pragma once

#include <vector>

#include "convcore/bid.h"
#include "convcore/profile.h"

namespace conv {

// What the run loses when one of the converter's source files is missing, in the words of the
// note the operator reads before the confirmation: "every alias will be empty".
struct MissingFileEffect {
  const char* file = nullptr;
  const char* effect = nullptr;
};

struct ConverterDescriptor {
  ConverterProfile profile;
  ConverterOps ops;
  const char* package = nullptr;          // the source package, "Telegard 2.7"
  std::vector<const char*> source_files;  // DOS names of every file the reader opens
  // How strongly the files of the current directory claim to be this converter's source
  // (convcore/bid.h); nullptr: the default bid.
  Bid (*bid)(const ConverterDescriptor& self, int32_t now) = nullptr;
  // The effects of its files that the run can do without; a file not named here leaves the
  // fields it gives empty.
  std::vector<MissingFileEffect> missing_effects = {};
};

// Runs the whole conversion of `converter`, with the notes on its source files and the fit check
// of its bid before the confirmation; returns the process exit status. Defined beside the registry, whose bids the
// fit check ranks: a program that runs a descriptor links converter_registry.
int run_converter(const ConverterDescriptor& converter, int argc, const char* const* argv);

}  // namespace conv
