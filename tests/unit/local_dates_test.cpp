// The local midnights of a run as a value of its own: each value keeps the zone it was made in,
// a midnight the zone skips or repeats has one answer whatever was converted before it, and the
// conversion from the zone's offsets gives the C library's midnight on every day it has one.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convcore/formatters.h"
#include "convcore/local_dates.h"
#include "convcore/zone_rules.h"
#include "unit/unit_support.h"

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kHour = 3600;

int64_t day_of(int year, int month, int day) { return conv::civil_day_number(year, month, day); }

TEST(LocalDates, TwoValuesOfTwoZonesEachKeepTheirOwn) {
  unit::TimeZone restore("UTC");  // the values put their zones in force; TZ comes back after
  conv::LocalDates new_york("America/New_York");
  conv::LocalDates berlin("Europe/Berlin");
  const int64_t winter = day_of(1996, 1, 15), summer = day_of(1996, 7, 15);
  for (int round = 0; round < 2; ++round) {  // converted, then kept
    EXPECT_EQ(conv::local_midnight_to_time(new_york, winter), winter * kDay + 5 * kHour);
    EXPECT_EQ(conv::local_midnight_to_time(berlin, winter), winter * kDay - 1 * kHour);
    EXPECT_EQ(conv::local_midnight_to_time(new_york, summer), summer * kDay + 4 * kHour);
    EXPECT_EQ(conv::local_midnight_to_time(berlin, summer), summer * kDay - 2 * kHour);
  }
  // A value made under TZ reads it once: a later change of TZ leaves its answers as they were.
  {
    unit::TimeZone tokyo_zone("Asia/Tokyo");
    conv::LocalDates tokyo;
    unit::TimeZone later("America/Chicago");
    EXPECT_EQ(conv::local_midnight_to_time(tokyo, winter), winter * kDay - 9 * kHour);
    conv::LocalDates chicago;
    EXPECT_EQ(conv::local_midnight_to_time(chicago, winter), winter * kDay + 6 * kHour);
    EXPECT_EQ(conv::local_midnight_to_time(tokyo, winter + 1), (winter + 1) * kDay - 9 * kHour);
  }
  // The date texts take the value too.
  EXPECT_EQ(conv::date_to_time(new_york, "01/15/96"), winter * kDay + 5 * kHour);
  EXPECT_EQ(conv::date_to_time(berlin, "07/15/96"), summer * kDay - 2 * kHour);
}

// A skipped midnight is the instant the clocks were put forward to (the offset before the
// change); a repeated one is its first occurrence. Each holds whichever days were converted
// before it, in a value of its own or one that has converted others.
TEST(LocalDates, SkippedAndRepeatedMidnightsHaveOneAnswer) {
  unit::TimeZone restore("UTC");
  struct Case {
    const char* zone;
    int year, month, day;
    int64_t want;
  };
  const Case cases[] = {
      // Sao Paulo put its clocks from 00:00 to 01:00 (-03 to -02) on 4 November 2018.
      {"America/Sao_Paulo", 2018, 11, 4, day_of(2018, 11, 4) * kDay + 3 * kHour},
      // Lord Howe Island from 00:00 to 00:30 (+10 to +10:30) on 1 March 1981.
      {"Australia/Lord_Howe", 1981, 3, 1, day_of(1981, 3, 1) * kDay - 10 * kHour},
      // Havana put its clocks back from 01:00 to 00:00 (-04 to -05) on 4 November 2012.
      {"America/Havana", 2012, 11, 4, day_of(2012, 11, 4) * kDay + 4 * kHour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    const int64_t day = day_of(c.year, c.month, c.day);
    // Days before it in each season of the zone, the day before and after, and none.
    for (const int64_t before : {int64_t{-1}, day_of(1996, 1, 15), day_of(1996, 7, 15), day - 1, day + 1}) {
      conv::LocalDates dates(c.zone);
      if (before >= 0) (void)conv::local_midnight_to_time(dates, before);
      EXPECT_EQ(conv::local_midnight_to_time(dates, day), c.want) << before;
    }
  }
}

TEST(LocalDates, DaysOutsideTheThirtyTwoBitTimes) {
  unit::TimeZone restore("UTC");
  conv::LocalDates dates("America/New_York");
  EXPECT_EQ(conv::local_midnight_to_time(dates, int64_t{1} << 40), 0);
  EXPECT_EQ(conv::local_midnight_to_time(dates, -(int64_t{1} << 40)), 0);
  // Midnight of 19 January 2038 in New York is past the last 32-bit second: no date, while the
  // wide form still gives it.
  const int64_t last = day_of(2038, 1, 19);
  EXPECT_EQ(conv::local_midnight_to_time(dates, last), 0);
  EXPECT_EQ(conv::local_midnight(dates, last), last * kDay + 5 * kHour);
  EXPECT_EQ(conv::local_midnight(dates, day_of(2100, 7, 1)), day_of(2100, 7, 1) * kDay + 4 * kHour);
}

#ifndef _WIN32
std::vector<uint8_t> host_zone_file(const std::string& zone) {
  std::ifstream in("/usr/share/zoneinfo/" + zone, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every midnight from 1970 to 2040, the days visited in order and then scattered (so that the
// day before is known for some and not for others): the value gives what mktime gives with the
// days converted in order, and what the Windows build's zone rules give.
TEST(LocalDates, EveryMidnightAsTheCLibraryAndTheZoneRulesGiveIt) {
  const char* zones[] = {"UTC", "America/New_York", "Europe/Berlin", "America/Sao_Paulo",
                         "Australia/Lord_Howe", "America/Havana", "Pacific/Apia"};
  const int64_t first = day_of(1970, 1, 1), last = day_of(2040, 12, 31);
  const int64_t count = last - first + 1;
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    const std::vector<uint8_t> bytes = host_zone_file(zone);
    conv::zone::Rules rules;
    ASSERT_TRUE(conv::zone::read_zone_file(bytes.data(), bytes.size(), rules));
    unit::TimeZone tz(zone);
    std::vector<int64_t> by_mktime;
    for (int64_t day = first; day <= last; ++day) {
      const conv::CalendarDate date = conv::calendar_date(day);
      std::tm local{};
      local.tm_year = static_cast<int>(date.year - 1900);
      local.tm_mon = date.month - 1;
      local.tm_mday = date.day;
      local.tm_isdst = -1;
      by_mktime.push_back(static_cast<int64_t>(std::mktime(&local)));
    }
    conv::LocalDates in_order;
    conv::LocalDates scattered;
    int differences = 0;
    for (int64_t i = 0; i < count; ++i) {
      const int64_t day = first + i;
      const int64_t want = by_mktime[static_cast<std::size_t>(i)];
      const int64_t scattered_day = first + (i * 7919) % count;
      const int64_t got[] = {conv::local_midnight(in_order, day), conv::local_midnight(scattered, scattered_day),
                             conv::zone::local_to_utc(rules, day * kDay)};
      const int64_t scattered_want = by_mktime[static_cast<std::size_t>(scattered_day - first)];
      if ((got[0] != want || got[1] != scattered_want || got[2] != want) && ++differences <= 5) {
        ADD_FAILURE() << "day " << day << ": " << got[0] << " " << got[2] << " want " << want << "; day "
                      << scattered_day << ": " << got[1] << " want " << scattered_want;
      }
    }
    EXPECT_EQ(differences, 0);
  }
}
#endif

}  // namespace
