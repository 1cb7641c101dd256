// TIRMOND: GAP user file "USERS.DAT" to USER.DAT and NAME.DAT. A 414-byte header, whose 32-bit
// number at offset 36 is the record count, is followed by 414-byte user records with
// NUL-padded texts.
#include <string>

#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/run_config.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "USERS.DAT";
constexpr uint32_t kRecordSize = 414;
constexpr uint32_t kHeaderSize = 414;
constexpr uint32_t kCountOffset = 36;
constexpr std::size_t kFieldsEnd = 391;  // the number at 389, the last field read, ends here
constexpr uint32_t kFixedMisc = 0x36910;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "TIRMOND";
  p.title = "GAP to Raradedede User File Converter";
  p.main_level_wording = "Use GAP Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.count_rule = conv::CountRule::header_count;
  p.count_offset = kCountOffset;
  p.count_before_defaults = true;
  return p;
}();

// Yes/no letters: an upper-case "Y" adds its misc bit.
constexpr conv::OptionBit kYesBits[] = {
    conv::misc_bit(190, 0x80, conv::OptionTest::equals, 'Y'),
    conv::misc_bit(386, 0x200, conv::OptionTest::equals, 'Y'),
};

std::string trimmed(const conv::SourceRecord& rec, std::size_t offset, std::size_t width) {
  return conv::trimmed(conv::fixed_text(rec, offset, width));
}

std::string capitalized(const conv::SourceRecord& rec, std::size_t offset, std::size_t width) {
  return conv::capitalized(trimmed(rec, offset, width));
}

// "<a> <b>", trimmed once more (an empty b leaves a alone, an empty a a leading blank).
std::string joined(const std::string& a, const std::string& b) {
  return conv::trimmed(a + " " + b);
}

// Unsigned 32-bit counts go into the signed counters as their two's complement.
int32_t as_counter(uint32_t count) { return static_cast<int32_t>(count); }

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint32_t start = kHeaderSize + static_cast<uint32_t>(index) * kRecordSize;
  if (conv::load_record(run.sources, rec, kSourceFile, start, kFieldsEnd)) {
    const std::string first_name = capitalized(rec, 0, 16);
    const std::string last_name = capitalized(rec, 16, 16);
    user.handle = capitalized(rec, 32, 16);
    user.password = conv::upper_cased(trimmed(rec, 48, 13));
    user.phone = conv::format_paren_phone(trimmed(rec, 77, 16));
    user.expire = conv::date_to_time(run.dates, conv::fixed_text(rec, 93, 9));
    user.level = conv::s16(rec, 102);
    user.last_on = conv::date_to_time(run.dates, conv::fixed_text(rec, 112, 9));
    user.uploads = as_counter(conv::u32(rec, 133));
    user.downloads = as_counter(conv::u32(rec, 137));
    user.download_bytes = conv::u32(rec, 141);
    user.first_on = conv::date_to_time(run.dates, conv::fixed_text(rec, 155, 9));
    user.upload_bytes = conv::u32(rec, 192);
    user.birth_date = conv::fixed_text(rec, 198, 9);
    user.comment = capitalized(rec, 207, 51);
    user.address = capitalized(rec, 284, 26);
    const std::string city = capitalized(rec, 310, 26);
    const std::string state = capitalized(rec, 336, 11);
    user.zipcode = trimmed(rec, 347, 11);
    conv::apply_option_bits(rec, 0, kYesBits, user);
    user.extra_number2 = conv::s16(rec, 389);

    const std::string name = joined(first_name, last_name);
    user.alias = name;
    user.real_name = name;
    user.location = joined(city, state);
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor tirmond;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::tirmond = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "GAP",
    .source_files = {kSourceFile},
    .bid_rules = {.header_size = kHeaderSize},
};
