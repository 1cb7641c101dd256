// The TriBBS record reader that VASKOLD and YARLOCK share: the alias is the only difference.
#include <gtest/gtest.h>

#include <string>

#include "convcore/run_config.h"
#include "convcore/user_record.h"
#include "tribbs_user.h"
#include "fixture_builders/tribbs.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "unit_support.h"

namespace {

// The bits misc holds in each of these tests, even when no file is found. The low byte is 0x16, so
// the 0x40 expected from second_user() has to come from the record.
constexpr uint32_t kFixedMisc = 0x36916;

// Values near the edges of their types: logons 60000 is too large for a signed 16-bit number,
// uploads has its top bit set, and the mixed case and trailing spaces of the name show both case
// changes and trimming.
fixtures::TribbsUser second_user() {
  fixtures::TribbsUser user;
  user.user_name = "ada LOVELACE  ";
  user.password = "engine";
  user.city = "london";
  user.phone = "555-0101";
  user.birth_date = "12/10/15";
  user.first_on = "01/02/93";
  user.last_on = "03/04/95";
  user.expire = "05/06/97";
  user.level = -7;
  user.logons = 60000;
  user.option2 = 0x100;
  user.uploads = 0xfffffffeu;
  user.downloads = 5;
  user.upload_kb = 3;
  user.download_kb = 0x00400001u;
  user.alias = "the countess";
  user.gap_byte = 0xee;
  return user;
}

// The reset comes first, so a field the reader leaves alone holds its default. LocalDates is built
// here, so a test that needs a certain zone must set it before the call.
conv::UserRecord read(const conv::SourceBackend& source, int32_t index, conv::TribbsAlias alias) {
  conv::UserRecord user;
  conv::reset_user_record(user, conv::RunConfig{});
  conv::SourceFiles files(source);
  conv::LocalDates dates;
  conv::read_tribbs_user(files, dates, index, user, alias);
  return user;
}

TEST(TribbsUser, ReadsEveryFieldOfRecordIndex) {
  unit::TimeZone utc("UTC");  // the dates are local midnights
  fixtures::TribbsUser first;
  first.user_name = "FIRST";
  // FIRST takes index 0, so a reader that ignored its index would return the wrong name.
  const std::vector<uint8_t> file = fixtures::tribbs_users_file({first, second_user()});
  conv::MemorySource source;
  source.add("USERS.DAT", file);

  const conv::UserRecord user = read(source, 1, conv::TribbsAlias::own_field);
  EXPECT_EQ(user.real_name, "Ada Lovelace  ");
  EXPECT_EQ(user.alias, "The Countess");
  EXPECT_FALSE(user.handle.has_value());
  EXPECT_EQ(user.password, "ENGINE");
  EXPECT_EQ(user.location, "London");
  EXPECT_EQ(user.phone, "000-555-0101");
  EXPECT_EQ(user.birth_date, "12/10/15");
  EXPECT_EQ(user.first_on, support::utc_midnight32(1993, 1, 2));
  EXPECT_EQ(user.last_on, support::utc_midnight32(1995, 3, 4));
  EXPECT_EQ(user.expire, support::utc_midnight32(1997, 5, 6));
  EXPECT_EQ(user.level, -7);
  EXPECT_EQ(user.logons, 60000);
  // The unsigned 0xfffffffe is 2^32 - 2 and comes back as a signed 32-bit -2.
  EXPECT_EQ(user.uploads, -2);
  EXPECT_EQ(user.downloads, 5);
  EXPECT_EQ(user.upload_bytes, 3072u);
  // Kilobytes times 1024 wrap at 32 bits: 0x00400001 * 1024 is 0x100000400, whose low 32 bits are
  // 0x400, or 1024.
  EXPECT_EQ(user.download_bytes, 1024u);
  EXPECT_EQ(user.misc, kFixedMisc | 0x40u);
  EXPECT_EQ(user.sex, 0x00);

  // 3.xx: the same record, the user name as alias.
  const conv::UserRecord three = read(source, 1, conv::TribbsAlias::user_name);
  EXPECT_EQ(three.alias, "Ada Lovelace  ");
  EXPECT_EQ(three.real_name, user.real_name);
  EXPECT_EQ(three.misc, user.misc);
}

TEST(TribbsUser, MissingFileStillSetsTheFixedBits) {
  const conv::MemorySource none;
  for (const conv::TribbsAlias alias : {conv::TribbsAlias::own_field, conv::TribbsAlias::user_name}) {
    const conv::UserRecord user = read(none, 0, alias);
    EXPECT_EQ(user.alias, "");
    EXPECT_EQ(user.real_name, "");
    EXPECT_EQ(user.last_on, 0);
    EXPECT_EQ(user.misc, kFixedMisc);
    EXPECT_EQ(user.sex, 0x00);
  }
}

TEST(TribbsUser, RecordPastTheEndReadsAsZeroBytes) {
  const std::vector<uint8_t> file = fixtures::tribbs_users_file({second_user()}, 40);
  conv::MemorySource source;
  // Added in lower case, while the first test adds USERS.DAT; the name read below shows that both
  // spellings are found.
  source.add("users.dat", file);
  const conv::UserRecord user = read(source, 1, conv::TribbsAlias::own_field);
  // The partial record holds 0x55 bytes up to offset 40 (name and part of the password).
  EXPECT_EQ(user.real_name, "U" + std::string(30, 'u'));
  // The 40 bytes split into 31 of the name and 9 of the password; the zero bytes that follow end
  // the password and leave the later fields empty.
  EXPECT_EQ(user.password, std::string(9, 'U'));
  EXPECT_EQ(user.location, "");
  EXPECT_EQ(user.alias, "");
  EXPECT_EQ(user.misc, kFixedMisc);
}

}  // namespace
