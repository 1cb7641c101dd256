/*
 * Chooses the time a conversion is judged by, either the system clock or a fixed number of seconds
 * from an environment variable, and supplies the texts that describe a fixed clock and the form
 * its setting must have.
 */
#include "convcore/run_clock.h"

#include <cstdio>
#include <cstdlib>

#include "convcore/formatters.h"
#include "convcore/platform.h"

namespace conv {

RunClock system_clock() { return RunClock{clock_now(), false}; }

std::optional<RunClock> clock_from_setting(const char* setting, int32_t system_now) {
  if (setting == nullptr || setting[0] == '\0') return RunClock{system_now, false};
  uint64_t seconds = 0;
  for (const char* c = setting; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    seconds = seconds * 10 + static_cast<uint64_t>(*c - '0');
    // Tested after every digit, so the 64-bit sum cannot overflow however long the setting is.
    if (seconds > UINT32_MAX) return std::nullopt;
  }
  // Values above 2147483647 wrap to negative: 4294967295 is kept as -1. The note casts back to
  // unsigned, so it shows the number that was set.
  return RunClock{static_cast<int32_t>(static_cast<uint32_t>(seconds)), true};
}

std::optional<RunClock> program_clock() {
  return clock_from_setting(std::getenv(kClockVariable), clock_now());
}

std::string clock_setting_note(const RunClock& clock) {
  const int64_t seconds = clock.now;
  // Rounds down for times before 1970 too: -1 gives day -1 and second 86399, which is 23:59:59.
  const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const int64_t of_day = seconds - days * 86400;
  const CalendarDate date = calendar_date(days);
  char when[64];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d UTC", static_cast<int>(date.year),
                static_cast<int>(date.month), static_cast<int>(date.day), static_cast<int>(of_day / 3600),
                static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
  return std::string("note: the clock is ") + kClockVariable + "=" +
         std::to_string(static_cast<uint32_t>(clock.now)) + " (" + when +
         "), not the system's: every date is judged from then. Unset " + kClockVariable +
         " for a real conversion.";
}

std::string clock_setting_rule_text() {
  return std::string(kClockVariable) +
         " must be seconds since 1970 in decimal digits only (at most 4294967295); unset it to run "
         "by the system clock";
}

}  // namespace conv
