#include "convcore/user_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "convcore/platform.h"
#include "convcore/profile.h"

namespace conv {

namespace {

using K = SlotKind;

constexpr const char* kLetterSet1 = "ABCDEFGINOPQRSTUXZ&*";
constexpr const char* kLetterSet2 = "BCDEFILNOQRSTUVZ&*";
constexpr const char* kLetterSet3 = "ABCDFILMPQRTY-";
constexpr const char* kLetterSet4 = "ADFLQR-";
constexpr int kSysopLevel = 99;
constexpr int kLevelCap = 89;

// The images are made from record_template, whose slots all hold their ETX fill, and each slot
// is written once: the writers below copy the value's bytes only, cut to the slot, and leave the
// fill behind them as it is.

// How many of the first `width` bytes of `text` a slot stores: a text ends at its first ETX.
std::size_t stored_length(std::string_view text, std::size_t width) {
  const std::size_t room = text.size() < width ? text.size() : width;
  if (room == 0) return 0;
  const void* fill = std::memchr(text.data(), kFill, room);
  return fill == nullptr ? room : static_cast<std::size_t>(static_cast<const char*>(fill) - text.data());
}

// A text, cut as put_fixed cuts it.
void put(UserImage& image, Slot slot, std::string_view text) {
  const SlotLayout& layout = slot_layout(slot);
  const std::size_t copied = stored_length(text, layout.width);
  if (copied > 0) std::memcpy(image.data() + layout.offset, text.data(), copied);
}

// The digits of a number (never an ETX), cut to the slot.
void put_digits(UserImage& image, Slot slot, const char* digits, std::size_t length) {
  const SlotLayout& layout = slot_layout(slot);
  const std::size_t copied = length < layout.width ? length : layout.width;
  // A few bytes: copied in place rather than through a call.
  for (std::size_t k = 0; k < copied; ++k) image[layout.offset + k] = static_cast<uint8_t>(digits[k]);
}

// Decimal, with a leading "-" when negative.
void put_dec(UserImage& image, Slot slot, int64_t value) {
  char text[24];
  std::size_t start = sizeof text;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    text[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text[--start] = '-';
  put_digits(image, slot, text + start, sizeof text - start);
}

void put_udec(UserImage& image, Slot slot, uint32_t value) { put_dec(image, slot, value); }

// Lower-case hexadecimal without leading zeros, "0" for zero (printf's "%x").
void put_hex(UserImage& image, Slot slot, uint32_t value) {
  char text[8];
  std::size_t start = sizeof text;
  do {
    text[--start] = "0123456789abcdef"[value & 0xf];
    value >>= 4;
  } while (value != 0);
  put_digits(image, slot, text + start, sizeof text - start);
}

// The level slot of every record but the first.
int32_t main_level(const UserRecord& record, const RunConfig& config, const ConverterProfile& profile) {
  if (profile.level_rule == LevelRule::config_only) return config.default_main_level;
  const int32_t level = config.default_main_level >= 1 ? config.default_main_level : record.level;
  return level > kLevelCap ? kLevelCap : level;
}

int32_t xfer_level(int32_t stored_main_level, const RunConfig& config, const ConverterProfile& profile) {
  if (profile.config_schema != ConfigSchema::main_xfer) return 0;
  if (profile.level_rule == LevelRule::config_only) return config.default_xfer_level;
  return config.default_xfer_level >= 1 ? config.default_xfer_level : stored_main_level;
}

}  // namespace

const std::array<SlotLayout, kSlotCount> kUserSlots = {{
    {"alias", 0, 25, K::text},
    {"real_name", 25, 25, K::text},
    {"handle", 50, 8, K::text},
    {"", 58, 2, K::line_end},
    {"note", 60, 30, K::text},
    {"computer", 90, 30, K::text},
    {"", 120, 2, K::line_end},
    {"comment", 122, 60, K::text},
    {"", 182, 2, K::line_end},
    {"netmail", 184, 60, K::text},
    {"", 244, 2, K::line_end},
    {"address", 246, 30, K::text},
    {"location", 276, 30, K::text},
    {"zipcode", 306, 10, K::text},
    {"", 316, 2, K::line_end},
    {"password", 318, 8, K::text},
    {"phone", 326, 12, K::text},
    {"birth_date", 338, 8, K::text},
    {"modem", 346, 8, K::text},
    {"last_on", 354, 8, K::hex},
    {"first_on", 362, 8, K::hex},
    {"expire", 370, 8, K::hex},
    {"password_mod", 378, 8, K::hex},
    {"", 386, 2, K::line_end},
    {"logons", 388, 5, K::dec},
    {"counter0", 393, 5, K::dec},
    {"counter1", 398, 5, K::dec},
    {"counter2", 403, 5, K::dec},
    {"counter3", 408, 5, K::dec},
    {"counter4", 413, 5, K::dec},
    {"counter5", 418, 5, K::dec},
    {"counter6", 423, 5, K::dec},
    {"counter7", 428, 5, K::dec},
    {"counter8", 433, 5, K::dec},
    {"counter9", 438, 5, K::dec},
    {"", 443, 2, K::line_end},
    {"upload_bytes", 445, 10, K::udec},
    {"uploads", 455, 5, K::dec},
    {"download_bytes", 460, 10, K::udec},
    {"downloads", 470, 5, K::dec},
    {"extra_number1", 475, 10, K::udec},
    {"extra_number2", 485, 10, K::dec},
    {"", 495, 2, K::line_end},
    {"level", 497, 2, K::dec},
    {"flags1", 499, 8, K::hex},
    {"xfer_level", 507, 2, K::dec},
    {"flags2", 509, 8, K::hex},
    {"exemptions", 517, 8, K::hex},
    {"restrictions", 525, 8, K::hex},
    {"", 533, 2, K::line_end},
    {"rows", 535, 2, K::dec},
    {"sex", 537, 1, K::byte},
    {"misc", 538, 8, K::hex},
    {"aux_code1", 546, 2, K::hex},
    {"aux_code2", 548, 2, K::hex},
    {"aux_word1", 550, 4, K::hex},
    {"aux_word2", 554, 4, K::hex},
    {"aux_word3", 558, 4, K::hex},
    {"aux_word4", 562, 4, K::hex},
    {"option_value", 566, 2, K::hex},
    {"", 568, 2, K::line_end},
    {"letter_set1", 570, 40, K::text},
    {"letter_set2", 610, 40, K::text},
    {"", 650, 2, K::line_end},
    {"letter_set3", 652, 40, K::text},
    {"letter_set4", 692, 40, K::text},
    {"", 732, 2, K::line_end},
    {"extra_number3", 734, 10, K::udec},
    {"flags3", 744, 8, K::hex},
    {"flags4", 752, 8, K::hex},
    {"aux_text1", 760, 22, K::text},
    {"", 782, 2, K::line_end},
    {"aux_text2", 784, 48, K::text},
    {"", 832, 2, K::line_end},
}};

void reset_user_record(UserRecord& record, const RunConfig& config) {
  // Assigned from a kept empty record, the texts keep their room for the next user's.
  static const UserRecord kEmpty{};
  record = kEmpty;
  record.flags1 = config.flag_set1;
  record.flags2 = config.flag_set2;
  record.flags3 = config.flag_set3;
  record.flags4 = config.flag_set4;
  record.exemptions = config.default_exemptions;
  record.restrictions = config.default_restrictions;
}

void set_names(UserRecord& record, const std::string& name) {
  record.alias = name;
  record.real_name = name;
  record.handle = name;
}

void put_fixed(std::span<uint8_t> buf, std::size_t offset, std::size_t width, std::string_view text) {
  if (offset > buf.size()) return;
  if (width > buf.size() - offset) width = buf.size() - offset;
  // A text ends at its first ETX: the format marks a text's end with its ETX fill, so nothing
  // after one can be read back as part of the text, and bytes after the fill would make the slot
  // unsound.
  const std::size_t copied = stored_length(text, width);
  if (copied > 0) std::memcpy(buf.data() + offset, text.data(), copied);
  std::memset(buf.data() + offset + copied, kFill, width - copied);
}

std::string slot_text(std::span<const uint8_t> image, Slot slot) {
  const SlotLayout& layout = slot_layout(slot);
  std::string text;
  for (std::size_t k = 0; k < layout.width && layout.offset + k < image.size(); ++k) {
    text += static_cast<char>(image[layout.offset + k]);
  }
  if (layout.kind != SlotKind::byte) {
    while (!text.empty() && static_cast<uint8_t>(text.back()) == kFill) text.pop_back();
  }
  return text;
}

namespace {

// The line ends and the slots that hold the same in every record, made once: a record's image
// starts as a copy of it.
const UserImage& record_template() {
  static const UserImage image = [] {
    UserImage image;
    image.fill(kFill);
    for (const SlotLayout& layout : kUserSlots) {
      if (layout.kind == SlotKind::line_end) {
        image[layout.offset] = '\r';
        image[layout.offset + 1] = '\n';
      }
    }
    for (int k = 0; k < 10; ++k) {
      put_dec(image, static_cast<Slot>(static_cast<int>(Slot::counter0) + k), 0);
    }
    put_hex(image, Slot::aux_code1, 0);
    put_hex(image, Slot::aux_code2, 0);
    put_hex(image, Slot::aux_word1, 1);
    put_hex(image, Slot::aux_word2, 1);
    put_hex(image, Slot::aux_word3, 1);
    put_hex(image, Slot::aux_word4, 1);
    put(image, Slot::letter_set1, kLetterSet1);
    put(image, Slot::letter_set2, kLetterSet2);
    put(image, Slot::letter_set3, kLetterSet3);
    put(image, Slot::letter_set4, kLetterSet4);
    put_udec(image, Slot::extra_number3, 0);
    return image;
  }();
  return image;
}

}  // namespace

UserImage build_user_image(int32_t index, const UserRecord& record, const RunConfig& config,
                           const ConverterProfile& profile) {
  UserImage image = record_template();
  const bool sysop = index == 0;
  const bool main_xfer = profile.config_schema == ConfigSchema::main_xfer;

  put(image, Slot::alias, record.alias);
  put(image, Slot::real_name, record.real_name);
  put(image, Slot::handle, record.handle ? *record.handle : record.alias);
  put(image, Slot::note, record.note);
  put(image, Slot::computer, record.computer);
  put(image, Slot::comment, record.comment);
  put(image, Slot::address, record.address);
  put(image, Slot::location, record.location);
  put(image, Slot::zipcode, record.zipcode);
  put(image, Slot::password, record.password);
  put(image, Slot::phone, record.phone);
  put(image, Slot::birth_date, record.birth_date);
  put_hex(image, Slot::last_on, static_cast<uint32_t>(record.last_on));
  put_hex(image, Slot::first_on, static_cast<uint32_t>(record.first_on));
  put_hex(image, Slot::expire, static_cast<uint32_t>(record.expire));
  put_hex(image, Slot::password_mod, static_cast<uint32_t>(record.last_on));
  put_dec(image, Slot::logons, record.logons);
  put_udec(image, Slot::upload_bytes, record.upload_bytes);
  put_dec(image, Slot::uploads, record.uploads);
  put_udec(image, Slot::download_bytes, record.download_bytes);
  put_dec(image, Slot::downloads, record.downloads);
  put_udec(image, Slot::extra_number1, record.extra_number1);
  put_dec(image, Slot::extra_number2, record.extra_number2);

  if (sysop) {
    put_dec(image, Slot::level, kSysopLevel);
    put_hex(image, Slot::flags1, kAllFlags);
    put_dec(image, Slot::xfer_level, kSysopLevel);
    put_hex(image, Slot::flags2, kAllFlags);
    put_hex(image, Slot::exemptions, kAllFlags);
    put_hex(image, Slot::restrictions, 0);
  } else {
    const int32_t level = main_level(record, config, profile);
    put_dec(image, Slot::level, level);
    put_hex(image, Slot::flags1, record.flags1);
    put_dec(image, Slot::xfer_level, xfer_level(level, config, profile));
    put_hex(image, Slot::flags2, record.flags2);
    put_hex(image, Slot::exemptions, record.exemptions);
    put_hex(image, Slot::restrictions, record.restrictions);
  }

  put_dec(image, Slot::rows, record.rows);
  image[slot_layout(Slot::sex).offset] = record.sex;
  put_hex(image, Slot::misc, record.misc);
  put_hex(image, Slot::option_value, static_cast<uint32_t>(config.option_value));
  // The main_xfer records leave flags3 and flags4 empty.
  if (!main_xfer) {
    put_hex(image, Slot::flags3, sysop ? kAllFlags : record.flags3);
    put_hex(image, Slot::flags4, sysop ? kAllFlags : record.flags4);
  }
  return image;
}

std::array<uint8_t, kNameEntrySize> name_entry(std::string_view name) {
  std::array<uint8_t, kNameEntrySize> entry{};
  put_fixed(entry, 0, kNameWidth, name);
  entry[kNameWidth] = '\r';
  entry[kNameWidth + 1] = '\n';
  return entry;
}

std::string write_error_text(std::string_view file_name, WriteResult result) {
  const std::string name(file_name);
  switch (result) {
    case WriteResult::ok:
      break;
    case WriteResult::open_failed:
      return "\r\nERROR: Opening " + name + " file.";
    case WriteResult::write_failed:
      return "\r\nERROR: Writing " + name + " file.";
  }
  return {};
}

}  // namespace conv
