/*
 * Reads and checks the fixed-width records of USER.DAT and the matching entries of NAME.DAT, and
 * reports faults as text without changing either file. slot_content splits a field into its text
 * and its ETX fill, parse_slot_number reads the text strictly, and check_user_record applies both
 * to one record. check_stored_files makes one pass over the records, one over the entries against
 * their records and one over the login names, handing faults to a callback as it goes. The bytes
 * come through StoredFile, and read_stored hides whether a handle or memory is behind it.
 */
#include "convcore/user_dat.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "convcore/login_names.h"
#include "convcore/platform.h"

namespace conv {

namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// A byte in a fault: the character when it is printable ASCII, otherwise its value.
std::string byte_text(uint8_t byte) {
  char buffer[16];
  // A blank is left out of the printable range and shown as 0x20, which is easier to recognize in
  // a message than a quoted gap.
  if (byte >= 0x21 && byte < 0x7F) {
    std::snprintf(buffer, sizeof buffer, "'%c'", static_cast<char>(byte));
  } else {
    std::snprintf(buffer, sizeof buffer, "0x%02x", static_cast<unsigned>(byte));
  }
  return buffer;
}

// A stored text in a fault: quoted, as UTF-8, control bytes as \xNN.
std::string quoted_text(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    // The quote and the backslash are escaped too, so a name that contains them cannot be mistaken
    // for the end of the text or for an escape.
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

bool all_zero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

std::string where_in_record(std::size_t record, const SlotLayout& layout, int line_end_number) {
  // Gives the position in the whole file, for use in a hex viewer: record 2 and offset 100 give 2
  // * 834 + 100 = 1768.
  const std::size_t file_byte = record * kUserRecordSize + layout.offset;
  const std::string name = layout.kind == SlotKind::line_end
                               ? "line end " + std::to_string(line_end_number)
                               : std::string(layout.name);
  return "USER.DAT record " + to_text(record) + ", " + name + " (offset " +
         std::to_string(layout.offset) + ", file byte " + to_text(file_byte) + "): ";
}

// The faults of one number slot: no number of its kind, a flag set beyond Z, and flags3 /
// flags4 of which only one is empty (`flags3_empty` carries what flags3 held to flags4).
void check_number_slot(Slot slot, const SlotLayout& layout, std::string_view text,
                       const std::string& where, bool& flags3_empty, std::vector<Problem>& out) {
  // An empty flags3 or flags4 is legal only as a pair. flags3 merely leaves its state behind, and
  // the fault, if there is one, is reported at flags4, so flags3 has to be checked first.
  if (text.empty() && is_optional_flag_set_slot(slot)) {
    if (slot == Slot::flags3) {
      flags3_empty = true;
    } else if (!flags3_empty) {
      out.push_back({where + "empty, while flags3 holds a number (both are empty or both hold a "
                             "flag set)"});
    }
    return;
  }
  // No return here: the number in flags4 is still parsed, and may be reported a second time for a
  // fault of its own.
  if (slot == Slot::flags4 && flags3_empty) {
    out.push_back({where + "holds a number while flags3 is empty (both are empty or both hold a "
                           "flag set)"});
  }
  std::string why;
  const SlotNumber value = parse_slot_number(text, layout.kind, &why);
  if (!value) {
    out.push_back({where + why});
  } else if (is_flag_set_slot(slot) && *value > int64_t{kAllFlags}) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(*value));
    out.push_back(
        {where + "flag set " + buffer + " has bits beyond the letter Z (3ffffff is A to Z)"});
  }
}

// The faults of NAME.DAT entry n: its fill and CR LF, and its name against its record (null
// when USER.DAT has no record n).
void check_name_entry(std::span<const uint8_t> entry, std::size_t n, const uint8_t* record,
                      std::vector<Problem>& out) {
  // A layout made up for the name part lets slot_content split an entry in the same way as a
  // record slot.
  const SlotLayout name_layout{"name", 0, static_cast<uint16_t>(kNameWidth), SlotKind::text};
  const std::array<uint8_t, kNameEntrySize> blank = name_entry("");
  const std::size_t start = n * kNameEntrySize;
  const std::string where =
      "NAME.DAT entry " + to_text(n) + " (file byte " + to_text(start) + "): ";
  const SlotContent content = slot_content(entry, name_layout);
  if (content.byte_after_fill) {
    const std::size_t at = *content.byte_after_fill;
    out.push_back({where + "byte " + byte_text(entry[at]) + " at position " + to_text(at) +
                   " after the ETX fill, which starts at position " +
                   to_text(content.text.size())});
  }
  const uint8_t a = entry[kNameWidth];
  const uint8_t b = entry[kNameWidth + 1];
  if (a != '\r' || b != '\n') {
    out.push_back(
        {where + "missing CR LF at offset 25 (found " + byte_text(a) + " " + byte_text(b) + ")"});
  }
  // Without a record the entry's own form has been checked and there is nothing to compare its
  // name with.
  if (record == nullptr) return;
  const std::span<const uint8_t> image(record, kUserRecordSize);
  const std::string name = entry_name(entry, 0);
  if (all_zero(image)) {
    // The record was never written (reported with the record); a name without it is a fault.
    if (!std::equal(entry.begin(), entry.end(), blank.begin())) {
      out.push_back({where + "name " + quoted_text(name) + " has no record: USER.DAT record " +
                     to_text(n) + " was never written"});
    }
    return;
  }
  const std::string alias = slot_text(image, Slot::alias);
  const std::string real_name = slot_text(image, Slot::real_name);
  const auto same_name = [&](std::string_view candidate) {
    // The candidate is put through name_entry first, so both sides have the entry's width and
    // fill, and any change that function makes to a name is not taken for a difference. The CR LF
    // is outside the comparison, having been checked above.
    const std::array<uint8_t, kNameEntrySize> expected = name_entry(candidate);
    return std::equal(entry.begin(), entry.begin() + kNameWidth, expected.begin());
  };
  // Either name is accepted, so an entry is at fault only when it matches neither.
  if (!same_name(alias) && !same_name(real_name)) {
    out.push_back({where + "name " + quoted_text(name) + " differs from record " + to_text(n) +
                   "'s alias " + quoted_text(alias) + " and real name " + quoted_text(real_name)});
  }
}

// Two users of one name: the later record's alias, or its entry, is the same as an earlier
// one's without regard to case.
struct Logins {
  // Both maps lead from a login key to the first record or entry that had it. emplace leaves an
  // existing key alone, so if records 3, 7 and 9 share a name, 7 and 9 are both reported against
  // 3.
  std::unordered_map<std::string, std::size_t> aliases;
  std::unordered_map<std::string, std::size_t> entries;
};

void check_login(Logins& logins, std::span<const uint8_t> image, const std::string* entry,
                 std::size_t n, std::vector<Problem>& out) {
  // Remembers which earlier record the alias collided with, so that the entry of the same user
  // does not report the same pair again.
  std::optional<std::size_t> alias_twin;
  if (!all_zero(image)) {
    const std::string alias = slot_text(image, Slot::alias);
    // Empty aliases are skipped, or all records without one would count as duplicates of each
    // other.
    if (!alias.empty()) {
      const auto [at, fresh] = logins.aliases.emplace(login_key(alias), n);
      if (!fresh) {
        alias_twin = at->second;
        out.push_back({"USER.DAT record " + to_text(n) + ": alias " + quoted_text(alias) +
                       " is the name of record " + to_text(at->second) +
                       " too (without regard to case); only one of them can log in"});
      }
    }
  }
  if (entry != nullptr && !entry->empty()) {
    const auto [at, fresh] = logins.entries.emplace(login_key(*entry), n);
    // With no alias collision the optional is empty and differs from every number, so the entry is
    // reported. It is also reported when it collides with another record than the alias did.
    if (!fresh && alias_twin != at->second) {
      out.push_back({"NAME.DAT entry " + to_text(n) + ": name " + quoted_text(*entry) +
                     " is entry " + to_text(at->second) +
                     "'s name too (without regard to case); only one of them can log in"});
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- kinds of slot

bool is_number_kind(SlotKind kind) {
  return kind == SlotKind::dec || kind == SlotKind::udec || kind == SlotKind::hex;
}

bool is_flag_set_slot(Slot slot) {
  switch (slot) {
    case Slot::flags1:
    case Slot::flags2:
    case Slot::flags3:
    case Slot::flags4:
    case Slot::exemptions:
    case Slot::restrictions:
      return true;
    default:
      return false;
  }
}

bool is_time_slot(Slot slot) {
  switch (slot) {
    case Slot::last_on:
    case Slot::first_on:
    case Slot::expire:
    case Slot::password_mod:
      return true;
    default:
      return false;
  }
}

// These two slots may be left empty, which check_number_slot accepts only for both together.
bool is_optional_flag_set_slot(Slot slot) { return slot == Slot::flags3 || slot == Slot::flags4; }

// ---------------------------------------------------------------- one slot

SlotContent slot_content(std::span<const uint8_t> bytes, const SlotLayout& layout) {
  // The text ends at the first ETX, and the first other byte after that is noted by its position.
  // In a slot of six holding A, B, ETX, ETX, x, ETX the text is "AB" and the position is 4. The
  // text is a view into `bytes`, which must stay alive and must cover the slot, as the range is
  // not tested here.
  const auto* begin = reinterpret_cast<const char*>(bytes.data()) + layout.offset;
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

// Unlike parse_config_number, this accepts no blanks, plus sign or trailing text: the whole text
// must be digits of the kind. `why` may be null and is written only on failure.
SlotNumber parse_slot_number(std::string_view text, SlotKind kind, std::string* why) {
  const auto fail = [&](std::string reason) -> SlotNumber {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  if (!is_number_kind(kind)) return fail("not a number slot");
  if (text.empty()) return fail("empty number (only ETX)");
  std::size_t pos = 0;
  bool negative = false;
  // Only a dec slot may be negative; in the other kinds the minus sign reaches the loop and fails
  // as a bad digit.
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
    // Stop before 64 bits could overflow: any value this large is out of range anyway.
    if (value > 0xffffffffu) continue;
    // The value is at most ffffffff before this step, so the result stays below 2^36. Once it is
    // beyond that, the loop goes on just to test the remaining characters, and a bad digit is
    // reported ahead of the range.
    value = value * base + digit;
  }
  if (kind == SlotKind::dec) {
    // The magnitude is compared before the sign is applied, with one more allowed on the negative
    // side: -2147483648 passes, 2147483648 does not.
    if (negative ? value > 0x80000000u : value > 0x7fffffffu) {
      return fail("number " + std::string(text) + " is outside the signed 32-bit range");
    }
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  }
  if (value > 0xffffffffu) {
    return fail("number " + std::string(text) + " is outside the unsigned 32-bit range");
  }
  return static_cast<int64_t>(value);
}

SlotNumber slot_number(std::span<const uint8_t> image, Slot slot) {
  const SlotLayout& layout = slot_layout(slot);
  // The size is tested before slot_content reads from the image. A slot of another kind, a short
  // image, stray bytes after the fill and a malformed number all give the same empty result.
  if (!is_number_kind(layout.kind) || image.size() < kUserRecordSize) return std::nullopt;
  const SlotContent content = slot_content(image, layout);
  if (content.byte_after_fill) return std::nullopt;
  return parse_slot_number(content.text, layout.kind);
}

std::optional<int32_t> slot_time(std::span<const uint8_t> image, Slot slot) {
  const SlotNumber raw = slot_number(image, slot);
  if (!raw) return std::nullopt;
  // Passing through 32 unsigned bits gives signed and unsigned slots the same reading: -1 and
  // 4294967295 both become -1.
  return static_cast<int32_t>(static_cast<uint32_t>(*raw));
}

// ---------------------------------------------------------------- the files

std::size_t whole_records(std::span<const uint8_t> user_dat) {
  // Division drops a short tail, which check_stored_files reports separately.
  return user_dat.size() / kUserRecordSize;
}

std::size_t whole_entries(std::span<const uint8_t> name_dat) {
  return name_dat.size() / kNameEntrySize;
}

std::span<const uint8_t> record_image(std::span<const uint8_t> user_dat, std::size_t n) {
  // The caller must keep n below whole_records; subspan does not test it. The result refers to the
  // bytes of user_dat, without a copy.
  return user_dat.subspan(n * kUserRecordSize, kUserRecordSize);
}

std::span<const uint8_t> entry_bytes(std::span<const uint8_t> name_dat, std::size_t n) {
  return name_dat.subspan(n * kNameEntrySize, kNameEntrySize);
}

std::string entry_name(std::span<const uint8_t> name_dat, std::size_t n) {
  const std::span<const uint8_t> entry = entry_bytes(name_dat, n);
  // Only fill at the end is removed. An ETX followed by other bytes stays in the name, whereas
  // slot_content would end the text there.
  std::string name(entry.begin(), entry.begin() + kNameWidth);
  while (!name.empty() && static_cast<uint8_t>(name.back()) == kFill) name.pop_back();
  return name;
}

// ---------------------------------------------------------------- the check

void check_user_record(std::span<const uint8_t> image, std::size_t record,
                       std::vector<Problem>& out) {
  // One fault stands for the whole record; otherwise its slots would be reported one after another
  // for the same cause.
  if (all_zero(image)) {
    out.push_back({"USER.DAT record " + to_text(record) +
                   ": all 834 bytes are zero; the record was never written (a gap left by a "
                   "failed write)"});
    return;
  }
  int line_end_number = 0;
  bool flags3_empty = false;
  // The position in kUserSlots is also the value of the Slot, so table and enumeration must keep
  // the same order, with flags3 ahead of flags4 for the check of the pair.
  for (std::size_t k = 0; k < kSlotCount; ++k) {
    const Slot slot = static_cast<Slot>(k);
    const SlotLayout& layout = kUserSlots[k];
    // A slot of a single byte has no fill or digits to check, so any value is accepted.
    if (layout.kind == SlotKind::byte) continue;
    if (layout.kind == SlotKind::line_end) {
      // Counted whether or not it is correct, so the number in a message is the line end's place
      // in the record.
      ++line_end_number;
      const uint8_t a = image[layout.offset];
      const uint8_t b = image[layout.offset + 1u];
      if (a != '\r' || b != '\n') {
        out.push_back({where_in_record(record, layout, line_end_number) + "missing CR LF (found " +
                       byte_text(a) + " " + byte_text(b) + ")"});
      }
      continue;
    }
    const std::string where = where_in_record(record, layout, line_end_number);
    const SlotContent content = slot_content(image, layout);
    // Stray bytes do not end the check of the slot: the text ahead of the fill is still parsed as
    // a number below.
    if (content.byte_after_fill) {
      const std::size_t at = *content.byte_after_fill;
      // A password byte is not shown: the report may be mailed around like a dump.
      const std::string shown = slot == Slot::password ? std::string("(not shown, a password)")
                                                       : byte_text(image[layout.offset + at]);
      out.push_back({where + "byte " + shown + " at position " + to_text(at) +
                     " after the ETX fill, which starts at position " +
                     to_text(content.text.size())});
    }
    if (is_number_kind(layout.kind)) {
      check_number_slot(slot, layout, content.text, where, flags3_empty, out);
    }
  }
}

namespace {

// The callback form of push_back; check_user_files passes its result vector as the context.
void collect_problem(void* context, const Problem& problem) {
  static_cast<std::vector<Problem>*>(context)->push_back(problem);
}

// Reads a file's records (or entries) in blocks of a few hundred.
struct BlockReader {
  // Held by reference, so the file must outlive the reader.
  const StoredFile& file;
  std::size_t unit;
  std::vector<uint8_t> block;
  std::size_t first = 0;  // the first unit the block holds
  std::size_t count = 0;  // how many it holds

  static constexpr std::size_t kUnits = 256;

  // Unit n, n below the file's whole units; empty when it cannot be read.
  std::span<const uint8_t> at(std::size_t n) {
    // A miss loads a block that starts at the unit asked for, so going upwards costs one read per
    // 256 units: a file of 600 is read as 256, 256 and 88. The returned span points into the block
    // and holds until a later call loads another.
    if (n < first || n >= first + count) {
      const std::size_t whole = static_cast<std::size_t>(file.size / unit);
      first = n;
      count = std::min(kUnits, whole - n);
      block.resize(count * unit);
      if (!read_stored(file, static_cast<uint64_t>(first) * unit, block)) {
        // Marks the block as holding nothing, so its contents are never served and the next call
        // tries the file again.
        count = 0;
        return {};
      }
    }
    return std::span<const uint8_t>(block).subspan((n - first) * unit, unit);
  }
};

}  // namespace

void check_stored_files(const StoredFile& user_dat, const StoredFile& name_dat,
                        void (*emit)(void* context, const Problem& problem), void* context) {
  std::vector<Problem> found;
  // Called after each record or entry, so the vector holds the faults of a single step and does
  // not grow with the file.
  const auto flush = [&] {
    for (const Problem& problem : found) emit(context, problem);
    found.clear();
  };
  // A file that could not be loaded counts as having no records, but the tests of `loaded` below
  // keep that from being reported as a difference in number.
  const std::size_t records =
      user_dat.loaded ? static_cast<std::size_t>(user_dat.size / kUserRecordSize) : 0;
  const std::size_t entries =
      name_dat.loaded ? static_cast<std::size_t>(name_dat.size / kNameEntrySize) : 0;
  // Each file has its own reader, so moving between record n and entry n does not push the other's
  // block out of memory.
  BlockReader user_blocks{user_dat, kUserRecordSize, {}};
  BlockReader name_blocks{name_dat, kNameEntrySize, {}};
  if (!user_dat.loaded) {
    found.push_back({"USER.DAT: cannot read " + user_dat.host_path + ": " + user_dat.error});
  } else {
    const uint64_t rest = user_dat.size % kUserRecordSize;
    for (std::size_t r = 0; r < records; ++r) {
      const std::span<const uint8_t> image = user_blocks.at(r);
      // An unreadable record gets its own fault and the pass goes on with the next one.
      if (image.empty()) {
        found.push_back({"USER.DAT record " + to_text(r) + ": cannot be read"});
      } else {
        check_user_record(image, r, found);
      }
      flush();
    }
    if (rest != 0) {
      found.push_back({"USER.DAT record " + to_text(records) + " (file byte " +
                       std::to_string(static_cast<uint64_t>(records) * kUserRecordSize) +
                       "): short record, " + std::to_string(rest) + " of 834 bytes; the file is " +
                       std::to_string(user_dat.size) +
                       " bytes long, not a whole number of 834-byte records"});
    }
  }
  if (!name_dat.loaded) {
    found.push_back({"NAME.DAT: cannot read " + name_dat.host_path + ": " + name_dat.error});
  } else {
    const uint64_t rest = name_dat.size % kNameEntrySize;
    if (rest != 0) {
      found.push_back({"NAME.DAT: the file is " + std::to_string(name_dat.size) +
                       " bytes long, not a multiple of 27 (entry " + to_text(entries) +
                       " is short, " + std::to_string(rest) + " of 27 bytes)"});
    }
  }
  flush();
  // Entries are compared only when both files could be read. With one missing, its read error has
  // been reported and a fault for every entry would add nothing.
  if (user_dat.loaded && name_dat.loaded) {
    for (std::size_t n = 0; n < entries; ++n) {
      const std::span<const uint8_t> entry = name_blocks.at(n);
      if (entry.empty()) {
        found.push_back({"NAME.DAT entry " + to_text(n) + ": cannot be read"});
        flush();
        continue;
      }
      // An entry beyond the last record, or one whose record cannot be read, goes on with a null
      // record and has just its fill and CR LF checked.
      const std::span<const uint8_t> image = n < records ? user_blocks.at(n) : std::span<const uint8_t>();
      check_name_entry(entry, n, image.empty() ? nullptr : image.data(), found);
      flush();
    }
    if (records != entries) {
      found.push_back({"NAME.DAT has " + to_text(entries) + " entries but USER.DAT has " +
                       to_text(records) + " records; every record has one entry"});
    }
    flush();
  }
  // Login names need USER.DAT alone; without NAME.DAT the aliases are still compared.
  if (user_dat.loaded) {
    Logins logins;
    // Both maps grow with every new name, so the cap sets a bound on their size. Records past it
    // are not compared.
    const std::size_t checked = std::min(records, kMaxCheckedLogins);
    for (std::size_t n = 0; n < checked; ++n) {
      const std::span<const uint8_t> image = user_blocks.at(n);
      if (image.empty()) continue;
      std::string name;
      const bool has_entry = name_dat.loaded && n < entries;
      if (has_entry) {
        const std::span<const uint8_t> entry = name_blocks.at(n);
        // An unreadable entry leaves the name empty, which check_login passes over; the fault
        // itself was reported in the pass before.
        if (!entry.empty()) name = entry_name(entry, 0);
      }
      check_login(logins, user_blocks.at(n), has_entry ? &name : nullptr, n, found);
      flush();
    }
  }
}

std::vector<Problem> check_user_files(const LoadedFile& user_dat, const LoadedFile& name_dat) {
  std::vector<Problem> out;
  check_stored_files(stored_view(user_dat), stored_view(name_dat), collect_problem, &out);
  return out;
}

StoredFile stored_view(const LoadedFile& file) {
  StoredFile view;
  view.host_path = file.host_path;
  view.loaded = file.loaded;
  view.error = file.error;
  // The handle is left unopened, and that is how read_stored knows to copy from memory.
  view.size = file.bytes.size();
  view.memory = file.bytes;
  return view;
}

StoredFile open_stored_file(const std::string& host_path) {
  StoredFile file;
  file.host_path = host_path;
  // Asked before opening, because opening a FIFO can wait for a writer.
  if (file_kind(host_path) == FileKind::other) {
    file.error = names_directory(host_path) ? "it is a directory" : "it is not a regular file";
    return file;
  }
  clear_file_error();
  file.handle = open_read_only(host_path);
  if (!file.handle.is_open()) {
    file.error = last_file_error("No such file or directory");
    return file;
  }
  // On POSIX systems a directory can be opened for reading, so the handle is asked as well.
  if (is_directory(file.handle)) {
    file.error = "it is a directory";
    close_file(file.handle);
    return file;
  }
  const int64_t size = file_size(file.handle);
  if (size < 0) {
    file.error = last_file_error("Input/output error");
    close_file(file.handle);
    return file;
  }
  file.size = static_cast<uint64_t>(size);
  // Set last, after every step that can fail; the paths that return early after opening close the
  // handle themselves.
  file.loaded = true;
  return file;
}

void close_stored_file(StoredFile& file) {
  if (file.handle.is_open()) close_file(file.handle);
  // From here on read_stored refuses the file.
  file.loaded = false;
}

bool read_stored(const StoredFile& file, uint64_t offset, std::span<uint8_t> into) {
  // Written as a subtraction because offset plus length could wrap around; testing the offset
  // first keeps the subtraction from going below zero. With a size of 100 and an offset of 90, a
  // request for 20 bytes fails as 20 > 10.
  if (!file.loaded || offset > file.size || into.size() > file.size - offset) return false;
  if (!file.handle.is_open()) {
    std::copy_n(file.memory.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  }
  // A short read counts as failure, so a caller never works on a partly filled buffer.
  return read_at(file.handle, offset, into) == into.size();
}

// ---------------------------------------------------------------- code page 437

char32_t cp437_to_unicode(uint8_t byte) {
  // ASCII, control characters included, maps to itself; the table starts at 0x80, so byte 0x82
  // takes index 2, U+00E9.
  if (byte < 0x80) return byte;
  return kCp437High[byte - 0x80];
}

// The reverse of cp437_to_unicode, by a search through the table: U+00E9 is found at index 2 and
// gives 0x82. A character outside the code page gives nothing, and a substitute is left to the
// caller.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point) {
  if (code_point < 0x80) return static_cast<uint8_t>(code_point);
  for (std::size_t k = 0; k < kCp437High.size(); ++k) {
    if (kCp437High[k] == code_point) return static_cast<uint8_t>(0x80 + k);
  }
  return std::nullopt;
}

// The lead byte carries the length and the top bits, and each following byte six more: U+00E9
// becomes C3 A9 and U+2502 becomes E2 94 82.
void append_utf8(std::string& out, char32_t code_point) {
  const uint32_t c = static_cast<uint32_t>(code_point);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Not reached from the code page table, whose values are 16 bits wide.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  // A lower bound: bytes from 0x80 up take two or three bytes in UTF-8, and the string grows for
  // those.
  out.reserve(bytes.size());
  for (char c : bytes) append_utf8(out, cp437_to_unicode(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace conv
