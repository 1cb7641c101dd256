// USERDUMP's table: one user a line, the sysop marked, texts made safe for a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/userdump/userdump_support.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace userdump_test {
namespace {

// Finds each line by its first characters and then looks for cell texts in it. Column widths and
// the order of cells are not tested, so the spacing may change freely.
TEST(UserdumpTable, ShowsOneUserALineWithTheSysopMarked) {
  support::ScratchDir scratch;
  write_sample(scratch);
  const RunResult r = userdump(scratch.path(), {"DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);
  // The sample files hold no faults, so a message on standard error here is a failure.
  EXPECT_EQ(r.err, "");

  const std::string header = line_starting(r.out, "#");
  for (const char* column : {"Alias", "Real name", "Handle", "Lvl", "Xfr", "Location", "Last on",
                             "First on", "Logons", "Up", "Down", "Flags 1", "Flags 2", "Flags 3",
                             "Flags 4", "Exempt", "Restrict", "Misc"}) {
    EXPECT_TRUE(contains(header, column)) << column << " missing from: " << header;
  }

  // The mark follows the index directly, so record 0 starts with "0*" while the others have a
  // space there.
  const std::string sysop = line_starting(r.out, "0*");
  // A full flag set is shortened to A-Z, and misc is shown in hexadecimal without a prefix, as
  // 36910.
  for (const char* cell : {"Sysop Sam", "Samuel Stone", "Sam ", "99", "Tampa, Fl", "1996-04-12",
                           "1991-07-02", "4312", "845", "122", "A-Z", "36910"}) {
    EXPECT_TRUE(contains(sysop, cell)) << cell << " missing from: " << sysop;
  }

  // Control bytes are shown as '?', code page 437 letters as UTF-8.
  const std::string odd = line_starting(r.out, "1 ");
  // The spaces around Q and P make them match as cells, not as letters inside some other text.
  // Each control byte becomes one '?', so CR LF gives two.
  for (const char* cell : {"Say \"Hi\", Bob\\", "J\u00fcrgen M\u00fcller \u00df", "Tab?Man",
                           "Line1??Line2?", "1969-12-31", "12345", "-7", "ABZ", " Q ", " P ",
                           "KX", "280"}) {
    EXPECT_TRUE(contains(odd, cell)) << cell << " missing from: " << odd;
  }
  EXPECT_EQ(odd.find('\r'), std::string::npos);
  EXPECT_EQ(odd.find('\x01'), std::string::npos);
  EXPECT_EQ(odd.find('\t'), std::string::npos);

  // The handle of the plain user is the alias's first 8 characters; empty flag sets show "-".
  const std::string plain = line_starting(r.out, "2 ");
  // The space after "Lee Chan" is what tests the cut to 8 characters: without it the text would
  // also match inside "Lee Chang".
  for (const char* cell : {"Lee Chang", "Lee Chan ", "89", "2001-09-09", "1992-12-01", " - "}) {
    EXPECT_TRUE(contains(plain, cell)) << cell << " missing from: " << plain;
  }
  EXPECT_FALSE(contains(plain, "*"));
  EXPECT_TRUE(contains(r.out, "system operator"));
}

TEST(UserdumpTable, EmptyFilesGiveNoUsers) {
  support::ScratchDir scratch;
  write_output(scratch, "", "");
  const RunResult table = userdump(scratch.path(), {"DODA"});
  EXPECT_EQ(table.exit_status, 0) << support::describe(table);
  // An empty file is not a fault: the exit status is 0 and a sentence takes the place of the rows.
  EXPECT_TRUE(contains(table.out, "No users"));
}

}  // namespace
}  // namespace userdump_test
