// One converter as other programs see it: its profile, its operations, the package it reads and
// every source file it opens. Each converter folder defines one; its program's main runs it, and
// tools find all of them through the registry (convcore/registry.h).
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
  // What its bid knows of the format beyond the profile (convcore/bid.h).
  BidRules bid_rules{};
  // A bid of its own, for evidence only this format gives (it may call bid_by_rules and weigh
  // more); nullptr: bid_by_rules.
  Bid (*bid)(const ConverterDescriptor& self, const BidInput& input) = nullptr;
  // The effects of its files that the run can do without; a file not named here leaves the
  // fields it gives empty.
  std::vector<MissingFileEffect> missing_effects = {};
};

}  // namespace conv
