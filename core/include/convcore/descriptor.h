// One converter as other programs see it: its profile, its operations, the package it reads and
// every source file it opens. Each converter folder defines one; its program's main runs it, and
// tools find all of them through the registry (convcore/converters.h, made by the build).
#pragma once

#include <vector>

#include "convcore/profile.h"

namespace conv {

struct ConverterDescriptor {
  ConverterProfile profile;
  ConverterOps ops;
  const char* package = nullptr;          // the source package, "Telegard 2.7"
  std::vector<const char*> source_files;  // DOS names of every file the reader opens
  // For tools: the length of a sound count file holding `count` records, known once the count
  // step has run; -1 when no sound file gives the count. nullptr: `count` records of the
  // profile's record size (and the record before them, for CountRule::by_length_less_one).
  int64_t (*file_length)(const RunContext& run, int32_t count) = nullptr;
};

// Runs the whole conversion of `converter`; returns the process exit status.
int run_converter(const ConverterDescriptor& converter, int argc, const char* const* argv);

}  // namespace conv
