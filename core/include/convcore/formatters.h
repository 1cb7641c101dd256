// Small text and date conversions shared by the source readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convcore/local_dates.h"
#include "convcore/source_record.h"

namespace conv {

// A calendar date of the proleptic Gregorian calendar.
struct CalendarDate {
  int64_t year = 1970;
  int month = 1;
  int day = 1;
};

// The date `days` days after 1 January 1970 (before it when negative).
CalendarDate calendar_date(int64_t days);

// Days from 1 January 1970 to the given day, counting every year divisible by 4 as a leap year.
// Months above 12 run on into the following years; months below 1 add nothing.
int64_t civil_day_number(int32_t year, int32_t month, int32_t day);

// Date texts to local midnight (years 1900 + YY) in the zone of `dates`
// (local_midnight_to_time). The numbers are read at positions 0, 3 and 6 whatever the
// separators are; each function names the texts it takes for no date (0).
// MM/DD/YY; "00/00/00" is no date.
int32_t date_to_time(LocalDates& dates, std::string_view text);
// The same; the empty text is no date too.
int32_t date_to_time_or_empty(LocalDates& dates, std::string_view text);
// The same; the DOS date stamp's zero dates "01/01/80" and "00/00/80" are no date too.
int32_t date_to_time_or_dos_epoch(LocalDates& dates, std::string_view text);
// MM-DD-YY; "00-00-00" is no date, and "00/00/00" is read as a date.
int32_t dashed_date_to_time(LocalDates& dates, std::string_view text);

// YYMMDD, each pair taken from its bytes without a check that they are digits; "000000" is no
// date.
int32_t yymmdd_to_time(LocalDates& dates, std::string_view text);

// Scans the first 12 bytes of the field (missing bytes are zero) for digits: 10 digits give
// NNN-NNN-NNNN, 7 give 000-NNN-NNNN, any other number the empty text.
std::string format_phone(std::string_view field);
// The same over the whole text up to its first NUL.
std::string format_phone_whole(std::string_view text);
// (NNN)NNN-NNNN to NNN-NNN-NNNN: drops the first character, puts '-' where position 4 was.
std::string format_paren_phone(std::string_view text);

// First character and every character after white space to upper case, the rest lower case.
void capitalize_name(std::string& text);

// A fixed-width text (fixed_text) without the blanks around it, written into `out` in place of
// what it held; then in upper case, or capitalised as a name. The forms that return a new string
// are for texts that go on to another formatter.
void assign_trimmed_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t width);
void assign_upper_trimmed_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t width);
void assign_capitalized_trimmed_text(std::string& out, const SourceRecord& record, std::size_t offset,
                                     std::size_t width);
std::string trimmed_text(const SourceRecord& record, std::size_t offset, std::size_t width);
std::string capitalized_trimmed_text(const SourceRecord& record, std::size_t offset, std::size_t width);
// A length-prefixed text (pascal_text) capitalised as a name, written into `out` in place of what
// it held, or as a new string.
void assign_capitalized_pascal_text(std::string& out, const SourceRecord& record, std::size_t offset,
                                    std::size_t capacity);
std::string capitalized_pascal_text(const SourceRecord& record, std::size_t offset, std::size_t capacity);
void upper_case(std::string& text);
// The same, returning the changed copy.
std::string capitalized(std::string text);
std::string upper_cased(std::string text);
// The text with the ASCII letters A to Z in lower case: the spelling under which some readers
// open their source file, the count step having opened it under the upper-case one.
std::string lower_cased(std::string text);

// printf's "%02d" appended: at least two digits, a minus sign counting toward the two.
void append_two_digits(std::string& text, int32_t value);
// printf's "%02d/%02d/%02d" of three numbers, such as a month, a day and a year less 1900.
std::string slashed_date_text(int32_t first, int32_t second, int32_t third);

// Day counts to MM/DD/YY: days since 1 January 1600, and days since 1 January 1900.
std::string day_number_to_text(int32_t day_number);
std::string day_number_to_text_1900(int32_t day_number);
// The same day counts as local midnights: date_to_time of the text above, without making it.
int32_t day_number_to_time(LocalDates& dates, int32_t day_number);
int32_t day_number_to_time_1900(LocalDates& dates, int32_t day_number);

// A stored floating-point total truncated toward zero; the low 32 bits of the integer.
uint32_t double_to_low32(double value);

// A byte total of eight bytes (`bits`, little-endian) stored either as an IEEE 754 double or as
// a BASIC double (Microsoft binary format: byte 7 the exponent with bias 129, bit 7 of byte 6 the
// sign, the rest the mantissa behind an implied 1). Bytes whose IEEE reading gives 0 while byte 7
// is 0x81 to 0xB5 and the BASIC sign is clear are a positive BASIC value of at least 1: its
// integer part, exactly, then the low 32 bits. Everything else is read as IEEE (double_to_low32).
uint32_t ieee_or_basic_total(uint64_t bits);

}  // namespace conv
