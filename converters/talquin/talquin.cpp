// TALQUIN: PCBoard user file "USERS" (400-byte records) to USER.DAT and NAME.DAT.
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "USERS";
constexpr std::size_t kRecordSize = 400;
constexpr std::size_t kFieldsEnd = 225;  // the last field read ends here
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

std::string trimmed(const conv::SourceRecord& rec, std::size_t offset, std::size_t width) {
  return conv::trimmed(conv::fixed_text(rec, offset, width));
}

std::string capitalized(const conv::SourceRecord& rec, std::size_t offset, std::size_t width) {
  return conv::capitalized(trimmed(rec, offset, width));
}

// "<sysop comment> - Bus.Ph#<phone>", or whichever of the two is there.
std::string compose_comment(const std::string& sysop_comment, const std::string& business_phone) {
  std::string comment;
  if (!sysop_comment.empty() && !business_phone.empty()) {
    comment = sysop_comment + " - Bus.Ph#" + business_phone;
  } else if (!sysop_comment.empty()) {
    comment = sysop_comment;
  } else if (!business_phone.empty()) {
    comment = "Bus.Ph#" + business_phone;
  }
  return conv::trimmed(comment);
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = uint64_t{static_cast<uint32_t>(index) * uint32_t{kRecordSize}};
  if (conv::load_record(run.sources, rec, kSourceFile, start, kFieldsEnd)) {
    conv::set_names(user, capitalized(rec, 0, 25));
    user.location = capitalized(rec, 25, 24);
    user.password = conv::upper_cased(trimmed(rec, 49, 12));
    const std::string business_phone = trimmed(rec, 61, 13);
    user.phone = trimmed(rec, 74, 13);
    user.last_on = conv::yymmdd_to_time(run.dates, conv::raw_bytes(rec, 87, 6));
    user.first_on = user.last_on;
    if (conv::u8(rec, 98) == 'Y') user.misc |= 0x80;
    if (conv::u8(rec, 100) & 0x01) user.misc |= 0x200;
    user.level = conv::u8(rec, 107);
    user.logons = conv::u16(rec, 108);
    user.uploads = conv::u16(rec, 111);
    user.downloads = conv::u16(rec, 113);
    user.computer = capitalized(rec, 123, 30);
    const std::string sysop_comment = capitalized(rec, 153, 30);
    user.expire = conv::yymmdd_to_time(run.dates, conv::raw_bytes(rec, 185, 6));
    user.download_bytes = conv::ieee_or_basic_total(conv::u64(rec, 208));
    user.upload_bytes = conv::ieee_or_basic_total(conv::u64(rec, 216));
    if (conv::u8(rec, 224) == 'Y') user.misc |= 0x1;
    user.comment = compose_comment(sysop_comment, business_phone);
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
