// USERDUMP on what our own converters wrote: TALQUIN's result shown and checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "convcore/user_record.h"
#include "e2e/userdump/userdump_expected.h"
#include "e2e/userdump/userdump_support.h"
#include "fixture_builders/pcboard.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace userdump_test {
namespace {

// TALQUIN run in the scratch directory on `users` with TALQUIN.CFG `cfg`, Enter typed, writing
// into DODA/DATA/USER (made first) in the time zone UTC.
RunResult talquin_into_doda(const support::ScratchDir& scratch, const std::vector<fixtures::PcboardUser>& users,
                            const std::string& cfg) {
  // The program runs with the scratch directory as its working directory, so the user file, the
  // configuration and the DODA tree all have to be there before run_program is called. The caller
  // gets the result back unjudged and has to assert the exit status itself.
  fixtures::write_pcboard_users(scratch.file("USERS"), users);
  support::write_file(scratch.file("TALQUIN.CFG"), cfg);
  scratch.make_dir("DODA/DATA/USER");
  support::RunOptions options;
  // The tests compare the dates in the dump with literals such as 1993-12-05, so the zone is
  // pinned here and not left to the machine that runs them.
  options.env = {{"TZ", "UTC"}};
  return support::run_program("TALQUIN", scratch.path(), {"DODA"}, "\r", options);
}

TEST(UserdumpOnConverters, ShowsAndChecksWhatTalquinWrote) {
  support::ScratchDir scratch;
  fixtures::PcboardUser first;
  first.name = "JOHN Q SMITH";
  first.city = "TAMPA";
  first.last_on = "931205";
  first.security_level = 20;
  // 40000 lies above 32767, so a step that kept the count in a signed 16-bit number would show up
  // as -25536.
  first.logons = 40000;
  first.uploads = 3;
  first.downloads = 7;
  fixtures::PcboardUser second;
  second.name = "MARY JONES";
  second.city = "ORLANDO";
  second.last_on = "940115";
  // 200 is above the cap, so the 89 expected further down shows that the level was cut and not
  // copied.
  second.security_level = 200;
  second.logons = 12;
  second.flag98 = 'Y';
  // Standard layout: no limit, own levels, flag set 1 ABC, exemptions P, restrictions X.
  const RunResult conversion =
      talquin_into_doda(scratch, {first, second}, "0\r\n0\r\nABC\r\n\r\n\r\n\r\nP\r\nX\r\n1\r\n");
  // Fatal, because the dumps below read the files this run was to write.
  ASSERT_EQ(conversion.exit_status, 0) << support::describe(conversion);

  const RunResult check = userdump(scratch.path(), {"--check", "DODA"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  EXPECT_TRUE(contains(check.out, "OK")) << check.out;

  const RunResult r = userdump(scratch.path(), {"--json", "DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);
  const json doc = json::parse(r.out);
  // The size is asserted before any indexing, since operator[] on a const json array does not
  // check its range.
  ASSERT_EQ(doc.size(), 2u);
  // The first user is the system operator's account.
  EXPECT_EQ(doc[0]["sysop"], true);
  EXPECT_EQ(doc[0]["alias"], "John Q Smith");
  EXPECT_EQ(doc[0]["real_name"], "John Q Smith");
  // The handle is the first eight characters of "John Q Smith", the inner blanks counted.
  EXPECT_EQ(doc[0]["handle"], "John Q S");
  // The source level was 20: the first account gets 99 whatever its record says, and below it gets
  // all 26 letters where the configuration gives only ABC and P.
  EXPECT_EQ(doc[0]["level"], 99);
  EXPECT_EQ(doc[0]["xfer_level"], 99);
  EXPECT_EQ(doc[0]["location"], "Tampa");
  EXPECT_EQ(doc[0]["last_on_date"], "1993-12-05");
  // The fixture sets last_on alone, and the first-on date is expected to equal it.
  EXPECT_EQ(doc[0]["first_on_date"], "1993-12-05");
  EXPECT_EQ(doc[0]["logons"], 40000);
  EXPECT_EQ(doc[0]["uploads"], 3);
  EXPECT_EQ(doc[0]["downloads"], 7);
  EXPECT_EQ(doc[0]["flags1_letters"], "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(doc[0]["exemptions_letters"], "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(doc[0]["restrictions_letters"], "");
  EXPECT_EQ(doc[0]["misc"], 0x36910);
  // The second keeps its own level, capped at 89, and the configured flag sets.
  EXPECT_EQ(doc[1]["sysop"], false);
  EXPECT_EQ(doc[1]["alias"], "Mary Jones");
  EXPECT_EQ(doc[1]["level"], 89);
  EXPECT_EQ(doc[1]["xfer_level"], 0);
  EXPECT_EQ(doc[1]["location"], "Orlando");
  EXPECT_EQ(doc[1]["last_on_date"], "1994-01-15");
  EXPECT_EQ(doc[1]["logons"], 12);
  EXPECT_EQ(doc[1]["flags1_letters"], "ABC");
  EXPECT_EQ(doc[1]["flags2_letters"], "");
  EXPECT_EQ(doc[1]["exemptions_letters"], "P");
  EXPECT_EQ(doc[1]["restrictions_letters"], "X");
  // This differs from the first user's 0x36910 in the single bit 0x80.
  EXPECT_EQ(doc[1]["misc"], 0x36990);

  const RunResult table = userdump(scratch.path(), {"DODA"});
  ASSERT_EQ(table.exit_status, 0) << support::describe(table);
  // In the table a row starts with its index, and a star right after it marks the system operator;
  // other rows have a blank there.
  EXPECT_TRUE(contains(line_starting(table.out, "0*"), "John Q Smith"));
  EXPECT_TRUE(contains(line_starting(table.out, "1 "), "Mary Jones"));
}

// Source texts that hold an ETX byte: each is written up to its first ETX, then ETX fill, so the
// converted files pass --check, and the dump shows the texts as the board reads them.
TEST(UserdumpOnConverters, TextsHoldingEtxEndAtItAndPassTheCheck) {
  support::ScratchDir scratch;
  fixtures::PcboardUser first;
  first.name = "ANN\x03LEE";
  first.city = "TAM\x03PA";
  // The literal is split because C is a hex digit: written in one piece, the escape would run on
  // as \x03C and give the byte 0x3C. The names and the city need no split, as L, P and X are not
  // hex digits.
  first.password = "SE\x03" "CRET";
  // A text that starts with ETX has nothing before it, so this one counts as empty.
  first.user_comment = "\x03";
  first.last_on = "931205";
  fixtures::PcboardUser second;
  second.name = "MARY JONES\x03X";
  second.last_on = "940115";
  // The same nine configuration lines as in the test above, here with the six lines between the
  // leading zeros and the last one left blank.
  const RunResult conversion =
      talquin_into_doda(scratch, {first, second}, "0\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n");
  ASSERT_EQ(conversion.exit_status, 0) << support::describe(conversion);

  const RunResult check = userdump(scratch.path(), {"--check", "DODA"});
  EXPECT_EQ(check.exit_status, 0) << check.out;

  const std::string user_dat = support::read_file(scratch.file("DODA/DATA/USER/USER.DAT"));
  // The file is records only, with no header, so fixed offsets can be used below.
  ASSERT_EQ(user_dat.size(), 2 * conv::kUserRecordSize);
  // Each expected string fills its slot exactly: 3 letters and 22 fill bytes make the 25 of the
  // alias, 3 and 27 the 30 of the city, 2 and 6 the 8 of the password. Had LEE been left behind
  // the first ETX, the comparison would fail.
  EXPECT_EQ(user_dat.substr(0, 25), "Ann" + std::string(22, '\x03'));
  EXPECT_EQ(user_dat.substr(276, 30), "Tam" + std::string(27, '\x03'));
  EXPECT_EQ(user_dat.substr(318, 8), "SE" + std::string(6, '\x03'));
  // Offset 834 is byte 0 of the second record, so this is its alias.
  EXPECT_EQ(user_dat.substr(834, 25), "Mary Jones" + std::string(15, '\x03'));
  EXPECT_EQ(support::read_file(scratch.file("DODA/DATA/USER/NAME.DAT")),
            support::name_dat_file({"Ann", "Mary Jones"}));
}

// A converted result: every slot of every record TALQUIN wrote is in the CSV and the JSON with
// the value its bytes hold, read here from the file by the record layout.
TEST(UserdumpOnConverters, EverySlotOfWhatTalquinWroteIsInTheDump) {
  support::ScratchDir scratch;
  fixtures::PcboardUser first;
  first.name = "JOHN Q SMITH";
  first.city = "TAMPA";
  first.password = "SECRET";
  first.business_phone = "8135550100";
  first.home_phone = "8135550199";
  first.last_on = "931205";
  first.expiry = "991231";
  first.user_comment = "LIKES CHESS";
  first.sysop_comment = "KNOWN SINCE 1990";
  first.download_bytes = 123456.0;
  first.upload_bytes = 654321.0;
  first.security_level = 20;
  first.logons = 40000;
  fixtures::PcboardUser second;
  second.name = "MARY JONES";
  second.city = "ORLANDO";
  second.password = "PW";
  second.last_on = "940115";
  second.flag224 = 'Y';
  const RunResult conversion =
      talquin_into_doda(scratch, {first, second}, "0\r\n0\r\nABC\r\n\r\n\r\n\r\nP\r\nX\r\n3\r\n");
  ASSERT_EQ(conversion.exit_status, 0) << support::describe(conversion);

  const std::string user_dat = support::read_file(scratch.file("DODA/DATA/USER/USER.DAT"));
  const std::string name_dat = support::read_file(scratch.file("DODA/DATA/USER/NAME.DAT"));
  // With both sizes settled, the substr calls in the loop stay inside the files.
  ASSERT_EQ(user_dat.size(), 2 * kRecord);
  ASSERT_EQ(name_dat.size(), 2 * kEntry);
  // Without --passwords the password column says only whether one is set, and could not be
  // compared with the stored bytes.
  const RunResult j = userdump(scratch.path(), {"--json", "--passwords", "DODA"});
  ASSERT_EQ(j.exit_status, 0) << support::describe(j);
  const json doc = json::parse(j.out);
  const RunResult c = userdump(scratch.path(), {"--csv", "--passwords", "DODA"});
  ASSERT_EQ(c.exit_status, 0) << support::describe(c);
  const auto csv = parse_csv(c.out);
  ASSERT_EQ(doc.size(), 2u);
  ASSERT_EQ(csv.size(), 3u);

  // These three sets say how a slot's stored digits are read; a slot in none of them is compared
  // as text. A new numeric slot therefore has to be added to the right set.
  const std::set<std::string> hex = {"last_on", "first_on", "expire", "password_mod", "flags1",
                                     "flags2", "exemptions", "restrictions", "misc", "aux_code1",
                                     "aux_code2", "aux_word1", "aux_word2", "aux_word3",
                                     "aux_word4", "option_value", "flags3", "flags4"};
  const std::set<std::string> udec = {"upload_bytes", "download_bytes", "extra_number1",
                                      "extra_number3"};
  const std::set<std::string> dec = {"logons", "counter0", "counter1", "counter2", "counter3",
                                     "counter4", "counter5", "counter6", "counter7", "counter8",
                                     "counter9", "uploads", "downloads", "extra_number2",
                                     "level", "xfer_level", "rows"};
  // Only the fill at the end is removed; an ETX with other bytes after it would stay and make the
  // comparison fail.
  const auto strip = [](std::string text) {
    while (!text.empty() && text.back() == support::kEtx) text.pop_back();
    return text;
  };
  for (std::size_t r = 0; r < 2; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const auto fields = by_name(csv[0], csv[r + 1]);
    std::size_t slots_seen = 0;
    for (const support::UserDatSlot& slot : support::user_dat_slots()) {
      if (std::string(slot.name) == "CR LF") continue;
      std::string name = slot.name;  // "counters[3]" is the column counter3
      // The prefix "counters[" is nine characters long, so position 9 is the index. One digit is
      // taken, which is enough for counters 0 to 9.
      if (name.rfind("counters[", 0) == 0) name = "counter" + name.substr(9, 1);
      SCOPED_TRACE(name);
      ++slots_seen;
      const std::string stored = user_dat.substr(r * kRecord + slot.offset, slot.width);
      // Fatal, since looking up a missing key in a const json object is undefined.
      ASSERT_TRUE(doc[r].contains(name));
      if (name == "sex") {
        EXPECT_EQ(doc[r][name], stored);
        EXPECT_EQ(fields.at(name), stored);
      } else if (hex.count(name) || udec.count(name)) {
        // The base matters: the stored digits 10 mean 16 in a hex slot and 10 in a decimal one.
        // std::stoll throws on a text without digits, so an empty numeric slot also fails the
        // test.
        const int64_t value = std::stoll(strip(stored), nullptr, hex.count(name) ? 16 : 10);
        EXPECT_EQ(doc[r][name], value);
        EXPECT_EQ(fields.at(name), std::to_string(value));
      } else if (dec.count(name)) {
        const int64_t value = std::stoll(strip(stored));
        EXPECT_EQ(doc[r][name], value);
        EXPECT_EQ(fields.at(name), std::to_string(value));
      } else {
        // Stored bytes can be compared directly because the fixture's texts are plain ASCII; the
        // dump converts higher bytes from code page 437 to UTF-8.
        EXPECT_EQ(doc[r][name], strip(stored));
        EXPECT_EQ(fields.at(name), strip(stored));
      }
    }
    // The count keeps the loop honest: a layout table that lost slots would otherwise pass with
    // fewer comparisons.
    EXPECT_EQ(slots_seen, 60u);  // the record's 60 slots, the 14 line ends aside
    const std::string entry = strip(name_dat.substr(r * kEntry, 25));
    EXPECT_EQ(doc[r]["name_entry"], entry);
    EXPECT_EQ(fields.at("name_entry"), entry);
  }
  // What the conversion put there, in the dump's own terms.
  EXPECT_EQ(doc[0]["password"], "SECRET");
  EXPECT_EQ(doc[1]["password"], "PW");
  EXPECT_EQ(doc[0]["expire_date"], "1999-12-31");
  // The 3 is also the last line of this test's configuration, where the first test has 1.
  EXPECT_EQ(doc[0]["option_value"], 3);
  EXPECT_EQ(doc[1]["flags1_letters"], "ABC");
  EXPECT_EQ(doc[0]["name_entry"], "John Q Smith");
}

}  // namespace
}  // namespace userdump_test
