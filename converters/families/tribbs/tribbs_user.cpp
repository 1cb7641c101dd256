#include "tribbs_user.h"

#include "convcore/formatters.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace conv {

namespace {

constexpr std::size_t kFieldsEnd = 200;       // the expiry date, the last field 3.xx reads, ends here
constexpr std::size_t kAliasFieldsEnd = 231;  // the alias of 5.xx ends here
constexpr uint32_t kFixedMisc = 0x2 | 0x4 | 0x10 | 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;

// The option words: a word that is not 0 adds its misc bit.
struct OptionWord {
  std::size_t offset;
  uint32_t bit;
};
constexpr OptionWord kOptionWords[] = {
    {145, 0x80},
    {147, 0x40},
    {149, 0x01},
};

}  // namespace

void read_tribbs_user(SourceFiles& files, LocalDates& dates, int32_t index, UserRecord& user, TribbsAlias alias) {
  SourceRecord rec;
  const uint64_t start = static_cast<uint32_t>(index) * uint32_t{kTribbsRecordSize};
  const std::size_t fields_end = alias == TribbsAlias::own_field ? kAliasFieldsEnd : kFieldsEnd;
  if (load_record(files, rec, lower_cased(kTribbsUserFile), start, fields_end)) {
    // Texts end at their first NUL or their width and are not trimmed.
    user.real_name = capitalized(fixed_text(rec, 0, 31));
    user.password = upper_cased(fixed_text(rec, 31, 16));
    user.location = capitalized(fixed_text(rec, 47, 31));
    user.phone = format_phone(fixed_text(rec, 78, 13));
    user.birth_date = fixed_text(rec, 91, 9);
    user.first_on = date_to_time(dates, fixed_text(rec, 100, 9));
    user.last_on = date_to_time(dates, fixed_text(rec, 109, 9));
    user.level = s16(rec, 133);
    user.logons = u16(rec, 135);
    for (const OptionWord& word : kOptionWords) {
      if (u16(rec, word.offset) != 0) user.misc |= word.bit;
    }
    // 32-bit counts; 2^31 and more go in as their two's complement.
    user.uploads = static_cast<int32_t>(u32(rec, 165));
    user.downloads = static_cast<int32_t>(u32(rec, 169));
    user.upload_bytes = u32(rec, 173) * uint32_t{1024};
    user.download_bytes = u32(rec, 177) * uint32_t{1024};
    user.expire = date_to_time(dates, fixed_text(rec, 191, 9));
    user.alias = alias == TribbsAlias::own_field ? capitalized(fixed_text(rec, 200, 31)) : user.real_name;
  }
  user.misc |= kFixedMisc;
  user.sex = 0x00;
}

}  // namespace conv
