// The tools' text in the code page of a Windows console. Under Wine standard output is never a
// console, so the conversion is tested with the code page given; the pipe and file case (UTF-8,
// CR LF) is tested where the tools' text is written.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "convcore/platform.h"

namespace {

// "é ü £ €", then a letter no Western code page has (Cyrillic Pe), then a byte that is no UTF-8.
const std::string kLetters = "\xC3\xA9 \xC3\xBC \xC2\xA3 \xE2\x82\xAC \xD0\x9F";

TEST(ConsoleCodePage, WesternCodePages) {
  struct Case {
    unsigned code_page;
    std::string want;
  };
  const Case cases[] = {
      {437, "\x82 \x81 \x9C ? ?"},   // the OEM code page of US consoles: no euro sign
      {850, "\x82 \x81 \x9C ? ?"},   // Western Europe's OEM code page: no euro sign either
      {1252, "\xE9 \xFC \xA3 \x80 ?"},  // the ANSI code page, which has the euro sign at 0x80
  };
  for (const Case& c : cases) {
    EXPECT_EQ(conv::text_in_code_page(kLetters, c.code_page), c.want) << c.code_page;
    // Plain ASCII and the line ends stay as they are.
    EXPECT_EQ(conv::text_in_code_page("Jos\xC3\xA9 M\xC3\xBCller\r\nline two\r\n", c.code_page),
              "Jos" + c.want.substr(0, 1) + " M" + c.want.substr(2, 1) + "ller\r\nline two\r\n")
        << c.code_page;
  }
}

TEST(ConsoleCodePage, NoLookAlikes) {
  // Letters with a look-alike in code page 437 (A with macron, a full-width A) are no letters of
  // it: '?', not 'A'.
  EXPECT_EQ(conv::text_in_code_page("\xC4\x80\xEF\xBC\xA1", 437), "??");
  // A byte that is no UTF-8 is no letter either.
  EXPECT_EQ(conv::text_in_code_page("a\xFF" "b", 1252), "a?b");
}

TEST(ConsoleCodePage, UnicodeConsolesAndUnknownCodePages) {
  EXPECT_EQ(conv::text_in_code_page(kLetters, 65001), kLetters);
  EXPECT_EQ(conv::text_in_code_page(kLetters, 0), kLetters);
  EXPECT_EQ(conv::text_in_code_page(kLetters, 12345), kLetters);
  EXPECT_EQ(conv::text_in_code_page("", 437), "");
}

}  // namespace

#endif  // _WIN32
