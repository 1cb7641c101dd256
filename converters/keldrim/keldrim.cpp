// KELDRIM: WildCat 2.xx user file "USERFILE.DAT" to USER.DAT and NAME.DAT.
//
// The file header gives the entry count (offset 8) and the record size (offset 12); user a
// starts at 4 + a x size. Entry 0 of the run is a made-up sysop account, not a file record.
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/header_count.h"
#include "convcore/source_record.h"
#include "convcore/sysop_entry.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "USERFILE.DAT";
constexpr std::size_t kFieldsEnd = 254;  // the last field read ends here
constexpr uint32_t kFixedMisc = 0x36910;

// Count at 8, record size at 12, user a at 4 + a x size; the count step keeps the size.
constexpr conv::HeaderedFile kSource{kSourceFile, 8, 12, 4};

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "KELDRIM";
  p.title = "WildCat 2.xx to Raradedede User File Converter";
  p.main_level_wording = "Use WildCat Level";
  p.count_file_name = kSourceFile;
  p.count_rule = conv::CountRule::converter_count;
  p.sysop_reminder = true;
  p.reads_sysop_password_setting = true;
  return p;
}();

conv::CountResult count_records(conv::RunContext& run, const conv::ConverterProfile&) {
  return conv::count_from_header(run, kSource);
}

// A day count since 1600 as a time; 0 is no date.
int32_t day_time(conv::LocalDates& dates, int32_t day_count) {
  return conv::day_number_to_time(dates, day_count);
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  if (index == 0) {
    conv::fill_sysop_entry(user, run.sysop_password);
    return;
  }
  conv::SourceRecord rec;
  if (conv::load_record(run.sources, rec, kSourceFile, conv::entry_start(kSource, run.record_size, index), kFieldsEnd)) {
    const std::string name = conv::capitalized(conv::pascal_text(rec, 0, 37));
    conv::set_names(user, name);
    user.location = conv::capitalized(conv::pascal_text(rec, 38, 30));
    user.password = conv::upper_cased(conv::pascal_text(rec, 69, 14));
    user.phone = conv::pascal_text(rec, 84, 12);
    user.computer = conv::capitalized(conv::pascal_text(rec, 97, 15));
    if (conv::u8(rec, 141) == 2) user.misc |= 0x80;
    user.rows = conv::s8(rec, 195);
    user.last_on = day_time(run.dates, conv::s32(rec, 204));
    user.first_on = day_time(run.dates, conv::s32(rec, 216));
    user.birth_date = conv::day_number_to_text(conv::s32(rec, 220));
    user.level = conv::s16(rec, 224);
    user.uploads = conv::u16(rec, 226);
    user.downloads = conv::u16(rec, 228);
    user.logons = conv::u16(rec, 230);
    user.upload_bytes = conv::u32(rec, 242);
    user.download_bytes = conv::u32(rec, 246);
    if (conv::u8(rec, 252) != 0) user.misc |= 0x1;
    if (conv::u8(rec, 253) != 0) {
      user.misc |= 0x2 | 0x4;
      user.rows = 0;
    }
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor keldrim;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::keldrim = {
    .profile = kProfile,
    .ops = {.read_user = read_user, .count_records = count_records},
    .package = "WildCat 2.xx",
    .source_files = {kSourceFile},
    .bid_rules = {.header_size = kSource.base, .record_size_from_file = true, .least_record_size = kFieldsEnd},
};
