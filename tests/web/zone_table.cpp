// Prints the local-time conversions of the platform layer for the zone given as the argument
// (set as TZ), one line each,
// so that two builds can be compared line by line (scripts/test-web.sh compares the WebAssembly
// build, which converts through the JavaScript engine's zone data, with the Linux build, which
// uses the C library's mktime and localtime_r):
//   M days time          local midnight of every day from 1800 to 2200 (0: no date)
//   L y m d h time       local_to_time at 00:30, 01:30 and 02:30 of every day of 1890 to 2100
//                        (the hours where clocks change)
//   T time y m d h m s wday yday   time_to_local every 13 hours and 7 minutes over 32 bits
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "convcore/formatters.h"
#include "convcore/platform.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zone_table ZONE\n");
    return 2;
  }
  ::setenv("TZ", argv[1], 1);
  conv::LocalDates dates;
  // civil_day_number counts every fourth year as a leap year: from 1800 on it lands a day or
  // two early, which only adds those days to the table.
  for (int64_t days = conv::civil_day_number(1800, 1, 1); ; ++days) {
    const conv::CalendarDate date = conv::calendar_date(days);
    if (date.year > 2200) break;
    std::printf("M %" PRId64 " %" PRId32 "\n", days, conv::local_midnight_to_time(dates, days));
  }
  for (int64_t days = conv::civil_day_number(1890, 1, 1); ; ++days) {
    const conv::CalendarDate date = conv::calendar_date(days);
    if (date.year > 2100) break;
    for (int hour : {0, 1, 2}) {
      std::tm local{};
      local.tm_year = static_cast<int>(date.year - 1900);
      local.tm_mon = date.month - 1;
      local.tm_mday = date.day;
      local.tm_hour = hour;
      local.tm_min = 30;
      local.tm_isdst = -1;
      std::printf("L %d %d %d %d %" PRId64 "\n", static_cast<int>(date.year), date.month, date.day,
                  hour, conv::local_to_time(local));
    }
  }
  for (int64_t time = INT32_MIN; time <= INT32_MAX; time += 13 * 3600 + 7 * 60) {
    std::tm local{};
    if (!conv::time_to_local(time, local)) {
      std::printf("T %" PRId64 " none\n", time);
      continue;
    }
    std::printf("T %" PRId64 " %d %d %d %d %d %d %d %d\n", time, local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_wday, local.tm_yday);
  }
  return 0;
}
