// SOLVANK and LOSTARN make up every user's password from the name and the telephone number. The
// system operator's record (output record 0, whichever source record it is) gets the sysop
// password setting instead, or a random password when it is not set; it is never shown. At the
// end of a run standard error tells how many users got a made-up password and how it is made.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture_builders/remote_access2.h"
#include "fixture_builders/searchlight.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using support::RunResult;

constexpr std::size_t kRecordSize = 834;
constexpr std::size_t kAliasOffset = 0;
constexpr std::size_t kPasswordOffset = 318;

// One user of the source: the name as stored, the telephone text, and whether the last call
// lies within the limit of the tests (31 December 1999) or long before it (15 June 1993).
struct Person {
  std::string name;
  std::string phone;
  bool active = true;
};

struct MadeUpProgram {
  const char* program;
  const char* source_name;
  support::ConfigLayout layout;
  std::function<std::vector<uint8_t>(const std::vector<Person>&)> source;
  const char* rule;  // how the note on standard error says the passwords are made
};

// The people as source users of one package, last on `active` or `inactive`.
template <typename User, typename Date>
std::vector<User> users_of(const std::vector<Person>& people, const Date& active, const Date& inactive) {
  std::vector<User> users;
  for (const Person& person : people) {
    User user;
    user.user_name = person.name;
    user.phone = person.phone;
    user.last_on = person.active ? active : inactive;
    users.push_back(user);
  }
  return users;
}

std::vector<uint8_t> remote_access2_file(const std::vector<Person>& people) {
  return fixtures::remote_access2_users_bbs(
      users_of<fixtures::RemoteAccess2User>(people, std::string("12/31/99"), std::string("06/15/93")));
}

std::vector<uint8_t> searchlight_file(const std::vector<Person>& people) {
  return fixtures::searchlight_user_file(users_of<fixtures::SearchlightUser>(
      people, fixtures::searchlight_date(1999, 12, 31), fixtures::searchlight_date(1993, 6, 15)));
}

const std::vector<MadeUpProgram>& programs() {
  static const std::vector<MadeUpProgram> all = {
      {"SOLVANK", "USERS.BBS", support::ConfigLayout::main_xfer, remote_access2_file,
       "the first two letters of the name in upper case, then the last four digits of the "
       "telephone number (the two letters alone where the number has neither 7 nor 10 digits)"},
      {"LOSTARN", "USER.SL2", support::ConfigLayout::standard, searchlight_file,
       "the first two characters of the user name in upper case, then the last four digits of the "
       "telephone number (the two characters alone where the number has neither 7 nor 10 digits)"},
  };
  return all;
}

// The first source user has not called within the limit, so the second, Grace Holloway, becomes
// the system operator's record. The others get the password made from name and telephone number:
// ten digits and seven digits give their last four, five digits none.
const std::vector<Person> kPeople = {
    {"old timer", "312-555-0001", false},
    {"grace holloway", "207.555.0110"},
    {"ann lee", "555-1234"},
    {"bo peep", "12345"},
};
// What Grace's password would be by the rule: never the system operator's.
constexpr const char* kSysopByRule = "GR0110";

struct Stored {
  std::string alias;
  std::string password;
};

// The alias and password slots of every record of USER.DAT, ETX fill removed.
std::vector<Stored> stored_users(const std::string& user_dat) {
  const auto text = [&](std::size_t at, std::size_t width) {
    std::string slot = user_dat.substr(at, width);
    while (!slot.empty() && slot.back() == '\x03') slot.pop_back();
    return slot;
  };
  std::vector<Stored> users;
  for (std::size_t at = 0; at + kRecordSize <= user_dat.size(); at += kRecordSize) {
    users.push_back({text(at + kAliasOffset, 25), text(at + kPasswordOffset, 8)});
  }
  return users;
}

// The run of `program` over kPeople; USER.DAT holds Grace (record 0), Ann and Bo, and the two
// users after the system operator's record have exactly the passwords of the rule.
struct PasswordRun {
  RunResult run;
  std::string sysop_password;
};

PasswordRun run_people(const MadeUpProgram& program, const support::RunOptions& options) {
  support::ScratchDir dir;
  support::ConfigLines cfg;
  cfg.layout = program.layout;
  cfg.days = std::to_string(support::days_limit_taking(1999, 12, 31, 30));
  support::write_config(dir, program.program, cfg);
  support::write_file(dir.file(program.source_name), program.source(kPeople));
  PasswordRun out{support::run_with_enter(program.program, dir, {}, options), {}};
  EXPECT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_NE(out.run.out.find("\r\n\r\n0001 users not imported because of inactivity"), std::string::npos);
  EXPECT_TRUE(out.run.out.ends_with(
      "\r\n\r\nREMEMBER: Edit your Sysop account password in the Raradedede user editor!"))
      << support::printable(out.run.out);

  const std::vector<Stored> users = stored_users(support::read_file(dir.file("USER.DAT")));
  EXPECT_EQ(users.size(), 3u);
  if (users.size() != 3) return out;
  EXPECT_EQ(users[0].alias, "Grace Holloway");
  EXPECT_EQ(users[1].alias, "Ann Lee");
  EXPECT_EQ(users[1].password, "AN1234");
  EXPECT_EQ(users[2].alias, "Bo Peep");
  EXPECT_EQ(users[2].password, "BO");
  out.sysop_password = users[0].password;
  EXPECT_NE(out.sysop_password, kSysopByRule);
  EXPECT_FALSE(out.sysop_password.empty());
  // The password is printed on neither stream.
  EXPECT_EQ(out.run.out.find(out.sysop_password), std::string::npos) << "the password was printed";
  EXPECT_EQ(out.run.err.find(out.sysop_password), std::string::npos) << "the password was printed";
  return out;
}

// The note on standard error: two users got a made-up password, the system operator's record
// the one that `sysop_source` says.
std::string expected_note(const MadeUpProgram& program, const std::string& sysop_source) {
  const std::string name = std::string(program.program) + ": ";
  return name + "2 users received a made-up password: " + program.rule + ".\n" + name +
         "Anyone who knows a user's name and telephone number can guess it: tell each user, and "
         "ask them to change it at the first logon.\n" +
         name + "The system operator's account (record 0) has " + sysop_source +
         "; it is not printed (USERDUMP --user 0 --passwords shows it): set your own in the "
         "Raradedede user editor.\n";
}

TEST(MadeUpPasswords, SettingGivesTheSysopRecordItsPassword) {
  struct Case {
    const char* setting;
    const char* stored;  // upper-cased, the first 8 characters
  };
  const std::vector<Case> cases = {
      {"s3cret", "S3CRET"}, {"MiXeD-9z-longer", "MIXED-9Z"}, {support::kTestSysopSetting, support::kTestSysopPassword}};
  for (const MadeUpProgram& program : programs()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program.program) + ", setting " + c.setting);
      const PasswordRun out =
          run_people(program, support::utc_options({{"DODA_SYSOP_PASSWORD", c.setting}}));
      EXPECT_EQ(out.sysop_password, c.stored);
      EXPECT_EQ(support::without_run_facts(out.run.err, program.program),
                expected_note(program, "the password of DODA_SYSOP_PASSWORD"));
    }
  }
}

TEST(MadeUpPasswords, WithoutSettingTheSysopPasswordIsRandom) {
  for (const MadeUpProgram& program : programs()) {
    SCOPED_TRACE(program.program);
    support::RunOptions unset = support::utc_options();
    unset.unset_env = {"DODA_SYSOP_PASSWORD"};
    const support::RunOptions empty = support::utc_options({{"DODA_SYSOP_PASSWORD", ""}});
    std::vector<std::string> passwords;
    for (const support::RunOptions& options : {unset, unset, empty}) {
      const PasswordRun out = run_people(program, options);
      ASSERT_EQ(out.sysop_password.size(), 8u);
      for (char ch : out.sysop_password) {
        EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << out.sysop_password;
      }
      EXPECT_EQ(support::without_run_facts(out.run.err, program.program),
                expected_note(program, "a random password of 8 letters and digits "
                                       "(DODA_SYSOP_PASSWORD is not set)"));
      passwords.push_back(out.sysop_password);
    }
    // Made afresh on every run (two equal draws of 36^8 are not to be expected).
    EXPECT_NE(passwords[0], passwords[1]);
    EXPECT_NE(passwords[1], passwords[2]);
  }
}

// A run that takes no user has nobody to tell: no note.
TEST(MadeUpPasswords, NoNoteWhenNoUserIsTaken) {
  for (const MadeUpProgram& program : programs()) {
    SCOPED_TRACE(program.program);
    support::ScratchDir dir;
    support::ConfigLines cfg;
    cfg.layout = program.layout;
    support::write_config(dir, program.program, cfg);
    support::write_file(dir.file(program.source_name), program.source({}));
    const RunResult run = support::run_with_enter(program.program, dir);
    EXPECT_EQ(run.exit_status, 0) << support::describe(run);
    // An empty source draws warnings, and no note on passwords.
    EXPECT_EQ(run.err.find("password"), std::string::npos) << run.err;
    EXPECT_NE(support::operator_warnings(run.err, program.program).find(" holds no user record"),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
