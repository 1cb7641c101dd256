// VASKOLD: TriBBS 5.xx user file "USERS.DAT" (256-byte records, every one a user) to USER.DAT
// and NAME.DAT. The record is TriBBS's common one, with the alias of its own at offset 200;
// NAME.DAT gets the user name.
#include "convcore/descriptor.h"
#include "convcore/user_record.h"
#include "tribbs_user.h"

namespace {

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "VASKOLD";
  p.title = "TriBBS 5.xx to Raradedede User File Converter";
  p.main_level_wording = "Use TriBBS Level";
  p.count_file_name = conv::kTribbsUserFile;
  p.record_size = conv::kTribbsRecordSize;
  p.index_name = conv::IndexName::real_name;
  return p;
}();

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::read_tribbs_user(run.sources, run.dates, index, user, conv::TribbsAlias::own_field);
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor vaskold;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::vaskold = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "TriBBS 5.xx",
    .source_files = {conv::kTribbsUserFile},
    // The alias at offset 200 is the field TriBBS 3.xx does not hold: set, it speaks for 5.xx.
    .bid_rules = {.own_field = [](const conv::UserRecord& user) { return std::string(user.alias); },
                  .own_field_name = "aliases"},
};
