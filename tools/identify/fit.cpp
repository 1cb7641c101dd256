/*
 * Finds out which converters the files of the current directory could belong to. rank_converters
 * takes each converter whose count file exists and hands it to examine, which runs the count step,
 * compares the file's length with the layout and reads the first users into one working record.
 * The tallies gather in a Fit, score_of weighs them into one number, and the list is sorted by it.
 * fits then applies the pass mark to a single result.
 */
#include "fit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "convcore/converters.h"
#include "convcore/driver.h"
#include "convcore/platform.h"
#include "convcore/run_config.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace identify {

namespace {

constexpr int32_t k1980 = 315532800;  // 1 January 1980 00:00 UTC
constexpr int32_t kOneDay = 86400;
constexpr int32_t kMostCalls = 1000000;  // more logons, uploads or downloads than any caller made

// The host path of a DOS file name of the current directory, or "" when there is none.
std::string existing_file(const char* dos_name) {
  const std::string path = conv::resolve_host_path(conv::dos_path_to_host(dos_name));
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
}

// A file that cannot be examined gives 0, which length_agrees refuses.
int64_t file_length(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

// At least one letter is asked for, so digits or punctuation alone do not pass. Bytes above 0x7E
// fail too, so a real name with an accented letter counts as not printable.
bool printable_name(const std::string& name) {
  if (name.empty() || name.front() == ' ') return false;
  bool letter = false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
    letter = letter || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
  }
  return letter;
}

bool plausible_date(int32_t time, int32_t now) {
  // A time of 0 stands for no date and passes. The day added to now leaves room for clocks and
  // time zones that differ.
  return time == 0 || (time >= k1980 && time <= static_cast<int32_t>(static_cast<uint32_t>(now) + kOneDay));
}

bool counter_in_range(int32_t value) { return value >= 0 && value <= kMostCalls; }

bool values_in_range(const conv::UserRecord& user) {
  return user.level >= 0 && user.level <= 255 && counter_in_range(user.logons) &&
         counter_in_range(user.uploads) && counter_in_range(user.downloads);
}

// Whether the count file's length is what the converter's layout gives for the count: exactly,
// or at least that where the count was capped at the user limit.
bool length_agrees(const conv::ConverterDescriptor& converter, const conv::RunContext& run,
                   int32_t count, int64_t length) {
  const conv::ConverterProfile& profile = converter.profile;
  if (count <= 0 || length <= 0) return false;
  // The count is widened before the multiplication so that a large count times the record size
  // cannot overflow 32 bits. A converter's own file_length takes precedence over the count rule.
  // With by_length_less_one the file holds one record more than the count: 10 users of 100 bytes
  // need 1100.
  int64_t expected = int64_t{count} * profile.record_size;
  if (converter.file_length != nullptr) {
    expected = converter.file_length(run, count);
  } else if (profile.count_rule == conv::CountRule::by_length_less_one) {
    expected += profile.record_size;
  } else if (profile.count_rule == conv::CountRule::converter_count) {
    expected = count;  // nothing known but that every record takes a byte at least
  }
  if (expected < 0) return false;
  return expected == length || (count == profile.user_limit && expected <= length);
}

// Names weigh most. One source file, present and of the right length, with 80 of 100 names
// printable and all dates and values good gives 10 + 25 + 40 + 10 + 5 = 90. Without a printable
// name the same file reaches 50, below the threshold.
double score_of(const Fit& fit) {
  const double files = static_cast<double>(fit.converter->source_files.size());
  double score = 10.0 * fit.files_present / files + 2.0 * (fit.files_present - 1);
  if (fit.length_agrees) score += 25.0;
  if (fit.examined > 0) {
    const double n = fit.examined;
    score += 50.0 * fit.printable_names / n + 10.0 * fit.plausible_dates / n +
             5.0 * fit.values_in_range / n;
  }
  return std::round(score * 10.0) / 10.0;  // one decimal, so that equal fits compare equal
}

Fit examine(const conv::ConverterDescriptor& converter, const std::string& count_path, int32_t now) {
  Fit fit;
  fit.converter = &converter;
  for (const char* name : converter.source_files) {
    if (!existing_file(name).empty()) ++fit.files_present;
  }
  fit.file_length = file_length(count_path);
  conv::RunContext run;
  const conv::CountResult count = conv::count_source_records(run, converter.profile, converter.ops);
  // A failed count becomes 0: the length then cannot agree, no record is read and score_of skips
  // its divisions.
  fit.count = count.value_or(0);
  fit.length_agrees = length_agrees(converter, run, fit.count, fit.file_length);
  fit.examined = std::clamp(fit.count, 0, kRecordsExamined);

  const conv::RunConfig config;
  conv::UserRecord user;
  for (int32_t i = 0; i < fit.examined; ++i) {
    // The record is reused, so it is reset before each read; otherwise a field the reader does not
    // set would keep the last user's value and be counted again.
    conv::reset_user_record(user, config);
    converter.ops.read_user(run, i, user);
    const std::string& name =
        converter.profile.index_name == conv::IndexName::alias ? user.alias : user.real_name;
    if (printable_name(name)) ++fit.printable_names;
    if (plausible_date(user.last_on, now) && plausible_date(user.first_on, now)) ++fit.plausible_dates;
    if (values_in_range(user)) ++fit.values_in_range;
  }
  fit.score = score_of(fit);
  return fit;
}

}  // namespace

bool fits(const Fit& fit) {
  // Whole numbers avoid rounding: 75 of 100 passes with 300 >= 300, 74 fails with 296. The test
  // for examined is needed because 0 >= 0 would hold.
  return fit.length_agrees && fit.score >= kFitThreshold && fit.examined > 0 &&
         fit.printable_names * 4 >= fit.examined * 3;
}

std::vector<Fit> rank_converters(int32_t now) {
  std::vector<Fit> fits;
  for (const conv::ConverterDescriptor* converter : conv::converters::all_converters()) {
    const std::string count_path = existing_file(converter->profile.count_file_name);
    // Only a missing count file rules a converter out; other missing source files just lower its
    // score.
    if (count_path.empty()) continue;
    fits.push_back(examine(*converter, count_path, now));
  }
  std::stable_sort(fits.begin(), fits.end(), [](const Fit& a, const Fit& b) {
    return a.score > b.score;
  });
  return fits;
}

}  // namespace identify
