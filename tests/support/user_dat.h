// Expected Raradedede output, written out from the record layout: one USER.DAT record of 834
// bytes and one NAME.DAT entry of 27 bytes, built from the values the slots hold. Nothing here
// uses the converters' own code; it is the independent description the end-to-end tests
// compare the programs' files with.
//
// Encodings: text(W) is the first W bytes of the text, then ETX (0x03) up to W bytes; dec(W)
// is the number in decimal with "-" when negative, then text(W); udec(W) the unsigned 32-bit
// value in decimal, then text(W); hex(W) the unsigned 32-bit value in lower-case hexadecimal
// without leading zeros, then text(W).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

inline constexpr std::size_t kUserDatRecordSize = 834;
inline constexpr std::size_t kNameDatEntrySize = 27;
inline constexpr uint32_t kAllLetters = 0x3ffffff;  // the flag set A to Z
inline constexpr char kEtx = '\x03';

// A flag set from its letters: "AC" gives 0x5. Other characters are ignored.
uint32_t letters(std::string_view text);

// The stored values of one USER.DAT record, slot by slot in file order. The defaults are the
// standard values of a record with empty texts, zero numbers and empty flag sets.
struct ExpectedUser {
  std::string alias;                  // 0, text(25)
  std::string real_name;              // 25, text(25)
  std::optional<std::string> handle;  // 50, text(8); unset: alias
  std::string note;                   // 60, text(30)
  std::string computer;               // 90, text(30)
  std::string comment;                // 122, text(60)
  std::string netmail;                // 184, text(60)
  std::string address;                // 246, text(30)
  std::string location;               // 276, text(30)
  std::string zipcode;                // 306, text(10)
  std::string password;               // 318, text(8)
  std::string phone;                  // 326, text(12)
  std::string birth_date;             // 338, text(8)
  std::string modem;                  // 346, text(8)
  int32_t last_on = 0;                // 354, hex(8)
  int32_t first_on = 0;               // 362, hex(8)
  int32_t expire = 0;                 // 370, hex(8)
  std::optional<int32_t> password_mod;  // 378, hex(8); unset: last_on
  int64_t logons = 0;                 // 388, dec(5)
  std::array<int64_t, 10> counters{};  // 393 + 5n, dec(5) each
  uint32_t upload_bytes = 0;          // 445, udec(10)
  int64_t uploads = 0;                // 455, dec(5)
  uint32_t download_bytes = 0;        // 460, udec(10)
  int64_t downloads = 0;              // 470, dec(5)
  uint32_t extra_number1 = 0;         // 475, udec(10)
  int64_t extra_number2 = 0;          // 485, dec(10)
  int64_t level = 0;                  // 497, dec(2)
  uint32_t flags1 = 0;                // 499, hex(8)
  int64_t xfer_level = 0;             // 507, dec(2)
  uint32_t flags2 = 0;                // 509, hex(8)
  uint32_t exemptions = 0;            // 517, hex(8)
  uint32_t restrictions = 0;          // 525, hex(8)
  int64_t rows = 0;                   // 535, dec(2)
  uint8_t sex = ' ';                  // 537, one byte
  uint32_t misc = 0;                  // 538, hex(8)
  uint32_t aux_code1 = 0;             // 546, hex(2)
  uint32_t aux_code2 = 0;             // 548, hex(2)
  uint32_t aux_word1 = 1;             // 550, hex(4)
  uint32_t aux_word2 = 1;             // 554, hex(4)
  uint32_t aux_word3 = 1;             // 558, hex(4)
  uint32_t aux_word4 = 1;             // 562, hex(4)
  uint32_t option_value = 0;          // 566, hex(2)
  std::string letter_set1 = "ABCDEFGINOPQRSTUXZ&*";  // 570, text(40)
  std::string letter_set2 = "BCDEFILNOQRSTUVZ&*";    // 610, text(40)
  std::string letter_set3 = "ABCDFILMPQRTY-";        // 652, text(40)
  std::string letter_set4 = "ADFLQR-";               // 692, text(40)
  uint32_t extra_number3 = 0;         // 734, udec(10)
  std::optional<uint32_t> flags3 = 0u;  // 744, hex(8); unset: all ETX (main and transfer layout)
  std::optional<uint32_t> flags4 = 0u;  // 752, hex(8); unset: all ETX
  std::string aux_text1;              // 760, text(22)
  std::string aux_text2;              // 784, text(48)
};

// What the run configuration puts into every record.
struct ExpectedConfig {
  uint32_t flag_set1 = 0;  // main and transfer layout: the main flags
  uint32_t flag_set2 = 0;  // main and transfer layout: the transfer flags
  uint32_t flag_set3 = 0;
  uint32_t flag_set4 = 0;
  uint32_t exemptions = 0;
  uint32_t restrictions = 0;
  uint32_t option_value = 0;
  bool main_xfer = false;  // the main-and-transfer layout: flags3 and flags4 are all ETX
};

// A record holding the standard values, with the configuration's flag sets and option value.
ExpectedUser standard_user(const ExpectedConfig& config = {});

// Gives the record the system operator's values of the first record: level and transfer level
// 99, flag sets 1 and 2 and the exemptions A to Z, no restrictions, and flag sets 3 and 4 A to Z
// (left all ETX when they are unset, as under the main-and-transfer layout).
void make_sysop(ExpectedUser& user);

// The level stored for every record but the first: the default main level when it is 1 or
// more, otherwise the record's own level; more than 89 gives 89.
int64_t standard_level(int64_t own_level, int64_t default_main_level);

// Slot encodings.
std::string text_slot(std::string_view text, std::size_t width);
std::string dec_slot(int64_t value, std::size_t width);
std::string udec_slot(uint32_t value, std::size_t width);
std::string hex_slot(uint32_t value, std::size_t width);

// The 834 bytes of one record.
std::string user_dat_image(const ExpectedUser& user);
// Consecutive records, as USER.DAT holds them.
std::string user_dat_file(const std::vector<ExpectedUser>& users);

// One 27-byte NAME.DAT entry: text(25) of the name, then CR LF.
std::string name_dat_entry(std::string_view name);
// 25 ETX bytes and CR LF.
std::string blank_name_entry();
std::string name_dat_file(const std::vector<std::string>& names);

// One slot of the record layout, for reports.
struct UserDatSlot {
  const char* name;
  std::size_t offset;
  std::size_t width;
};
const std::vector<UserDatSlot>& user_dat_slots();

// Shows bytes with C escapes (\r, \n, \x03 ...) for failure messages.
std::string printable(std::string_view bytes);

// Byte-for-byte comparison that reports the lengths and the first differing offset with the
// bytes around it.
::testing::AssertionResult bytes_equal(std::string_view expected, std::string_view actual);

// Byte-for-byte comparison of two USER.DAT files that names every differing slot of every
// record (record index, slot, expected and actual bytes).
::testing::AssertionResult user_dat_equal(std::string_view expected, std::string_view actual);

// The same for NAME.DAT, entry by entry.
::testing::AssertionResult name_dat_equal(std::string_view expected, std::string_view actual);

}  // namespace support
