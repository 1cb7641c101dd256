// The local midnights of a run: which UTC second starts each local day, by the rules of one time
// zone. A value of its own, made by whoever runs the conversion (the run's context carries one);
// the zone is read when it is made, and the days it has converted are kept in it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "convcore/platform.h"

namespace conv {

struct LocalDatesTable;

struct LocalDates {
  // The host's zone as TZ gives it now.
  LocalDates();
  // A named zone, as TZ would name it ("America/New_York", "EST5EDT").
  explicit LocalDates(std::string_view zone);
  explicit LocalDates(ZoneSetting zone);

  ZoneSetting zone;
  // The midnights converted so far, by day. Copies of a value share them: the bids before the
  // prompt and the conversion after it read the same dates.
  std::shared_ptr<LocalDatesTable> table;
};

// The day of the proleptic Gregorian calendar, from 1 January 1970 (the inverse of
// calendar_date); a day past the month's end runs on into the next.
int64_t gregorian_day_number(int64_t year, int64_t month, int64_t day);

// Seconds since 1970 UTC of the local midnight starting the day `days` after 1 January 1970
// (proleptic Gregorian calendar), 64 bits wide. A midnight the zone skips (the clocks put
// forward over it) counts with the offset before the change, so that it lands as far after the
// change as it lies after the last time before it; where only the time before the change is
// daylight-saving time, with the offset after. A midnight that occurs twice (the clocks put
// back over it) is its first occurrence.
int64_t local_midnight(LocalDates& dates, int64_t days);

// The same, 0 when the time does not fit a signed 32-bit number.
int32_t local_midnight_to_time(LocalDates& dates, int64_t days);

// The local calendar date and time of a UTC time in the value's zone; false when the host
// cannot convert it.
bool time_to_local(const LocalDates& dates, int64_t time, std::tm& local);

// The abbreviation of the value's zone at a time ("EST", "CEST"); empty when the host cannot
// tell.
std::string local_zone_abbreviation(const LocalDates& dates, int64_t time);

}  // namespace conv
