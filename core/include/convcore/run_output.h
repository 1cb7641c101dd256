// USER.DAT and NAME.DAT of one run, written once and put in place at the end: the records go in
// order through buffers into temporary files in the output directory, which are flushed to the
// disk and take the place of the old files only when the whole run has succeeded. Until then
// the old files stay byte for byte as they were, whatever stops the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/platform.h"
#include "convcore/user_record.h"

namespace conv {

// One output file on its way.
struct OutputStream {
  const char* name = nullptr;  // kUserDatName or kNameDatName
  std::string target;          // where the new file goes: the output directory + name
  std::string old_path;        // the old file under any letter case; "" when there is none
  std::string temp_path;       // the temporary file, once made
  FileHandle temp;
  std::vector<uint8_t> buffer;  // bytes not yet handed to the file
  uint64_t length = 0;          // bytes taken so far
  WriteResult failure = WriteResult::ok;  // the first failure; every later entry fails alike
};

struct RunOutput {
  std::string directory;  // host directory of the output, ending in its separator ("" for the current)
  bool keeps_old = false;  // the old files' bytes beyond the new ones stay (no replacement of the whole)
  OutputStream user_dat;
  OutputStream name_dat;

  RunOutput() = default;
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;
  ~RunOutput();  // removes temporary files that were not put in place
};

// What the closing step found wrong, per file; ok where nothing new went wrong.
struct OutputEnd {
  WriteResult user_dat = WriteResult::ok;
  WriteResult name_dat = WriteResult::ok;
  // The file (kUserDatName or kNameDatName) that another program holds open, so that neither
  // file was replaced; nullptr when that was not the reason.
  const char* in_use = nullptr;
};

// Names of temporary output files start with the file's name and this: "USER.DAT.tmp-".
inline constexpr std::string_view kTempSuffix = ".tmp-";
// Bytes an output file gathers before they are handed to the host.
inline constexpr std::size_t kOutputBufferSize = 64 * 1024;

// Starts the output in `host_directory` (its parts matched without regard to case): finds the old
// files and removes temporary files that an earlier, interrupted run left. `keeps_old`: the new
// records replace those at their indexes and a longer old file keeps its tail (a NAME.DAT that
// is not a whole number of entries long is then left as it is, and every entry reports it).
void start_output(RunOutput& output, const std::string& host_directory, bool keeps_old);

// Appends the record's image to USER.DAT and the entry of the name to NAME.DAT. The temporary
// files are made at the first record, so a run without records makes none.
WriteResult add_user_record(RunOutput& output, std::span<const uint8_t> image);
WriteResult add_name_entry(RunOutput& output, std::string_view name);

// Ends the output. When nothing failed: flushes both files to the disk, puts them in the place
// of the old ones and syncs the directory; with no record at all, removes the old files instead
// (unless they are kept). When anything failed: removes the temporary files and leaves the old
// ones as they are. Returns the failures found here, not those reported before.
OutputEnd finish_output(RunOutput& output);

// For tests: called at each step of putting the files in place, so a test can stop the process
// there. Steps: "synced" (both files on the disk, none in place), "name_replaced", "replaced".
void set_output_step_hook(void (*hook)(const char* step));

}  // namespace conv
