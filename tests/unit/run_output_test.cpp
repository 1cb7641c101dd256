// The output of a run is put in place only when the run has succeeded: a run killed at any point,
// a full disk and a directory that cannot be written leave the old USER.DAT and NAME.DAT byte for
// byte, or a pair that the next program run there puts back first; no temporary file outlives
// the next run. The new pair keeps the old one's mode, owner and group. Each run here is a whole
// run of the driver in a child process, which the test can kill at a chosen user or step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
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

using support::read_file;
using support::read_file_if_exists;
using support::write_file;

constexpr int kNoKill = -1;

// What the child is to do, set before the fork.
int32_t g_kill_at_user = kNoKill;
const char* g_kill_at_step = nullptr;
// The last call of every user: the start of the tests, so that all runs write the same bytes.
const int32_t g_now = unit::kTestNow;

void reader(conv::RunContext&, int32_t index, conv::UserRecord& record) {
  if (index == g_kill_at_user) ::raise(SIGKILL);
  record.alias = "User Number " + std::to_string(index);
  record.real_name = "REAL " + std::to_string(index);
  record.last_on = g_now;
  record.logons = index;
}

void stop_at_step(const char* step) {
  if (g_kill_at_step != nullptr && std::strcmp(step, g_kill_at_step) == 0) ::raise(SIGKILL);
}

// A source of `users` records, the configuration and the old output, in `dir`.
void prepare(const std::string& dir, int users, const std::string& old_user_dat,
             const std::string& old_name_dat) {
  write_file(dir + "/TESTPROG.CFG", "1\r\n0\r\n2\r\n");  // users of the last day
  write_file(dir + "/USERS.DAT", std::string(static_cast<std::size_t>(users) * 100, 's'));
  write_file(dir + "/keys.in", "\r");
  if (!old_user_dat.empty()) write_file(dir + "/USER.DAT", old_user_dat);
  if (!old_name_dat.empty()) write_file(dir + "/NAME.DAT", old_name_dat);
}

struct ChildEnd {
  bool killed = false;  // ended by SIGKILL
  int exit_status = -1;
  std::string console;
};

// Runs the driver in a child process in `dir` with Enter on standard input, as the user `uid`
// when it is not -1; the console goes to console.txt.
ChildEnd run_child(const std::string& dir, const std::vector<std::string>& args, int32_t kill_at_user,
                   const char* kill_at_step, int uid = -1) {
  g_kill_at_user = kill_at_user;
  g_kill_at_step = kill_at_step;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(101);
    const int in = ::open("keys.in", O_RDONLY);
    const int out = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(102);
    if (uid != -1 && (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0)) {
      ::_exit(103);
    }
    conv::RunHost host = unit::host_at(g_now);
    host.output_step_hook = stop_at_step;
    conv::ConverterOps ops;
    ops.read_user = reader;
    std::vector<const char*> argv = {"TESTPROG"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const conv::DirectorySource here("");
    const int status =
        conv::run_converter(host, unit::test_profile(), ops, here, static_cast<int>(argv.size()), argv.data());
    ::_exit(status);
  }
  ChildEnd end;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return end;
  end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  end.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  end.console = read_file_if_exists(dir + "/console.txt").value_or("");
  return end;
}

// Names of temporary output files left in `dir`.
std::vector<std::string> temp_files(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : support::list_dir(dir)) {
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

struct Output {
  std::optional<std::string> user_dat;
  std::optional<std::string> name_dat;
  bool operator==(const Output&) const = default;
};

Output output_in(const std::string& dir) {
  return {read_file_if_exists(dir + "/USER.DAT"), read_file_if_exists(dir + "/NAME.DAT")};
}

// The output of an uninterrupted run of `users` users.
Output reference_output(int users) {
  support::ScratchDir dir;
  prepare(dir.path(), users, "", "");
  const ChildEnd end = run_child(dir.path(), {}, kNoKill, nullptr);
  EXPECT_EQ(end.exit_status, 0) << end.console;
  return output_in(dir.path());
}

// Old output that no run writes: 7 records of 'o' and 9 entries of 'n'.
const std::string kOldUserDat(7 * 834, 'o');
const std::string kOldNameDat(9 * 27, 'n');

TEST(OutputReplacement, KilledRunLeavesTheOldOutputOrOneThatIsPutBack) {
  constexpr int kUsers = 300;  // 250 KB of USER.DAT: the buffers reach the file several times
  const Output fresh = reference_output(kUsers);
  ASSERT_TRUE(fresh.user_dat.has_value());
  ASSERT_EQ(fresh.user_dat->size(), std::size_t{kUsers} * 834);
  const Output old{kOldUserDat, kOldNameDat};
  struct Case {
    const char* what;
    int32_t user;      // reading this user kills the run
    const char* step;  // or reaching this step of the replacement
    Output after;      // what the killed run leaves
    bool leaves_temp;  // and a temporary file, which the next run removes
    bool marked;       // and the marker of a replacement, which the next run undoes
  };
  const std::vector<Case> cases = {
      {"reading the first user", 0, nullptr, old, false, false},
      {"reading the second user", 1, nullptr, old, true, false},
      {"after 200 users, the buffers flushed twice", 200, nullptr, old, true, false},
      {"reading the last user", kUsers - 1, nullptr, old, true, false},
      {"both files on the disk, none in place", kNoKill, "synced", old, true, false},
      {"the .BAK pair made", kNoKill, "backed_up", old, true, false},
      {"the marker on the disk", kNoKill, "marked", old, true, true},
      // Two files cannot change places in one step: between the renames NAME.DAT is new, and
      // the marker says how to undo it.
      {"NAME.DAT in place, USER.DAT not yet", kNoKill, "name_replaced", {old.user_dat, fresh.name_dat},
       true, true},
      {"both in place, the marker not yet removed", kNoKill, "replaced", fresh, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    prepare(dir.path(), kUsers, kOldUserDat, kOldNameDat);
    const ChildEnd killed = run_child(dir.path(), {}, c.user, c.step);
    ASSERT_TRUE(killed.killed) << killed.exit_status << killed.console;
    EXPECT_TRUE(output_in(dir.path()) == c.after);
    EXPECT_EQ(temp_files(dir.path()).empty(), !c.leaves_temp);
    EXPECT_EQ(support::file_exists(dir.file("USER.RPL")), c.marked);

    // What every program does first (a converter, USERLOAD, USERDUMP): the old pair is back.
    bool ok = false;
    const std::string note = conv::restore_interrupted_pair(dir.path() + "/", ok);
    EXPECT_TRUE(ok) << note;
    EXPECT_EQ(note.empty(), !c.marked) << note;
    EXPECT_TRUE(output_in(dir.path()) == old);
    EXPECT_FALSE(support::file_exists(dir.file("USER.RPL")));
    if (c.marked) {
      EXPECT_EQ(temp_files(dir.path()), std::vector<std::string>{});
    }

    const ChildEnd next = run_child(dir.path(), {}, kNoKill, nullptr);
    EXPECT_EQ(next.exit_status, 0) << next.console;
    EXPECT_TRUE(output_in(dir.path()) == fresh);
    EXPECT_EQ(temp_files(dir.path()), std::vector<std::string>{});
  }
}

// Where the disk fills up, the records from the one whose bytes cannot be written on report the
// failure after their counter; a failure found only when the files are completed is reported
// once, before the summary. Either way nothing replaces the old output and no temporary file
// stays. Needs root for a small tmpfs of its own.
class SmallDisk : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    mount_point_ = dir_.make_dir("BBS/DATA/USER");
    if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount(mount_point_.c_str());
  }

  std::string counters(int from, int to, const std::string& after_each) const {
    std::string text;
    for (int k = from; k <= to; ++k) {
      char counter[16];
      std::snprintf(counter, sizeof counter, "\b\b\b\b%4.4d", k);
      text += counter + after_each;
    }
    return text;
  }

  support::ScratchDir dir_;
  std::string mount_point_;
  bool mounted_ = false;
};

std::string progress_head(int users) {
  char count[64];
  std::snprintf(count, sizeof count, "%4.4d users to convert.\r\n", users);
  return std::string("\r\nTest Converter Title\r\n\r\n") + count + "Converting User Number     ";
}

constexpr const char* kDefaults =
    "\r\nTest Converter Title\r\n\r\n"
    "Defaults from TESTPROG.CFG file: \r\n\r\n"
    "    Users to Import     : Those active within the last 1 days\r\n"
    "    Default Main Level  : 0\r\n"
    "\r\nIf these are correct, press [ENTER] otherwise hit [Ctrl-C]";

TEST_F(SmallDisk, FullWhileConverting) {
  constexpr int kUsers = 300;
  const std::string old_user(834, 'o'), old_name(27, 'n');
  prepare(dir_.path(), kUsers, "", "");
  write_file(mount_point_ + "/USER.DAT", old_user);
  write_file(mount_point_ + "/NAME.DAT", old_name);
  const ChildEnd end = run_child(dir_.path(), {"BBS"}, kNoKill, nullptr);
  EXPECT_EQ(end.exit_status, 2) << end.console;
  EXPECT_EQ(read_file(mount_point_ + "/USER.DAT"), old_user);
  EXPECT_EQ(read_file(mount_point_ + "/NAME.DAT"), old_name);
  EXPECT_EQ(temp_files(mount_point_), std::vector<std::string>{});

  // Counters without a message up to the first record that fails, its message once, then the
  // counters of the others (standard error counts them).
  const std::string error = "\r\nERROR: Writing USER.DAT file.";
  const std::string head = kDefaults + progress_head(kUsers);
  const std::size_t first_error = end.console.find(error);
  ASSERT_NE(first_error, std::string::npos);
  ASSERT_GT(first_error, head.size());
  const int failing_from = static_cast<int>((first_error - head.size()) / 8);  // "\b\b\b\b0001"
  ASSERT_GE(failing_from, 1);
  ASSERT_LE(failing_from, kUsers);
  const bool as_expected = end.console == head + counters(1, failing_from, "") + error +
                                              counters(failing_from + 1, kUsers, "") +
                                              "\r\n\r\nProgram Complete!";
  EXPECT_TRUE(as_expected) << "the first failure after counter " << failing_from;
}

TEST_F(SmallDisk, FullWhenTheFilesAreCompleted) {
  // 60 records (50 KB) stay in the buffer until the end; the old USER.DAT leaves less room.
  constexpr int kUsers = 60;
  const std::string old_user(40 * 1024, 'o'), old_name(27, 'n');
  prepare(dir_.path(), kUsers, "", "");
  write_file(mount_point_ + "/USER.DAT", old_user);
  write_file(mount_point_ + "/NAME.DAT", old_name);
  const ChildEnd end = run_child(dir_.path(), {"BBS"}, kNoKill, nullptr);
  EXPECT_EQ(end.exit_status, 2) << end.console;
  EXPECT_EQ(end.console, kDefaults + progress_head(kUsers) + counters(1, kUsers, "") +
                             "\r\nERROR: Writing USER.DAT file.\r\n\r\nProgram Complete!");
  EXPECT_EQ(read_file(mount_point_ + "/USER.DAT"), old_user);
  EXPECT_EQ(read_file(mount_point_ + "/NAME.DAT"), old_name);
  EXPECT_EQ(temp_files(mount_point_), std::vector<std::string>{});
}

// A directory the user cannot write: the run stops before the confirmation with the open error
// once and the directory named, and the old output stays. As root, the run is that of the
// unprivileged user 65534 ("nobody").
TEST(OutputReplacement, UnwritableDirectoryKeepsTheOldOutput) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  support::ScratchDir dir;
  prepare(dir.path(), 2, kOldUserDat, kOldNameDat);
  write_file(dir.file("console.txt"), "");
  ::chmod(dir.path().c_str(), 0755);
  for (const char* name : {"USER.DAT", "NAME.DAT", "console.txt"}) ::chmod(dir.file(name).c_str(), 0666);
  const ChildEnd end = run_child(dir.path(), {}, kNoKill, nullptr, 65534);
  EXPECT_EQ(end.exit_status, 1) << end.console;
  EXPECT_EQ(end.console, "\r\nERROR: Opening USER.DAT file.\r\nThe current directory is not writable.");
  EXPECT_EQ(read_file(dir.file("USER.DAT")), kOldUserDat);
  EXPECT_EQ(read_file(dir.file("NAME.DAT")), kOldNameDat);
}

// A read-only source converts: the count step and the reader never ask for writing.
TEST(OutputReplacement, ReadOnlySourceConverts) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  support::ScratchDir dir;
  prepare(dir.path(), 3, "", "");
  write_file(dir.file("console.txt"), "");
  ::chmod(dir.path().c_str(), 0777);
  ::chmod(dir.file("USERS.DAT").c_str(), 0444);
  ::chmod(dir.file("console.txt").c_str(), 0666);
  const ChildEnd end = run_child(dir.path(), {}, kNoKill, nullptr, 65534);
  EXPECT_EQ(end.exit_status, 0) << end.console;
  EXPECT_TRUE(output_in(dir.path()) == reference_output(3));
}

// Old output under another letter case is replaced (and kept as the .BAK pair), and a run that
// writes no record keeps the old files as they were, removing only what a killed run left.
TEST(OutputReplacement, OtherSpellingsAndRunsWithoutRecords) {
  const Output fresh = reference_output(3);
  {
    support::ScratchDir dir;
    prepare(dir.path(), 3, "", "");
    write_file(dir.file("user.dat"), kOldUserDat);
    write_file(dir.file("Name.Dat"), kOldNameDat);
    EXPECT_EQ(run_child(dir.path(), {}, kNoKill, nullptr).exit_status, 0);
    EXPECT_TRUE(output_in(dir.path()) == fresh);
    EXPECT_EQ(support::list_dir(dir.path()),
              (std::vector<std::string>{"NAME.BAK", "NAME.DAT", "TESTPROG.CFG", "USER.BAK", "USER.DAT",
                                        "USERS.DAT", "console.txt", "keys.in"}));
    EXPECT_EQ(read_file(dir.file("USER.BAK")), kOldUserDat);
    EXPECT_EQ(read_file(dir.file("NAME.BAK")), kOldNameDat);
  }
  {
    support::ScratchDir dir;
    prepare(dir.path(), 0, kOldUserDat, kOldNameDat);
    write_file(dir.file("USER.DAT.tmp-1.0"), "left by a killed run");
    write_file(dir.file("NAME.BAK.tmp-0123456789abcdef"), "left by a killed run");
    EXPECT_EQ(run_child(dir.path(), {}, kNoKill, nullptr).exit_status, 1);
    EXPECT_EQ(support::list_dir(dir.path()),
              (std::vector<std::string>{"NAME.DAT", "TESTPROG.CFG", "USER.DAT", "USERS.DAT", "console.txt",
                                        "keys.in"}));
    EXPECT_TRUE(output_in(dir.path()) == (Output{kOldUserDat, kOldNameDat}));
  }
}

mode_t mode_of(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The new pair takes the old pair's mode; with no old pair it is the owner's alone, whatever the
// umask; temporary files are the owner's from their creation.
TEST(OutputReplacement, ModesOfTheNewPair) {
  const mode_t saved_mask = ::umask(0);
  {
    support::ScratchDir dir;
    std::string made;
    conv::FileHandle temp = conv::create_temp_file(dir.path() + "/", "USER.DAT.tmp-", made);
    ASSERT_TRUE(temp.is_open());
    conv::close_file(temp);
    EXPECT_EQ(mode_of(made), 0600u);
  }
  {
    support::ScratchDir dir;
    prepare(dir.path(), 3, "", "");
    EXPECT_EQ(run_child(dir.path(), {}, kNoKill, nullptr).exit_status, 0);
    EXPECT_EQ(mode_of(dir.file("USER.DAT")), 0600u);
    EXPECT_EQ(mode_of(dir.file("NAME.DAT")), 0600u);
  }
  {
    support::ScratchDir dir;
    prepare(dir.path(), 3, kOldUserDat, kOldNameDat);
    ::chmod(dir.file("USER.DAT").c_str(), 0640);
    ::chmod(dir.file("NAME.DAT").c_str(), 0604);
    EXPECT_EQ(run_child(dir.path(), {}, kNoKill, nullptr).exit_status, 0);
    EXPECT_EQ(mode_of(dir.file("USER.DAT")), 0640u);
    EXPECT_EQ(mode_of(dir.file("NAME.DAT")), 0604u);
    EXPECT_EQ(mode_of(dir.file("USER.BAK")), 0640u);
  }
  ::umask(saved_mask);
}

// As root, over another account's pair: the new pair is that account's, with the old mode; with
// no pair, the directory's owner's. Needs root.
TEST(OutputReplacement, OwnerAndGroupOfTheNewPair) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another account";
  constexpr uid_t kOther = 65534;
  auto owner_of = [](const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? std::pair<long, long>(info.st_uid, info.st_gid)
                                             : std::pair<long, long>(-1, -1);
  };
  {
    support::ScratchDir dir;
    prepare(dir.path(), 3, kOldUserDat, kOldNameDat);
    for (const char* name : {"USER.DAT", "NAME.DAT"}) {
      ASSERT_EQ(::chown(dir.file(name).c_str(), kOther, kOther), 0);
      ::chmod(dir.file(name).c_str(), 0600);
    }
    EXPECT_EQ(run_child(dir.path(), {}, kNoKill, nullptr).exit_status, 0);
    for (const char* name : {"USER.DAT", "NAME.DAT"}) {
      EXPECT_EQ(owner_of(dir.file(name)), (std::pair<long, long>(kOther, kOther))) << name;
      EXPECT_EQ(mode_of(dir.file(name)), 0600u) << name;
    }
  }
  {
    support::ScratchDir dir;
    prepare(dir.path(), 3, "", "");
    ASSERT_EQ(::chown(dir.path().c_str(), kOther, kOther), 0);
    EXPECT_EQ(run_child(dir.path(), {}, kNoKill, nullptr).exit_status, 0);
    for (const char* name : {"USER.DAT", "NAME.DAT"}) {
      EXPECT_EQ(owner_of(dir.file(name)), (std::pair<long, long>(kOther, kOther))) << name;
      EXPECT_EQ(mode_of(dir.file(name)), 0600u) << name;
    }
  }
}

// The files opened in a run do not grow with the number of users.
TEST(OutputReplacement, OpensDoNotGrowWithUsers) {
  auto opens_of = [](int users) {
    support::ScratchDir dir;
    prepare(dir.path(), users, kOldUserDat, kOldNameDat);
    int pipe_ends[2];
    EXPECT_EQ(::pipe(pipe_ends), 0);
    g_kill_at_user = kNoKill;
    g_kill_at_step = nullptr;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_ends[0]);
      const int in = ::open((dir.path() + "/keys.in").c_str(), O_RDONLY);
      const int out = ::open("/dev/null", O_WRONLY);
      if (::chdir(dir.path().c_str()) != 0 || ::dup2(in, STDIN_FILENO) < 0 ||
          ::dup2(out, STDOUT_FILENO) < 0) {
        ::_exit(101);
      }
      conv::ConverterOps ops;
      ops.read_user = reader;
      const char* argv[] = {"TESTPROG"};
      const uint64_t before = conv::files_opened();
      const conv::DirectorySource here("");
      const int status = conv::run_converter(unit::host_at(g_now), unit::test_profile(), ops, here, 1, argv);
      const uint64_t opened = conv::files_opened() - before;
      ::_exit(status == 0 && ::write(pipe_ends[1], &opened, sizeof opened) == sizeof opened ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    uint64_t opened = 0;
    const bool got = ::read(pipe_ends[0], &opened, sizeof opened) == sizeof opened;
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return opened;
  };
  const uint64_t few = opens_of(10);
  EXPECT_GT(few, 0u);
  EXPECT_EQ(opens_of(3000), few);
}

}  // namespace
