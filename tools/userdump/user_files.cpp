#include "user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convcore/run_config.h"
#include "record_view.h"
#include "text_out.h"

namespace userdump {

namespace {

using conv::kFill;
using conv::Slot;
using conv::SlotKind;
using conv::SlotLayout;

// A byte in a message: the character when it is printable ASCII, otherwise its value.
std::string byte_text(uint8_t byte) {
  char buffer[16];
  if (byte >= 0x21 && byte < 0x7F) {
    std::snprintf(buffer, sizeof buffer, "'%c'", static_cast<char>(byte));
  } else {
    std::snprintf(buffer, sizeof buffer, "0x%02x", static_cast<unsigned>(byte));
  }
  return buffer;
}

// A stored text in a message: quoted, as UTF-8, control bytes as \xNN.
std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\') {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(byte));
      out += buffer;
    } else {
      append_utf8(out, cp437_to_unicode(byte));
    }
  }
  return out + "\"";
}

std::string to_text(std::size_t value) { return std::to_string(value); }

// The bytes of a slot before its ETX fill, and the position of the first byte that follows the
// fill although it is not ETX (the text rule: bytes, then only ETX).
struct SlotContent {
  std::string_view text;
  std::optional<std::size_t> byte_after_fill;
};

SlotContent slot_content(std::span<const uint8_t> image, const SlotLayout& layout) {
  const auto* begin = reinterpret_cast<const char*>(image.data()) + layout.offset;
  const std::string_view all(begin, layout.width);
  const std::size_t fill = all.find(static_cast<char>(kFill));
  SlotContent content{all.substr(0, fill == std::string_view::npos ? all.size() : fill), {}};
  if (fill != std::string_view::npos) {
    for (std::size_t k = fill; k < all.size(); ++k) {
      if (static_cast<uint8_t>(all[k]) != kFill) {
        content.byte_after_fill = k;
        break;
      }
    }
  }
  return content;
}

// Reads a number slot's text by its kind; on failure `error` tells why.
SlotNumber parse_number(std::string_view text, SlotKind kind, std::string* error) {
  auto fail = [&](std::string why) -> SlotNumber {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return fail("empty number (only ETX)");
  std::size_t pos = 0;
  bool negative = false;
  if (kind == SlotKind::dec && text[0] == '-') {
    negative = true;
    pos = 1;
    if (text.size() == 1) return fail("a minus sign without digits");
  }
  const uint64_t base = kind == SlotKind::hex ? 16 : 10;
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const uint8_t c = static_cast<uint8_t>(text[pos]);
    uint64_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (kind == SlotKind::hex && c >= 'a' && c <= 'f') {
      digit = static_cast<uint64_t>(c - 'a') + 10;
    } else if (kind == SlotKind::hex) {
      return fail("bad hex digit " + byte_text(c) + " at position " + to_text(pos) +
                  (c >= 'A' && c <= 'F' ? " (hex digits are lower case)" : ""));
    } else {
      return fail("bad decimal digit " + byte_text(c) + " at position " + to_text(pos));
    }
    // The widest slot has 10 digits, so this cannot overflow 64 bits.
    value = value * base + digit;
  }
  switch (kind) {
    case SlotKind::dec:
      if (negative ? value > 0x80000000u : value > 0x7fffffffu) {
        return fail("number " + std::string(text) + " is outside the signed 32-bit range");
      }
      return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    default:
      if (value > 0xffffffffu) {
        return fail("number " + std::string(text) + " is outside the unsigned 32-bit range");
      }
      return static_cast<int64_t>(value);
  }
}

bool is_number_kind(SlotKind kind) {
  return kind == SlotKind::dec || kind == SlotKind::udec || kind == SlotKind::hex;
}

// flags3 and flags4 are all ETX in the records of the main-and-transfer layout.
bool may_be_empty(Slot slot) { return slot == Slot::flags3 || slot == Slot::flags4; }

std::string where_in_record(std::size_t record, const SlotLayout& layout, int line_end_number) {
  const std::size_t file_byte = record * conv::kUserRecordSize + layout.offset;
  std::string name = layout.kind == SlotKind::line_end
                         ? "line end " + std::to_string(line_end_number)
                         : std::string(layout.name);
  return "USER.DAT record " + to_text(record) + ", " + name + " (offset " +
         std::to_string(layout.offset) + ", file byte " + to_text(file_byte) + "): ";
}

void check_record(std::span<const uint8_t> image, std::size_t record, std::vector<Problem>& out) {
  if (std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; })) {
    out.push_back({"USER.DAT record " + to_text(record) +
                   ": all 834 bytes are zero; the record was never written (a gap left by a "
                   "failed write)"});
    return;
  }
  int line_end_number = 0;
  bool flags3_empty = false;
  for (std::size_t k = 0; k < conv::kSlotCount; ++k) {
    const Slot slot = static_cast<Slot>(k);
    const SlotLayout& layout = conv::kUserSlots[k];
    if (layout.kind == SlotKind::line_end) ++line_end_number;
    const std::string where = where_in_record(record, layout, line_end_number);
    switch (layout.kind) {
      case SlotKind::line_end: {
        const uint8_t a = image[layout.offset];
        const uint8_t b = image[layout.offset + 1u];
        if (a != '\r' || b != '\n') {
          out.push_back({where + "missing CR LF (found " + byte_text(a) + " " + byte_text(b) + ")"});
        }
        break;
      }
      case SlotKind::byte:
        break;
      default: {
        const SlotContent content = slot_content(image, layout);
        if (content.byte_after_fill) {
          const std::size_t at = *content.byte_after_fill;
          // A password byte is not shown: the report may be mailed around like a dump.
          const std::string shown = slot == Slot::password ? std::string("(not shown, a password)")
                                                           : byte_text(image[layout.offset + at]);
          out.push_back({where + "byte " + shown + " at position " + to_text(at) +
                         " after the ETX fill, which starts at position " +
                         to_text(content.text.size())});
        }
        if (!is_number_kind(layout.kind)) break;
        if (content.text.empty() && may_be_empty(slot)) {
          if (slot == Slot::flags3) {
            flags3_empty = true;
          } else if (!flags3_empty) {
            out.push_back({where + "empty, while flags3 holds a number (both are empty or both "
                                   "hold a flag set)"});
          }
          break;
        }
        if (slot == Slot::flags4 && flags3_empty) {
          out.push_back({where + "holds a number while flags3 is empty (both are empty or both "
                                 "hold a flag set)"});
        }
        std::string error;
        const SlotNumber value = parse_number(content.text, layout.kind, &error);
        if (!value) {
          out.push_back({where + error});
        } else if (is_flag_set_slot(slot) && *value > int64_t{conv::kAllFlags}) {
          char buffer[24];
          std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(*value));
          out.push_back({where + "flag set " + buffer + " has bits beyond the letter Z (3ffffff "
                                                        "is A to Z)"});
        }
        break;
      }
    }
  }
}

// The name of a NAME.DAT entry, its ETX fill removed.
std::string entry_name(std::span<const uint8_t> entry) {
  std::string name(entry.begin(), entry.begin() + conv::kNameWidth);
  while (!name.empty() && static_cast<uint8_t>(name.back()) == kFill) name.pop_back();
  return name;
}

void check_name_entries(const LoadedFile& user_dat, const LoadedFile& name_dat,
                        std::vector<Problem>& out) {
  const std::size_t entries = whole_entries(name_dat);
  const std::size_t records = whole_records(user_dat);
  for (std::size_t n = 0; n < entries; ++n) {
    const std::size_t start = n * conv::kNameEntrySize;
    const std::span<const uint8_t> entry(name_dat.bytes.data() + start, conv::kNameEntrySize);
    const std::string where = "NAME.DAT entry " + to_text(n) + " (file byte " + to_text(start) + "): ";
    const SlotLayout name_layout{"name", 0, static_cast<uint16_t>(conv::kNameWidth), SlotKind::text};
    const SlotContent content = slot_content(entry, name_layout);
    if (content.byte_after_fill) {
      const std::size_t at = *content.byte_after_fill;
      out.push_back({where + "byte " + byte_text(entry[at]) + " at position " + to_text(at) +
                     " after the ETX fill, which starts at position " + to_text(content.text.size())});
    }
    const uint8_t a = entry[conv::kNameWidth];
    const uint8_t b = entry[conv::kNameWidth + 1];
    if (a != '\r' || b != '\n') {
      out.push_back({where + "missing CR LF at offset 25 (found " + byte_text(a) + " " +
                     byte_text(b) + ")"});
    }
    if (n >= records) continue;
    const std::span<const uint8_t> image(user_dat.bytes.data() + n * conv::kUserRecordSize,
                                         conv::kUserRecordSize);
    if (std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; })) {
      // The record was never written (reported with the record); a name without it is a fault.
      const auto blank = conv::name_entry("");
      if (!std::equal(entry.begin(), entry.end(), blank.begin())) {
        out.push_back({where + "name " + quoted(entry_name(entry)) + " has no record: USER.DAT "
                       "record " + to_text(n) + " was never written"});
      }
      continue;
    }
    const std::string alias = conv::slot_text(image, Slot::alias);
    const std::string real_name = conv::slot_text(image, Slot::real_name);
    const auto alias_entry = conv::name_entry(alias);
    const auto real_name_entry = conv::name_entry(real_name);
    const auto same_name = [&](const auto& expected) {
      return std::equal(entry.begin(), entry.begin() + conv::kNameWidth, expected.begin());
    };
    if (!same_name(alias_entry) && !same_name(real_name_entry)) {
      out.push_back({where + "name " + quoted(entry_name(entry)) + " differs from record " + to_text(n) +
                     "'s alias " + quoted(alias) + " and real name " + quoted(real_name)});
    }
  }
}

}  // namespace

LoadedFile load_file(const std::string& host_path) {
  LoadedFile file;
  file.host_path = host_path;
  const int fd = ::open(host_path.c_str(), O_RDONLY);
  if (fd < 0) {
    file.error = std::strerror(errno);
    return file;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    file.error = std::strerror(errno);
    ::close(fd);
    return file;
  }
  if (S_ISDIR(info.st_mode)) {
    file.error = "it is a directory";
    ::close(fd);
    return file;
  }
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.error = std::strerror(errno);
      ::close(fd);
      return file;
    }
    if (n == 0) break;
    file.bytes.insert(file.bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  file.loaded = true;
  return file;
}

SlotNumber slot_number(std::span<const uint8_t> image, Slot slot) {
  const SlotLayout& layout = conv::slot_layout(slot);
  if (!is_number_kind(layout.kind) || image.size() < conv::kUserRecordSize) return std::nullopt;
  const SlotContent content = slot_content(image, layout);
  if (content.byte_after_fill) return std::nullopt;
  return parse_number(content.text, layout.kind, nullptr);
}

UserFields read_fields(std::span<const uint8_t> image, int32_t index) {
  UserFields f;
  f.index = index;
  f.sysop = index == 0;
  f.alias = conv::slot_text(image, Slot::alias);
  f.real_name = conv::slot_text(image, Slot::real_name);
  f.handle = conv::slot_text(image, Slot::handle);
  f.location = conv::slot_text(image, Slot::location);
  f.level = slot_number(image, Slot::level);
  f.xfer_level = slot_number(image, Slot::xfer_level);
  f.logons = slot_number(image, Slot::logons);
  f.uploads = slot_number(image, Slot::uploads);
  f.downloads = slot_number(image, Slot::downloads);
  // Times are stored as the unsigned 32-bit pattern of a signed number.
  const auto time_of = [&](Slot slot) -> SlotNumber {
    const SlotNumber raw = slot_number(image, slot);
    if (!raw) return std::nullopt;
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(*raw)));
  };
  f.last_on = time_of(Slot::last_on);
  f.first_on = time_of(Slot::first_on);
  f.flags1 = slot_number(image, Slot::flags1);
  f.flags2 = slot_number(image, Slot::flags2);
  f.flags3 = slot_number(image, Slot::flags3);
  f.flags4 = slot_number(image, Slot::flags4);
  f.exemptions = slot_number(image, Slot::exemptions);
  f.restrictions = slot_number(image, Slot::restrictions);
  f.misc = slot_number(image, Slot::misc);
  f.flags34_unused = conv::slot_text(image, Slot::flags3).empty() &&
                     conv::slot_text(image, Slot::flags4).empty();
  return f;
}

std::size_t whole_records(const LoadedFile& user_dat) {
  return user_dat.bytes.size() / conv::kUserRecordSize;
}

std::size_t whole_entries(const LoadedFile& name_dat) {
  return name_dat.bytes.size() / conv::kNameEntrySize;
}

std::vector<Problem> check_files(const LoadedFile& user_dat, const LoadedFile& name_dat) {
  std::vector<Problem> out;
  if (!user_dat.loaded) {
    out.push_back({"USER.DAT: cannot read " + user_dat.host_path + ": " + user_dat.error});
  } else {
    const std::size_t records = whole_records(user_dat);
    const std::size_t rest = user_dat.bytes.size() % conv::kUserRecordSize;
    for (std::size_t r = 0; r < records; ++r) {
      check_record(std::span<const uint8_t>(user_dat.bytes.data() + r * conv::kUserRecordSize,
                                            conv::kUserRecordSize),
                   r, out);
    }
    if (rest != 0) {
      out.push_back({"USER.DAT record " + to_text(records) + " (file byte " +
                     to_text(records * conv::kUserRecordSize) + "): short record, " + to_text(rest) +
                     " of 834 bytes; the file is " + to_text(user_dat.bytes.size()) +
                     " bytes long, not a whole number of 834-byte records"});
    }
  }
  if (!name_dat.loaded) {
    out.push_back({"NAME.DAT: cannot read " + name_dat.host_path + ": " + name_dat.error});
  } else {
    const std::size_t rest = name_dat.bytes.size() % conv::kNameEntrySize;
    if (rest != 0) {
      out.push_back({"NAME.DAT: the file is " + to_text(name_dat.bytes.size()) +
                     " bytes long, not a multiple of 27 (entry " + to_text(whole_entries(name_dat)) +
                     " is short, " + to_text(rest) + " of 27 bytes)"});
    }
  }
  if (user_dat.loaded && name_dat.loaded) {
    check_name_entries(user_dat, name_dat, out);
    const std::size_t records = whole_records(user_dat);
    const std::size_t entries = whole_entries(name_dat);
    if (records != entries) {
      out.push_back({"NAME.DAT has " + to_text(entries) + " entries but USER.DAT has " +
                     to_text(records) + " records; every record has one entry"});
    }
  }
  return out;
}

}  // namespace userdump
