// The install tree: every program, IDENTIFY and USERDUMP, the manual page and the README.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/userdump/userdump_support.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace userdump_test {
namespace {

// Runs a shell command line, standard output and error into `log`; returns the exit status.
int shell(const std::string& command, const std::string& log) {
  // The order of the redirections matters: 2>&1 has to follow the file, or errors would go to the
  // old standard output. The log path stands in single quotes, so it must not contain one.
  const int status = std::system((command + " >'" + log + "' 2>&1").c_str());
  // std::system returns a wait status, not the exit code. A shell that did not exit normally gives
  // -1, which no real exit status from 0 to 255 can match.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    // Empty items are dropped, so "A,,B," gives A and B, and an empty list gives no items.
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// The 21 programs of the suite and the source files each reads.
const std::vector<std::pair<std::string, std::vector<std::string>>> kSuite = {
    {"MORVATH", {"USERS.DAT"}},
    {"HASPELT", {"USERS.DAT"}},
    {"JORVANE", {"ROBOUSR1.DAT", "ROBOUSR2.DAT"}},
    {"VASKOLD", {"USERS.DAT"}},
    {"YARLOCK", {"USERS.DAT"}},
    {"WENDRIX", {"SFUSERS.DAT"}},
    {"FOXMERE", {"USER.LST"}},
    {"TALQUIN", {"USERS"}},
    {"BRESKEL", {"allusers.dat"}},
    {"KELDRIM", {"USERFILE.DAT"}},
    {"LOSTARN", {"USER.SL2"}},
    {"QUORVEL", {"USERFILE.DAT"}},
    {"CALDERN", {"MAINU.DEF"}},
    {"TIRMOND", {"USERS.DAT"}},
    {"DUNMARO", {"USER.LST"}},
    {"GILVORN", {"USER.LST"}},
    {"MERVOLT", {"USERS.BBS", "SUSERS.BBS"}},
    {"PELKARN", {"USERS.BBS"}},
    {"SOLVANK", {"USERS.BBS"}},
    {"ZEBRANT", {"USERS.BBS", "USERSXI.BBS"}},
    {"NALDOVE", {"USER.BBS"}},
};

TEST(UserdumpInstall, InstallTreeHoldsTheProgramsAndTheManualPage) {
  support::ScratchDir scratch;
  const std::string prefix = scratch.file("prefix");
  const std::string log = scratch.file("install.log");
  // The prefix lies in the scratch directory, so the test leaves the machine's own install
  // directories alone. On failure the log is printed, as the shell's output goes nowhere else.
  ASSERT_EQ(shell(std::string("'") + CONV_CMAKE_COMMAND + "' --install '" + CONV_BUILD_DIR +
                      "' --prefix '" + prefix + "'",
                  log),
            0)
      << support::read_file(log);

  const auto executable = [](const std::string& path) {
    struct stat info;
    // A regular file with the owner's execute bit is wanted; stat follows symbolic links, so a
    // link to such a file passes too.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
  };
  // The list of converters comes from the build, so only those built are looked for; the three
  // tools are added by hand because they are expected every time.
  std::vector<std::string> programs = split_list(CONV_BUILT_PROGRAMS);
  programs.push_back("USERDUMP");
  programs.push_back("IDENTIFY");
  programs.push_back("USERLOAD");
  for (const std::string& program : programs) {
    EXPECT_TRUE(executable(prefix + "/bin/" + program)) << program;
  }

  // The installed USERDUMP runs from the install tree.
  const std::string help_log = scratch.file("help.log");
  EXPECT_EQ(shell("'" + prefix + "/bin/USERDUMP' --help", help_log), 0);
  EXPECT_TRUE(contains(support::read_file(help_log), "Usage: USERDUMP"));

  // The README, where the usage screens point.
  EXPECT_EQ(support::read_file_if_exists(prefix + "/share/doc/raradedede-convert/README.md"),
            support::read_file(std::string(CONV_SOURCE_DIR) + "/README.md"));

  const std::string man_dir = prefix + "/share/man/man1";
  const std::string page = support::read_file(man_dir + "/raradedede-convert.1");
  EXPECT_EQ(page, support::read_file(std::string(CONV_SOURCE_DIR) + "/man/raradedede-convert.1"));
  std::vector<std::string> man_files = {"raradedede-convert.1", "USERDUMP.1", "IDENTIFY.1",
                                       "USERLOAD.1"};
  // Unlike the programs, the manual pages are expected for the whole suite whatever was built: 21
  // converters and the four names above make 25 files.
  for (const auto& [program, files] : kSuite) man_files.push_back(program + ".1");
  // The directory listing is compared as a whole, so order counts, and a stray file fails as well
  // as a missing one. Sorting by byte puts the capital names before raradedede-convert.1.
  std::sort(man_files.begin(), man_files.end());
  EXPECT_EQ(support::list_dir(man_dir), man_files);
  for (const std::string& name : man_files) {
    if (name == "raradedede-convert.1") continue;
    // Each program's page is a one-line .so request that pulls in the shared page; its path is
    // relative to the manual root, hence the man1/ in front.
    EXPECT_EQ(support::read_file(man_dir + "/" + name), ".so man1/raradedede-convert.1\n") << name;
  }
}

// The entry of one program in the PROGRAMS section: from its ".B NAME" line to the next ".TP".
std::string program_entry(const std::string& page, const std::string& program) {
  const std::size_t section = page.find("\n.SH PROGRAMS\n");
  if (section == std::string::npos) return {};
  // The search starts one past the section's own heading, which would otherwise be found again.
  // For the last section the result is npos, larger than any position, so the comparisons below
  // still hold.
  const std::size_t end_of_section = page.find("\n.SH ", section + 1);
  // The newline after the name makes the whole line match, so a name that merely begins with this
  // one is not taken.
  const std::size_t start = page.find("\n.TP\n.B " + program + "\n", section);
  // A match beyond the section's end belongs to a later section and counts as no entry.
  if (start == std::string::npos || start > end_of_section) return {};
  const std::size_t next = page.find("\n.TP\n", start + 1);
  // The last entry has no .TP of its own section after it and ends with the section. If both ends
  // are npos, substr stops at the end of the page.
  return page.substr(start, std::min(next, end_of_section) - start);
}

TEST(UserdumpInstall, ManualPageDocumentsEveryProgram) {
  const std::string page =
      support::read_file(std::string(CONV_SOURCE_DIR) + "/man/raradedede-convert.1");
  for (const auto& [program, files] : kSuite) {
    SCOPED_TRACE(program);
    const std::string entry = program_entry(page, program);
    // An empty entry would fail every check below, so the test stops here and names the program.
    ASSERT_FALSE(entry.empty()) << "no entry for " << program;
    for (const std::string& file : files) {
      // The file name must fill a line of its own. The entry is cut before the newline that leads
      // to the next .TP, so another line has to follow the file's line for it to match.
      EXPECT_TRUE(contains(entry, "\n.B " + file + "\n")) << file << " in:" << entry;
    }
    const bool short_layout = program == "FOXMERE";
    const bool main_xfer = program == "SOLVANK" || program == "ZEBRANT" || program == "NALDOVE";
    // One program has the short layout and three the main-and-transfer one; all others must say
    // standard, so a program added to the suite is held to that unless it is named here.
    const char* layout = short_layout ? "Short layout." : main_xfer ? "Main-and-transfer layout."
                                                                    : "Standard layout.";
    EXPECT_TRUE(contains(entry, layout)) << entry;
  }
  for (const char* section : {".SH ARGUMENTS AND PATHS", ".SH RUN CONFIGURATION FILE",
                              ".SH FILES", ".SH ENVIRONMENT", ".SH EXIT STATUS", ".SH USERDUMP",
                              ".SH USERLOAD"}) {
    EXPECT_TRUE(contains(page, section)) << section;
  }
  EXPECT_TRUE(contains(page, ".B DODA_SYSOP_PASSWORD"));
  // In roff source \e prints a backslash, so the reader sees C:\DODA.
  EXPECT_TRUE(contains(page, "C:\\eDODA"));
  for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n"}) {
    EXPECT_TRUE(contains(page, std::string(".TP\n") + status)) << status;
  }
}

// groff renders the page without a warning (when groff is installed).
TEST(UserdumpInstall, ManualPageRendersCleanly) {
  support::ScratchDir scratch;
  const std::string log = scratch.file("groff.log");
  // command -v is answered by the shell itself and fails when groff is not found; the test is then
  // skipped, not failed.
  if (shell("command -v groff", log) != 0) GTEST_SKIP() << "groff is not installed";
  const std::string page = std::string(CONV_SOURCE_DIR) + "/man/raradedede-convert.1";
  // -ww turns on all warnings and -z suppresses the rendered page, so only messages reach the log.
  // The log is overwritten, so the path printed by command -v is gone.
  EXPECT_EQ(shell("groff -t -man -Tutf8 -ww -z '" + page + "'", log), 0);
  // groff can warn and still exit with 0, so the empty log is what proves there were no warnings.
  EXPECT_EQ(support::read_file(log), "");
}

}  // namespace
}  // namespace userdump_test
