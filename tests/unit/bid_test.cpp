// The bids and choose_format on small files built field by field: what earns points, what caps
// a bid, where the formats' own fields break ties, and the fit warning of a program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convcore/bid.h"
#include "convcore/converters.h"
#include "fixture_builders/pcboard.h"
#include "fixture_builders/telegard.h"
#include "fixture_builders/tribbs.h"
#include "fixture_builders/users_bbs.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "unit/unit_support.h"

namespace {

using conv::converters::all_converters;

constexpr int32_t kNow = 1767225600;  // 1 January 2026 00:00 UTC

// Four callers with fixed names. The two flags decide whether the last call and the alias are
// filled in; a field left out keeps whatever the builder's struct starts with, so two files can
// differ in just the one property under test.
std::vector<fixtures::TribbsUser> tribbs_users(bool dated, bool aliased) {
  std::vector<fixtures::TribbsUser> users;
  for (const char* name : {"ada lovelace", "alan turing", "grace hopper", "edsger dijkstra"}) {
    fixtures::TribbsUser user;
    user.user_name = name;
    if (dated) user.last_on = "03/14/95";
    if (aliased) user.alias = std::string("the ") + name;
    users.push_back(user);
  }
  return users;
}

// Opens the directory afresh on each call, so a test can rewrite a file and bid again in the same
// scratch directory. The fixed kNow keeps date checks independent of the day the tests run.
conv::Bid bid_in(const support::ScratchDir& dir, const conv::ConverterDescriptor& converter) {
  const conv::DirectorySource source(dir.path());
  return conv::bid_of(converter, {source, kNow});
}

// Puts the directory to the full list of converters, where bid_in asks a single one. A test uses
// both to see who wins and why a certain program scored as it did.
conv::Choice choice_in(const support::ScratchDir& dir) {
  const conv::DirectorySource source(dir.path());
  return conv::choose_format(all_converters(), source, kNow);
}

// Keeps the order of the list it is given, so comparing the result checks the ranking of the
// programs as well as their names.
std::vector<std::string> programs(const std::vector<const conv::ConverterDescriptor*>& converters) {
  std::vector<std::string> names;
  for (const conv::ConverterDescriptor* converter : converters) {
    names.push_back(converter->profile.program_name);
  }
  return names;
}

// An undated file just misses the date points: nothing is taken off and the reason stays empty.
// The same four names with dates then score higher by exactly kDatePoints.
TEST(Bid, EmptyDatesEarnNothingAndSetOnesDo) {
  const support::ScratchDir dir;
  support::write_file(dir.file("USERS.DAT"), fixtures::tribbs_users_file(tribbs_users(false, false)));
  const conv::Bid undated = bid_in(dir, conv::converters::yarlock);
  EXPECT_EQ(undated.score, conv::kLengthPoints + conv::kNamePoints + conv::kFilePoints);
  EXPECT_EQ(undated.evidence.dated, 0);
  EXPECT_EQ(undated.reason, "");

  support::write_file(dir.file("USERS.DAT"), fixtures::tribbs_users_file(tribbs_users(true, false)));
  const conv::Bid dated = bid_in(dir, conv::converters::yarlock);
  EXPECT_EQ(dated.score,
            conv::kLengthPoints + conv::kNamePoints + conv::kDatePoints + conv::kFilePoints);
  EXPECT_EQ(dated.evidence.dated, 4);
  EXPECT_EQ(dated.evidence.examined, 4);
}

// VASKOLD and YARLOCK both read this USERS.DAT. Filled aliases lift VASKOLD to a certain bid and
// it stands alone; without them the two come out level, and VASKOLD's reason says what it lacked.
TEST(Bid, TheTribbs5AliasBreaksTheTieAndNoAliasKeepsIt) {
  const support::ScratchDir dir;
  support::write_file(dir.file("USERS.DAT"), fixtures::tribbs_users_file(tribbs_users(true, true)));
  conv::Choice choice = choice_in(dir);
  EXPECT_EQ(choice.verdict, conv::Verdict::one);
  EXPECT_EQ(programs(choice.best), std::vector<std::string>{"VASKOLD"});
  EXPECT_EQ(bid_in(dir, conv::converters::vaskold).score, conv::kBidCertain);

  support::write_file(dir.file("USERS.DAT"), fixtures::tribbs_users_file(tribbs_users(true, false)));
  choice = choice_in(dir);
  EXPECT_EQ(choice.verdict, conv::Verdict::tie);
  // The parentheses around the vector are needed: the preprocessor does not treat braces as
  // grouping, so the comma between the names would otherwise split the macro's arguments.
  EXPECT_EQ(programs(choice.best), (std::vector<std::string>{"VASKOLD", "YARLOCK"}));
  EXPECT_EQ(bid_in(dir, conv::converters::vaskold).reason, "no aliases");
}

TEST(Bid, TelegardVersionsDifferInWhereTheyKeepTheirDates) {
  const support::ScratchDir dir;
  // Two seeds give two sets of 30 users, and the seed is printed with a failed choice so that the
  // failing set can be built again.
  for (const uint32_t seed : {11u, 12u}) {
    support::write_file(dir.file("USER.LST"),
                        fixtures::telegard27_user_lst(fixtures::telegard27_long_standing_users(seed, 30)));
    const conv::Choice choice = choice_in(dir);
    EXPECT_EQ(programs(choice.best), std::vector<std::string>{"DUNMARO"}) << seed;
    EXPECT_EQ(bid_in(dir, conv::converters::dunmaro).evidence.dated, 30);
  }
  // A 2.5 file: its dates at 117 and 128 lie in the city text of a 2.7 record.
  fixtures::Telegard25User user = fixtures::telegard_sample_caller<fixtures::Telegard25User>();
  support::write_file(dir.file("USER.LST"), fixtures::telegard25_user_lst({user, user}));
  EXPECT_EQ(programs(choice_in(dir).best), std::vector<std::string>{"GILVORN"});
  // Read with the 2.7 layout, the same bytes yield no date at all, which is the counterpart of the
  // 30 dated records above.
  EXPECT_EQ(bid_in(dir, conv::converters::dunmaro).evidence.dated, 0);
}

TEST(Bid, ALengthAgainstTheLayoutCapsTheBidWithTheReason) {
  const support::ScratchDir dir;
  // The 10 adds stray bytes after the records: 4 records of 256 bytes take 1024, and the file
  // holds 1034. Names and dates are as good as in the tests above, so the low score comes from the
  // length alone.
  support::write_file(dir.file("USERS.DAT"), fixtures::tribbs_users_file(tribbs_users(true, false), 10));
  const conv::Bid bid = bid_in(dir, conv::converters::yarlock);
  EXPECT_EQ(bid.score, conv::kBidWeak);
  EXPECT_FALSE(bid.evidence.length_agrees);
  EXPECT_EQ(bid.reason, "USERS.DAT holds 1034 bytes, where the layout of 4 records takes 1024");
}

// Two ways to have nothing to bid on. An empty directory leaves the ranking itself empty, while a
// file too short for one record still gives its converter a bid of kBidNone with a reason.
TEST(Bid, NoRecordIsNoBid) {
  const support::ScratchDir dir;
  EXPECT_TRUE(choice_in(dir).ranked.empty());
  EXPECT_EQ(choice_in(dir).verdict, conv::Verdict::none);
  support::write_file(dir.file("USERS"), std::string(399, 'A'));
  const conv::Bid bid = bid_in(dir, conv::converters::talquin);
  EXPECT_EQ(bid.score, conv::kBidNone);
  EXPECT_EQ(bid.reason, "USERS holds no user record (399 bytes)");
}

// PCBoard users: `named` of them with names, the rest with control bytes where the name is.
std::vector<fixtures::PcboardUser> pcboard_users(int named, int garbled, const std::string& last_on) {
  // The named users come first and the garbled ones after them, so the share of printable names is
  // named / (named + garbled). The date is the same for every user.
  std::vector<fixtures::PcboardUser> users;
  for (int i = 0; i < named + garbled; ++i) {
    fixtures::PcboardUser user;
    user.name = i < named ? "CALLER NUMBER " + std::to_string(i) : std::string("\x01\x02\x7F", 3);
    user.city = "TORONTO, ON";
    user.last_on = last_on;
    users.push_back(user);
  }
  return users;
}

TEST(Bid, TheOnlyCandidateWithTooFewReadableNamesIsDamaged) {
  const support::ScratchDir dir;
  // 7 printable names of 12 are 58.3 percent, reported as 58%. That is above one half, so TALQUIN
  // stays a candidate, but a damaged one; the 6 of 12 further down sit exactly on the half and
  // drop out.
  support::write_file(dir.file("USERS"), fixtures::pcboard_users_file(pcboard_users(7, 5, "950314")));
  const conv::Choice choice = choice_in(dir);
  EXPECT_EQ(choice.verdict, conv::Verdict::damaged);
  // A damaged candidate is still listed in best, which lets the warning below name it.
  EXPECT_EQ(programs(choice.best), std::vector<std::string>{"TALQUIN"});
  const conv::Bid bid = bid_in(dir, conv::converters::talquin);
  EXPECT_EQ(bid.score, conv::kBidDamaged);
  EXPECT_EQ(bid.reason, "58% printable names");
  // The first line gives the program's own reason, the second what IDENTIFY would say. Here both
  // concern TALQUIN: being the only candidate does not spare it the warning.
  EXPECT_EQ(conv::fit_warning(conv::converters::talquin, choice),
            "TALQUIN: warning: the files here do not look like PCBoard user files: 58% printable "
            "names.\n"
            "TALQUIN: IDENTIFY finds TALQUIN the only candidate, but its records look damaged; press "
            "Ctrl-C at the prompt to stop.\n");

  // Half of them or fewer: that is no user file of the format at all.
  support::write_file(dir.file("USERS"), fixtures::pcboard_users_file(pcboard_users(6, 6, "950314")));
  EXPECT_EQ(choice_in(dir).verdict, conv::Verdict::none);
}

TEST(Bid, DatesOutsideThePlausibleWindowCountAgainst) {
  const support::ScratchDir dir;
  // One date lies past kNow, the other two days before 1980 begins, so both ends of the window are
  // tried.
  for (const std::string& wrong : {fixtures::pcboard_date(2037, 6, 1), fixtures::pcboard_date(1979, 12, 30)}) {
    SCOPED_TRACE(wrong);
    std::vector<fixtures::PcboardUser> users = pcboard_users(4, 0, "950314");
    users[2].last_on = wrong;
    support::write_file(dir.file("USERS"), fixtures::pcboard_users_file(users));
    const conv::Bid bid = bid_in(dir, conv::converters::talquin);
    // A date outside the window costs twice: its user is missing from the dated ones (11 points in
    // place of 15) and also counts against the file (5 more off), 9 points in all for one user in
    // four.
    EXPECT_EQ(bid.evidence.against, 1);
    EXPECT_EQ(bid.evidence.dated, 3);
    // Three in four dated (11 of 15 points, rounded), one in four against (5 of 20 taken off).
    EXPECT_EQ(bid.score, conv::kLengthPoints + conv::kNamePoints + 11 + conv::kFilePoints - 5);
    // The reason gives the share, 1 of 4, and then lists the possible causes together; it does not
    // tell which of them applied.
    EXPECT_EQ(bid.reason,
              "25% with a date in the future or before 1980, a level or counter out of range or a "
              "control character in a text");
  }
  // The first day of 1980 and the day after now are inside the window.
  std::vector<fixtures::PcboardUser> users = pcboard_users(4, 0, "950314");
  users[1].last_on = fixtures::pcboard_date(1980, 1, 1);
  users[2].last_on = fixtures::pcboard_date(2026, 1, 2);
  support::write_file(dir.file("USERS"), fixtures::pcboard_users_file(users));
  EXPECT_EQ(bid_in(dir, conv::converters::talquin).evidence.dated, 4);

  // Every user with a date in the future: nothing speaks for the records as users.
  for (fixtures::PcboardUser& user : users) user.last_on = fixtures::pcboard_date(2037, 6, 1);
  support::write_file(dir.file("USERS"), fixtures::pcboard_users_file(users));
  // The names are all printable and the length is right, yet the bid falls to the damaged level.
  EXPECT_EQ(bid_in(dir, conv::converters::talquin).score, conv::kBidDamaged);
}

// Text where the layout has binary numbers: whole records of letters and blanks read as users
// with printable names, but the file holds no byte a number of the layout would give.
TEST(Bid, TextNeverFitsABinaryLayout) {
  const conv::ConverterDescriptor& pelkarn = conv::converters::pelkarn;
  std::string text;
  // Exactly 40 whole records, so the length agrees with the layout and cannot be what holds the
  // bid down.
  for (std::size_t k = 0; k < 40u * pelkarn.profile.record_size; ++k) {
    // The remainder by 6 stays within the six visible characters. The literal also ends in a zero
    // byte, and letting that in would make the file binary and defeat the test.
    text.push_back("Abc de"[k % 6]);
  }
  conv::MemorySource source;
  source.add("USERS.BBS", text);
  const conv::Bid bid = conv::bid_of(pelkarn, {source, kNow});
  EXPECT_TRUE(bid.evidence.only_text);
  EXPECT_TRUE(bid.evidence.length_agrees);
  EXPECT_EQ(bid.score, conv::kBidWeak);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test;
  // whatever the reason says after these words is left open.
  EXPECT_EQ(bid.reason.rfind("USERS.BBS holds only text, where the layout has binary numbers", 0), 0u)
      << bid.reason;
  // A weak bid is not enough to be chosen, so text under this file name gives no format at all.
  EXPECT_EQ(conv::choose_format(all_converters(), source, kNow).verdict, conv::Verdict::none);

  // One byte of the upper half or a zero is no longer text.
  text[7] = '\0';
  conv::MemorySource binary;
  binary.add("USERS.BBS", text);
  EXPECT_FALSE(conv::bid_of(pelkarn, {binary, kNow}).evidence.only_text);
}

// Bids that stop once they cannot beat the best so far decide as the whole bids do, and the
// converter named to be bid whole is.
TEST(Bid, BidsStopEarlyWithoutChangingTheChoice) {
  // Telegard 2.7 users: DUNMARO fits first; FOXMERE and GILVORN, bid after it, cannot beat it.
  const std::vector<uint8_t> file =
      fixtures::telegard27_user_lst(fixtures::telegard27_long_standing_users(1, 30));
  conv::MemorySource source;
  source.add("USER.LST", file);
  const conv::Choice whole = conv::choose_format(all_converters(), source, kNow);
  // GILVORN is the converter to be bid whole, although on this file it would otherwise be stopped
  // like FOXMERE.
  const conv::Choice early = conv::choose_format(all_converters(), source, kNow,
                                                 conv::BidDepth::until_beaten, &conv::converters::gilvorn);
  EXPECT_EQ(programs(early.best), programs(whole.best));
  EXPECT_EQ(early.verdict, whole.verdict);
  ASSERT_EQ(early.ranked.size(), whole.ranked.size());
  EXPECT_EQ(early.ranked.front().bid.score, whole.ranked.front().bid.score);
  int stopped = 0;
  for (const conv::RankedBid& r : early.ranked) {
    // Entries are paired by converter and not by position, because a stopped bid carries an upper
    // limit as its score and may rank differently from the whole one.
    const auto same = std::find_if(whole.ranked.begin(), whole.ranked.end(),
                                   [&](const conv::RankedBid& w) { return w.converter == r.converter; });
    // This has to be an ASSERT: it leaves the test on failure, where an EXPECT would go on and
    // read through the end iterator below.
    ASSERT_NE(same, whole.ranked.end());
    if (r.bid.stopped_early) {
      ++stopped;
      // Strictly less: a bid that could still draw level must not be stopped, or a tie would be
      // lost from the choice.
      EXPECT_LT(r.bid.score, early.ranked.front().bid.score);
      EXPECT_GE(r.bid.score, same->bid.score) << "a stopped bid is the most it could reach";
    } else {
      EXPECT_EQ(r.bid.score, same->bid.score);
      EXPECT_EQ(r.bid.reason, same->bid.reason);
    }
    if (r.converter == &conv::converters::gilvorn) {
      EXPECT_FALSE(r.bid.stopped_early);
    }
  }
  EXPECT_EQ(programs(early.best), std::vector<std::string>{"DUNMARO"});
  // The count proves that stopping took place; with no stopped bid the checks in that branch would
  // pass without having run.
  EXPECT_EQ(stopped, 1);  // FOXMERE
}

// The same USERS.BBS goes to three programs in turn, depending on the file beside it: PELKARN when
// it is alone, MERVOLT with SUSERS.BBS, ZEBRANT with USERSXI.BBS.
TEST(Bid, TheSecondFileSpeaksForItsPackage) {
  const support::ScratchDir dir;
  const std::vector<fixtures::UsersBbsUser> users = {fixtures::users_bbs_sample_sysop(),
                                                     fixtures::users_bbs_sample_caller()};
  support::write_file(dir.file("USERS.BBS"), fixtures::users_bbs_file(users));
  EXPECT_EQ(programs(choice_in(dir).best), std::vector<std::string>{"PELKARN"});
  const conv::Bid superbbs_alone = bid_in(dir, conv::converters::mervolt);
  // Two separate findings are joined by a semicolon in one reason.
  EXPECT_EQ(superbbs_alone.reason, "SUSERS.BBS is missing; no user names in SUSERS.BBS");

  fixtures::SusersUser extra;
  extra.handle = "skipper";
  // Two entries, one for each of the two users in USERS.BBS.
  support::write_file(dir.file("SUSERS.BBS"), fixtures::susers_file({extra, extra}));
  EXPECT_EQ(programs(choice_in(dir).best), std::vector<std::string>{"MERVOLT"});
  EXPECT_EQ(bid_in(dir, conv::converters::mervolt).score, conv::kBidCertain);

  ::unlink(dir.file("SUSERS.BBS").c_str());
  fixtures::UsersXiUser xi;
  xi.handle = "skipper";
  support::write_file(dir.file("USERSXI.BBS"), fixtures::users_xi_file({xi, xi}));
  EXPECT_EQ(programs(choice_in(dir).best), std::vector<std::string>{"ZEBRANT"});
}

TEST(FitWarning, NamesTheReasonAndWhatIdentifyWouldRun) {
  const support::ScratchDir dir;
  const std::vector<fixtures::UsersBbsUser> users = {fixtures::users_bbs_sample_sysop(),
                                                     fixtures::users_bbs_sample_caller(),
                                                     fixtures::users_bbs_sample_restricted()};
  // Three users of 158 bytes make the 474 bytes quoted in the warning.
  support::write_file(dir.file("USERS.BBS"), fixtures::users_bbs_file(users));
  const conv::Choice choice = choice_in(dir);
  EXPECT_EQ(conv::fit_warning(conv::converters::solvank, choice),
            "SOLVANK: warning: the files here do not look like Remote Access 2.xx user files: "
            "USERS.BBS holds no user record (474 bytes).\n"
            "SOLVANK: IDENTIFY names PELKARN (QuickBBS 2.76) for them; press Ctrl-C at the prompt "
            "to stop.\n");
  // USERS.BBS fits SuperBBS 1.xx, whose SUSERS.BBS is missing: the run says so itself, and the
  // fit check does not call the files a better fit for QuickBBS 2.76.
  EXPECT_EQ(conv::fit_warning(conv::converters::mervolt, choice), "");
  EXPECT_EQ(conv::fit_warning(conv::converters::pelkarn, choice), "");
  // A converter whose count file is not there gets its own error from the run.
  EXPECT_EQ(conv::fit_warning(conv::converters::talquin, choice), "");
}

// Either program of a tie may run without a warning, since the files fit it as well as the other.
// One outside the tie is warned, and the second line then lists the tied programs in place of a
// single name.
TEST(FitWarning, ATieThatHoldsTheProgramIsNoWarning) {
  const support::ScratchDir dir;
  support::write_file(dir.file("USERS.DAT"), fixtures::tribbs_users_file(tribbs_users(true, false)));
  const conv::Choice choice = choice_in(dir);
  EXPECT_EQ(conv::fit_warning(conv::converters::vaskold, choice), "");
  EXPECT_EQ(conv::fit_warning(conv::converters::yarlock, choice), "");
  EXPECT_EQ(conv::fit_warning(conv::converters::morvath, choice),
            "MORVATH: warning: the files here do not look like UltraBBS 2.xx user files: USERS.DAT "
            "holds no user record (1024 bytes).\n"
            "MORVATH: IDENTIFY finds that these fit them equally: VASKOLD YARLOCK; press Ctrl-C at "
            "the prompt to stop.\n");
}

}  // namespace
