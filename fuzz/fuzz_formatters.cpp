// The text and date conversions of convcore/formatters.h from arbitrary bytes: byte 0 picks the
// conversion, the rest is its text, or its number in little-endian bytes (missing bytes zero).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convcore/formatters.h"
#include "fuzz_support.h"

namespace {

uint64_t bits_of(std::string_view bytes) {
  uint64_t value = 0;
  for (std::size_t k = 0; k < 8 && k < bytes.size(); ++k) {
    value |= uint64_t{static_cast<uint8_t>(bytes[k])} << (8 * k);
  }
  return value;
}

// NNN-NNN-NNNN or nothing.
void check_phone(const std::string& phone) {
  if (phone.empty()) return;
  fuzz::check(phone.size() == 12 && phone[3] == '-' && phone[7] == '-', "phone shape: " + phone);
}

// MM/DD/YY (a three-digit year from 2000 on) for the day counts that stand for calendar dates;
// outside them the decoding steps give what they give.
void check_date_text(const std::string& text, int32_t day, int32_t first, int32_t last) {
  if (day < first || day > last) return;
  fuzz::check((text.size() == 8 || text.size() == 9) && text[2] == '/' && text[5] == '/',
              "date text shape: " + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const uint64_t bits = bits_of(text);
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(bits));
  const int32_t high = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
  // Day counts as the readers make them: from 32-bit years, months and days.
  const int32_t third = size > 9 ? static_cast<int32_t>(static_cast<int8_t>(data[9])) : 0;
  const int64_t days = conv::civil_day_number(low, high, third);
  static conv::LocalDates dates;  // the zone of the fuzzing process; its days stay for every input
  switch (data[0] % 18) {
    case 0: {
      const conv::CalendarDate date = conv::calendar_date(days);
      fuzz::check(date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31,
                  "calendar date out of range");
      break;
    }
    case 1:
      (void)conv::local_midnight_to_time(dates, days);
      break;
    case 2:
      (void)conv::local_midnight_to_time(dates, conv::civil_day_number(low, third, high));
      break;
    case 3:
      (void)conv::date_to_time(dates, text);
      break;
    case 4:
      (void)conv::date_to_time_or_empty(dates, text);
      break;
    case 5:
      (void)conv::date_to_time_or_dos_epoch(dates, text);
      break;
    case 6:
      (void)conv::dashed_date_to_time(dates, text);
      break;
    case 7:
      (void)conv::yymmdd_to_time(dates, text);
      break;
    case 8:
      check_phone(conv::format_phone(text));
      break;
    case 9:
      check_phone(conv::format_phone_whole(text));
      break;
    case 10:
      (void)conv::format_paren_phone(text);
      break;
    case 11: {
      const std::string out = conv::capitalized(std::string(text));
      fuzz::check(out.size() == text.size(), "capitalized changed the length");
      break;
    }
    case 12: {
      const std::string out = conv::upper_cased(std::string(text));
      fuzz::check(out.size() == text.size(), "upper_cased changed the length");
      break;
    }
    case 13:
      check_date_text(conv::day_number_to_text(low), low, 109632, 182680);
      break;
    case 14:
      check_date_text(conv::day_number_to_text_1900(low), low, 59, 73107);
      break;
    case 15: {
      double value;
      std::memcpy(&value, &bits, sizeof value);
      (void)conv::double_to_low32(value);
      break;
    }
    case 16:
      (void)conv::ieee_or_basic_total(bits);
      break;
    case 17: {
      std::string a(text);
      conv::capitalize_name(a);
      std::string b(text);
      conv::upper_case(b);
      break;
    }
  }
  return 0;
}
