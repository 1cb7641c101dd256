// DUNMARO: Telegard 2.7 user file "USER.LST" (2089-byte records, record 0 is no user) to
// USER.DAT and NAME.DAT.
#include <cstdint>

#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"
#include "telegard_options.h"

namespace {

constexpr const char* kSourceFile = "USER.LST";
constexpr uint32_t kRecordSize = 2089;
// Loading stops here, well short of the full 2089 bytes, so reading a later field means raising
// this value.
constexpr std::size_t kFieldsEnd = 811;  // the number of logons, the last field read, ends here
constexpr std::size_t kPhoneRoom = 12;
constexpr uint32_t kFixedMisc = 0x800 | 0x2000 | 0x4000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "DUNMARO";
  p.title = "Telegard 2.7 to Raradedede User File Converter";
  p.main_level_wording = "Use Telegard Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  // Leaves out record 0, in step with read_user, which starts at record 1: a file of 3 records
  // holds 2 users.
  p.count_rule = conv::CountRule::by_length_less_one;
  p.index_name = conv::IndexName::real_name;
  return p;
}();

// The first run of nine option bytes, at 406; the second run of 24 is Telegard's common one.
constexpr std::size_t kFirstRunOffset = 406;
constexpr std::size_t kSecondRunOffset = 417;
// Maps positions 0, 1 and 7 of the run, the bytes at 406, 407 and 413. The nine bytes end at 414,
// just before the level at 415.
constexpr conv::OptionBit kFirstRunBits[] = {
    conv::misc_bit(0, 0x40),
    conv::misc_bit(1, 0x01),
    conv::misc_bit(7, 0x200),
};

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = uint64_t{kRecordSize} + (static_cast<uint32_t>(index) * kRecordSize);
  if (conv::load_record(run.sources, rec, conv::lower_cased(kSourceFile), start, kFieldsEnd)) {
    conv::assign_capitalized_pascal_text(user.alias, rec, 0, 36);
    user.handle = user.alias;
    conv::assign_capitalized_pascal_text(user.real_name, rec, 37, 36);
    conv::assign_capitalized_pascal_text(user.address, rec, 74, 30);
    conv::assign_capitalized_pascal_text(user.location, rec, 105, 30);
    conv::assign_pascal_text(user.zipcode, rec, 136, 10);
    user.phone = conv::format_phone(conv::stored_room(rec, 147, kPhoneRoom));
    conv::assign_pascal_text(user.birth_date, rec, 160, 8);
    user.sex = conv::u8(rec, 169);
    conv::assign_pascal_text(user.password, rec, 170, 20);
    conv::upper_case(user.password);
    user.first_on = conv::date_to_time_or_empty(run.dates, conv::pascal_text(rec, 191, 8));
    user.last_on = conv::date_to_time_or_empty(run.dates, conv::pascal_text(rec, 200, 8));
    conv::assign_capitalized_pascal_text(user.computer, rec, 209, 30);
    conv::assign_pascal_text(user.comment, rec, 240, 40);
    user.comment += '/';
    conv::append_pascal_text(user.comment, rec, 281, 40);
    conv::assign_pascal_text(user.note, rec, 322, 39);
    user.rows = conv::s8(rec, 392);
    conv::apply_option_bits(rec, kFirstRunOffset, kFirstRunBits, user);
    user.level = conv::u8(rec, 415);
    conv::apply_option_bits(rec, kSecondRunOffset, conv::kTelegardOptionRunBits, user);
    user.uploads = conv::u16(rec, 756);
    user.downloads = conv::u16(rec, 758);
    user.upload_bytes = conv::u32(rec, 760) * uint32_t{1024};
    user.download_bytes = conv::u32(rec, 764) * uint32_t{1024};
    user.logons = conv::u16(rec, 809);
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor dunmaro;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::dunmaro = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "Telegard 2.7",
    .source_files = {kSourceFile},
    // The dates are texts with two-digit years of the 1900s: a board of long standing wrote
    // first logons of any of them.
    .bid_rules = {.earliest_date = INT32_MIN},
};
