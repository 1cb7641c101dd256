// The zone-file reader the Windows programs convert local dates with: on Linux it must give the
// C library's results from the same compiled zone files, every local midnight from 1800 to 2037;
// on every host the programs' conversion gives the zones' known history.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convcore/formatters.h"
#include "convcore/platform.h"
#include "convcore/zone_rules.h"
#include "unit/unit_support.h"

namespace {

constexpr int64_t kDay = 86400;

int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// Local midnights of the zones' history, each as UTC seconds.
struct Midnight {
  const char* zone;
  int year, month, day;
  int64_t utc_offset_hours_west;  // the offset in force at that midnight
};

const Midnight kHistory[] = {
    {"America/New_York", 1996, 3, 21, 5},   // standard time in March 1996
    {"America/New_York", 1996, 4, 8, 4},    // daylight-saving time from 7 April 1996
    {"America/New_York", 1975, 3, 1, 4},    // the year-round daylight-saving time of 1975
    {"America/New_York", 1966, 6, 15, 4},   // New York kept summer time before the federal rule
    {"America/New_York", 1945, 7, 1, 4},    // war time
    {"America/New_York", 2006, 3, 20, 5},   // DST began on 2 April in 2006
    {"America/New_York", 2007, 3, 20, 4},   // and on 11 March from 2007
    {"America/New_York", 2037, 11, 2, 5},
    {"Europe/Berlin", 1975, 7, 1, -1},      // no summer time in West Germany 1950-1979
    {"Europe/Berlin", 1980, 7, 1, -2},
    {"Europe/Berlin", 1947, 6, 1, -3},      // the "midsummer" time of 1947
    {"Europe/Berlin", 1996, 10, 26, -2},    // summer time ended on the last Sunday in October
    {"Europe/Berlin", 1995, 9, 30, -1},     // and on the last Sunday in September before 1996
    {"UTC", 1950, 1, 1, 0},
    {"UTC", 2038, 1, 18, 0},
};

TEST(ZoneHistory, LocalMidnightsFollowTheZonesHistory) {
  for (const Midnight& m : kHistory) {
    unit::TimeZone tz(m.zone);
    std::tm local{};
    local.tm_year = m.year - 1900;
    local.tm_mon = m.month - 1;
    local.tm_mday = m.day;
    local.tm_isdst = -1;
    const int64_t want = days_from_civil(m.year, m.month, m.day) * kDay + m.utc_offset_hours_west * 3600;
    EXPECT_EQ(static_cast<int64_t>(conv::local_to_time(local)), want)
        << m.zone << " " << m.year << "-" << m.month << "-" << m.day;
    std::tm back{};
    ASSERT_TRUE(conv::time_to_local(static_cast<std::time_t>(want), back));
    EXPECT_EQ(back.tm_year + 1900, m.year);
    EXPECT_EQ(back.tm_mon + 1, m.month);
    EXPECT_EQ(back.tm_mday, m.day);
    EXPECT_EQ(back.tm_hour, 0);
  }
}

TEST(ZoneHistory, PcboardDateInNewYork) {
  // The last call of 21 March 1996 is stored as local midnight, 05:00 UTC.
  unit::TimeZone tz("America/New_York");
  conv::LocalDates dates;
  EXPECT_EQ(conv::date_to_time(dates, "03/21/96"), 827384400);
  EXPECT_EQ(conv::local_zone_abbreviation(827384400), "EST");
  EXPECT_EQ(conv::local_zone_abbreviation(827384400 + 120 * kDay), "EDT");
}

TEST(ZoneHistory, AbbreviationsOfOtherZones) {
  {
    unit::TimeZone tz("UTC");
    EXPECT_EQ(conv::local_zone_abbreviation(0), "UTC");
  }
  unit::TimeZone tz("Europe/Berlin");
  EXPECT_EQ(conv::local_zone_abbreviation(827384400), "CET");
  EXPECT_EQ(conv::local_zone_abbreviation(827384400 + 120 * kDay), "CEST");
}

TEST(ZoneRules, RejectsWhatIsNoZoneFile) {
  conv::zone::Rules rules;
  const std::string junk = "TZif2 but far too short";
  EXPECT_FALSE(conv::zone::read_zone_file(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), rules));
  EXPECT_FALSE(conv::zone::read_zone_file(nullptr, 0, rules));
  EXPECT_FALSE(conv::zone::read_posix_rule("not a rule", rules));
}

TEST(ZoneRules, PosixRuleAlone) {
  conv::zone::Rules rules;
  ASSERT_TRUE(conv::zone::read_posix_rule("EST5EDT,M3.2.0,M11.1.0", rules));
  const int64_t july_2030 = days_from_civil(2030, 7, 1) * kDay;
  EXPECT_EQ(conv::zone::local_to_utc(rules, july_2030), july_2030 + 4 * 3600);
  // 02:30 on 10 March 2030 does not exist: it counts with the offset before the gap.
  const int64_t gap = days_from_civil(2030, 3, 10) * kDay + 2 * 3600 + 1800;
  EXPECT_EQ(conv::zone::local_to_utc(rules, gap), gap + 5 * 3600);
  // 01:30 on 3 November 2030 occurs twice: the first time, in daylight-saving time.
  const int64_t twice = days_from_civil(2030, 11, 3) * kDay + 3600 + 1800;
  EXPECT_EQ(conv::zone::local_to_utc(rules, twice), twice + 4 * 3600);
}

#ifndef _WIN32
// The host's zone files read by the reader against the C library's mktime and localtime, on
// every local midnight and 01:00 from 1800 to 2037.
std::vector<uint8_t> host_zone_file(const std::string& zone) {
  std::ifstream in("/usr/share/zoneinfo/" + zone, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ZoneRules, SameAsTheCLibraryOnEveryMidnight) {
  // The zones of the Windows comparison, and zones whose changes fall on midnight, skip a
  // day, move the standard offset or lie south of the equator.
  const char* zones[] = {"UTC", "America/New_York", "Europe/Berlin", "America/Sao_Paulo", "Pacific/Apia",
                         "Asia/Tehran", "America/Havana", "Europe/Lisbon", "Australia/Sydney",
                         "Africa/Casablanca", "America/St_Johns", "Asia/Kolkata",
                         // a change from summer time to a later standard time opens a gap
                         "Europe/Tallinn", "Asia/Hong_Kong"};
  const int64_t first = days_from_civil(1800, 1, 1), last = days_from_civil(2037, 12, 31);
  for (const char* zone : zones) {
    const std::vector<uint8_t> bytes = host_zone_file(zone);
    conv::zone::Rules rules;
    ASSERT_TRUE(conv::zone::read_zone_file(bytes.data(), bytes.size(), rules)) << zone;
    unit::TimeZone tz(zone);
    int differences = 0;
    for (int64_t day = first; day <= last; ++day) {
      for (const int hour : {0, 1}) {  // midnight, and 01:00 where a change at 00:00 moves it
        const std::time_t noon = static_cast<std::time_t>(day * kDay + 43200);
        std::tm local{};
        gmtime_r(&noon, &local);
        local.tm_hour = hour;
        local.tm_isdst = -1;
        const int64_t want = static_cast<int64_t>(std::mktime(&local));
        const int64_t got = conv::zone::local_to_utc(rules, day * kDay + hour * 3600);
        std::tm at{};
        const std::time_t t = static_cast<std::time_t>(got);
        localtime_r(&t, &at);
        const conv::zone::LocalType type = conv::zone::type_at(rules, got);
        if (got != want || type.offset != at.tm_gmtoff || type.dst != (at.tm_isdst > 0) ||
            type.abbreviation != at.tm_zone) {
          if (++differences <= 5) {
            ADD_FAILURE() << zone << " day " << day << " hour " << hour << ": " << got << " vs " << want << " offset " << type.offset << " vs " << at.tm_gmtoff << " dst " << type.dst << " vs " << at.tm_isdst;
          }
        }
      }
    }
    EXPECT_EQ(differences, 0) << zone;
  }
}
#endif

}  // namespace
