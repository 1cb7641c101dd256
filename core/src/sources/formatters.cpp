#include "convcore/formatters.h"
#include "convcore/civil_calendar.h"
#include "convcore/run_config.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>


namespace conv {

namespace {

constexpr int32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int32_t kDaysBeforeMonthLeap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

// The C locale's isspace as a table: space, and tab to carriage return.
struct CaseTables {
  std::array<bool, 256> space;
};

constexpr CaseTables make_case_tables() {
  CaseTables tables{};
  for (int byte = 0; byte < 256; ++byte) tables.space[byte] = byte == ' ' || (byte >= '\t' && byte <= '\r');
  return tables;
}

constexpr CaseTables kCase = make_case_tables();

// Years divisible by 4 are leap years throughout: the source packages' calendars work so.
bool is_leap(int64_t year) { return year % 4 == 0; }

// The text up to its first NUL, as the date and phone texts are C strings.
std::string_view c_text(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// A decimal number read at `pos` in the usual way; no digits (or a position past the end) is 0.
int32_t number_at(std::string_view text, std::size_t pos) {
  while (pos < text.size() && kCase.space[static_cast<unsigned char>(text[pos])]) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  uint32_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10u + static_cast<uint32_t>(text[pos] - '0');
    ++pos;
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// The local midnight of the date month/day/(1900 + year), as a date text gives its numbers.
int32_t date_numbers_to_time(LocalDates& dates, int32_t month_number, int32_t day_number, int32_t year_number) {
  const int32_t month = static_cast<uint8_t>(month_number);
  const int32_t day = static_cast<uint8_t>(day_number);
  // 1900 + the number, held within 32 bits: years that far out give no date either way.
  const int64_t year = std::clamp<int64_t>(1900 + int64_t{year_number}, INT32_MIN / 2, INT32_MAX / 2);
  return local_midnight_to_time(dates, civil_day_number(static_cast<int32_t>(year), month, day));
}

// The numbers at positions 0, 3 and 6 of a date text already cut at its NUL.
int32_t date_text_to_time(LocalDates& dates, std::string_view text) {
  return date_numbers_to_time(dates, number_at(text, 0), number_at(text, 3), number_at(text, 6));
}

// The digits of a telephone field: how many there are, and the first ten, all a number needs.
struct PhoneDigits {
  char first[10];
  std::size_t count = 0;
};

PhoneDigits phone_digits(std::string_view text) {
  PhoneDigits digits;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    if (digits.count < sizeof digits.first) digits.first[digits.count] = c;
    ++digits.count;
  }
  return digits;
}

// 10 digits give NNN-NNN-NNNN, 7 give 000-NNN-NNNN, any other number the empty text.
std::string phone_text(const PhoneDigits& digits) {
  if (digits.count != 10 && digits.count != 7) return {};
  const char* area = digits.count == 10 ? digits.first : "000";
  const char* number = digits.count == 10 ? digits.first + 3 : digits.first;
  const char text[12] = {area[0],   area[1],   area[2],   '-',       number[0], number[1],
                         number[2], '-',       number[3], number[4], number[5], number[6]};
  return std::string(text, sizeof text);
}

struct DayDecoder {
  int32_t empty_a;
  int32_t empty_b;
  int32_t pre_offset;
  int32_t year_offset;
};

// 32-bit signed arithmetic as the stored day counts were decoded, wrapping instead of overflowing.
int32_t wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// A stored day count as month, day and year numbers, the year from 1900.
struct DecodedDay {
  bool empty;  // one of the counts that stand for no date
  int32_t month, day, year;
};

DecodedDay decode_day_numbers(int32_t day_number, const DayDecoder& decoder) {
  if (day_number == decoder.empty_a || day_number == decoder.empty_b) return {true, 0, 0, 0};
  int32_t n = wrap32(int64_t{day_number} + decoder.pre_offset);
  const int32_t y = wrap32(int64_t{n} * 100) / 36525;
  const int32_t y_days = wrap32(int64_t{y} * 36525);
  n = wrap32(int64_t{n} - y_days / 100);
  const int32_t* table = kDaysBeforeMonth;
  if (y_days % 100 == 0) {
    n = wrap32(int64_t{n} + 1);
    table = kDaysBeforeMonthLeap;
  }
  int m = 0;
  for (int k = 11; k >= 0; --k) {
    if (table[k] < n) {
      m = k;
      break;
    }
  }
  return {false, m + 1, wrap32(int64_t{n} - table[m]), wrap32(int64_t{y} + decoder.year_offset)};
}

std::string decode_day_number(int32_t day_number, const DayDecoder& decoder) {
  const DecodedDay date = decode_day_numbers(day_number, decoder);
  if (date.empty) return "00/00/00";
  return slashed_date_text(date.month, date.day, date.year);
}

// What date_to_time gives for the text of decode_day_number, without the text: where month and
// day take two characters each, the text's numbers are these numbers.
int32_t decoded_day_to_time(LocalDates& dates, int32_t day_number, const DayDecoder& decoder) {
  const DecodedDay date = decode_day_numbers(day_number, decoder);
  if (date.empty) return 0;
  if (date.month < 0 || date.month > 99 || date.day < 0 || date.day > 99) {
    return date_text_to_time(dates, slashed_date_text(date.month, date.day, date.year));
  }
  return date_numbers_to_time(dates, date.month, date.day, date.year);
}

constexpr DayDecoder kDaysSince1600{0, 0, 3, -300};
constexpr DayDecoder kDaysSince1900{0, 65535, 1, 0};

}  // namespace

namespace {

// Room for printf's "%02d" of any 32-bit number: a sign and ten digits.
constexpr std::size_t kTwoDigitsRoom = 11;

// printf's "%02d" written at `out`; returns the end of what was written.
char* two_digits_at(char* out, int32_t value) {
  if (value < 0 || value > 99) return std::to_chars(out, out + kTwoDigitsRoom, value).ptr;
  *out++ = static_cast<char>('0' + value / 10);
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

}  // namespace

void append_two_digits(std::string& text, int32_t value) {
  char digits[kTwoDigitsRoom];
  text.append(digits, static_cast<std::size_t>(two_digits_at(digits, value) - digits));
}

std::string slashed_date_text(int32_t first, int32_t second, int32_t third) {
  char text[3 * kTwoDigitsRoom + 2];
  char* end = two_digits_at(text, first);
  *end++ = '/';
  end = two_digits_at(end, second);
  *end++ = '/';
  end = two_digits_at(end, third);
  return std::string(text, static_cast<std::size_t>(end - text));
}

int64_t civil_day_number(int32_t year, int32_t month, int32_t day) {
  int64_t y = year;
  if (month > 12) {
    y += (month - 1) / 12;
    month = (month - 1) % 12 + 1;
  }
  // Days from 1970 to 1 January of year y, every fourth year (from 1968) a leap year.
  const int64_t years = y - 1970;
  int64_t days = years * 365 + floor_div(y - 1 - 1968, 4);
  if (month >= 2) days += is_leap(y) ? kDaysBeforeMonthLeap[month - 1] : kDaysBeforeMonth[month - 1];
  return days + day - 1;
}

CalendarDate calendar_date(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t mp = (5 * day_of_year + 2) / 153;
  CalendarDate date;
  date.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}


namespace {

// MM/DD/YY already cut at its NUL; "00/00/00" is no date.
int32_t cut_date_to_time(LocalDates& dates, std::string_view text) {
  if (text == "00/00/00") return 0;
  return date_text_to_time(dates, text);
}

}  // namespace

int32_t date_to_time(LocalDates& dates, std::string_view text) { return cut_date_to_time(dates, c_text(text)); }

int32_t date_to_time_or_empty(LocalDates& dates, std::string_view text) {
  const std::string_view cut = c_text(text);
  if (cut.empty()) return 0;
  return cut_date_to_time(dates, cut);
}

int32_t date_to_time_or_dos_epoch(LocalDates& dates, std::string_view text) {
  const std::string_view cut = c_text(text);
  if (cut == "01/01/80" || cut == "00/00/80") return 0;
  return cut_date_to_time(dates, cut);
}

int32_t dashed_date_to_time(LocalDates& dates, std::string_view text) {
  const std::string_view cut = c_text(text);
  if (cut == "00-00-00") return 0;
  return date_text_to_time(dates, cut);
}

int32_t yymmdd_to_time(LocalDates& dates, std::string_view text) {
  if (c_text(text) == "000000") return 0;
  auto digit = [text](std::size_t i) {
    const int32_t byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    return byte - '0';
  };
  const int32_t year = 1900 + 10 * digit(0) + digit(1);
  const int32_t month = 10 * digit(2) + digit(3);
  const int32_t day = 10 * digit(4) + digit(5);
  return local_midnight_to_time(dates, civil_day_number(year, month, day));
}

std::string format_phone(std::string_view field) {
  return phone_text(phone_digits(field.substr(0, 12)));
}

std::string format_phone_whole(std::string_view text) { return phone_text(phone_digits(c_text(text))); }

std::string format_paren_phone(std::string_view text) {
  text = c_text(text);
  if (text.size() <= 1) return {};
  std::string result(text.substr(1));
  if (result.size() > 3) result[3] = '-';
  return result;
}


namespace {

// The C locale's case changes and isspace, eight bytes at once: each byte of a word is tested
// by adding to its low seven bits the distance from the end of a range to 0x80, which sets the
// byte's top bit for a byte at or above the range's end and carries into no other byte. Only
// the ASCII letters change, so bytes 0x80 to 0xFF stay as they are.
constexpr uint64_t kTopBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;

// The top bit of each byte that lies in [first, last] (first >= 1, last <= 0x7E).
uint64_t bytes_in_range(uint64_t word, uint8_t first, uint8_t last) {
  const uint64_t low = word & ~kTopBits;
  const uint64_t from_first = low + kLowBits * (0x80u - first);
  const uint64_t past_last = low + kLowBits * (0x7Fu - last);
  return from_first & ~past_last & ~word & kTopBits;
}

uint64_t lower_case_letters(uint64_t word) { return bytes_in_range(word, 'a', 'z'); }
uint64_t upper_case_letters(uint64_t word) { return bytes_in_range(word, 'A', 'Z'); }
// Both: the case bit set, A to Z become a to z, and no other byte lands there.
uint64_t letters(uint64_t word) { return bytes_in_range(word | (kTopBits >> 2), 'a', 'z'); }
// Space, and tab to carriage return.
uint64_t white_space(uint64_t word) { return bytes_in_range(word, ' ', ' ') | bytes_in_range(word, '\t', '\r'); }

// The words of a little-endian host: byte k of the text is bits 8k to 8k + 7 of its word.
uint64_t word_of_bytes(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    return word;
  } else {
    uint64_t swapped = 0;
    for (int k = 0; k < 8; ++k) swapped |= ((word >> (8 * k)) & 0xFF) << (8 * (7 - k));
    return swapped;
  }
}

// Applies `change` (word -> word) to the text eight bytes at a time, the last bytes through a
// zero-filled word; the words are the host's, in memory order.
template <typename Change>
void change_words(std::string& text, Change change) {
  char* bytes = text.data();
  std::size_t left = text.size();
  for (; left >= 8; left -= 8, bytes += 8) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    word = change(word);
    std::memcpy(bytes, &word, 8);
  }
  if (left > 0) {
    // The last bytes, byte k in bits 8k to 8k + 7 as in a word of a little-endian host.
    uint64_t word = 0;
    for (std::size_t k = 0; k < left; ++k) word |= uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    word = word_of_bytes(change(word_of_bytes(word)));
    for (std::size_t k = 0; k < left; ++k) bytes[k] = static_cast<char>(word >> (8 * k));
  }
}

}  // namespace

void capitalize_name(std::string& text) {
  // A byte starts a word when it is the first or follows white space: the white space of a
  // word, shifted up one byte, and the last byte of the word before.
  uint64_t start_carry = 0x80;  // the first byte starts a word
  change_words(text, [&start_carry](uint64_t stored) {
    const uint64_t word = word_of_bytes(stored);
    const uint64_t space = white_space(word);
    const uint64_t starts = (space << 8) | start_carry;
    start_carry = space >> 56;
    // Every letter to lower case, then those that start a word to upper case (0x80 >> 2 is
    // 0x20, the case bit).
    const uint64_t all_letters = letters(word);
    return word_of_bytes((word | (all_letters >> 2)) & ~((all_letters & starts) >> 2));
  });
}

void assign_trimmed_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t width) {
  assign_fixed_text(out, record, offset, width);
  trim_text(out);
}

void assign_upper_trimmed_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t width) {
  assign_trimmed_text(out, record, offset, width);
  upper_case(out);
}

void assign_capitalized_trimmed_text(std::string& out, const SourceRecord& record, std::size_t offset,
                                     std::size_t width) {
  assign_trimmed_text(out, record, offset, width);
  capitalize_name(out);
}

std::string trimmed_text(const SourceRecord& record, std::size_t offset, std::size_t width) {
  std::string text;
  assign_trimmed_text(text, record, offset, width);
  return text;
}

std::string capitalized_trimmed_text(const SourceRecord& record, std::size_t offset, std::size_t width) {
  std::string text;
  assign_capitalized_trimmed_text(text, record, offset, width);
  return text;
}

void assign_capitalized_pascal_text(std::string& out, const SourceRecord& record, std::size_t offset,
                                    std::size_t capacity) {
  assign_pascal_text(out, record, offset, capacity);
  capitalize_name(out);
}

std::string capitalized_pascal_text(const SourceRecord& record, std::size_t offset, std::size_t capacity) {
  std::string text;
  assign_capitalized_pascal_text(text, record, offset, capacity);
  return text;
}

void upper_case(std::string& text) {
  change_words(text, [](uint64_t word) { return word ^ (lower_case_letters(word) >> 2); });
}

std::string capitalized(std::string text) {
  capitalize_name(text);
  return text;
}

std::string upper_cased(std::string text) {
  upper_case(text);
  return text;
}

std::string lower_cased(std::string text) {
  change_words(text, [](uint64_t word) { return word ^ (upper_case_letters(word) >> 2); });
  return text;
}

std::string day_number_to_text(int32_t day_number) { return decode_day_number(day_number, kDaysSince1600); }

std::string day_number_to_text_1900(int32_t day_number) {
  return decode_day_number(day_number, kDaysSince1900);
}

int32_t day_number_to_time(LocalDates& dates, int32_t day_number) {
  return decoded_day_to_time(dates, day_number, kDaysSince1600);
}

int32_t day_number_to_time_1900(LocalDates& dates, int32_t day_number) {
  return decoded_day_to_time(dates, day_number, kDaysSince1900);
}

uint32_t double_to_low32(double value) {
  if (!std::isfinite(value)) return 0;
  const double whole = std::trunc(value);
  // Out of the 64-bit range the processor stores its "indefinite" integer, whose low half is 0.
  if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(whole)));
}

uint32_t ieee_or_basic_total(uint64_t bits) {
  double ieee;
  std::memcpy(&ieee, &bits, sizeof ieee);
  const uint32_t exponent = static_cast<uint32_t>(bits >> 56);
  const bool basic_sign = ((bits >> 55) & 1) != 0;
  const bool ieee_gives_zero = !std::isfinite(ieee) || std::fabs(ieee) < 1.0;
  if (!ieee_gives_zero || basic_sign || exponent < 0x81 || exponent > 0xB5) {
    return double_to_low32(ieee);
  }
  // The value is mantissa x 2^(exponent - 129 - 55); for these exponents the integer part is the
  // 56-bit mantissa shifted right by 3 to 55 places.
  const uint64_t mantissa = (bits & ((uint64_t{1} << 55) - 1)) | (uint64_t{1} << 55);
  return static_cast<uint32_t>(mantissa >> (129 + 55 - exponent));
}

}  // namespace conv
