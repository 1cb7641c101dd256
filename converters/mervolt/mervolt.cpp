// MERVOLT: SuperBBS 1.xx user files "USERS.BBS" (158-byte records) and "SUSERS.BBS" (684-byte
// records, record i belongs to user i) to USER.DAT and NAME.DAT.
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"
#include "users_bbs.h"

namespace {

constexpr const char* kSourceFile = "USERS.BBS";
constexpr const char* kExtraFile = "SUSERS.BBS";
constexpr uint32_t kExtraRecordSize = 684;
constexpr std::size_t kExtraFieldsEnd = 268;  // the expiry date, the last field read, ends here
constexpr std::size_t kOptionsOffset = 45;    // SUSERS.BBS 16-bit option bits; all used ones are in its low byte
constexpr uint8_t kFemale = 0x08;             // option bit: the user is a woman
constexpr uint32_t kFixedMisc = 0x800 | 0x2000 | 0x4000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "MERVOLT";
  p.title = "SuperBBS 1.xx to Raradedede User File Converter";
  p.main_level_wording = "Use SuperBBS Level";
  p.count_file_name = kSourceFile;
  p.record_size = conv::kUsersBbsRecordSize;
  p.index_name = conv::IndexName::real_name;
  return p;
}();

// The USERS.BBS attribute byte at 119.
constexpr conv::OptionBit kAttributeBits[] = {
    conv::misc_from_bit(0, 0x01, 0x01),
    conv::misc_from_bit(0, 0x02, 0x200),
    conv::misc_from_bit(0, 0x04, 0x10),
    conv::misc_from_bit(0, 0x08, 0x02 | 0x04),
    conv::letter_follows_bit(0, 0x10, conv::OptionTarget::exemptions, 'P'),
};

// The SUSERS.BBS option bits at 45.
constexpr conv::OptionBit kOptionBits[] = {
    conv::misc_from_bit(0, 0x01, 0x10000),
    conv::misc_from_bit(0, 0x02, 0x100),
    conv::letter_follows_bit(0, 0x04, conv::OptionTarget::exemptions, 'D'),
};

// MM-DD-YY or MM.DD.YY to MM/DD/YY: the third and the sixth character become '/', where the
// text has them.
std::string slashed_date(std::string text) {
  for (const std::size_t place : {std::size_t{2}, std::size_t{5}}) {
    if (place < text.size()) text[place] = '/';
  }
  return text;
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  if (conv::load_users_bbs(run.sources, rec, conv::lower_cased(kSourceFile), index,
                           conv::kUsersBbsCountersEnd)) {
    const conv::UsersBbsFields f = conv::users_bbs_fields(rec);
    user.real_name = f.name;
    conv::put_users_bbs_common(f, user);
    user.note = f.phone1;
    user.last_on = conv::date_to_time_or_empty(run.dates, f.last_logon);
    conv::apply_option_bits(rec, conv::kUsersBbsAttributesOffset, kAttributeBits, user);
  }
  // A missing SUSERS.BBS leaves its fields at their reset values; a shorter one reads as zero
  // bytes.
  conv::SourceRecord extra;
  const uint64_t start = static_cast<uint32_t>(index) * kExtraRecordSize;  // 32-bit product
  if (conv::load_record(run.sources, extra, conv::lower_cased(kExtraFile), start, kExtraFieldsEnd)) {
    user.birth_date = slashed_date(conv::pascal_text(extra, 36, 8));
    conv::apply_option_bits(extra, kOptionsOffset, kOptionBits, user);
    user.sex = (conv::u8(extra, kOptionsOffset) & kFemale) != 0 ? 'F' : 'M';
    user.first_on = conv::date_to_time_or_empty(run.dates, conv::pascal_text(extra, 57, 8));
    user.comment = conv::pascal_text(extra, 91, 79);
    user.alias = conv::capitalized(conv::pascal_text(extra, 185, 35));
    user.handle = user.alias;
    user.expire = conv::date_to_time_or_empty(run.dates, conv::pascal_text(extra, 259, 8));
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor mervolt;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::mervolt = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "SuperBBS 1.xx",
    .source_files = {kSourceFile, kExtraFile},
    // The user name of SUSERS.BBS is the field no other USERS.BBS package holds.
    .bid_rules = {.own_field = [](const conv::UserRecord& user) { return std::string(user.alias); },
                  .own_field_name = "user names in SUSERS.BBS"},
    .missing_effects = {{kExtraFile,
                         "every alias will be empty, and so will the birth dates, first logons, "
                         "comments and expiry dates"}},
};
