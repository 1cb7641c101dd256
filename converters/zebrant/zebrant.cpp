// ZEBRANT: Remote Access 1.xx user files "USERS.BBS" (158-byte records) and "USERSXI.BBS"
// (253-byte records, record i belongs to user i) to USER.DAT and NAME.DAT, under the
// main-and-transfer configuration layout.
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"
#include "users_bbs.h"

namespace {

constexpr const char* kSourceFile = "USERS.BBS";
constexpr const char* kExtraFile = "USERSXI.BBS";
constexpr uint32_t kExtraRecordSize = 253;
constexpr std::size_t kExtraFieldsEnd = 135;  // the expiry date, the last field read, ends here
constexpr uint32_t kFixedMisc = 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "ZEBRANT";
  p.title = "Remote Access 1.xx to Raradedede User Converter";
  p.config_schema = conv::ConfigSchema::main_xfer;
  p.main_level_wording = "Use Remote Access Level";
  p.xfer_level_wording = "Same as Main Level";
  p.count_file_name = kSourceFile;
  p.record_size = conv::kUsersBbsRecordSize;
  return p;
}();

// Remote Access adds one attribute bit to those it shares with QuickBBS.
constexpr conv::OptionBit kAttributeBits[] = {
    conv::misc_from_bit(0, 0x80, 0x400),
};

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  if (conv::load_users_bbs(run.sources, rec, kSourceFile, index, conv::kUsersBbsCountersEnd)) {
    const conv::UsersBbsFields f = conv::users_bbs_fields(rec);
    user.alias = f.name;
    user.real_name = f.name;
    conv::put_users_bbs_common(f, user);  // the first telephone number (78) is not used
    user.last_on = conv::date_to_time(run.dates, f.last_logon);
    conv::apply_option_bits(rec, conv::kUsersBbsAttributesOffset, conv::kUsersBbsQuickAttributeBits, user);
    conv::apply_option_bits(rec, conv::kUsersBbsAttributesOffset, kAttributeBits, user);
  }
  // A USERSXI.BBS that cannot be opened leaves its fields at their reset values: the handle
  // unset, so that the writer takes the alias. A shorter one reads as zero bytes: an empty
  // handle, comment and birth date, no expiry.
  conv::SourceRecord extra;
  const uint64_t start = static_cast<uint32_t>(index) * kExtraRecordSize;  // 32-bit product
  if (conv::load_record(run.sources, extra, kExtraFile, start, kExtraFieldsEnd)) {
    user.handle = conv::capitalized(conv::pascal_text(extra, 0, 35));
    user.comment = conv::pascal_text(extra, 36, 80);
    user.birth_date = conv::pascal_text(extra, 117, 8);
    user.expire = conv::date_to_time(run.dates, conv::pascal_text(extra, 126, 8));
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor zebrant;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::zebrant = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "Remote Access 1.xx",
    .source_files = {kSourceFile, kExtraFile},
    // The handle of USERSXI.BBS is the field no other USERS.BBS package holds.
    .bid_rules = {.own_field = [](const conv::UserRecord& user) { return std::string(user.handle.value_or("")); },
                  .own_field_name = "handles in USERSXI.BBS"},
    .missing_effects = {{kExtraFile,
                         "every handle will be the first 8 characters of the alias, and the "
                         "comments, birth dates and expiry dates will be empty"}},
};
