// MORVATH: UltraBBS 2.xx user file "USERS.DAT" (1170-byte records, no header) to USER.DAT and
// NAME.DAT.
#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

// Turns one fixed-size UltraBBS record into one user record per call. The descriptor at the end
// ties the profile to read_user, which finds a record from its index alone, copies texts and
// numbers from fixed offsets and turns a small table of option words into misc bits. When the
// record can't be loaded, only the constant misc bits and the sex code are set.
constexpr const char* kSourceFile = "USERS.DAT";
constexpr uint32_t kRecordSize = 1170;
// The word at 1156 takes two bytes, hence 1158; reading a field that lies further on means raising
// this bound too.
constexpr std::size_t kFieldsEnd = 1158;  // option word 3, the last field read, ends here
constexpr uint32_t kBytesPerKilobyte = 1024;
// Shares no bit with kOptionWords, so the options taken from the source can still be told apart in
// misc.
constexpr uint32_t kFixedMisc = 0x2 | 0x4 | 0x10 | 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "MORVATH";
  p.title = "UltraBBS 2.xx to Raradedede User File Converter";
  p.main_level_wording = "Use UltraBBS Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.count_rule = conv::CountRule::by_length;
  return p;
}();

// 16-bit option words: a word that is not 0 adds its misc bit.
struct OptionWord {
  std::size_t offset;
  uint32_t bit;
};
constexpr OptionWord kOptionWords[] = {
    {49, 0x80},
    {1136, 0x01},
    {1156, 0x200},
};

// A transfer total kept as a double of kilobytes: truncated, its low 32 bits, times 1024
// (wrapping).
uint32_t kilobytes_to_bytes(const conv::SourceRecord& rec, std::size_t offset) {
  // 1.5 is cut to 1 and gives 1024 bytes; 4194304 gives 2^32, which wraps to 0.
  return conv::double_to_low32(conv::f64(rec, offset)) * kBytesPerKilobyte;
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint64_t start = static_cast<uint32_t>(index) * kRecordSize;
  if (conv::load_record(run.sources, rec, conv::lower_cased(kSourceFile), start, kFieldsEnd)) {
    const std::string name = conv::upper_cased(conv::fixed_text(rec, 0, 26));
    user.alias = name;
    user.real_name = name;
    user.password = conv::upper_cased(conv::fixed_text(rec, 26, 21));
    user.level = conv::s16(rec, 47);
    user.location = conv::capitalized(conv::fixed_text(rec, 51, 21));
    user.last_on = conv::date_to_time(run.dates, conv::fixed_text(rec, 72, 9));
    user.downloads = conv::u16(rec, 96);
    user.uploads = conv::u16(rec, 98);
    user.phone = conv::format_phone(conv::fixed_text(rec, 103, 14));
    user.note = conv::format_phone(conv::fixed_text(rec, 117, 14));
    user.logons = conv::u16(rec, 132);
    user.expire = conv::date_to_time(run.dates, conv::fixed_text(rec, 963, 9));
    user.birth_date = conv::fixed_text(rec, 999, 9);
    user.comment = conv::fixed_text(rec, 1008, 61);
    user.upload_bytes = kilobytes_to_bytes(rec, 1139);
    user.download_bytes = kilobytes_to_bytes(rec, 1147);
    for (const OptionWord& word : kOptionWords) {
      if (conv::u16(rec, word.offset) != 0) user.misc |= word.bit;
    }
  }
  user.misc |= kFixedMisc;
  user.sex = 0x00;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor morvath;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::morvath = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "UltraBBS 2.xx",
    .source_files = {kSourceFile},
};
