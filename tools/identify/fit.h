// How well the files of a directory fit each converter: its count step and its reader run on
// the first records, in memory only, and what they give is scored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convcore/descriptor.h"

namespace identify {

inline constexpr int32_t kRecordsExamined = 100;

struct Fit {
  const conv::ConverterDescriptor* converter = nullptr;
  int files_present = 0;  // of converter->source_files
  int32_t count = 0;      // what the count step gave (capped at the user limit)
  int64_t file_length = 0;
  bool length_agrees = false;  // the count file's length or header agrees with the record layout
  int32_t examined = 0;        // records read, at most kRecordsExamined
  int32_t printable_names = 0;
  int32_t plausible_dates = 0;
  int32_t values_in_range = 0;
  double score = 0;  // 0 to about 100, in steps of 0.1
};

// The converters whose count file is in the current directory, best fit first (ties keep the
// registry's order). Opens the source files read-only; writes nothing.
std::vector<Fit> rank_converters(int32_t now);

// The score at and above which a converter fits.
inline constexpr double kFitThreshold = 60.0;

// A converter fits when the file's length or header agrees with its record layout, its score
// reaches the threshold and at least three in four users it read have printable names: another
// package's file, or junk whose dates read as empty, must not pass for its user records.
bool fits(const Fit& fit);

}  // namespace identify
