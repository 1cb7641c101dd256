// The run from command line to summary, and its steps one by one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convcore/driver.h"
#include "convcore/operator_notes.h"
#include "convcore/platform.h"
#include "convcore/profile.h"
#include "convcore/run_config.h"
#include "convcore/user_record.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"
#include "unit/unit_support.h"

namespace {

namespace fs = std::filesystem;
using conv::ConverterOps;
using conv::ConverterProfile;
using conv::CountRule;
using support::read_file;
using support::write_file;
using unit::console_of;
using unit::CwdGuard;
using unit::test_profile;
using unit::StdinFrom;

// ---------------------------------------------------------------- usage and arguments

TEST(DriverArgs, UsageRequest) {
  struct Case {
    std::vector<std::string> args;
    bool want;
  };
  // Just the first argument is looked at, and it has to be exactly "/?", "-h" or "--help", in that
  // letter case. A "/?" in second place is no request for help; the driver then takes it as the
  // output path.
  const std::vector<Case> cases = {
      {{}, false},           {{"/?"}, true},        {{"/?", "C:\\DODA"}, true}, {{"C:\\DODA", "/?"}, false},
      {{"/?x"}, false},      {{" /?"}, false},      {{"/"}, false},             {{"?"}, false},
      {{""}, false},         {{"-h"}, true},        {{"--help"}, true},         {{"--help", "X"}, true},
      {{"X", "--help"}, false}, {{"-H"}, false},    {{"--HELP"}, false},        {{"-help"}, false},
  };
  for (const auto& c : cases) {
    // The brackets make an empty argument or a leading space visible in the message of a failed
    // check.
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(conv::is_usage_request(c.args), c.want) << joined;
  }
}

TEST(DriverArgs, UsageText) {
  ConverterProfile p = test_profile();
  const std::string tail =
      std::string("\r\nUsage: TESTPROG [DODA Path]\r\n"
      "\r\nWhere [DODA Path] is the path to your Raradedede BBS directory.\r\n    (default=current path)\r\n") +
      std::string(conv::kHostIsWindows
                      ? "\r\n[DODA Path] is a Windows path (C:\\DODA, ..\\DODA, D:..\\BBS, \\\\server\\share\\DODA,\r\n"
                        "in double quotes when it holds a space; any length and any letters); USER.DAT\r\n"
                        "and NAME.DAT go to its DATA\\USER directory.\r\n"
                      : "\r\n[DODA Path] is written the DOS way (C:\\DODA or ..\\DODA, quoted in a Unix shell)\r\n"
                        "or the host's way (/srv/bbs/DODA or ../DODA); USER.DAT and NAME.DAT go to its\r\n"
                        "DATA\\USER directory.\r\n") +
      "\r\nTESTPROG.CFG in the current directory holds the import rules, one value a line:\r\n"
      "days of inactivity, default levels, flag sets, exemptions, restrictions, option\r\n"
      "value. The README, section \"The run-configuration file\", describes each line:\r\n"
      "/usr/share/doc/raradedede-convert/README.md from the Debian package, README.txt\r\n"
      "in the Windows zip, README.md in the source tree; also man raradedede-convert.\r\n";
  EXPECT_EQ(conv::usage_text(p), "\r\nTest Converter Title\r\n" + tail);
  p.usage_title = "Another Title For Usage";
  EXPECT_EQ(conv::usage_text(p), "\r\nAnother Title For Usage\r\n" + tail);
}

TEST(DriverArgs, OutputPathFromArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // Longer than a DOS path could be, to show that an argument is not cut.
  const std::string longarg(300, 'L');
  // DOS paths: backslashes separate, a drive letter is dropped, DATA\USER\ is added. Host paths
  // (a forward slash anywhere) are taken as they stand. The last argument wins.
#ifdef _WIN32
  // On Windows a DOS path is the host path as it stands, and the parts are joined with '\'.
  const std::vector<Case> cases = {
      {{}, ""},
      {{"C:\\DODA"}, "C:\\DODA\\DATA\\USER\\"},
      {{"C:\\DODA\\"}, "C:\\DODA\\DATA\\USER\\"},
      {{"X", "Y"}, "Y\\DATA\\USER\\"},
      {{"C:/DODA"}, "C:/DODA\\DATA\\USER\\"},
      {{"C:/DODA/"}, "C:/DODA/DATA\\USER\\"},
      {{"..\\DODA"}, "..\\DODA\\DATA\\USER\\"},
      {{""}, "\\DATA\\USER\\"},
  };
#else
  // "C:\DODA" has no forward slash, so it is a DOS path: the drive goes and the backslashes turn,
  // giving "/DODA". "C:/DODA" has one, so "C:" stays as a directory name. A separator at the end
  // is not doubled. No argument gives an empty path, the current directory, while an empty
  // argument gives "/DATA/USER/", which starts at the root. "/quiet" is a path like any other, not
  // a switch.
  const std::vector<Case> cases = {
      {{}, ""},
      {{"C:\\DODA"}, "/DODA/DATA/USER/"},
      {{"C:\\DODA\\"}, "/DODA/DATA/USER/"},
      {{"X", "Y"}, "Y/DATA/USER/"},
      {{"C:/DODA"}, "C:/DODA/DATA/USER/"},
      {{"X", "C:/DODA"}, "C:/DODA/DATA/USER/"},
      {{"C:/DODA", "X"}, "X/DATA/USER/"},
      {{"X", "/quiet"}, "/quiet/DATA/USER/"},
      {{"/srv/bbs/DODA"}, "/srv/bbs/DODA/DATA/USER/"},
      {{"/srv/bbs/DODA/"}, "/srv/bbs/DODA/DATA/USER/"},
      {{"../../DODA"}, "../../DODA/DATA/USER/"},
      {{"./DODA"}, "./DODA/DATA/USER/"},
      {{"/"}, "/DATA/USER/"},
      {{""}, "/DATA/USER/"},
      {{"X", ""}, "/DATA/USER/"},
      {{"..\\DODA"}, "../DODA/DATA/USER/"},
      {{"\\"}, "/DATA/USER/"},
      {{"C:"}, "/DATA/USER/"},
      {{longarg}, longarg + "/DATA/USER/"},
  };
#endif
  for (const auto& c : cases) {
    std::string joined;
    // Cut to 20 characters, so that the 300-letter argument does not flood the message.
    for (const auto& a : c.args) joined += "[" + a.substr(0, 20) + "]";
    EXPECT_EQ(conv::output_path_from_args(c.args), c.want) << joined;
  }
}

// ---------------------------------------------------------------- inactivity and summary

TEST(DriverInactivity, BoundariesOfTheRule) {
  struct Case {
    const char* what;
    int32_t now, filter_time, limit;
    bool want;
  };
  const int32_t now = 800000000;
  const int32_t day = 86400;
  // A record passes when now - filter_time is at most the limit, in seconds: 86400 passes a limit
  // of one day, 86401 does not. A time in the future gives a negative age and passes. Limit 0
  // switches the rule off. Time 0 is not special: its age is simply now, so it fails a limit of 30
  // days but passes one of 24855 days, the most whole days whose seconds fit in 32 signed bits.
  const std::vector<Case> cases = {
      {"exactly the limit old", now, now - day, day, true},
      {"one second more", now, now - day - 1, day, false},
      {"one second less", now, now - day + 1, day, true},
      {"same second", now, now, day, true},
      {"in the future", now, now + 5, day, true},
      {"far in the future, limit 1", now, now + 100000, 1, true},
      {"limit 0 takes a record far back", now, now - 100 * day, 0, true},
      {"limit 0 takes time 0", now, 0, 0, true},
      {"time 0 with a limit", now, 0, 30 * day, false},
      {"time 0 with the largest limit", 1700000000, 0, 24855 * day, true},
      {"time 0 just beyond the limit", 1700000000, 0, 1699999999, false},
      {"time 0 at exactly the limit", 1700000000, 0, 1700000000, true},
      // The age is formed in 32 bits: 2000000000 - (-2000000000) wraps to a negative age.
      {"age wraps around", 2000000000, -2000000000, day, true},
      {"negative time, no wrap", now, -1000, day, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(conv::passes_inactivity(c.now, c.filter_time, c.limit), c.want) << c.what;
}

// A run given a console writes into it, after what its caller wrote there, and flushes it at
// the end; the version screen names the host the program is built for.
TEST(DriverConsole, ARunWritesIntoTheConsoleItIsGiven) {
  conv::Console console;
  conv::RunHost host = unit::host_at();
  host.console = &console;
  const char* const argv[] = {"TESTPROG", "--version"};
  int status = -1;
  const std::string out = unit::console_of([&] {
    console.write("before|");
    const conv::DirectorySource here("");
    status = conv::run_converter(host, unit::test_profile(), conv::ConverterOps{}, here, 2, argv);
  });
  EXPECT_EQ(status, conv::kExitOk);
  EXPECT_EQ(out, std::string("before|TESTPROG (raradedede-convert) ") + conv::suite_version() +
                     "\nReads " + unit::test_profile().title + ".\nBuilt for " +
                     (conv::kHostIsWindows ? "Windows" : "POSIX") + ".\n");
}

TEST(DriverSummary, CountsEveryRecordPassedOver) {
  ConverterProfile p = test_profile();
  struct Case {
    int32_t skipped;
    std::string want;
  };
  // Nobody passed over means no line at all, not a line with 0000. The number is filled up to four
  // digits, and a longer one such as 10001 is printed whole.
  const std::vector<Case> cases = {
      {0, ""},
      {1, "\r\n\r\n0001 users not imported because of inactivity"},
      {2, "\r\n\r\n0002 users not imported because of inactivity"},
      {5, "\r\n\r\n0005 users not imported because of inactivity"},
      {10001, "\r\n\r\n10001 users not imported because of inactivity"},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::summary_line(p, c.skipped), c.want) << c.skipped;

  // A text in the profile replaces the whole format, padding included: %ld prints 3 as "3". Zero
  // still gives no line.
  p.summary_text = "\r\n\r\n%ld users were left out";
  EXPECT_EQ(conv::summary_line(p, 3), "\r\n\r\n3 users were left out");
  EXPECT_EQ(conv::summary_line(p, 0), "");
}

// The formats are those of printf. The precision in %4.4ld sets the least number of digits and
// does not count the sign, so -1 becomes "-0001", five characters wide.
TEST(DriverFormat, FormatLong) {
  EXPECT_EQ(conv::format_long("%4.4ld", 1), "0001");
  EXPECT_EQ(conv::format_long("%4.4ld", 0), "0000");
  EXPECT_EQ(conv::format_long("%4.4ld", -1), "-0001");
  EXPECT_EQ(conv::format_long("%4.4ld", 12345), "12345");
  // The four backspaces put the cursor back over the previous number, which is how the counter of
  // a run is rewritten in place.
  EXPECT_EQ(conv::format_long("\b\b\b\b%4.4ld", 12), "\b\b\b\b0012");
  EXPECT_EQ(conv::format_long("%4.4ld users to convert.\r\n", 9000), "9000 users to convert.\r\n");
  // The longest value a long can have. Its size differs between platforms, so the expected text is
  // computed.
  EXPECT_EQ(conv::format_long("%ld", LONG_MIN), std::to_string(LONG_MIN));
}

// ---------------------------------------------------------------- counting the source

std::string le32(int32_t v) {
  // Shifting is done on the unsigned value, so negative counts come out in two's complement: -3 is
  // written as FD FF FF FF.
  const uint32_t u = static_cast<uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((u >> (8 * i)) & 0xff);
  return s;
}

// The count step of a run of its own on the files of `dir`, as the driver starts one.
conv::CountResult count_with_new_run(const support::ScratchDir& dir, const ConverterProfile& profile,
                                     const conv::ConverterOps& ops) {
  const conv::DirectorySource source(dir.path());
  conv::RunContext run(source);
  return conv::count_source_records(run, profile, ops);
}

// Stand for a converter that counts its own records: a plain count, one above the limit of 9000,
// and a failure, which is an empty result and not the count 0.
conv::CountResult fixed_count_42(conv::RunContext&, const ConverterProfile&) { return 42; }
conv::CountResult fixed_count_10000(conv::RunContext&, const ConverterProfile&) { return 10000; }
conv::CountResult fixed_count_none(conv::RunContext&, const ConverterProfile&) { return std::nullopt; }

TEST(DriverCount, CountRules) {
  struct Case {
    const char* what;
    CountRule rule;
    uint16_t record_size;
    uint32_t offset;
    int32_t user_limit;
    std::string file;
    conv::CountResult (*count_records)(conv::RunContext&, const ConverterProfile&);
    conv::CountResult want;
  };
  const std::vector<Case> cases = {
      {"by_length, 2.5 records", CountRule::by_length, 100, 0, 9000, std::string(250, 'u'), nullptr, 2},
      {"by_length, empty", CountRule::by_length, 100, 0, 9000, "", nullptr, 0},
      {"by_length, shorter than a record", CountRule::by_length, 100, 0, 9000, std::string(99, 'u'), nullptr, 0},
      {"by_length, exact", CountRule::by_length, 100, 0, 9000, std::string(300, 'u'), nullptr, 3},
      {"by_length, over the limit", CountRule::by_length, 2, 0, 9000, std::string(18004, 'u'), nullptr, 9000},
      {"by_length, small limit", CountRule::by_length, 10, 0, 5, std::string(70, 'u'), nullptr, 5},
      {"by_length, at the limit", CountRule::by_length, 10, 0, 7, std::string(70, 'u'), nullptr, 7},
      {"less one, empty", CountRule::by_length_less_one, 100, 0, 9000, "", nullptr, -1},
      {"less one, 2.5 records", CountRule::by_length_less_one, 100, 0, 9000, std::string(250, 'u'), nullptr, 1},
      {"less one, 3 records", CountRule::by_length_less_one, 100, 0, 9000, std::string(300, 'u'), nullptr, 2},
      {"header at 4", CountRule::header_count, 100, 4, 9000, "abcd" + le32(7) + "rest", nullptr, 7},
      {"header exactly fits", CountRule::header_count, 100, 4, 9000, "abcd" + le32(9), nullptr, 9},
      {"header at 0", CountRule::header_count, 100, 0, 9000, le32(123), nullptr, 123},
      {"header negative", CountRule::header_count, 100, 0, 9000, le32(-3), nullptr, -3},
      {"header over the limit", CountRule::header_count, 100, 0, 9000, le32(20000), nullptr, 9000},
      {"header too short", CountRule::header_count, 100, 4, 9000, "abcd\x07\x00", nullptr, 0},
      {"header, empty file", CountRule::header_count, 100, 0, 9000, "", nullptr, 0},
      {"converter count", CountRule::converter_count, 100, 0, 9000, "x", fixed_count_42, 42},
      {"converter count over the limit", CountRule::converter_count, 100, 0, 9000, "x", fixed_count_10000, 9000},
      {"converter count fails", CountRule::converter_count, 100, 0, 9000, "x", fixed_count_none, std::nullopt},
  };
  for (const auto& c : cases) {
    support::ScratchDir dir;
    write_file(dir.file("USERS.DAT"), c.file);
    ConverterProfile p = test_profile();
    p.count_rule = c.rule;
    p.record_size = c.record_size;
    p.count_offset = c.offset;
    p.user_limit = c.user_limit;
    ConverterOps ops;
    ops.count_records = c.count_records;
    const conv::CountResult got = count_with_new_run(dir, p, ops);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(read_file(dir.file("USERS.DAT")), c.file) << c.what << ": the count file is not changed";
  }
}

TEST(DriverCount, MissingFileAndCaseOfItsName) {
  support::ScratchDir dir;
  ConverterProfile p = test_profile();
  ConverterOps ops;
  EXPECT_EQ(count_with_new_run(dir, p, ops), std::nullopt);

  write_file(dir.file("Users.Dat"), std::string(500, 'u'));
  p.count_file_name = "users.dat";
  EXPECT_EQ(count_with_new_run(dir, p, ops), conv::CountResult(5));
}

TEST(DriverCount, CountFileThatIsADirectory) {
  support::ScratchDir dir;
  fs::create_directory(dir.file("USERS.DAT"));
  ConverterProfile p = test_profile();
  ConverterOps ops;
  EXPECT_EQ(count_with_new_run(dir, p, ops), std::nullopt);
}

// The count step opens its file read-only; a directory in its place is no count file.
TEST(DriverCount, DirectoryInPlaceOfTheFile) {
  support::ScratchDir dir;
  dir.make_dir("USERS.DAT");
  ConverterProfile p = test_profile();
  ConverterOps ops;
  EXPECT_EQ(count_with_new_run(dir, p, ops), std::nullopt);
}

// A read-only file is counted: the sources are never written. Its owner's permissions apply to
// everyone but root, so as root the count step runs in a child process that has given up root
// for the unprivileged user 65534 ("nobody").
TEST(DriverCount, ReadOnlyFile) {
  support::ScratchDir dir;
  const std::string path = dir.file("USERS.DAT");
  write_file(path, std::string(500, 'u'));
  ::chmod(path.c_str(), 0444);
  ::chmod(dir.path().c_str(), 0755);  // the unprivileged user must reach the file
  const ConverterProfile p = test_profile();
  const ConverterOps ops;
#ifdef _WIN32
  // Windows: the read-only attribute binds every user alike, and no process gives up rights.
  EXPECT_EQ(count_with_new_run(dir, p, ops), 5);
#else
  if (::geteuid() != 0) {
    EXPECT_EQ(count_with_new_run(dir, p, ops), 5);
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int readable = ::open(path.c_str(), O_RDONLY);  // the file itself is there to read
    if (readable < 0) ::_exit(4);
    ::close(readable);
    ::_exit(count_with_new_run(dir, p, ops) == 5 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not counted as 5 records; 3: cannot become the user; "
                                       "4: the file cannot be read";
#endif
}

// ---------------------------------------------------------------- whole runs

struct FakeUser {
  // One source user as the tests describe it. Ages are relative to the start of the test, so the
  // same list works on any day; a negative age is a call in the future.
  const char* alias;
  const char* real_name;
  int32_t age;  // seconds before the start of the test; kNoDate for time 0
};
// A value that no test uses as an age. 0 and negative ages have a meaning of their own, so neither
// could stand for "no date".
constexpr int32_t kNoDate = INT32_MIN;

// The reader handed to the driver is a plain function with no place for test data, so the users,
// the start time and the log of reads are shared through these globals. SetUp fills them again
// before each test.
std::vector<FakeUser> g_users;
int32_t g_t0 = 0;
std::vector<int32_t> g_read_indexes;

// kNoDate is tested before the subtraction: taking INT32_MIN from the present time would overflow.
int32_t fake_last_on(const FakeUser& u) { return u.age == kNoDate ? 0 : g_t0 - u.age; }

// The fields the fake reader fills from g_users[index].
void fill_fake_user(int32_t index, conv::UserRecord& record) {
  // at() throws for an index beyond the list, so a driver that reads too far fails the test
  // instead of reading stray memory.
  const FakeUser& u = g_users.at(static_cast<std::size_t>(index));
  record.alias = u.alias;
  record.real_name = u.real_name;
  record.last_on = fake_last_on(u);
  record.level = 20;
  // The source index goes into the record, so an output record shows which source user it came
  // from even after others were passed over.
  record.logons = index;
}

void fake_read_user(conv::RunContext&, int32_t index, conv::UserRecord& record) {
  // Logged for each call in order, so tests can check which records were read, and that none were
  // when a run stops early.
  g_read_indexes.push_back(index);
  fill_fake_user(index, record);
}

bool fake_excluded(const conv::UserRecord& record) { return record.alias == "Excluded User"; }

// The USER.DAT record that source user `source_index` becomes at output index `out_index`: the
// standard values with the fields the fake reader fills, option value 2 from TESTPROG.CFG, the
// level kept (default main level 0), and the system operator's values at index 0.
support::ExpectedUser expected_user(int32_t out_index, int32_t source_index) {
  const FakeUser& u = g_users.at(static_cast<std::size_t>(source_index));
  support::ExpectedConfig config;
  // Has to agree with the third line of the TESTPROG.CFG that SetUp writes.
  config.option_value = 2;
  support::ExpectedUser e = support::standard_user(config);
  e.alias = u.alias;
  e.real_name = u.real_name;
  e.last_on = fake_last_on(u);
  e.level = 20;
  e.logons = source_index;
  // Applied last, because it overrides values set above: the level 20 becomes 99 in the first
  // output record. It goes by the output index, so whichever source user is written first gets it.
  if (out_index == 0) support::make_sysop(e);
  return e;
}

class DriverRun : public testing::Test {
 protected:
  void SetUp() override {
    cwd_.emplace(dir_.path());
    g_t0 = unit::kTestNow;
    g_read_indexes.clear();
    g_users = {
        {"Sysop Person", "REAL ZERO", 10},
        {"Gone User", "REAL ONE", kNoDate},
        {"Second User", "REAL TWO", 100},
        {"Old User", "REAL THREE", 3 * 86400},
        {"Third User", "REAL FOUR", -1000},  // last call in the future
    };
    profile_ = test_profile();
    ops_.read_user = fake_read_user;
    write_file(path("TESTPROG.CFG"), "1\r\n0\r\n2\r\n");
    write_file(path("USERS.DAT"), std::string(g_users.size() * 100, 's'));
  }
  void TearDown() override { cwd_.reset(); }

  std::string path(const std::string& name) const { return dir_.file(name); }

  // Runs the converter with the given keys on standard input; returns the console output.
  std::string run(const std::vector<std::string>& args, const std::string& keys) {
    write_file(path("keys.in"), keys);
    std::vector<const char*> argv = {"TESTPROG"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::string out;
    {
      StdinFrom in(path("keys.in"));
      out = console_of([&] {
        const conv::DirectorySource here("");
        status_ = conv::run_converter(unit::host_at(now_), profile_, ops_, here, static_cast<int>(argv.size()), argv.data());
      });
    }
    return out;
  }

  // What a run shows up to the prompt when no old output or source is touched yet. The 1 and the 0
  // are the values SetUp writes to TESTPROG.CFG.
  std::string defaults_screen() const {
    return "\r\nTest Converter Title\r\n\r\n"
           "Defaults from TESTPROG.CFG file: \r\n\r\n"
           "    Users to Import     : Those active within the last 1 days\r\n"
           "    Default Main Level  : 0\r\n"
           "\r\nIf these are correct, press [ENTER] otherwise hit [Ctrl-C]";
  }

  // Printed after the defaults both when Ctrl-C is pressed and when the input ends; those two
  // differ in the exit status.
  std::string abort_text() const {
    return "Installation Aborted!\r\n\r\n"
           "    Read all instructions thoroughly, and be sure you have set up the\r\n"
           "TESTPROG.CFG file to your needs!\r\n";
  }

  std::string image_of(int32_t out_index, int32_t source_index) const {
    return support::user_dat_image(expected_user(out_index, source_index));
  }

  support::ScratchDir dir_;
  std::optional<CwdGuard> cwd_;
  ConverterProfile profile_;
  ConverterOps ops_;
  int status_ = -1;
  int32_t now_ = unit::kTestNow;  // the clock the run is given
};

// Shown when the output lands in the current directory. A run with an output path leaves it out,
// since the files are then already in place.
const char* const kCopyHint =
    "\r\n\r\n    You will now need to copy the USER.DAT and the NAME.DAT files that have\r\n"
    "been created into your DODA\\DATA\\USER subdirectory.";

TEST_F(DriverRun, ConvertsPassesOverAndSummarises) {
  // Both old files are longer than the new ones, 10 records against 3 and 5 entries against 3, so
  // any part of them left behind would show in the comparison.
  write_file(path("USER.DAT"), std::string(10 * 834, 'x'));
  write_file(path("NAME.DAT"), std::string(5 * 27, 'n'));
  const std::string out = run({}, "\r");
  EXPECT_EQ(status_, conv::kExitOk);
  // The counter goes through all five source users, including the two passed over. Of the five
  // blanks after "Number", one separates and four are the place the backspaces return to.
  const std::string want = defaults_screen() +
                           "\r\nTest Converter Title\r\n\r\n"
                           "0005 users to convert.\r\n"
                           "Converting User Number     "
                           "\b\b\b\b0001\b\b\b\b0002\b\b\b\b0003\b\b\b\b0004\b\b\b\b0005"
                           "\r\n\r\n0002 users not imported because of inactivity"
                           "\r\n\r\nProgram Complete!" +
                           std::string(kCopyHint);
  EXPECT_EQ(out, want);
  EXPECT_EQ(g_read_indexes, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // Old output removed first; the three records taken are written consecutively from 0.
  EXPECT_EQ(read_file(path("USER.DAT")), image_of(0, 0) + image_of(1, 2) + image_of(2, 4));
  EXPECT_EQ(read_file(path("NAME.DAT")), support::name_dat_file({"Sysop Person", "Second User", "Third User"}));
  const std::string user_dat = read_file(path("USER.DAT"));
  // Has to hold before the checks below cut pieces out, because substr throws when it starts
  // beyond the end.
  ASSERT_EQ(user_dat.size(), 3u * 834u);
  EXPECT_EQ(user_dat.substr(497, 2), "99");            // the first record is the sysop's
  EXPECT_EQ(user_dat.substr(834 + 497, 2), "20");      // the others keep their level
  EXPECT_EQ(user_dat.substr(2 * 834 + 566, 2), "2\x03");  // option value of the configuration
}

// The inactivity limit (one day in TESTPROG.CFG) counts from the clock the run is given, to the
// second, whatever the system clock says: exactly a day after the second user's last call it is
// still taken, a second later it is not.
TEST_F(DriverRun, TheLimitCountsFromTheClockGiven) {
  const struct {
    int32_t now;
    std::vector<std::string> taken;
  } cases[] = {
      {g_t0 - 100 + 86400, {"Sysop Person", "Second User", "Third User"}},
      {g_t0 - 100 + 86401, {"Sysop Person", "Third User"}},
      {g_t0 + 1000 + 86400, {"Third User"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now - g_t0);
    now_ = c.now;
    run({}, "\r");
    EXPECT_EQ(status_, conv::kExitOk);
    EXPECT_EQ(read_file(path("NAME.DAT")), support::name_dat_file(c.taken));
  }
}

// Users 0, 1 and 3 fail the inactivity rule and user 2 is excluded. The excluded user is counted
// in the same line as the inactive ones. User 4 is the first one taken, so it is written at index
// 0 with the system operator's values.
TEST_F(DriverRun, FirstRecordTakenBecomesTheSysopsAndExclusionsCount) {
  g_users[0].age = 5 * 86400;             // the first source record is passed over
  g_users[2].alias = "Excluded User";     // and the third is excluded
  ops_.is_excluded = fake_excluded;
  profile_.index_name = conv::IndexName::real_name;
  const std::string out = run({}, "\r");
  EXPECT_EQ(status_, conv::kExitOk);
  // Passed over: 0, 1, 2, 3; taken: 4 as output record 0.
  EXPECT_NE(out.find("\r\n\r\n0004 users not imported because of inactivity\r\n\r\nProgram Complete!"),
            std::string::npos)
      << out;
  EXPECT_EQ(read_file(path("USER.DAT")), image_of(0, 4));
  // With index_name set to real_name the index holds the real name, while USER.DAT still carries
  // both names.
  EXPECT_EQ(read_file(path("NAME.DAT")), support::name_dat_entry("REAL FOUR"));
}

TEST_F(DriverRun, FilterTimeOfTheConverter) {
  // Compare a time other than last_on: here every record's time is that of the start of the test.
  ops_.filter_time = [](const conv::RunContext&, const conv::UserRecord&) { return g_t0; };
  const std::string out = run({}, "\r");
  EXPECT_EQ(status_, conv::kExitOk);
  // The age is now about 0 for each user, even for the one without a date and the one three days
  // old, so none is passed over and all five are written.
  EXPECT_EQ(out.find("not imported"), std::string::npos) << out;
  EXPECT_EQ(read_file(path("USER.DAT")).size(), 5u * 834u);
  EXPECT_EQ(read_file(path("NAME.DAT")).size(), 5u * 27u);
}

TEST_F(DriverRun, OtherKeysAreIgnoredUntilEnter) {
  // The length is given because the keys contain a zero byte, which would otherwise end the string
  // after three characters.
  const std::string out = run({}, std::string("ab\x01\x00 q\r", 7));
  EXPECT_EQ(status_, conv::kExitOk);
  EXPECT_NE(out.find("Program Complete!"), std::string::npos) << out;
  EXPECT_EQ(read_file(path("USER.DAT")).size(), 3u * 834u);
}

// Redirected input ends its lines with a line feed where the Enter key sends a carriage return;
// the prompt takes either.
TEST_F(DriverRun, LineFeedFromAPipeCountsAsEnter) {
  const std::string out = run({}, "\n");
  EXPECT_EQ(status_, conv::kExitOk);
  EXPECT_NE(out.find("Program Complete!"), std::string::npos) << out;
}

// The keys before Ctrl-C are ignored and the Enter after it changes nothing. The old files are
// still whole, which shows that they are removed after the prompt and not before. Stopping this
// way counts as a normal end, kExitOk.
TEST_F(DriverRun, CtrlCAbortsWithoutTouchingAnything) {
  const std::string old_user(2 * 834, 'x'), old_name(2 * 27, 'n');
  write_file(path("USER.DAT"), old_user);
  write_file(path("NAME.DAT"), old_name);
  const std::string out = run({}, "zz\x03\r");
  EXPECT_EQ(status_, conv::kExitOk);
  EXPECT_EQ(out, defaults_screen() + abort_text());
  EXPECT_TRUE(g_read_indexes.empty());
  EXPECT_EQ(read_file(path("USER.DAT")), old_user);
  EXPECT_EQ(read_file(path("NAME.DAT")), old_name);
}

TEST_F(DriverRun, EndOfInputAborts) {
  const std::string old_user(2 * 834, 'x');
  write_file(path("USER.DAT"), old_user);
  const std::string out = run({}, "xyz");
  // The screen is the same as after Ctrl-C, but the status is an error: the input ran out before
  // anybody confirmed or stopped the run.
  EXPECT_EQ(status_, conv::kExitError);
  EXPECT_EQ(out, defaults_screen() + abort_text());
  EXPECT_TRUE(g_read_indexes.empty());
  EXPECT_EQ(read_file(path("USER.DAT")), old_user);
}

// "/?" in first place ends the run at once: the path after it is not used, no user is read and no
// file is made.
TEST_F(DriverRun, UsageOnly) {
  const std::string out = run({"/?", "C:\\DODA"}, "\r");
  EXPECT_EQ(out, conv::usage_text(profile_));
  EXPECT_EQ(out.substr(0, 24), "\r\nTest Converter Title\r\n");
  EXPECT_TRUE(g_read_indexes.empty());
  EXPECT_FALSE(fs::exists(path("USER.DAT")));
}

TEST_F(DriverRun, MissingConfigurationFile) {
  fs::remove(path("TESTPROG.CFG"));
  write_file(path("USER.DAT"), "old");
  const std::string out = run({}, "\r");
  // The configuration is read before the defaults are shown, so the error is the whole output, and
  // the old USER.DAT has not been removed.
  EXPECT_EQ(out, "\r\nERROR: Opening TESTPROG.CFG file.");
  EXPECT_EQ(status_, conv::kExitError);
  EXPECT_EQ(read_file(path("USER.DAT")), "old");
}

TEST_F(DriverRun, MissingCountFileAfterTheDefaults) {
  fs::remove(path("USERS.DAT"));
  write_file(path("USER.DAT"), "old");
  const std::string out = run({}, "\r");
  EXPECT_EQ(out, defaults_screen() + "\r\nERROR: Opening USERS.DAT file.");
  EXPECT_EQ(status_, conv::kExitError);
  EXPECT_EQ(read_file(path("USER.DAT")), "old");
}

TEST_F(DriverRun, MissingCountFileBeforeTheDefaults) {
  fs::remove(path("USERS.DAT"));
  // Moves the count ahead of the defaults: the error then appears without the screen and without
  // waiting for a key.
  profile_.count_before_defaults = true;
  const std::string out = run({}, "\r");
  EXPECT_EQ(out, "\r\nERROR: Opening USERS.DAT file.");
  EXPECT_EQ(status_, conv::kExitError);
}

TEST_F(DriverRun, SourceShorterThanOneRecord) {
  write_file(path("USERS.DAT"), std::string(50, 's'));
  const std::string out = run({}, "\r");
  EXPECT_EQ(status_, conv::kExitError);  // no user: nothing replaced
  EXPECT_EQ(out, defaults_screen() +
                     "\r\nTest Converter Title\r\n\r\n0000 users to convert.\r\nConverting User Number     "
                     "\r\n\r\nProgram Complete!" +
                     std::string(kCopyHint));
  EXPECT_TRUE(g_read_indexes.empty());
}

TEST_F(DriverRun, EmptySourceCountedLessOne) {
  write_file(path("USERS.DAT"), "");
  profile_.count_rule = CountRule::by_length_less_one;
  const std::string out = run({}, "\r");
  EXPECT_EQ(status_, conv::kExitError);  // no user: nothing replaced
  EXPECT_NE(out.find("-0001 users to convert.\r\nConverting User Number     \r\n\r\nProgram Complete!"),
            std::string::npos)
      << out;
  EXPECT_TRUE(g_read_indexes.empty());
}

// The last argument wins, so "C:/ignored" has no effect, and OUT/DATA/USER is matched to the
// existing Out/Data/User without a second directory being made.
TEST_F(DriverRun, OutputPathDirectoriesMatchWithoutRegardToCase) {
  fs::create_directories(path("Out/Data/User"));
  const std::string out = run({"C:/ignored", "OUT"}, "\r");
  EXPECT_EQ(status_, conv::kExitOk);
  EXPECT_EQ(out.find("You will now need to copy"), std::string::npos) << out;
  // The size is tested first because out.size() - 17 is unsigned and would wrap round for a
  // shorter text. "Program Complete!" is 17 characters long.
  EXPECT_TRUE(out.size() >= 17 && out.compare(out.size() - 17, 17, "Program Complete!") == 0) << out;
  EXPECT_EQ(read_file(path("Out/Data/User/USER.DAT")), image_of(0, 0) + image_of(1, 2) + image_of(2, 4));
  EXPECT_EQ(read_file(path("Out/Data/User/NAME.DAT")).size(), 3u * 27u);
  EXPECT_FALSE(fs::exists(path("USER.DAT")));
}

TEST_F(DriverRun, OldOutputUnderAnotherCaseIsRemovedAndTheNewFilesAreCreated) {
  // Earlier output in lower case is deleted like USER.DAT and NAME.DAT; the files written
  // afterwards no longer exist under any case, so they get the names USER.DAT and NAME.DAT.
  write_file(path("user.dat"), std::string(10 * 834, 'x'));
  write_file(path("Name.Dat"), std::string(5 * 27, 'n'));
  run({}, "\r");
  EXPECT_EQ(status_, conv::kExitOk);
#ifdef _WIN32
  // The file system matches names without case itself: the new file takes the old one's place,
  // and the directory holds one file of each name.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path(""))) names.push_back(entry.path().filename().string());
  for (const char* name : {"USER.DAT", "NAME.DAT"}) {
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [name](const std::string& entry) { return conv::same_dos_name(entry, name); }),
              1)
        << name;
  }
#else
  EXPECT_FALSE(fs::exists(path("user.dat")));
  EXPECT_FALSE(fs::exists(path("Name.Dat")));
#endif
  EXPECT_EQ(read_file(path("USER.DAT")), image_of(0, 0) + image_of(1, 2) + image_of(2, 4));
  EXPECT_EQ(read_file(path("NAME.DAT")), support::name_dat_file({"Sysop Person", "Second User", "Third User"}));
}

// Output files that cannot be made (every temporary name taken): the first record's message
// once, the loop goes on, and the run ends with status 2.
TEST_F(DriverRun, UnwritableOutputIsReportedOnceAndTheRunGoesOn) {
  g_users.resize(3);
  g_users[1].age = 0;
  g_users[2].age = 0;
  write_file(path("USERS.DAT"), std::string(300, 's'));
  conv::inject_fault(conv::FileOp::create, 1, true);
  const std::string out = run({}, "\r");
  conv::clear_faults();
  EXPECT_EQ(status_, conv::kExitIncomplete);
  EXPECT_NE(out.find("\b\b\b\b0001\r\nERROR: Opening USER.DAT file.\b\b\b\b0002\b\b\b\b0003"
                     "\r\n\r\nProgram Complete!"),
            std::string::npos)
      << out;
  EXPECT_EQ(g_read_indexes, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(support::list_dir(dir_.path()), (std::vector<std::string>{"TESTPROG.CFG", "USERS.DAT", "keys.in"}));
}

// The output directory is checked before anything else: missing, or a file, the run ends with
// the open error once and a line naming the directory as matched, exit status 1; nothing is
// read, deleted or written, and no key is read.
TEST_F(DriverRun, OutputDirectoryCheckedBeforeAnythingElse) {
  write_file(path("USER.DAT"), "old user");
  write_file(path("BBS"), "a file");
  // Has no User directory yet, so the path matches in part: the message shows Doda/Data in the
  // spelling on disk and USER as it was asked for.
  fs::create_directories(path("Doda/Data"));
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
#ifdef _WIN32
  const std::vector<Case> cases = {
      {{"NOWHERE"}, "The output directory NOWHERE\\DATA\\USER\\ does not exist."},
      {{"DODA"}, "The output directory Doda\\Data\\USER\\ does not exist."},
      {{"BBS"}, "The output directory BBS\\DATA\\USER\\ is not a directory."},
  };
#else
  // BBS is a file, so the path below it fails with a different message from one that is simply
  // missing. "/?" after OUT is the last argument and is therefore taken as the output path, not as
  // a request for help.
  const std::vector<Case> cases = {
      {{"NOWHERE"}, "The output directory NOWHERE/DATA/USER/ does not exist."},
      {{"C:\\NOWHERE\\"}, "The output directory /NOWHERE/DATA/USER/ does not exist."},
      {{"DODA"}, "The output directory Doda/Data/USER/ does not exist."},
      {{"BBS"}, "The output directory BBS/DATA/USER/ is not a directory."},
      {{"OUT", "/?"}, "The output directory /?/DATA/USER/ does not exist."},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // The cases share one fixture, so the log is emptied before each run.
    g_read_indexes.clear();
    const std::string out = run(c.args, "\r");
    EXPECT_EQ(status_, conv::kExitError);
    EXPECT_EQ(out, "\r\nERROR: Opening USER.DAT file.\r\n" + c.line);
    EXPECT_TRUE(g_read_indexes.empty());
    EXPECT_EQ(read_file(path("USER.DAT")), "old user");
  }
  // A writable directory in another letter case is found.
  fs::create_directories(path("Doda/Data/User"));
  // The same argument as in the failing case above; the one thing that changed is that User now
  // exists.
  run({"DODA"}, "\r");
  EXPECT_EQ(status_, conv::kExitOk);
  EXPECT_EQ(read_file(path("Doda/Data/User/USER.DAT")).size(), 3u * 834u);
#ifndef _WIN32  // a Windows directory's read-only attribute does not stop new files
  if (::geteuid() != 0) {
    // Root writes into a read-only directory all the same.
    fs::create_directories(path("RO/DATA/USER"));
    ::chmod(path("RO/DATA/USER").c_str(), 0555);
    // Mode 0555 still lets the directory be found and entered, so just the lack of write
    // permission is left to report. The permission is taken away for the length of this run alone.
    const std::string out = run({"RO"}, "\r");
    ::chmod(path("RO/DATA/USER").c_str(), 0755);
    EXPECT_EQ(status_, conv::kExitError);
    EXPECT_EQ(out, "\r\nERROR: Opening USER.DAT file.\r\nThe output directory RO/DATA/USER/ is not writable.");
  }
#endif
}

TEST_F(DriverRun, SysopReminder) {
  profile_.sysop_reminder = true;
  const std::string out = run({}, "\r");
  // The reminder follows the copy hint as the very last text of the run.
  const std::string tail = std::string("\r\n\r\nProgram Complete!") + kCopyHint +
                           "\r\n\r\nREMEMBER: Edit your Sysop account password in the Raradedede user editor!";
  EXPECT_TRUE(out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0) << out;
}

// A converter whose files hold a layout of their own: the choice is made once, before the count,
// and the record size it found counts the records.
int g_layout_choices = 0;

std::string choose_layout_seven(conv::RunContext& run, int32_t /*now*/) {
  ++g_layout_choices;
  run.layout = 7;
  run.record_size = 200;
  return "TESTPROG: layout seven\n";
}

void read_user_in_layout_seven(conv::RunContext& run, int32_t index, conv::UserRecord& record) {
  EXPECT_EQ(run.layout, 7);
  fake_read_user(run, index, record);
}

TEST_F(DriverRun, TheLayoutIsChosenOnceAndItsRecordSizeCounts) {
  g_layout_choices = 0;
  ops_.choose_layout = choose_layout_seven;
  ops_.read_user = read_user_in_layout_seven;
  const std::string out = run({}, "\r");
  EXPECT_EQ(status_, conv::kExitOk);
  EXPECT_EQ(g_layout_choices, 1);
  // 500 bytes of 200-byte records, where the profile's are 100 bytes; the note is not console text.
  EXPECT_NE(out.find("0002 users to convert.\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("layout seven"), std::string::npos);
  EXPECT_EQ(g_read_indexes, (std::vector<int32_t>{0, 1}));
}

TEST(DriverNotes, ReplacedPasswords) {
  ConverterProfile p = test_profile();
  p.replaced_password_reason = "they were kept as digests";
  EXPECT_EQ(conv::replaced_password_note(p, 1),
            "TESTPROG: 1 user received a random password of 8 upper-case letters and digits: they were kept "
            "as digests.\nTESTPROG: USERDUMP --csv --passwords lists them: tell each user the new password.\n");
  EXPECT_EQ(conv::replaced_password_note(p, 3).substr(0, 19), "TESTPROG: 3 users r");
}

}  // namespace
