// The host layer in WebAssembly (emscripten), beside platform_posix.cpp, whose files, paths and
// keyboard wait it shares: the console, the zone rules and the random source differ there.
//
// - The console is never a terminal: the page or script hands the module its input as a stream
//   and takes the output as bytes, so no clear-screen bytes are written and a piped Enter counts.
// - time_t has 32 bits, so mktime cannot tell a date outside 1901-2038 from one inside it, and
//   the runtime's own zone is the JavaScript engine's, deaf to TZ. Local times are therefore
//   converted here: the calendar by day arithmetic, in 64 bits, and the zone's offset from UTC at
//   an instant asked of the engine's Intl time-zone data, for the zone named by TZ (an IANA name
//   such as "America/New_York"), or the engine's own zone when TZ is unset or empty.
// - The random source is getentropy (getrandom does not link there).
#if defined(__EMSCRIPTEN__)

#include <emscripten.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "convcore/civil_calendar.h"
#include "convcore/platform.h"
#include "platform_host.h"

// Seconds to add to UTC for the local time at `utc_seconds` in the zone named `zone` ("" is the
// engine's own zone; a name the engine does not know counts as UTC, as the C library takes it).
// One formatter per zone is kept: making one costs far more than using it.
// clang-format off
EM_JS(double, web_zone_offset, (const char* zone, double utc_seconds), {
  var name = zone ? UTF8ToString(zone) : "";
  var formats = Module.zoneFormats || (Module.zoneFormats = {});
  var format = formats[name];
  if (!format) {
    var options = {hourCycle: "h23", year: "numeric", month: "numeric", day: "numeric",
                   hour: "numeric", minute: "numeric", second: "numeric"};
    if (name) options.timeZone = name;
    try {
      format = new Intl.DateTimeFormat("en-US", options);
    } catch (e) {
      options.timeZone = "UTC";
      format = new Intl.DateTimeFormat("en-US", options);
    }
    formats[name] = format;
  }
  // "7/4/1999, 13:05:09": month, day, year, hour, minute, second (format is some three times
  // cheaper than formatToParts).
  var at = new Date(utc_seconds * 1000);
  var fields = format.format(at).match(/[0-9]+/g);
  var local = new Date(0);
  local.setUTCFullYear(Number(fields[2]), Number(fields[0]) - 1, Number(fields[1]));
  local.setUTCHours(Number(fields[3]), Number(fields[4]), Number(fields[5]), 0);
  return (local.getTime() - at.getTime()) / 1000;
});
// clang-format on

namespace conv {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Instants the engine's dates reach (some 270,000 years each way); beyond them UTC is used.
constexpr int64_t kEngineLimit = int64_t{8'000'000'000'000};

const char* zone_name() {
  const char* zone = std::getenv("TZ");
  return zone != nullptr ? zone : "";
}

int64_t zone_offset(int64_t utc) {
  if (utc < -kEngineLimit || utc > kEngineLimit) return 0;
  return static_cast<int64_t>(web_zone_offset(zone_name(), static_cast<double>(utc)));
}

// The fields of local time `wall` (seconds from 1970 with no zone) at offset `offset`; daylight-
// saving time is an offset above the smaller of the year's January and July offsets, which are
// kept for the last year asked (and its zone).
void fill_local(int64_t wall, int64_t offset, std::tm& local) {
  civil_from_seconds(wall, local);
  struct StandardOffset {
    std::string zone;
    int64_t year = 0;
    int64_t offset = 0;
    bool known = false;
  };
  static StandardOffset standard;
  const int64_t year = int64_t{local.tm_year} + 1900;
  if (!standard.known || standard.year != year || standard.zone != zone_name()) {
    const int64_t january = zone_offset(days_from_civil(year, 1, 1) * kSecondsPerDay);
    const int64_t july = zone_offset(days_from_civil(year, 7, 1) * kSecondsPerDay);
    standard = StandardOffset{zone_name(), year, january < july ? january : july, true};
  }
  local.tm_isdst = offset > standard.offset ? 1 : 0;
}

}  // namespace

namespace host {

bool stdout_is_terminal() { return false; }

// The instant whose local time is `local`, as mktime finds it with tm_isdst -1: the offset in
// force a day before and a day after tell whether a change of offset lies near. Where the local
// time occurs twice (the clocks were put back), the earlier instant is taken; where it does not
// occur (the clocks were put forward), it is read with the offset before the change, so that it
// lands as far after the change as it lies after the last time before it, as mktime does.
int64_t local_to_time(std::tm& local) {
  const int64_t wall = days_from_civil(int64_t{local.tm_year} + 1900, int64_t{local.tm_mon} + 1,
                                       local.tm_mday) *
                           kSecondsPerDay +
                       int64_t{local.tm_hour} * 3600 + int64_t{local.tm_min} * 60 + local.tm_sec;
  const int64_t before = zone_offset(wall - kSecondsPerDay);
  const int64_t after = zone_offset(wall + kSecondsPerDay);
  int64_t time = wall - before;
  if (before != after) {
    const bool before_holds = zone_offset(wall - before) == before;
    const bool after_holds = zone_offset(wall - after) == after;
    if (!before_holds && after_holds) time = wall - after;
    const int64_t offset = zone_offset(time);
    fill_local(time + offset, offset, local);
  } else {
    fill_local(wall, before, local);
  }
  return time;
}

}  // namespace host

bool time_to_local(int64_t time, std::tm& local) {
  const int64_t offset = zone_offset(time);
  fill_local(time + offset, offset, local);
  return true;
}

// The browser gives offsets, not the zone's abbreviations.
std::string local_zone_abbreviation(int64_t) { return {}; }

bool os_random_bytes(uint8_t* data, std::size_t size) {
  // getentropy gives at most 256 bytes a call.
  while (size > 0) {
    const std::size_t chunk = size > 256 ? 256 : size;
    if (::getentropy(data, chunk) != 0) return false;
    data += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace conv

#endif
