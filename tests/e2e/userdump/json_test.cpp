// USERDUMP --json: an array of one object per user, pure ASCII, every field of every record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/userdump/userdump_expected.h"
#include "e2e/userdump/userdump_support.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace userdump_test {
namespace {

// Checks the dump in two passes: first against values spelled out by hand, which cover part of the
// columns, then against whole objects computed by expected_fields. The first pass keeps an error
// in the computing helper from hiding the same error in the program.
TEST(UserdumpJson, IsAsciiAndParsesBackToTheStoredFields) {
  support::ScratchDir scratch;
  write_sample(scratch);
  const RunResult r = userdump(scratch.path(), {"--json", "DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);
  // The cast matters because char may be signed: byte 0x81 would then be negative and pass as less
  // than 0x80.
  for (std::size_t k = 0; k < r.out.size(); ++k) {
    ASSERT_LT(static_cast<uint8_t>(r.out[k]), 0x80) << "byte " << k << " is not ASCII";
  }
  // Code page 437 bytes 0x81 and 0xE1 are written as \u escapes of their characters.
  EXPECT_TRUE(contains(r.out, "J\\u00fcrgen M\\u00fcller \\u00df"));

  const json doc = json::parse(r.out);
  ASSERT_TRUE(doc.is_array());
  ASSERT_EQ(doc.size(), 3u);

  const json expected = json::parse(R"([
    {"index": 0, "sysop": true, "alias": "Sysop Sam", "real_name": "Samuel Stone",
     "handle": "Sam", "level": 99, "xfer_level": 99, "location": "Tampa, Fl",
     "last_on_date": "1996-04-12", "last_on": 829267200,
     "first_on_date": "1991-07-02", "first_on": 678412800,
     "logons": 4312, "uploads": 845, "downloads": 122,
     "flags1": 67108863, "flags1_letters": "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
     "flags2_letters": "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
     "flags3_letters": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "flags4_letters": "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
     "exemptions_letters": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "restrictions": 0,
     "restrictions_letters": "", "misc": 223504, "password": false, "name_entry": "Sysop Sam"},
    {"index": 1, "sysop": false, "alias": "Say \"Hi\", Bob\\",
     "real_name": "J\u00fcrgen M\u00fcller \u00df", "handle": "Tab\tMan",
     "level": 20, "xfer_level": 0, "location": "Line1\r\nLine2\u0001",
     "last_on_date": "1969-12-31", "last_on": 4294967295, "first_on_date": null,
     "first_on": 0, "logons": 12345, "uploads": -7, "downloads": 0,
     "flags1": 33554435, "flags1_letters": "ABZ", "flags2_letters": "", "flags3_letters": "Q",
     "flags4_letters": "", "exemptions_letters": "P", "restrictions_letters": "KX", "misc": 640},
    {"index": 2, "sysop": false, "alias": "Lee Chang", "real_name": "Lee Chang",
     "handle": "Lee Chan", "level": 89, "xfer_level": 5, "location": "",
     "last_on_date": "2001-09-09", "last_on": 1000000000,
     "first_on_date": "1992-12-01", "first_on": 723168000,
     "logons": 0, "uploads": 0, "downloads": 3,
     "flags1_letters": "", "flags2_letters": "", "flags3_letters": "", "flags4_letters": "",
     "exemptions_letters": "", "restrictions_letters": "", "misc": 0, "sex": " "}
  ])");
  const std::vector<ExpectedUser> users = sample_users();
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    for (const auto& item : expected[k].items()) {
      // This has to stop the test before the lookup below: operator[] on a const json object with
      // a missing key is undefined behaviour.
      ASSERT_TRUE(doc[k].contains(item.key())) << item.key();
      EXPECT_EQ(doc[k][item.key()], item.value()) << item.key();
    }
    // The alias stands for the NAME.DAT entry because write_sample fills that file from the
    // aliases. With passwords off, the password column is a boolean.
    const json want = expected_object(expected_fields(users[k], static_cast<int>(k),
                                                      users[k].alias, false));
    EXPECT_EQ(doc[k], want) << "\n got: " << doc[k].dump() << "\nwant: " << want.dump();
  }
  // The keys are the CSV header, in its order.
  std::vector<std::string> keys;
  // The plain json type keeps an object's keys sorted, so the text is parsed again into a type
  // that keeps them in the order written.
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(r.out);
  for (const auto& item : ordered[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, kFieldNames);
}

// Under the main-and-transfer layout flag sets 3 and 4 are all ETX: not used, not empty sets.
TEST(UserdumpJson, UnusedFlagSetsAreNull) {
  // The layout has to be set before standard_user reads the configuration. One record becomes the
  // system operator and one stays ordinary, so both kinds are checked for nulls.
  support::ExpectedConfig config;
  config.main_xfer = true;
  std::vector<ExpectedUser> users(2, support::standard_user(config));
  users[0].alias = "Ann";
  support::make_sysop(users[0]);
  users[1].alias = "Bo";
  users[1].flags1 = support::letters("C");
  support::ScratchDir scratch;
  write_output(scratch, support::user_dat_file(users), support::name_dat_file(aliases(users)));
  const RunResult r = userdump(scratch.path(), {"--json", "DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc.size(), 2u);
  for (const auto& u : doc) {
    EXPECT_TRUE(u["flags3"].is_null());
    EXPECT_TRUE(u["flags3_letters"].is_null());
    EXPECT_TRUE(u["flags4"].is_null());
    EXPECT_TRUE(u["flags4_letters"].is_null());
  }
  // C is the third letter, bit 2, so the number is 1 << 2 = 4. Set 2 is in use but empty, so it
  // gives 0 and an empty string where the unused sets give null.
  EXPECT_EQ(doc[1]["flags1"], 4);
  EXPECT_EQ(doc[1]["flags1_letters"], "C");
  EXPECT_EQ(doc[1]["flags2"], 0);
  EXPECT_EQ(doc[1]["flags2_letters"], "");
}

// With no records the program must still succeed and print a valid document, not empty output.
TEST(UserdumpJson, EmptyFilesGiveAnEmptyArray) {
  support::ScratchDir scratch;
  write_output(scratch, "", "");
  const RunResult j = userdump(scratch.path(), {"--json", "DODA"});
  EXPECT_EQ(j.exit_status, 0);
  EXPECT_EQ(json::parse(j.out), json::array());
}

}  // namespace
}  // namespace userdump_test
