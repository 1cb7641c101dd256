// From the rows of the file to USER.DAT and NAME.DAT: every value checked against its slot,
// then each record built as a conversion builds it, with the slots the file gives written as
// given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convcore/profile.h"
#include "convcore/run_config.h"
#include "input_table.h"

namespace userload {

inline constexpr std::size_t kMaxUsers = 9000;
inline constexpr std::size_t kErrorLimit = 50;

// USERLOAD's profile: the standard layout of the run configuration (USERLOAD.CFG) and the
// standard rules of the writer; the name index takes the alias.
const conv::ConverterProfile& userload_profile();

struct LoadOptions {
  conv::RunConfig config;  // the new user's values: USERLOAD.CFG, or the built-in defaults
  bool cut = false;        // texts longer than their slot are cut, with a warning, not refused
  std::size_t error_limit = kErrorLimit;
};

struct LoadResult {
  std::size_t users = 0;
  std::vector<uint8_t> user_dat;   // the records, one after the other
  std::vector<std::string> names;  // the NAME.DAT entry of each record
  std::vector<std::string> errors;  // the first error_limit of them
  std::size_t error_count = 0;      // all of them
  std::vector<std::string> warnings;
  bool ok() const { return error_count == 0; }
};

LoadResult load_users(const InputTable& table, const LoadOptions& options);

// The columns a file may give, in the order USERDUMP writes them, for the usage text.
std::vector<std::string> column_names();

}  // namespace userload
