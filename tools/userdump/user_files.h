// The fields of one USER.DAT record that USERDUMP's table shows. Reading and checking the files
// is the core's (convcore/user_dat.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "convcore/user_dat.h"

namespace userdump {

using conv::LoadedFile;
using conv::Problem;
using conv::SlotNumber;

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

}  // namespace userdump
