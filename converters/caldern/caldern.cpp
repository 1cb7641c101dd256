// CALDERN: RBBS user file "MAINU.DEF" (128-byte records, no header) to USER.DAT and NAME.DAT.
// A record whose user name is empty is a deleted user and is passed over like an inactive one.
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "MAINU.DEF";
constexpr uint32_t kRecordSize = 128;
constexpr std::size_t kFieldsEnd = 126;  // the number of uploads, the last field read, ends here
constexpr uint32_t kFixedMisc = 0x10 | 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "CALDERN";
  p.title = "RBBS 17.x to Raradedede User File Converter";
  p.usage_title = "RBBS 14.7 to Raradedede User File Converter";
  p.main_level_wording = "Use RBBS Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.count_rule = conv::CountRule::by_length;
  p.sysop_reminder = true;
  p.summary_text = "\r\n\r\n%4.4ld users not imported because of inactivity or deletion";
  return p;
}();

// The display value: its remainder after division by 3 keeps the sign of the value (C++ `%`
// truncates toward zero), so negative values give -2 to 0 and only -1 and -2 set nothing.
uint32_t display_bits(int8_t value) {
  const int remainder = value % 3;
  if (remainder == 0 || remainder == 1) return 0x8000;
  if (remainder == 2) return 0x2 | 0x4;
  return 0;
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = uint64_t{static_cast<uint32_t>(index) * kRecordSize};
  if (conv::load_record(run.sources, rec, kSourceFile, start, kFieldsEnd)) {
    conv::assign_trimmed_text(user.alias, rec, 0, 31);
    conv::capitalize_name(user.alias);
    conv::set_names(user, user.alias);
    conv::assign_trimmed_text(user.password, rec, 31, 15);
    conv::upper_case(user.password);
    user.level = conv::s16(rec, 46);
    user.logons = conv::u16(rec, 48);
    user.misc |= display_bits(conv::s8(rec, 53));
    const uint8_t options = conv::u8(rec, 56);  // only the first byte of the bit set counts
    if (options & 0x02) user.misc |= 0x80;
    if (options & 0x40) user.misc |= 0x100;
    conv::assign_trimmed_text(user.location, rec, 62, 24);
    conv::capitalize_name(user.location);
    user.extra_number2 = conv::s8(rec, 88);
    user.download_bytes = conv::u32(rec, 97);
    user.upload_bytes = conv::u32(rec, 101);
    user.last_on = conv::dashed_date_to_time(run.dates, conv::trimmed_text(rec, 105, 8));
    user.downloads = conv::u16(rec, 122);
    user.uploads = conv::u16(rec, 124);
  }
  user.misc |= kFixedMisc;
}

// A record without a user name is a deleted user.
bool is_excluded(const conv::UserRecord& user) { return user.alias.empty(); }

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor caldern;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::caldern = {
    .profile = kProfile,
    .ops = {.read_user = read_user, .is_excluded = is_excluded},
    .package = "RBBS",
    .source_files = {kSourceFile},
};
