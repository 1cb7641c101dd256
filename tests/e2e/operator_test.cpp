// What an operator meets around the conversion itself, shown on TALQUIN: the console at a
// terminal, the forms of the path argument, the check of the output directory before the
// confirmation, and the usage request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_builders/pcboard.h"
#include "support/console.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using support::RunResult;

const support::ConsoleProgram kTalquin =
    support::console_program("TALQUIN", "PCBoard to Raradedede User File Converter", "Use PCBoard Level");

// A configuration of empty lines but the two numbers: no limit, the PCBoard levels.
const char* const kPlainCfg = "0\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n";

fixtures::PcboardUser user_named(const std::string& name) {
  fixtures::PcboardUser user;
  user.name = name;
  user.last_on = "931205";
  return user;
}

// TALQUIN.CFG and a USERS file of two users in the directory.
void write_talquin_files(const support::ScratchDir& dir) {
  support::write_file(dir.file("TALQUIN.CFG"), kPlainCfg);
  fixtures::write_pcboard_users(dir.file("USERS"), {user_named("FIRST USER"), user_named("SECOND USER")});
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---------------------------------------------------------------- the console at a terminal

// At a terminal the last message is followed by a line break, so that the shell prompt starts
// on a line of its own; piped, the console text ends with the last message itself.
TEST(OperatorConsole, LineBreakAfterTheLastMessageAtATerminalOnly) {
  SKIP_UNDER_RUNNER("Wine's console draws a pseudo-terminal's screen with escape sequences of its own");
  const std::string copy_hint_end = "into your DODA\\DATA\\USER subdirectory.";
  support::RunOptions terminal = support::utc_options();
  terminal.stdout_terminal = true;
  {
    support::ScratchDir dir;
    write_talquin_files(dir);
    const RunResult run = support::run_program("TALQUIN", dir.path(), {}, "\r", terminal);
    ASSERT_EQ(run.exit_status, 0) << support::describe(run);
    EXPECT_TRUE(ends_with(run.out, "Program Complete!\r\n\r\n    You will now need to copy the USER.DAT and "
                                   "the NAME.DAT files that have\r\nbeen created " +
                                       copy_hint_end + "\r\n"))
        << run.out;
  }
  {
    support::ScratchDir dir;
    write_talquin_files(dir);
    const RunResult run = support::run_with_enter("TALQUIN", dir);
    ASSERT_EQ(run.exit_status, 0) << support::describe(run);
    EXPECT_TRUE(ends_with(run.out, copy_hint_end)) << run.out;
  }
  {
    // An error is the last message too.
    support::ScratchDir dir;
    const RunResult run = support::run_program("TALQUIN", dir.path(), {}, "\r", terminal);
    EXPECT_EQ(run.exit_status, 1) << support::describe(run);
    EXPECT_EQ(run.out, support::config_error(kTalquin) + "\r\n");
  }
  {
    // The usage screen ends with a line break of its own: nothing is added.
    support::ScratchDir dir;
    const RunResult run = support::run_program("TALQUIN", dir.path(), {"/?"}, "", terminal);
    EXPECT_EQ(run.exit_status, 0) << support::describe(run);
    EXPECT_EQ(run.out, support::usage_screen(kTalquin));
  }
}

}  // namespace
