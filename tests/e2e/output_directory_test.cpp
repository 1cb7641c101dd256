// The output directory as the operator meets it, with the built programs: a run that takes no
// user keeps the old pair; files that are no regular file end a run before the prompt and never
// hang it (nor IDENTIFY and USERDUMP); two runs into one directory never mix their pairs; a
// replacement a kill left half done is put back by the next program there; the sysop password
// setting must fit the record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "convcore/registry.h"
#include "convcore/platform.h"
#include "fixture_builders/bench_sources.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using support::RunResult;
using support::ScratchDir;

const std::string kOldUser = "old user";
const std::string kOldName = "old name";

uint16_t record_size_of(const std::string& program) {
  for (const conv::ConverterDescriptor* converter : conv::converters::all_converters()) {
    if (program == converter->profile.program_name) return converter->profile.record_size;
  }
  return 0;
}

void write_old_pair(const ScratchDir& dir) {
  support::write_file(dir.file("USER.DAT"), kOldUser);
  support::write_file(dir.file("NAME.DAT"), kOldName);
}

// A run that takes no user, however it comes about, leaves the old pair byte for byte, prints
// the console text as ever, says on standard error that nothing was written, and ends with 1.
TEST(OutputDirectory, NoUserTakenKeepsTheOldPair) {
  const uint16_t size = record_size_of("TALQUIN");
  ASSERT_GT(size, 0);
  struct Case {
    const char* what;
    std::string users;  // the count file's bytes
    std::string days;   // of the .CFG
    int64_t count;
    int64_t skipped;
  };
  const std::vector<Case> cases = {
      {"an empty source (a failed transfer)", "", "0", 0, 0},
      {"a source shorter than one record", std::string(size - 1, 'x'), "0", 0, 0},
      // Zero bytes: every record's last call is the empty date, older than any limit.
      {"a sparse file, every record passed over", std::string(std::size_t{size} * 4, '\0'), "30", 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_old_pair(dir);
    support::write_file(dir.file("USERS"), c.users);
    support::ConfigLines cfg;
    cfg.days = c.days;
    support::write_config(dir, "TALQUIN", cfg);
    const auto before = support::snapshot(dir.path());
    const RunResult run = support::run_with_enter("TALQUIN", dir);
    EXPECT_EQ(run.exit_status, 1) << support::describe(run);
    EXPECT_TRUE(support::bytes_equal(
        support::full_run(support::console_of("TALQUIN"), cfg.shown(), c.count, c.skipped, false), run.out));
    EXPECT_NE(run.err.find("TALQUIN: no user was converted, so nothing was written: the old USER.DAT and "
                           "NAME.DAT in the current directory are kept as they were.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(support::snapshot(dir.path()), before);
  }
}

// A replacement keeps the old pair as USER.BAK and NAME.BAK (one generation) and says so.
TEST(OutputDirectory, ReplacedPairStaysAsTheBakPair) {
  ScratchDir dir;
  ASSERT_TRUE(bench::write_source("TALQUIN", dir.path(), 3));
  write_old_pair(dir);
  support::write_file(dir.file("USER.BAK"), "older user");
  support::write_file(dir.file("NAME.BAK"), "older name");
  const RunResult first = support::run_with_enter("TALQUIN", dir);
  ASSERT_EQ(first.exit_status, 0) << support::describe(first);
  EXPECT_NE(first.err.find("TALQUIN: The previous pair is USER.BAK and NAME.BAK in the current directory.\n"),
            std::string::npos)
      << first.err;
  EXPECT_EQ(support::read_file(dir.file("USER.BAK")), kOldUser);
  EXPECT_EQ(support::read_file(dir.file("NAME.BAK")), kOldName);
  const std::string user_dat = support::read_file(dir.file("USER.DAT"));
  EXPECT_EQ(user_dat.size(), 3u * 834u);

  // The next run's backup is this run's pair.
  const RunResult second = support::run_with_enter("TALQUIN", dir);
  ASSERT_EQ(second.exit_status, 0) << support::describe(second);
  EXPECT_EQ(support::read_file(dir.file("USER.BAK")), user_dat);
  EXPECT_EQ(support::list_dir(dir.path()),
            (std::vector<std::string>{"NAME.BAK", "NAME.DAT", "TALQUIN.CFG", "USER.BAK", "USER.DAT", "USERS"}));
}

// Where a FIFO, a device or a directory stands in a file's place, the run ends before the
// prompt with one message naming it, never waiting on it; nothing changes.
TEST(OutputDirectory, FilesThatAreNotRegularEndTheRunBeforeThePrompt) {
  SKIP_FOR_WINDOWS_PROGRAMS("Windows has no FIFOs");
  struct Case {
    const char* program;
    const char* name;     // the file replaced
    const char* kind;     // fifo, device or directory
    std::string out;      // standard output
    std::string shown;    // the name as the message gives it
  };
  const std::vector<Case> cases = {
      {"TALQUIN", "TALQUIN.CFG", "fifo", "\r\nERROR: Opening TALQUIN.CFG file.", "TALQUIN.CFG"},
      {"TALQUIN", "USERS", "fifo", "\r\nERROR: Opening USERS file.", "USERS"},
      {"TALQUIN", "USERS", "device", "\r\nERROR: Opening USERS file.", "USERS"},
      {"ZEBRANT", "USERSXI.BBS", "fifo", "", "USERSXI.BBS"},
      {"TALQUIN", "USER.DAT", "fifo", "", "USER.DAT"},
      {"TALQUIN", "NAME.DAT", "fifo", "", "NAME.DAT"},
      {"TALQUIN", "USER.DAT", "device", "", "USER.DAT"},
      {"TALQUIN", "NAME.DAT", "directory", "", "NAME.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ", " + c.name + " a " + c.kind);
    ScratchDir dir;
    ASSERT_TRUE(bench::write_source(c.program, dir.path(), 2));
    write_old_pair(dir);
    const std::string path = dir.file(c.name);
    ::unlink(path.c_str());
    if (std::string(c.kind) == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (std::string(c.kind) == "device") {
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
    } else {
      dir.make_dir(c.name);
    }
    const auto before = support::list_dir(dir.path());
    support::RunOptions options = support::utc_options();
    options.timeout_seconds = 20;
    const RunResult run = support::run_with_enter(c.program, dir, {}, options);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1) << support::describe(run);
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(std::string(c.shown) + " is not a regular file"), std::string::npos) << run.err;
    EXPECT_EQ(support::list_dir(dir.path()), before);
    if (std::string(c.name) != "USER.DAT") {
      EXPECT_EQ(support::read_file(dir.file("USER.DAT")), kOldUser);
    }
  }

  // IDENTIFY and USERDUMP name such a file and go on without it, never waiting on it.
  ScratchDir dir;
  ASSERT_TRUE(bench::write_source("TALQUIN", dir.path(), 2));
  ASSERT_EQ(::mkfifo(dir.file("USER.LST").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.file("USER.DAT").c_str(), 0600), 0);
  support::RunOptions options = support::utc_options();
  options.timeout_seconds = 20;
  const RunResult identify = support::run_program("IDENTIFY", dir.path(), {}, "", options);
  ASSERT_FALSE(identify.timed_out);
  EXPECT_NE(identify.err.find("IDENTIFY: USER.LST is not a regular file"), std::string::npos) << identify.err;
  EXPECT_NE(identify.out.find("Run TALQUIN."), std::string::npos) << identify.out;
  // A converter's fit check leaves another package's FIFO out, naming it, and converts.
  ::unlink(dir.file("USER.DAT").c_str());
  const RunResult talquin = support::run_with_enter("TALQUIN", dir, {}, options);
  ASSERT_FALSE(talquin.timed_out);
  EXPECT_EQ(talquin.exit_status, 0) << support::describe(talquin);
  EXPECT_NE(talquin.err.find("TALQUIN: note: USER.LST is not a regular file"), std::string::npos) << talquin.err;
  ::unlink(dir.file("USER.DAT").c_str());
  ASSERT_EQ(::mkfifo(dir.file("USER.DAT").c_str(), 0600), 0);
  const RunResult dump = support::run_program("USERDUMP", dir.path(), {"--check"}, "", options);
  ASSERT_FALSE(dump.timed_out);
  EXPECT_EQ(dump.exit_status, 1);
  EXPECT_NE(dump.out.find("not a regular file"), std::string::npos) << dump.out;
}

// Two runs into one directory at once: one writes, the other ends before the prompt with
// nothing touched, or they follow each other; the pair is always whole.
TEST(OutputDirectory, RacingRunsNeverMixTheirPairs) {
  ScratchDir reference;
  ASSERT_TRUE(bench::write_source("TALQUIN", reference.path(), 2000));
  ASSERT_EQ(support::run_with_enter("TALQUIN", reference).exit_status, 0);
  const std::string user_dat = support::read_file(reference.file("USER.DAT"));
  const std::string name_dat = support::read_file(reference.file("NAME.DAT"));
  int lost = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    ASSERT_TRUE(bench::write_source("TALQUIN", dir.path(), 2000));
    write_old_pair(dir);
    auto start = [&dir] { return std::async(std::launch::async, [&dir] { return support::run_with_enter("TALQUIN", dir); }); };
    auto one = start();
    auto two = start();
    for (const RunResult& run : {one.get(), two.get()}) {
      if (run.exit_status == 1) {
        ++lost;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "TALQUIN: another conversion is writing ./; nothing was changed. Run again when it "
                           "has ended.\n");
      } else {
        EXPECT_EQ(run.exit_status, 0) << support::describe(run);
      }
    }
    EXPECT_EQ(support::read_file(dir.file("USER.DAT")), user_dat);
    EXPECT_EQ(support::read_file(dir.file("NAME.DAT")), name_dat);
    const std::vector<std::string> names = support::list_dir(dir.path());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find(".tmp-") != std::string::npos || n == "USER.RPL"; }),
              0);
  }
  (void)lost;  // how often each way happens is up to the scheduler
}

// A writer's lock stops USERLOAD and USERDUMP too; a replacement that a kill left half done (the
// new NAME.DAT beside the old USER.DAT) is put back by USERDUMP before it reads.
TEST(OutputDirectory, LockAndRecoveryInTheTools) {
  ScratchDir dir;
  ASSERT_TRUE(bench::write_source("TALQUIN", dir.path(), 3));
  ASSERT_EQ(support::run_with_enter("TALQUIN", dir).exit_status, 0);
  const RunResult csv = support::run_program("USERDUMP", dir.path(), {"--csv", "--passwords"}, "");
  ASSERT_EQ(csv.exit_status, 0) << support::describe(csv);
  support::write_file(dir.file("users.csv"), csv.out);
  const auto before = support::snapshot(dir.path());
  // The test holds the lock as a Linux process; Windows programs under Wine lock through Wine,
  // which does not see it (RacingRunsNeverMixTheirPairs races two of them instead).
  if (support::program_runner().empty()) {
    conv::FileHandle held;
    ASSERT_EQ(conv::lock_directory(dir.path() + "/", true, held), conv::LockResult::locked);
    const RunResult load = support::run_program("USERLOAD", dir.path(), {"users.csv"}, "");
    EXPECT_EQ(load.exit_status, 1);
    EXPECT_NE(load.err.find("USERLOAD: another conversion is writing ./"), std::string::npos) << load.err;
    const RunResult dump = support::run_program("USERDUMP", dir.path(), {"--check"}, "");
    EXPECT_EQ(dump.exit_status, 1);
    EXPECT_NE(dump.err.find("USERDUMP: another conversion is writing ./"), std::string::npos) << dump.err;
    conv::unlock_directory(held, dir.path() + "/");
  }
  auto after = support::snapshot(dir.path());
  EXPECT_EQ(after, before);

  // Killed between the two renames: the old pair is the .BAK pair, NAME.DAT is new, USER.DAT
  // still old with the new one beside it, and the marker says so.
  const std::string old_user = support::read_file(dir.file("USER.DAT"));
  const std::string old_name = support::read_file(dir.file("NAME.DAT"));
  support::write_file(dir.file("USER.BAK"), old_user);
  support::write_file(dir.file("NAME.BAK"), old_name);
  support::write_file(dir.file("NAME.DAT"), std::string(27, 'N'));
  support::write_file(dir.file("USER.DAT.tmp-0123456789abcdef"), std::string(834, 'U'));
  support::write_file(dir.file("USER.RPL"), "NAME.DAT NAME.DAT NAME.DAT.tmp-fedcba9876543210\n"
                                            "USER.DAT USER.DAT USER.DAT.tmp-0123456789abcdef\n");
  const RunResult check = support::run_program("USERDUMP", dir.path(), {"--check"}, "");
  EXPECT_EQ(check.exit_status, 0) << support::describe(check);
  EXPECT_EQ(check.err, "USERDUMP: a replacement of USER.DAT and NAME.DAT in the current directory was "
                       "interrupted; the earlier pair has been put back.\n");
  EXPECT_EQ(support::read_file(dir.file("USER.DAT")), old_user);
  EXPECT_EQ(support::read_file(dir.file("NAME.DAT")), old_name);
  EXPECT_EQ(support::list_dir(dir.path()),
            (std::vector<std::string>{"NAME.DAT", "TALQUIN.CFG", "USER.BAK", "USER.DAT", "USERS", "users.csv"}));
}

// DODA_SYSOP_PASSWORD must be 1 to 8 printable ASCII characters; any other value ends the
// programs that use it before the prompt, with the rule and never the value.
TEST(OutputDirectory, SysopPasswordSettingTheRecordCannotHoldEndsTheRun) {
  const std::vector<std::string> bad = {"NINE-CHAR", "p\xc3\xa4sswort", std::string("AB\x03" "CD"), "ABC\r\n",
                                        "\tTAB"};
  for (const char* program : {"BRESKEL", "KELDRIM", "SOLVANK", "LOSTARN"}) {
    for (const std::string& value : bad) {
      SCOPED_TRACE(std::string(program) + " with a setting of " + std::to_string(value.size()) + " bytes");
      ScratchDir dir;
      ASSERT_TRUE(bench::write_source(program, dir.path(), 2));
      write_old_pair(dir);
      const auto before = support::snapshot(dir.path());
      const RunResult run =
          support::run_with_enter(program, dir, {}, support::utc_options({{"DODA_SYSOP_PASSWORD", value}}));
      EXPECT_EQ(run.exit_status, 1) << support::describe(run);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, std::string(program) +
                             ": DODA_SYSOP_PASSWORD must be 1 to 8 printable ASCII characters (letters, digits, "
                             "blanks and punctuation; letters are upper-cased); unset it for a random password; "
                             "nothing was changed\n");
      EXPECT_EQ(support::snapshot(dir.path()), before);
    }
  }
  // A program that does not use the setting is not stopped by it.
  ScratchDir dir;
  ASSERT_TRUE(bench::write_source("TALQUIN", dir.path(), 2));
  const RunResult run =
      support::run_with_enter("TALQUIN", dir, {}, support::utc_options({{"DODA_SYSOP_PASSWORD", "NINE-CHAR"}}));
  EXPECT_EQ(run.exit_status, 0) << support::describe(run);
}

}  // namespace
