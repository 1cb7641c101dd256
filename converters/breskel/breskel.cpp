// BRESKEL: WildCat 3.xx user file "allusers.dat" to USER.DAT and NAME.DAT.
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

constexpr const char* kSourceFile = "allusers.dat";
constexpr std::size_t kFieldsEnd = 838;  // the last field read ends here
constexpr uint32_t kFixedMisc = 0x36910;

// User flags at offset 808.
constexpr uint16_t kFlagExemptP = 0x0001;
constexpr uint16_t kFlagMisc40 = 0x0008;
constexpr uint16_t kFlagNoRows = 0x0010;
constexpr uint16_t kFlagMisc200 = 0x0040;
constexpr uint16_t kFlagRestrictK = 0x0200 | 0x0400;
constexpr conv::FlagSet kLetterP = conv::FlagSet{1} << ('P' - 'A');
constexpr conv::FlagSet kLetterK = conv::FlagSet{1} << ('K' - 'A');

// Count at 8, record size at 12, user a at 4 + a x size; the count step keeps the size.
constexpr conv::HeaderedFile kSource{kSourceFile, 8, 12, 4};

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "BRESKEL";
  p.title = "WildCat 3.xx to Raradedede User File Converter";
  p.level_rule = conv::LevelRule::config_only;
  p.count_file_name = kSourceFile;
  p.count_rule = conv::CountRule::converter_count;
  p.sysop_reminder = true;
  p.reads_sysop_password_setting = true;
  return p;
}();

conv::CountResult count_records(conv::RunContext& run, const conv::ConverterProfile&) {
  return conv::count_from_header(run, kSource);
}

// A day count since 1900 as a time; 0 and 65535 are no date.
int32_t day_time(conv::LocalDates& dates, uint16_t day_count) {
  return conv::day_number_to_time_1900(dates, day_count);
}

// "<city> <state>" (the city a length-prefixed text, the state two bytes), trimmed and
// capitalised, written into `out`.
void compose_location(std::string& out, const conv::SourceRecord& rec) {
  conv::assign_pascal_text(out, rec, 224, 30);
  out += ' ';
  conv::append_fixed_text(out, rec, 256, 2);
  conv::trim_text(out);
  conv::capitalize_name(out);
}

// "<first line>/<second line>", or the first line alone, capitalised, written into `out`.
void compose_comment(std::string& out, const conv::SourceRecord& rec) {
  conv::assign_pascal_text(out, rec, 341, 30);
  const std::size_t first_end = out.size();
  out += '/';
  conv::append_pascal_text(out, rec, 372, 30);
  if (out.size() == first_end + 1) out.resize(first_end);  // no second line
  conv::capitalize_name(out);
}

uint8_t sex_letter(uint8_t code) {
  switch (code) {
    case 1: return 'M';
    case 2: return 'F';
    default: return ' ';
  }
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  if (index == 0) {
    conv::fill_sysop_entry(user, run.sysop_password);
    return;
  }
  conv::SourceRecord rec;
  if (conv::load_record(run.sources, rec, kSourceFile, conv::entry_start(kSource, run.record_size, index), kFieldsEnd)) {
    conv::assign_capitalized_pascal_text(user.alias, rec, 0, 25);
    conv::set_names(user, user.alias);
    conv::assign_pascal_text(user.password, rec, 57, 14);
    conv::upper_case(user.password);
    conv::assign_pascal_text(user.phone, rec, 72, 15);
    conv::assign_capitalized_pascal_text(user.computer, rec, 104, 15);
    conv::assign_capitalized_pascal_text(user.address, rec, 193, 30);
    conv::assign_pascal_text(user.zipcode, rec, 258, 10);
    user.sex = sex_letter(conv::u8(rec, 403));
    if (conv::u8(rec, 406) == 2) user.misc |= 0x80;
    user.rows = conv::s8(rec, 409);
    user.last_on = day_time(run.dates, conv::u16(rec, 410));
    user.expire = day_time(run.dates, conv::u16(rec, 800));
    user.first_on = day_time(run.dates, conv::u16(rec, 804));
    user.birth_date = conv::day_number_to_text_1900(conv::u16(rec, 806));
    const uint16_t flags = conv::u16(rec, 808);
    user.uploads = conv::u16(rec, 814);
    user.downloads = conv::u16(rec, 816);
    user.logons = conv::u16(rec, 818);
    user.upload_bytes = conv::u32(rec, 830);
    user.download_bytes = conv::u32(rec, 834);

    compose_location(user.location, rec);
    compose_comment(user.comment, rec);
    if (flags & kFlagExemptP) {
      user.exemptions |= kLetterP;
    } else {
      user.exemptions &= ~kLetterP;
    }
    if (flags & kFlagMisc40) user.misc |= 0x40;
    if (flags & kFlagNoRows) {
      user.misc |= 0x2 | 0x4;
      user.rows = 0;
    }
    if (flags & kFlagMisc200) user.misc |= 0x200;
    if (flags & kFlagRestrictK) {
      user.restrictions |= kLetterK;
    } else {
      user.restrictions &= ~kLetterK;
    }
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor breskel;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::breskel = {
    .profile = kProfile,
    .ops = {.read_user = read_user, .count_records = count_records},
    .package = "WildCat 3.xx",
    .source_files = {kSourceFile},
    .bid_rules = {.header_size = kSource.base, .record_size_from_file = true, .least_record_size = kFieldsEnd},
};
