// Users of one name: the login key is the first 25 bytes with the ASCII letters in upper case,
// and each key remembers the first record noted under it, however many keys there are.
#include <gtest/gtest.h>

#include <string>

#include "convcore/login_names.h"

namespace {

TEST(LoginKeys, NamesOfOneKey) {
  conv::LoginKeys keys;
  EXPECT_EQ(conv::note_key(keys, "John Smith", 0), std::make_pair(0, true));
  EXPECT_EQ(conv::note_key(keys, "JOHN SMITH", 4), std::make_pair(0, false));
  EXPECT_EQ(conv::note_key(keys, "john smith", 5), std::make_pair(0, false));
  // Only the ASCII letters fold: the upper half (code page 437's accented letters) and the
  // characters beside the letters stay as they are.
  EXPECT_EQ(conv::note_key(keys, "\x84gir", 6), std::make_pair(6, true));  // a-umlaut
  EXPECT_EQ(conv::note_key(keys, "\x8egir", 7), std::make_pair(7, true));  // A-umlaut
  EXPECT_EQ(conv::note_key(keys, "@[`{", 8), std::make_pair(8, true));
  EXPECT_EQ(conv::note_key(keys, "`{@[", 9), std::make_pair(9, true));
  // The first 25 bytes are the key; a shorter name is another key.
  const std::string long_name(25, 'q');
  EXPECT_EQ(conv::note_key(keys, long_name + "tail", 10), std::make_pair(10, true));
  EXPECT_EQ(conv::note_key(keys, long_name + "other", 11), std::make_pair(10, false));
  EXPECT_EQ(conv::note_key(keys, long_name.substr(1), 12), std::make_pair(12, true));
  EXPECT_EQ(conv::note_key(keys, std::string("A\0B", 3), 13), std::make_pair(13, true));
  EXPECT_EQ(conv::note_key(keys, "A", 14), std::make_pair(14, true));
}

TEST(LoginKeys, EveryKeyKeptWhileTheTableGrows) {
  conv::LoginKeys keys;
  const int kNames = 20000;
  for (int i = 0; i < kNames; ++i) {
    EXPECT_EQ(conv::note_key(keys, "user " + std::to_string(i), i), std::make_pair(i, true)) << i;
  }
  for (int i = 0; i < kNames; i += 7) {
    EXPECT_EQ(conv::note_key(keys, "USER " + std::to_string(i), kNames + i), std::make_pair(i, false)) << i;
  }
}

std::string warning(int earlier, int later, const std::string& name) {
  return "TALQUIN: warning: USERS records " + std::to_string(earlier) + " and " + std::to_string(later) +
         " are users of one name, \"" + name +
         "\" (without regard to case): both are converted, but only one of them can log in; rename one "
         "(USERDUMP --csv, then USERLOAD)\n";
}

// The users of a run are checked at its end, in their order: a warning for each user whose
// alias or entry an earlier user has (records counted from 1), one for a user who shares both
// with the same earlier one, none across the alias and the entry.
TEST(LoginWarnings, EachLaterUserOfANameNamesBothRecords) {
  conv::LoginNames names;
  EXPECT_EQ(conv::login_warnings(names, "TALQUIN", "USERS"), "");
  const std::string long_name(25, 'q');
  conv::note_login(names, 0, "Sysop", "John Smith");
  conv::note_login(names, 1, "JSMITH", "Mary Jones");
  conv::note_login(names, 3, "jsmith", "JOHN SMITH");  // record 3 was passed over
  conv::note_login(names, 4, "SYSOP", "Sysop Two");
  conv::note_login(names, 5, "Ann", "ann");            // an alias and an entry never clash
  conv::note_login(names, 6, "", "mary jones");        // no alias
  conv::note_login(names, 7, "Dup", "Dup Entry");
  conv::note_login(names, 8, "DUP", "dup entry");      // both of record 8's names: one warning
  conv::note_login(names, 9, long_name + "a", "X");
  conv::note_login(names, 10, long_name + "b", "Y");  // the first 25 bytes are the key
  EXPECT_EQ(conv::login_warnings(names, "TALQUIN", "USERS"),
            warning(2, 4, "jsmith") + warning(1, 4, "JOHN SMITH") + warning(1, 5, "SYSOP") +
                warning(2, 7, "mary jones") + warning(8, 9, "DUP") + warning(10, 11, long_name));
}

TEST(LoginWarnings, TheFirstTenThenACount) {
  conv::LoginNames names;
  for (int i = 0; i < 13; ++i) conv::note_login(names, i, "Same", "Other " + std::to_string(i));
  std::string expected;
  for (int i = 2; i <= 11; ++i) expected += warning(1, i, "Same");
  expected += "TALQUIN: warning: 2 more users have the name of an earlier one (USERDUMP --check lists them)\n";
  EXPECT_EQ(conv::login_warnings(names, "TALQUIN", "USERS"), expected);
}

}  // namespace
