// QUORVEL: VBBS 6.xx user file "USERFILE.DAT" (1048-byte records, no header) to USER.DAT and
// NAME.DAT. The index holds the real name; transfer amounts are stored in kilobytes.
#include <cstdio>

#include "convcore/descriptor.h"
#include "convcore/formatters.h"
#include "convcore/option_bits.h"
#include "convcore/run_config.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace {

constexpr const char* kSourceFile = "USERFILE.DAT";
constexpr uint32_t kRecordSize = 1048;
constexpr std::size_t kFieldsEnd = 872;  // the comment, the last field read, ends here
constexpr std::size_t kLocationWidth = 30;
constexpr uint32_t kFixedMisc = 0x10 | 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;

const conv::ConverterProfile kProfile = [] {
  conv::ConverterProfile p;
  p.program_name = "QUORVEL";
  p.title = "VBBS 6.xx to Raradedede User File Converter";
  p.main_level_wording = "Use VBBS Level";
  p.count_file_name = kSourceFile;
  p.record_size = kRecordSize;
  p.count_rule = conv::CountRule::by_length;
  p.index_name = conv::IndexName::real_name;
  return p;
}();

// "%02d/%02d/%02d" of month, day and year less 1900 (2001 gives three digits: 03/09/101).
std::string birth_date(int16_t month, int16_t day, int16_t year) {
  return conv::slashed_date_text(month, day, year - 1900);
}

// The trimmed YYMMDD text c1..c6 as MM/DD/YY (c3 c4 / c5 c6 / c1 c2); places past the end of a
// shorter text are its terminator, so that the date text ends there too.
int32_t last_on_time(conv::LocalDates& dates, const std::string& yymmdd) {
  const auto c = [&yymmdd](std::size_t k) { return k < yymmdd.size() ? yymmdd[k] : '\0'; };
  const std::string mmddyy = {c(2), c(3), '/', c(4), c(5), '/', c(0), c(1)};
  return conv::date_to_time(dates, mmddyy);
}

void read_user(conv::RunContext& run, int32_t index, conv::UserRecord& user) {
  conv::SourceRecord rec;
  const uint32_t start = static_cast<uint32_t>(index) * kRecordSize;
  if (conv::load_record(run.sources, rec, conv::lower_cased(kSourceFile), start, kFieldsEnd)) {
    conv::assign_upper_trimmed_text(user.alias, rec, 0, 40);
    user.handle = user.alias;
    conv::assign_upper_trimmed_text(user.real_name, rec, 40, 40);
    conv::assign_capitalized_trimmed_text(user.address, rec, 80, 40);
    // "<city>, <state>", cut to the width of the location.
    conv::assign_capitalized_trimmed_text(user.location, rec, 120, 32);
    user.location += ", ";
    std::string state;
    conv::assign_upper_trimmed_text(state, rec, 152, 3);
    user.location += state;
    if (user.location.size() > kLocationWidth) user.location.resize(kLocationWidth);
    conv::assign_trimmed_text(user.zipcode, rec, 155, 10);
    user.phone = conv::format_phone(conv::trimmed_text(rec, 165, 12));
    user.note = conv::format_phone(conv::trimmed_text(rec, 177, 12));
    conv::assign_upper_trimmed_text(user.password, rec, 189, 8);
    user.birth_date = birth_date(conv::s16(rec, 337), conv::s16(rec, 339), conv::s16(rec, 341));
    user.level = conv::s16(rec, 373);
    user.last_on = last_on_time(run.dates, conv::trimmed_text(rec, 375, 6));
    // Unsigned counts of 2^31 and more go into the signed fields as their two's complement.
    user.logons = static_cast<int32_t>(conv::u32(rec, 385));
    if (conv::u16(rec, 393) != 0) user.misc |= 0x2 | 0x4;
    if (conv::u16(rec, 395) == 0) {
      user.exemptions |= conv::letter_bit('D');
    } else {
      user.exemptions &= ~conv::letter_bit('D');
    }
    user.uploads = static_cast<int32_t>(conv::u32(rec, 822));
    user.upload_bytes = conv::u32(rec, 826) * uint32_t{1024};
    user.downloads = static_cast<int32_t>(conv::u32(rec, 830));
    user.download_bytes = conv::u32(rec, 834) * uint32_t{1024};
    user.extra_number2 = conv::u16(rec, 850);
    conv::assign_trimmed_text(user.comment, rec, 856, 16);
    user.sex = 0x00;
  }
  user.misc |= kFixedMisc;
}

}  // namespace

namespace conv::converters {
extern const ConverterDescriptor quorvel;
}  // namespace conv::converters

const conv::ConverterDescriptor conv::converters::quorvel = {
    .profile = kProfile,
    .ops = {.read_user = read_user},
    .package = "VBBS 6.xx",
    .source_files = {kSourceFile},
};
