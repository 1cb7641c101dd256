// PELKARN: QuickBBS 2.76 user file "USERS.BBS" (158-byte records, every record a user) to
// USER.DAT and NAME.DAT.
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"
#include "users_bbs.h"

namespace {

// Fills a user record from a QuickBBS record, leaning on the shared USERS.BBS helpers for loading,
// splitting into fields and copying the common ones. What read_user adds itself is the placing of
// the name, first telephone number and last logon, plus the sex and birth date. The descriptor
// passes read_user on together with the profile.
constexpr const char* kSourceFile = "USERS.BBS";
constexpr uint8_t kFemale = 0x80;  // attribute bit: the user is a woman
constexpr uint32_t kFixedMisc = 0x10 | 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "PELKARN";
  p.title = "QuickBBS 2.76 to Raradedede User File Converter";
  p.main_level_wording = "Use QuickBBS Level";
  p.count_file_name = kSourceFile;
  p.record_size = conv::kUsersBbsRecordSize;
  return p;
}();

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  if (conv::load_users_bbs(run.sources, rec, conv::lower_cased(kSourceFile), index)) {
    const conv::UsersBbsFields f = conv::users_bbs_fields(rec);
    conv::set_names(user, f.name);
    conv::put_users_bbs_common(f, user);
    user.comment = f.phone1;
    user.last_on = conv::date_to_time(run.dates, f.last_logon);
    conv::apply_option_bits(rec, conv::kUsersBbsAttributesOffset, conv::kUsersBbsQuickAttributeBits, user);
    user.sex = (f.attributes & kFemale) != 0 ? 'F' : 'M';
    user.birth_date = conv::day_number_to_text(conv::s32(rec, 154));
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor pelkarn;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::pelkarn = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "QuickBBS 2.76",
    .source_files = {kSourceFile},
};
