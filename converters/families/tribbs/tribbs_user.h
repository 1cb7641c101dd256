// The TriBBS user file "USERS.DAT": 256-byte records without a header, one per user, the same
// layout in TriBBS 5.xx and 3.xx except the alias at offset 200, which only 5.xx keeps.
#pragma once

#include <cstdint>

#include "convcore/local_dates.h"
#include "convcore/source_record.h"

namespace conv {

struct UserRecord;

inline constexpr const char* kTribbsUserFile = "USERS.DAT";
inline constexpr uint16_t kTribbsRecordSize = 256;

// Where the alias of a TriBBS user comes from.
enum class TribbsAlias {
  own_field,  // 5.xx: the alias field at offset 200
  user_name,  // 3.xx: the user name serves as alias
};

// Fills the (reset) record from user `index` of the user file, its dates as local midnights of
// `dates`. When the file cannot be opened nothing is read, but the fixed misc bits and the sex
// byte 0 are still set.
void read_tribbs_user(SourceFiles& files, LocalDates& dates, int32_t index, UserRecord& user, TribbsAlias alias);

}  // namespace conv
