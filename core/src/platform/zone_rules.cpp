// Reads compiled zone files and converts by them; see zone_rules.h. The rule after the file's
// last transition is the POSIX TZ text of its footer, read and applied by Howard Hinnant's date
// library (date/ptz.h, header-only).
#include "convcore/zone_rules.h"

#include <date/ptz.h>

#include <algorithm>
#include <chrono>
#include <exception>

namespace conv::zone {

namespace {

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

int64_t be64_signed(const uint8_t* p) {
  const uint64_t value = (uint64_t{be32(p)} << 32) | uint64_t{be32(p + 4)};
  return static_cast<int64_t>(value);  // two's complement, as the file stores it
}

int32_t be32_signed(const uint8_t* p) { return static_cast<int32_t>(be32(p)); }

struct Counts {
  uint32_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

bool read_header(const uint8_t* data, std::size_t size, std::size_t at, Counts& counts, char& version) {
  if (size < at || size - at < 44) return false;
  const uint8_t* p = data + at;
  if (p[0] != 'T' || p[1] != 'Z' || p[2] != 'i' || p[3] != 'f') return false;
  version = static_cast<char>(p[4]);
  counts.isut = be32(p + 20);
  counts.isstd = be32(p + 24);
  counts.leap = be32(p + 28);
  counts.time = be32(p + 32);
  counts.type = be32(p + 36);
  counts.chars = be32(p + 40);
  // The counts zic can write; anything larger is no zone file (and keeps the sums below small).
  return counts.type >= 1 && counts.type <= 256 && counts.time <= 100000 && counts.leap <= 100000 &&
         counts.chars <= 100000 && counts.isut <= 256 && counts.isstd <= 256;
}

// The size of a data block whose transition times take `time_size` bytes.
uint64_t block_size(const Counts& c, uint64_t time_size) {
  return uint64_t{c.time} * time_size + c.time + uint64_t{c.type} * 6 + c.chars +
         uint64_t{c.leap} * (time_size + 4) + c.isstd + c.isut;
}

const Posix::time_zone* footer_of(const Rules& rules) {
  return static_cast<const Posix::time_zone*>(rules.footer_rule.get());
}

bool parse_footer(const std::string& text, Rules& rules) {
  if (text.empty()) return false;
  try {
    rules.footer_rule = std::make_shared<const Posix::time_zone>(text);
  } catch (const std::exception&) {
    rules.footer_rule.reset();
    return false;
  }
  rules.footer = text;
  return true;
}

LocalType footer_type_at(const Rules& rules, int64_t utc) {
  const date::sys_info info = footer_of(rules)->get_info(date::sys_seconds{std::chrono::seconds{utc}});
  // A rule without its dates of change (no ',') never has daylight-saving time, whatever the
  // library leaves in `save` then.
  const bool has_changes = rules.footer.find(',') != std::string::npos;
  return LocalType{static_cast<int32_t>(info.offset.count()), has_changes && info.save.count() != 0,
                   info.abbrev};
}

}  // namespace

bool read_zone_file(const uint8_t* data, std::size_t size, Rules& rules) {
  rules = Rules{};
  Counts counts;
  char version = 0;
  if (!read_header(data, size, 0, counts, version)) return false;
  std::size_t at = 44;
  uint64_t time_size = 4;
  if (version >= '2') {
    // The version 1 block is for old readers; the 64-bit block after it is the one to read.
    const uint64_t skip = block_size(counts, 4);
    if (skip > size - at) return false;
    at += static_cast<std::size_t>(skip);
    if (!read_header(data, size, at, counts, version)) return false;
    at += 44;
    time_size = 8;
  }
  const uint64_t need = block_size(counts, time_size);
  if (need > size - at) return false;
  const uint8_t* p = data + at;
  rules.transitions.resize(counts.time);
  for (uint32_t i = 0; i < counts.time; ++i) {
    rules.transitions[i] = time_size == 8 ? be64_signed(p + i * 8) : be32_signed(p + i * 4);
  }
  p += uint64_t{counts.time} * time_size;
  rules.type_after.assign(p, p + counts.time);
  p += counts.time;
  rules.types.resize(counts.type);
  const uint8_t* designations = p + uint64_t{counts.type} * 6;
  for (uint32_t i = 0; i < counts.type; ++i) {
    rules.types[i] = LocalType{be32_signed(p + i * 6), p[i * 6 + 4] != 0, {}};
    // The abbreviation: a NUL-terminated text among the designation bytes.
    for (uint32_t k = p[i * 6 + 5]; k < counts.chars && designations[k] != 0; ++k) {
      rules.types[i].abbreviation += static_cast<char>(designations[k]);
    }
  }
  for (uint8_t type : rules.type_after) {
    if (type >= counts.type) return false;
  }
  for (std::size_t i = 1; i < rules.transitions.size(); ++i) {
    if (rules.transitions[i] <= rules.transitions[i - 1]) return false;
  }
  // Before the first transition: the first standard-time type, as the GNU C library takes it
  // (the first type when every type is daylight-saving time).
  for (uint32_t i = 0; i < counts.type; ++i) {
    if (!rules.types[i].dst) {
      rules.type_before_first = static_cast<uint8_t>(i);
      break;
    }
  }
  if (time_size == 8) {
    const std::size_t footer_at = at + static_cast<std::size_t>(need);
    if (footer_at < size && data[footer_at] == '\n') {
      const auto* begin = data + footer_at + 1;
      const auto* end = std::find(begin, data + size, static_cast<uint8_t>('\n'));
      if (end != data + size) parse_footer(std::string(begin, end), rules);
    }
  }
  return true;
}

bool read_posix_rule(const std::string& text, Rules& rules) {
  rules = Rules{};
  if (!parse_footer(text, rules)) return false;
  const LocalType now = footer_type_at(rules, 0);
  rules.types.push_back(now);
  return true;
}

LocalType type_at(const Rules& rules, int64_t utc) {
  const auto after = std::upper_bound(rules.transitions.begin(), rules.transitions.end(), utc);
  const Posix::time_zone* footer = footer_of(rules);
  if (after == rules.transitions.begin()) {
    if (rules.transitions.empty() && footer != nullptr) return footer_type_at(rules, utc);
    return rules.types[rules.type_before_first];
  }
  if (after == rules.transitions.end() && footer != nullptr) return footer_type_at(rules, utc);
  return rules.types[rules.type_after[static_cast<std::size_t>(after - rules.transitions.begin()) - 1]];
}

int64_t local_to_utc(const Rules& rules, int64_t local_seconds) {
  // No zone is more than a day away from UTC; the changes of offset near the local time lie in
  // these two days either side of it.
  constexpr int64_t kWindow = 2 * 86400;
  const Posix::time_zone* footer = footer_of(rules);
  const bool past_table = rules.transitions.empty() || local_seconds - kWindow > rules.transitions.back();
  if (footer != nullptr && past_table) {
    const date::local_info info =
        footer->get_info(date::local_seconds{std::chrono::seconds{local_seconds}});
    // Unique, skipped (first: the offset before the gap) or repeated (first: its first occurrence).
    if (info.result == date::local_info::nonexistent && info.first.save.count() != 0 &&
        info.second.save.count() == 0) {
      return local_seconds - info.second.offset.count();
    }
    return local_seconds - info.first.offset.count();
  }
  // The offsets in force around the local time: before the window and after each change in it.
  const int64_t from = local_seconds - kWindow;
  const int64_t to = local_seconds + kWindow;
  int64_t best = 0;
  bool found = false;
  auto consider = [&](int32_t offset) {
    const int64_t utc = local_seconds - offset;
    if (type_at(rules, utc).offset == offset && (!found || utc < best)) {
      best = utc;
      found = true;
    }
  };
  consider(type_at(rules, from).offset);
  auto first = std::upper_bound(rules.transitions.begin(), rules.transitions.end(), from);
  auto last = std::upper_bound(rules.transitions.begin(), rules.transitions.end(), to);
  for (auto it = first; it != last; ++it) consider(type_at(rules, *it).offset);
  if (found) return best;
  // Skipped: the local time lies in the gap a change opens. It counts with the offset before
  // the change, which gives a time after it; where only the time before the change falls in
  // daylight-saving time (a change from summer time to a later standard time), mktime prefers
  // that one, so it counts with the offset after.
  for (auto it = first; it != last; ++it) {
    const LocalType before = type_at(rules, *it - 1);
    const LocalType after = type_at(rules, *it);
    if (after.offset > before.offset && local_seconds >= *it + before.offset &&
        local_seconds < *it + after.offset) {
      return local_seconds - (before.dst && !after.dst ? after.offset : before.offset);
    }
  }
  return local_seconds - type_at(rules, local_seconds).offset;
}

}  // namespace conv::zone
