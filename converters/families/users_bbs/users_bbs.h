// The 158-byte USERS.BBS record that QuickBBS 2.76, SuperBBS 1.xx and Remote Access 1.xx share:
// the fields all three keep at the same offsets and convert the same way, read once here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convcore/option_bits.h"
#include "convcore/source_record.h"

namespace conv {

struct UserRecord;

inline constexpr uint32_t kUsersBbsRecordSize = 158;
inline constexpr std::size_t kUsersBbsAttributesOffset = 119;  // of the attribute byte
inline constexpr std::size_t kUsersBbsCountersEnd = 144;  // the kilobytes downloaded end here

// The shared fields of one record, converted.
struct UsersBbsFields {
  std::string name;        // 0, capacity 35, capitalised
  std::string city;        // 36, capacity 25, capitalised
  std::string password;    // 62, capacity 15, upper case
  std::string phone1;      // 78, room 12, formatted from the stored room
  std::string phone2;      // 91, room 12, formatted from the stored room
  std::string last_logon;  // 110, capacity 8, the MM/DD/YY text as stored
  uint8_t attributes = 0;  // 119
  int16_t level = 0;       // 132, unsigned 16-bit, more than 89 taken as 89
  int32_t logons = 0;      // 134, unsigned 16-bit
  int32_t uploads = 0;     // 136, unsigned 16-bit
  int32_t downloads = 0;   // 138, unsigned 16-bit
  uint32_t upload_bytes = 0;    // 140, unsigned 16-bit kilobytes x 1024
  uint32_t download_bytes = 0;  // 142, the same
};

// The attribute bits that QuickBBS 2.76 and Remote Access 1.xx give alike, applied at the
// attribute byte: 0x01, 0x04 and 0x08 add `misc` bits, 0x10 sets or clears restriction K.
inline constexpr OptionBit kUsersBbsQuickAttributeBits[] = {
    misc_from_bit(0, 0x01, 0x01),
    misc_from_bit(0, 0x04, 0x200),
    misc_from_bit(0, 0x08, 0x02 | 0x04),
    letter_follows_bit(0, 0x10, OptionTarget::restrictions, 'K'),
};

// Loads the first `length` bytes of record `index` (at index x 158) of the file.
bool load_users_bbs(SourceFiles& files, SourceRecord& record, std::string_view dos_name,
                    int32_t index, std::size_t length = kUsersBbsRecordSize);

UsersBbsFields users_bbs_fields(const SourceRecord& record);

// Puts what all three programs take alike into the record: the city as `location`, the
// password, the second telephone number as `phone`, the level and the counters.
void put_users_bbs_common(const UsersBbsFields& fields, UserRecord& user);

}  // namespace conv
