// The helpers readers share: the stored telephone room, header count steps, option-bit tables,
// the made-up sysop entry and its password setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "convcore/formatters.h"
#include "convcore/header_count.h"
#include "convcore/option_bits.h"
#include "convcore/run_config.h"
#include "convcore/source_record.h"
#include "convcore/sysop_entry.h"
#include "convcore/sysop_password.h"
#include "convcore/user_record.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "unit_support.h"

namespace {

// Builds a record in memory as if it had been read from a file. Setting opened marks it as coming
// from a source that could be opened; NUL bytes inside the string are copied too.
conv::SourceRecord record_of(const std::string& bytes) {
  conv::SourceRecord record;
  record.bytes.assign(bytes.begin(), bytes.end());
  record.opened = true;
  return record;
}

TEST(StoredRoom, PutsTheEndMarkAtTheTextLength) {
  struct Case {
    std::string field;  // length byte, then the room
    std::string want;
  };
  // The result is the whole 12-byte room with a NUL written at the index given by the length byte.
  // Length 8 overwrites the first 9 of "9999" and leaves "999" behind it. Length 12 or 14 falls
  // outside the room, so nothing is overwritten; length 0 replaces the first character. When the
  // bytes end early, the room is filled up with zeros.
  const Case cases[] = {
      {std::string("\x08") + "555-1234" + "9999", std::string("555-1234") + '\0' + "999"},
      {std::string("\x0c") + "555123456789", "555123456789"},
      {std::string("\x0e") + "555123456789", "555123456789"},  // length beyond the room
      {std::string("\x00", 1) + "123456789012", std::string("\0", 1) + "23456789012"},
      {std::string("\x03") + "12", std::string("12\0", 3) + std::string(9, '\0')},  // file ends
  };
  for (const Case& c : cases) {
    EXPECT_EQ(conv::stored_room(record_of(c.field), 0, 12), c.want) << c.field;
  }
}

TEST(HeaderedFile, CountAndRecordSizeFromTheHeader) {
  struct Case {
    const char* name;
    std::string header;
    conv::CountResult count;
    uint32_t record_size;
  };
  const std::string count_3_size_100 = std::string(8, 'x') + std::string("\x03\0\0\0\x64\0\0\0", 8);
  const Case cases[] = {
      {"whole header", count_3_size_100, 3, 100},
      {"negative count kept", std::string(8, 'x') + std::string("\xff\xff\xff\xff\x10\0\0\0", 8), -1, 16},
      {"size cut short", count_3_size_100.substr(0, 13), 3, 100 & 0xff},
      {"count cut short", count_3_size_100.substr(0, 11), 0, 0},
      {"empty file", "", 0, 0},
  };
  for (const Case& c : cases) {
    conv::MemorySource source;
    source.add("users.dat", c.header);
    const conv::HeaderedFile file{"USERS.DAT", 8, 12, 4};
    conv::RunContext run(source);
    EXPECT_EQ(conv::count_from_header(run, file), c.count) << c.name;
    EXPECT_EQ(run.record_size, c.record_size) << c.name;
  }
  const conv::MemorySource empty;
  const conv::HeaderedFile missing{"USERS.DAT", 8, 12, 4};
  conv::RunContext run(empty);
  EXPECT_EQ(conv::count_from_header(run, missing), std::nullopt);
}

TEST(HeaderedFile, EntryStartWrapsIn32Bits) {
  const conv::HeaderedFile file{"X", 8, 12, 4};
  // The start is 4 plus size times index, kept to 32 bits. Size 0x80000000 times 2 is 2^32, which
  // wraps to 0 and leaves 4; a size of 0 puts every entry at 4.
  EXPECT_EQ(conv::entry_start(file, 0x80000000u, 1), 0x80000004u);
  EXPECT_EQ(conv::entry_start(file, 0x80000000u, 2), 4u);
  EXPECT_EQ(conv::entry_start(file, 0, 7), 4u);
}

TEST(OptionBits, TestsAndEffects) {
  using conv::OptionTest;
  EXPECT_TRUE(conv::option_test_holds(1, OptionTest::nonzero, 0));
  EXPECT_TRUE(conv::option_test_holds(255, OptionTest::nonzero, 0));
  EXPECT_FALSE(conv::option_test_holds(0, OptionTest::nonzero, 0));
  EXPECT_TRUE(conv::option_test_holds(0, OptionTest::zero, 0));
  EXPECT_FALSE(conv::option_test_holds(2, OptionTest::zero, 0));
  EXPECT_TRUE(conv::option_test_holds(1, OptionTest::equals, 1));
  EXPECT_FALSE(conv::option_test_holds(2, OptionTest::equals, 1));
  EXPECT_TRUE(conv::option_test_holds(0x06, OptionTest::any_bits, 0x02));
  EXPECT_FALSE(conv::option_test_holds(0x04, OptionTest::any_bits, 0x02));

  // Rows give the offset of the byte they test. misc_bit tests for nonzero unless told otherwise
  // and just adds its bit; letter_follows sets or clears its letter to match the byte.
  constexpr conv::OptionBit table[] = {
      conv::misc_bit(0, 0x40),
      conv::misc_bit(1, 0x80, OptionTest::zero),
      conv::letter_follows(2, conv::OptionTarget::restrictions, 'L'),
      conv::letter_follows(3, conv::OptionTarget::exemptions, 'P'),
  };
  conv::UserRecord user;
  // The values set beforehand show what survives: misc bit 0x1 and the letters A and B have no row
  // in the table and must stay.
  user.misc = 0x1;
  user.restrictions = conv::letter_bit('L') | conv::letter_bit('A');
  user.exemptions = conv::letter_bit('B');
  // Offsets count from the base: bytes 10..13 of the record.
  conv::apply_option_bits(record_of(std::string(10, '\x7f') + std::string("\x09\x00\x00\x01", 4)), 10,
                          table, user);
  // Byte 0 is 9, so 0x40 is added; byte 1 is 0, so the zero test adds 0x80. Byte 2 is 0 and clears
  // L, byte 3 is 1 and sets P. Had the base 10 been ignored, byte 1 would be the filler 0x7f and
  // 0x80 would be missing.
  EXPECT_EQ(user.misc, 0x1u | 0x40u | 0x80u);
  EXPECT_EQ(user.restrictions, conv::letter_bit('A'));  // L cleared, A kept
  EXPECT_EQ(user.exemptions, conv::letter_bit('B') | conv::letter_bit('P'));
}

TEST(OptionBits, SingleBitsOfAnAttributeByte) {
  // These rows test one mask within a byte, so several rows can share an offset. The last two read
  // the same bit and set G in two different flag sets.
  constexpr conv::OptionBit table[] = {
      conv::misc_from_bit(0, 0x08, 0x06),
      conv::misc_from_bit(0, 0x01, 0x100),
      conv::letter_follows_bit(0, 0x10, conv::OptionTarget::restrictions, 'K'),
      conv::letter_follows_bit(1, 0x40, conv::OptionTarget::exemptions, 'G'),
      conv::letter_follows_bit(1, 0x40, conv::OptionTarget::restrictions, 'G'),
  };
  conv::UserRecord user;
  user.restrictions = conv::letter_bit('K') | conv::letter_bit('A');
  user.exemptions = conv::letter_bit('B');
  // Byte 0 (0xef) holds 0x08 and 0x01 but not 0x10; byte 1 holds 0x40.
  conv::apply_option_bits(record_of(std::string("\xef\x40", 2)), 0, table, user);
  EXPECT_EQ(user.misc, 0x106u);
  EXPECT_EQ(user.restrictions, conv::letter_bit('A') | conv::letter_bit('G'));  // K cleared
  EXPECT_EQ(user.exemptions, conv::letter_bit('B') | conv::letter_bit('G'));

  conv::UserRecord other;
  other.exemptions = conv::letter_bit('G');
  other.restrictions = conv::letter_bit('G');
  // The opposite pattern: 0x10 holds the K bit without 0x08 or 0x01, and 0xbf is every bit but
  // 0x40. The misc rows add nothing, K is set and G is cleared from both sets.
  conv::apply_option_bits(record_of(std::string("\x10\xbf", 2)), 0, table, other);
  EXPECT_EQ(other.misc, 0u);
  EXPECT_EQ(other.restrictions, conv::letter_bit('K'));  // G cleared, K set
  EXPECT_EQ(other.exemptions, 0u);
}

TEST(SysopPassword, FromTheSetting) {
  EXPECT_EQ(conv::sysop_password_from_setting("secret"), "SECRET");
  // The cut to eight characters counts the blanks, so "longer than eight" ends in the T of "than".
  // Bytes above 127 are not changed by the upper-casing, as the next case shows.
  EXPECT_EQ(conv::sysop_password_from_setting("longer than eight"), "LONGER T");
  EXPECT_EQ(conv::sysop_password_from_setting("\xe9t\xe9"), "\xe9T\xe9");
  EXPECT_EQ(conv::sysop_password_from_setting(""), "");
}

// The run's password: the setting's when it holds one, a random one when it is unset or empty.
TEST(SysopPassword, OfTheRun) {
  EXPECT_EQ(conv::initial_sysop_password("open ses"), "OPEN SES");
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    const std::string made = conv::initial_sysop_password(unset);
    ASSERT_EQ(made.size(), 8u);
    for (char c : made) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << c;
  }
  EXPECT_FALSE(conv::sysop_password_is_set(nullptr));
  EXPECT_FALSE(conv::sysop_password_is_set(""));
  EXPECT_TRUE(conv::sysop_password_is_set("x"));
}

TEST(SysopPassword, RandomIsEightLettersOrDigitsAndVaries) {
  const std::string first = conv::random_sysop_password();
  ASSERT_EQ(first.size(), 8u);
  for (char c : first) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << c;
  bool differs = false;
  // Up to four more draws are compared, so a single chance repeat of the first password does not
  // fail the test.
  for (int k = 0; k < 4 && !differs; ++k) differs = conv::random_sysop_password() != first;
  EXPECT_TRUE(differs);
}

TEST(SysopEntry, FillsTheMadeUpAccount) {
  conv::RunConfig config;
  config.default_exemptions = conv::letter_bit('P');
  conv::UserRecord user;
  conv::reset_user_record(user, config);
  user.misc = 0x1;
  conv::fill_sysop_entry(user, "RUNS OWN");
  EXPECT_EQ(user.alias, "SYSOP");
  EXPECT_EQ(user.real_name, "SYSOP");
  EXPECT_EQ(user.handle, std::optional<std::string>("SYSOP"));
  EXPECT_EQ(user.password, "RUNS OWN");  // the run's password, as the driver decided it
  EXPECT_EQ(user.birth_date, "00/00/00");
  EXPECT_EQ(user.last_on, 0);
  EXPECT_EQ(user.misc, 0x1u | 0x196u);
  EXPECT_EQ(user.exemptions, conv::letter_bit('P'));  // the defaults stay
}

TEST(TextCopies, TrimmedCapitalizedUpperCased) {
  EXPECT_EQ(conv::trimmed("NAME  \r\n"), "NAME");
  // The letters after the first of each word are lowered as well, so "jOHN" becomes "John".
  EXPECT_EQ(conv::capitalized("jOHN mac DONALD"), "John Mac Donald");
  EXPECT_EQ(conv::upper_cased("pa\xe9ss"), "PA\xe9SS");
}

}  // namespace
