/*
 * Turns calendar dates into day counts and seconds and back with integer arithmetic alone, and
 * holds the clock the tests run at. SetClock keeps that time twice, in g_set_clock for now_utc()
 * and in the environment for programs started later, so both sides count from the same moment.
 * Only system_zone_midnight asks the C library about a time zone, for which it changes TZ for a
 * while.
 */
#include "support/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "convcore/run_clock.h"

namespace support {

int64_t days_from_civil(int year, int month, int day) {
  int64_t y = year;
  const int64_t m = month;
  const int64_t d = day;
  // Years are counted from 1 March, so that a leap day comes last and shifts no later month;
  // January and February belong to the year before.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year: 1 March gives 0, 1 January gives 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term holds day 146096 of an era in
  // year 399: 145999 / 365, where 146000 would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m),
                   static_cast<int>(d)};
}

int64_t utc_midnight(int year, int month, int day) {
  return days_from_civil(year, month, day) * 86400;
}

int32_t utc_midnight32(int year, int month, int day) {
  const int64_t t = utc_midnight(year, month, day);
  if (t < INT32_MIN || t > INT32_MAX) {
    ADD_FAILURE() << year << "-" << month << "-" << day << " does not fit a 32-bit time";
    return 0;
  }
  return static_cast<int32_t>(t);
}

namespace {

std::optional<int64_t> g_set_clock;

#ifdef _WIN32
void set_variable(const char* name, const char* value) { _putenv_s(name, value); }
void unset_variable(const char* name) { _putenv_s(name, ""); }
#else
void set_variable(const char* name, const char* value) { ::setenv(name, value, 1); }
void unset_variable(const char* name) { ::unsetenv(name); }
#endif

}  // namespace

// The earlier setting is saved before the body replaces it, so nested objects must end in reverse
// order.
SetClock::SetClock(int64_t now) : saved_(g_set_clock) {
  g_set_clock = now;
  set_variable(conv::kClockVariable, std::to_string(now).c_str());
}

SetClock::~SetClock() {
  g_set_clock = saved_;
  if (saved_) {
    set_variable(conv::kClockVariable, std::to_string(*saved_).c_str());
  } else {
    unset_variable(conv::kClockVariable);
  }
}

std::optional<int64_t> set_clock() { return g_set_clock; }

int64_t now_utc() { return g_set_clock ? *g_set_clock : static_cast<int64_t>(std::time(nullptr)); }

int64_t days_limit_taking(int year, int month, int day, int64_t spare) {
  return (now_utc() - utc_midnight(year, month, day)) / 86400 + spare;
}

CivilDate today_utc() {
  const int64_t now = now_utc();
  // Rounds down before 1970 too: -1 gives day -1, 31 December 1969, where plain division would
  // give day 0.
  return civil_from_days((now >= 0 ? now : now - 86399) / 86400);
}

namespace {

#ifdef _WIN32
void set_tz(const char* zone) { _putenv_s("TZ", zone); }
void unset_tz() { _putenv_s("TZ", ""); }
void reread_tz() { _tzset(); }
#else
void set_tz(const char* zone) { ::setenv("TZ", zone, 1); }
void unset_tz() { ::unsetenv("TZ"); }
void reread_tz() { ::tzset(); }
#endif

}  // namespace

int64_t system_zone_midnight(int year, int month, int day) {
  std::optional<std::string> saved;
  // Copied, because changing TZ may invalidate the pointer from getenv.
  if (const char* tz = std::getenv("TZ")) saved = tz;
  unset_tz();
  reread_tz();
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  // Leaves it to mktime whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  const int64_t time = std::mktime(&local);
  if (saved) {
    set_tz(saved->c_str());
  } else {
    unset_tz();
  }
  reread_tz();
  return time;
}

CivilDate utc_days_ago(int64_t days) {
  const int64_t now = now_utc();
  return civil_from_days((now >= 0 ? now : now - 86399) / 86400 - days);
}

}  // namespace support
