/*
 * Builds the bytes expected in USER.DAT and NAME.DAT and explains how actual bytes differ from
 * them. A record starts from standard_user, may be raised by make_sysop, and is turned into bytes
 * by user_dat_image, whose text, decimal and hexadecimal encoders all end in text_slot and so
 * return exactly the width asked for. The comparison functions succeed at once on equal input and
 * otherwise describe the differences, for USER.DAT by walking the table of user_dat_slots. That
 * table repeats the layout of user_dat_image, so a change to one needs the same change in the
 * other.
 */
#include "support/user_dat.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace support {
namespace {

constexpr std::string_view kCrLf = "\r\n";

}  // namespace

uint32_t letters(std::string_view text) {
  uint32_t set = 0;
  for (char c : text) {
    // A is bit 0 and Z bit 25: "AC" sets bits 0 and 2, which gives 0x5. Lower-case letters fall
    // outside the range and are ignored, and a repeated letter changes nothing.
    if (c >= 'A' && c <= 'Z') set |= uint32_t{1} << static_cast<unsigned>(c - 'A');
  }
  return set;
}

ExpectedUser standard_user(const ExpectedConfig& config) {
  ExpectedUser user;
  user.flags1 = config.flag_set1;
  user.flags2 = config.flag_set2;
  user.exemptions = config.exemptions;
  user.restrictions = config.restrictions;
  user.option_value = config.option_value;
  // The optional sets hold 0 by default, so the main-and-transfer layout has to reset them
  // explicitly to get slots of ETX alone.
  if (config.main_xfer) {
    user.flags3.reset();
    user.flags4.reset();
  } else {
    user.flags3 = config.flag_set3;
    user.flags4 = config.flag_set4;
  }
  return user;
}

void make_sysop(ExpectedUser& user) {
  user.level = 99;
  user.flags1 = kAllLetters;
  user.xfer_level = 99;
  user.flags2 = kAllLetters;
  user.exemptions = kAllLetters;
  user.restrictions = 0;
  // Asks whether the optional holds a value, not whether the flags are non-zero: a stored 0
  // becomes A to Z, while an unset one stays unset. The configuration's layout must therefore be
  // applied before this call.
  if (user.flags3) user.flags3 = kAllLetters;
  if (user.flags4) user.flags4 = kAllLetters;
}

int64_t standard_level(int64_t own_level, int64_t default_main_level) {
  // The limit applies to whichever level was chosen: own 20 with default 50 gives 50, own 95 with
  // default 0 gives 89, and own 20 with default 95 gives 89 as well. There is no lower limit, so a
  // negative own level passes through.
  const int64_t level = default_main_level >= 1 ? default_main_level : own_level;
  return level > 89 ? 89 : level;
}

std::string text_slot(std::string_view text, std::size_t width) {
  // Cuts first and pads afterwards: "ABCDEF" in width 4 gives "ABCD", and "AB" in width 4 gives
  // "AB" and two ETX bytes. An empty text becomes a slot full of ETX.
  std::string slot(text.substr(0, width));
  slot.resize(width, kEtx);
  return slot;
}

std::string dec_slot(int64_t value, std::size_t width) {
  // A number too wide for its slot loses its last digits, not its first: 123456 in width 5 is
  // stored as "12345". The minus sign takes up one byte of the width.
  return text_slot(std::to_string(value), width);
}

std::string udec_slot(uint32_t value, std::size_t width) {
  return text_slot(std::to_string(value), width);
}

std::string hex_slot(uint32_t value, std::size_t width) {
  // A 32-bit value has at most eight hexadecimal digits, so the buffer has room to spare; a
  // narrower slot then keeps the leading digits, as 0x1234 in width 2 gives "12".
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
  return text_slot(buffer, width);
}

std::string user_dat_image(const ExpectedUser& u) {
  // Times are signed 32-bit; hex shows their 32 bits unsigned.
  auto time_hex = [](int32_t t) { return hex_slot(static_cast<uint32_t>(t), 8); };
  // Flag sets 3 and 4 may be unset: all ETX.
  auto flags_hex = [](const std::optional<uint32_t>& f) {
    // Unset differs from zero: a stored 0 gives "0" and seven ETX bytes, an unset set gives eight
    // ETX bytes.
    return f ? hex_slot(*f, 8) : text_slot("", 8);
  };
  // The ten counters are joined into one text of 50 bytes, which fills offsets 393 to 442 of the
  // record.
  std::string counters;
  for (int64_t counter : u.counters) counters += dec_slot(counter, 5);

  // The record's fourteen lines, each ending in CR LF.
  const std::vector<std::vector<std::string>> lines = {
      {text_slot(u.alias, 25), text_slot(u.real_name, 25),
       text_slot(u.handle ? *u.handle : u.alias, 8)},
      {text_slot(u.note, 30), text_slot(u.computer, 30)},
      {text_slot(u.comment, 60)},
      {text_slot(u.netmail, 60)},
      {text_slot(u.address, 30), text_slot(u.location, 30), text_slot(u.zipcode, 10)},
      {text_slot(u.password, 8), text_slot(u.phone, 12), text_slot(u.birth_date, 8),
       text_slot(u.modem, 8), time_hex(u.last_on), time_hex(u.first_on), time_hex(u.expire),
       time_hex(u.password_mod ? *u.password_mod : u.last_on)},
      {dec_slot(u.logons, 5), counters},
      {udec_slot(u.upload_bytes, 10), dec_slot(u.uploads, 5), udec_slot(u.download_bytes, 10),
       dec_slot(u.downloads, 5), udec_slot(u.extra_number1, 10), dec_slot(u.extra_number2, 10)},
      {dec_slot(u.level, 2), hex_slot(u.flags1, 8), dec_slot(u.xfer_level, 2),
       hex_slot(u.flags2, 8), hex_slot(u.exemptions, 8), hex_slot(u.restrictions, 8)},
      {dec_slot(u.rows, 2), std::string(1, static_cast<char>(u.sex)), hex_slot(u.misc, 8),
       hex_slot(u.aux_code1, 2), hex_slot(u.aux_code2, 2), hex_slot(u.aux_word1, 4),
       hex_slot(u.aux_word2, 4), hex_slot(u.aux_word3, 4), hex_slot(u.aux_word4, 4),
       hex_slot(u.option_value, 2)},
      {text_slot(u.letter_set1, 40), text_slot(u.letter_set2, 40)},
      {text_slot(u.letter_set3, 40), text_slot(u.letter_set4, 40)},
      {udec_slot(u.extra_number3, 10), flags_hex(u.flags3), flags_hex(u.flags4),
       text_slot(u.aux_text1, 22)},
      {text_slot(u.aux_text2, 48)},
  };
  std::string r;
  r.reserve(kUserDatRecordSize);
  for (const std::vector<std::string>& line : lines) {
    for (const std::string& slot : line) r += slot;
    r += kCrLf;
  }
  // The encoders fix every slot's width, so the total depends on the table above and not on the
  // user's values. A wrong width or a lost slot shows up here; the failure is non-fatal, and the
  // image is still returned.
  if (r.size() != kUserDatRecordSize) {
    ADD_FAILURE() << "expected USER.DAT image is " << r.size() << " bytes, not 834";
  }
  return r;
}

std::string user_dat_file(const std::vector<ExpectedUser>& users) {
  std::string file;
  // Records follow one another without header or separator, so record n starts at n * 834.
  file.reserve(users.size() * kUserDatRecordSize);
  for (const ExpectedUser& user : users) file += user_dat_image(user);
  return file;
}

std::string name_dat_entry(std::string_view name) {
  // 25 bytes of name and 2 of CR LF make up the 27 bytes of kNameDatEntrySize.
  return text_slot(name, 25) + std::string(kCrLf);
}

std::string blank_name_entry() { return name_dat_entry(""); }

std::string name_dat_file(const std::vector<std::string>& names) {
  std::string file;
  for (const std::string& name : names) file += name_dat_entry(name);
  return file;
}

const std::vector<UserDatSlot>& user_dat_slots() {
  // Each offset is the previous offset plus the previous width, CR LF pairs included, and the last
  // pair ends at 832 + 2 = 834. user_dat_equal relies on the ascending order, and a gap would
  // leave differing bytes unnamed in its report.
  static const std::vector<UserDatSlot> slots = {
      {"alias", 0, 25},           {"real_name", 25, 25},       {"handle", 50, 8},
      {"CR LF", 58, 2},           {"note", 60, 30},            {"computer", 90, 30},
      {"CR LF", 120, 2},          {"comment", 122, 60},        {"CR LF", 182, 2},
      {"netmail", 184, 60},       {"CR LF", 244, 2},           {"address", 246, 30},
      {"location", 276, 30},      {"zipcode", 306, 10},        {"CR LF", 316, 2},
      {"password", 318, 8},       {"phone", 326, 12},          {"birth_date", 338, 8},
      {"modem", 346, 8},          {"last_on", 354, 8},         {"first_on", 362, 8},
      {"expire", 370, 8},         {"password_mod", 378, 8},    {"CR LF", 386, 2},
      {"logons", 388, 5},         {"counters[0]", 393, 5},     {"counters[1]", 398, 5},
      {"counters[2]", 403, 5},    {"counters[3]", 408, 5},     {"counters[4]", 413, 5},
      {"counters[5]", 418, 5},    {"counters[6]", 423, 5},     {"counters[7]", 428, 5},
      {"counters[8]", 433, 5},    {"counters[9]", 438, 5},     {"CR LF", 443, 2},
      {"upload_bytes", 445, 10},  {"uploads", 455, 5},         {"download_bytes", 460, 10},
      {"downloads", 470, 5},      {"extra_number1", 475, 10},  {"extra_number2", 485, 10},
      {"CR LF", 495, 2},          {"level", 497, 2},           {"flags1", 499, 8},
      {"xfer_level", 507, 2},     {"flags2", 509, 8},          {"exemptions", 517, 8},
      {"restrictions", 525, 8},   {"CR LF", 533, 2},           {"rows", 535, 2},
      {"sex", 537, 1},            {"misc", 538, 8},            {"aux_code1", 546, 2},
      {"aux_code2", 548, 2},      {"aux_word1", 550, 4},       {"aux_word2", 554, 4},
      {"aux_word3", 558, 4},      {"aux_word4", 562, 4},       {"option_value", 566, 2},
      {"CR LF", 568, 2},          {"letter_set1", 570, 40},    {"letter_set2", 610, 40},
      {"CR LF", 650, 2},          {"letter_set3", 652, 40},    {"letter_set4", 692, 40},
      {"CR LF", 732, 2},          {"extra_number3", 734, 10},  {"flags3", 744, 8},
      {"flags4", 752, 8},         {"aux_text1", 760, 22},      {"CR LF", 782, 2},
      {"aux_text2", 784, 48},     {"CR LF", 832, 2},
  };
  return slots;
}

std::string printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Through unsigned char, bytes from 0x80 up compare as 128 to 255 and print as two hexadecimal
    // digits; a negative char would be widened to a longer number.
    const auto b = static_cast<unsigned char>(c);
    switch (b) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      // Backslash and quote are escaped too, so that a backslash in the data cannot be mistaken
      // for the start of an escape.
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (b < 0x20 || b >= 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", b);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out;
}

::testing::AssertionResult bytes_equal(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // The excerpt starts up to 40 bytes before the difference: for a difference at byte 100 it
  // covers bytes 60 to 179. When one input is a prefix of the other, the difference lies at the
  // shorter one's length.
  const std::size_t from = at >= 40 ? at - 40 : 0;
  std::ostringstream msg;
  msg << "lengths: expected " << expected.size() << ", actual " << actual.size()
      << "; first difference at byte " << at << "\n  expected: \""
      << printable(expected.substr(std::min(from, expected.size()), 120)) << "\"\n  actual:   \""
      << printable(actual.substr(std::min(from, actual.size()), 120)) << "\"\n  (both from byte "
      << from << ")";
  // Both inputs are printed whole only when they are short together, which keeps the message for
  // large files readable.
  if (expected.size() + actual.size() <= 4000) {
    msg << "\n  whole expected: \"" << printable(expected) << "\"\n  whole actual:   \""
        << printable(actual) << "\"";
  }
  return ::testing::AssertionFailure() << msg.str();
}

::testing::AssertionResult user_dat_equal(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::ostringstream msg;
  if (expected.size() != actual.size()) {
    msg << "USER.DAT lengths differ: expected " << expected.size() << " bytes ("
        << expected.size() / kUserDatRecordSize << " records), actual " << actual.size()
        << " bytes (" << actual.size() / kUserDatRecordSize << " records)\n";
  }
  // Slots are compared only where both files have bytes; records beyond the shorter file are
  // covered by the length message alone.
  const std::size_t common = std::min(expected.size(), actual.size());
  int reported = 0;
  for (std::size_t base = 0; base < common && reported < 60; base += kUserDatRecordSize) {
    for (const UserDatSlot& slot : user_dat_slots()) {
      const std::size_t at = base + slot.offset;
      // Offsets ascend, so once a slot starts past the common part, the rest of the record does
      // too.
      if (at >= common) break;
      // substr clips at the end of each input. With 834 bytes expected and 830 present, the slot
      // at 784 yields 48 bytes against 46 and is reported as different.
      const std::string_view want = expected.substr(at, slot.width);
      const std::string_view got = actual.substr(at, slot.width);
      if (want != got) {
        msg << "record " << base / kUserDatRecordSize << " " << slot.name << " (offset "
            << slot.offset << ", width " << slot.width << "): expected \"" << printable(want)
            << "\", actual \"" << printable(got) << "\"\n";
        // This break leaves just the slot loop; the outer condition then stops the walk, so the
        // limit of 60 holds for the whole file.
        if (++reported >= 60) break;
      }
    }
  }
  return ::testing::AssertionFailure() << msg.str();
}

::testing::AssertionResult name_dat_equal(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::ostringstream msg;
  if (expected.size() != actual.size()) {
    msg << "NAME.DAT lengths differ: expected " << expected.size() << " bytes, actual "
        << actual.size() << " bytes\n";
  }
  const std::size_t common = std::min(expected.size(), actual.size());
  int reported = 0;
  for (std::size_t base = 0; base < common && reported < 60; base += kNameDatEntrySize) {
    // A cut-off last entry is compared as it stands, so its shorter view counts as a difference.
    // Byte 60, for example, belongs to entry 2, which covers bytes 54 to 80.
    const std::string_view want = expected.substr(base, kNameDatEntrySize);
    const std::string_view got = actual.substr(base, kNameDatEntrySize);
    if (want != got) {
      msg << "entry " << base / kNameDatEntrySize << ": expected \"" << printable(want)
          << "\", actual \"" << printable(got) << "\"\n";
      ++reported;
    }
  }
  return ::testing::AssertionFailure() << msg.str();
}

}  // namespace support
