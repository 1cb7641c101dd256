// Every program of the registry at its usage screen and at its confirmation, from a pipe and at
// a real terminal (a pseudo-terminal). "/?" shows the usage and nothing else; Ctrl-C and the end
// of input abort with the abort texts and leave every file as it was. At a terminal the screen is
// cleared before the defaults, the terminal is in raw mode for the wait (Ctrl-C arrives as byte 3,
// not as a signal), Enter converts, Ctrl-C aborts with exit status 0, and the terminal's settings
// are restored afterwards, also when a signal ends the wait.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "convcore/registry.h"
#include "fixture_builders/bench_sources.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/terminal_run.h"

namespace {

using support::ConsoleProgram;
using support::kClearScreen;

// The arguments that ask for the usage screen: "/?", "-h" or "--help" first, whatever follows.
const std::vector<std::vector<std::string>> kUsageRequests = {{"/?"}, {"/?", "out"}, {"-h"}, {"--help"}};

// The users of every program's source here.
constexpr int kUsers = 2;

// Some lines of each kind, so that the defaults screen shows letters, "None" and the wording for
// level 0 (or "0"); every user is imported.
support::ConfigLines config_for(const ConsoleProgram& program) {
  support::ConfigLines cfg;
  cfg.layout = program.layout;
  cfg.flag_set1 = "ABC";
  cfg.flag_set2 = "a";
  cfg.flag_set4 = "XYZ";
  cfg.exemptions = "E";
  cfg.restrictions = "KR";
  cfg.option = "1";
  return cfg;
}

// A key or the end of input at the confirmation, read from a pipe.
struct PipedAbort {
  const char* what;
  std::string input;
  int exit_status;
  std::vector<std::string> old_output;  // output files of an earlier run in the directory
};

const std::vector<PipedAbort> kPipedAborts = {
    {"Ctrl-C", "\x03", 0, {}},
    {"Ctrl-C after another key", "x\x03", 0, {"USER.DAT", "NAME.DAT"}},
    {"end of input", "", 1, {}},
    {"end of input after other keys", "abc", 1, {"USER.DAT"}},
};

class EveryProgram : public testing::TestWithParam<const conv::ConverterDescriptor*> {
 protected:
  std::string program() const { return GetParam()->profile.program_name; }
  const ConsoleProgram& console() const { return support::console_of(program()); }

  // The source files of kUsers users and <PROGRAM>.CFG.
  void write_inputs(const support::ScratchDir& dir) const {
    ASSERT_TRUE(bench::write_source(program(), dir.path(), kUsers)) << "no source builder";
    support::write_config(dir, program(), config_for(console()));
  }

  std::string defaults() const {
    return support::defaults_screen(console(), config_for(console()).shown());
  }
};

TEST_P(EveryProgram, UsageScreenAndNothingElse) {
  const std::string usage = support::usage_screen(console());
  for (const std::vector<std::string>& args : kUsageRequests) {
    SCOPED_TRACE(testing::PrintToString(args));
    // Neither the configuration nor the source is needed, and no key is read.
    const support::ScratchDir empty;
    support::expect_run(support::run_program(program(), empty.path(), args, "", support::utc_options()),
                        usage);
    EXPECT_TRUE(support::list_dir(empty.path()).empty());
    // With everything in place and Enter typed, nothing is converted.
    const support::ScratchDir ready;
    write_inputs(ready);
    const auto before = support::snapshot(ready.path());
    support::expect_run(support::run_program(program(), ready.path(), args, "\r", support::utc_options()),
                        usage);
    EXPECT_EQ(support::snapshot(ready.path()), before);
  }
}

TEST_P(EveryProgram, CtrlCAndTheEndOfInputAbortFromAPipe) {
  for (const PipedAbort& c : kPipedAborts) {
    SCOPED_TRACE(c.what);
    const support::ScratchDir dir;
    write_inputs(dir);
    for (const std::string& name : c.old_output) support::write_file(dir.file(name), "old " + name);
    const auto before = support::snapshot(dir.path());
    const support::RunResult run =
        support::run_program(program(), dir.path(), {}, c.input, support::utc_options());
    support::expect_run(run, defaults() + support::abort_text(console()), c.exit_status);
    // Nothing deleted, written or made.
    EXPECT_EQ(support::snapshot(dir.path()), before);
  }
}

// The run waited at the confirmation in raw mode and gave the terminal its settings back.
void expect_waited_in_raw_mode(const support::TerminalRun& terminal) {
  ASSERT_FALSE(terminal.run.start_failed) << support::describe(terminal.run);
  EXPECT_FALSE(terminal.run.timed_out);
  EXPECT_FALSE(support::raw_for_the_wait(terminal.before));
  ASSERT_TRUE(terminal.waited) << "never waited in raw mode:\n" << support::printable(terminal.run.out);
  EXPECT_TRUE(support::raw_for_the_wait(terminal.during));
  EXPECT_TRUE(support::same_settings(terminal.before, terminal.after)) << "settings not restored";
}

TEST_P(EveryProgram, EnterConvertsAndCtrlCAbortsAtATerminal) {
  SKIP_FOR_WINDOWS_PROGRAMS("a pseudo-terminal is not a Windows console (the console wait was tried by hand)");
  const std::string defaults_shown = kClearScreen + defaults();
  {
    SCOPED_TRACE("Enter");
    const support::ScratchDir dir;
    write_inputs(dir);
    const support::TerminalRun terminal =
        support::run_at_terminal(program(), dir.path(), {}, {"\r"}, support::utc_options());
    expect_waited_in_raw_mode(terminal);
    EXPECT_EQ(terminal.run.exit_status, 0) << support::describe(terminal.run);
    EXPECT_TRUE(support::bytes_equal(
        support::as_shown_at_terminal(support::ended_at_terminal(
            defaults_shown + kClearScreen + support::progress_header(console(), kUsers) +
            support::counters(kUsers) + support::completion(console(), 0, false))),
        terminal.run.out));
    const support::OutputFiles files = support::read_output(dir.path());
    EXPECT_EQ(files.user_dat.value_or("").size(), kUsers * support::kUserDatRecordSize);
    EXPECT_EQ(files.name_dat.value_or("").size(), kUsers * support::kNameDatEntrySize);
  }
  {
    SCOPED_TRACE("Ctrl-C");
    const support::ScratchDir dir;
    write_inputs(dir);
    support::write_file(dir.file("USER.DAT"), std::string("old user"));
    const auto before = support::snapshot(dir.path());
    const support::TerminalRun terminal =
        support::run_at_terminal(program(), dir.path(), {}, {"\x03"}, support::utc_options());
    expect_waited_in_raw_mode(terminal);
    EXPECT_EQ(terminal.run.term_signal, 0) << "Ctrl-C arrived as a signal";
    EXPECT_EQ(terminal.run.exit_status, 0) << support::describe(terminal.run);
    EXPECT_TRUE(support::bytes_equal(
        support::as_shown_at_terminal(
            support::ended_at_terminal(defaults_shown + kClearScreen + support::abort_text(console()))),
        terminal.run.out));
    EXPECT_EQ(support::snapshot(dir.path()), before);
  }
}

// At a console standard error is the terminal too: the warnings are on the screen the operator
// reads while the prompt waits, above the whole defaults screen, and not wiped by its clear.
TEST_P(EveryProgram, WarningsStayOnTheScreenWhileThePromptWaits) {
  SKIP_FOR_WINDOWS_PROGRAMS("a pseudo-terminal is not a Windows console (the console wait was tried by hand)");
  const support::ScratchDir dir;
  ASSERT_TRUE(bench::write_source(program(), dir.path(), kUsers)) << "no source builder";
  support::ConfigLines cfg = config_for(console());
  cfg.main_level = "abc";  // a typo: read as 0
  support::write_config(dir, program(), cfg);
  support::AtTheWait at_the_wait;
  at_the_wait.keys = "\x03";
  at_the_wait.errors_at_terminal = true;
  const support::TerminalRun terminal =
      support::run_at_terminal(program(), dir.path(), {}, at_the_wait, support::utc_options());
  expect_waited_in_raw_mode(terminal);
  const std::string screen = support::after_last_clear(terminal.out_at_wait);
  const std::string warning = program() + ": warning: line 2 of " + program() + ".CFG (\"abc\") is not a number";
  EXPECT_NE(screen.find(warning), std::string::npos) << support::printable(terminal.out_at_wait);
  EXPECT_NE(screen.find(program() + ": found "), std::string::npos) << support::printable(screen);
  const std::string defaults_shown = support::as_shown_at_terminal(
      support::defaults_screen(console(), cfg.shown(0)));
  ASSERT_GE(screen.size(), defaults_shown.size());
  EXPECT_TRUE(support::bytes_equal(defaults_shown, screen.substr(screen.size() - defaults_shown.size())));
  EXPECT_LT(screen.find(warning), screen.size() - defaults_shown.size());
}

INSTANTIATE_TEST_SUITE_P(Registry, EveryProgram,
                         testing::ValuesIn(conv::converters::all_converters().begin(),
                                           conv::converters::all_converters().end()),
                         [](const auto& info) { return std::string(info.param->profile.program_name); });

// A signal that ends the program during the wait leaves the terminal as it found it.
TEST(AtATerminal, SettingsComeBackWhenASignalEndsTheWait) {
  SKIP_FOR_WINDOWS_PROGRAMS("a pseudo-terminal is not a Windows console (the console wait was tried by hand)");
  const ConsoleProgram& talquin = support::console_of("TALQUIN");
  const support::ConfigLines cfg = config_for(talquin);
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    const support::ScratchDir dir;
    ASSERT_TRUE(bench::write_source("TALQUIN", dir.path(), kUsers));
    support::write_config(dir, "TALQUIN", cfg);
    const auto before = support::snapshot(dir.path());
    support::AtTheWait at_the_wait;
    at_the_wait.signal = signal_number;
    const support::TerminalRun terminal =
        support::run_at_terminal("TALQUIN", dir.path(), {}, at_the_wait, support::utc_options());
    expect_waited_in_raw_mode(terminal);
    EXPECT_EQ(terminal.run.term_signal, signal_number) << support::describe(terminal.run);
    EXPECT_TRUE(support::bytes_equal(
        support::as_shown_at_terminal(kClearScreen + support::defaults_screen(talquin, cfg.shown())),
        terminal.run.out));
    EXPECT_EQ(support::snapshot(dir.path()), before);
  }
}

// The warning that should stop the wrong converter: GAP's USERS.DAT given to the UltraBBS
// converter. It is on the last screen, above the defaults, while the prompt waits.
TEST(AtATerminal, TheFitWarningIsOnTheScreenWhileThePromptWaits) {
  SKIP_FOR_WINDOWS_PROGRAMS("a pseudo-terminal is not a Windows console (the console wait was tried by hand)");
  const ConsoleProgram& morvath = support::console_of("MORVATH");
  const support::ConfigLines cfg = config_for(morvath);
  const support::ScratchDir dir;
  ASSERT_TRUE(bench::write_source("TIRMOND", dir.path(), kUsers));
  support::write_config(dir, "MORVATH", cfg);
  support::AtTheWait at_the_wait;
  at_the_wait.keys = "\x03";
  at_the_wait.errors_at_terminal = true;
  const support::TerminalRun terminal =
      support::run_at_terminal("MORVATH", dir.path(), {}, at_the_wait, support::utc_options());
  expect_waited_in_raw_mode(terminal);
  const std::string screen = support::after_last_clear(terminal.out_at_wait);
  const std::size_t warning = screen.find("MORVATH: warning: the files here ");
  const std::size_t stop = screen.find("; press Ctrl-C at the prompt to stop.\r\n");
  const std::size_t defaults = screen.find(support::as_shown_at_terminal(support::defaults_screen(morvath, cfg.shown())));
  ASSERT_NE(warning, std::string::npos) << support::printable(terminal.out_at_wait);
  EXPECT_NE(stop, std::string::npos);
  ASSERT_NE(defaults, std::string::npos);
  EXPECT_LT(stop, defaults);
}

// The usage texts written out: the helper that builds them for every program above gives these.
TEST(UsageScreen, TheTextsAsWritten) {
  EXPECT_EQ(support::usage_screen(support::console_of("TALQUIN")),
            "\r\nPCBoard to Raradedede User File Converter\r\n"
            "\r\nUsage: TALQUIN [DODA Path]\r\n"
            "\r\nWhere [DODA Path] is the path to your Raradedede BBS directory.\r\n"
            "    (default=current path)\r\n" +
                support::usage_notes(support::console_of("TALQUIN")));
  EXPECT_EQ(support::usage_screen(support::console_of("WENDRIX")),
            "\r\nSpitFire 2.xx, 3.xx to Raradedede User Converter\r\n\r\nUsage: WENDRIX [DODA Path]\r\n"
            "\r\nWhere [DODA Path] is the path to your Raradedede BBS directory.\r\n"
            "    (default=current path)\r\n" +
                support::usage_notes(support::console_of("WENDRIX")));
  // RBBS names its older version on the usage screen only.
  const std::string caldern = support::usage_screen(support::console_of("CALDERN"));
  EXPECT_NE(caldern.find("RBBS 14.7 to Raradedede User File Converter"), std::string::npos);
  EXPECT_EQ(caldern.find("RBBS 17.x"), std::string::npos);
}

}  // namespace
