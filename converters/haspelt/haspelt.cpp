// HASPELT: TurBoard 1.xx user file "USERS.DAT" (430-byte records, no header) to USER.DAT and
// NAME.DAT. TurBoard keeps the last logon as seconds since 1980; the inactivity rule compares
// that exact time, while `last_on` holds the start of its day.

#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "USERS.DAT";
constexpr uint32_t kRecordSize = 430;
constexpr std::size_t kFieldsEnd = 314;  // the expiry time, the last field read, ends here
constexpr uint32_t kSeconds1970To1980 = 315532800;
constexpr int32_t kSecondsPerDay = 86400;
constexpr uint32_t kFixedMisc = 0x2 | 0x4 | 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "HASPELT";
  p.title = "TurBoard 1.xx to Raradedede User File Converter";
  p.main_level_wording = "Use TurBoard Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.count_rule = conv::CountRule::by_length;
  p.index_name = conv::IndexName::real_name;
  return p;
}();

constexpr conv::OptionBit kOptionBits[] = {
    conv::misc_bit(301, 0x10),
    conv::misc_bit(305, 0x200),
    conv::misc_bit(307, 0x80),
};

// The calendar date of a second count from 1970 as MM/DD/YY (the year less 1900, three digits
// from 2000 on); 0 and 65535 stand for no date.
std::string time_to_date_text(int32_t t) {
  if (t == 0 || t == 65535) return "00/00/00";
  // Whole days, rounded down for times before 1970.
  const int32_t days = t / kSecondsPerDay - (t % kSecondsPerDay < 0 ? 1 : 0);
  const conv::CalendarDate date = conv::calendar_date(days);
  return conv::slashed_date_text(date.month, date.day, static_cast<int32_t>(date.year - 1900));
}

int32_t time_to_day_start(conv::LocalDates& dates, int32_t t) { return conv::date_to_time(dates, time_to_date_text(t)); }

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  // The exact last-logon time, counted from 1970, is what the inactivity rule compares; it stays 0
  // when the source cannot be read.
  run.activity_time = 0;
  conv::SourceRecord rec;
  const uint64_t start = static_cast<uint32_t>(index) * kRecordSize;
  if (conv::load_record(run.sources, rec, conv::lower_cased(kSourceFile), start, kFieldsEnd)) {
    conv::assign_capitalized_pascal_text(user.real_name, rec, 0, 36);
    conv::assign_pascal_text(user.password, rec, 37, 10);
    conv::upper_case(user.password);
    user.level = conv::u8(rec, 48);
    conv::assign_capitalized_pascal_text(user.alias, rec, 70, 36);
    conv::assign_capitalized_pascal_text(user.address, rec, 107, 30);
    conv::assign_capitalized_pascal_text(user.location, rec, 138, 30);
    user.phone = conv::format_phone(conv::pascal_text(rec, 169, 14));
    user.comment = conv::format_phone(conv::pascal_text(rec, 236, 14));
    run.activity_time = static_cast<int32_t>(conv::u32(rec, 263) + kSeconds1970To1980);
    user.last_on = time_to_day_start(run.dates, run.activity_time);
    user.rows = conv::s8(rec, 272);
    user.logons = conv::u16(rec, 281);
    user.downloads = conv::u16(rec, 283);
    user.download_bytes = conv::u32(rec, 285);
    user.uploads = conv::u16(rec, 289);
    user.upload_bytes = conv::u32(rec, 291);
    conv::apply_option_bits(rec, 0, kOptionBits, user);
    // The expiry time is used as stored, with no shift from 1980.
    user.expire = time_to_day_start(run.dates, conv::s32(rec, 310));
  }
  user.misc |= kFixedMisc;
  user.sex = 0x00;
}

int32_t filter_time(const conv::RunContext& run, const conv::UserRecord&) {
  return run.activity_time;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor haspelt;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::haspelt = {
    .profile = kProfile,
    .ops = {.read_user = read_user, .filter_time = filter_time},
    .package = "TurBoard 1.xx",
    .source_files = {kSourceFile},
};
