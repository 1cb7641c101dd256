// The clock a run goes by: the system clock, or a time the setting RCONV_NOW gives, so that the
// end-to-end tests can run a program at a moment of their choosing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace conv {

inline constexpr const char* kClockVariable = "RCONV_NOW";

// The run's "now": the inactivity cut-off, the layout choice and the fit check's plausible dates
// all count from it.
struct RunClock {
  int32_t now = 0;
  // The setting gave it: the run says so on standard error.
  bool from_setting = false;
};

// The system clock, as a run takes it.
RunClock system_clock();

// What a value of RCONV_NOW (nullptr: unset) makes of the clock. Unset or empty: the system's
// `system_now`. Decimal digits only (no sign, blank or other character), at most 4294967295:
// that many seconds since 1970 UTC as a 32-bit time, wrapped past 2038 as the system clock is.
// Anything else: nullopt.
std::optional<RunClock> clock_from_setting(const char* setting, int32_t system_now);

// The clock a program runs by: clock_from_setting with RCONV_NOW and the system clock.
std::optional<RunClock> program_clock();

// The note for standard error of a run whose clock the setting gave, one line without a line end.
std::string clock_setting_note(const RunClock& clock);
// The rule a refused value breaks, for the message that ends the run; the value is not repeated.
std::string clock_setting_rule_text();

}  // namespace conv
