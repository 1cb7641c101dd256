// LOSTARN: SearchLight 2.xx user file "USER.SL2" (a 157-byte header holding the record count,
// then 256-byte records) to USER.DAT and NAME.DAT. Source passwords are not carried over: every
// user gets a new one made from the user name and the telephone number, but for the system
// operator's record, which gets the sysop password setting.

#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "USER.SL2";
constexpr uint32_t kHeaderSize = 157;
constexpr uint32_t kRecordSize = 256;
constexpr uint32_t kCountOffset = 20;
constexpr std::size_t kFieldsEnd = 221;  // the byte at 220, the last field read, ends here
constexpr std::size_t kPhoneRoom = 12;
constexpr uint32_t kFixedMisc = 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "LOSTARN";
  p.title = "SearchLight 2.xx to Raradedede User File Converter";
  p.main_level_wording = "Use SearchLight Main Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.count_rule = conv::CountRule::header_count;
  p.count_offset = kCountOffset;
  p.sysop_reminder = true;
  // Passwords made from name and telephone number are guessable: the account with full rights
  // gets the sysop password setting instead.
  p.sysop_password_from_setting = true;
  p.made_up_password_rule =
      "the first two characters of the user name in upper case, then the last four digits of the "
      "telephone number (the two characters alone where the number has neither 7 nor 10 digits)";
  return p;
}();

constexpr conv::OptionBit kOptionBits[] = {
    conv::misc_bit(183, 0x80, conv::OptionTest::zero),
    conv::misc_bit(184, 0x02),
    conv::misc_bit(184, 0x04),
    conv::misc_bit(220, 0x10, conv::OptionTest::equals, 1),
};

std::string capitalized(const conv::SourceRecord& rec, std::size_t offset, std::size_t capacity) {
  return conv::capitalized(conv::pascal_text(rec, offset, capacity));
}

// A date of three signed bytes: year less 1900, month, day. Years 1900 to 1999 go through
// their six-character text "%02d%02d%02d" and yymmdd_to_time (three zero bytes give "000000",
// no date). Other year bytes (100 and more are the years from 2000) would print as more than
// two digits and so read back as a wrong date; they are counted from the three numbers
// directly, with the same day counting.
int32_t date_time(conv::LocalDates& dates, const conv::SourceRecord& rec, std::size_t offset) {
  const int year = conv::s8(rec, offset);
  const int month = conv::s8(rec, offset + 1);
  const int day = conv::s8(rec, offset + 2);
  if (year < 0 || year > 99) {
    return conv::local_midnight_to_time(dates, conv::civil_day_number(1900 + year, month, day));
  }
  std::string text;
  conv::append_two_digits(text, year);
  conv::append_two_digits(text, month);
  conv::append_two_digits(text, day);
  return conv::yymmdd_to_time(dates, text);
}

// The first two characters of the name in upper case, then the last four digits of the
// normalised telephone number (none when it is empty).
std::string new_password(const std::string& name, const std::string& phone) {
  std::string password = conv::upper_cased(name.substr(0, 2));
  if (!phone.empty()) password += phone.substr(8, 4);
  return password;
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint32_t start = kHeaderSize + static_cast<uint32_t>(index) * kRecordSize;
  if (conv::load_record(run.sources, rec, conv::lower_cased(kSourceFile), start, kFieldsEnd)) {
    const std::string name = capitalized(rec, 0, 25);
    const std::string alias = capitalized(rec, 26, 25);
    user.alias = name;
    user.real_name = name;
    user.handle = alias.empty() ? name : alias;
    user.first_on = date_time(run.dates, rec, 57);
    user.last_on = date_time(run.dates, rec, 60);
    user.logons = conv::s32(rec, 65);
    user.location = capitalized(rec, 69, 20);
    user.computer = capitalized(rec, 90, 15);
    user.phone = conv::format_phone(conv::stored_room(rec, 106, kPhoneRoom));
    conv::apply_option_bits(rec, 0, kOptionBits, user);
    user.level = conv::s16(rec, 189);
    user.expire = date_time(run.dates, rec, 198);
    // Unsigned counts of 2^31 and more go into the signed fields as their two's complement.
    user.upload_bytes = conv::u32(rec, 203);
    user.uploads = static_cast<int32_t>(conv::u32(rec, 207));
    user.download_bytes = conv::u32(rec, 211);
    user.downloads = static_cast<int32_t>(conv::u32(rec, 215));
    user.password = new_password(name, user.phone);
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor lostarn;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::lostarn = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "SearchLight 2.xx",
    .source_files = {kSourceFile},
    .bid_rules = {.header_size = kHeaderSize},
};
