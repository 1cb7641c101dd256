// The columns of a USER.DAT record as the tools show and take them, and the record model read
// from a stored record. The image is written out from the record layout by the test support.
#include "user_columns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/user_dat.h"
#include "unit/unit_support.h"

namespace {

using user_columns::ColumnKind;
using user_columns::Value;

// The test support builds the image as a string, while read_record takes unsigned bytes.
std::vector<uint8_t> image_of(const support::ExpectedUser& user) {
  const std::string bytes = support::user_dat_image(user);
  return {bytes.begin(), bytes.end()};
}

// The values of a record run parallel to columns(), so the position of a column is the index of
// its value. The reference points into the record and must not outlive it.
const Value& value_of(const user_columns::Record& record, const char* name) {
  const user_columns::Column* column = user_columns::find_column(name);
  EXPECT_NE(column, nullptr) << name;
  return record.values.at(user_columns::column_position(*column));
}

TEST(UserColumns, NamesKindsAndPositions) {
  const std::vector<user_columns::Column>& columns = user_columns::columns();
  ASSERT_EQ(columns.size(), 73u);  // index, sysop, 60 slots, 6 letters, 4 dates, name_entry
  EXPECT_EQ(columns.front().name, "index");
  EXPECT_EQ(columns[1].name, "sysop");
  EXPECT_EQ(columns.back().name, "name_entry");
  const struct {
    const char* name;
    ColumnKind kind;
    conv::Slot slot;
  } cases[] = {
      {"alias", ColumnKind::slot, conv::Slot::alias},
      {"password", ColumnKind::password, conv::Slot::password},
      {"flags1_letters", ColumnKind::letters, conv::Slot::flags1},
      {"restrictions_letters", ColumnKind::letters, conv::Slot::restrictions},
      {"password_mod_date", ColumnKind::date, conv::Slot::password_mod},
      {"counter9", ColumnKind::slot, conv::Slot::counter9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const user_columns::Column* column = user_columns::find_column(c.name);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->kind, c.kind);
    EXPECT_EQ(column->slot, c.slot);
    // find_column hands out a pointer into the same vector that columns() returns, so the
    // addresses must agree, not just the contents.
    EXPECT_EQ(&columns[user_columns::column_position(*column)], column);
  }
  // A derived column follows its slot.
  EXPECT_EQ(user_columns::column_position(*user_columns::find_column("last_on_date")),
            user_columns::column_position(*user_columns::find_column("last_on")) + 1);
  // Line ends are slots of the record but have no column. The lookup is exact: case counts, and an
  // empty name matches nothing.
  EXPECT_EQ(user_columns::find_column("eol1"), nullptr);
  EXPECT_EQ(user_columns::find_column(""), nullptr);
  EXPECT_EQ(user_columns::find_column("Alias"), nullptr);
}

TEST(UserColumns, ARecordIsATypedValuePerColumn) {
  support::ExpectedConfig config;
  config.main_xfer = true;  // flags3 and flags4 all ETX
  support::ExpectedUser user = support::standard_user(config);
  user.alias = "Ann";
  user.password = "PW";
  user.logons = -7;
  user.flags1 = support::letters("AC");
  user.last_on = 1000036800;  // 2001-09-09 12:00 UTC: the same date in every zone up to 11 hours
  std::vector<uint8_t> image = image_of(user);
  image[455] = 'x';  // uploads "0" becomes "x"

  const conv::LocalDates dates;
  const user_columns::Record record =
      user_columns::read_record(image, 3, std::string("Ann"), false, dates);
  EXPECT_EQ(record.index, 3);
  ASSERT_EQ(record.values.size(), user_columns::columns().size());
  const auto expect = [&](const char* name, Value::Type type, const std::string& text,
                          int64_t number, bool yes) {
    SCOPED_TRACE(name);
    const Value& v = value_of(record, name);
    EXPECT_EQ(v.type, type);
    EXPECT_EQ(v.text, text);
    EXPECT_EQ(v.number, number);
    EXPECT_EQ(v.yes, yes);
  };
  expect("index", Value::Type::number, "", 3, false);
  expect("sysop", Value::Type::boolean, "", 0, false);
  expect("alias", Value::Type::text, "Ann", 0, false);
  expect("password", Value::Type::presence, "", 0, true);
  // A number slot keeps its stored text beside the number, and without one.
  expect("logons", Value::Type::number, "-7", -7, false);
  expect("flags1", Value::Type::number, "5", 5, false);
  expect("uploads", Value::Type::none, "x", 0, false);
  expect("flags3", Value::Type::none, "", 0, false);
  expect("flags3_letters", Value::Type::none, "", 0, false);
  expect("flags1_letters", Value::Type::text, "AC", 0, false);
  expect("flags2_letters", Value::Type::text, "", 0, false);
  expect("last_on", Value::Type::number, "3b9b59c0", 1000036800, false);
  expect("last_on_date", Value::Type::text, "2001-09-09", 0, false);
  expect("first_on_date", Value::Type::none, "", 0, false);
  expect("sex", Value::Type::text, " ", 0, false);
  expect("name_entry", Value::Type::text, "Ann", 0, false);

  const user_columns::Record shown = user_columns::read_record(image, 0, std::nullopt, true, dates);
  EXPECT_EQ(value_of(shown, "password").type, Value::Type::text);
  EXPECT_EQ(value_of(shown, "password").text, "PW");
  EXPECT_TRUE(value_of(shown, "sysop").yes);
  EXPECT_EQ(value_of(shown, "name_entry").type, Value::Type::none);
}

TEST(UserColumns, LettersAndDates) {
  EXPECT_EQ(user_columns::flag_letters(0), "");
  EXPECT_EQ(user_columns::flag_letters(0x5), "AC");
  EXPECT_EQ(user_columns::flag_letters(0x3ffffff), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const conv::LocalDates dates;
  EXPECT_EQ(user_columns::date_text(dates, 0), "");
  EXPECT_EQ(user_columns::date_text(dates, 1000036800), "2001-09-09");
  // The date of the value's zone: 2001-09-09 12:00 UTC is the 10th at Kiritimati (+14).
  unit::TimeZone restore("UTC");  // the value puts its zone in force; TZ comes back after
  EXPECT_EQ(user_columns::date_text(conv::LocalDates("Pacific/Kiritimati"), 1000036800), "2001-09-10");
}

}  // namespace
