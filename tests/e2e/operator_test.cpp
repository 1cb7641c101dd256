// What an operator meets around the conversion itself, shown on TALQUIN: the console at a
// terminal, the forms of the path argument, the check of the output directory before the
// confirmation, and the usage request.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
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

// ---------------------------------------------------------------- the path argument

// The DOS form of an absolute host path: a drive letter, backslashes.
std::string dos_form(const std::string& host_path) {
  std::string dos = "C:" + host_path;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

// A path in the host's own form is the Raradedede directory too: absolute, relative, and with
// DATA/USER under it in another letter case. A DOS path names the same directory.
TEST(OperatorPaths, HostAndDosPathsNameTheRaradededeDirectory) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& scratch)> argument;
  };
  const std::vector<Case> cases = {
      {"absolute host path", [](const std::string& s) { return s + "/srv/bbs/DODA"; }},
      {"absolute host path with a final slash", [](const std::string& s) { return s + "/srv/bbs/DODA/"; }},
      {"relative host path", [](const std::string&) { return "../../srv/bbs/DODA"; }},
      {"host path in another letter case", [](const std::string& s) { return s + "/srv/bbs/doda"; }},
      {"DOS path with a drive letter", [](const std::string& s) { return dos_form(s + "/srv/bbs/DODA"); }},
      {"relative DOS path", [](const std::string&) { return "..\\..\\srv\\bbs\\DODA"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "DOS path with a drive letter" && support::windows_programs()) {
      std::cout << "[ SKIPPED  ] case \"" << c.what << "\" for the Windows programs"
                << ": on Windows the drive letter names a drive\n";
      continue;
    }
    support::ScratchDir scratch;
    const std::string out = scratch.make_dir("srv/bbs/DODA/Data/User");
    const std::string work = scratch.make_dir("home/sysop");
    support::write_file(work + "/TALQUIN.CFG", kPlainCfg);
    fixtures::write_pcboard_users(work + "/USERS", {user_named("FIRST USER"), user_named("SECOND USER")});
    const RunResult run = support::run_program("TALQUIN", work, {c.argument(scratch.path())}, "\r",
                                               support::utc_options());
    ASSERT_EQ(run.exit_status, 0) << support::describe(run);
    EXPECT_TRUE(ends_with(run.out, "Program Complete!")) << run.out;  // no copy hint: a path was given
    EXPECT_EQ(support::list_dir(out), (std::vector<std::string>{"NAME.DAT", "USER.DAT"}));
    EXPECT_EQ(support::list_dir(work), (std::vector<std::string>{"TALQUIN.CFG", "USERS"}));

    // USERDUMP and IDENTIFY take the same forms.
    const RunResult check = support::run_program("USERDUMP", work, {"--check", c.argument(scratch.path())}, "");
    EXPECT_EQ(check.exit_status, 0) << support::describe(check) << check.out;
  }
}

TEST(OperatorPaths, IdentifyTakesDosAndHostPaths) {
  support::ScratchDir scratch;
  const std::string old_bbs = scratch.make_dir("OldBbs/Pcb");
  fixtures::write_pcboard_users(old_bbs + "/USERS", {user_named("FIRST USER"), user_named("SECOND USER")});
  for (const std::string& argument :
       {scratch.path() + "/OldBbs/Pcb", scratch.path() + "/oldbbs/PCB", dos_form(scratch.path() + "/OLDBBS/PCB"),
        std::string("OLDBBS\\PCB"), std::string("OldBbs/Pcb")}) {
    SCOPED_TRACE(argument);
    if (argument.size() > 1 && argument[1] == ':' && support::windows_programs()) {
      std::cout << "[ SKIPPED  ] case \"" << argument << "\" for the Windows programs"
                << ": on Windows the drive letter names a drive\n";
      continue;
    }
    const RunResult run = support::run_program("IDENTIFY", scratch.path(), {argument}, "");
    EXPECT_EQ(run.exit_status, 0) << support::describe(run) << run.out;
    EXPECT_TRUE(ends_with(run.out, "\nRun TALQUIN.\n")) << run.out;
  }
}

// -h and --help are usage requests like /?: with the .CFG and the source in place, the usage is
// all that happens.
TEST(OperatorUsage, HelpOptionsShowTheUsageAndDoNothingElse) {
  for (const char* help : {"/?", "-h", "--help"}) {
    SCOPED_TRACE(help);
    support::ScratchDir dir;
    write_talquin_files(dir);
    const RunResult run = support::run_program("TALQUIN", dir.path(), {help}, "\r", support::utc_options());
    EXPECT_EQ(run.exit_status, 0) << support::describe(run);
    EXPECT_EQ(run.out, support::usage_screen(kTalquin));
    EXPECT_EQ(support::list_dir(dir.path()), (std::vector<std::string>{"TALQUIN.CFG", "USERS"}));
  }
}

}  // namespace
