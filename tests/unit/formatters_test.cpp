// Date, telephone, name and day-number formatters.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "convcore/formatters.h"
#include "support/dates.h"
#include "unit/unit_support.h"

namespace {

using unit::TimeZone;

constexpr int32_t kDay = 86400;

// Seconds of 00:00 UTC of some days, worked out from the calendar.
constexpr int32_t k1993_06_15 = 740102400;
constexpr int32_t k1999_12_31 = 946598400;
constexpr int32_t k1905_01_01 = -2051222400;
constexpr int32_t k1992_02_29 = 699321600;
constexpr int32_t k1993_02_09 = 729216000;
constexpr int32_t k1993_02_28 = 730857600;
constexpr int32_t k1993_01_15 = 727056000;
constexpr int32_t k1901_12_14 = -2147472000;
constexpr int32_t k2038_01_19 = 2147472000;
constexpr int32_t k1980_01_01 = 315532800;
constexpr int32_t k1980_01_02 = 315619200;
constexpr int32_t k1981_01_01 = 347155200;
constexpr int32_t k1903_06_05 = -2100988800;
constexpr int32_t k2007_06_15 = 1181865600;
constexpr int32_t k1993_06_20 = 740534400;
constexpr int32_t k1993_07_04 = 741744000;
constexpr int32_t k1993_04_04 = 733881600;
constexpr int32_t k1993_04_05 = 733968000;
constexpr int32_t k1993_10_30 = 751939200;
constexpr int32_t k1993_10_31 = 752025600;

struct DateCase {
  std::string text;
  int32_t want;
};

// ---------------------------------------------------------------- date_to_time in UTC

TEST(DateToTime, StandardVariantInUtc) {
  TimeZone tz("UTC");
  conv::LocalDates dates;
  const std::vector<DateCase> cases = {
      {"00/00/00", 0},
      {"01/01/70", 0},
      {"01/02/70", kDay},
      {"12/31/99", k1999_12_31},
      {"06/15/93", k1993_06_15},
      {"01/01/05", k1905_01_01},
      {"02/29/92", k1992_02_29},
      {"03/01/92", k1992_02_29 + kDay},
      {"01/40/93", k1993_02_09},  // day 40 of January is 9 February
      {"01/99/93", 734313600},    // 9 April 1993
      {"03/00/93", k1993_02_28},  // day 0 is the last day of the month before
      {"00/15/93", k1993_01_15},  // month 0 adds no months
      {"01/15/93", k1993_01_15},
      {"6/15/93", k1903_06_05},   // read at 0, 3 and 6: "6", "5", "3"
      {" 6/15/93", k1993_06_15},  // leading white space before a number
      {"12/14/01", k1901_12_14},  // the first midnight that fits 32 bits
      {"12/13/01", 0},            // before 13 December 1901 20:45:52: no date
      {"01/19/138", k2038_01_19}, // year 1900 + 138, the last midnight that fits
      {"01/20/138", 0},
      {"", 0},       // month 0, day 0, year 1900: 31 December 1899 does not fit
      {"06/15", 0},  // year 1900
      {"01/01/80", k1980_01_01},
      {"00/00/80", k1980_01_01 - kDay},  // 31 December 1979
  };
  for (const auto& c : cases) EXPECT_EQ(conv::date_to_time(dates, c.text), c.want) << "\"" << c.text << "\"";
}

TEST(DateToTime, YearsFarOutsideTheRangeGiveNoDate) {
  TimeZone tz("UTC");
  conv::LocalDates dates;
  for (const char* text : {"01/01/9999999999", "01/01/-9999999999", "01/01/2147483647", "01/01/-2147483648",
                           "01/01/-2147485548", "12/31/99999",
                           // Years 101993 and 201970: far outside, not 1993 and 1970.
                           "01/01/100093", "01/01/200070"}) {
    EXPECT_EQ(conv::date_to_time(dates, text), 0) << text;
    EXPECT_EQ(conv::dashed_date_to_time(dates, text), 0) << text;
  }
}

TEST(DateToTime, ShortTextsAreReadSafely) {
  TimeZone tz("UTC");
  conv::LocalDates dates;
  // Missing positions read as no digits; nothing is read beyond the text.
  const int32_t jan_2_1907 = support::utc_midnight32(1907, 1, 2);
  EXPECT_EQ(conv::date_to_time(dates, "01/02/7"), jan_2_1907);  // year 7
  EXPECT_EQ(conv::date_to_time(dates, "01/02/07"), jan_2_1907);
  EXPECT_EQ(conv::date_to_time(dates, "1"), 0);  // month 1, day 0, year 1900
  EXPECT_EQ(conv::date_to_time_or_empty(dates, "0"), 0);
  // The bytes after a short text read as NUL, digit value -48: "93" is year 1993, month and day
  // 10 * -48 - 48 = -528, so no months are added and day - 1 = -529 days go back from 1 January.
  EXPECT_EQ(conv::yymmdd_to_time(dates, "93"), support::utc_midnight32(1993, 1, 1) - 529 * kDay);
  // Year 1900 - 528 = 1372 lies far outside the 32-bit times.
  EXPECT_EQ(conv::yymmdd_to_time(dates, ""), 0);
}

TEST(DateToTime, VariantsAndTheirEmptyDates) {
  TimeZone tz("UTC");
  conv::LocalDates dates;
  struct Case {
    std::string text;
    int32_t standard, or_empty, or_dos_epoch, dashed;
  };
  const std::vector<Case> cases = {
      {"00/00/00", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"06/15/93", k1993_06_15, k1993_06_15, k1993_06_15, k1993_06_15},
      {"01/01/80", k1980_01_01, k1980_01_01, 0, k1980_01_01},
      {"00/00/80", k1980_01_01 - kDay, k1980_01_01 - kDay, 0, k1980_01_01 - kDay},
      {"01/02/80", k1980_01_02, k1980_01_02, k1980_01_02, k1980_01_02},
      {"01/01/81", k1981_01_01, k1981_01_01, k1981_01_01, k1981_01_01},
      {"06-15-93", k1993_06_15, k1993_06_15, k1993_06_15, k1993_06_15},
      {"00-00-00", 0, 0, 0, 0},
      {"01-01-80", k1980_01_01, k1980_01_01, k1980_01_01, k1980_01_01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(conv::date_to_time(dates, c.text), c.standard);
    EXPECT_EQ(conv::date_to_time_or_empty(dates, c.text), c.or_empty);
    EXPECT_EQ(conv::date_to_time_or_dos_epoch(dates, c.text), c.or_dos_epoch);
    EXPECT_EQ(conv::dashed_date_to_time(dates, c.text), c.dashed);
  }
}

TEST(DateToTime, YymmddInUtc) {
  TimeZone tz("UTC");
  conv::LocalDates dates;
  const std::vector<DateCase> cases = {
      {"000000", 0},
      {"930615", k1993_06_15},
      {"700101", 0},
      {"700102", kDay},
      {"991231", k1999_12_31},
      {"920229", k1992_02_29},
      {"930140", k1993_02_09},
      {"93061:", k1993_06_20},  // ':' - '0' is 10: day 10 + 10
      {"9A0615", k2007_06_15},  // 'A' - '0' is 17: year 1900 + 90 + 17
      {"050101", k1905_01_01},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::yymmdd_to_time(dates, c.text), c.want) << "\"" << c.text << "\"";
}

// ---------------------------------------------------------------- a zone with daylight-saving time

TEST(DateToTime, LocalMidnightInNewYork) {
  TimeZone tz("America/New_York");
  conv::LocalDates dates;
  const int32_t edt = 4 * 3600, est = 5 * 3600;
  const std::vector<DateCase> cases = {
      {"07/04/93", k1993_07_04 + edt},
      {"06/15/93", k1993_06_15 + edt},
      {"01/15/93", k1993_01_15 + est},
      {"01/01/70", est},  // how far local midnight of 1 January 1970 follows 00:00 UTC
      {"12/31/99", k1999_12_31 + est},
      // Daylight-saving time began at 02:00 on 4 April 1993 and ended at 02:00 on 31 October.
      {"04/04/93", k1993_04_04 + est},
      {"04/05/93", k1993_04_05 + edt},
      {"10/30/93", k1993_10_30 + edt},
      {"10/31/93", k1993_10_31 + edt},
      {"00/00/00", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::date_to_time(dates, c.text), c.want) << "\"" << c.text << "\"";
  EXPECT_EQ(conv::date_to_time_or_empty(dates, "07/04/93"), k1993_07_04 + edt);
  EXPECT_EQ(conv::date_to_time_or_dos_epoch(dates, "01/15/93"), k1993_01_15 + est);
  EXPECT_EQ(conv::dashed_date_to_time(dates, "07-04-93"), k1993_07_04 + edt);
  EXPECT_EQ(conv::yymmdd_to_time(dates, "930704"), k1993_07_04 + edt);
  EXPECT_EQ(conv::yymmdd_to_time(dates, "930115"), k1993_01_15 + est);
  // Local midnight of 19 January 2038 is 05:00 UTC, past the 32-bit range.
  EXPECT_EQ(conv::date_to_time(dates, "01/19/138"), 0);
  EXPECT_EQ(conv::date_to_time(dates, "01/18/138"), k2038_01_19 - kDay + est);
}

TEST(LocalMidnight, DayCountsToTimes) {
  {
    TimeZone tz("UTC");
    conv::LocalDates dates;
    EXPECT_EQ(conv::local_midnight_to_time(dates, 0), 0);
    EXPECT_EQ(conv::local_midnight_to_time(dates, 1), kDay);
    EXPECT_EQ(conv::local_midnight_to_time(dates, 8566), k1993_06_15);
    EXPECT_EQ(conv::local_midnight_to_time(dates, 24855), 2147472000);
    EXPECT_EQ(conv::local_midnight_to_time(dates, 24856), 0);
    EXPECT_EQ(conv::local_midnight_to_time(dates, -24855), -2147472000);
    EXPECT_EQ(conv::local_midnight_to_time(dates, -24856), 0);
    EXPECT_EQ(conv::local_midnight_to_time(dates, int64_t{1} << 40), 0);
    EXPECT_EQ(conv::local_midnight_to_time(dates, -(int64_t{1} << 40)), 0);
  }
  {
    TimeZone tz("America/New_York");
    conv::LocalDates dates;
      EXPECT_EQ(conv::local_midnight_to_time(dates, 8566), k1993_06_15 + 4 * 3600);
    EXPECT_EQ(conv::local_midnight_to_time(dates, 8415), k1993_01_15 + 5 * 3600);
  }
}

TEST(LocalMidnight, KeptDaysDoNotStandInForOthers) {
  // Days 256 apart, 512 apart and a day before 1970 in turn, each twice: every one keeps its own
  // time, whichever was converted before it.
  TimeZone tz("UTC");
  conv::LocalDates dates;
  for (int round = 0; round < 2; ++round) {
    for (const int64_t days : {int64_t{8566}, int64_t{8566 + 256}, int64_t{8566 + 512}, int64_t{-1}}) {
      EXPECT_EQ(conv::local_midnight_to_time(dates, days), days * kDay) << days;
    }
  }
}

TEST(CivilDayNumber, DaysFromNineteenSeventy) {
  EXPECT_EQ(conv::civil_day_number(1970, 1, 1), 0);
  EXPECT_EQ(conv::civil_day_number(1970, 1, 2), 1);
  EXPECT_EQ(conv::civil_day_number(1993, 6, 15), 8566);
  EXPECT_EQ(conv::civil_day_number(1993, 1, 40), conv::civil_day_number(1993, 2, 9));
  EXPECT_EQ(conv::civil_day_number(1993, 3, 0), conv::civil_day_number(1993, 2, 28));
  EXPECT_EQ(conv::civil_day_number(1993, 0, 15), conv::civil_day_number(1993, 1, 15));
  EXPECT_EQ(conv::civil_day_number(1992, 3, 1), conv::civil_day_number(1992, 2, 29) + 1);
  EXPECT_EQ(conv::civil_day_number(1969, 12, 31), -1);
  EXPECT_EQ(conv::civil_day_number(1905, 1, 1), -23741);
  EXPECT_EQ(conv::civil_day_number(2000, 3, 1), 11017);
  EXPECT_EQ(conv::civil_day_number(1900, 1, 1), -25568);  // every fourth year a leap year, 1900 too
  EXPECT_EQ(conv::civil_day_number(1970, 13, 1), conv::civil_day_number(1971, 1, 1));
}

TEST(CalendarDate, DayCountsToGregorianDates) {
  struct Case {
    int64_t days;
    int64_t year;
    int month;
    int day;
  };
  const Case cases[] = {
      {0, 1970, 1, 1},        {1, 1970, 1, 2},        {-1, 1969, 12, 31},    {8566, 1993, 6, 15},
      {8585, 1993, 7, 4},     {3652, 1980, 1, 1},     {10956, 1999, 12, 31}, {10957, 2000, 1, 1},
      {11016, 2000, 2, 29},   {11017, 2000, 3, 1},    {24855, 2038, 1, 19},  {-24856, 1901, 12, 13},
      {-25508, 1900, 3, 1},   {-25509, 1900, 2, 28},  {47540, 2100, 2, 28},  {47541, 2100, 3, 1},
      {-719468, 0, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    const conv::CalendarDate date = conv::calendar_date(c.days);
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
  }
}

// ---------------------------------------------------------------- telephone numbers

TEST(FormatPhone, ScansTwelveBytes) {
  struct Case {
    std::string field, want;
  };
  const std::vector<Case> cases = {
      {"(555)123-4567", ""},  // the first 12 bytes hold 9 digits
      {std::string("555-1234\0\0\0\0", 12), "000-555-1234"},
      {"5551234567  ", "555-123-4567"},
      {"555-123-4567", "555-123-4567"},
      {"555 123 4567", "555-123-4567"},
      {std::string("555-1234\0" "890", 12), "555-123-4890"},  // digits after a NUL still count
      {std::string(12, '\0'), ""},
      {std::string("123456\0\0\0\0\0\0", 12), ""},
      {"12345678901 ", ""},
      {"123456789012", ""},
      {"5551234567 X9", "555-123-4567"},  // byte 13 is outside the scan
      {"55512  34   ", "000-555-1234"},
      {"5551234", "000-555-1234"},  // a shorter field reads on as zero bytes
      {"5551234567", "555-123-4567"},
      {"", ""},
      {"no digits!!!", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::format_phone(c.field), c.want) << "\"" << c.field << "\"";
}

TEST(FormatPhone, WholeTextVariant) {
  struct Case {
    std::string text, want;
  };
  const std::vector<Case> cases = {
      {"(555)123-4567", "555-123-4567"},
      {"Phone: 555 123 4567 ext", "555-123-4567"},
      {"555-1234", "000-555-1234"},
      {"1-800-555-1234", ""},
      {"", ""},
      {std::string("555\0" "1234567", 11), ""},  // stops at the NUL: three digits
      {std::string(40, '.') + "5" + std::string(40, ' ') + "551234567", "555-123-4567"},
      {"5551234567890", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::format_phone_whole(c.text), c.want) << "\"" << c.text << "\"";
}

TEST(FormatPhone, ParenthesisedForm) {
  struct Case {
    std::string text, want;
  };
  const std::vector<Case> cases = {
      {"(555)123-4567", "555-123-4567"},
      {"", ""},
      {"(", ""},
      {"(5", "5"},
      {"(55", "55"},
      {"(555", "555"},
      {"(555)", "555-"},
      {"ABCDEFG", "BCD-FG"},
      {"(555) 123-4567", "555- 123-4567"},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::format_paren_phone(c.text), c.want) << "\"" << c.text << "\"";
}

// ---------------------------------------------------------------- names

TEST(CapitalizeName, FirstAndAfterWhiteSpaceUpperRestLower) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"jOHN mac DONALD", "John Mac Donald"},
      {"o'brien-smith", "O'brien-smith"},
      {"  two  spaces", "  Two  Spaces"},
      {"", ""},
      {"a\tb\nc", "A\tB\nC"},
      {"x\vy\fz\rw", "X\vY\fZ\rW"},
      {"123abc DEF", "123abc Def"},
      {"MC_DONALD", "Mc_donald"},
      {"\xC9" "COLE", "\xC9" "cole"},  // bytes above 127 never change case
      {"a\xA0" "b", "A\xA0" "b"},      // 0xA0 is not white space
      {"ALL CAPS NAME", "All Caps Name"},
      {"z", "Z"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    conv::capitalize_name(s);
    EXPECT_EQ(s, c.want) << "\"" << c.in << "\"";
  }
}

TEST(UpperCase, AsciiLettersOnly) {
  std::string s = "abc Xyz 1\xE9z";
  conv::upper_case(s);
  EXPECT_EQ(s, "ABC XYZ 1\xE9Z");
}

TEST(LowerCase, AsciiLettersOnly) {
  EXPECT_EQ(conv::lower_cased("USERS.DAT"), "users.dat");
  EXPECT_EQ(conv::lower_cased("ROBOUSR1.DAT"), "robousr1.dat");
  EXPECT_EQ(conv::lower_cased("Ab@[`{Z\xC9"), "ab@[`{z\xC9");  // the bytes beside A-Z stay
}

// ---------------------------------------------------------------- day numbers

TEST(DayNumberToText, DaysSince1600) {
  struct Case {
    int32_t n;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, "00/00/00"},
      {143706, "06/15/93"},
      {143234, "02/29/92"},
      {109632, "03/01/00"},   // 1 March 1900, the first day of the calendar range
      {182680, "02/28/200"},  // 28 February 2100, the last
      {146097, "01/01/100"},  // 1 January 2000
      {146156, "02/29/100"},
      {146157, "03/01/100"},
      {146096, "12/31/99"},
      {145001, "12/31/96"},
      {135140, "01/01/70"},
      // Outside the calendar range without overflow: what the steps give.
      {1, "01/05/-300"},
      {-1, "01/03/-300"},
      {65535, "06/08/-121"},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::day_number_to_text(c.n), c.want) << c.n;
}

TEST(DayNumberToText, DaysSince1900) {
  struct Case {
    int32_t n;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, "00/00/00"},     {65535, "00/00/00"}, {34133, "06/15/93"},  {34000, "02/02/93"},
      {59, "03/01/00"},    {60, "03/02/00"},    {73107, "02/28/200"}, {36524, "01/01/100"},
      {65534, "06/05/179"}, {65536, "06/07/179"}, {365, "01/01/01"},   {1461, "01/02/04"},
      // 1 to 58 come out one day later than the calendar date.
      {1, "01/03/00"},     {30, "02/01/00"},     {58, "02/29/00"},
      {-1, "01/01/00"},  // outside the range without overflow: what the steps give
  };
  for (const auto& c : cases) EXPECT_EQ(conv::day_number_to_text_1900(c.n), c.want) << c.n;
}

// Day counts whose n x 100 or pre-offset sum leaves 32 bits: the steps are signed 32-bit
// arithmetic, so the products and sums wrap (computed unsigned, then converted).
TEST(DayNumberToText, LargeCountsWrapIn32Bits) {
  struct Case {
    int32_t n;
    std::string standard, since_1900;
  };
  const std::vector<Case> cases = {
      {21474837, "12/42949014/-59094", "12/42949012/-58794"},
      {INT32_MAX, "01/-2147483645/-300", "01/-2147483647/00"},
      {INT32_MIN, "01/-2147483644/-300", "01/-2147483646/00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conv::day_number_to_text(c.n), c.standard) << c.n;
    EXPECT_EQ(conv::day_number_to_text_1900(c.n), c.since_1900) << c.n;
  }
}

// A day count gives the local midnight of its text, whether or not the text is made: across the
// calendar range, at its edges, at the counts of no date and at counts whose day or year takes
// more than two characters.
TEST(DayNumberToTime, TimeOfTheDayText) {
  for (const char* zone : {"UTC", "America/New_York", "Australia/Lord_Howe"}) {
    TimeZone tz(zone);
    conv::LocalDates dates;
    std::vector<int32_t> counts = {0,      1,      -1,         58,     59,        60,       65534,
                                   65535,  65536,  109632,     146097, 182680,    21474837, INT32_MAX,
                                   INT32_MIN, -24856, 135140 + 24855, 135140 + 24856};
    for (int32_t n = 0; n <= 200000; n += 97) counts.push_back(n);
    for (const int32_t n : counts) {
      EXPECT_EQ(conv::day_number_to_time(dates, n), conv::date_to_time(dates, conv::day_number_to_text(n)))
          << zone << " " << n;
      EXPECT_EQ(conv::day_number_to_time_1900(dates, n), conv::date_to_time(dates, conv::day_number_to_text_1900(n)))
          << zone << " " << n;
    }
  }
}

// ---------------------------------------------------------------- stored floating-point totals

TEST(DoubleToLow32, TruncatesAndKeepsTheLow32Bits) {
  struct Case {
    double value;
    uint32_t want;
  };
  const std::vector<Case> cases = {
      {1536.9, 1536u},
      {0.0, 0u},
      {-0.0, 0u},
      {0.999, 0u},
      {-1.5, 0xffffffffu},  // truncated to -1
      {-0.5, 0u},
      {4294967295.0, 0xffffffffu},
      {4294967296.0, 0u},
      {4294967297.9, 1u},
      {-4294967297.0, 0xffffffffu},
      {1e18, 2808348672u},  // 10^18 mod 2^32
      {1099511627781.5, 5u},  // 2^40 + 5.5
      // No 64-bit integer: taken as 0 rather than anything undefined.
      {1e30, 0u},
      {-1e30, 0u},
      {std::numeric_limits<double>::infinity(), 0u},
      {-std::numeric_limits<double>::infinity(), 0u},
      {std::numeric_limits<double>::quiet_NaN(), 0u},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::double_to_low32(c.value), c.want) << c.value;
}

// Byte totals as stored: eight bytes, byte 0 first.
uint64_t stored_bytes(std::array<uint8_t, 8> bytes) {
  uint64_t bits = 0;
  for (std::size_t i = 8; i-- > 0;) bits = (bits << 8) | bytes[i];
  return bits;
}

uint64_t ieee_bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(Formatters, TotalsReadAsBasicOrIeeeDoubles) {
  struct Case {
    const char* what;
    uint64_t bits;
    uint32_t want;
  };
  const Case cases[] = {
      // BASIC doubles: byte 7 the exponent (bias 129), byte 6 bit 7 the sign, an implied 1.
      {"BASIC 0", stored_bytes({0, 0, 0, 0, 0, 0, 0, 0}), 0},
      {"BASIC 1", stored_bytes({0, 0, 0, 0, 0, 0, 0, 0x81}), 1},
      {"BASIC 1.5", stored_bytes({0, 0, 0, 0, 0, 0, 0x40, 0x81}), 1},
      {"BASIC 1024", stored_bytes({0, 0, 0, 0, 0, 0, 0, 0x8B}), 1024},
      {"BASIC 1048576", stored_bytes({0, 0, 0, 0, 0, 0, 0, 0x95}), 1048576},
      {"BASIC 123456", stored_bytes({0, 0, 0, 0, 0, 0x20, 0x71, 0x91}), 123456},
      {"BASIC 2^32 + 5", stored_bytes({0, 0, 0x80, 0x02, 0, 0, 0, 0xA1}), 5},
      {"BASIC 3.5e9", stored_bytes({0, 0, 0, 0, 0xC3, 0x9D, 0x50, 0xA0}), 3500000000u},
      {"BASIC largest exponent", stored_bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xB5}), 0xFFFFFFFFu},
      // Outside the BASIC reading: a negative BASIC value, values below 1, exponents too large.
      {"BASIC -1", stored_bytes({0, 0, 0, 0, 0, 0, 0x80, 0x81}), 0},
      {"BASIC 0.5", stored_bytes({0, 0, 0, 0, 0, 0, 0, 0x80}), 0},
      {"exponent 0xB6", stored_bytes({0, 0, 0, 0, 0, 0, 0, 0xB6}), 0},
      // IEEE doubles keep their reading.
      {"IEEE 1536.9", ieee_bits(1536.9), 1536},
      {"IEEE 1048576", ieee_bits(1048576.0), 1048576},
      {"IEEE 5e9", ieee_bits(5e9), 705032704u},
      {"IEEE -3", ieee_bits(-3.0), 0xFFFFFFFDu},
      {"IEEE NaN", ieee_bits(std::numeric_limits<double>::quiet_NaN()), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(conv::ieee_or_basic_total(c.bits), c.want) << c.what;
}

}  // namespace
