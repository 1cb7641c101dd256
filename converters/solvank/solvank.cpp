// SOLVANK: Remote Access 2.xx user file "USERS.BBS" (1016-byte records) to USER.DAT and
// NAME.DAT, under the main-and-transfer configuration layout. Source passwords are not taken:
// every user gets a new one made from the name and the telephone number, but for the system
// operator's record, which gets the sysop password setting.
#include <algorithm>

#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "USERS.BBS";
constexpr uint32_t kRecordSize = 1016;
constexpr std::size_t kFieldsEnd = 962;  // the sex code, the last field read, ends here
constexpr std::size_t kPhoneScan = 12;   // format_phone scans the first 12 bytes of the room
constexpr uint32_t kFixedMisc = 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000;
constexpr uint16_t kLevelCap = 89;  // a higher source level is stored as 89

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "SOLVANK";
  p.title = "Remote Access 2.xx to Raradedede User Converter";
  p.config_schema = conv::ConfigSchema::main_xfer;
  p.main_level_wording = "Use Remote Access Level";
  p.xfer_level_wording = "Same as Main Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.count_rule = conv::CountRule::by_length;
  // Passwords made from name and telephone number are guessable: the account with full rights
  // gets the sysop password setting instead, and the operator is reminded of it.
  p.sysop_password_from_setting = true;
  p.sysop_reminder = true;
  p.made_up_password_rule =
      "the first two letters of the name in upper case, then the last four digits of the "
      "telephone number (the two letters alone where the number has neither 7 nor 10 digits)";
  return p;
}();

// The two attribute bytes at 434 and 435.
constexpr conv::OptionBit kAttributeBits[] = {
    conv::misc_from_bit(434, 0x01, 0x01),
    conv::misc_from_bit(434, 0x04, 0x200),
    conv::misc_from_bit(434, 0x08, 0x02 | 0x04),
    conv::letter_follows_bit(434, 0x10, conv::OptionTarget::restrictions, 'K'),
    conv::misc_from_bit(434, 0x80, 0x400),
    conv::letter_follows_bit(435, 0x10, conv::OptionTarget::exemptions, 'C'),
    conv::letter_follows_bit(435, 0x40, conv::OptionTarget::exemptions, 'G'),
    conv::letter_follows_bit(435, 0x40, conv::OptionTarget::restrictions, 'G'),
};

uint8_t sex_of(uint8_t code) {
  switch (code) {
    case 1:
      return 'M';
    case 2:
      return 'F';
    default:
      return ' ';
  }
}

// The first two characters of the name in upper case, then the last four digits of the
// formatted telephone number (its characters 8 to 11) when there is one. A name shorter than
// two characters ends the password: one character gives a one-character password, an empty
// name an empty one, whatever the telephone number.
std::string new_password(const std::string& name, const std::string& phone) {
  std::string password = conv::upper_cased(name.substr(0, 2));
  if (password.size() == 2 && phone.size() >= 12) password += phone.substr(8, 4);
  return password;
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = uint64_t{static_cast<uint32_t>(index) * kRecordSize};
  if (conv::load_record(run.sources, rec, kSourceFile, start, kFieldsEnd)) {
    conv::assign_capitalized_pascal_text(user.alias, rec, 0, 35);
    conv::set_names(user, user.alias);
    conv::assign_capitalized_pascal_text(user.location, rec, 36, 25);
    user.handle = conv::capitalized_pascal_text(rec, 266, 35);
    conv::assign_pascal_text(user.comment, rec, 302, 80);
    user.phone = conv::format_phone(conv::stored_room(rec, 403, kPhoneScan));
    user.last_on = conv::date_to_time(run.dates, conv::pascal_text(rec, 425, 8));
    conv::apply_option_bits(rec, 0, kAttributeBits, user);
    user.level = static_cast<int16_t>(std::min<uint16_t>(conv::u16(rec, 450), kLevelCap));
    user.logons = conv::s32(rec, 456);
    user.uploads = conv::s32(rec, 460);
    user.downloads = conv::s32(rec, 464);
    user.upload_bytes = conv::u32(rec, 468) * uint32_t{1024};
    user.download_bytes = conv::u32(rec, 472) * uint32_t{1024};
    user.first_on = conv::date_to_time(run.dates, conv::pascal_text(rec, 887, 8));
    conv::assign_pascal_text(user.birth_date, rec, 896, 8);
    user.expire = conv::date_to_time(run.dates, conv::pascal_text(rec, 905, 8));
    user.sex = sex_of(conv::u8(rec, 961));
  }
  user.password = new_password(user.alias, user.phone);
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor solvank;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::solvank = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "Remote Access 2.xx",
    .source_files = {kSourceFile},
};
