// Bids: how strongly the files of a source claim to be one converter's source.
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

// What a converter's bid knows of its format beyond its profile, as data in its descriptor.
struct BidRules {
  // Bytes of the count file before its first record (a header), beyond the record before them
  // that CountRule::by_length_less_one takes.
  uint32_t header_size = 0;
  // The records are as long as the count step read from the file (RunContext::record_size), not
  // the profile's record size.
  bool record_size_from_file = false;
  // A record size read from the file below this does not hold every field the reader takes: no
  // sound layout.
  uint32_t least_record_size = 0;
  // The text of a field that only this format holds among those that share its file names (the
  // TriBBS 5.xx alias, the handle of a second file); printable, it is evidence for the format.
  std::string (*own_field)(const UserRecord& user) = nullptr;
  const char* own_field_name = nullptr;  // for the reason, "aliases"
  // The earliest logon date the package writes (seconds since 1970 UTC); 0: 1 January 1980.
  int32_t earliest_date = 0;
};

// The length of a sound count file of `count` records by the profile and the rules, once the
// count step has run; -1 when no sound file gives that count.
int64_t sound_file_length(const ConverterProfile& profile, const BidRules& rules,
                          const RunContext& run, int32_t count);

// What a bid reads and knows: the source it bids for, the time now, and the best score bid for
// it so far; a bidder may stop as soon as it cannot beat a best bid that fits.
struct BidInput {
  const SourceBackend& source;
  int32_t now = 0;
  int best_so_far = kBidNone;
  // The local midnights the bid's reads convert dates to (the run's, where a run bids).
  LocalDates dates = LocalDates();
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
  // Users with a logon date set, and every date set inside the window the package could have
  // written (from its earliest date, 1 January 1980 by default, to one day after now).
  int32_t dated = 0;
  // Users with a date outside that window, a level or counter out of its range, or a control
  // character in a text: evidence against the format.
  int32_t against = 0;
  int32_t readable = 0;  // users with a printable name and nothing against them
  // The record layout the converter chose for the files where it is not its profile's one
  // (RunContext::layout_name); nullptr otherwise.
  const char* layout_name = nullptr;
  bool has_own_field = false;
  int32_t own_field_set = 0;  // users whose own field (BidRules::own_field) is printable
  // The count file's first bytes are all printable ASCII, tabs and line ends: text lines or
  // characters of one class, never a binary layout (the bid is then at most kBidWeak).
  bool only_text = false;
};

struct Bid {
  int score = kBidNone;
  // The bid stopped before the last record it would examine, as it could not beat the best bid
  // so far: the score is the most it could still have reached, the evidence what was read.
  bool stopped_early = false;
  std::string reason;  // what speaks against the files; empty when nothing does
  BidEvidence evidence;
};

inline bool bid_fits(const Bid& bid) { return bid.score >= kBidFits; }

// A name of printable characters with a letter, not starting with a blank.
bool printable_name(std::string_view name);

// The bid by the converter's profile, reader and bid rules.
Bid bid_by_rules(const ConverterDescriptor& converter, const BidInput& input);
// The converter's own bid, or bid_by_rules.
Bid bid_of(const ConverterDescriptor& converter, const BidInput& input);
// The bid that evidence gives under the converter's rules: for a converter's own bid that adds
// evidence of its own (the marks of a layout, as the own field) to what bid_by_rules found.
Bid score_evidence(const ConverterDescriptor& converter, const BidEvidence& evidence);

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

// How far the bids of choose_format go: every bid whole (for IDENTIFY's table), or each bid
// until it cannot beat the best one so far (the fit check, which only needs the winners).
enum class BidDepth { whole, until_beaten };

// The bids of the converters whose count file is in the source, ranked (equal bids keep the
// order given), and what they decide. `whole`, when given, is bid whole at any depth: the fit
// check tells why its own converter does not fit.
Choice choose_format(std::span<const ConverterDescriptor* const> converters,
                     const SourceBackend& source, int32_t now, BidDepth depth = BidDepth::whole,
                     const ConverterDescriptor* whole = nullptr, const LocalDates& dates = LocalDates());

// For the converter about to run: a warning for standard error when the files here do not fit
// it, or fit another converter better, with the reason and what choose_format decided; empty
// when they fit, when they fit but one of its files is missing (the run names the missing file
// itself), or when its count file cannot be opened (the run reports that itself).
std::string fit_warning(const ConverterDescriptor& converter, const Choice& choice);

// The entries of the host directory ("" or "." for the current one) under the converters'
// source names that are no regular file (a directory, FIFO, device or socket), each once, by
// their names there: the bids leave them out without opening them.
std::vector<std::string> irregular_source_files(std::span<const ConverterDescriptor* const> converters,
                                                const std::string& directory = "");

}  // namespace conv
