// Telephone texts and what the formatter that scans the first 12 bytes of a field makes of them:
// ten digits give NNN-NNN-NNNN, seven "000-" and NNN-NNNN, any other number of digits the empty
// text. The converters that format their numbers so run these cases, each adding its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace support {

struct PhoneScanCase {
  std::string what;
  std::string text;
  std::string expected;
};

// The cases whose text fits a field of `width` characters (at most 14).
inline std::vector<PhoneScanCase> phone_scan_cases(std::size_t width) {
  const std::vector<PhoneScanCase> all = {
      {"ten digits", "5551234567", "555-123-4567"},
      {"slash and hyphen", "212/555-1234", "212-555-1234"},
      {"parenthesis and blank: eight digits in 12 bytes", "(212) 555-1234", ""},
      {"seven digits", "555-1234", "000-555-1234"},
      {"eleven digits", "15551234567", ""},
      {"ten digits in the first 12 of 14", "555-123-4567XY", "555-123-4567"},
      {"digits after byte 12 do not count", "555-1234    99", "000-555-1234"},
      {"empty", "", ""},
  };
  std::vector<PhoneScanCase> fitting;
  for (const PhoneScanCase& c : all) {
    if (c.text.size() <= width) fitting.push_back(c);
  }
  return fitting;
}

}  // namespace support
