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

}  // namespace
