// TALQUIN: PCBoard user file "USERS" (400-byte records) to USER.DAT and NAME.DAT.
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

// Converts PCBoard records of fixed width, one per call of read_user, into user records. Most
// texts pass through the local trimming helpers, and the business telephone number and sysop
// comment are held back until compose_comment joins them into one field. If loading fails, the
// user gets nothing but the constant misc bits.
constexpr const char* kSourceFile = "USERS";
constexpr std::size_t kRecordSize = 400;
// The last field is the single letter at 224.
constexpr std::size_t kFieldsEnd = 225;  // the last field read ends here
// Leaves out 0x80, 0x200 and 0x1, the three bits that read_user takes from the record.
constexpr uint32_t kFixedMisc = 0x36910;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "TALQUIN";
  p.title = "PCBoard to Raradedede User File Converter";
  p.main_level_wording = "Use PCBoard Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.count_rule = conv::CountRule::by_length;
  return p;
}();

// "<sysop comment> - Bus.Ph#<phone>", or whichever of the two is there, trimmed; `comment`
// holds the sysop comment and receives the whole.
void compose_comment(std::string& comment, const std::string& business_phone) {
  if (!business_phone.empty()) {
    if (!comment.empty()) comment += " - ";
    comment += "Bus.Ph#";
    comment += business_phone;
  }
  conv::trim_text(comment);
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = uint64_t{static_cast<uint32_t>(index) * uint32_t{kRecordSize}};
  if (conv::load_record(run.sources, rec, kSourceFile, start, kFieldsEnd)) {
    conv::assign_capitalized_trimmed_text(user.alias, rec, 0, 25);
    conv::set_names(user, user.alias);
    conv::assign_capitalized_trimmed_text(user.location, rec, 25, 24);
    conv::assign_trimmed_text(user.password, rec, 49, 12);
    conv::upper_case(user.password);
    std::string business_phone;
    conv::assign_trimmed_text(business_phone, rec, 61, 13);
    conv::assign_trimmed_text(user.phone, rec, 74, 13);
    user.last_on = conv::yymmdd_to_time(run.dates, conv::raw_bytes(rec, 87, 6));
    user.first_on = user.last_on;
    if (conv::u8(rec, 98) == 'Y') user.misc |= 0x80;
    if (conv::u8(rec, 100) & 0x01) user.misc |= 0x200;
    user.level = conv::u8(rec, 107);
    user.logons = conv::u16(rec, 108);
    user.uploads = conv::u16(rec, 111);
    user.downloads = conv::u16(rec, 113);
    conv::assign_capitalized_trimmed_text(user.computer, rec, 123, 30);
    conv::assign_capitalized_trimmed_text(user.comment, rec, 153, 30);  // the sysop comment, the start of the comment
    user.expire = conv::yymmdd_to_time(run.dates, conv::raw_bytes(rec, 185, 6));
    user.download_bytes = conv::ieee_or_basic_total(conv::u64(rec, 208));
    user.upload_bytes = conv::ieee_or_basic_total(conv::u64(rec, 216));
    if (conv::u8(rec, 224) == 'Y') user.misc |= 0x1;
    compose_comment(user.comment, business_phone);
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor talquin;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::talquin = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "PCBoard",
    .source_files = {kSourceFile},
};
