// Calendar arithmetic for expected times, independent of the host's time-zone rules.
#pragma once

#include <cstdint>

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

// The current time and today's date, UTC.
int64_t now_utc();
CivilDate today_utc();

// An inactivity limit in days that still takes the date (00:00 UTC) as the last logon, with
// `spare` days to spare.
int64_t days_limit_taking(int year, int month, int day, int64_t spare);

// Today's date less `days` days (a negative number gives a later date).
CivilDate utc_days_ago(int64_t days);

// When the UTC day ends within `seconds` (or has only just begun), waits until the next day is
// a few seconds old, so that a test that works in whole days from today neither straddles
// midnight nor meets a limit of whole days exactly.
void avoid_midnight(int seconds = 30);

}  // namespace support
