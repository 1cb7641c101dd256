// NALDOVE: Maximus 2.xx user file "USER.BBS" to USER.DAT and NAME.DAT, under the
// main-and-transfer configuration layout. The record size stands in the file (byte 161 x 20),
// the levels come from the run configuration alone, and the last-call date is written with a
// month name.
#include <algorithm>
#include <cstdio>

#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "user.bbs";
constexpr std::size_t kSizeByteOffset = 161;  // in record 0: the record size / 20
constexpr uint32_t kSizeUnit = 20;
constexpr std::size_t kFieldsEnd = 206;  // the kilobytes downloaded, the last field read, end here
constexpr uint32_t kFixedMisc = 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "NALDOVE";
  p.title = "Maximus 2.xx to Raradedede User File Converter";
  p.config_schema = conv::ConfigSchema::main_xfer;
  p.level_rule = conv::LevelRule::config_only;
  p.count_file_name = kSourceFile;
  p.count_rule = conv::CountRule::converter_count;
  p.sysop_reminder = true;
  return p;
}();

conv::CountResult count_records(conv::RunContext& run, const conv::ConverterProfile& profile) {
  conv::SourceRecord header;
  const int64_t length =
      conv::load_count_header(run.sources, header, profile.count_file_name, kSizeByteOffset + 1);
  if (length < 0) return std::nullopt;
  // The reader locates the records with the size the file gives.
  run.record_size = uint32_t{conv::u8(header, kSizeByteOffset)} * kSizeUnit;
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

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = uint64_t{static_cast<uint32_t>(index) * run.record_size};
  if (conv::load_record(run.sources, rec, kSourceFile, start, kFieldsEnd)) {
    conv::set_names(user, capitalized(rec, 0, 36));
    user.location = capitalized(rec, 36, 36);
    user.phone = conv::format_phone_whole(conv::fixed_text(rec, 93, 15));
    user.password = conv::upper_cased(conv::fixed_text(rec, 112, 16));
    user.logons = conv::u16(rec, 128);
    conv::apply_option_bits(rec, 0, kOptionBits, user);
    user.last_on = conv::date_to_time_or_dos_epoch(month_name_date(conv::fixed_text(rec, 142, 19)));
    user.rows = conv::s8(rec, 175);
    user.upload_bytes = conv::u32(rec, 198) * uint32_t{1024};
    user.download_bytes = conv::u32(rec, 202) * uint32_t{1024};
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor naldove;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::naldove = {
    .profile = kProfile,
    .ops = {.read_user = read_user, .count_records = count_records},
    .package = "Maximus 2.xx",
    .source_files = {kSourceFile},
    .bid_rules = {.record_size_from_file = true},
};
