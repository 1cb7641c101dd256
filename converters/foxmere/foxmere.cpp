// FOXMERE: WWIV 4.22 user file "USER.LST" (a 1024-byte header block, then 1024-byte records) to
// USER.DAT and NAME.DAT. Short run configuration; flag sets 1 and 2 come from the source.

#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "USER.LST";
constexpr uint32_t kHeaderSize = 1024;
constexpr uint32_t kRecordSize = 1024;
constexpr std::size_t kFieldsEnd = 796;  // the kilobytes downloaded, the last field read, end here
// Every user gets these bits. They leave out 0x1, which read_user sets from the record, so adding
// them never hides that option.
constexpr uint32_t kFixedMisc = 0x10 | 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "FOXMERE";
  p.title = "WWIV 4.22 to Raradedede User File Converter";
  p.config_schema = conv::ConfigSchema::short_form;
  p.main_level_wording = "Use WWIV Main Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.count_rule = conv::CountRule::by_length_less_one;  // the header block is no user
  p.count_before_defaults = true;
  return p;
}();

// Month, day and year bytes as "%02d/%02d/%02d"; the bytes are unsigned (200 gives "200").
std::string birth_text(const conv::SourceRecord& rec, std::size_t offset) {
  return conv::slashed_date_text(conv::u8(rec, offset), conv::u8(rec, offset + 1), conv::u8(rec, offset + 2));
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = uint64_t{kHeaderSize} + (static_cast<uint32_t>(index) * kRecordSize);
  if (conv::load_record(run.sources, rec, kSourceFile, start, kFieldsEnd)) {
    conv::assign_capitalized_trimmed_text(user.alias, rec, 0, 31);
    conv::assign_capitalized_trimmed_text(user.real_name, rec, 31, 21);
    conv::assign_fixed_text(user.phone, rec, 59, 13);
    conv::assign_capitalized_trimmed_text(user.address, rec, 85, 31);
    // "<city> <state>": the city trimmed, the state as stored, each capitalised.
    conv::assign_trimmed_text(user.location, rec, 116, 31);
    user.location += ' ';
    conv::append_fixed_text(user.location, rec, 147, 3);
    conv::capitalize_name(user.location);
    conv::assign_trimmed_text(user.zipcode, rec, 154, 11);
    conv::assign_trimmed_text(user.password, rec, 165, 9);
    conv::upper_case(user.password);
    user.last_on = conv::date_to_time(run.dates, conv::fixed_text(rec, 174, 9));
    user.first_on = conv::date_to_time(run.dates, conv::fixed_text(rec, 183, 9));
    conv::assign_capitalized_trimmed_text(user.comment, rec, 192, 61);
    if (conv::u8(rec, 576) != 0) user.misc |= 0x1;
    user.level = conv::u8(rec, 584);
    user.birth_date = birth_text(rec, 630);
    user.flags1 = conv::u16(rec, 706);
    user.flags2 = conv::u16(rec, 708);
    user.uploads = conv::u16(rec, 714);
    user.downloads = conv::u16(rec, 716);
    user.logons = conv::u16(rec, 720);
    user.upload_bytes = conv::u32(rec, 788) * uint32_t{1024};
    user.download_bytes = conv::u32(rec, 792) * uint32_t{1024};
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor foxmere;
}  // namespace conv::converters

// Has to stay below kProfile, which it names: dynamic initialisation within one source file runs
// in order of definition.
const conv::ConverterDescriptor conv::converters::foxmere = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "WWIV 4.22",
    .source_files = {kSourceFile},
};
