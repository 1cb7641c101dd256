/*
 * Turns one stored user record into converter values in three steps: the bytes are loaded,
 * converted into a UsersBbsFields, and partly copied into a UserRecord. The steps share no state,
 * so the caller has to load first and check the result. The name, first telephone number, last
 * logon text and attribute byte stay in the fields for the caller to place.
 */
#include "users_bbs.h"

#include <algorithm>

#include "convcore/formatters.h"
#include "convcore/user_record.h"

namespace conv {

namespace {

constexpr std::size_t kPhoneRoom = 12;
constexpr uint16_t kTopLevel = 89;

}  // namespace

bool load_users_bbs(SourceFiles& files, SourceRecord& record, std::string_view dos_name,
                    int32_t index, std::size_t length) {
  const uint64_t start = static_cast<uint32_t>(index) * kUsersBbsRecordSize;  // 32-bit product
  return load_record(files, record, dos_name, start, length);
}

UsersBbsFields users_bbs_fields(const SourceRecord& record) {
  UsersBbsFields f;
  f.name = capitalized(pascal_text(record, 0, 35));
  f.city = capitalized(pascal_text(record, 36, 25));
  f.password = upper_cased(pascal_text(record, 62, 15));
  f.phone1 = format_phone(stored_room(record, 78, kPhoneRoom));
  f.phone2 = format_phone(stored_room(record, 91, kPhoneRoom));
  f.last_logon = pascal_text(record, 110, 8);
  f.attributes = u8(record, kUsersBbsAttributesOffset);
  // The limit is applied while the value is still unsigned, so a stored 65535 becomes 89, not -1.
  f.level = static_cast<int16_t>(std::min(u16(record, 132), kTopLevel));
  f.logons = u16(record, 134);
  f.uploads = u16(record, 136);
  f.downloads = u16(record, 138);
  // Widened before multiplying; the largest count, 65535, gives 67107840 bytes and fits.
  f.upload_bytes = uint32_t{u16(record, 140)} * uint32_t{1024};
  f.download_bytes = uint32_t{u16(record, 142)} * uint32_t{1024};
  return f;
}

void put_users_bbs_common(const UsersBbsFields& fields, UserRecord& user) {
  user.location = fields.city;
  user.password = fields.password;
  user.phone = fields.phone2;
  user.level = fields.level;
  user.logons = fields.logons;
  user.uploads = fields.uploads;
  user.downloads = fields.downloads;
  user.upload_bytes = fields.upload_bytes;
  user.download_bytes = fields.download_bytes;
}

}  // namespace conv
