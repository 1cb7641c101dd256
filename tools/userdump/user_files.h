// USER.DAT and NAME.DAT as USERDUMP reads them: loading, the fields of one record, and the
// structure check. The record layout is the one the writers use (convcore/user_record.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convcore/user_record.h"

namespace userdump {

// A whole file read into memory, or why it could not be.
struct LoadedFile {
  std::string host_path;
  bool loaded = false;
  std::string error;  // when not loaded: "No such file or directory" and the like
  std::vector<uint8_t> bytes;
};

LoadedFile load_file(const std::string& host_path);

// A number slot read back: its value, or nothing when the slot is empty or not well formed.
using SlotNumber = std::optional<int64_t>;

SlotNumber slot_number(std::span<const uint8_t> image, conv::Slot slot);

// The fields of one record that USERDUMP shows.
struct UserFields {
  int32_t index = 0;
  bool sysop = false;  // record 0 is the system operator's account
  std::string alias, real_name, handle, location;  // stored bytes (code page 437), no ETX fill
  SlotNumber level, xfer_level, logons, uploads, downloads;
  SlotNumber last_on, first_on;  // seconds since 1970 UTC, 0 for no date
  SlotNumber flags1, flags2, flags3, flags4, exemptions, restrictions;
  SlotNumber misc;
  // flags3 and flags4 hold no number (all ETX): the main-and-transfer layout.
  bool flags34_unused = false;
};

UserFields read_fields(std::span<const uint8_t> image, int32_t index);

// Number of whole 834-byte records and of whole 27-byte name entries.
std::size_t whole_records(const LoadedFile& user_dat);
std::size_t whole_entries(const LoadedFile& name_dat);

// One fault found by the check, with the file and the place it was found.
struct Problem {
  std::string text;
};

// Every structural fault of the two files: length, CR LF pairs, ETX fill, number slots, the
// NAME.DAT entries against the records, and the counts. A file that could not be loaded is
// one problem. No problems means the files are sound.
std::vector<Problem> check_files(const LoadedFile& user_dat, const LoadedFile& name_dat);

}  // namespace userdump
