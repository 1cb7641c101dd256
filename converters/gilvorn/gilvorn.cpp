// GILVORN: Telegard 2.5 user file "USER.LST" (2089-byte records, record 0 is no user) to
// USER.DAT and NAME.DAT.
//
// Telegard 2.5i itself writes 893-byte records: the same fields up to offset 375, then a set of
// 24 flag bits in place of the 24 option bytes and every later field 128 bytes earlier. A file
// that only that size can divide, whose records read as names and last-logon dates there, is
// read in that layout.
#include <algorithm>
#include <array>
#include <iterator>

#include "convcore/bid.h"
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
// None of these bits appears in the two option tables that read_user applies, so the fixed set
// cannot cover up an option taken from the record.
constexpr uint32_t kFixedMisc = 0x800 | 0x2000 | 0x4000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "GILVORN";
  p.title = "Telegard 2.5 to Raradedede User File Converter";
  p.main_level_wording = "Use Telegard Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  // Record 0 is counted in the file's length but is no user, hence one less; read_user skips the
  // same record.
  p.count_rule = conv::CountRule::by_length_less_one;
  p.index_name = conv::IndexName::real_name;
  return p;
}();

// The single option bytes, at their record offsets; the run of 24 at 376 is Telegard's common one.
constexpr std::size_t kOptionRunOffset = 376;
// These offsets count from the start of the record and are applied with base 0, whereas those of
// the common run count from 376: its entry 23 is record byte 399. The byte at 962 has to be
// exactly 1 to pass its test; 2 does not count.
constexpr conv::OptionBit kSingleOptionBits[] = {
    conv::misc_bit(365, 0x40),
    conv::misc_bit(366, 0x01),
    conv::misc_bit(962, 0x200, conv::OptionTest::equals, 1),
};

// The package's own layout.
constexpr int kOwnLayout = 1;
constexpr uint32_t kOwnRecordSize = 893;
constexpr std::size_t kOwnFieldsEnd = 835;  // the byte at 834, the last field read, ends here
constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kLastLogonOffset = 128;

// Telegard's run of option bytes as the bits of the set at 376: flag k is bit k mod 8 of byte
// k div 8, with the effect the byte had.
constexpr conv::OptionBit as_flag_bit(conv::OptionBit byte_entry) {
  conv::OptionBit bit_entry = byte_entry;
  bit_entry.offset = static_cast<uint16_t>(byte_entry.offset / 8);
  bit_entry.operand = static_cast<uint8_t>(1u << (byte_entry.offset % 8));
  bit_entry.test = byte_entry.test == conv::OptionTest::zero ? conv::OptionTest::no_bits : conv::OptionTest::any_bits;
  return bit_entry;
}
constexpr auto kOwnFlagBits = [] {
  constexpr std::size_t n = std::size(conv::kTelegardOptionRunBits);
  std::array<conv::OptionBit, n> bits{};
  for (std::size_t k = 0; k < n; ++k) bits[k] = as_flag_bit(conv::kTelegardOptionRunBits[k]);
  return bits;
}();
constexpr conv::OptionBit kOwnSingleOptionBits[] = {
    conv::misc_bit(365, 0x40),
    conv::misc_bit(366, 0x01),
    conv::misc_bit(834, 0x200, conv::OptionTest::equals, 1),
};

uint32_t record_size(const conv::RunContext& run) {
  return run.layout == kOwnLayout ? kOwnRecordSize : kRecordSize;
}

// A record of the package's own layout: a name of 1 to 36 characters and an 8-character
// last-logon date.
bool own_layout_record(const conv::SourceRecord& rec) {
  const uint8_t name_length = conv::u8(rec, kNameOffset);
  return name_length >= 1 && name_length <= 36 && conv::u8(rec, kLastLogonOffset) == 8;
}

// The users of the package's own layout among the first `users` that show its marks.
int32_t own_layout_marks(conv::RunContext& run, int64_t users) {
  int32_t marked = 0;
  conv::SourceRecord rec;
  for (int64_t i = 0; i < users; ++i) {
    conv::load_record(run.sources, rec, kSourceFile, uint64_t{kOwnRecordSize} * static_cast<uint64_t>(i + 1),
                      kLastLogonOffset + 1);
    if (own_layout_record(rec)) ++marked;
  }
  return marked;
}

// The package's own layout when only its record size divides the file's length, the file holds
// at least one user, and three in four of the users show its marks.
std::string choose_layout(conv::RunContext& run, int32_t /*now*/) {
  const int64_t length = conv::source_file_length(run.sources, kSourceFile);
  if (length < int64_t{2} * kOwnRecordSize || length % kOwnRecordSize != 0 || length % kRecordSize == 0) {
    return {};
  }
  const int64_t users = std::min<int64_t>(length / kOwnRecordSize - 1, kProfile.user_limit);
  if (int64_t{own_layout_marks(run, users)} * 4 < users * 3) return {};
  run.layout = kOwnLayout;
  run.layout_name = "Telegard 2.5i (own layout)";
  run.record_size = kOwnRecordSize;
  return "GILVORN: USER.LST holds Telegard 2.5i records of 893 bytes in the package's own layout: "
         "its flags, counters and level are read at their offsets there.\n";
}

// The fields up to offset 375, where both layouts agree.
void read_leading_fields(conv::LocalDates& dates, const conv::SourceRecord& rec, conv::UserRecord& user) {
  conv::assign_capitalized_pascal_text(user.alias, rec, 0, 36);
  user.handle = user.alias;
  conv::assign_capitalized_pascal_text(user.real_name, rec, 37, 36);
  conv::assign_pascal_text(user.password, rec, 74, 20);
  conv::upper_case(user.password);
  user.phone = conv::format_phone(conv::stored_room(rec, 95, kPhoneRoom));
  conv::assign_pascal_text(user.birth_date, rec, 108, 8);
  user.first_on = conv::date_to_time_or_empty(dates, conv::pascal_text(rec, 117, 8));
  user.last_on = conv::date_to_time_or_empty(dates, conv::pascal_text(rec, 128, 8));
  conv::assign_capitalized_pascal_text(user.address, rec, 139, 30);
  conv::assign_capitalized_pascal_text(user.location, rec, 170, 30);
  conv::assign_pascal_text(user.zipcode, rec, 201, 10);
  conv::assign_capitalized_pascal_text(user.computer, rec, 212, 30);
  conv::assign_pascal_text(user.comment, rec, 325, 39);
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint32_t size = record_size(run);
  const uint64_t start = uint64_t{size} + (static_cast<uint32_t>(index) * size);
  if (run.layout == kOwnLayout) {
    if (conv::load_record(run.sources, rec, conv::lower_cased(kSourceFile), start, kOwnFieldsEnd)) {
      read_leading_fields(run.dates, rec, user);
      conv::apply_option_bits(rec, kOptionRunOffset, kOwnFlagBits, user);
      user.sex = conv::u8(rec, 736);
      user.upload_bytes = conv::u32(rec, 743) * uint32_t{1024};
      user.download_bytes = conv::u32(rec, 749) * uint32_t{1024};
      user.uploads = conv::u16(rec, 755);
      user.downloads = conv::u16(rec, 757);
      user.logons = conv::u16(rec, 759);
      user.rows = conv::s8(rec, 775);
      user.level = conv::u8(rec, 778);
      conv::apply_option_bits(rec, 0, kOwnSingleOptionBits, user);
    }
  } else if (conv::load_record(run.sources, rec, conv::lower_cased(kSourceFile), start, kFieldsEnd)) {
    read_leading_fields(run.dates, rec, user);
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

// Files in the package's own layout are credited with its marks as the own field. The bid is
// whole: the marks may raise it past the best so far.
conv::Bid bid(const conv::ConverterDescriptor& self, const conv::BidInput& input) {
  conv::Bid result = conv::bid_by_rules(self, {input.source, input.now});
  if (result.evidence.layout_name == nullptr) return result;
  conv::RunContext run(input.source);
  result.evidence.has_own_field = true;
  result.evidence.own_field_set = own_layout_marks(run, result.evidence.examined);
  return conv::score_evidence(self, result.evidence);
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor gilvorn;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::gilvorn = {
    .profile = kProfile,
    .ops = {.read_user = read_user, .choose_layout = choose_layout},
    .package = "Telegard 2.5",
    .source_files = {kSourceFile},
    .bid = bid,
};
