// A time zone's history read from its compiled zone file (the TZif form of the IANA time-zone
// database, as zic writes it into /usr/share/zoneinfo), and the conversions between UTC and
// local time by it. The Windows programs convert dates with it, from the zone files that ship
// beside them; POSIX hosts keep their C library's own conversion. No host calls: the caller
// reads the file. Compiled as C++17 (the POSIX rule of the file's end is read by the date
// library's ptz.h, which needs it), so this header stays within C++17.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace conv::zone {

struct LocalType {
  int32_t offset = 0;  // seconds east of UTC
  bool dst = false;
  std::string abbreviation;  // "EST", "CEST", "UTC"
};

struct Rules {
  std::vector<int64_t> transitions;   // UTC seconds, ascending
  std::vector<uint8_t> type_after;    // the local type from each transition on
  std::vector<LocalType> types;
  uint8_t type_before_first = 0;      // the type of the times before the first transition
  std::string footer;                 // the POSIX TZ rule for times after the last transition
  std::shared_ptr<const void> footer_rule;  // that rule as read, none when there is none
};

// Reads a compiled zone file (version 1 to 4); false when the bytes are no such file.
bool read_zone_file(const uint8_t* data, std::size_t size, Rules& rules);

// Rules for a POSIX TZ text such as "EST5EDT,M3.2.0,M11.1.0" or "CET-1CEST,M3.5.0,M10.5.0/3";
// false when the text is not of that form.
bool read_posix_rule(const std::string& text, Rules& rules);

// The UTC offset and daylight-saving flag at a UTC time.
LocalType type_at(const Rules& rules, int64_t utc);

// Local seconds (the local calendar date and time counted as if it were UTC) to UTC seconds, as
// the GNU C library's mktime does with tm_isdst -1: a local time that is skipped by a change of
// offset (a spring-forward gap) counts with the offset before the change, so 02:30 in a gap
// from 02:00 to 03:00 is 03:30, except where only the time before the change is daylight-saving
// time (then the offset after); a local time that occurs twice counts as its first occurrence.
int64_t local_to_utc(const Rules& rules, int64_t local_seconds);

}  // namespace conv::zone
