// What the end-to-end tests of BRESKEL (WildCat 3.xx) and KELDRIM (WildCat 2.xx) share: the
// source file made by the fixture builder, the program run in a scratch directory with Enter
// piped in, USER.DAT, NAME.DAT and the console compared byte for byte. Both files begin with the
// same header (entry count, record size) and both programs put a synthetic system-operator entry
// first, so the tests of the header, the record size, the system operator's password, the day
// counts and the missing source file are written once here and run for each program; the
// helpers serve each program's own tests as well.
//
// A program's test file gives a struct with what differs:
//
//   using User, Day;                   the fixture's record, the type of its day counts
//   struct Config;                     the configuration the tests use unless they say otherwise
//   kProgram, kSourceName
//   kSetPassword, kStoredPassword      DODA_SYSOP_PASSWORD as the tests set it, and as stored
//   kDefaultMainLevel                  Config's default main level after its range check
//   kRecordSize                        the record size of the usual file
//   encode(user), user_file(users, record_size = kRecordSize), day(y, m, d)
//   plain_user(name), expected_plain(config, converted name, default main level)
//   expected_blank(config, default main level)   a record read from zero bytes only
//   and the tables and hooks of the shared tests (see each test)
//
// and derives its fixture for its own tests from WildcatCases (class Breskel :
// public WildcatCases<BreskelProgram> {}), and instantiates the shared tests for the struct:
// INSTANTIATE_TYPED_TEST_SUITE_P(Breskel, WildcatCases, BreskelProgram).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fixture_builders/wildcat.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace wildcat_cases {

using support::ExpectedUser;

inline constexpr uint32_t kFixedMisc = 0x36910;
inline constexpr uint32_t kSysopMisc = 0x196;

// Midnight starting the given day in UTC (the tests run with TZ=UTC), seconds since 1970.
inline int32_t utc(int y, int m, int d) { return support::utc_midnight32(y, m, d); }

// A plain user of the file by its name there, and the name it is converted to.
struct PlainName {
  std::string name;
  std::string converted;
};

// A plain user of an inactivity test: last on `days_ago` days before today (none: day count 0),
// converted to `converted`, or passed over where that is empty.
struct LastOn {
  std::string name;
  std::optional<int> days_ago;
  std::string converted;
};

// A damaged or unusual header: the file, the count the progress screen shows, and what USER.DAT
// and NAME.DAT then hold.
struct HeaderCase {
  const char* what;
  std::vector<uint8_t> file;
  int64_t count;
  std::vector<ExpectedUser> users;
  std::vector<std::string> names;
};

// A day count that stands in every date field of a user.
template <typename Day>
struct DayCase {
  Day day;
  const char* text;  // the birth-date slot (first 8 characters)
  int32_t time;      // for the dates converted to times
};

// How a run leaves the system operator's password setting out.
enum class NoPassword { empty, unset };

// The helpers of the tests, over the program's struct (whose members it takes over).
template <typename Program>
class WildcatCases : public ::testing::Test, public Program {
 public:
  using User = typename Program::User;
  using Config = typename Program::Config;

  static const support::ConsoleProgram& console_program() {
    return support::console_of(Program::kProgram);
  }

  // The whole console text of a run that wrote every record, with Config's default main level.
  static std::string full_run(const Config& config, int64_t count, int64_t passed_over = 0,
                              bool path_given = false) {
    return support::full_run(console_program(), config.shown(Program::kDefaultMainLevel), count, passed_over,
                             path_given);
  }

  static support::RunOptions options_with_password(const char* password = Program::kSetPassword) {
    return support::utc_options({{"DODA_SYSOP_PASSWORD", password}});
  }

  static support::RunResult run(const support::ScratchDir& dir,
                                const support::RunOptions& options = options_with_password(),
                                const std::vector<std::string>& args = {}) {
    return support::run_with_enter(Program::kProgram, dir, args, options);
  }

  static void write_source(const support::ScratchDir& dir, const std::vector<uint8_t>& bytes,
                           const std::string& name = Program::kSourceName) {
    support::write_file(dir.file(name), bytes);
  }

  // The synthetic system-operator entry as output record 0.
  static ExpectedUser expected_sysop(const Config& config,
                                     const std::string& password = Program::kStoredPassword) {
    ExpectedUser u = support::standard_user(config.expected());
    u.alias = u.real_name = "SYSOP";
    u.handle = "SYSOP";
    u.password = password;
    u.birth_date = "00/00/00";
    u.misc = kSysopMisc;
    support::make_sysop(u);
    return u;
  }

  // The day count of `days_ago` days before today, in UTC.
  static typename Program::Day day_count_days_ago(int days_ago) {
    const support::CivilDate date = support::utc_days_ago(days_ago);
    return Program::day(date.year, date.month, date.day);
  }

  // A batch that starts with the synthetic entry.
  static support::UserBatch<User> batch_after_sysop(const Config& config) {
    support::UserBatch<User> batch;
    batch.add_output(expected_sysop(config), "SYSOP");
    return batch;
  }

  // Writes the batch's users (Config written already), runs the program and compares the
  // console and the batch's records.
  static void expect_batch_run(const support::ScratchDir& dir, const Config& config,
                               const support::UserBatch<User>& batch) {
    write_source(dir, Program::user_file(batch.users));
    support::expect_run(run(dir), full_run(config, static_cast<int64_t>(batch.users.size() + 1)));
    support::expect_batch(dir, batch);
  }

  // A run with an inactivity limit of `days` over plain users: `passed_over` entries passed over
  // (the synthetic entry among them), the first converted user the system operator's record.
  // Where `summary` is given, the console is to hold it.
  static void expect_inactivity_run(const std::string& days, const std::vector<LastOn>& users,
                                    int64_t passed_over, const char* summary = nullptr) {
    // The day counts are relative to today and compared with today's again by the program.
    const support::SetClock fixed_now;
    support::ScratchDir dir;
    Config config;
    config.days = days;
    support::write_config(dir, Program::kProgram, config);
    std::vector<User> source;
    for (const LastOn& user : users) {
      User u = Program::plain_user(user.name);
      u.last_on = 0;
      if (user.days_ago) u.last_on = day_count_days_ago(*user.days_ago);
      source.push_back(u);
    }
    write_source(dir, Program::user_file(source));

    const std::string out = full_run(config, static_cast<int64_t>(users.size() + 1), passed_over);
    if (summary != nullptr) {
      EXPECT_NE(out.find(summary), std::string::npos);
    }
    support::expect_run(run(dir), out);
    std::vector<ExpectedUser> expected;
    std::vector<std::string> names;
    for (const LastOn& user : users) {
      if (user.converted.empty()) continue;
      ExpectedUser e = Program::expected_plain(config, user.converted, Program::kDefaultMainLevel);
      e.last_on = support::midnight_days_ago(*user.days_ago);
      if (expected.empty()) support::make_sysop(e);
      expected.push_back(e);
      names.push_back(user.converted);
    }
    support::expect_output(dir, expected, names);
  }

  // A run with the system operator's password set to `setting`: the synthetic entry stores
  // `stored`, the plain users follow it, and the password is never printed.
  static void expect_sysop_password(const char* setting, const char* stored,
                                    const std::vector<PlainName>& users) {
    support::ScratchDir dir;
    Config config;
    support::write_config(dir, Program::kProgram, config);
    std::vector<User> source;
    std::vector<ExpectedUser> expected = {expected_sysop(config, stored)};
    std::vector<std::string> names = {"SYSOP"};
    for (const PlainName& user : users) {
      source.push_back(Program::plain_user(user.name));
      expected.push_back(Program::expected_plain(config, user.converted, Program::kDefaultMainLevel));
      names.push_back(user.converted);
    }
    write_source(dir, Program::user_file(source));
    const support::RunResult result = run(dir, options_with_password(setting));
    support::expect_run(result, full_run(config, static_cast<int64_t>(source.size() + 1)));
    support::expect_output(dir, expected, names);
    EXPECT_EQ(result.out.find(stored), std::string::npos) << "the password was printed";
  }

  // ANN LEE, read from `source_name`, converted into `out_dir` (the DATA/USER directory of the
  // path argument `path`), where `stale` records and name entries of an earlier, longer run
  // must not survive.
  static void expect_run_under_path(const support::ScratchDir& dir, const std::string& out_dir,
                                    const std::string& path, const std::string& source_name,
                                    std::size_t stale) {
    Config config;
    support::write_config(dir, Program::kProgram, config);
    write_source(dir, Program::user_file({Program::plain_user("ANN LEE")}), source_name);
    support::write_file(out_dir + "/USER.DAT", support::repeat("X", stale * 834));
    support::write_file(out_dir + "/NAME.DAT", support::repeat("Y", stale * 27));

    support::expect_run(run(dir, options_with_password(), {path}), full_run(config, 2, 0, true));
    support::expect_output(
        support::read_output(out_dir),
        {expected_sysop(config), Program::expected_plain(config, "Ann Lee", Program::kDefaultMainLevel)},
        {"SYSOP", "Ann Lee"});
  }
};

TYPED_TEST_SUITE_P(WildcatCases);

// Program: kNoPasswordRuns, the ways a run leaves the setting out.
TYPED_TEST_P(WildcatCases, SysopPasswordWithoutSettingIsRandomAndNotPrinted) {
  using T = TestFixture;
  std::vector<std::string> passwords;
  for (const NoPassword way : T::kNoPasswordRuns) {
    SCOPED_TRACE(way == NoPassword::unset ? "unset" : "empty");
    support::ScratchDir dir;
    typename T::Config config;
    support::write_config(dir, T::kProgram, config);
    T::write_source(dir, T::user_file({}));
    support::RunOptions options = support::utc_options();
    if (way == NoPassword::unset) {
      options.unset_env = {"DODA_SYSOP_PASSWORD"};
    } else {
      options = support::utc_options({{"DODA_SYSOP_PASSWORD", ""}});
    }
    const support::RunResult result = T::run(dir, options);
    support::expect_run(result, T::full_run(config, 1));

    const std::string user_dat = support::read_file(dir.file("USER.DAT"));
    ASSERT_EQ(user_dat.size(), 834u);
    const std::string password = user_dat.substr(318, 8);
    ASSERT_EQ(password.size(), 8u);
    for (char ch : password) {
      EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << support::printable(password);
    }
    EXPECT_EQ(result.out.find(password), std::string::npos) << "the password was printed";
    EXPECT_EQ(result.err.find(password), std::string::npos) << "the password was printed";
    // Everything else is the synthetic entry as with a set password.
    support::expect_output(dir, {T::expected_sysop(config, password)}, {"SYSOP"});
    passwords.push_back(password);
  }
  // Each run draws its own.
  for (std::size_t a = 0; a < passwords.size(); ++a) {
    for (std::size_t b = a + 1; b < passwords.size(); ++b) {
      EXPECT_NE(passwords[a], passwords[b]);
    }
  }
}

// Program: length_byte_users(config, batch), the users whose length bytes and rooms disagree,
// with the records they become.
TYPED_TEST_P(WildcatCases, LengthBytesBoundTheTexts) {
  using T = TestFixture;
  support::ScratchDir dir;
  typename T::Config config;
  support::write_config(dir, T::kProgram, config);
  support::UserBatch<typename T::User> batch = T::batch_after_sysop(config);
  T::length_byte_users(config, batch);
  T::write_source(dir, T::user_file(batch.users));

  support::expect_run(T::run(dir), T::full_run(config, static_cast<int64_t>(batch.users.size() + 1)));
  support::expect_output(dir, batch.expected, batch.names);
}

// Program: day_cases(), set_days(user, day) and set_times(expected, time) for every date field,
// and mixed_days(user, expected), a different date in each field.
TYPED_TEST_P(WildcatCases, DayCountsGiveDatesAndTimes) {
  using T = TestFixture;
  using User = typename T::User;
  const std::vector<DayCase<typename T::Day>> cases = T::day_cases();
  support::ScratchDir dir;
  typename T::Config config;
  support::write_config(dir, T::kProgram, config);
  support::UserBatch<User> batch = T::batch_after_sysop(config);
  int n = 0;
  for (const DayCase<typename T::Day>& c : cases) {
    const std::string name = "Day " + std::to_string(++n);
    User u = T::plain_user(name);
    T::set_days(u, c.day);
    ExpectedUser e = T::expected_plain(config, name, T::kDefaultMainLevel);
    T::set_times(e, c.time);
    e.birth_date = c.text;
    batch.add(u, e, name);
  }
  // Each date in its own field: the fields are not mixed up.
  User mixed = T::plain_user("MIXED");
  ExpectedUser e = T::expected_plain(config, "Mixed", T::kDefaultMainLevel);
  T::mixed_days(mixed, e);
  batch.add(mixed, e, "Mixed");

  T::expect_batch_run(dir, config, batch);
}

// Program: kLargeRecordSize; kSmallRecordSize with small_record_next_user(second user) and
// small_record_first_expected(expected first user), what the first user reads of the next.
TYPED_TEST_P(WildcatCases, RecordSizeFromTheHeader) {
  using T = TestFixture;
  // Larger records than the fields: the unread tail is skipped.
  {
    support::ScratchDir dir;
    typename T::Config config;
    support::write_config(dir, T::kProgram, config);
    T::write_source(dir,
                    T::user_file({T::plain_user("ANN LEE"), T::plain_user("BEN HUR")}, T::kLargeRecordSize));
    support::expect_run(T::run(dir), T::full_run(config, 3));
    support::expect_output(dir,
                           {T::expected_sysop(config),
                            T::expected_plain(config, "Ann Lee", T::kDefaultMainLevel),
                            T::expected_plain(config, "Ben Hur", T::kDefaultMainLevel)},
                           {"SYSOP", "Ann Lee", "Ben Hur"});
  }
  // Smaller records than the fields: the first user's last fields are the next record's bytes.
  {
    support::ScratchDir dir;
    typename T::Config config;
    support::write_config(dir, T::kProgram, config);
    typename T::User second = T::plain_user("BEN HUR");
    T::small_record_next_user(second);
    T::write_source(dir, fixtures::wildcat_file(3, T::kSmallRecordSize, T::kSmallRecordSize,
                                                {T::encode(T::plain_user("ANN LEE")), T::encode(second)}));
    support::expect_run(T::run(dir), T::full_run(config, 3));
    ExpectedUser a = T::expected_plain(config, "Ann Lee", T::kDefaultMainLevel);
    T::small_record_first_expected(a);
    support::expect_output(
        dir, {T::expected_sysop(config), a, T::expected_plain(config, "Ben Hur", T::kDefaultMainLevel)},
        {"SYSOP", "Ann Lee", "Ben Hur"});
  }
}

// Program: damaged_headers(config, sysop, blank), the files and what they give.
TYPED_TEST_P(WildcatCases, DamagedHeaderEndsCleanly) {
  using T = TestFixture;
  typename T::Config config;
  const ExpectedUser blank = T::expected_blank(config, T::kDefaultMainLevel);
  const ExpectedUser sysop = T::expected_sysop(config);
  const std::vector<HeaderCase> cases = T::damaged_headers(config, sysop, blank);
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    support::write_config(dir, T::kProgram, config);
    T::write_source(dir, c.file);
    // A run that takes no user replaces nothing and ends with status 1.
    support::expect_run(T::run(dir), T::full_run(config, c.count), c.users.empty() ? 1 : 0);
    support::expect_output(dir, c.users, c.names);
  }
}

// Program: kHugeCount, a header count beyond the limit of 9000 entries.
TYPED_TEST_P(WildcatCases, HugeCountStopsAt9000EntriesSyntheticIncluded) {
  using T = TestFixture;
  support::ScratchDir dir;
  typename T::Config config;
  support::write_config(dir, T::kProgram, config);
  T::write_source(dir, fixtures::wildcat_file(T::kHugeCount, T::kRecordSize, T::kRecordSize,
                                              {T::encode(T::plain_user("ANN LEE"))}));
  support::expect_run(T::run(dir), T::full_run(config, 9000));
  const std::string user_dat = support::read_file(dir.file("USER.DAT"));
  const std::string name_dat = support::read_file(dir.file("NAME.DAT"));
  ASSERT_EQ(user_dat.size(), 9000u * 834u);
  EXPECT_EQ(name_dat.size(), 9000u * 27u);
  EXPECT_TRUE(support::user_dat_equal(
      support::user_dat_file(
          {T::expected_sysop(config), T::expected_plain(config, "Ann Lee", T::kDefaultMainLevel)}),
      user_dat.substr(0, 2 * 834)));
  const ExpectedUser blank = T::expected_blank(config, T::kDefaultMainLevel);
  EXPECT_TRUE(support::user_dat_equal(support::user_dat_image(blank), user_dat.substr(8999u * 834u)));
}

// Program: kKeptOutput, an output file of an earlier run, and kOutputNotMade, the other one.
TYPED_TEST_P(WildcatCases, MissingSourceFile) {
  using T = TestFixture;
  support::ScratchDir dir;
  typename T::Config config;
  support::write_config(dir, T::kProgram, config);
  support::write_file(dir.file(T::kKeptOutput), std::string("old"));
  support::expect_run(T::run(dir),
                      support::defaults_screen(T::console_program(), config.shown(T::kDefaultMainLevel)) +
                          support::open_error(T::kSourceName),
                      1);
  // Nothing is deleted or written.
  EXPECT_EQ(support::read_file(dir.file(T::kKeptOutput)), "old");
  EXPECT_FALSE(support::file_exists(dir.file(T::kOutputNotMade)));
}

REGISTER_TYPED_TEST_SUITE_P(WildcatCases, SysopPasswordWithoutSettingIsRandomAndNotPrinted,
                            LengthBytesBoundTheTexts, DayCountsGiveDatesAndTimes, RecordSizeFromTheHeader,
                            DamagedHeaderEndsCleanly, HugeCountStopsAt9000EntriesSyntheticIncluded,
                            MissingSourceFile);

}  // namespace wildcat_cases
