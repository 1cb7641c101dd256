// USER.DAT and NAME.DAT of one run, written once and put in place at the end: the records go in
// order through buffers into temporary files in the output directory, which are flushed to the
// disk and take the place of the old files only when the whole run has succeeded. Until then
// the old files stay byte for byte as they were, whatever stops the run; a run killed between
// the two renames leaves a marker, by which the next program in the directory puts the old pair
// back first. The replaced pair stays beside the new one as USER.BAK and NAME.BAK. run_output.cpp describes the steps.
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
  uint64_t writeback_from = 0;  // where the bytes begin whose writing to the disk is not yet started
  WriteResult failure = WriteResult::ok;  // the first failure; every later entry fails alike
};

// A directory's lock as a program holds it; released (and the lock file removed by its last
// holder) at the end of its life.
struct DirectoryLock {
  FileHandle file;
  std::string directory;
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock() { unlock_directory(file, directory); }
};

struct RunOutput {
  std::string directory;  // host directory of the output, ending in its separator ("" for the current)
  DirectoryLock lock;      // the directory's lock, held from lock_output to the end
  std::string failure_reason;  // why the first write or step failed, for the operator
  OutputStream user_dat;
  OutputStream name_dat;
  // For tests: called at each step of putting the files in place, so a test can stop the
  // process there. Steps: "synced" (both files on the disk), "backed_up" (USER.BAK and NAME.BAK
  // made), "marked" (the replacement marker on the disk, nothing replaced yet), "name_replaced",
  // "replaced" (both in place, the marker not yet removed). nullptr: none.
  void (*step_hook)(const char* step) = nullptr;

  RunOutput() = default;
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;
  ~RunOutput();  // removes temporary files that were not put in place, releases the lock
};

// What the closing step found wrong, per file; ok where nothing new went wrong.
struct OutputEnd {
  WriteResult user_dat = WriteResult::ok;
  WriteResult name_dat = WriteResult::ok;
  // The file (kUserDatName or kNameDatName) that another program holds open, so that neither
  // file was replaced; nullptr when that was not the reason.
  const char* in_use = nullptr;
  bool nothing_written = false;  // no record at all: the old files stay as they are
  bool backed_up = false;        // the replaced pair is now USER.BAK and NAME.BAK
  std::string note;              // for standard error: what failed and what was kept
};

// What taking the output directory gave: whether the program may go on, and a note for
// standard error (why not, or that an interrupted replacement was undone).
struct OutputAccess {
  bool ok = true;
  std::string note;
};

// Names of temporary output files start with the file's name and this: "USER.DAT.tmp-".
inline constexpr std::string_view kTempSuffix = ".tmp-";
// Bytes an output file gathers before they are handed to the host.
inline constexpr std::size_t kOutputBufferSize = 64 * 1024;
// Bytes an output file gathers on the host before their writing to the disk is started, so
// that the disk works while the conversion goes on and the sync at the end waits for little.
inline constexpr uint64_t kWritebackChunk = 1024 * 1024;
// The previous pair, and the file that marks a replacement in progress.
inline constexpr const char* kUserBakName = "USER.BAK";
inline constexpr const char* kNameBakName = "NAME.BAK";
inline constexpr const char* kIntentName = "USER.RPL";

// "in the current directory" or "in DIR", for the notes.
std::string in_directory(const std::string& directory);

// Puts back the pair that an interrupted replacement in `directory` (a host directory ending in
// its separator, "" for the current one) left, if any; the caller holds the directory's lock.
// Every program that reads or writes the pair calls it first (through lock_output or
// lock_for_reading). Returns the note for standard error ("" when there was nothing to do);
// `ok` is false when the pair could not be put back (the marker stays for the next try).
std::string restore_interrupted_pair(const std::string& directory, bool& ok);

// For a writer (a converter, USERLOAD), before it asks or reads anything: resolves the output
// directory, takes its exclusive lock (another writer there: not ok, "another conversion is
// writing DIR"), puts back an interrupted pair, removes temporary files that an earlier run
// left, and finds the old files, which must be regular files. The new pair replaces the old one
// whole: the users of an older, longer USER.DAT never come back after a shorter run.
OutputAccess lock_output(RunOutput& output, const std::string& host_directory);

// lock_output, unless the output holds the lock already.
OutputAccess start_output(RunOutput& output, const std::string& host_directory);

// For a reader (USERDUMP): the directory's shared lock, so that no pair is read half replaced,
// after an interrupted pair was put back. Not ok while a writer holds the directory.
OutputAccess lock_for_reading(DirectoryLock& lock, const std::string& host_directory);

// Appends the record's image to USER.DAT and the entry of the name to NAME.DAT. The temporary
// files are made at the first record, so a run without records makes none.
WriteResult add_user_record(RunOutput& output, std::span<const uint8_t> image);
WriteResult add_name_entry(RunOutput& output, std::string_view name);

// Ends the output. When nothing failed: flushes both files to the disk and puts them in the
// place of the old ones as one step, the old ones kept as USER.BAK and NAME.BAK. With no record
// at all, nothing changes. When anything failed: removes the temporary files and leaves the old
// pair as it was. Returns the failures found here, not those reported before.
OutputEnd finish_output(RunOutput& output);

// For standard error when another program holds a file of the pair open (end.in_use): which
// file, what kind of program may hold it, that Windows does not replace an open file, and, when it
// was found before anything was replaced, that the old pair is untouched (otherwise end.note tells
// whether it is back). Empty when no file was in use.
std::string in_use_message(const OutputEnd& end);

}  // namespace conv
