#include "convcore/bid.h"

#include <algorithm>
#include <string>

#include "convcore/descriptor.h"
#include "convcore/driver.h"
#include "convcore/run_config.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace conv {

namespace {

constexpr int32_t kOneDay = 86400;
constexpr int32_t kMostCalls = 1000000;  // more logons, uploads or downloads than any caller made

// Three in four users read must have printable names, and three in four nothing against them,
// for the records to read as users.
bool three_in_four(int32_t part, int32_t whole) { return int64_t{part} * 4 >= int64_t{whole} * 3; }

// A text of the record as a user's would read: no control characters (characters of the upper
// half, such as accented letters, are fine).
bool clean_text(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// No text of the user holds a control character; texts that are the name itself are judged as
// the name (printable_name).
bool clean_texts(const UserRecord& user, const std::string& name) {
  for (const std::string* text :
       {&user.alias, &user.real_name, &user.note, &user.computer, &user.comment, &user.address,
        &user.location, &user.zipcode, &user.password, &user.phone, &user.birth_date}) {
    if (*text != name && !clean_text(*text)) return false;
  }
  return !user.handle || *user.handle == name || clean_text(*user.handle);
}

// 1 January 1980 00:00 UTC: no package wrote an earlier logon date.
constexpr int32_t kEarliestDate = 315532800;

// A logon date the package could have written: from its earliest date (a day earlier, for the
// zones west of UTC) to one day after now. 0 is no date.
bool plausible_date(int32_t time, int32_t earliest, int32_t now) {
  const int64_t first = int64_t{earliest} - kOneDay;
  const int64_t last = int64_t{now} + kOneDay;
  return time >= first && time <= last;
}

// A date set outside that window: evidence against the format.
bool implausible_date(int32_t time, int32_t earliest, int32_t now) {
  return time != 0 && !plausible_date(time, earliest, now);
}

// Only printable ASCII, tabs and line ends: text, where every binary layout of a user file has
// numbers whose bytes include zeros, controls or the upper half.
bool only_text(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t byte) {
    return (byte >= 0x20 && byte <= 0x7E) || byte == '\r' || byte == '\n' || byte == '\t';
  });
}

bool counter_in_range(int32_t value) { return value >= 0 && value <= kMostCalls; }

bool values_in_range(const UserRecord& user) {
  return user.level >= 0 && user.level <= 255 && counter_in_range(user.logons) &&
         counter_in_range(user.uploads) && counter_in_range(user.downloads);
}

// `points` times part / whole, rounded to the nearest whole point.
int share_points(int points, int32_t part, int32_t whole) {
  return whole > 0 ? static_cast<int>((int64_t{points} * part * 2 + whole) / (int64_t{whole} * 2)) : 0;
}

int percent(int32_t part, int32_t whole) { return share_points(100, part, whole); }

}  // namespace

int64_t sound_file_length(const ConverterProfile& profile, const BidRules& rules,
                          const RunContext& run, int32_t count) {
  // A record size that the converter's layout choice found in the files wins over the profile's.
  uint32_t record_size = run.record_size != 0 ? run.record_size : profile.record_size;
  if (rules.record_size_from_file) {
    record_size = run.record_size;
    if (record_size < rules.least_record_size) return -1;
  } else if (profile.count_rule == CountRule::converter_count) {
    return -1;  // the converter's own count gives no length without rules of its own
  }
  const int64_t records =
      profile.count_rule == CountRule::by_length_less_one ? int64_t{count} + 1 : int64_t{count};
  return int64_t{rules.header_size} + records * record_size;
}

namespace {

// Whether the count file's length is what the layout gives for the count: exactly, or at least
// that where the count was capped at the user limit.
bool length_agrees(const BidEvidence& e, int32_t user_limit) {
  if (e.count <= 0 || e.file_length <= 0 || e.expected_length < 0) return false;
  return e.expected_length == e.file_length ||
         (e.count == user_limit && e.expected_length <= e.file_length);
}

void add_reason(std::string& reason, const std::string& part) {
  if (!reason.empty()) reason += "; ";
  reason += part;
}

Bid score(const ConverterDescriptor& converter, const BidEvidence& e) {
  const BidRules& rules = converter.bid_rules;
  const char* count_file = converter.profile.count_file_name;
  Bid bid;
  bid.evidence = e;
  if (!e.count_file_opened) {
    bid.reason = std::string(count_file) + " cannot be opened";
    return bid;
  }
  if (e.count <= 0) {
    bid.reason = std::string(count_file) + " holds no user record (" +
                 std::to_string(std::max<int64_t>(e.file_length, 0)) + " bytes)";
    return bid;
  }
  int points = share_points(kNamePoints, e.printable_names, e.examined) +
               share_points(kDatePoints, e.dated, e.examined) +
               share_points(kFilePoints, e.files_present, e.files_total) +
               share_points(kOwnFieldPoints, e.own_field_set, e.examined) -
               share_points(kAgainstPoints, e.against, e.examined);
  if (e.length_agrees) points += kLengthPoints;
  int cap = kBidCertain;

  std::string& reason = bid.reason;
  if (!e.length_agrees) {
    cap = kBidWeak;
    if (e.expected_length >= 0) {
      add_reason(reason, std::string(count_file) + " holds " + std::to_string(e.file_length) +
                             " bytes, where the layout of " + std::to_string(e.count) +
                             " records takes " + std::to_string(e.expected_length));
    } else {
      add_reason(reason, std::string(count_file) + " holds " + std::to_string(e.file_length) +
                             " bytes, and its header gives no sound record layout");
    }
  }
  if (e.only_text) {
    cap = std::min(cap, kBidWeak);
    add_reason(reason, std::string(count_file) +
                           " holds only text, where the layout has binary numbers");
  }
  if (!three_in_four(e.printable_names, e.examined) || !three_in_four(e.examined - e.against, e.examined)) {
    cap = std::min(cap, kBidDamaged);
  }
  if (!three_in_four(e.printable_names, e.examined)) {
    add_reason(reason, std::to_string(percent(e.printable_names, e.examined)) + "% printable names");
  }
  if (e.against > 0) {
    add_reason(reason, std::to_string(percent(e.against, e.examined)) +
                           "% with a date in the future or before " +
                           (rules.earliest_date != 0 ? "the package's first" : "1980") +
                           ", a level or counter out of range or a control character in a text");
  }
  for (const char* name : e.missing_files) add_reason(reason, std::string(name) + " is missing");
  if (e.has_own_field && e.own_field_set == 0 && rules.own_field_name != nullptr) {
    add_reason(reason, std::string("no ") + rules.own_field_name);
  }
  bid.score = std::clamp(points, kBidNone, cap);
  return bid;
}

// The most a bid could still reach when the records not yet read all spoke for the format.
int best_case_score(const ConverterDescriptor& converter, const BidEvidence& e, int32_t read) {
  BidEvidence best = e;
  const int32_t rest = e.examined - read;
  best.printable_names += rest;
  best.dated += rest;
  best.readable += rest;
  if (best.has_own_field) best.own_field_set += rest;
  return score(converter, best).score;
}

// Records read between two looks at whether the bid can still beat the best one so far.
constexpr int32_t kRecordsBetweenLooks = 10;


}  // namespace

bool printable_name(std::string_view name) {
  if (name.empty() || name.front() == ' ') return false;
  bool letter = false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
    letter = letter || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
  }
  return letter;
}

Bid bid_by_rules(const ConverterDescriptor& converter, const BidInput& input) {
  const ConverterProfile& profile = converter.profile;
  const BidRules& rules = converter.bid_rules;
  const int32_t now = input.now;
  const int32_t earliest = rules.earliest_date != 0 ? rules.earliest_date : kEarliestDate;
  BidEvidence e;
  RunContext run(input.source, input.dates);
  e.files_total = static_cast<int>(converter.source_files.size());
  for (const char* name : converter.source_files) {
    if (source_file_length(run.sources, name) >= 0) {
      ++e.files_present;
    } else {
      e.missing_files.push_back(name);
    }
  }
  e.file_length = source_file_length(run.sources, profile.count_file_name);
  if (converter.ops.choose_layout != nullptr) converter.ops.choose_layout(run, now);
  e.layout_name = run.layout_name;
  const CountResult count = count_source_records(run, profile, converter.ops);
  e.count_file_opened = count.has_value();
  e.count = count.value_or(0);
  if (e.count > 0) e.expected_length = sound_file_length(profile, rules, run, e.count);
  e.length_agrees = length_agrees(e, profile.user_limit);
  e.examined = std::clamp(e.count, 0, kRecordsExamined);
  e.has_own_field = rules.own_field != nullptr;
  if (e.count > 0 && e.file_length > 0) {
    SourceRecord start;
    const auto length = static_cast<std::size_t>(std::min<int64_t>(e.file_length, kSourceWindowSize));
    load_record(run.sources, start, profile.count_file_name, 0, length);
    e.only_text = only_text(start.bytes);
  }

  // A bid that cannot beat a best bid that fits stops: it cannot change the choice.
  const bool may_stop = input.best_so_far >= kBidFits;
  auto beaten = [&](int32_t read) {
    return may_stop && best_case_score(converter, e, read) < input.best_so_far;
  };
  auto stopped = [&](int32_t read) {
    Bid bid = score(converter, e);
    bid.score = best_case_score(converter, e, read);
    bid.stopped_early = true;
    bid.evidence.examined = read;
    return bid;
  };

  const RunConfig config;
  UserRecord user;
  for (int32_t i = 0; i < e.examined; ++i) {
    // The first look after the first record, which has opened every file the reader takes:
    // the files a run opens do not depend on where its bids stop.
    if ((i == 1 || (i > 0 && i % kRecordsBetweenLooks == 0)) && beaten(i)) return stopped(i);
    reset_user_record(user, config);
    converter.ops.read_user(run, i, user);
    const std::string& name = profile.index_name == IndexName::alias ? user.alias : user.real_name;
    const bool printable = printable_name(name);
    if (printable) ++e.printable_names;
    const bool dates_wrong =
        implausible_date(user.last_on, earliest, now) || implausible_date(user.first_on, earliest, now);
    if (dates_wrong || !values_in_range(user) || !clean_texts(user, name)) {
      ++e.against;
    } else {
      if (user.last_on != 0 || user.first_on != 0) ++e.dated;
      if (printable) ++e.readable;
    }
    if (e.has_own_field && printable_name(rules.own_field(user))) ++e.own_field_set;
  }
  return score(converter, e);
}

Bid bid_of(const ConverterDescriptor& converter, const BidInput& input) {
  return converter.bid != nullptr ? converter.bid(converter, input) : bid_by_rules(converter, input);
}

Bid score_evidence(const ConverterDescriptor& converter, const BidEvidence& evidence) {
  return score(converter, evidence);
}

Choice choose_format(std::span<const ConverterDescriptor* const> converters,
                     const SourceBackend& source, int32_t now, BidDepth depth,
                     const ConverterDescriptor* whole, const LocalDates& dates) {
  Choice choice;
  int best = kBidNone;
  for (const ConverterDescriptor* converter : converters) {
    SourceFiles files(source);
    if (source_file_length(files, converter->profile.count_file_name) < 0) continue;
    const bool stops = depth == BidDepth::until_beaten && converter != whole;
    const BidInput input{source, now, stops ? best : kBidNone, dates};
    choice.ranked.push_back(RankedBid{converter, bid_of(*converter, input)});
    best = std::max(best, choice.ranked.back().bid.score);
  }
  std::stable_sort(choice.ranked.begin(), choice.ranked.end(),
                   [](const RankedBid& a, const RankedBid& b) { return a.bid.score > b.bid.score; });
  for (const RankedBid& ranked : choice.ranked) {
    if (bid_fits(ranked.bid) && ranked.bid.score == choice.ranked.front().bid.score) {
      choice.best.push_back(ranked.converter);
    }
  }
  if (choice.best.size() == 1) {
    choice.verdict = Verdict::one;
  } else if (choice.best.size() > 1) {
    choice.verdict = Verdict::tie;
  } else {
    // No fit: where exactly one converter's layout agrees and most of the records read as
    // its users, the rest of them are what is wrong. Text is no damaged binary file.
    for (const RankedBid& ranked : choice.ranked) {
      const BidEvidence& e = ranked.bid.evidence;
      if (e.length_agrees && !e.only_text && e.readable * 2 > e.examined) {
        choice.best.push_back(ranked.converter);
      }
    }
    if (choice.best.size() == 1) {
      choice.verdict = Verdict::damaged;
    } else {
      choice.best.clear();
    }
  }
  return choice;
}

std::string fit_warning(const ConverterDescriptor& converter, const Choice& choice) {
  const auto own = std::find_if(choice.ranked.begin(), choice.ranked.end(),
                                [&](const RankedBid& r) { return r.converter == &converter; });
  if (own == choice.ranked.end() || !own->bid.evidence.count_file_opened) return {};
  const bool chosen =
      std::find(choice.best.begin(), choice.best.end(), &converter) != choice.best.end();
  if (chosen && choice.verdict != Verdict::damaged) return {};
  // Files that fit but lack one of the converter's files are reported as missing (with what
  // that does to the run) by the notes before the confirmation, not as a better fit elsewhere:
  // without its second file a two-file format reads like the one-file format of its family.
  if (bid_fits(own->bid) && !own->bid.evidence.missing_files.empty()) return {};

  const std::string program = converter.profile.program_name;
  std::string warning = program + ": warning: ";
  if (!bid_fits(own->bid)) {
    warning += std::string("the files here do not look like ") + converter.package +
               " user files: " + own->bid.reason + ".\n";
  } else {
    const ConverterDescriptor& better = *choice.best.front();
    warning += std::string("the files here fit ") + better.package + " better than " +
               converter.package + " (bid " + std::to_string(choice.ranked.front().bid.score) +
               " against " + std::to_string(own->bid.score) + ").\n";
  }
  warning += program + ": IDENTIFY ";
  switch (choice.verdict) {
    case Verdict::one:
      warning += std::string("names ") + choice.best.front()->profile.program_name + " (" +
                 choice.best.front()->package + ") for them";
      break;
    case Verdict::tie:
      warning += "finds that these fit them equally:";
      for (const ConverterDescriptor* best : choice.best) {
        warning += std::string(" ") + best->profile.program_name;
      }
      break;
    case Verdict::damaged:
      warning += std::string("finds ") + choice.best.front()->profile.program_name +
                 " the only candidate, but its records look damaged";
      break;
    case Verdict::none:
      warning += "finds no converter that fits them";
      break;
  }
  warning += "; press Ctrl-C at the prompt to stop.\n";
  return warning;
}

std::vector<std::string> irregular_source_files(std::span<const ConverterDescriptor* const> converters,
                                                const std::string& directory) {
  // One listing of the directory, and the status of the entries that bear a source name.
  const std::string prefix = directory.empty() || directory == "." ? std::string()
                             : is_host_separator(directory.back()) ? directory
                                                                   : directory + kHostSeparator;
  std::vector<std::string> found;
  for (const std::string& entry : directory_names(prefix)) {
    const bool source_name = std::any_of(converters.begin(), converters.end(), [&](const ConverterDescriptor* c) {
      return std::any_of(c->source_files.begin(), c->source_files.end(),
                         [&](const char* name) { return same_dos_name(entry, name); });
    });
    if (source_name && file_kind(prefix + entry) == FileKind::other) found.push_back(entry);
  }
  return found;
}

}  // namespace conv
