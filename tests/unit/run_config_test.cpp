// Reading the run-configuration file into a RunConfig, its range checks and the defaults screen.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "convcore/profile.h"
#include "convcore/run_config.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "unit/unit_support.h"

namespace {

using conv::ConfigSchema;
using conv::FlagSet;
using conv::RunConfig;

// Maps a capital letter to its flag: bit('A') is 1 shifted by 0 and bit('Z') is 1 shifted by 25.
// The argument must be a capital, because 'a' - 'A' is 32 and would name a bit outside the 26
// flags.
constexpr FlagSet bit(char letter) { return FlagSet{1} << (letter - 'A'); }

// Writes the text to a scratch file, opens it again for reading and hands it to `read`.
template <typename Result, typename Read>
Result read_back(const std::string& text, const std::string& name, Read&& read) {
  // Declared first, so it is destroyed last: the file is opened, read and closed while the
  // directory object still exists.
  support::ScratchDir dir;
  const std::string path = dir.file(name);
  support::write_file(path, text);
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    // An ASSERT macro returns nothing and so cannot be used in a function that returns a value.
    // The failure is recorded here and a default-built Result goes back, which is why Result must
    // be default constructible.
    ADD_FAILURE() << "cannot reopen " << path;
    return {};
  }
  // The result is complete before the stream closes, so a reader passed in here has to return
  // plain values and nothing that still refers to f.
  Result result = read(f);
  std::fclose(f);
  return result;
}

// Reads the text as a configuration file of the schema.
RunConfig read_config_text(const std::string& text, ConfigSchema schema) {
  // The schema is captured by reference, which is fine because read_back calls the lambda before
  // it returns. The bytes go to disk unchanged first, so a test can choose its own line ends,
  // control characters and missing last line end.
  return read_back<RunConfig>(text, "TEST.CFG", [&](std::FILE* f) { return conv::read_run_config(f, schema); });
}

// The lines read one by one with the given widths.
std::vector<std::string> read_lines(const std::string& text, const std::vector<int>& widths) {
  return read_back<std::vector<std::string>>(text, "LINES.CFG", [&](std::FILE* f) {
    std::vector<std::string> lines;
    // All reads share one stream, so each one starts where the last stopped. The number of widths
    // decides how many lines come back, even when the text runs out earlier.
    for (int width : widths) lines.push_back(conv::read_config_line(f, width));
    return lines;
  });
}

// Compares with EXPECT rather than ASSERT, so one wrong line assignment shows every field it
// displaced and not just the first. A field added to RunConfig must be added here and in
// make_config, or these tests will not notice its value.
void expect_config(const RunConfig& got, const RunConfig& want, const std::string& what) {
  // Many cases go through this one function; the trace puts the name of the case into each failure
  // message.
  SCOPED_TRACE(what);
  EXPECT_EQ(got.active_limit, want.active_limit);
  EXPECT_EQ(got.default_main_level, want.default_main_level);
  EXPECT_EQ(got.default_xfer_level, want.default_xfer_level);
  EXPECT_EQ(got.flag_set1, want.flag_set1);
  EXPECT_EQ(got.flag_set2, want.flag_set2);
  EXPECT_EQ(got.flag_set3, want.flag_set3);
  EXPECT_EQ(got.flag_set4, want.flag_set4);
  EXPECT_EQ(got.default_exemptions, want.default_exemptions);
  EXPECT_EQ(got.default_restrictions, want.default_restrictions);
  EXPECT_EQ(got.option_value, want.option_value);
}

// Takes the active limit in seconds, not in days, so 7 days is passed as 7 * 86400. Six
// neighbouring parameters share the type FlagSet, so the compiler will not catch two of them
// swapped: the order is sets 1 to 4, exemptions, restrictions.
RunConfig make_config(int32_t active, int16_t main, int16_t xfer, FlagSet f1, FlagSet f2, FlagSet f3,
                      FlagSet f4, FlagSet ex, FlagSet re, int16_t option) {
  RunConfig c;
  c.active_limit = active;
  c.default_main_level = main;
  c.default_xfer_level = xfer;
  c.flag_set1 = f1;
  c.flag_set2 = f2;
  c.flag_set3 = f3;
  c.flag_set4 = f4;
  c.default_exemptions = ex;
  c.default_restrictions = re;
  c.option_value = option;
  return c;
}

// ---------------------------------------------------------------- line assignment per schema

struct SchemaCase {
  // Shown through SCOPED_TRACE when the case fails.
  const char* name;
  ConfigSchema schema;
  std::string text;
  RunConfig want;
};

// Every flag line carries a letter of its own and the number lines differ, so a value stored in
// the wrong field cannot pass by chance. Fields for which a schema has no line must stay 0: the
// xfer level under standard, flag sets 3 and 4 under main_xfer, and the xfer level and all flags
// under short_form.
TEST(RunConfigSchema, EachSchemaAssignsItsLines) {
  const std::vector<SchemaCase> cases = {
      {"standard: nine lines", ConfigSchema::standard, "7\n12\nA\nB\nC\nD\nE\nF\n4\n",
       make_config(7 * 86400, 12, 0, bit('A'), bit('B'), bit('C'), bit('D'), bit('E'), bit('F'), 4)},
      {"main_xfer: eight lines", ConfigSchema::main_xfer, "7\n12\n34\nA\nB\nE\nF\n4\n",
       make_config(7 * 86400, 12, 34, bit('A'), bit('B'), 0, 0, bit('E'), bit('F'), 4)},
      {"short: three lines", ConfigSchema::short_form, "7\n12\n3\n",
       make_config(7 * 86400, 12, 0, 0, 0, 0, 0, 0, 0, 3)},
      // Lines after the schema's last one are never read.
      {"standard: a tenth line is ignored", ConfigSchema::standard,
       "7\n12\nA\nB\nC\nD\nE\nF\n4\n5\nGHI\n",
       make_config(7 * 86400, 12, 0, bit('A'), bit('B'), bit('C'), bit('D'), bit('E'), bit('F'), 4)},
      {"main_xfer: a ninth line is ignored", ConfigSchema::main_xfer, "7\n12\n34\nA\nB\nE\nF\n4\nXYZ\n",
       make_config(7 * 86400, 12, 34, bit('A'), bit('B'), 0, 0, bit('E'), bit('F'), 4)},
      {"short: later lines are ignored", ConfigSchema::short_form, "7\n12\n3\nABC\nDEF\n",
       make_config(7 * 86400, 12, 0, 0, 0, 0, 0, 0, 0, 3)},
      // Under main_xfer line 3 is a number line, so letters there read as level 0.
      {"main_xfer: letters on the xfer line", ConfigSchema::main_xfer, "7\n12\nABC\nA\nB\nE\nF\n4\n",
       make_config(7 * 86400, 12, 0, bit('A'), bit('B'), 0, 0, bit('E'), bit('F'), 4)},
      // Under standard line 3 is a flag line: digits there set nothing.
      {"standard: digits on flag line 1", ConfigSchema::standard, "7\n12\n34\nB\nC\nD\nE\nF\n4\n",
       make_config(7 * 86400, 12, 0, 0, bit('B'), bit('C'), bit('D'), bit('E'), bit('F'), 4)},
  };
  for (const auto& c : cases) expect_config(read_config_text(c.text, c.schema), c.want, c.name);
}

// A line that is not there reads as an empty one, which gives 0 on a number line and no flags on a
// flag line. A file that ends early is therefore accepted: "30\n" gives 30 * 86400 = 2592000
// seconds and leaves the rest at 0.
TEST(RunConfigSchema, MissingLinesAtTheEndReadAsEmpty) {
  const std::vector<SchemaCase> cases = {
      {"empty file, standard", ConfigSchema::standard, "", RunConfig{}},
      {"empty file, main_xfer", ConfigSchema::main_xfer, "", RunConfig{}},
      {"empty file, short", ConfigSchema::short_form, "", RunConfig{}},
      {"days only", ConfigSchema::standard, "30\n", make_config(2592000, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
      {"no line end on the last line", ConfigSchema::standard, "30\n12",
       make_config(2592000, 12, 0, 0, 0, 0, 0, 0, 0, 0)},
      {"standard stops after flag set 2", ConfigSchema::standard, "1\n2\nA\nB\n",
       make_config(86400, 2, 0, bit('A'), bit('B'), 0, 0, 0, 0, 0)},
      {"main_xfer stops after the xfer level", ConfigSchema::main_xfer, "1\n2\n3",
       make_config(86400, 2, 3, 0, 0, 0, 0, 0, 0, 0)},
      {"short stops after the level", ConfigSchema::short_form, "1\n2\n",
       make_config(86400, 2, 0, 0, 0, 0, 0, 0, 0, 0)},
  };
  for (const auto& c : cases) expect_config(read_config_text(c.text, c.schema), c.want, c.name);
}

TEST(RunConfigSchema, CrLfAndLfFilesReadTheSame) {
  // Nine lines for the standard schema, mixing small letters, blanks and a comma, so that the two
  // files also have to agree on how flag lines are parsed.
  const std::vector<std::string> lines = {"30", "12", "ab", "B C", "z", "D", "e,f", "G", "3"};
  std::string lf, crlf;
  for (const auto& l : lines) {
    // Both texts are built from the same lines in the same pass, so they differ in their line ends
    // and in nothing else.
    lf += l + "\n";
    crlf += l + "\r\n";
  }
  const RunConfig want = make_config(2592000, 12, 0, bit('A') | bit('B'), bit('B') | bit('C'), bit('Z'),
                                     bit('D'), bit('E') | bit('F'), bit('G'), 3);
  expect_config(read_config_text(lf, ConfigSchema::standard), want, "LF");
  expect_config(read_config_text(crlf, ConfigSchema::standard), want, "CR LF");

  // main_xfer with CR LF, including a CR right after a number.
  const RunConfig want_xfer = make_config(86400, 50, 40, bit('M'), bit('X'), 0, 0, bit('E'), bit('R'), 2);
  expect_config(read_config_text("1\r\n50\r\n40\r\nm\r\nx\r\ne\r\nr\r\n2\r\n", ConfigSchema::main_xfer),
                want_xfer, "main_xfer CR LF");
}

TEST(RunConfigSchema, CrLfCountsAsOneCharacterOfALongLine) {
  // Flag set 2 is a line of n K's; the lines after it are C, D, E, F and 3. A piece holds 255
  // characters with its line end: up to 254 K's the line is one piece and the later lines stay in
  // place; from 255 on, the rest of the line is read as the next line(s), the same way in a CR LF
  // file as in its LF copy.
  struct Case {
    std::size_t length;
    RunConfig want;
  };
  const FlagSet k = bit('K');
  // At 255 K's the first piece takes all the letters and leaves just the line end, so flag set 3
  // reads an empty line and is 0. At 256 one K is left over and lands in set 3. At 600 the pieces
  // hold 255, 255 and 90 K's and fill sets 2, 3 and 4. From 255 on, the option line receives a
  // letter line instead of the 3 and reads as 0.
  const std::vector<Case> cases = {
      {253, make_config(0, 0, 0, bit('A'), k, bit('C'), bit('D'), bit('E'), bit('F'), 3)},
      {254, make_config(0, 0, 0, bit('A'), k, bit('C'), bit('D'), bit('E'), bit('F'), 3)},
      {255, make_config(0, 0, 0, bit('A'), k, 0, bit('C'), bit('D'), bit('E'), 0)},
      {256, make_config(0, 0, 0, bit('A'), k, k, bit('C'), bit('D'), bit('E'), 0)},
      {257, make_config(0, 0, 0, bit('A'), k, k, bit('C'), bit('D'), bit('E'), 0)},
      {600, make_config(0, 0, 0, bit('A'), k, k, k, bit('C'), bit('D'), 0)},
  };
  for (const Case& c : cases) {
    // The flag line under test stands in the middle of the file, so any extra piece shows up as a
    // shift of the lines C, D, E and F behind it.
    const std::vector<std::string> lines = {"0", "0", "A", std::string(c.length, 'K'), "C", "D", "E", "F", "3"};
    std::string lf, crlf;
    for (const std::string& line : lines) {
      lf += line + "\n";
      crlf += line + "\r\n";
    }
    const std::string what = std::to_string(c.length) + " characters";
    expect_config(read_config_text(lf, ConfigSchema::standard), c.want, what + ", LF");
    expect_config(read_config_text(crlf, ConfigSchema::standard), c.want, what + ", CR LF");
  }
}

TEST(RunConfigSchema, LoneCrIsACharacter) {
  // "12\r5" is one number line: 12, the CR and the 5 end the number at the CR. A CR at the very
  // end of the file is a character too.
  expect_config(read_config_text("1\r5\n12\r5\nA\rB\n\r", ConfigSchema::standard),
                make_config(86400, 12, 0, bit('A') | bit('B'), 0, 0, 0, 0, 0, 0), "lone CR");
}

// ---------------------------------------------------------------- widths, TAB cut, trim, pieces

TEST(RunConfigLines, NumberLinesCountTenCharactersFlagLinesForty) {
  struct Case {
    const char* name;
    std::string text;
    RunConfig want;
  };
  // Thirty-nine blanks put the A of "AB" in column 40, the last one kept, and the B in column 41,
  // the first one dropped.
  const std::string blanks39(39, ' ');
  // The width is a limit on characters, not on digits or letters: leading zeros and blanks use it
  // up as well. What lies beyond it on the same physical line is thrown away and does not become
  // the next line, unlike the overflow of a 255-character piece.
  const std::vector<Case> cases = {
      // "000000001234" keeps "0000000012": level 12, not 1234 (which would give 89).
      {"level width 10", "1\n000000001234\n", make_config(86400, 12, 0, 0, 0, 0, 0, 0, 0, 0)},
      // Days "00000000015" keeps "0000000001": one day.
      {"days width 10", "00000000015\n", make_config(86400, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
      // Option value after nine blanks is inside the ten; after ten blanks it is not.
      {"option at column 10", "1\n2\n\n\n\n\n\n\n         3\n",
       make_config(86400, 2, 0, 0, 0, 0, 0, 0, 0, 3)},
      {"option at column 11", "1\n2\n\n\n\n\n\n\n          3\n",
       make_config(86400, 2, 0, 0, 0, 0, 0, 0, 0, 0)},
      // A flag letter at column 40 counts, one at column 41 does not.
      {"flag at column 40 and 41", "1\n2\n" + blanks39 + "AB\n",
       make_config(86400, 2, 0, bit('A'), 0, 0, 0, 0, 0, 0)},
      // 50 letters: 40 A's and then B to K; only the first 40 characters count.
      {"50 letters keep the first 40", "1\n2\n" + std::string(40, 'A') + "BCDEFGHIJK\n",
       make_config(86400, 2, 0, bit('A'), 0, 0, 0, 0, 0, 0)},
      // 12, a TAB and any text reads as 12.
      {"TAB cuts a number line", "1\n12\tand 45 more\n", make_config(86400, 12, 0, 0, 0, 0, 0, 0, 0, 0)},
      {"TAB cuts a flag line", "1\n2\nAB\tCD\n", make_config(86400, 2, 0, bit('A') | bit('B'), 0, 0, 0, 0, 0, 0)},
      {"leading TAB empties the line", "1\n\t50\n", make_config(86400, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
      {"leading blanks before a number", "  30\n  12  \n", make_config(2592000, 12, 0, 0, 0, 0, 0, 0, 0, 0)},
  };
  for (const auto& c : cases) expect_config(read_config_text(c.text, ConfigSchema::standard), c.want, c.name);
}

// Reading splits a physical line at 255 characters, long before the 10 or 40 that count are cut
// out. Each piece uses up one line of the schema, so an overlong line moves everything after it.
TEST(RunConfigLines, LongPhysicalLineCountsAsTwoLines) {
  // 257 characters and a line end: the first 255 characters are line 1 ("30xxxxxxxx" -> 30 days),
  // the rest ("12") is line 2, and the next physical line is flag set 1.
  const std::string line1 = "30" + std::string(253, 'x') + "12\n";
  // Three physical lines fill four fields here: the long one supplies both the days and the main
  // level, and A and B follow in flag sets 1 and 2.
  expect_config(read_config_text(line1 + "A\nB\n", ConfigSchema::standard),
                make_config(2592000, 12, 0, bit('A'), bit('B'), 0, 0, 0, 0, 0), "257-character line");

  // 254 characters and the line end are 255 in all: one line.
  const std::string line254 = "30" + std::string(252, 'x') + "\n";
  expect_config(read_config_text(line254 + "12\nA\n", ConfigSchema::standard),
                make_config(2592000, 12, 0, bit('A'), 0, 0, 0, 0, 0, 0), "254-character line");

  // A flag line of 600 letters makes three lines: flag sets 1, 2 and 3 (255, 255, 90 characters).
  const std::string flags = std::string(255, 'A') + std::string(255, 'B') + std::string(90, 'C') + "\n";
  // The D on the next physical line has to land in flag set 4, which proves that the 600 letters
  // used up exactly three lines.
  expect_config(read_config_text("1\n2\n" + flags + "D\n", ConfigSchema::standard),
                make_config(86400, 2, 0, bit('A'), bit('B'), bit('C'), bit('D'), 0, 0, 0), "600 letters");
}

TEST(RunConfigLines, ReadConfigLineKeepsWidthAndTrims) {
  const std::string text = std::string("12\tabc\n") + "  x  \r\n" + std::string(300, 'Q') + "\n" +
                           "tail \x01\x7f\n";
  // Seven reads meet four physical lines. The 300 Q's take two reads, which makes five, and the
  // last two reads find the end of the file.
  const std::vector<std::string> got = read_lines(text, {10, 40, 40, 40, 40, 40, 40});
  // Stops the test on a wrong count, because the indexes below would otherwise reach past the end
  // of the vector.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0], "12");
  // Blanks are trimmed at the end only. The leading ones stay and count towards the width.
  EXPECT_EQ(got[1], "  x");
  EXPECT_EQ(got[2], std::string(40, 'Q'));  // first 255-byte piece, kept 40
  EXPECT_EQ(got[3], std::string(40, 'Q'));  // the remaining 45 Q's and the line end
  EXPECT_EQ(got[4], "tail \x01\x7f");       // 0x7F is above 32 and stays, so the inner bytes stay too
  EXPECT_EQ(got[5], "");                    // end of file reads as an empty line
  EXPECT_EQ(got[6], "");
}

TEST(RunConfigLines, TrimText) {
  struct Case {
    std::string in, want;
  };
  // The text is cut at the first TAB, then bytes are peeled off the end while they are 32 or
  // lower, or 128 or higher. "ABC\x80\xFF\x20\x01" loses four bytes and stops at the C, while the
  // 0x80 inside "A\x80" "B" is kept because the B ends the peeling. That literal is in two parts
  // because B is a hex digit and would join the escape. The NUL case passes its length, as a plain
  // C string would end at the first NUL.
  const std::vector<Case> cases = {
      {"NAME  \r\n", "NAME"},
      {"A\tB", "A"},
      {"ABC\xE9", "ABC"},
      {"ABC\x80\xFF\x20\x01", "ABC"},
      {"  lead", "  lead"},
      {"  lead  ", "  lead"},
      {"\tX", ""},
      {"", ""},
      {"   ", ""},
      {"a b", "a b"},
      {"x!", "x!"},
      {"x\x7f", "x\x7f"},
      {"A\x80" "B", "A\x80" "B"},
      {"12\tabc  ", "12"},
      {std::string("ab\0\0", 4), "ab"},
      {"end\x0b\x0c", "end"},
  };
  for (const auto& c : cases) {
    // trim_text changes its argument in place, so it works on a copy and the message below can
    // still print the original input.
    std::string s = c.in;
    conv::trim_text(s);
    EXPECT_EQ(s, c.want) << "input of " << c.in.size() << " bytes: " << c.in;
  }
}

// ---------------------------------------------------------------- range checks

TEST(RunConfigChecks, DaysBecomeActiveLimit) {
  struct Case {
    const char* line;
    int32_t want;
  };
  // The largest whole number of days that fits in 32 bits is 24855, which gives 2147472000
  // seconds; 24856 would give 2147558400, above INT32_MAX. Larger inputs therefore stop at 24855
  // days, and zero, negative or unreadable ones become 0. "-999999999" and "9999999999" are
  // exactly ten characters long, so the line width does not shorten them.
  const std::vector<Case> cases = {
      {"30", 2592000},
      {"1", 86400},
      {"+7", 604800},
      {"30abc", 2592000},
      {" 30", 2592000},
      {"0", 0},
      {"-5", 0},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"-999999999", 0},
      {"24855", 24855 * 86400},
      {"24856", 24855 * 86400},
      {"49711", 24855 * 86400},  // would wrap to a small positive number in 32 bits
      {"99999", 24855 * 86400},
      {"9999999999", 24855 * 86400},
  };
  for (const auto& c : cases) {
    const RunConfig got = read_config_text(std::string(c.line) + "\n", ConfigSchema::standard);
    EXPECT_EQ(got.active_limit, c.want) << "days line \"" << c.line << "\"";
  }
}

// Levels below 0 become 0 and levels above 90 become 89, not 90, while 90 itself is kept. So 91
// ends up lower than 90 does.
TEST(RunConfigChecks, LevelsAreBroughtIntoRange) {
  struct Case {
    const char* line;
    int16_t want;
  };
  // 65536 and 70000 prove that the check runs on the full number before it is stored in 16 bits:
  // cut to 16 bits first, 65536 would turn into 0 and 70000 into 4464, instead of 89.
  const std::vector<Case> cases = {
      {"95", 89}, {"91", 89}, {"90", 90}, {"89", 89}, {"1", 1},     {"12", 12},   {"0", 0},
      {"-3", 0},  {"", 0},    {"xyz", 0}, {"5x", 5},  {"70000", 89}, {"65536", 89}, {"-70000", 0},
      {"9999999999", 89},
  };
  for (const auto& c : cases) {
    const RunConfig std_cfg = read_config_text(std::string("0\n") + c.line + "\n", ConfigSchema::standard);
    EXPECT_EQ(std_cfg.default_main_level, c.want) << "main level \"" << c.line << "\"";
    const RunConfig xfer_cfg =
        read_config_text(std::string("0\n1\n") + c.line + "\n", ConfigSchema::main_xfer);
    EXPECT_EQ(xfer_cfg.default_xfer_level, c.want) << "xfer level \"" << c.line << "\"";
    // The main level in front of it is a plain 1 and must stay so, whatever the xfer line is
    // corrected to.
    EXPECT_EQ(xfer_cfg.default_main_level, 1);
  }
}

// Unlike a level, an option value that is too high is not pulled down to the nearest limit: 6
// becomes 0, not 5.
TEST(RunConfigChecks, OptionValueIsZeroOutsideZeroToFive) {
  struct Case {
    const char* line;
    int16_t want;
  };
  // 65539 is 65536 + 3, so a check made after narrowing to 16 bits would accept it as 3. The
  // expected 0 requires the check to come first.
  const std::vector<Case> cases = {
      {"7", 0}, {"-1", 0}, {"65539", 0}, {"3", 3}, {"5", 5}, {"6", 0}, {"0", 0}, {"", 0}, {"1", 1},
  };
  for (const auto& c : cases) {
    // The option is the last line of each schema, so the number of lines in front differs: eight
    // for standard, seven for main_xfer and two for short_form. The empty lines stand for flag
    // lines without letters.
    EXPECT_EQ(read_config_text(std::string("0\n0\n\n\n\n\n\n\n") + c.line + "\n", ConfigSchema::standard)
                  .option_value,
              c.want)
        << "standard option \"" << c.line << "\"";
    EXPECT_EQ(read_config_text(std::string("0\n0\n0\n\n\n\n\n") + c.line + "\n", ConfigSchema::main_xfer)
                  .option_value,
              c.want)
        << "main_xfer option \"" << c.line << "\"";
    EXPECT_EQ(read_config_text(std::string("0\n0\n") + c.line + "\n", ConfigSchema::short_form).option_value,
              c.want)
        << "short option \"" << c.line << "\"";
  }
}

// Calls the helpers directly, without the file reader, so the inputs may be longer than ten
// characters and may hold a TAB that trim_text would have cut at.
TEST(RunConfigChecks, NumberHelpers) {
  struct Parse {
    std::string text;
    int32_t want;
  };
  // Leading white space is skipped, one sign may follow, and then digits are taken up to the first
  // other character. A digit must come right after the sign, so "- 4" is 0. Numbers too large for
  // 32 bits stop at INT32_MAX or INT32_MIN instead of wrapping.
  const std::vector<Parse> parses = {
      {"42", 42},          {"  42", 42},        {"\t\n 42", 42},     {"+42", 42},
      {"-42", -42},        {"42abc", 42},       {"abc", 0},          {"", 0},
      {"-", 0},            {"+", 0},            {"- 4", 0},          {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},                {"99999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},               {"-99999999999", INT32_MIN},
      {"007", 7},
  };
  for (const auto& p : parses) EXPECT_EQ(conv::parse_config_number(p.text), p.want) << "\"" << p.text << "\"";

  // Each range check with its inputs and results.
  struct Check {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything. Each of
    // them returns its result as int32_t, which gives all the checks one signature.
    int32_t (*check)(int32_t);
    std::vector<std::pair<int32_t, int32_t>> cases;
  };
  // The extremes matter most here: INT32_MAX days must be limited before the multiplication by
  // 86400, which would overflow, and INT32_MIN must come out as 0.
  const std::vector<Check> checks = {
      {"days_to_active_limit",
       [](int32_t v) -> int32_t { return conv::days_to_active_limit(v); },
       {{30, 2592000}, {0, 0}, {-5, 0}, {INT32_MIN, 0}, {24855, 2147472000}, {24856, 2147472000},
        {INT32_MAX, 2147472000}}},
      {"clamp_level",
       [](int32_t v) -> int32_t { return conv::clamp_level(v); },
       {{95, 89}, {91, 89}, {90, 90}, {-3, 0}, {70000, 89}, {65536, 89}, {-70000, 0}, {INT32_MIN, 0},
        {0, 0}, {45, 45}}},
      {"clamp_option_value",
       [](int32_t v) -> int32_t { return conv::clamp_option_value(v); },
       {{7, 0}, {-1, 0}, {65539, 0}, {3, 3}, {5, 5}, {6, 0}, {0, 0}}},
  };
  for (const auto& c : checks) {
    for (const auto& [in, want] : c.cases) EXPECT_EQ(c.check(in), want) << c.name << "(" << in << ")";
  }
}

// ---------------------------------------------------------------- flag lines

TEST(RunConfigFlags, LettersToFlags) {
  struct Case {
    std::string text;
    FlagSet want;
  };
  // Small and capital letters set the same flag, repeats change nothing, and digits, blanks and
  // punctuation are skipped. The bytes 0xC1, 0xE1 and 0xE9 are 'A', 'a' and 'i' with the top bit
  // added, and they must not count as letters.
  const std::vector<Case> cases = {
      {"abz", bit('A') | bit('B') | bit('Z')},
      {"A B, x", bit('A') | bit('B') | bit('X')},
      {"0123456789", 0},
      {"", 0},
      {"AAaa", bit('A')},
      {"zZz", bit('Z')},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", conv::kAllFlags},
      {"abcdefghijklmnopqrstuvwxyz", conv::kAllFlags},
      {"@[`{", 0},  // the neighbours of the letter ranges
      {"\xC1\xE1\xE9", 0},
      {"-*&!", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::letters_to_flags(c.text), c.want) << "\"" << c.text << "\"";
}

// Repeats part of the letter cases through the whole path of line reading, trimming and
// assignment. All 26 letters fit within the 40 characters of a flag line.
TEST(RunConfigFlags, FlagLinesThroughTheFile) {
  struct Case {
    const char* line;
    FlagSet want;
  };
  const std::vector<Case> cases = {
      {"abz", bit('A') | bit('B') | bit('Z')},
      {"A B, x", bit('A') | bit('B') | bit('X')},
      {"12345", 0},
      {"", 0},
      {"QqQ q", bit('Q')},
      {"abcdefghijklmnopqrstuvwxyz", conv::kAllFlags},
  };
  for (const auto& c : cases) {
    // The same text on every flag line of the standard schema.
    std::string text = "0\n0\n";
    // Six lines, one each for flag sets 1 to 4, the exemptions and the restrictions. The option
    // line is left out and reads as empty.
    for (int i = 0; i < 6; ++i) text += std::string(c.line) + "\n";
    const RunConfig got = read_config_text(text, ConfigSchema::standard);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(got.flag_set1, c.want);
    EXPECT_EQ(got.flag_set2, c.want);
    EXPECT_EQ(got.flag_set3, c.want);
    EXPECT_EQ(got.flag_set4, c.want);
    EXPECT_EQ(got.default_exemptions, c.want);
    EXPECT_EQ(got.default_restrictions, c.want);
  }
}

// The text is always 26 columns wide, one for each letter, with a blank where the flag is off. A
// and C give "A C" and 23 blanks. An empty set gives 26 blanks here; the word None comes from the
// defaults screen.
TEST(RunConfigFlags, FlagsToLetters) {
  struct Case {
    FlagSet flags;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, std::string(26, ' ')},
      {bit('A') | bit('C'), "A C" + std::string(23, ' ')},
      {bit('A') | bit('B') | bit('Z'), "AB" + std::string(23, ' ') + "Z"},
      {bit('M'), std::string(12, ' ') + "M" + std::string(13, ' ')},
      {conv::kAllFlags, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::flags_to_letters(c.flags), c.want) << std::hex << c.flags;
}

// ---------------------------------------------------------------- loading by program name

// TESTPROG with its configuration read by the schema.
conv::ConverterProfile load_profile(ConfigSchema schema) {
  // The program name also decides the file to be read: TESTPROG leads to TESTPROG.CFG.
  conv::ConverterProfile profile;
  profile.program_name = "TESTPROG";
  profile.title = "Test";
  profile.config_schema = schema;
  return profile;
}

TEST(RunConfigLoad, OpensProgramNameDotCfgInTheCurrentDirectory) {
  support::ScratchDir dir;
  // Locals are destroyed in reverse order, so the guard ends before the scratch directory object
  // does. Keep it declared second.
  unit::CwdGuard cwd(dir.path());
  const conv::ConverterProfile profile = load_profile(ConfigSchema::standard);

  // A missing file gives an empty optional and not a RunConfig of zeros, so the caller can tell it
  // from a file that holds nothing.
  EXPECT_FALSE(conv::load_run_config(profile).has_value());

  support::write_file(dir.file("TESTPROG.CFG"), "30\r\n95\r\nabz\r\n\r\n\r\n\r\n\r\n\r\n7\r\n");
  const auto config = conv::load_run_config(profile);
  // Must be an ASSERT, because the next statement dereferences the optional.
  ASSERT_TRUE(config.has_value());
  expect_config(*config, make_config(2592000, 89, 0, bit('A') | bit('B') | bit('Z'), 0, 0, 0, 0, 0, 0),
                "TESTPROG.CFG");
}

TEST(RunConfigLoad, DirectoryOfThatNameIsNotReadable) {
  // A directory named TESTPROG.CFG opens on some hosts but reads nothing: no configuration, so
  // the driver reports the file and ends instead of running with empty values.
  support::ScratchDir dir;
  unit::CwdGuard cwd(dir.path());
  // If the directory could not be created, the load below would fail merely because nothing is
  // there, and the test would pass for the wrong reason.
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("TESTPROG.CFG")));
  EXPECT_FALSE(conv::load_run_config(load_profile(ConfigSchema::standard)).has_value());
}

TEST(RunConfigLoad, FileNameMatchesWithoutRegardToCase) {
  support::ScratchDir dir;
  unit::CwdGuard cwd(dir.path());
  const conv::ConverterProfile profile = load_profile(ConfigSchema::short_form);
  // The program name is in capitals and the file name in small letters. On a file system that
  // ignores case a plain open would find it anyway, so the test proves most on hosts where case
  // counts.
  support::write_file(dir.file("testprog.cfg"), "2\n5\n4\n");
  const auto config = conv::load_run_config(profile);
  ASSERT_TRUE(config.has_value());
  expect_config(*config, make_config(2 * 86400, 5, 0, 0, 0, 0, 0, 0, 0, 4), "testprog.cfg");
}

// A .CFG that opens but cannot be read (here a directory of that name, which the C library opens
// for reading and then fails to read) is no configuration: reading it as empty lines would run
// the conversion with every default at 0.
// ---------------------------------------------------------------- the defaults screen

const std::string kNone = std::string(22, ' ') + "None";
// Begins with a line break, which leaves an empty line after the last value, and ends without one,
// so the cursor stays behind the text.
const char* const kPrompt = "\r\nIf these are correct, press [ENTER] otherwise hit [Ctrl-C]";

// A wording is the text shown in place of the number when that level is 0. A null pointer means
// that there is none and the 0 itself is shown.
conv::ConverterProfile screen_profile(ConfigSchema schema, const char* main_wording = nullptr,
                                      const char* xfer_wording = nullptr) {
  conv::ConverterProfile p;
  p.program_name = "MORVATH";
  p.title = "UltraBBS 2.xx to Raradedede User File Converter";
  p.config_schema = schema;
  p.main_level_wording = main_wording;
  p.xfer_level_wording = xfer_wording;
  return p;
}

std::string screen_head() {
  // The file name in the heading is the program name with .CFG added. The blank after the colon
  // belongs to the expected text, which is compared byte for byte.
  return "\r\nUltraBBS 2.xx to Raradedede User File Converter\r\n\r\n"
         "Defaults from MORVATH.CFG file: \r\n\r\n";
}

// With nothing configured, an active limit of 0 reads as ALL, the level as 0, and each empty flag
// set as None pushed right to fill the same 26 columns as the letters. The option value has no
// line on the screen.
TEST(DefaultsScreen, StandardSchemaAllEmpty) {
  const std::string want = screen_head() +
                           "    Users to Import     : ALL\r\n"
                           "    Default Main Level  : 0\r\n"
                           "    Default Flag Set 1  : " + kNone + "\r\n"
                           "    Default Flag Set 2  : " + kNone + "\r\n"
                           "    Default Flag Set 3  : " + kNone + "\r\n"
                           "    Default Flag Set 4  : " + kNone + "\r\n"
                           "    Default Exemptions  : " + kNone + "\r\n"
                           "    Default Restrictions: " + kNone + "\r\n" +
                           kPrompt;
  EXPECT_EQ(conv::defaults_screen_text(screen_profile(ConfigSchema::standard), RunConfig{}), want);
}

TEST(DefaultsScreen, TitleWithASingleLineBreak) {
  conv::ConverterProfile profile = screen_profile(ConfigSchema::short_form);
  // Drops the empty line between the title and the "Defaults from" line. The expected text is
  // spelled out below because screen_head() contains that empty line.
  profile.defaults_title_single_break = true;
  const std::string want = "\r\nUltraBBS 2.xx to Raradedede User File Converter\r\n"
                           "Defaults from MORVATH.CFG file: \r\n\r\n"
                           "    Users to Import     : ALL\r\n"
                           "    Default Main Level  : 0\r\n" + std::string(kPrompt);
  EXPECT_EQ(conv::defaults_screen_text(profile, RunConfig{}), want);
}

TEST(DefaultsScreen, StandardSchemaWithValues) {
  // Flag set 4 is left at 0 between filled ones, so None has to be chosen for each set separately.
  // The option value 3 must not appear anywhere in the text.
  const RunConfig config = make_config(30 * 86400, 89, 0, bit('A') | bit('C'), conv::kAllFlags,
                                       bit('A') | bit('B') | bit('Z'), 0, bit('M'), bit('Z'), 3);
  const std::string want = screen_head() +
                           "    Users to Import     : Those active within the last 30 days\r\n"
                           "    Default Main Level  : 89\r\n"
                           "    Default Flag Set 1  : A C" + std::string(23, ' ') + "\r\n"
                           "    Default Flag Set 2  : ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"
                           "    Default Flag Set 3  : AB" + std::string(23, ' ') + "Z\r\n"
                           "    Default Flag Set 4  : " + kNone + "\r\n"
                           "    Default Exemptions  : " + std::string(12, ' ') + "M" + std::string(13, ' ') + "\r\n"
                           "    Default Restrictions: " + std::string(25, ' ') + "Z\r\n" +
                           kPrompt;
  EXPECT_EQ(conv::defaults_screen_text(screen_profile(ConfigSchema::standard), config), want);
}

// The wording replaces the number under two conditions together: the level is 0 and a wording
// exists. A level of 50 is shown as 50 even when there is a wording.
TEST(DefaultsScreen, MainLevelWording) {
  struct Case {
    const char* name;
    const char* wording;
    int16_t level;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"wording for 0", "Use PCBoard Level", 0, "Use PCBoard Level"},
      {"number when not 0", "Use PCBoard Level", 50, "50"},
      {"0 without wording", nullptr, 0, "0"},
      {"90 stays 90", nullptr, 90, "90"},
  };
  for (const auto& c : cases) {
    RunConfig config;
    // Set directly, so it does not pass through the range check of the file reader.
    config.default_main_level = c.level;
    const std::string want = screen_head() +
                             "    Users to Import     : ALL\r\n"
                             "    Default Main Level  : " + c.shown + "\r\n" + kPrompt;
    EXPECT_EQ(conv::defaults_screen_text(screen_profile(ConfigSchema::short_form, c.wording), config), want)
        << c.name;
  }
}

// The two levels choose between wording and number independently, as the case with just an xfer
// wording shows. Under this schema flag_set1 appears as Main Flags and flag_set2 as Xfer Flags,
// and sets 3 and 4 have no line.
TEST(DefaultsScreen, MainXferSchema) {
  struct Case {
    const char* name;
    const char* main_wording;
    const char* xfer_wording;
    int16_t main, xfer;
    std::string main_shown, xfer_shown;
  };
  const std::vector<Case> cases = {
      {"both wordings", "Use Source Level", "Same as Main Level", 0, 0, "Use Source Level", "Same as Main Level"},
      {"numbers win over wordings", "Use Source Level", "Same as Main Level", 20, 30, "20", "30"},
      {"no wordings", nullptr, nullptr, 0, 0, "0", "0"},
      {"only an xfer wording", nullptr, "Same as Main Level", 0, 0, "0", "Same as Main Level"},
  };
  for (const auto& c : cases) {
    // One day is used on purpose: the screen has no singular and says "1 days". The lone B must
    // appear in the second of the 26 columns, after one blank and before 24 more.
    RunConfig config = make_config(86400, c.main, c.xfer, bit('B'), 0, 0, 0, 0, conv::kAllFlags, 2);
    const std::string want = screen_head() +
                             "    Users to Import     : Those active within the last 1 days\r\n"
                             "    Default Main Level  : " + c.main_shown + "\r\n"
                             "    Default Xfer Level  : " + c.xfer_shown + "\r\n"
                             "    Default Main Flags  :  B" + std::string(24, ' ') + "\r\n"
                             "    Default Xfer Flags  : " + kNone + "\r\n"
                             "    Default Exemptions  : " + kNone + "\r\n"
                             "    Default Restrictions: ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n" +
                             kPrompt;
    EXPECT_EQ(conv::defaults_screen_text(screen_profile(ConfigSchema::main_xfer, c.main_wording, c.xfer_wording),
                                         config),
              want)
        << c.name;
  }
}

TEST(DefaultsScreen, ShortSchemaHasNoFlagOrXferLines) {
  // The option value 3 and the xfer wording passed below both have no place on this screen, so
  // neither may leave a trace in the text.
  RunConfig config = make_config(2592000, 12, 0, 0, 0, 0, 0, 0, 0, 3);
  const std::string want = screen_head() +
                           "    Users to Import     : Those active within the last 30 days\r\n"
                           "    Default Main Level  : 12\r\n" + kPrompt;
  EXPECT_EQ(conv::defaults_screen_text(screen_profile(ConfigSchema::short_form, nullptr, "Same as Main Level"),
                                       config),
            want);
}

TEST(DefaultsScreen, StandardSchemaIgnoresTheXferWording) {
  // Looks for the missing pieces instead of comparing the whole screen: npos means that the text
  // was not found, which is the wanted result here.
  const std::string text =
      conv::defaults_screen_text(screen_profile(ConfigSchema::standard, nullptr, "Same as Main Level"), RunConfig{});
  EXPECT_EQ(text.find("Xfer"), std::string::npos);
  EXPECT_EQ(text.find("Same as Main Level"), std::string::npos);
}

TEST(DefaultsScreen, DaysAreTheLimitDividedByADay) {
  struct Case {
    int32_t active_limit;
    std::string shown;
  };
  // The division drops the remainder: 100000 / 86400 is 1 with 13600 seconds left over, so it
  // shows 1 day. The last case is the largest limit that days_to_active_limit returns, and it must
  // come back as 24855.
  const std::vector<Case> cases = {
      {0, "ALL"},
      {86400, "Those active within the last 1 days"},
      {100000, "Those active within the last 1 days"},
      {2592000, "Those active within the last 30 days"},
      {2147472000, "Those active within the last 24855 days"},
  };
  for (const auto& c : cases) {
    RunConfig config;
    config.active_limit = c.active_limit;
    const std::string text = conv::defaults_screen_text(screen_profile(ConfigSchema::short_form), config);
    // The search text includes the label and the line end, so a part of a longer number or
    // sentence cannot match.
    EXPECT_NE(text.find("    Users to Import     : " + c.shown + "\r\n"), std::string::npos)
        << c.active_limit << "\n" << text;
  }
}

TEST(DefaultsScreen, CorrectedValuesFromTheFileAreShown) {
  // Days -5, level -3 with a wording, and level 95 without one.
  const RunConfig low = read_config_text("-5\n-3\n7\n", ConfigSchema::short_form);
  EXPECT_EQ(conv::defaults_screen_text(screen_profile(ConfigSchema::short_form, "Use Source Level"), low),
            screen_head() + "    Users to Import     : ALL\r\n    Default Main Level  : Use Source Level\r\n" +
                kPrompt);
  // The 95 is already 89 in the RunConfig, so the operator sees the corrected level and not the
  // one in the file.
  const RunConfig high = read_config_text("30\n95\n3\n", ConfigSchema::short_form);
  EXPECT_EQ(conv::defaults_screen_text(screen_profile(ConfigSchema::short_form), high),
            screen_head() +
                "    Users to Import     : Those active within the last 30 days\r\n"
                "    Default Main Level  : 89\r\n" +
                kPrompt);
}

}  // namespace

// ---------------------------------------------------------------- warnings before the prompt

TEST(RunConfigWarnings, WhatTheOperatorIsToldOfTheFile) {
  struct Case {
    const char* what;
    ConfigSchema schema;
    std::string file;
    // The messages in the order they are expected: by line of the file, and within one line first
    // the length of the line, then the width, then the value.
    std::vector<std::string> want;
  };
  const std::string l = " of TESTPROG.CFG";
  const std::vector<Case> cases = {
      {"a clean file", ConfigSchema::standard, "30\r\n50\r\nABC\r\nA B, x\r\n\r\n\r\n\r\n\r\n1\r\n", {}},
      {"comments after TABs", ConfigSchema::standard,
       "30\tdays\r\n50\tlevel\r\nABC\tflag set one\r\n\r\n\r\n\r\n\r\n\r\n1\toption\r\n", {}},
      {"a short file", ConfigSchema::standard, "0\n", {}},
      {"a level line that is no number", ConfigSchema::short_form, "0\nabc\n1\n",
       {"line 2" + l + " (\"abc\") is not a number: read as 0, shown as \"Use Test Level\""}},
      {"days that are no number", ConfigSchema::short_form, "thirty\n5\n1\n",
       {"line 1" + l + " (\"thirty\") is not a number: read as 0, every user is imported (ALL)"}},
      {"a letter O for a zero", ConfigSchema::short_form, "3O\n5\n1\n",
       {"line 1" + l + " (\"3O\") is read as 3: what follows the digits does not count"}},
      {"level 90 is written as 89", ConfigSchema::short_form, "0\n90\n1\n",
       {"line 2" + l + " (\"90\"): the screen shows 90, but every user but the system operator is "
                       "written with 89"}},
      {"a level above 90", ConfigSchema::main_xfer, "0\n95\n-3\n\n\n\n\n\n",
       {"line 2" + l + " (\"95\"): a level above 90 is written as 89",
        "line 3" + l + " (\"-3\"): a level below 0 is read as 0"}},
      {"an option value out of range", ConfigSchema::short_form, "0\n5\n7\n",
       {"line 3" + l + " (\"7\"): an option value outside 0 to 5 is read as 0"}},
      {"more days than fit", ConfigSchema::short_form, "99999\n5\n1\n",
       {"line 1" + l + " (\"99999\"): more days than 24855 count as 24855"}},
      {"a comment after blanks, its TAB lost", ConfigSchema::standard,
       "0\n0\nABC    flag set one\n\n\n\n\n\n0\n",
       {"line 3" + l + " (\"ABC    flag set one\") is read as the flags ABCEFGLNOST: the comment "
                       "must follow a TAB"}},
      {"a number line too long", ConfigSchema::short_form, "30 days of inactivity\n5\n1\n",
       {"line 1" + l + " holds 21 characters before its end or TAB; only the first 10 count "
                       "(\"30 days of\"): a comment must follow a TAB"}},
      {"a flag line of 50 letters", ConfigSchema::standard,
       "0\n0\n" + std::string(50, 'A') + "\n\n\n\n\n\n0\n",
       {"line 3" + l + " holds 50 characters before its end or TAB; only the first 40 count (\"" +
        std::string(40, 'A') + "\"): a comment must follow a TAB"}},
      {"a line of more than 255 characters", ConfigSchema::short_form,
       "0\n" + std::string(300, '5') + "\n1\n",
       {"line 2" + l + " is longer than 255 characters: the rest is read as the next line, and "
                       "every line after it moves down by one",
        "line 2" + l + " holds 255 characters before its end or TAB; only the first 10 count "
                       "(\"5555555555\"): a comment must follow a TAB",
        "line 2" + l + " (\"5555555555\"): a level above 90 is written as 89",
        "line 3" + l + " holds 45 characters before its end or TAB; only the first 10 count "
                       "(\"5555555555\"): a comment must follow a TAB",
        "line 3" + l + " (\"5555555555\"): an option value outside 0 to 5 is read as 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Created inside the loop, so each case starts in an empty directory with just its own file.
    support::ScratchDir dir;
    unit::CwdGuard cwd(dir.path());
    conv::ConverterProfile profile = load_profile(c.schema);
    // Quoted in the warning for a level line that is no number, since such a line reads as 0 and
    // the screen would then show this wording.
    profile.main_level_wording = "Use Test Level";
    support::write_file(dir.file("TESTPROG.CFG"), c.file);
    const auto before = conv::load_run_config(profile);
    // The whole list is compared, so a surplus message, a missing one or a different order fails
    // the case. An empty list is what a file without complaints must give.
    EXPECT_EQ(conv::config_warnings(profile), c.want);
    // Reading for the warnings changes nothing of what the run reads.
    ASSERT_TRUE(before.has_value());
    expect_config(*conv::load_run_config(profile), *before, c.what);
  }
}

TEST(RunConfigWarnings, NoneWithoutAFileAndNoLevel90NoteWhenTheLevelIsStoredAsGiven) {
  support::ScratchDir dir;
  unit::CwdGuard cwd(dir.path());
  conv::ConverterProfile profile = load_profile(ConfigSchema::short_form);
  // No file means no warnings. The missing file itself is reported through the empty optional of
  // load_run_config.
  EXPECT_TRUE(conv::config_warnings(profile).empty());
  support::write_file(dir.file("TESTPROG.CFG"), "0\n90\n1\n");
  // The same file draws the note about level 90 in the test above, where the rule is left as
  // load_profile builds it. With config_only the note must disappear, so the warnings depend on
  // the profile as well as on the file.
  profile.level_rule = conv::LevelRule::config_only;
  EXPECT_TRUE(conv::config_warnings(profile).empty());
}
