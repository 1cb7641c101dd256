// JORVANE: RoboBoard 1.xx user files to USER.DAT and NAME.DAT. Each user is kept in two parallel
// files: "ROBOUSR1.DAT" holds the two names (74-byte records), "ROBOUSR2.DAT" everything else
// (571-byte records); user i is record i + 1 of both, record 0 of each is no user.
#include <string>

#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kNamesFile = "ROBOUSR1.DAT";
constexpr const char* kDetailsFile = "ROBOUSR2.DAT";
constexpr uint32_t kNamesRecordSize = 74;
constexpr uint32_t kDetailsRecordSize = 571;
constexpr std::size_t kDetailsFieldsEnd = 377;  // the postal code, the last field read, ends here
constexpr uint32_t kFixedMisc = 0x36916;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "JORVANE";
  p.title = "RoboBoard 1.xx to Raradedede User File Converter";
  p.main_level_wording = "Use RoboBoard Level";
  p.count_file_name = kNamesFile;
  p.record_size = kNamesRecordSize;
  p.count_rule = conv::CountRule::by_length_less_one;
  p.index_name = conv::IndexName::real_name;
  return p;
}();

// Option bytes of the second file: each sets its letter when it is not 0 and clears it otherwise.
constexpr conv::OptionBit kOptionBits[] = {
    conv::letter_follows(329, conv::OptionTarget::exemptions, 'P'),
    conv::letter_follows(334, conv::OptionTarget::exemptions, 'D'),
    conv::letter_follows(335, conv::OptionTarget::restrictions, 'C'),
    conv::letter_follows(336, conv::OptionTarget::exemptions, 'T'),
};

// Where user `index` starts in a file of `record_size` records: after record 0, 32-bit product.
uint64_t user_start(int32_t index, uint32_t record_size) {
  return uint64_t{record_size} + (static_cast<uint32_t>(index) * record_size);
}

// "MM/DD/YY" of the three unsigned numbers, the year less 1900 (2001 gives "101").
std::string logon_date_text(uint16_t year, uint16_t month, uint16_t day) {
  return conv::slashed_date_text(month, day, int32_t{year} - 1900);
}

// The YYMMDD number rearranged to MM/DD/YY from its first six characters as "%ld" writes them;
// a text of fewer than six characters is no date.
int32_t expiry_time(conv::LocalDates& dates, int32_t number) {
  const std::string t = std::to_string(number);
  if (t.size() < 6) return 0;
  return conv::date_to_time_or_empty(dates, t.substr(2, 2) + "/" + t.substr(4, 2) + "/" + t.substr(0, 2));
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord names;
  if (conv::load_record(run.sources, names, conv::lower_cased(kNamesFile), user_start(index, kNamesRecordSize),
                        kNamesRecordSize)) {
    conv::assign_capitalized_pascal_text(user.real_name, names, 0, 36);
    conv::assign_capitalized_pascal_text(user.alias, names, 37, 36);
  }
  conv::SourceRecord rec;
  if (conv::load_record(run.sources, rec, conv::lower_cased(kDetailsFile), user_start(index, kDetailsRecordSize),
                        kDetailsFieldsEnd)) {
    conv::assign_pascal_text(user.password, rec, 0, 36);
    conv::upper_case(user.password);
    user.phone = conv::format_phone(conv::pascal_text(rec, 37, 15));
    user.comment = conv::format_phone(conv::pascal_text(rec, 53, 15));
    conv::assign_capitalized_pascal_text(user.location, rec, 69, 15);
    user.last_on = conv::date_to_time_or_empty(run.dates, 
        logon_date_text(conv::u16(rec, 85), conv::u16(rec, 87), conv::u16(rec, 89)));
    user.logons = conv::u16(rec, 92);
    user.level = conv::u8(rec, 98);
    conv::assign_pascal_text(user.birth_date, rec, 101, 8);
    user.uploads = conv::u16(rec, 110);
    user.downloads = conv::u16(rec, 112);
    user.expire = expiry_time(run.dates, conv::s32(rec, 324));
    conv::apply_option_bits(rec, 0, kOptionBits, user);
    conv::assign_capitalized_pascal_text(user.address, rec, 340, 26);
    conv::assign_pascal_text(user.zipcode, rec, 367, 9);
  }
  user.misc |= kFixedMisc;
  user.sex = 0x00;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor jorvane;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::jorvane = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "RoboBoard 1.xx",
    .source_files = {kNamesFile, kDetailsFile},
    .missing_effects = {{kDetailsFile,
                         "only the names are converted: passwords, telephone numbers, levels, "
                         "dates and counters will be empty"}},
};
