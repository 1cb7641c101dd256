// The bids and choose_format on small files built field by field: what earns points, what caps
// a bid, where the formats' own fields break ties, and the fit warning of a program.
#include <gtest/gtest.h>
#include <unistd.h>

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

conv::Bid bid_in(const support::ScratchDir& dir, const conv::ConverterDescriptor& converter) {
  const unit::CwdGuard in(dir.path());
  return conv::bid_of(converter, kNow);
}

conv::Choice choice_in(const support::ScratchDir& dir) {
  const unit::CwdGuard in(dir.path());
  return conv::choose_format(all_converters(), kNow);
}

std::vector<std::string> programs(const std::vector<const conv::ConverterDescriptor*>& converters) {
  std::vector<std::string> names;
  for (const conv::ConverterDescriptor* converter : converters) {
    names.push_back(converter->profile.program_name);
  }
  return names;
}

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
  EXPECT_EQ(programs(choice.best), (std::vector<std::string>{"VASKOLD", "YARLOCK"}));
  EXPECT_EQ(bid_in(dir, conv::converters::vaskold).reason, "no aliases");
}

TEST(Bid, TelegardVersionsDifferInWhereTheyKeepTheirDates) {
  const support::ScratchDir dir;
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
  EXPECT_EQ(bid_in(dir, conv::converters::dunmaro).evidence.dated, 0);
}

TEST(Bid, ALengthAgainstTheLayoutCapsTheBidWithTheReason) {
  const support::ScratchDir dir;
  support::write_file(dir.file("USERS.DAT"), fixtures::tribbs_users_file(tribbs_users(true, false), 10));
  const conv::Bid bid = bid_in(dir, conv::converters::yarlock);
  EXPECT_EQ(bid.score, conv::kBidWeak);
  EXPECT_FALSE(bid.evidence.length_agrees);
  EXPECT_EQ(bid.reason, "USERS.DAT holds 1034 bytes, where the layout of 4 records takes 1024");
}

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
  support::write_file(dir.file("USERS"), fixtures::pcboard_users_file(pcboard_users(7, 5, "950314")));
  const conv::Choice choice = choice_in(dir);
  EXPECT_EQ(choice.verdict, conv::Verdict::damaged);
  EXPECT_EQ(programs(choice.best), std::vector<std::string>{"TALQUIN"});
  const conv::Bid bid = bid_in(dir, conv::converters::talquin);
  EXPECT_EQ(bid.score, conv::kBidDamaged);
  EXPECT_EQ(bid.reason, "58% printable names");
  EXPECT_EQ(conv::fit_warning(conv::converters::talquin, choice),
            "TALQUIN: warning: the files here do not look like PCBoard user files: 58% printable "
            "names.\n"
            "TALQUIN: IDENTIFY finds TALQUIN the only candidate, but its records look damaged; press "
            "Ctrl-C at the prompt to stop.\n");

  // Half of them or fewer: that is no user file of the format at all.
  support::write_file(dir.file("USERS"), fixtures::pcboard_users_file(pcboard_users(6, 6, "950314")));
  EXPECT_EQ(choice_in(dir).verdict, conv::Verdict::none);
}

TEST(Bid, DatesInTheFutureCountAgainst) {
  const support::ScratchDir dir;
  std::vector<fixtures::PcboardUser> users = pcboard_users(4, 0, "950314");
  users[2].last_on = fixtures::pcboard_date(2037, 6, 1);
  support::write_file(dir.file("USERS"), fixtures::pcboard_users_file(users));
  const conv::Bid bid = bid_in(dir, conv::converters::talquin);
  EXPECT_EQ(bid.evidence.against, 1);
  EXPECT_EQ(bid.evidence.dated, 3);
  // Three in four dated (11 of 15 points, rounded), one in four against (5 of 20 taken off).
  EXPECT_EQ(bid.score, conv::kLengthPoints + conv::kNamePoints + 11 + conv::kFilePoints - 5);
  EXPECT_EQ(bid.reason,
            "25% with a date in the future, a level or counter out of range or a control character "
            "in a text");

  // Every user with a date in the future: nothing speaks for the records as users.
  for (fixtures::PcboardUser& user : users) user.last_on = fixtures::pcboard_date(2037, 6, 1);
  support::write_file(dir.file("USERS"), fixtures::pcboard_users_file(users));
  EXPECT_EQ(bid_in(dir, conv::converters::talquin).score, conv::kBidDamaged);
}

TEST(Bid, TheSecondFileSpeaksForItsPackage) {
  const support::ScratchDir dir;
  const std::vector<fixtures::UsersBbsUser> users = {fixtures::users_bbs_sample_sysop(),
                                                     fixtures::users_bbs_sample_caller()};
  support::write_file(dir.file("USERS.BBS"), fixtures::users_bbs_file(users));
  EXPECT_EQ(programs(choice_in(dir).best), std::vector<std::string>{"PELKARN"});
  const conv::Bid superbbs_alone = bid_in(dir, conv::converters::mervolt);
  EXPECT_EQ(superbbs_alone.reason, "SUSERS.BBS is missing; no user names in SUSERS.BBS");

  fixtures::SusersUser extra;
  extra.handle = "skipper";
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
