/*
 * Turns a record into the SYSOP entry by setting its name and password, clearing dates, counters,
 * level and rows, and adding misc bits to those present.
 */
#include "convcore/sysop_entry.h"

#include "convcore/user_record.h"

namespace conv {

void fill_sysop_entry(UserRecord& record, const std::string& sysop_password) {
  set_names(record, "SYSOP");
  record.password = sysop_password;
  record.birth_date = "00/00/00";
  record.last_on = 0;
  record.first_on = 0;
  record.expire = 0;
  record.logons = 0;
  record.uploads = 0;
  record.downloads = 0;
  record.upload_bytes = 0;
  record.download_bytes = 0;
  record.level = 0;
  record.rows = 0;
  record.misc |= kSysopEntryMisc;
}

}  // namespace conv
