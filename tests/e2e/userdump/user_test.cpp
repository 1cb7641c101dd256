// USERDUMP --user N: every field of one record, one a line, as it reads on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/userdump/userdump_support.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace userdump_test {
namespace {

// Compares the complete output for a record whose slots are filled with distinct values, so a slot
// read from the wrong place or shown under the wrong name changes the text.
TEST(UserdumpUser, ShowsEverySlotOfOneRecordOneALine) {
  support::ScratchDir scratch;
  // Puts full_user at record 1, behind a system operator at record 0, so reading record 1 also
  // proves that the offset of a record is worked out from its number.
  write_full_sample(scratch);
  const RunResult r = userdump(scratch.path(), {"--user", "1", "DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);
  EXPECT_EQ(r.err, "");
  // Values start in column 23: the longest name, restrictions_letters, has 20 characters and two
  // spaces follow it. The password reads "set", not its text. letter_set3 and letter_set4 show why
  // texts are quoted, as an empty text and a single dash stay distinct.
  const std::string want =
      "index                 1\n"
      "sysop                 no\n"
      "alias                 \"Ann Arbor\"\n"
      "real_name             \"Annabel Arbuthnot\"\n"
      "handle                \"AnnieA\"\n"
      "note                  \"Note text\"\n"
      "computer              \"386SX/16\"\n"
      "comment               \"Comment, with comma\"\n"
      "netmail               \"1:234/56\"\n"
      "address               \"1 Main St\"\n"
      "location              \"Ames, Ia\"\n"
      "zipcode               \"50010\"\n"
      "password              set\n"
      "phone                 \"515-555-0100\"\n"
      "birth_date            \"02/29/60\"\n"
      "modem                 \"14400\"\n"
      "last_on               794278800 (hex 2f57bb90)\n"
      "last_on_date          1995-03-04\n"
      "first_on              631238400 (hex 259fef00)\n"
      "first_on_date         1990-01-02\n"
      "expire                946598400 (hex 386bf200)\n"
      "expire_date           1999-12-31\n"
      "password_mod          770947200 (hex 2df3b880)\n"
      "password_mod_date     1994-06-07\n"
      "logons                321\n"
      "counter0              11\n"
      "counter1              12\n"
      "counter2              13\n"
      "counter3              14\n"
      "counter4              15\n"
      "counter5              16\n"
      "counter6              17\n"
      "counter7              18\n"
      "counter8              19\n"
      "counter9              20\n"
      "upload_bytes          4000000000\n"
      "uploads               45\n"
      "download_bytes        123456\n"
      "downloads             67\n"
      "extra_number1         89\n"
      "extra_number2         -5\n"
      "level                 42\n"
      "flags1                33554433 (hex 2000001)\n"
      "flags1_letters        AZ\n"
      "xfer_level            7\n"
      "flags2                2 (hex 2)\n"
      "flags2_letters        B\n"
      "exemptions            16 (hex 10)\n"
      "exemptions_letters    E\n"
      "restrictions          131072 (hex 20000)\n"
      "restrictions_letters  R\n"
      "rows                  24\n"
      "sex                   \"F\"\n"
      "misc                  2748 (hex abc)\n"
      "aux_code1             3 (hex 3)\n"
      "aux_code2             31 (hex 1f)\n"
      "aux_word1             16 (hex 10)\n"
      "aux_word2             512 (hex 200)\n"
      "aux_word3             4095 (hex fff)\n"
      "aux_word4             0 (hex 0)\n"
      "option_value          5 (hex 5)\n"
      "letter_set1           \"XYZ\"\n"
      "letter_set2           \"Q\"\n"
      "letter_set3           \"\"\n"
      "letter_set4           \"-\"\n"
      "extra_number3         77\n"
      "flags3                4 (hex 4)\n"
      "flags3_letters        C\n"
      "flags4                8 (hex 8)\n"
      "flags4_letters        D\n"
      "aux_text1             \"aux one\"\n"
      "aux_text2             \"aux two\"\n"
      "name_entry            \"Annabel Arbuthnot\"\n";
  // An exact match: a changed space, label or line order fails, so a deliberate change of the
  // format has to be made in the text above too.
  EXPECT_EQ(r.out, want);
  // One line per column of the CSV, in its order.
  std::vector<std::string> names;
  // Cuts each line at its first space, which works because field names hold none. A line without a
  // space would be kept whole and then fail the comparison.
  for (const std::string& line : lines_of(r.out)) names.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(names, kFieldNames);

  // The system operator's record: the values of the first record; --user=N works too.
  const RunResult sysop = userdump(scratch.path(), {"--user=0", "DODA"});
  ASSERT_EQ(sysop.exit_status, 0) << support::describe(sysop);
  // An empty set of letters is shown as (none) and a time without a date as (no date), so no line
  // ends with a blank value.
  for (const char* line : {"sysop                 yes", "level                 99",
                           "flags1_letters        ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                           "restrictions          0 (hex 0)", "restrictions_letters  (none)",
                           "last_on_date          (no date)", "name_entry            \"Sy Sop\""}) {
    // The newline is part of the match, so the value must end there: a level of 990 would not pass
    // for 99.
    EXPECT_TRUE(contains(sysop.out, std::string(line) + "\n")) << line << " in:\n" << sysop.out;
  }
}

// Texts are shown in quotes with control bytes as '?'; an unused or damaged number says so; a
// record without a NAME.DAT entry says that.
TEST(UserdumpUser, ShowsUnusualValuesPlainly) {
  // This layout leaves flag sets 3 and 4 unused, which is where the (empty) lines below come from.
  support::ExpectedConfig config;
  config.main_xfer = true;
  std::vector<ExpectedUser> users(2, support::standard_user(config));
  users[0].alias = "Ann";
  support::make_sysop(users[0]);
  users[1].alias = "Esc\x1b[2JX";
  users[1].location = "Line1\r\nLine2";
  std::string user_dat = support::user_dat_file(users);
  // Two bytes are replaced in place and the file keeps its length, so the number slot is damaged
  // without moving the fields behind it.
  set_at(user_dat, 1, 388, "1x");  // logons "0" becomes "1x"
  support::ScratchDir scratch;
  write_output(scratch, user_dat, support::name_dat_file({"Ann"}));  // no entry for record 1
  const RunResult r = userdump(scratch.path(), {"--user", "1", "DODA"});
  EXPECT_EQ(r.exit_status, 1);  // the files are damaged: shown, and the faults on stderr
  // The fault names the file, the record and the field, so it can be found without the table.
  EXPECT_TRUE(contains(r.err, "USER.DAT record 1, logons")) << r.err;
  // A damaged number is shown with its stored text, and a control byte inside a text is replaced
  // while the characters around it stay: of the escape sequence only ESC turns into '?'.
  for (const char* line : {"alias                 \"Esc?[2JX\"",
                           "location              \"Line1??Line2\"",
                           "logons                (not a number: \"1x\")",
                           "flags3                (empty)", "flags3_letters        (empty)",
                           "flags4                (empty)",
                           "name_entry            (no NAME.DAT entry)"}) {
    EXPECT_TRUE(contains(r.out, std::string(line) + "\n")) << line << " in:\n" << r.out;
  }
  // A raw ESC or CR would act on the terminal instead of being shown, so neither may appear
  // anywhere in the output.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  // Damaged and unused fields keep their lines, so the count is the same as for a sound record.
  EXPECT_EQ(lines_of(r.out).size(), kFieldNames.size());
}

// A record number that cannot be shown must give exit status 1, nothing on standard output and a
// message that tells which numbers are valid.
TEST(UserdumpUser, RecordOutsideTheFileIsAClearError) {
  support::ScratchDir scratch;
  write_sample(scratch);  // 3 records
  // With 3 records, 3 is the first number past the end and -1 the first below it; -1 must be taken
  // as the value of --user and not as an option. The last number is larger than 64 bits can hold,
  // so it must not wrap round to a valid record, and just the end of its message is checked.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3", "record 3 is not in " + support::shown_path("DODA/DATA/USER/USER.DAT") +
                ": the file holds 3 records, numbered 0 to 2"},
      {"-1", "record -1 is not in " + support::shown_path("DODA/DATA/USER/USER.DAT") +
                 ": the file holds 3 records, numbered 0 to 2"},
      {"99999999999999999999", "the file holds 3 records, numbered 0 to 2"},
  };
  for (const auto& [number, message] : cases) {
    SCOPED_TRACE(number);
    const RunResult r = userdump(scratch.path(), {"--user", number, "DODA"});
    EXPECT_EQ(r.exit_status, 1);
    // Nothing may be printed before the number is checked, so a caller that reads the output does
    // not get part of a record.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, message)) << r.err;
  }

  // A short record at the end is not a record that can be shown.
  std::string user_dat = support::user_dat_file(sample_users());
  // Leaves two whole records and 100 bytes of the third, while NAME.DAT keeps three entries.
  // Number 2 then points at the short record, which must be refused and not be padded or read past
  // the end.
  user_dat.resize(2 * kRecord + 100);
  support::ScratchDir short_file;
  write_output(short_file, user_dat, support::name_dat_file(aliases(sample_users())));
  const RunResult r = userdump(short_file.path(), {"--user", "2", "DODA"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, "the file holds 2 records, numbered 0 to 1 (and a short record of "
                              "100 bytes, which cannot be shown)"))
      << r.err;

  support::ScratchDir empty;
  // With no records there is no valid range to name, so the message says that the file holds none
  // instead of giving "0 to" something.
  write_output(empty, "", "");
  const RunResult none = userdump(empty.path(), {"--user", "0", "DODA"});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_TRUE(contains(none.err, "record 0 is not in " +
                                     support::shown_path("DODA/DATA/USER/USER.DAT") +
                                     ": the file holds no records"))
      << none.err;
}

}  // namespace
}  // namespace userdump_test
