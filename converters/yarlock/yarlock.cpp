// YARLOCK: TriBBS 3.xx user file "USERS.DAT" (256-byte records, every one a user) to USER.DAT
// and NAME.DAT. The record is TriBBS's common one; 3.xx keeps no alias, so the user name serves
// as alias and real name.
#include "convcore/descriptor.h"
#include "convcore/user_record.h"
#include "tribbs_user.h"

namespace {

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "YARLOCK";
  p.title = "TriBBS 3.xx to Raradedede User File Converter";
  p.main_level_wording = "Use TriBBS Level";
  p.count_file_name = conv::kTribbsUserFile;
  p.record_size = conv::kTribbsRecordSize;
  return p;
}();

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::read_tribbs_user(run.sources, run.dates, index, user, conv::TribbsAlias::user_name);
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor yarlock;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::yarlock = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "TriBBS 3.xx",
    .source_files = {conv::kTribbsUserFile},
};
