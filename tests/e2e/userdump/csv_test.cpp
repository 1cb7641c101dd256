// USERDUMP --csv: RFC 4180, a header of the columns, every field of every record.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "convcore/user_record.h"
#include "e2e/userdump/userdump_expected.h"
#include "e2e/userdump/userdump_support.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace userdump_test {
namespace {

TEST(UserdumpCsv, ParsesBackToTheStoredFields) {
  support::ScratchDir scratch;
  write_sample(scratch);
  const RunResult r = userdump(scratch.path(), {"--csv", "DODA"});
  ASSERT_EQ(r.exit_status, 0) << support::describe(r);

  // Quotes doubled inside a quoted field; a field with CR LF quoted.
  EXPECT_TRUE(contains(r.out, "\"Say \"\"Hi\"\", Bob\\\""));
  // The line break inside the location is data, so it must not end the record; the count of four
  // records below depends on that.
  EXPECT_TRUE(contains(r.out, "\"Line1\r\nLine2\x01\""));

  const auto records = parse_csv(r.out);
  // The header and three users.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], kFieldNames);
  const std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Literals for chosen columns, worked out by hand. Letter sets are bit masks with A as bit 0:
  // 67108863 is 2^26 - 1, all letters, and 33554435 is 2^25 + 2 + 1, so Z, B and A. The time
  // 4294967295 is printed unsigned, while its date reads the same 32 bits as -1, one second before
  // 1970, hence 1969-12-31. A time of 0 has an empty date.
  const std::vector<std::map<std::string, std::string>> expected = {
      {{"index", "0"}, {"sysop", "true"}, {"alias", "Sysop Sam"}, {"real_name", "Samuel Stone"},
       {"handle", "Sam"}, {"level", "99"}, {"xfer_level", "99"}, {"location", "Tampa, Fl"},
       {"last_on_date", "1996-04-12"}, {"last_on", "829267200"},
       {"first_on_date", "1991-07-02"}, {"first_on", "678412800"}, {"logons", "4312"},
       {"uploads", "845"}, {"downloads", "122"}, {"flags1", "67108863"}, {"flags1_letters", all},
       {"flags2_letters", all}, {"flags3_letters", all}, {"flags4_letters", all},
       {"exemptions_letters", all}, {"restrictions", "0"}, {"restrictions_letters", ""},
       {"misc", "223504"}, {"password", "not set"}, {"name_entry", "Sysop Sam"}},
      {{"index", "1"}, {"sysop", "false"}, {"alias", "Say \"Hi\", Bob\\"},
       {"real_name", "J\u00fcrgen M\u00fcller \u00df"}, {"handle", "Tab\tMan"}, {"level", "20"},
       {"xfer_level", "0"}, {"location", "Line1\r\nLine2\x01"}, {"last_on_date", "1969-12-31"},
       {"last_on", "4294967295"}, {"password_mod", "4294967295"}, {"first_on_date", ""},
       {"first_on", "0"}, {"logons", "12345"}, {"uploads", "-7"}, {"downloads", "0"},
       {"flags1", "33554435"}, {"flags1_letters", "ABZ"}, {"flags2_letters", ""},
       {"flags3_letters", "Q"}, {"flags4_letters", ""}, {"exemptions_letters", "P"},
       {"restrictions_letters", "KX"}, {"misc", "640"}},
      {{"index", "2"}, {"sysop", "false"}, {"alias", "Lee Chang"}, {"real_name", "Lee Chang"},
       {"handle", "Lee Chan"}, {"level", "89"}, {"xfer_level", "5"}, {"location", ""},
       {"last_on_date", "2001-09-09"}, {"last_on", "1000000000"}, {"first_on_date", "1992-12-01"},
       {"first_on", "723168000"}, {"logons", "0"}, {"uploads", "0"}, {"downloads", "3"},
       {"flags1_letters", ""}, {"misc", "0"}, {"sex", " "}, {"aux_word1", "1"},
       {"letter_set1", "ABCDEFGINOPQRSTUXZ&*"}, {"name_entry", "Lee Chang"}},
  };
  // The users come in the order of the records, so index k means the same user here, in the
  // literals and, one row further down, in the CSV.
  const std::vector<ExpectedUser> users = sample_users();
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    const auto fields = by_name(records[0], records[k + 1]);
    // Columns that a map leaves out are not checked by this loop; the whole-row comparison below
    // covers them.
    for (const auto& [name, value] : expected[k]) EXPECT_EQ(fields.at(name), value) << name;
    // Every column, worked out from the stored values.
    const auto want = expected_fields(users[k], static_cast<int>(k), users[k].alias, false);
    // Comparing whole rows also checks the order and number of the columns, which a lookup by name
    // cannot see.
    EXPECT_EQ(records[k + 1], expected_row(want));
  }
}

// The columns are the layout table's slots, in its order, so a slot added to the table is
// dumped: every slot the writer lays out is a column, line ends aside.
TEST(UserdumpCsv, ColumnsAreTheSlotsOfTheWritersLayoutTable) {
  support::ScratchDir scratch;
  write_full_sample(scratch);
  const RunResult c = userdump(scratch.path(), {"--csv", "DODA"});
  ASSERT_EQ(c.exit_status, 0) << support::describe(c);
  const std::vector<std::string> header = parse_csv(c.out).at(0);
  std::vector<std::string> slot_columns;
  for (const std::string& name : header) {
    // These three columns belong to no slot of the user record.
    if (name == "index" || name == "sysop" || name == "name_entry") continue;
    // A second view follows its slot: flags1, flags1_letters; last_on, last_on_date.
    if (!slot_columns.empty() && (name == slot_columns.back() + "_letters" ||
                                  name == slot_columns.back() + "_date")) {
      // A view is skipped without being pushed, so back() is still its slot. Only a name built
      // from the slot just before it counts as a view: birth_date is kept as a slot of its own,
      // because no column named birth stands before it.
      continue;
    }
    slot_columns.push_back(name);
  }
  std::vector<std::string> layout_slots;
  for (const conv::SlotLayout& slot : conv::kUserSlots) {
    // Line ends take up room in the record but hold no value, so they have no column.
    if (slot.kind != conv::SlotKind::line_end) layout_slots.push_back(slot.name);
  }
  // Vectors compare element by element, so a slot that is missing, extra or out of order fails
  // here.
  EXPECT_EQ(slot_columns, layout_slots);
}

TEST(UserdumpCsv, EmptyFilesGiveTheHeaderOnly) {
  support::ScratchDir scratch;
  // Both files exist with zero bytes, which is a valid board without users and not an error: the
  // exit status is 0.
  write_output(scratch, "", "");
  const RunResult c = userdump(scratch.path(), {"--csv", "DODA"});
  EXPECT_EQ(c.exit_status, 0);
  const auto records = parse_csv(c.out);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], kFieldNames);
}

}  // namespace
}  // namespace userdump_test
