// The clock a program runs by: the system's, or the one the clock setting gives in digits.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convcore/run_clock.h"

namespace {

constexpr int32_t kSystemNow = 1800000000;

TEST(RunClock, TheSettingGivesTheTimeInDigitsOnly) {
  const struct {
    const char* setting;
    std::optional<int32_t> now;  // nullopt: refused
    bool from_setting;
  } cases[] = {
      {nullptr, kSystemNow, false},
      {"", kSystemNow, false},
      {"0", 0, true},
      {"1782907200", 1782907200, true},
      {"0001782907200", 1782907200, true},  // leading zeros are digits too
      {"2147483647", INT32_MAX, true},
      {"2147483648", INT32_MIN, true},      // past 2038, wrapped as the system clock is
      {"4294967295", -1, true},
      {"4294967296", std::nullopt, false},
      {"99999999999999999999999", std::nullopt, false},
      {"-1", std::nullopt, false},
      {"+5", std::nullopt, false},
      {" 5", std::nullopt, false},
      {"5 ", std::nullopt, false},
      {"17829e5", std::nullopt, false},
      {"0x10", std::nullopt, false},
      {"2026-07-01", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
    const std::optional<conv::RunClock> clock = conv::clock_from_setting(c.setting, kSystemNow);
    ASSERT_EQ(clock.has_value(), c.now.has_value());
    if (!clock) continue;
    EXPECT_EQ(clock->now, *c.now);
    EXPECT_EQ(clock->from_setting, c.from_setting);
  }
}

TEST(RunClock, TheNoteNamesTheSettingAndItsMoment) {
  EXPECT_EQ(conv::clock_setting_note({1782907200, true}),
            "note: the clock is RCONV_NOW=1782907200 (2026-07-01 12:00:00 UTC), not the system's: "
            "every date is judged from then. Unset RCONV_NOW for a real conversion.");
  EXPECT_EQ(conv::clock_setting_note({-1, true}),
            "note: the clock is RCONV_NOW=4294967295 (1969-12-31 23:59:59 UTC), not the system's: "
            "every date is judged from then. Unset RCONV_NOW for a real conversion.");
}

}  // namespace
