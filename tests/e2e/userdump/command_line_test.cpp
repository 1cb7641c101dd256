// USERDUMP's command line: the path rules of the converters, help and usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/userdump/userdump_expected.h"
#include "e2e/userdump/userdump_support.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace userdump_test {
namespace {

// Runs USERDUMP in a fresh scratch directory and judges it by exit status, standard output and
// standard error. The path test is driven by a table: each row says where the two files are put,
// where the program starts and how its argument is built, and the same sample users must come out
// as JSON each time. The other tests expect status 1 with a message matched by substring, or help
// with status 0.
struct PathCase {
  const char* name;
  std::string files_dir;  // where the files are, under the scratch directory
  std::string run_dir;    // where USERDUMP runs, under the scratch directory
  // A function and not a string, because the scratch path is known only once the case runs.
  std::function<std::string(const std::string& scratch)> argument;  // empty: none
};

TEST(UserdumpPaths, FindsTheFilesByTheConvertersPathRules) {
  const std::vector<PathCase> cases = {
      {"a relative directory", "DODA/DATA/USER", "", [](const std::string&) { return "DODA"; }},
      {"a DOS path with a drive letter", "DODA/DATA/USER", "",
       [](const std::string& s) {
         std::string dos = "C:" + s + "/DODA";
         std::replace(dos.begin(), dos.end(), '/', '\\');
         return dos;
       }},
      {"a DOS path into the parent directory", "DODA/DATA/USER", "work",
       [](const std::string&) { return "..\\DODA"; }},
      {"a trailing backslash", "DODA/DATA/USER", "", [](const std::string&) { return "DODA\\"; }},
      {"names in other letter cases", "Doda/data/User", "",
       [](const std::string&) { return "DODA"; }},
      {"a host path with slashes", "bbs/DODA/DATA/USER", "",
       [](const std::string& s) { return s + "/bbs/DODA"; }},
      {"no argument: the current directory", "here", "here", nullptr},
  };
  const std::vector<ExpectedUser> users = sample_users();
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "a DOS path with a drive letter" && support::windows_programs()) {
      std::cout << "[ SKIPPED  ] case \"" << c.name << "\" for the Windows programs"
                << ": on Windows the drive letter names a drive\n";
      continue;
    }
    support::ScratchDir scratch;
    const std::string dir = scratch.make_dir(c.files_dir);
    const bool mixed_case = std::string(c.name) == "names in other letter cases";
    support::write_file(dir + (mixed_case ? "/user.dat" : "/USER.DAT"), support::user_dat_file(users));
    support::write_file(dir + (mixed_case ? "/Name.Dat" : "/NAME.DAT"),
                        support::name_dat_file(aliases(users)));
    const std::string run_dir = c.run_dir.empty() ? scratch.path() : scratch.make_dir(c.run_dir);
    std::vector<std::string> args = {"--json"};
    if (c.argument) args.push_back(c.argument(scratch.path()));
    const RunResult r = userdump(run_dir, args);
    ASSERT_EQ(r.exit_status, 0) << support::describe(r);
    const json doc = json::parse(r.out);
    ASSERT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc[2]["alias"], "Lee Chang");
  }
}

TEST(UserdumpPaths, MissingDirectoryIsAClearError) {
  support::ScratchDir scratch;
  const RunResult r = userdump(scratch.path(), {"nowhere"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  // The path in the message shows that DATA/USER/USER.DAT was added to the argument.
  EXPECT_TRUE(contains(r.err, "cannot read " + support::shown_path("nowhere/DATA/USER/USER.DAT")))
      << r.err;

  // The files themselves given as the directory: USERDUMP says where it looked.
  const std::vector<ExpectedUser> users = sample_users();
  write_output(scratch, support::user_dat_file(users), support::name_dat_file(aliases(users)));
  const RunResult inner = userdump(scratch.path(), {"DODA\\DATA\\USER"});
  EXPECT_EQ(inner.exit_status, 1);
  EXPECT_TRUE(contains(inner.err, "DATA\\USER subdirectory")) << inner.err;
}

TEST(UserdumpCommandLine, HelpAndUsageErrors) {
  support::ScratchDir scratch;
  // No user files are written to this scratch directory, so help has to work without them.
  for (const char* help : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(help);
    const RunResult r = userdump(scratch.path(), {help});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(contains(r.out, "Usage: USERDUMP [--csv | --json | --check] [--passwords] [DODA Path]")) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // No DODA directory exists here, so the expected text has to come from checking the arguments
  // and not from reading files. A second --user counts as a forbidden combination.
  const std::vector<std::pair<std::vector<std::string>, std::string>> errors = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--csv", "--json"}, "cannot be combined"},
      {{"--check", "--csv", "DODA"}, "cannot be combined"},
      {{"ONE", "TWO"}, "more than one path"},
      {{"--user"}, "--user needs a record number"},
      {{"--user", "abc", "DODA"}, "--user takes a record number (0 is the first record), not \"abc\""},
      {{"--user", "1", "--user", "2"}, "cannot be combined"},
      {{"--user", "1", "--json"}, "cannot be combined"},
  };
  for (const auto& [args, message] : errors) {
    SCOPED_TRACE(message);
    const RunResult r = userdump(scratch.path(), args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, message)) << r.err;
    EXPECT_TRUE(contains(r.err, "--help")) << r.err;
  }
}

}  // namespace
}  // namespace userdump_test
