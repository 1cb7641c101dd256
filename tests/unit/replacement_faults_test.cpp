// The replacement of the pair under every failure the platform layer's fault hook can make: each
// write, sync, rename, link and temporary-name creation of a run over an old pair fails in turn,
// also as a full disk. Afterwards the directory holds either the new pair with the old one as
// USER.BAK and NAME.BAK, or the old pair byte for byte, never a mix; no temporary file and no
// marker stays; the run says so once. Runs in the test process, without root, on every host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convcore/driver.h"
#include "convcore/platform.h"
#include "convcore/profile.h"
#include "convcore/run_output.h"
#include "convcore/user_record.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "unit/unit_support.h"

namespace {

using conv::FileOp;
using support::read_file_if_exists;
using support::write_file;

constexpr int kUsers = 100;  // 83 KB of USER.DAT: one buffer reaches the file during the loop
const int32_t g_now = unit::kTestNow;

void reader(conv::RunContext&, int32_t index, conv::UserRecord& record) {
  record.alias = "User Number " + std::to_string(index);
  record.last_on = g_now;
}

const std::string kOldUser(7 * 834, 'o');
const std::string kOldName(7 * 27, 'n');
const std::string kOlderUserBak(834, 'b');
const std::string kOlderNameBak(27, 'b');

struct Files {
  std::optional<std::string> user_dat, name_dat, user_bak, name_bak;
  bool operator==(const Files&) const = default;
};

Files files_in(const std::string& dir) {
  return {read_file_if_exists(dir + "/USER.DAT"), read_file_if_exists(dir + "/NAME.DAT"),
          read_file_if_exists(dir + "/USER.BAK"), read_file_if_exists(dir + "/NAME.BAK")};
}

// Names other than the sources, the pair and its backups: temporary files, a marker, a lock.
std::vector<std::string> strays(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : support::list_dir(dir)) {
    if (name != "USERS.DAT" && name != "TESTPROG.CFG" && name != "keys.in" && name != "USER.DAT" &&
        name != "NAME.DAT" && name != "USER.BAK" && name != "NAME.BAK") {
      found.push_back(name);
    }
  }
  return found;
}

struct RunEnd {
  int status = -1;
  std::string out;
  std::string err;
};

// A run of TESTPROG in `dir` with Enter on standard input; the console and standard error.
RunEnd run_in(const std::string& dir) {
  write_file(dir + "/keys.in", "\r");
  unit::CwdGuard cwd(dir);
  unit::StdinFrom in(dir + "/keys.in");
  conv::ConverterOps ops;
  ops.read_user = reader;
  const char* argv[] = {"TESTPROG"};
  RunEnd run;
  testing::internal::CaptureStderr();
  run.out = unit::console_of([&] {
    const conv::DirectorySource here("");
    run.status = conv::run_converter(unit::host_at(g_now), unit::test_profile(), ops, here, 1, argv);
  });
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

void prepare(const std::string& dir) {
  write_file(dir + "/TESTPROG.CFG", "1\r\n0\r\n2\r\n");
  write_file(dir + "/USERS.DAT", std::string(kUsers * 100, 's'));
  write_file(dir + "/USER.DAT", kOldUser);
  write_file(dir + "/NAME.DAT", kOldName);
  write_file(dir + "/USER.BAK", kOlderUserBak);
  write_file(dir + "/NAME.BAK", kOlderNameBak);
}

// Standard error after the prompt: without the notes on what the run will write and replace.
std::string after_prompt(const std::string& err) {
  std::string kept;
  for (std::size_t start = 0; start < err.size();) {
    const std::size_t end = std::min(err.find('\n', start), err.size() - 1) + 1;
    const std::string line = err.substr(start, end - start);
    if (!line.starts_with("TESTPROG: writes ") && !line.starts_with("TESTPROG: replaces ")) kept += line;
    start = end;
  }
  return kept;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ReplacementFaults : public testing::Test {
 protected:
  void TearDown() override { conv::clear_faults(); }
};

TEST_F(ReplacementFaults, EveryFailurePointLeavesOnePairAndSaysSoOnce) {
  // The clean run: what it writes, and how often each operation is called.
  support::ScratchDir clean;
  prepare(clean.path());
  conv::clear_faults();
  conv::keep_file_op_log(true);
  const RunEnd good = run_in(clean.path());
  const std::vector<FileOp> log = conv::file_op_log();
  conv::keep_file_op_log(false);
  ASSERT_EQ(good.status, conv::kExitOk) << good.out << good.err;
  const Files replaced = files_in(clean.path());
  ASSERT_TRUE(replaced.user_dat && replaced.user_dat->size() == std::size_t{kUsers} * 834);
  EXPECT_EQ(replaced.user_bak, kOldUser);
  EXPECT_EQ(replaced.name_bak, kOldName);
  EXPECT_EQ(strays(clean.path()), std::vector<std::string>{});
  EXPECT_NE(good.err.find("TESTPROG: The previous pair is USER.BAK and NAME.BAK in the current directory."),
            std::string::npos)
      << good.err;

  // Both files are on the disk before anything is renamed, and the marker with the directory
  // before the pair is: 2 file syncs before the first rename; renames of the two backups, the
  // marker synced and then the directory, then the two renames of the pair.
  const auto first_rename = std::find(log.begin(), log.end(), FileOp::rename);
  ASSERT_NE(first_rename, log.end());
  EXPECT_GE(std::count(log.begin(), first_rename, FileOp::sync), 2);
  std::vector<std::size_t> renames;
  for (std::size_t k = 0; k < log.size(); ++k) {
    if (log[k] == FileOp::rename) renames.push_back(k);
  }
  ASSERT_EQ(renames.size(), 4u);
  const auto between_backups_and_pair = [&](FileOp op) {
    return std::count(log.begin() + static_cast<std::ptrdiff_t>(renames[1]),
                      log.begin() + static_cast<std::ptrdiff_t>(renames[2]), op);
  };
  EXPECT_EQ(between_backups_and_pair(FileOp::sync), 1) << "the marker is synced before the pair is renamed";
  EXPECT_EQ(between_backups_and_pair(FileOp::sync_directory), 1)
      << "the directory is synced before the pair is renamed";
  EXPECT_EQ(log.back(), FileOp::sync_directory) << "the renames are synced at the end";

  struct Point {
    FileOp op;
    const char* name;
    bool full_disk;
  };
  const Point points[] = {
      {FileOp::write, "write", false},  {FileOp::write, "write (full disk)", true},
      {FileOp::sync, "sync", false},    {FileOp::sync_directory, "directory sync", false},
      {FileOp::rename, "rename", false}, {FileOp::link, "link", false},
      {FileOp::create, "temporary name taken", false},
  };
  const Files old{kOldUser, kOldName, kOlderUserBak, kOlderNameBak};
  for (const Point& point : points) {
    const uint64_t calls = static_cast<uint64_t>(std::count(log.begin(), log.end(), point.op));
    ASSERT_GT(calls, 0u) << point.name;
    for (uint64_t nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE(std::string(point.name) + " number " + std::to_string(nth));
      support::ScratchDir dir;
      prepare(dir.path());
      conv::clear_faults();
      conv::inject_fault(point.op, nth, point.full_disk);
      const RunEnd run = run_in(dir.path());
      conv::clear_faults();
      const Files after = files_in(dir.path());
      EXPECT_EQ(strays(dir.path()), std::vector<std::string>{});
      // A link that fails gives a copy, a taken name another one: these runs succeed.
      const bool harmless = point.op == FileOp::link || point.op == FileOp::create;
      if (harmless) {
        EXPECT_EQ(run.status, conv::kExitOk) << run.out << run.err;
        EXPECT_TRUE(after == replaced);
        EXPECT_EQ(run.out, good.out);
        continue;
      }
      EXPECT_EQ(run.status, conv::kExitIncomplete) << run.out << run.err;
      // The old pair byte for byte; the backups are the older ones, or the old pair itself.
      EXPECT_EQ(after.user_dat, kOldUser);
      EXPECT_EQ(after.name_dat, kOldName);
      EXPECT_TRUE((after.user_bak == kOlderUserBak || after.user_bak == kOldUser ||
                   !after.user_bak) &&
                  (after.name_bak == kOlderNameBak || after.name_bak == kOldName || !after.name_bak))
          << "a backup of neither pair";
      EXPECT_FALSE(after == replaced);
      (void)old;
      // One message on the console, then the summary as ever; the reason once on standard error.
      EXPECT_EQ(count_of(run.out, "ERROR: "), 1u) << run.out;
      EXPECT_NE(run.out.find("\r\n\r\nProgram Complete!"), std::string::npos);
      EXPECT_EQ(count_of(after_prompt(run.err), "TESTPROG: "), 1u) << run.err;
      EXPECT_TRUE(run.err.find("are kept") != std::string::npos ||
                  run.err.find("have been put back") != std::string::npos)
          << run.err;
      if (point.full_disk) {
        EXPECT_NE(run.err.find("the disk is full"), std::string::npos) << run.err;
      }
    }
  }
}

// A write that fails while the records are written: the message once after its record's
// counter, the rest counted on standard error, the old pair kept.
TEST_F(ReplacementFaults, WriteFailureIsReportedOnceWithTheRestCounted) {
  support::ScratchDir dir;
  prepare(dir.path());
  conv::inject_fault(FileOp::write, 1, true);
  const RunEnd run = run_in(dir.path());
  EXPECT_EQ(run.status, conv::kExitIncomplete);
  // The first 64 KiB go to the file with record 79 (78 records of 834 bytes are less).
  const std::string at = "\b\b\b\b0079\r\nERROR: Writing USER.DAT file.\b\b\b\b0080";
  EXPECT_NE(run.out.find(at), std::string::npos) << run.out;
  EXPECT_EQ(count_of(run.out, "ERROR: "), 1u);
  EXPECT_EQ(after_prompt(run.err), "TESTPROG: 21 more users could not be written (the disk is full); nothing "
                                   "was replaced: the old USER.DAT and NAME.DAT in the current directory are kept.\n");
  EXPECT_EQ(read_file_if_exists(dir.file("USER.DAT")), kOldUser);
  EXPECT_EQ(read_file_if_exists(dir.file("NAME.DAT")), kOldName);
}

// Every temporary name taken: a bounded number of tries, then one clear error.
TEST_F(ReplacementFaults, TakenTemporaryNamesAreRetriedABoundedNumberOfTimes) {
  support::ScratchDir dir;
  conv::inject_fault(FileOp::create, 1, true);
  std::string made;
  const conv::FileHandle file = conv::create_temp_file(dir.path() + "/", "USER.DAT.tmp-", made);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(made, "");
  EXPECT_EQ(conv::file_op_count(FileOp::create), static_cast<uint64_t>(conv::kTempNameAttempts));
  conv::clear_faults();

  prepare(dir.path());
  conv::inject_fault(FileOp::create, 1, true);
  const RunEnd run = run_in(dir.path());
  EXPECT_EQ(run.status, conv::kExitIncomplete);
  EXPECT_EQ(count_of(run.out, "ERROR: Opening USER.DAT file."), 1u) << run.out;
  EXPECT_NE(run.err.find("no unused temporary name was found in 64 tries"), std::string::npos) << run.err;
  EXPECT_EQ(read_file_if_exists(dir.file("USER.DAT")), kOldUser);
}

// Temporary names are 16 random hexadecimal digits after the prefix, each one new.
TEST_F(ReplacementFaults, TemporaryNamesAreRandom) {
  support::ScratchDir dir;
  std::vector<std::string> names;
  for (int k = 0; k < 4; ++k) {
    std::string made;
    conv::FileHandle file = conv::create_temp_file(dir.path() + "/", "NAME.DAT.tmp-", made);
    ASSERT_TRUE(file.is_open());
    conv::close_file(file);
    const std::string name = made.substr(made.size() - 16);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << made;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// One writer at a time: a second one ends before the prompt and touches nothing; readers share.
TEST_F(ReplacementFaults, SecondWriterEndsBeforeThePrompt) {
  support::ScratchDir dir;
  prepare(dir.path());
  conv::FileHandle held;
  ASSERT_EQ(conv::lock_directory(dir.path() + "/", true, held), conv::LockResult::locked);
  const RunEnd run = run_in(dir.path());
  EXPECT_EQ(run.status, conv::kExitError);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "TESTPROG: another conversion is writing ./; nothing was changed. Run again when it has ended.\n");
  EXPECT_TRUE(files_in(dir.path()) == (Files{kOldUser, kOldName, kOlderUserBak, kOlderNameBak}));

  conv::DirectoryLock reader;
  EXPECT_FALSE(conv::lock_for_reading(reader, dir.path() + "/").ok);
  conv::unlock_directory(held, dir.path() + "/");
  EXPECT_TRUE(conv::lock_for_reading(reader, dir.path() + "/").ok);
  conv::DirectoryLock second_reader;
  EXPECT_TRUE(conv::lock_for_reading(second_reader, dir.path() + "/").ok);
  conv::FileHandle writer;
  EXPECT_EQ(conv::lock_directory(dir.path() + "/", true, writer), conv::LockResult::busy);
}

// A marker that names anything but the pair's own files is never acted on: it is removed (a
// marker cut short was never synced, so nothing was replaced), and nothing else is.
TEST_F(ReplacementFaults, PlantedMarkerIsNeverActedOn) {
  support::ScratchDir dir;
  prepare(dir.path());
  write_file(dir.file("victim"), "keep me");
  for (const std::string& marker :
       {std::string("USER.DAT - victim\n"), std::string("USER.DAT USER.DAT ../USER.DAT.tmp-1\n"),
        std::string("TESTPROG.CFG - TESTPROG.CFG.tmp-1\n"), std::string("garbage")}) {
    SCOPED_TRACE(marker);
    write_file(dir.file("USER.RPL"), marker);
    bool ok = false;
    const std::string note = conv::restore_interrupted_pair(dir.path() + "/", ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(note.find("an unfinished replacement marker"), std::string::npos) << note;
    EXPECT_FALSE(read_file_if_exists(dir.file("USER.RPL")).has_value());
    EXPECT_EQ(read_file_if_exists(dir.file("victim")), "keep me");
    EXPECT_TRUE(files_in(dir.path()) == (Files{kOldUser, kOldName, kOlderUserBak, kOlderNameBak}));
  }
  // One that cannot be removed stops the program.
  support::ScratchDir other;
  other.make_dir("USER.RPL/inside");
  bool ok = true;
  EXPECT_NE(conv::restore_interrupted_pair(other.path() + "/", ok).find("is not a replacement marker"),
            std::string::npos);
  EXPECT_FALSE(ok);
}

}  // namespace
