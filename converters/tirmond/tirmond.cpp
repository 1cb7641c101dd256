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

// "<a> <b>" of two fixed-width texts, each trimmed, then the whole trimmed once more (an empty b
// leaves a alone, an empty a a leading blank) and capitalised, written into `out`. The first
// text holds no TAB once trimmed, so trimming the whole cuts the second at its first TAB as
// trimming it alone would; capitalising the whole capitalises each.
void joined(std::string& out, const conv::SourceRecord& rec, std::size_t a_offset, std::size_t a_width,
            std::size_t b_offset, std::size_t b_width) {
  conv::assign_trimmed_text(out, rec, a_offset, a_width);
  out += ' ';
  conv::append_fixed_text(out, rec, b_offset, b_width);
  conv::trim_text(out);
  conv::capitalize_name(out);
}

// Unsigned 32-bit counts go into the signed counters as their two's complement.
int32_t as_counter(uint32_t count) { return static_cast<int32_t>(count); }

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint32_t start = kHeaderSize + static_cast<uint32_t>(index) * kRecordSize;
  if (conv::load_record(run.sources, rec, kSourceFile, start, kFieldsEnd)) {
    user.handle = conv::capitalized_trimmed_text(rec, 32, 16);
    conv::assign_trimmed_text(user.password, rec, 48, 13);
    conv::upper_case(user.password);
    user.phone = conv::format_paren_phone(conv::trimmed_text(rec, 77, 16));
    user.expire = conv::date_to_time(run.dates, conv::fixed_text(rec, 93, 9));
    user.level = conv::s16(rec, 102);
    user.last_on = conv::date_to_time(run.dates, conv::fixed_text(rec, 112, 9));
    user.uploads = as_counter(conv::u32(rec, 133));
    user.downloads = as_counter(conv::u32(rec, 137));
    user.download_bytes = conv::u32(rec, 141);
    user.first_on = conv::date_to_time(run.dates, conv::fixed_text(rec, 155, 9));
    user.upload_bytes = conv::u32(rec, 192);
    conv::assign_fixed_text(user.birth_date, rec, 198, 9);
    conv::assign_capitalized_trimmed_text(user.comment, rec, 207, 51);
    conv::assign_capitalized_trimmed_text(user.address, rec, 284, 26);
    conv::assign_trimmed_text(user.zipcode, rec, 347, 11);
    conv::apply_option_bits(rec, 0, kYesBits, user);
    user.extra_number2 = conv::s16(rec, 389);

    joined(user.alias, rec, 0, 16, 16, 16);  // first and last name
    user.real_name = user.alias;
    joined(user.location, rec, 310, 26, 336, 11);  // city and state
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
