// NALDOVE: Maximus 2.xx user file "USER.BBS" to USER.DAT and NAME.DAT, under the
// main-and-transfer configuration layout. The record size stands in the file (byte 161 x 20),
// the levels come from the run configuration alone, and the last-call date is written with a
// month name.
//
// Maximus 2.x and 3.x themselves write 240- and 460-byte records that keep the last call as a DOS
// date stamp at 192 and the kilobytes at 202 and 206, and leave 142 without a date text (2.x
// zeros, 3.x the data phone). Files whose records hold no month name there and mostly valid
// stamps at 192 are read in that layout; every other file as the month-name layout.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "convcore/bid.h"
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/platform.h"
#include "convcore/source_record.h"
#include "convcore/sysop_password.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "user.bbs";
constexpr std::size_t kSizeByteOffset = 161;  // in record 0: the record size / 20
constexpr uint32_t kSizeUnit = 20;
constexpr std::size_t kFieldsEnd = 206;  // the kilobytes downloaded, the last field read, end here
constexpr uint32_t kFixedMisc = 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000;

// The package's own layout: 2.x and 3.x records, by their size byte.
enum Layout : int { kMonthNameLayout = 0, kOwnLayout2x = 1, kOwnLayout3x = 2 };
constexpr uint8_t kSizeByte2x = 12;  // 240 bytes
constexpr uint8_t kSizeByte3x = 23;  // 460 bytes
constexpr std::size_t kOwnFieldsEnd = 210;  // the kilobytes downloaded at 206 end here
constexpr std::size_t kLastCallText = 142;  // 19 bytes
constexpr std::size_t kStampOffset = 192;   // date word, then time word
constexpr std::size_t kHelpOffset = 130;
constexpr std::size_t kVideoOffset = 133;
constexpr std::size_t kBitsOffset = 135;
constexpr uint8_t kHelpExpert = 2;
constexpr uint8_t kPasswordIsDigest = 0x40;  // 3.x: the password field holds an MD5 digest

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "NALDOVE";
  p.title = "Maximus 2.xx to Raradedede User File Converter";
  p.config_schema = conv::ConfigSchema::main_xfer;
  p.level_rule = conv::LevelRule::config_only;
  p.count_file_name = kSourceFile;
  p.count_rule = conv::CountRule::converter_count;
  p.sysop_reminder = true;
  p.replaced_password_reason = "Maximus 3.x kept their password as an MD5 digest, which cannot be carried over";
  return p;
}();

// The record size that byte 161 of the file gives, and the file's length; -1 when it cannot be
// opened.
int64_t size_from_file(conv::RunContext& run, uint32_t& record_size) {
  conv::SourceRecord header;
  const int64_t length = conv::load_count_header(run.sources, header, kSourceFile, kSizeByteOffset + 1);
  record_size = uint32_t{conv::u8(header, kSizeByteOffset)} * kSizeUnit;
  return length;
}

conv::CountResult count_records(conv::RunContext& run, const conv::ConverterProfile& /*profile*/) {
  // The reader locates the records with the size the file gives.
  const int64_t length = size_from_file(run, run.record_size);
  if (length < 0) return std::nullopt;
  // A size byte of 0 (or a file too short to hold it) gives no records rather than a division by 0.
  if (run.record_size == 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(length / run.record_size, INT32_MAX));
}

// The bit bytes at 130 and 133 and the low bytes of the bit words at 138 and 164.
constexpr conv::OptionBit kOptionBits[] = {
    conv::misc_from_bit(130, 0x04, 0x80),
    conv::misc_from_bit(133, 0x02, 0x02 | 0x04),
    conv::misc_from_bit(138, 0x10, 0x10),
    conv::misc_from_bit(138, 0x20, 0x02 | 0x04),
    conv::misc_from_bit(138, 0x80, 0x200),
    conv::misc_from_bit(164, 0x01, 0x01),
    conv::letter_follows_bit(164, 0x02, conv::OptionTarget::exemptions, 'P'),
};

// The package's own layout reads the help level and the video mode as the values they are; the
// bit words at 138 and 164 as above.
constexpr conv::OptionBit kOwnLayoutOptionBits[] = {
    conv::misc_bit(kHelpOffset, 0x80, conv::OptionTest::equals, kHelpExpert),
    conv::misc_from_bit(138, 0x10, 0x10),
    conv::misc_from_bit(138, 0x20, 0x02 | 0x04),
    conv::misc_from_bit(138, 0x80, 0x200),
    conv::misc_from_bit(164, 0x01, 0x01),
    conv::letter_follows_bit(164, 0x02, conv::OptionTarget::exemptions, 'P'),
};
constexpr uint32_t kAnsiMisc = 0x02 | 0x04;

// A DOS date word: day in bits 0-4, month in 5-8, the year less 1980 in 9-15.
struct DosDate {
  int32_t year;
  int32_t month;
  int32_t day;
};
DosDate dos_date(uint16_t word) {
  return {1980 + (word >> 9), (word >> 5) & 0x0f, word & 0x1f};
}
bool valid_date(const DosDate& date) {
  return date.day >= 1 && date.day <= 31 && date.month >= 1 && date.month <= 12;
}
// A whole stamp that a call could have left: a valid date no later than this year and a time
// of day (seconds/2 in bits 0-4, minutes in 5-10, hours in 11-15).
bool valid_stamp(uint16_t date_word, uint16_t time_word, int32_t this_year) {
  const DosDate date = dos_date(date_word);
  return valid_date(date) && date.year <= this_year && (time_word >> 11) <= 23 &&
         ((time_word >> 5) & 0x3f) <= 59 && (time_word & 0x1f) <= 29;
}

// Local midnight of the stamp's day; a word that is no valid date gives no date.
int32_t stamp_to_time(conv::LocalDates& dates, uint16_t date_word) {
  const DosDate date = dos_date(date_word);
  if (!valid_date(date)) return 0;
  return conv::local_midnight_to_time(dates, conv::civil_day_number(date.year, date.month, date.day));
}

int32_t year_of(int32_t now) {
  std::tm local{};
  if (conv::time_to_local(now, local)) return local.tm_year + 1900;
  return static_cast<int32_t>(conv::calendar_date(now / 86400).year);
}

bool holds_letter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// The package's own layout when the size byte is 2.x's or 3.x's, no record holds a month name
// (or any letter) at 142, and at least one record, and three in four of those counted, hold a
// valid date stamp at 192.
std::string choose_layout(conv::RunContext& run, int32_t now) {
  uint32_t record_size = 0;
  const int64_t length = size_from_file(run, record_size);
  const uint8_t size_byte = static_cast<uint8_t>(record_size / kSizeUnit);
  if (length < 0 || (size_byte != kSizeByte2x && size_byte != kSizeByte3x)) return {};
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(length / record_size, kProfile.user_limit));
  const int32_t this_year = year_of(now);
  int32_t stamped = 0;
  conv::SourceRecord rec;
  for (int32_t i = 0; i < count; ++i) {
    conv::load_record(run.sources, rec, kSourceFile, uint64_t{static_cast<uint32_t>(i) * record_size},
                      kStampOffset + 4);
    if (holds_letter(conv::fixed_text(rec, kLastCallText, 19))) return {};
    if (valid_stamp(conv::u16(rec, kStampOffset), conv::u16(rec, kStampOffset + 2), this_year)) ++stamped;
  }
  if (stamped == 0 || int64_t{stamped} * 4 < int64_t{count} * 3) return {};
  const bool v3 = size_byte == kSizeByte3x;
  run.layout = v3 ? kOwnLayout3x : kOwnLayout2x;
  run.layout_name = v3 ? "Maximus 3.x (own layout)" : "Maximus 2.x (own layout)";
  return std::string("NALDOVE: USER.BBS holds Maximus ") + (v3 ? "3.x" : "2.x") +
         " records in the package's own layout: the last call is read from its date stamp.\n";
}

constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "DD Mon YY ..." to "MM/DD/YY": day at 0-1, month name at 3-5 (case-sensitive; none of the
// twelve gives "00"), year at 7-8. Places beyond the end of the text are empty, and each part is
// right-aligned in two columns.
std::string month_name_date(const std::string& text) {
  const auto part = [&text](std::size_t at, std::size_t n) {
    return at < text.size() ? text.substr(at, n) : std::string();
  };
  const std::string name = part(3, 3);
  int month = 0;
  for (int m = 0; m < 12 && month == 0; ++m) {
    if (name == kMonthNames[m]) month = m + 1;
  }
  char month_text[3];
  std::snprintf(month_text, sizeof month_text, "%02d", month);
  char date[16];
  std::snprintf(date, sizeof date, "%2s/%2s/%2s", month_text, part(0, 2).c_str(), part(7, 2).c_str());
  return date;
}

std::string capitalized(const conv::SourceRecord& rec, std::size_t offset, std::size_t width) {
  return conv::capitalized(conv::fixed_text(rec, offset, width));
}

// The fields both layouts keep at the same offsets.
void read_common_fields(const conv::SourceRecord& rec, conv::UserRecord& user) {
  conv::set_names(user, capitalized(rec, 0, 36));
  user.location = capitalized(rec, 36, 36);
  user.phone = conv::format_phone_whole(conv::fixed_text(rec, 93, 15));
  user.password = conv::upper_cased(conv::fixed_text(rec, 112, 16));
  user.logons = conv::u16(rec, 128);
  user.rows = conv::s8(rec, 175);
}

// The month-name layout: the last call as "DD Mon YY" text at 142, the kilobytes at 198 and 202.
void read_month_name_layout(conv::LocalDates& dates, const conv::SourceRecord& rec, conv::UserRecord& user) {
  read_common_fields(rec, user);
  conv::apply_option_bits(rec, 0, kOptionBits, user);
  user.last_on = conv::date_to_time_or_dos_epoch(dates, month_name_date(conv::fixed_text(rec, kLastCallText, 19)));
  user.upload_bytes = conv::u32(rec, 198) * uint32_t{1024};
  user.download_bytes = conv::u32(rec, 202) * uint32_t{1024};
}

// The package's own layout: the last call as a DOS date stamp at 192, the kilobytes at 202 and
// 206, the help level and video mode as values. A 3.x password kept as an MD5 digest cannot be
// carried over: the user gets a random one, which the run reports.
void read_own_layout(conv::RunContext& run, const conv::SourceRecord& rec, conv::UserRecord& user) {
  read_common_fields(rec, user);
  if (run.layout == kOwnLayout3x && (conv::u8(rec, kBitsOffset) & kPasswordIsDigest) != 0) {
    user.password = conv::random_sysop_password();
    run.password_replaced = true;
  }
  conv::apply_option_bits(rec, 0, kOwnLayoutOptionBits, user);
  const uint8_t video = conv::u8(rec, kVideoOffset);
  if (video >= 1 && video <= 3) user.misc |= kAnsiMisc;
  user.last_on = stamp_to_time(run.dates, conv::u16(rec, kStampOffset));
  user.upload_bytes = conv::u32(rec, 202) * uint32_t{1024};
  user.download_bytes = conv::u32(rec, 206) * uint32_t{1024};
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = uint64_t{static_cast<uint32_t>(index) * run.record_size};
  const bool own = run.layout != kMonthNameLayout;
  if (conv::load_record(run.sources, rec, kSourceFile, start, own ? kOwnFieldsEnd : kFieldsEnd)) {
    if (own) {
      read_own_layout(run, rec, user);
    } else {
      read_month_name_layout(run.dates, rec, user);
    }
  }
  user.misc |= kFixedMisc;
}

// Records of the package's own layout among the first `examined`: their size byte is the file's,
// and the help level and video mode hold values the package writes.
int32_t own_layout_marks(const conv::SourceBackend& source, int32_t examined) {
  conv::RunContext run(source);
  uint32_t record_size = 0;
  size_from_file(run, record_size);
  const uint8_t size_byte = static_cast<uint8_t>(record_size / kSizeUnit);
  const uint8_t top_video = size_byte == kSizeByte3x ? 3 : 2;
  int32_t marked = 0;
  conv::SourceRecord rec;
  for (int32_t i = 0; i < examined; ++i) {
    conv::load_record(run.sources, rec, kSourceFile, uint64_t{static_cast<uint32_t>(i) * record_size},
                      kOwnFieldsEnd);
    const uint8_t help = conv::u8(rec, kHelpOffset);
    const bool help_known = help == 2 || help == 4 || help == 6;
    if (conv::u8(rec, kSizeByteOffset) == size_byte && help_known && conv::u8(rec, kVideoOffset) <= top_video) {
      ++marked;
    }
  }
  return marked;
}

// Files in the package's own layout are credited with its marks as the own field. The bid is
// whole: the marks may raise it past the best so far.
conv::Bid bid(const conv::ConverterDescriptor& self, const conv::BidInput& input) {
  conv::Bid result = conv::bid_by_rules(self, {input.source, input.now});
  if (result.evidence.layout_name == nullptr) return result;
  result.evidence.has_own_field = true;
  result.evidence.own_field_set = own_layout_marks(input.source, result.evidence.examined);
  return conv::score_evidence(self, result.evidence);
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor naldove;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::naldove = {
    .profile = kProfile,
    .ops = {.read_user = read_user, .count_records = count_records, .choose_layout = choose_layout},
    .package = "Maximus 2.xx",
    .source_files = {kSourceFile},
    .bid_rules = {.record_size_from_file = true},
    .bid = bid,
};
