// What a converter tells the operator on standard error, situation by situation: before the
// prompt the source files with their sizes and the users counted, where the output goes (in host
// form) and what it replaces, every missing source file with its effect; after the run how many
// users went where. Standard output stays the console text of the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fixture_builders/pcboard.h"
#include "fixture_builders/bench_sources.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

// A table of situations drives the first test: an entry fills a scratch directory, supplies the
// command line, and gives the exact standard error expected on either side of the prompt. The loop
// prepares the directory, works out the first text from the files now in it, runs the program with
// Enter, and splits the captured standard error at the length of that text. The expected sizes
// thus come from the sources as they stood before the run. A second test compares the standard
// output of two runs that differ only in an old USER.DAT.
std::string bytes_of(const std::string& path) { return std::to_string(support::read_file(path).size()); }

// Two PCBoard users, one last on at the end of 1985 and one at the end of 1995: 14000 days back
// from today (about 38 years, until 2034) passes over the first one only.
void two_pcboard_users(const support::ScratchDir& dir, const std::string& days) {
  fixtures::PcboardUser old_one;
  old_one.name = "OLD CALLER";
  // Dates are two digits each of year, month and day: 851231 is 31 December 1985.
  old_one.last_on = "851231";
  fixtures::PcboardUser recent;
  recent.name = "RECENT CALLER";
  recent.last_on = "951231";
  fixtures::write_pcboard_users(dir.file("USERS"), {old_one, recent});
  support::ConfigLines cfg;
  // The limit reaches the program through its configuration file. With "0" the expected texts
  // count nobody as passed over; with "14000" they count one user written and one passed over.
  cfg.days = days;
  support::write_config(dir, "TALQUIN", cfg);
}

// One row of the table. The callbacks take the directory because it does not exist until the loop
// creates it; they are called in the order prepare, before, args, and only then does the program
// start.
struct Situation {
  const char* what;
  const char* program;
  // Returns void, which also lets the callbacks use ASSERT_TRUE: GoogleTest's fatal assertions
  // return from the enclosing function without a value.
  std::function<void(const support::ScratchDir&)> prepare;
  std::function<std::vector<std::string>(const support::ScratchDir&)> args;
  // Standard error before the prompt, given the directory (sizes are read from its files).
  std::function<std::string(const support::ScratchDir&)> before;
  // Compared as a whole, so any extra line on standard error fails the row. Empty means that
  // nothing may follow the text before the prompt.
  std::string after;  // after the run; the previous pair's line is checked apart
};

std::vector<std::string> no_args(const support::ScratchDir&) { return {}; }

// A two-file converter's sample of two users without its second file: the warning names the
// file and its effect, and the run converts the users of the first one.
Situation missing_second_file(const char* program, const char* first, const char* second,
                              const char* effect) {
  // The callbacks run long after this function has returned, so they capture by value. What is
  // copied is the pointers, not the characters: pass string literals or other text that lives as
  // long as the table.
  return {"a second file missing", program,
          [=](const support::ScratchDir& dir) {
            ASSERT_TRUE(bench::write_source(program, dir.path(), 2));
            // Removed after the sample is written, so the first file is the one that belongs to a
            // complete two-file source and still holds both users.
            std::remove(dir.file(second).c_str());
          },
          no_args,
          [=](const support::ScratchDir& dir) {
            const std::string p = std::string(program) + ": ";
            // The size is read from the generated file, so a change in the sample's layout needs
            // no change here. The user count is fixed at 2, matching the count passed to
            // write_source.
            return p + "found " + first + " (" + bytes_of(dir.file(first)) +
                   " bytes): 2 users to convert.\n" + p +
                   "writes USER.DAT and NAME.DAT to the current directory.\n" + p + "warning: " +
                   second + " is missing: " + effect + ".\n";
          },
          std::string(program) +
              ": 2 users written to the current directory (0 passed over because of "
              "inactivity).\n"};
}

// Two records of 400 bytes make the 800. A row that changes the USERS file after two_pcboard_users
// needs its own line instead of this one.
const std::string kFound = "TALQUIN: found USERS (800 bytes): 2 users to convert.\n";
const std::string kHere = "TALQUIN: writes USER.DAT and NAME.DAT to the current directory.\n";

// The callbacks read kFound and kHere when called, but the strings for after, including those
// built with shown_path, are made once while the table is initialized.
const std::vector<Situation> kSituations = {
    {"a first run into the current directory", "TALQUIN",
     [](const support::ScratchDir& dir) { two_pcboard_users(dir, "0"); }, no_args,
     [](const support::ScratchDir&) { return kFound + kHere; },
     "TALQUIN: 2 users written to the current directory (0 passed over because of inactivity).\n"},
    {"users passed over", "TALQUIN",
     [](const support::ScratchDir& dir) { two_pcboard_users(dir, "14000"); }, no_args,
     [](const support::ScratchDir&) { return kFound + kHere; },
     "TALQUIN: 1 user written to the current directory (1 passed over because of inactivity).\n"},
    {"an old pair replaced", "TALQUIN",
     [](const support::ScratchDir& dir) {
       two_pcboard_users(dir, "0");
       // Only the length matters to the note: 212 * 834 = 176808 bytes are reported as 212 users.
       support::write_file(dir.file("USER.DAT"), std::string(212 * 834, 'u'));
       // Written in lower case on purpose: the note must still find it and list it as NAME.DAT.
       support::write_file(dir.file("name.dat"), std::string(212 * 27, 'n'));
     },
     no_args,
     [](const support::ScratchDir&) {
       return kFound + kHere +
              "TALQUIN: replaces USER.DAT (212 users) and NAME.DAT; the old pair is kept as "
              "USER.BAK and NAME.BAK.\n";
     },
     "TALQUIN: 2 users written to the current directory (0 passed over because of inactivity).\n"},
    {"an old pair and a source without users: nothing is replaced", "TALQUIN",
     [](const support::ScratchDir& dir) {
       two_pcboard_users(dir, "0");
       // Must come after two_pcboard_users, which writes a full USERS file; the configuration it
       // wrote stays in place.
       support::write_file(dir.file("USERS"), "");
       support::write_file(dir.file("USER.DAT"), std::string(834, 'u'));
       support::write_file(dir.file("NAME.DAT"), std::string(27, 'n'));
     },
     no_args,
     [](const support::ScratchDir&) {
       return "TALQUIN: found USERS (0 bytes): 0 users to convert.\n" + kHere +
              "TALQUIN: no user to convert: the USER.DAT and NAME.DAT there will stay as they "
              "are.\n"
              "TALQUIN: warning: the files here do not look like PCBoard user files: USERS holds "
              "no user record (0 bytes).\n"
              "TALQUIN: IDENTIFY finds no converter that fits them; press Ctrl-C at the prompt to "
              "stop.\n";
     },
     "TALQUIN: no user was converted, so nothing was written: the old USER.DAT and NAME.DAT in "
     "the current directory are kept as they were.\n"},
    {"an old pair and an older backup", "TALQUIN",
     [](const support::ScratchDir& dir) {
       two_pcboard_users(dir, "0");
       support::write_file(dir.file("USER.DAT"), std::string(834, 'u'));
       // This file brings out the "in place of" part of the note. There is no NAME.DAT here, so
       // the note names USER.DAT alone as replaced, and 834 bytes give the singular "1 user".
       support::write_file(dir.file("USER.BAK"), std::string(834, 'b'));
     },
     no_args,
     [](const support::ScratchDir&) {
       return kFound + kHere +
              "TALQUIN: replaces USER.DAT (1 user); the old pair is kept as USER.BAK and NAME.BAK "
              "(in place of the USER.BAK and NAME.BAK there now).\n";
     },
     "TALQUIN: 2 users written to the current directory (0 passed over because of inactivity).\n"},
    {"a DOS path: its host form", "TALQUIN",
     [](const support::ScratchDir& dir) {
       two_pcboard_users(dir, "0");
       // The argument is DODA in capitals while the directory is Doda/data/user; the expected note
       // shows the spelling on disk, not the one typed.
       dir.make_dir("Doda/data/user");
     },
     [](const support::ScratchDir&) { return std::vector<std::string>{"DODA"}; },
     [](const support::ScratchDir&) {
       return kFound + "TALQUIN: writes USER.DAT and NAME.DAT to " +
              support::shown_path("Doda/data/user/") + ".\n";
     },
     "TALQUIN: 2 users written to " + support::shown_path("Doda/data/user/") +
         " (0 passed over because of inactivity).\n"},
    {"an optional file missing", "MERVOLT",
     [](const support::ScratchDir& dir) {
       ASSERT_TRUE(bench::write_source("MERVOLT", dir.path(), 2));
       // USERS.BBS, which gives the user count, remains, so both users are still converted and the
       // loss is only a warning.
       std::remove(dir.file("SUSERS.BBS").c_str());
     },
     no_args,
     [](const support::ScratchDir& dir) {
       return "MERVOLT: found USERS.BBS (" + bytes_of(dir.file("USERS.BBS")) +
              " bytes): 2 users to convert.\n"
              "MERVOLT: writes USER.DAT and NAME.DAT to the current directory.\n"
              "MERVOLT: warning: SUSERS.BBS is missing: every alias will be empty, and so will "
              "the birth dates, first logons, comments and expiry dates.\n";
     },
     "MERVOLT: 2 users written to the current directory (0 passed over because of inactivity).\n"},
    missing_second_file("ZEBRANT", "USERS.BBS", "USERSXI.BBS",
                        "every handle will be the first 8 characters of the alias, and the "
                        "comments, birth dates and expiry dates will be empty"),
    missing_second_file("JORVANE", "ROBOUSR1.DAT", "ROBOUSR2.DAT",
                        "only the names are converted: passwords, telephone numbers, levels, "
                        "dates and counters will be empty"),
    {"the count file missing", "MERVOLT",
     [](const support::ScratchDir& dir) {
       ASSERT_TRUE(bench::write_source("MERVOLT", dir.path(), 2));
       std::remove(dir.file("USERS.BBS").c_str());
     },
     no_args,
     [](const support::ScratchDir& dir) {
       // Without USERS.BBS there is no number of users to tell, so the line for SUSERS.BBS ends
       // after its size.
       return "MERVOLT: found SUSERS.BBS (" + bytes_of(dir.file("SUSERS.BBS")) + " bytes).\n" +
              "MERVOLT: writes USER.DAT and NAME.DAT to the current directory.\n"
              "MERVOLT: warning: USERS.BBS is missing: nothing can be converted; after Enter the "
              "run ends with an error.\n";
     },
     ""},
};

TEST(OperatorNotes, WhatEachSituationTellsOnStandardError) {
  for (const Situation& s : kSituations) {
    SCOPED_TRACE(s.what);
    const support::ScratchDir dir;
    s.prepare(dir);
    // Taken before the run, while the directory holds just what prepare left there.
    const std::string before = s.before(dir);
    // Must be read before the run, since a successful run creates USER.DAT itself and every row
    // would then seem to have had a pair.
    const bool had_pair = support::read_file_if_exists(dir.file("USER.DAT")).has_value();
    const support::RunResult run =
        support::run_with_enter(s.program, dir, s.args(dir), support::utc_options());
    ASSERT_FALSE(run.start_failed);
    // Fatal, because the next line relies on it: substr throws when its start lies past the end,
    // as it would if standard error were shorter than expected.
    ASSERT_EQ(run.err.substr(0, before.size()), before) << run.err;
    std::string after = run.err.substr(before.size());
    // The pair an earlier run left is kept beside the new one.
    const std::string previous = std::string(s.program) +
                                 ": The previous pair is USER.BAK and NAME.BAK in the current "
                                 "directory.\n";
    // The line is cut off only when it is the very end of the text. In the row with an empty
    // source there is an old pair but no USER.BAK, so the text is compared uncut. The size test
    // comes first because the unsigned subtraction would otherwise wrap around.
    if (had_pair && support::read_file_if_exists(dir.file("USER.BAK")).has_value() &&
        after.size() >= previous.size() && after.substr(after.size() - previous.size()) == previous) {
      after.resize(after.size() - previous.size());
    }
    // Not fatal, so a wrong closing text in one row still lets the remaining rows run.
    EXPECT_EQ(after, s.after);
  }
}

// Standard output is the same with and without the notes' causes: an old pair, a path, a
// missing optional file change nothing there but what the description prints.
TEST(OperatorNotes, StandardOutputIsTheConsoleTextAlone) {
  const support::ScratchDir plain;
  two_pcboard_users(plain, "0");
  const support::RunResult first = support::run_with_enter("TALQUIN", plain, {}, support::utc_options());
  const support::ScratchDir replaced;
  two_pcboard_users(replaced, "0");
  // The only difference between the two directories: one old record, enough to cause the note
  // about replacing.
  support::write_file(replaced.file("USER.DAT"), std::string(834, 'u'));
  const support::RunResult second = support::run_with_enter("TALQUIN", replaced, {}, support::utc_options());
  EXPECT_EQ(first.out, second.out);
  // The notes start with the program name, a colon and a blank, so finding that prefix here would
  // mean a note had gone to the wrong stream. Checking the first run is enough, as the second has
  // just been compared with it.
  EXPECT_EQ(first.out.find("TALQUIN: "), std::string::npos);
}

}  // namespace
