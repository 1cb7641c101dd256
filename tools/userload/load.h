// From the rows of the files to USER.DAT and NAME.DAT: every value checked against its slot,
// then each record built as a conversion builds a new user's, with the slots the files give
// written as given. The files are read one after the other, row by row; what depends on the
// whole base (whether it is indexed by real name, its layout of flag sets, the passwords of each
// file, names given twice) is settled when every row is in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/profile.h"
#include "convcore/run_config.h"
#include "input_table.h"

namespace userload {

inline constexpr std::size_t kMaxUsers = 9000;
inline constexpr std::size_t kErrorLimit = 50;

// The misc bits a conversion gives a new user: the fixed options most converters set.
inline constexpr uint32_t kNewUserMisc = 0x36910;

// USERLOAD's profile: the standard layout of the run configuration (USERLOAD.CFG) and the
// standard rules of the writer; the name index takes the alias.
const conv::ConverterProfile& userload_profile();

struct LoadOptions {
  conv::RunConfig config;     // the new user's values: USERLOAD.CFG, or the built-in defaults
  bool cut = false;           // texts longer than their slot are cut, with a warning, not refused
  bool no_passwords = false;  // a file without passwords loads (its users get none)
  bool check_only = false;    // every value checked; no record built
  std::size_t error_limit = kErrorLimit;
};

struct LoadResult {
  std::size_t users = 0;
  // Without a RecordSink: the records, one after the other, and the NAME.DAT entry of each.
  std::vector<uint8_t> user_dat;
  std::vector<std::string> names;
  // Whole lines for standard error, each starting with its file's name.
  std::vector<std::string> errors;  // the first error_limit of them
  std::size_t error_count = 0;      // all of them
  std::vector<std::string> warnings;  // the first error_limit of them
  std::size_t warnings_not_listed = 0;
  // A file that is not CSV or JSON at all ("users.csv: row 2 (line 2), field 1: ..."); the
  // reading stopped there.
  std::string syntax_error;
  bool write_failed = false;  // the RecordSink refused a record
  bool ok() const { return error_count == 0 && syntax_error.empty() && !write_failed; }
};

// Where the records go once every row is known to be sound: the files are read a second time
// and each record handed over in order, so that no more than one is held.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // False ends the load (a write failed).
  virtual bool record(std::span<const uint8_t> image, const std::string& name_entry) = 0;
};

// One file to load: its name for the messages and its bytes.
struct InputFile {
  std::string name;
  ByteInput* input = nullptr;
};

// The files are read twice: once to check every row and settle what depends on the whole base,
// once to build the records (unless check_only), which go to `sink`, or into the result when
// it is null.
LoadResult load_files(std::span<const InputFile> files, const LoadOptions& options,
                      RecordSink* sink = nullptr);

// One text, as a file of that name.
LoadResult load_text(const std::string& name, std::string_view text, const LoadOptions& options);

// The columns a file may give, in the order USERDUMP writes them, for the usage text.
std::vector<std::string> column_names();

}  // namespace userload
