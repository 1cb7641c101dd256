// WENDRIX: SpitFire 2.xx / 3.xx user file "SFUSERS.DAT" (315-byte records, every one a user) to
// USER.DAT and NAME.DAT. Texts have a length byte, except that the last-logon date is always
// the full 8 characters of its room. The run ends with the reminder to change the sysop's
// password, and the defaults screen has no empty line under its title.
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "SFUSERS.DAT";
constexpr uint32_t kRecordSize = 315;
constexpr std::size_t kFieldsEnd = 281;  // the counter at 277, the last field read, ends here
constexpr uint32_t kFixedMisc = 0x10 | 0x100 | 0x800 | 0x2000 | 0x10000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "WENDRIX";
  p.title = "SpitFire 2.xx, 3.xx to Raradedede User Converter";
  p.defaults_title_single_break = true;
  p.main_level_wording = "Use SpitFire Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.sysop_reminder = true;
  return p;
}();

// The option bytes at 266 to 268; a byte that is not 0 adds its bit.
constexpr std::size_t kOptionsOffset = 266;
constexpr conv::OptionBit kOptionBits[] = {
    conv::misc_bit(0, 0x80),
    conv::misc_bit(1, 0x40),
    conv::misc_bit(2, 0x01),
};

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = static_cast<uint32_t>(index) * kRecordSize;
  if (conv::load_record(run.sources, rec, kSourceFile, start, kFieldsEnd)) {
    user.alias = conv::capitalized(conv::pascal_text(rec, 0, 30));
    user.real_name = user.alias;
    user.location = conv::capitalized(conv::pascal_text(rec, 31, 30));
    user.password = conv::upper_cased(conv::pascal_text(rec, 62, 14));
    // The length byte at 77 is not looked at: the date is the room's 8 characters.
    user.last_on = conv::date_to_time(run.dates, conv::fixed_text(rec, 78, 8));
    user.phone = conv::pascal_text(rec, 92, 12);
    user.birth_date = conv::pascal_text(rec, 105, 8);
    user.level = conv::s16(rec, 114);
    // 32-bit counts; 2^31 and more go in as their two's complement.
    user.uploads = static_cast<int32_t>(conv::u32(rec, 116));
    user.downloads = static_cast<int32_t>(conv::u32(rec, 120));
    user.upload_bytes = conv::u32(rec, 124);
    user.download_bytes = conv::u32(rec, 128);
    user.logons = conv::u16(rec, 132);
    user.first_on = conv::date_to_time(run.dates, conv::pascal_text(rec, 143, 8));
    conv::apply_option_bits(rec, kOptionsOffset, kOptionBits, user);
    user.extra_number1 = conv::u32(rec, 277);
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor wendrix;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::wendrix = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "SpitFire 2.xx/3.xx",
    .source_files = {kSourceFile},
};
