// End-to-end tests of IDENTIFY: on the bundled sample of every converter it names that
// converter (or a tie that holds it, where two packages store the same bytes), on junk and on
// empty directories it names none, and it never changes a directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convcore/registry.h"
#include "fixture_builders/telegard.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using support::RunResult;

// Every file of a directory with its bytes and modification time.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : support::list_dir(dir)) {
    const std::string path = dir + "/" + name;
    struct stat info {};
    ::stat(path.c_str(), &info);
    files[name] = support::read_file(path) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
                  std::to_string(info.st_mtim.tv_nsec);
  }
  return files;
}

RunResult identify(const std::string& dir, const std::vector<std::string>& args) {
  return support::run_program("IDENTIFY", dir, args, "");
}

// The programs named on the verdict line: "Run X.", "Run X: layout." or "These fit equally: X Y
// (...)".
std::vector<std::string> verdict(const RunResult& run) {
  std::vector<std::string> named;
  const std::size_t single = run.out.rfind("\nRun ");
  if (single != std::string::npos) {
    named.push_back(run.out.substr(single + 5, run.out.find_first_of(".:", single) - single - 5));
    return named;
  }
  const std::string tie = "These fit equally:";
  std::size_t at = run.out.find(tie);
  if (at == std::string::npos) return named;
  at += tie.size();
  const std::size_t end = run.out.find(" (", at);
  while (at < end) {
    const std::size_t next = std::min(run.out.find(' ', at + 1), end);
    named.push_back(run.out.substr(at + 1, next - at - 1));
    at = next;
  }
  return named;
}

TEST(Identify, EverySampleNamesItsOwnProgramAndChangesNothing) {
  const support::ScratchDir scratch;
  const RunResult made = support::run_program("make_samples", scratch.path(), {"samples"}, "");
  ASSERT_EQ(made.exit_status, 0) << support::describe(made);
  const std::string root = scratch.file("samples");
  const std::vector<std::string> programs = support::list_dir(root);
  ASSERT_FALSE(programs.empty());
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const std::string dir = root + "/" + program;
    const auto before = snapshot(dir);
    const RunResult run = identify(scratch.path(), {"samples/" + program});
    const std::vector<std::string> named = verdict(run);
    EXPECT_NE(std::find(named.begin(), named.end(), program), named.end()) << run.out;
    EXPECT_EQ(run.exit_status, named.size() == 1 ? 0 : 1) << run.out;
    EXPECT_EQ(snapshot(dir), before);
  }
}

// Telegard 2.7 files of a board of long standing: first logons from 1905 to 1999. Read as
// Telegard 2.5, their date fields fall into the city texts and read mostly as empty dates, which
// prove nothing; the real dates of the 2.7 reading name DUNMARO.
TEST(Identify, TelegardUsersOfTheWholeCenturyNameTelegard27) {
  const support::ScratchDir scratch;
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    support::write_file(scratch.file("USER.LST"),
                        fixtures::telegard27_user_lst(fixtures::telegard27_long_standing_users(seed, 40)));
    const RunResult run = identify(scratch.path(), {});
    EXPECT_EQ(verdict(run), std::vector<std::string>{"DUNMARO"}) << run.out;
    EXPECT_EQ(run.exit_status, 0) << run.out;
  }
}

// The only converter whose layout agrees, with most but not three in four of its records
// readable: the verdict names it and says what looks damaged.
TEST(Identify, TheOnlyCandidateWithDamagedRecords) {
  const support::ScratchDir scratch;
  const RunResult made = support::run_program("make_samples", scratch.path(), {"samples"}, "");
  ASSERT_EQ(made.exit_status, 0) << support::describe(made);
  // The sample's six users, and five records more whose names hold control bytes: 6 of 11
  // names are printable, 55%.
  std::string users = support::read_file(scratch.file("samples/TALQUIN/USERS"));
  ASSERT_EQ(users.size(), 6u * 400);
  std::string damaged = users.substr(0, 400);
  for (std::size_t k = 0; k < 25; ++k) damaged[k] = static_cast<char>(k % 2 == 0 ? 0x01 : 0xFE);
  for (int i = 0; i < 5; ++i) users += damaged;
  const std::string dir = scratch.make_dir("damaged");
  support::write_file(dir + "/USERS", users);
  const RunResult run = identify(dir, {});
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_NE(run.out.find("\nTALQUIN is the only candidate, but its records look damaged: 55% printable "
                         "names.\n"),
            std::string::npos)
      << run.out;
}

TEST(Identify, EmptyDirectoryAndJunkFitNoConverter) {
  const support::ScratchDir scratch;
  const RunResult empty = identify(scratch.path(), {});
  EXPECT_EQ(empty.exit_status, 1);
  EXPECT_EQ(empty.out,
            "No converter fits the files in the current directory.\n"
            "For another package, export its users as CSV and load them with USERLOAD (README: \"From\n"
            "any other package, or editing in a spreadsheet\").\n");

  // Junk under the name of every file any converter reads, of a few lengths.
  uint32_t state = 12345;
  for (const conv::ConverterDescriptor* converter : conv::converters::all_converters()) {
    for (const char* name : converter->source_files) {
      std::string junk(40000 + (state % 7) * 1000, '\0');
      for (char& byte : junk) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
      }
      support::write_file(scratch.file(name), junk);
    }
  }
  const auto before = snapshot(scratch.path());
  const RunResult junk = identify(scratch.path(), {});
  EXPECT_EQ(junk.exit_status, 1) << junk.out;
  EXPECT_NE(junk.out.find("\nNo converter fits the files in the current directory.\n"), std::string::npos)
      << junk.out;
  EXPECT_EQ(snapshot(scratch.path()), before);
}

// Another package's user file under a name one of the converters reads: its layout and its
// users do not fit that converter.
TEST(Identify, AnotherPackagesFileFitsNoConverter) {
  const support::ScratchDir scratch;
  const RunResult made = support::run_program("make_samples", scratch.path(), {"samples"}, "");
  ASSERT_EQ(made.exit_status, 0) << support::describe(made);
  struct Case {
    const char* sample;
    const char* file;
    const char* renamed;
  };
  const Case cases[] = {
      {"TALQUIN", "USERS", "USERS.DAT"},     {"TALQUIN", "USERS", "USERS.BBS"},
      {"TALQUIN", "USERS", "USER.LST"},      {"TALQUIN", "USERS", "USER.BBS"},
      {"DUNMARO", "USER.LST", "USERFILE.DAT"}, {"DUNMARO", "USER.LST", "allusers.dat"},
      {"VASKOLD", "USERS.DAT", "MAINU.DEF"}, {"NALDOVE", "USER.BBS", "allusers.dat"},
      {"TIRMOND", "USERS.DAT", "USER.BBS"},  {"KELDRIM", "USERFILE.DAT", "allusers.dat"},
      {"SOLVANK", "USERS.BBS", "USERS.DAT"}, {"FOXMERE", "USER.LST", "SFUSERS.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " " + c.file + " as " + c.renamed);
    const std::string dir = scratch.make_dir(std::string("as/") + c.sample + "-" + c.renamed);
    support::write_file(dir + "/" + c.renamed,
                        support::read_file(scratch.file(std::string("samples/") + c.sample + "/" + c.file)));
    const RunResult run = identify(dir, {});
    EXPECT_EQ(run.exit_status, 1) << run.out;
    EXPECT_NE(run.out.find("No converter fits the files in the current directory."), std::string::npos)
        << run.out;
  }
}

TEST(Identify, WrongCommandLine) {
  const support::ScratchDir scratch;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"a", "b"}, "IDENTIFY: give one directory at most (IDENTIFY --help tells the usage)\n"},
      {{"--bogus"}, "IDENTIFY: unknown option --bogus (IDENTIFY --help tells the usage)\n"},
      {{"missing"}, "IDENTIFY: cannot read the directory missing: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = identify(scratch.path(), c.args);
    EXPECT_EQ(run.exit_status, 2) << c.args.front();
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  const RunResult help = identify(scratch.path(), {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("IDENTIFY - which converter fits", 0), 0u);
}

}  // namespace
