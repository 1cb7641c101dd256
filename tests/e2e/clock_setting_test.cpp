// The clock setting RCONV_NOW end to end: a program goes by the time it gives, says so on
// standard error above the prompt, and keeps standard output as it is; a value that is not
// digits alone ends the run before anything is read. IDENTIFY takes and tells it alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixture_builders/turboard.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::TurboardUser;
using Cfg = support::ConfigLines;

constexpr int64_t kDay = 86400;
constexpr int64_t kClock = 1782907200;  // 2026-07-01 12:00:00 UTC
const char* const kNote =
    "HASPELT: note: the clock is RCONV_NOW=1782907200 (2026-07-01 12:00:00 UTC), not the system's: "
    "every date is judged from then. Unset RCONV_NOW for a real conversion.\n";
const char* const kRefusal =
    "HASPELT: RCONV_NOW must be seconds since 1970 in decimal digits only (at most 4294967295); "
    "unset it to run by the system clock; nothing was changed\n";

TurboardUser user_on(const std::string& name, int64_t last_logon) {
  TurboardUser user;
  user.real_name = name;
  user.user_name = name;
  user.last_logon = fixtures::turboard_time(last_logon);
  return user;
}

// Two users, one last on two days before the clock to the second and one a day later; the limit
// is two days.
std::vector<uint8_t> two_users() {
  return fixtures::turboard_users_dat({user_on("Edge", kClock - 2 * kDay), user_on("Later", kClock - kDay)});
}

support::RunOptions at_clock(const std::string& setting) {
  return support::utc_options({{"RCONV_NOW", setting}});
}

// The limit counts from the clock set, whatever the system clock says: at the clock the first
// user is on the limit and taken, a second later it is passed over.
TEST(ClockSetting, TheProgramGoesByItAndSaysSo) {
  Cfg cfg;
  cfg.days = "2";
  const struct {
    int64_t clock;
    std::vector<std::string> taken;
  } cases[] = {
      {kClock, {"Edge", "Later"}},
      {kClock + 1, {"Later"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    support::ScratchDir dir;
    const support::Conversion out =
        support::convert("HASPELT", dir, "USERS.DAT", two_users(), cfg, at_clock(std::to_string(c.clock)));
    ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    // Standard output is the run's text as without the setting.
    EXPECT_TRUE(support::bytes_equal(
        support::full_run(support::console_of("HASPELT"), cfg.shown(), 2, 2 - static_cast<int64_t>(c.taken.size()),
                          false),
        out.run.out));
    EXPECT_EQ(out.files.name_dat, support::name_dat_file(c.taken));
    // The note comes first, above the prompt.
    if (c.clock == kClock) {
      EXPECT_EQ(out.run.err.substr(0, std::string(kNote).size()), kNote) << out.run.err;
    }
    EXPECT_NE(out.run.err.find("HASPELT: note: the clock is RCONV_NOW=" + std::to_string(c.clock) + " ("),
              std::string::npos)
        << out.run.err;
  }
}

TEST(ClockSetting, AValueThatIsNotDigitsAloneEndsTheRun) {
  for (const char* setting : {"-1", "+1782907200", " 1782907200", "1782907200 ", "1782907200s", "0x6a4a7d40",
                              "4294967296", "2026-07-01", "1.5"}) {
    SCOPED_TRACE(setting);
    support::ScratchDir dir;
    support::write_file(dir.file("USERS.DAT"), two_users());
    support::write_config(dir, "HASPELT", Cfg{});
    const auto before = support::snapshot(dir.path());
    const support::RunResult run = support::run_with_enter("HASPELT", dir, {}, at_clock(setting));
    EXPECT_EQ(run.exit_status, 1) << support::describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kRefusal);
    EXPECT_EQ(support::snapshot(dir.path()), before);
  }
}

TEST(ClockSetting, IdentifyTakesAndTellsIt) {
  support::ScratchDir dir;
  support::write_file(dir.file("USERS.DAT"), two_users());
  const support::RunResult plain = support::run_program("IDENTIFY", dir.path(), {}, "", support::utc_options());
  const support::RunResult set = support::run_program("IDENTIFY", dir.path(), {}, "", at_clock("1782907200"));
  EXPECT_EQ(set.exit_status, plain.exit_status) << support::describe(set);
  EXPECT_EQ(set.out, plain.out);
  EXPECT_EQ(set.err.rfind("IDENTIFY: note: the clock is RCONV_NOW=1782907200 (2026-07-01 12:00:00 UTC), not the "
                          "system's: every date is judged from then. Unset RCONV_NOW for a real conversion.\n",
                          0),
            0u)
      << set.err;

  const support::RunResult refused = support::run_program("IDENTIFY", dir.path(), {}, "", at_clock("soon"));
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "IDENTIFY: RCONV_NOW must be seconds since 1970 in decimal digits only (at most "
                         "4294967295); unset it to run by the system clock\n");
}

}  // namespace
