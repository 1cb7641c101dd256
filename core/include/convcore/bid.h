// Bids: how strongly the files of the current directory claim to be one converter's source.
// A bid runs the converter's own count step and reader on the first records, in memory and
// read-only, and scores positive evidence only: a field that reads as zeros or empty proves
// nothing. choose_format ranks the bids of a set of converters; IDENTIFY shows the ranking, and
// every converter program checks its own bid against it before the confirmation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convcore/profile.h"

namespace conv {

struct ConverterDescriptor;
struct UserRecord;

// ---- The score scale of a bid, from kBidNone to kBidCertain.

inline constexpr int kBidNone = 0;  // the count file cannot be opened or holds no record
// The most a bid reaches when the file's length or header does not agree with the layout.
inline constexpr int kBidWeak = 25;
// The most a bid reaches when the layout agrees but fewer than three in four names are
// printable, or fewer than three in four users have nothing against them: the records do not
// read as users.
inline constexpr int kBidDamaged = 50;
inline constexpr int kBidFits = 60;  // from here on the files fit the converter
inline constexpr int kBidCertain = 100;

// The points of each kind of evidence; together kBidCertain.
inline constexpr int kLengthPoints = 20;    // the file's length or header agrees with the layout
inline constexpr int kNamePoints = 45;      // times the share of printable names
inline constexpr int kDatePoints = 15;      // times the share of users with a date set
inline constexpr int kFilePoints = 10;      // times the share of the converter's files present
// Times the share of users with the format's own field, or, for a converter that reads a layout
// of its package's own, with the marks of that layout (its own bid credits them).
inline constexpr int kOwnFieldPoints = 10;
// Taken off, times the share of users with evidence against the format (BidEvidence::against).
inline constexpr int kAgainstPoints = 20;

inline constexpr int32_t kRecordsExamined = 100;

// What a converter's bid knows of its format beyond its profile.
struct BidRules {
  // The length of a sound count file of `count` records, known once the count step has run; -1
  // when no sound file gives that count. nullptr: `count` records of the profile's record size
  // (and the record before them, for CountRule::by_length_less_one).
  int64_t (*file_length)(const RunContext& run, int32_t count) = nullptr;
  // The text of a field that only this format holds among those that share its file names (the
  // TriBBS 5.xx alias, the handle of a second file); printable, it is evidence for the format.
  std::string (*own_field)(const UserRecord& user) = nullptr;
  const char* own_field_name = nullptr;  // for the reason, "aliases"
};

// What the count step and the reader found in the first records.
struct BidEvidence {
  int files_present = 0;
  int files_total = 0;
  std::vector<const char*> missing_files;  // of the converter's source files
  bool count_file_opened = false;
  int32_t count = 0;           // what the count step gave (capped at the user limit)
  int64_t file_length = -1;    // of the count file; -1 when it cannot be opened
  int64_t expected_length = -1;  // of a sound file of `count` records; -1 when none gives it
  bool length_agrees = false;
  int32_t examined = 0;  // records read, at most kRecordsExamined
  int32_t printable_names = 0;
  int32_t dated = 0;  // users with a first- or last-logon date set, none in the future
  // Users with a date in the future, a level or counter out of its range, or a control
  // character in a text: evidence against the format.
  int32_t against = 0;
  int32_t readable = 0;  // users with a printable name and nothing against them
  // The record layout the converter chose for the files where it is not its profile's one
  // (RunContext::layout_name); nullptr otherwise.
  const char* layout_name = nullptr;
  bool has_own_field = false;
  int32_t own_field_set = 0;  // users whose own field (BidRules::own_field) is printable
};

struct Bid {
  int score = kBidNone;
  std::string reason;  // what speaks against the files; empty when nothing does
  BidEvidence evidence;
};

inline bool bid_fits(const Bid& bid) { return bid.score >= kBidFits; }

// A name of printable characters with a letter, not starting with a blank.
bool printable_name(std::string_view name);

// The bid by the converter's profile and reader and the rules given.
Bid bid_by_rules(const ConverterDescriptor& converter, const BidRules& rules, int32_t now);
// The bid that evidence gives under the rules: for a converter's own bid that adds evidence of
// its own (the marks of a layout, as the own field) to what bid_by_rules found.
Bid score_evidence(const ConverterDescriptor& converter, const BidRules& rules, const BidEvidence& evidence);
// The bid of a converter that has no bid of its own: bid_by_rules with no rules.
Bid default_bid(const ConverterDescriptor& converter, int32_t now);
// The converter's own bid, or the default one.
Bid bid_of(const ConverterDescriptor& converter, int32_t now);

struct RankedBid {
  const ConverterDescriptor* converter = nullptr;
  Bid bid;
};

enum class Verdict {
  one,      // one converter fits best
  tie,      // several fit equally: the files cannot tell them apart
  damaged,  // one converter's layout agrees and most records read as its users, but not enough
  none,     // no converter fits
};

struct Choice {
  Verdict verdict = Verdict::none;
  std::vector<RankedBid> ranked;  // every converter whose count file is there, best bid first
  std::vector<const ConverterDescriptor*> best;  // one, the tied ones, or the damaged one
};

// The bids of the converters whose count file is in the current directory, ranked (equal
// bids keep the order given), and what they decide.
Choice choose_format(std::span<const ConverterDescriptor* const> converters, int32_t now);

// For the converter about to run: a warning for standard error when the files here do not fit
// it, or fit another converter better, with the reason and what choose_format decided; empty
// when they fit, or when its count file cannot be opened (the run reports that itself).
std::string fit_warning(const ConverterDescriptor& converter, const Choice& choice);

}  // namespace conv
