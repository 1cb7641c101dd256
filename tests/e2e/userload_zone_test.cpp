// USERLOAD reads dates as local midnights of the zone it runs in, as the converters do: a day
// whose midnight the zone skips has one time, and the note on a date that disagrees with its
// time names the zone setting as it was given.
#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

// The last_on slot (offset 354, eight hex digits) of USER.DAT's first record.
std::string last_on_slot(const std::string& user_dat) { return user_dat.substr(354, 8); }

TEST(UserloadZone, ASkippedMidnightIsTheMomentTheDayBegins) {
  // Lord Howe Island put its clocks from 00:00 to 00:30 on 1 March 1981: the day began at 00:30
  // (+10:30), 1981-02-28 14:00 UTC, 352216800 seconds. São Paulo from 00:00 to 01:00 on
  // 4 November 2018: 01:00 (-02), 03:00 UTC, 1541300400 seconds.
  struct Case {
    const char* zone;
    const char* date;
    const char* slot;
  };
  for (const Case& c : {Case{"Australia/Lord_Howe", "1981-03-01", "14fe66e0"},
                        Case{"America/Sao_Paulo", "2018-11-04", "5bde60b0"}}) {
    SCOPED_TRACE(c.zone);
    const support::ScratchDir scratch;
    // A user of another season first: the answer does not depend on what was read before.
    support::write_file(scratch.file("users.csv"),
                        std::string("alias,first_on_date,last_on_date\r\nSam,1996-07-15,") + c.date + "\r\n");
    support::RunOptions options;
    options.env = {{"TZ", c.zone}};
    const support::RunResult run =
        support::run_program("USERLOAD", scratch.path(), {"--no-passwords", "users.csv"}, "", options);
    ASSERT_EQ(run.exit_status, 0) << support::describe(run);
    EXPECT_EQ(last_on_slot(support::read_file(scratch.file("USER.DAT"))), c.slot);
  }
}

TEST(UserloadZone, TheNoteNamesAZoneNotSetAsNotSet) {
  const support::ScratchDir scratch;
  support::write_file(scratch.file("users.csv"), "alias,last_on,last_on_date\r\nSam,829267200,1996-04-13\r\n");
  support::RunOptions options;
  options.unset_env = {"TZ"};
  const support::RunResult run = support::run_program("USERLOAD", scratch.path(), {"users.csv"}, "", options);
  EXPECT_EQ(run.exit_status, 1) << support::describe(run);
  EXPECT_NE(run.err.find("in the local time zone ("), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(", TZ not set) and 1996-04-12 in UTC"), std::string::npos) << run.err;
}

}  // namespace
