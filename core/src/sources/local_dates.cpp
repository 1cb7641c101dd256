#include "convcore/local_dates.h"

#include <cstdlib>
#include <ctime>
#include <limits>

#include "convcore/civil_calendar.h"
#include "convcore/formatters.h"

namespace conv {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// The days kept in the table: every day whose midnight a signed 32-bit time can hold (13
// December 1901 to 19 January 2038), with a few days' margin for the zone's offset.
constexpr int64_t kFirstKeptDay = -24860;
constexpr int64_t kLastKeptDay = 24860;
constexpr std::size_t kKeptDays = static_cast<std::size_t>(kLastKeptDay - kFirstKeptDay + 1);

// The zone's offset (seconds east of UTC) and daylight-saving flag at a UTC time, as the
// host's local time tells them.
struct Offset {
  int64_t seconds = 0;
  bool dst = false;
  bool known = false;
};

Offset offset_at(int64_t time) {
  std::tm local{};
  if (!time_to_local(time, local)) return {};
  const int64_t wall = days_from_civil(int64_t{local.tm_year} + 1900, int64_t{local.tm_mon} + 1, local.tm_mday) *
                           kSecondsPerDay +
                       int64_t{local.tm_hour} * 3600 + int64_t{local.tm_min} * 60 + local.tm_sec;
  return Offset{wall - time, local.tm_isdst > 0, true};
}

// By the C runtime's conversion from local time (mktime): for days too far out to count their
// seconds, and where the host's local times give no answer.
int64_t midnight_by_runtime(int64_t days) {
  const CalendarDate date = calendar_date(days);
  std::tm local{};
  local.tm_year = static_cast<int>(date.year - 1900);
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_isdst = -1;
  return local_to_time(local);
}

}  // namespace

// The midnights by day from kFirstKeptDay, each stored as its time with the sign bit flipped, so
// that 0 (the memory as it is given, untouched) is a day not yet converted; the one time that
// cannot be stored so (the least 32-bit time) is converted again when asked.
struct LocalDatesTable {
  struct Free {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t[], Free> days;
  // Times, stored alike, whose local time a look at the zone found to be the day's midnight: the
  // look at the day before a converted one finds it, and that day then needs no look of its own.
  std::unique_ptr<uint32_t[], Free> midnights_seen;
  int64_t last_offset = 0;  // the offset of the last midnight converted: the first guess for the next
};

namespace {

constexpr uint32_t kStoredSign = 0x80000000u;

uint32_t* kept_days(LocalDatesTable& table) {
  if (!table.days) {
    // calloc: pages of zeros the system gives untouched, so that only the pages of the days a
    // run asks for take memory.
    table.days.reset(static_cast<uint32_t*>(std::calloc(kKeptDays, sizeof(uint32_t))));
    table.midnights_seen.reset(static_cast<uint32_t*>(std::calloc(kKeptDays, sizeof(uint32_t))));
    if (!table.midnights_seen) table.days.reset();
  }
  return table.days.get();
}

bool kept_day(int64_t days) { return days >= kFirstKeptDay && days <= kLastKeptDay; }

// A time of the table, or INT64_MIN for none.
int64_t stored_time(const uint32_t* array, int64_t days) {
  if (array == nullptr || !kept_day(days)) return std::numeric_limits<int64_t>::min();
  const uint32_t stored = array[days - kFirstKeptDay];
  return stored == 0 ? std::numeric_limits<int64_t>::min() : int64_t{static_cast<int32_t>(stored ^ kStoredSign)};
}

void store_time(uint32_t* array, int64_t days, int64_t time) {
  if (array == nullptr || !kept_day(days)) return;
  if (time > std::numeric_limits<int32_t>::min() && time <= std::numeric_limits<int32_t>::max()) {
    array[days - kFirstKeptDay] = static_cast<uint32_t>(static_cast<int32_t>(time)) ^ kStoredSign;
  }
}

// The midnight of day `days` from the host's local times: starting from a guessed offset, each
// try takes the offset found at the last one, as mktime does. A try whose offset gives back the
// same time is the midnight; two tries that send each other back lie on both sides of a change
// that skips the midnight. `day_before` is the midnight of the day before where it is known
// (INT64_MIN otherwise); `seen` a time already found to be this midnight (INT64_MIN for none).
bool midnight_by_offsets(LocalDatesTable& table, int64_t days, int64_t guess, int64_t day_before,
                         int64_t seen, int64_t& midnight) {
  const int64_t wall = days * kSecondsPerDay;
  int64_t time = seen != std::numeric_limits<int64_t>::min() ? seen : wall - guess;
  Offset at = seen != std::numeric_limits<int64_t>::min() ? Offset{wall - seen, false, true} : offset_at(time);
  for (int tries = 0; tries < 6 && at.known; ++tries) {
    const int64_t next = wall - at.seconds;
    if (next == time) {
      // A midnight that occurs twice has an earlier occurrence at a greater offset, in force a
      // day before at the latest (no zone has put its clocks back by more than a day). The
      // midnight of the day before, a day earlier at the same offset, tells that there is none.
      table.last_offset = at.seconds;
      midnight = time;
      if (day_before == time - kSecondsPerDay) return true;
      const Offset before = offset_at(time - kSecondsPerDay);
      if (!before.known) return true;
      if (before.seconds == at.seconds) {
        store_time(table.midnights_seen.get(), days - 1, time - kSecondsPerDay);
      } else if (before.seconds > at.seconds) {
        const int64_t earlier = wall - before.seconds;
        const Offset at_earlier = offset_at(earlier);
        if (at_earlier.known && at_earlier.seconds == before.seconds) midnight = earlier;
      }
      return true;
    }
    const Offset at_next = offset_at(next);
    if (!at_next.known) return false;
    if (wall - at_next.seconds == time) {
      // Skipped: the earlier of the two tries lies before the change, the later after it.
      const Offset& before_change = next < time ? at_next : at;
      const Offset& after_change = next < time ? at : at_next;
      if (after_change.seconds <= before_change.seconds) return false;
      const int64_t offset = before_change.dst && !after_change.dst ? after_change.seconds : before_change.seconds;
      midnight = wall - offset;
      return true;
    }
    time = next;
    at = at_next;
  }
  return false;
}

int64_t convert(LocalDates& dates, const uint32_t* kept, int64_t days) {
  use_zone(dates.zone);
  LocalDatesTable& table = *dates.table;
  const int64_t wall = days * kSecondsPerDay;
  constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
  // The offset of a neighbouring day is the likeliest one; else that of the last day converted.
  const int64_t day_before = stored_time(kept, days - 1);
  const int64_t day_after = stored_time(kept, days + 1);
  int64_t guess = table.last_offset;
  if (day_before != kNone) {
    guess = wall - kSecondsPerDay - day_before;
  } else if (day_after != kNone) {
    guess = wall + kSecondsPerDay - day_after;
  }
  const int64_t seen = kept != nullptr ? stored_time(table.midnights_seen.get(), days) : kNone;
  int64_t midnight = 0;
  if (midnight_by_offsets(table, days, guess, day_before, seen, midnight)) return midnight;
  return midnight_by_runtime(days);
}

}  // namespace

int64_t gregorian_day_number(int64_t year, int64_t month, int64_t day) { return days_from_civil(year, month, day); }

LocalDates::LocalDates() : LocalDates(host_zone_setting()) {}

LocalDates::LocalDates(std::string_view zone_name) : LocalDates(ZoneSetting{true, std::string(zone_name)}) {}

LocalDates::LocalDates(ZoneSetting setting)
    : zone(std::move(setting)), table(std::make_shared<LocalDatesTable>()) {
  // TZ may have been set anew since the zone in force was last put so.
  forget_zone_in_force();
}

int64_t local_midnight(LocalDates& dates, int64_t days) {
  // Days so far out that their seconds would near the 64-bit range: the C runtime's answer.
  constexpr int64_t kFarthestDay = int64_t{1} << 40;
  if (days < -kFarthestDay || days > kFarthestDay) {
    use_zone(dates.zone);
    return midnight_by_runtime(days);
  }
  // A day outside the table, or no memory for it: converted each time it is asked for.
  uint32_t* table = kept_day(days) ? kept_days(*dates.table) : nullptr;
  if (table == nullptr) return convert(dates, nullptr, days);
  uint32_t& kept = table[days - kFirstKeptDay];
  if (kept != 0) return static_cast<int32_t>(kept ^ kStoredSign);
  const int64_t midnight = convert(dates, table, days);
  store_time(table, days, midnight);
  return midnight;
}

int32_t local_midnight_to_time(LocalDates& dates, int64_t days) {
  // The midnight of a day outside the table lies days outside the 32-bit times, whatever the
  // zone's offset (the C runtime keeps offsets within a day).
  if (days < kFirstKeptDay || days > kLastKeptDay) return 0;
  const int64_t midnight = local_midnight(dates, days);
  if (midnight < std::numeric_limits<int32_t>::min() || midnight > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(midnight);
}

bool time_to_local(const LocalDates& dates, int64_t time, std::tm& local) {
  use_zone(dates.zone);
  return time_to_local(time, local);
}

std::string local_zone_abbreviation(const LocalDates& dates, int64_t time) {
  use_zone(dates.zone);
  return local_zone_abbreviation(time);
}

}  // namespace conv
