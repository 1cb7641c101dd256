// GILVORN: Telegard 2.5 user file "USER.LST" (2089-byte records, record 0 is no user) to
// USER.DAT and NAME.DAT.
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"
#include "telegard_options.h"

namespace {

constexpr const char* kSourceFile = "USER.LST";
constexpr uint32_t kRecordSize = 2089;
constexpr std::size_t kFieldsEnd = 963;  // the option byte at 962, the last field read, ends here
constexpr std::size_t kPhoneRoom = 12;
constexpr uint32_t kFixedMisc = 0x800 | 0x2000 | 0x4000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "GILVORN";
  p.title = "Telegard 2.5 to Raradedede User File Converter";
  p.main_level_wording = "Use Telegard Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.count_rule = conv::CountRule::by_length_less_one;
  p.index_name = conv::IndexName::real_name;
  return p;
}();

// The single option bytes, at their record offsets; the run of 24 at 376 is Telegard's common one.
constexpr std::size_t kOptionRunOffset = 376;
constexpr conv::OptionBit kSingleOptionBits[] = {
    conv::misc_bit(365, 0x40),
    conv::misc_bit(366, 0x01),
    conv::misc_bit(962, 0x200, conv::OptionTest::equals, 1),
};

std::string capitalized(const conv::SourceRecord& rec, std::size_t offset, std::size_t capacity) {
  return conv::capitalized(conv::pascal_text(rec, offset, capacity));
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = uint64_t{kRecordSize} + (static_cast<uint32_t>(index) * kRecordSize);
  if (conv::load_record(run.sources, rec, conv::lower_cased(kSourceFile), start, kFieldsEnd)) {
    user.alias = capitalized(rec, 0, 36);
    user.handle = user.alias;
    user.real_name = capitalized(rec, 37, 36);
    user.password = conv::upper_cased(conv::pascal_text(rec, 74, 20));
    user.phone = conv::format_phone(conv::stored_room(rec, 95, kPhoneRoom));
    user.birth_date = conv::pascal_text(rec, 108, 8);
    user.first_on = conv::date_to_time_or_empty(conv::pascal_text(rec, 117, 8));
    user.last_on = conv::date_to_time_or_empty(conv::pascal_text(rec, 128, 8));
    user.address = capitalized(rec, 139, 30);
    user.location = capitalized(rec, 170, 30);
    user.zipcode = conv::pascal_text(rec, 201, 10);
    user.computer = capitalized(rec, 212, 30);
    user.comment = conv::pascal_text(rec, 325, 39);
    conv::apply_option_bits(rec, kOptionRunOffset, conv::kTelegardOptionRunBits, user);
    user.sex = conv::u8(rec, 864);
    user.upload_bytes = conv::u32(rec, 871) * uint32_t{1024};
    user.download_bytes = conv::u32(rec, 877) * uint32_t{1024};
    user.uploads = conv::u16(rec, 883);
    user.downloads = conv::u16(rec, 885);
    user.logons = conv::u16(rec, 887);
    user.rows = conv::s8(rec, 903);
    user.level = conv::u8(rec, 906);
    conv::apply_option_bits(rec, 0, kSingleOptionBits, user);
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor gilvorn;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::gilvorn = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "Telegard 2.5",
    .source_files = {kSourceFile},
};
