// Calendar arithmetic for expected times, independent of the host's time-zone rules.
#pragma once

#include <cstdint>
#include <optional>

namespace support {

struct CivilDate {
  int year = 1970;
  int month = 1;
  int day = 1;
};

// Days from 1970-01-01 to a proleptic Gregorian date (negative before 1970).
int64_t days_from_civil(int year, int month, int day);
CivilDate civil_from_days(int64_t days);

// Seconds since 1970 of 00:00 UTC of the date.
int64_t utc_midnight(int year, int month, int day);

// The same as a signed 32-bit time; a test failure when it does not fit.
int32_t utc_midnight32(int year, int month, int day);

// Seconds since 1970 of local midnight starting the date in the system's own time zone
// (/etc/localtime), as the C library gives it with TZ unset; the test's own TZ is put back.
int64_t system_zone_midnight(int year, int month, int day);

// A moment for the tests to run at: 1 July 2026, 12:00:00 UTC.
inline constexpr int64_t kTestNow = 1782907200;

// Sets the clock for the life of the object: every program the test starts meanwhile runs at
// `now` (the setting RCONV_NOW, which the programs note on standard error), and now_utc() and
// the helpers below that count from today count from it. A test that works in whole days from
// today thus never straddles midnight and meets a limit of whole days exactly, without waiting
// and whatever the time of day. The earlier setting (or none) is put back.
class SetClock {
 public:
  explicit SetClock(int64_t now = kTestNow);
  ~SetClock();
  SetClock(const SetClock&) = delete;
  SetClock& operator=(const SetClock&) = delete;

 private:
  std::optional<int64_t> saved_;
};

// The clock a SetClock set; nullopt when none is set.
std::optional<int64_t> set_clock();

// The time the programs run at (the clock set, otherwise the system's) and that day, UTC.
int64_t now_utc();
CivilDate today_utc();

// An inactivity limit in days that still takes the date (00:00 UTC) as the last logon, with
// `spare` days to spare.
int64_t days_limit_taking(int year, int month, int day, int64_t spare);

// Today's date less `days` days (a negative number gives a later date).
CivilDate utc_days_ago(int64_t days);

}  // namespace support
