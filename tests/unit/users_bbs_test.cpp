// The shared USERS.BBS reader: the fields of the 158-byte record, converted, and what every
// program of the family puts into the working record from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convcore/option_bits.h"
#include "convcore/run_config.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"
#include "users_bbs.h"
#include "fixture_builders/users_bbs.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "unit_support.h"

namespace {

// Builds a record straight from bytes and marks it as opened, so the field tests need no file on
// disk.
conv::SourceRecord record_of(const std::vector<uint8_t>& bytes) {
  conv::SourceRecord record;
  record.bytes = bytes;
  record.opened = true;
  return record;
}

// The counters lie above 32767 on purpose: read as signed 16-bit numbers they would turn negative.
fixtures::UsersBbsUser full_user() {
  fixtures::UsersBbsUser user;
  user.name = "jOHN mac DONALD";
  user.city = "port perry";
  user.password = "secret";
  user.phone1 = "555";
  user.phone1_room_rest = "X1234";  // digits behind the end of the text count
  user.phone2 = "312/555-1234";
  user.last_logon = "06/15/93";
  user.attributes = 0x91;
  user.level = 65535;
  user.logons = 65535;
  user.uploads = 7;
  user.downloads = 40000;
  user.upload_kb = 40000;
  user.download_kb = 65535;
  return user;
}

TEST(UsersBbsFields, ConvertsEveryField) {
  const conv::UsersBbsFields f = conv::users_bbs_fields(record_of(fixtures::encode_users_bbs(full_user())));
  EXPECT_EQ(f.name, "John Mac Donald");
  EXPECT_EQ(f.city, "Port Perry");
  EXPECT_EQ(f.password, "SECRET");
  // The digits 555 and 1234 make seven, the X is dropped, and 000 stands in for the area code that
  // is missing.
  EXPECT_EQ(f.phone1, "000-555-1234");
  EXPECT_EQ(f.phone2, "312-555-1234");
  EXPECT_EQ(f.last_logon, "06/15/93");
  EXPECT_EQ(f.attributes, 0x91);
  // The level is converted, not copied: the same raw 65535 stays as it is in the logons but gives
  // 89 here.
  EXPECT_EQ(f.level, 89);
  EXPECT_EQ(f.logons, 65535);
  EXPECT_EQ(f.uploads, 7);
  EXPECT_EQ(f.downloads, 40000);
  // Kilobytes become bytes by 1024: 40000 gives 40960000, and 65535 gives 67107840.
  EXPECT_EQ(f.upload_bytes, 40960000u);
  EXPECT_EQ(f.download_bytes, 67107840u);
}

TEST(UsersBbsFields, TextsStopAtTheirCapacity) {
  fixtures::UsersBbsUser user;
  // Each text fills its field completely. A length byte stands before each one: the name's at 0
  // with 35 characters, the city's at 36 with 25, the password's at 62 with 15. A reader trusting
  // the 200 would run through the city and the password.
  user.name = std::string(35, 'a');
  user.password = std::string(15, 'p');
  // Length bytes beyond the capacities: the text never runs into the next field.
  user.patches = {{0, 200}, {36, 26}, {62, 16}};
  user.city = std::string(25, 'c');
  const conv::UsersBbsFields f = conv::users_bbs_fields(record_of(fixtures::encode_users_bbs(user)));
  EXPECT_EQ(f.name, "A" + std::string(34, 'a'));
  EXPECT_EQ(f.city, "C" + std::string(24, 'c'));
  EXPECT_EQ(f.password, std::string(15, 'P'));
}

TEST(UsersBbsFields, AShortRecordReadsAsZeroBytes) {
  // Starts from the full user, whose level and counters are not zero, so the zeros expected below
  // can only come from the cut.
  std::vector<uint8_t> bytes = fixtures::encode_users_bbs(full_user());
  bytes.resize(130);  // ends before the level
  const conv::UsersBbsFields f = conv::users_bbs_fields(record_of(bytes));
  EXPECT_EQ(f.name, "John Mac Donald");
  EXPECT_EQ(f.level, 0);
  EXPECT_EQ(f.logons, 0);
  EXPECT_EQ(f.download_bytes, 0u);
}

TEST(UsersBbsFields, CommonFieldsGoToTheirSlots) {
  const conv::UsersBbsFields f = conv::users_bbs_fields(record_of(fixtures::encode_users_bbs(full_user())));
  conv::UserRecord user;
  conv::put_users_bbs_common(f, user);
  EXPECT_EQ(user.location, "Port Perry");
  EXPECT_EQ(user.password, "SECRET");
  // The working record has one phone, and it is the second number of the source; the first would
  // read 000-555-1234.
  EXPECT_EQ(user.phone, "312-555-1234");
  EXPECT_EQ(user.level, 89);
  EXPECT_EQ(user.logons, 65535);
  EXPECT_EQ(user.uploads, 7);
  EXPECT_EQ(user.downloads, 40000);
  EXPECT_EQ(user.upload_bytes, 40960000u);
  EXPECT_EQ(user.download_bytes, 67107840u);
  // The names, the first number, the date and the bits are each program's own.
  EXPECT_EQ(user.alias, "");
  EXPECT_EQ(user.comment, "");
  EXPECT_EQ(user.last_on, 0);
  EXPECT_EQ(user.misc, 0u);
}

TEST(UsersBbsAttributes, QuickBbsAndRemoteAccessBits) {
  struct Case {
    uint8_t attributes;
    uint32_t misc;
    uint32_t restrictions;  // from the default letters K and X
  };
  const uint32_t k = conv::letter_bit('K');
  const uint32_t x = conv::letter_bit('X');
  // Bit 0x10 decides whether the default K stays: without it K is taken away, while X is left
  // alone in each case. The bits 0x02 and 0xe0 change nothing. For 0xff the misc bits add up:
  // 0x01, 0x200 and 0x06 make 0x207.
  const Case cases[] = {
      {0x00, 0, x},           {0x01, 0x01, x},     {0x02, 0, x},     {0x04, 0x200, x},
      {0x08, 0x06, x},        {0x10, 0, k | x},    {0xe0, 0, x},     {0xff, 0x207, k | x},
  };
  for (const Case& c : cases) {
    fixtures::UsersBbsUser source;
    source.attributes = c.attributes;
    conv::UserRecord user;
    user.restrictions = k | x;
    // The same letter bit is set here too, to show that clearing K in the restrictions leaves the
    // exemptions untouched.
    user.exemptions = k;
    conv::apply_option_bits(record_of(fixtures::encode_users_bbs(source)), conv::kUsersBbsAttributesOffset,
                            conv::kUsersBbsQuickAttributeBits, user);
    // Cast to int because a uint8_t would be printed as a character.
    EXPECT_EQ(user.misc, c.misc) << int{c.attributes};
    EXPECT_EQ(user.restrictions, c.restrictions) << int{c.attributes};
    EXPECT_EQ(user.exemptions, k) << int{c.attributes};
  }
}

TEST(UsersBbsLoad, ReadsRecordIndexAtIndexTimes158) {
  support::ScratchDir dir;
  fixtures::UsersBbsUser first;
  first.name = "first";
  fixtures::UsersBbsUser second;
  second.name = "second";
  // Two records of 158 bytes and 10 more make 326 bytes, so index 2 starts at 316 inside the file
  // and index 3 at 474, past its end.
  support::write_file(dir.file("USERS.BBS"), fixtures::users_bbs_file({first, second}, 10));
  const conv::DirectorySource source(dir.path());
  conv::SourceFiles files(source);
  conv::SourceRecord rec;
  // The name is asked for in lower case while the file is USERS.BBS: the lookup must not depend on
  // case.
  ASSERT_TRUE(conv::load_users_bbs(files, rec, "users.bbs", 1));
  EXPECT_EQ(rec.bytes.size(), conv::kUsersBbsRecordSize);
  EXPECT_EQ(conv::users_bbs_fields(rec).name, "Second");
  // The 10 bytes of 0x55 after the last record, then zero bytes: a length byte of 85 and nine
  // characters, and no level.
  ASSERT_TRUE(conv::load_users_bbs(files, rec, "users.bbs", 2, conv::kUsersBbsCountersEnd));
  // The size passed in decides how long the record is, even though only 10 bytes were there to
  // read.
  EXPECT_EQ(rec.bytes.size(), conv::kUsersBbsCountersEnd);
  EXPECT_EQ(conv::users_bbs_fields(rec).name, "U" + std::string(8, 'u'));
  EXPECT_EQ(conv::users_bbs_fields(rec).level, 0);
  // A record wholly past the end still loads, as zero bytes. The same rec is used again, so
  // nothing of the load before may remain in it. Of the calls here, only the one for a missing
  // file returns false.
  ASSERT_TRUE(conv::load_users_bbs(files, rec, "users.bbs", 3));
  EXPECT_EQ(conv::users_bbs_fields(rec).name, "");
  EXPECT_FALSE(conv::load_users_bbs(files, rec, "nothere.bbs", 0));
}

}  // namespace
