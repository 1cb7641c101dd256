// The system-operator entry that some converters put first in the run instead of a source record.
#pragma once

#include <cstdint>
#include <string>

namespace conv {

struct UserRecord;

// Misc bits of the made-up sysop entry; it gets none of the fixed bits of real records.
inline constexpr uint32_t kSysopEntryMisc = 0x196;

// Fills a freshly reset record as the made-up sysop account: name "SYSOP" (alias, real name
// and handle), the run's initial sysop password (RunContext::sysop_password), birth date
// "00/00/00", no dates, counts or rows, misc 0x196. Its last-on time is 0, so an inactivity limit
// passes it over.
void fill_sysop_entry(UserRecord& record, const std::string& sysop_password);

}  // namespace conv
