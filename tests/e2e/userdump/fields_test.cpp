// The fields of USERDUMP's views taken together: every slot in CSV and JSON alike, every byte
// value, and the password left out of every view unless it is asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/userdump/userdump_expected.h"
#include "e2e/userdump/userdump_support.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace userdump_test {
namespace {

// The dump of the full user, written out by hand from its slots.
const char* const kFullUserJson = R"({
  "index": 1, "sysop": false, "alias": "Ann Arbor", "real_name": "Annabel Arbuthnot",
  "handle": "AnnieA", "note": "Note text", "computer": "386SX/16",
  "comment": "Comment, with comma", "netmail": "1:234/56", "address": "1 Main St",
  "location": "Ames, Ia", "zipcode": "50010", "password": true, "phone": "515-555-0100",
  "birth_date": "02/29/60", "modem": "14400",
  "last_on": 794278800, "last_on_date": "1995-03-04",
  "first_on": 631238400, "first_on_date": "1990-01-02",
  "expire": 946598400, "expire_date": "1999-12-31",
  "password_mod": 770947200, "password_mod_date": "1994-06-07",
  "logons": 321, "counter0": 11, "counter1": 12, "counter2": 13, "counter3": 14,
  "counter4": 15, "counter5": 16, "counter6": 17, "counter7": 18, "counter8": 19,
  "counter9": 20, "upload_bytes": 4000000000, "uploads": 45, "download_bytes": 123456,
  "downloads": 67, "extra_number1": 89, "extra_number2": -5,
  "level": 42, "flags1": 33554433, "flags1_letters": "AZ", "xfer_level": 7,
  "flags2": 2, "flags2_letters": "B", "exemptions": 16, "exemptions_letters": "E",
  "restrictions": 131072, "restrictions_letters": "R",
  "rows": 24, "sex": "F", "misc": 2748, "aux_code1": 3, "aux_code2": 31, "aux_word1": 16,
  "aux_word2": 512, "aux_word3": 4095, "aux_word4": 0, "option_value": 5,
  "letter_set1": "XYZ", "letter_set2": "Q", "letter_set3": "", "letter_set4": "-",
  "extra_number3": 77, "flags3": 4, "flags3_letters": "C", "flags4": 8, "flags4_letters": "D",
  "aux_text1": "aux one", "aux_text2": "aux two", "name_entry": "Annabel Arbuthnot"
})";

TEST(UserdumpFields, EverySlotOfARecordBuiltFieldByFieldIsInCsvAndJson) {
  support::ScratchDir scratch;
  write_full_sample(scratch);
  const json want = json::parse(kFullUserJson);
  ASSERT_EQ(want.size(), kFieldNames.size());  // the hand-written object names every column

  const RunResult j = userdump(scratch.path(), {"--json", "DODA"});
  ASSERT_EQ(j.exit_status, 0) << support::describe(j);
  const json doc = json::parse(j.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[1], want) << "\n got: " << doc[1].dump() << "\nwant: " << want.dump();
  EXPECT_EQ(doc[1], expected_object(expected_fields(full_user(), 1, "Annabel Arbuthnot", false)));

  const RunResult c = userdump(scratch.path(), {"--csv", "DODA"});
  ASSERT_EQ(c.exit_status, 0) << support::describe(c);
  const auto records = parse_csv(c.out);
  ASSERT_EQ(records.size(), 3u);
  ASSERT_EQ(records[0], kFieldNames);
  const auto fields = by_name(records[0], records[2]);
  for (const auto& item : want.items()) {
    const json& value = item.value();
    std::string text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.is_boolean()) {
      text = item.key() == "password" ? (value.get<bool>() ? "set" : "not set")
                                      : (value.get<bool>() ? "true" : "false");
    } else {
      text = value.dump();
    }
    EXPECT_EQ(fields.at(item.key()), text) << item.key();
  }
  // The comma is quoted in the CSV text.
  EXPECT_TRUE(contains(c.out, ",\"Comment, with comma\","));
}

// Every byte value in a text slot, 0x80 to 0xFF included, gives valid JSON and CSV.
TEST(UserdumpFields, EveryByteValueGivesValidJsonAndCsv) {
  std::vector<ExpectedUser> users;
  std::vector<std::string> names;
  for (int start = 1; start < 256; start += 25) {
    ExpectedUser u = support::standard_user();
    for (int b = start; b < start + 25 && b < 256; ++b) {
      if (b != 0x03) u.alias += static_cast<char>(b);  // ETX is the fill, not text
    }
    u.real_name = u.alias;
    names.push_back(u.alias);
    users.push_back(u);
  }
  support::ScratchDir scratch;
  write_output(scratch, support::user_dat_file(users), support::name_dat_file(names));

  const RunResult j = userdump(scratch.path(), {"--json", "DODA"});
  ASSERT_EQ(j.exit_status, 0) << support::describe(j);
  json doc;
  ASSERT_NO_THROW(doc = json::parse(j.out)) << j.out;
  ASSERT_EQ(doc.size(), users.size());
  // Spot checks from code page 437: 0xB0 is a light shade, 0xFF a no-break space, 0x9B a cent.
  const std::string all = [&] {
    std::string s;
    for (const auto& u : doc) s += u["alias"].get<std::string>();
    return s;
  }();
  EXPECT_TRUE(contains(all, "\u2591"));
  EXPECT_TRUE(contains(all, "\u00a0"));
  EXPECT_TRUE(contains(all, "\u00a2"));
  EXPECT_TRUE(contains(all, "\""));  // 0x22 and 0x5C come back as themselves
  EXPECT_TRUE(contains(all, "\\"));

  const RunResult c = userdump(scratch.path(), {"--csv", "DODA"});
  ASSERT_EQ(c.exit_status, 0) << support::describe(c);
  const auto records = parse_csv(c.out);
  ASSERT_EQ(records.size(), users.size() + 1);
  for (std::size_t k = 1; k < records.size(); ++k) {
    ASSERT_EQ(records[k].size(), kFieldNames.size()) << "record " << k;
    EXPECT_EQ(records[k][2], doc[k - 1]["alias"].get<std::string>()) << "record " << k;
  }
}

TEST(UserdumpPasswords, LeftOutUnlessAskedFor) {
  support::ScratchDir scratch;
  std::vector<ExpectedUser> users = {support::standard_user(), support::standard_user(),
                                     support::standard_user()};
  users[0].alias = "Sysop";
  users[0].password = "TOPSECRT";
  support::make_sysop(users[0]);
  users[1].alias = "Has One";
  users[1].password = "hunter2";
  users[2].alias = "Has None";
  write_output(scratch, support::user_dat_file(users), support::name_dat_file(aliases(users)));

  // Without --passwords no output shows a password; the column says whether one is set.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"DODA"},
                                             {"--csv", "DODA"},
                                             {"--json", "DODA"},
                                             {"--check", "DODA"},
                                             {"--user", "0", "DODA"},
                                             {"--user", "1", "DODA"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = userdump(scratch.path(), args);
    EXPECT_EQ(r.exit_status, 0) << support::describe(r);
    EXPECT_FALSE(contains(r.out + r.err, "TOPSECRT")) << r.out;
    EXPECT_FALSE(contains(r.out + r.err, "hunter2")) << r.out;
  }
  const json doc = json::parse(userdump(scratch.path(), {"--json", "DODA"}).out);
  EXPECT_EQ(doc[0]["password"], true);
  EXPECT_EQ(doc[1]["password"], true);
  EXPECT_EQ(doc[2]["password"], false);
  const auto records = parse_csv(userdump(scratch.path(), {"--csv", "DODA"}).out);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(by_name(records[0], records[1]).at("password"), "set");
  EXPECT_EQ(by_name(records[0], records[2]).at("password"), "set");
  EXPECT_EQ(by_name(records[0], records[3]).at("password"), "not set");
  EXPECT_EQ(line_starting(userdump(scratch.path(), {"--user", "2", "DODA"}).out, "password "),
            "password              not set");

  // With --passwords every output that has the column shows the stored text.
  const json shown = json::parse(userdump(scratch.path(), {"--json", "--passwords", "DODA"}).out);
  EXPECT_EQ(shown[0]["password"], "TOPSECRT");
  EXPECT_EQ(shown[1]["password"], "hunter2");
  EXPECT_EQ(shown[2]["password"], "");
  const auto shown_csv = parse_csv(userdump(scratch.path(), {"--passwords", "--csv", "DODA"}).out);
  ASSERT_EQ(shown_csv.size(), 4u);
  EXPECT_EQ(by_name(shown_csv[0], shown_csv[2]).at("password"), "hunter2");
  EXPECT_EQ(by_name(shown_csv[0], shown_csv[3]).at("password"), "");
  EXPECT_EQ(line_starting(userdump(scratch.path(), {"--user", "1", "--passwords", "DODA"}).out,
                          "password "),
            "password              \"hunter2\"");
  // Everything else is the same with and without the option.
  json without = doc;
  for (auto& u : without) u.erase("password");
  json with = shown;
  for (auto& u : with) u.erase("password");
  EXPECT_EQ(with, without);

  // A fault in the password slot does not show the byte.
  std::string user_dat = support::user_dat_file(users);
  set_at(user_dat, 2, 318 + 3, "Z");  // no password: ETX, then a stray Z
  write_output(scratch, user_dat, support::name_dat_file(aliases(users)));
  const RunResult check = userdump(scratch.path(), {"--check", "DODA"});
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_TRUE(contains(check.out, "USER.DAT record 2, password (offset 318, file byte 1986): byte "
                                  "(not shown, a password) at position 3"))
      << check.out;
  EXPECT_FALSE(contains(check.out, "'Z'")) << check.out;
}

}  // namespace
}  // namespace userdump_test
