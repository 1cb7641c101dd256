// USER.DAT and NAME.DAT read back: slot decoding, the files, the structural check, code page 437.
// The images are written out from the record layout by the test support, not by the writer.
#include "convcore/user_dat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using conv::Slot;
using conv::SlotKind;
using conv::SlotNumber;
using support::ExpectedUser;

// Built from the iterators, not from a C string, so zero bytes inside the text are kept.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> image_of(const ExpectedUser& user) {
  return bytes_of(support::user_dat_image(user));
}

// Overwrites bytes in place and never lengthens the image, so every other slot keeps its offset.
// The function returns void because ASSERT_LE needs that; a failed assertion leaves only this
// helper, and the calling test goes on with the image unchanged.
void put(std::vector<uint8_t>& bytes, std::size_t at, std::string_view text) {
  ASSERT_LE(at + text.size(), bytes.size());
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Stands for a file that was read successfully, without touching the disk. An empty text is still
// a loaded file, which is different from one that could not be read.
conv::LoadedFile loaded(const std::string& name, const std::string& bytes) {
  conv::LoadedFile file;
  file.host_path = name;
  file.loaded = true;
  file.bytes = bytes_of(bytes);
  return file;
}

// Keeps only the messages, in the order reported, so that a whole list of faults can be compared
// at once, order and count included.
std::vector<std::string> texts(const std::vector<conv::Problem>& problems) {
  std::vector<std::string> out;
  for (const conv::Problem& p : problems) out.push_back(p.text);
  return out;
}

// ---------------------------------------------------------------- numbers

struct NumberCase {
  const char* text;
  SlotKind kind;
  // Wider than 32 bits, so that both -2147483648 and 4294967295 fit; nullopt means the text was
  // refused.
  SlotNumber value;
  const char* why;  // the reason when there is no value
};

// The cases sit on both sides of each limit: 2147483647 is read and 2147483648 refused as dec,
// 4294967295 read and 4294967296 refused as udec. The parser takes no plus sign, space or
// upper-case hex digit, but leading zeros pass: 00ff reads as 0xff. Positions in the reasons count
// from 0, so the x of 1x is at position 1.
TEST(UserDatNumbers, EachKindReadsExactlyWhatTheWriterWrites) {
  const std::vector<NumberCase> cases = {
      {"0", SlotKind::dec, 0, ""},
      {"-7", SlotKind::dec, -7, ""},
      {"12345", SlotKind::dec, 12345, ""},
      {"2147483647", SlotKind::dec, 2147483647, ""},
      {"-2147483648", SlotKind::dec, -2147483648LL, ""},
      {"2147483648", SlotKind::dec, std::nullopt,
       "number 2147483648 is outside the signed 32-bit range"},
      {"-2147483649", SlotKind::dec, std::nullopt,
       "number -2147483649 is outside the signed 32-bit range"},
      {"-", SlotKind::dec, std::nullopt, "a minus sign without digits"},
      {"", SlotKind::dec, std::nullopt, "empty number (only ETX)"},
      {"1x", SlotKind::dec, std::nullopt, "bad decimal digit 'x' at position 1"},
      {"+1", SlotKind::dec, std::nullopt, "bad decimal digit '+' at position 0"},
      {" 1", SlotKind::dec, std::nullopt, "bad decimal digit 0x20 at position 0"},
      {"4294967295", SlotKind::udec, 4294967295LL, ""},
      {"4294967296", SlotKind::udec, std::nullopt,
       "number 4294967296 is outside the unsigned 32-bit range"},
      {"-1", SlotKind::udec, std::nullopt, "bad decimal digit '-' at position 0"},
      {"0", SlotKind::hex, 0, ""},
      {"3ffffff", SlotKind::hex, 0x3ffffff, ""},
      {"ffffffff", SlotKind::hex, 0xffffffffLL, ""},
      {"00ff", SlotKind::hex, 0xff, ""},
      {"100000000", SlotKind::hex, std::nullopt,
       "number 100000000 is outside the unsigned 32-bit range"},
      {"FF", SlotKind::hex, std::nullopt,
       "bad hex digit 'F' at position 0 (hex digits are lower case)"},
      {"1g", SlotKind::hex, std::nullopt, "bad hex digit 'g' at position 1"},
      {"-1", SlotKind::hex, std::nullopt, "bad hex digit '-' at position 0"},
      // 2^64 + 5: digits beyond any slot's width must not wrap around into the range.
      {"18446744073709551621", SlotKind::udec, std::nullopt,
       "number 18446744073709551621 is outside the unsigned 32-bit range"},
      {"-18446744073709551621", SlotKind::dec, std::nullopt,
       "number -18446744073709551621 is outside the signed 32-bit range"},
      {"10000000000000005", SlotKind::hex, std::nullopt,
       "number 10000000000000005 is outside the unsigned 32-bit range"},
      {"5", SlotKind::text, std::nullopt, "not a number slot"},
  };
  for (const NumberCase& c : cases) {
    // The kind is part of the trace because the same text occurs under several kinds: -1 is
    // refused as udec and as hex, each with its own reason.
    SCOPED_TRACE(std::string(c.text) + " as kind " + std::to_string(static_cast<int>(c.kind)));
    // A fresh string for each case, so the empty reason expected of a good number cannot be hidden
    // by text left from an earlier case.
    std::string why;
    EXPECT_EQ(conv::parse_slot_number(c.text, c.kind, &why), c.value);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(conv::parse_slot_number(c.text, c.kind), c.value);  // no reason asked for
  }
}

// ---------------------------------------------------------------- slots of a record

TEST(UserDatSlots, ContentIsTheBytesBeforeTheFillAndFindsBytesAfterIt) {
  // The slot starts at byte 2 and is 6 wide, so it covers bytes 2 to 7. The dots on either side
  // belong to neighbours and must not appear in the text or count as bytes after the fill.
  // Positions are relative to the slot: in the fourth case Z is byte 6 of the image and is
  // reported as 4.
  const conv::SlotLayout layout{"test", 2, 6, SlotKind::text};
  const struct {
    std::string bytes;
    std::string text;
    std::optional<std::size_t> after_fill;
  } cases[] = {
      {"..ABCDEF..", "ABCDEF", std::nullopt},              // the whole width, no fill
      {"..AB\x03\x03\x03\x03..", "AB", std::nullopt},      // text, then only ETX
      {"..\x03\x03\x03\x03\x03\x03..", "", std::nullopt},  // empty
      {"..AB\x03\x03Z\x03..", "AB", 4},                    // a byte after the fill
      {"..AB\x03Z\x03Y..", "AB", 3},                       // the first one is named
  };
  for (const auto& c : cases) {
    // The cases hold ETX control bytes, which would be unreadable in a failure message as they
    // stand.
    SCOPED_TRACE(support::printable(c.bytes));
    const std::vector<uint8_t> bytes = bytes_of(c.bytes);
    const conv::SlotContent content = conv::slot_content(bytes, layout);
    EXPECT_EQ(content.text, c.text);
    EXPECT_EQ(content.byte_after_fill, c.after_fill);
  }
}

// Reads a good image first and then damages it step by step, so the expectations on sound slots
// must stay above the calls to put. Numbers and times differ for the same bytes: ffffffff is
// 4294967295 as a number and -1 as a time, since a time is taken as signed 32-bit.
TEST(UserDatSlots, NumbersAndTimesOfAStoredRecord) {
  ExpectedUser user = support::standard_user();
  user.alias = "Ann";
  user.logons = -7;
  // Above 2147483647, so it reads back correctly only if the slot is taken as unsigned.
  user.upload_bytes = 4000000000u;
  user.last_on = -1;  // ffffffff: one second before 1970
  user.first_on = 1000;
  user.flags1 = support::letters("AC");
  user.misc = 0xabc;
  std::vector<uint8_t> image = image_of(user);
  EXPECT_EQ(conv::slot_number(image, Slot::logons), -7);
  EXPECT_EQ(conv::slot_number(image, Slot::upload_bytes), 4000000000LL);
  EXPECT_EQ(conv::slot_number(image, Slot::last_on), 0xffffffffLL);  // as stored
  EXPECT_EQ(conv::slot_time(image, Slot::last_on), -1);              // as meant
  EXPECT_EQ(conv::slot_time(image, Slot::first_on), 1000);
  EXPECT_EQ(conv::slot_time(image, Slot::expire), 0);
  // A is bit 0 and C is bit 2, so the letters AC are 1 + 4 = 5.
  EXPECT_EQ(conv::slot_number(image, Slot::flags1), 5);
  EXPECT_EQ(conv::slot_number(image, Slot::misc), 0xabc);
  EXPECT_EQ(conv::slot_number(image, Slot::aux_word1), 1);
  // Slots that hold no number.
  EXPECT_EQ(conv::slot_number(image, Slot::alias), std::nullopt);
  // The text of these slots is never tried as a number; their kind alone rules it out.
  EXPECT_EQ(conv::slot_number(image, Slot::sex), std::nullopt);
  EXPECT_EQ(conv::slot_number(image, Slot::eol1), std::nullopt);

  // A digit after the fill makes the slot unreadable, not a longer number: logons "-7", ETX, "9".
  put(image, 388 + 3, "9");
  // The slot starts at 388: the minus sign and the 7 take 388 and 389, ETX is at 390 and the 9
  // lands at 391. Dropping the ETX would have given -79, and stopping at it would have hidden the
  // damage.
  EXPECT_EQ(conv::slot_number(image, Slot::logons), std::nullopt);
  // A damaged time is no time, not "no date".
  put(image, 362, "x");
  // The stored 1000 is 3e8 in hex, and the x replaces its first digit. The result must be nullopt
  // and not 0, because 0 is what the unset expire slot gives above.
  EXPECT_EQ(conv::slot_time(image, Slot::first_on), std::nullopt);
  // An image shorter than a record reads nothing.
  const std::span<const uint8_t> short_image(image.data(), 833);
  // 833 is one byte less than a record, the longest image that must still be refused.
  EXPECT_EQ(conv::slot_number(short_image, Slot::misc), std::nullopt);

  // The main-and-transfer layout: flags3 and flags4 empty.
  support::ExpectedConfig config;
  config.main_xfer = true;
  const std::vector<uint8_t> main_xfer = image_of(support::standard_user(config));
  // An empty flag set gives no number rather than 0, which would mean a set that is present but
  // has no letters.
  EXPECT_EQ(conv::slot_number(main_xfer, Slot::flags3), std::nullopt);
  EXPECT_EQ(conv::slot_number(main_xfer, Slot::flags4), std::nullopt);
}

// Walks the whole slot table and counts what each predicate accepts, so a slot that is added, or
// whose kind changes, shows up as a wrong total here.
TEST(UserDatSlots, KindsOfSlot) {
  int flag_sets = 0;
  int times = 0;
  int numbers = 0;
  for (std::size_t k = 0; k < conv::kSlotCount; ++k) {
    // Relies on the Slot values running from 0 in the same order as kUserSlots; the index k serves
    // as both.
    const Slot slot = static_cast<Slot>(k);
    flag_sets += conv::is_flag_set_slot(slot);
    times += conv::is_time_slot(slot);
    numbers += conv::is_number_kind(conv::kUserSlots[k].kind);
    // Letters and times are both decoded from hex digits, so a slot of either sort with another
    // kind would be misread.
    if (conv::is_flag_set_slot(slot) || conv::is_time_slot(slot)) {
      EXPECT_EQ(conv::kUserSlots[k].kind, SlotKind::hex) << conv::kUserSlots[k].name;
    }
  }
  // These are flags1 to flags4, exemptions and restrictions; the times are last_on, first_on,
  // expire and password_mod.
  EXPECT_EQ(flag_sets, 6);
  EXPECT_EQ(times, 4);
  // 17 dec (logons, the 10 counters, uploads, downloads, extra_number2, level, xfer_level, rows),
  // 4 udec (the two byte totals, extra_number1 and 3) and 18 hex (4 times, 6 flag sets, misc,
  // 2 aux codes, 4 aux words, option_value).
  EXPECT_EQ(numbers, 39);
  // Only the two sets that the main-and-transfer layout leaves empty are optional; an ordinary set
  // such as flags1 is not.
  EXPECT_TRUE(conv::is_optional_flag_set_slot(Slot::flags3));
  EXPECT_TRUE(conv::is_optional_flag_set_slot(Slot::flags4));
  EXPECT_FALSE(conv::is_optional_flag_set_slot(Slot::flags1));
}

// ---------------------------------------------------------------- the files

TEST(UserDatFiles, RecordsAndEntriesByIndex) {
  ExpectedUser a = support::standard_user();
  a.alias = "Ann";
  ExpectedUser b = support::standard_user();
  b.alias = "Bob";
  // Two records of 834 bytes and 5 stray ones make 1673 bytes; the count rounds down, so the tail
  // is not taken for a third record.
  const std::vector<uint8_t> user_dat = bytes_of(support::user_dat_file({a, b}) + "short");
  EXPECT_EQ(conv::whole_records(user_dat), 2u);
  EXPECT_EQ(conv::slot_text(conv::record_image(user_dat, 1), Slot::alias), "Bob");

  const std::vector<uint8_t> name_dat =
      bytes_of(support::name_dat_file({"Ann", "", std::string(25, 'N')}) + "x");
  // The odd byte at the end is ignored here too, while the blank entry in the middle still counts
  // and keeps its index.
  EXPECT_EQ(conv::whole_entries(name_dat), 3u);
  EXPECT_EQ(conv::entry_name(name_dat, 0), "Ann");
  EXPECT_EQ(conv::entry_name(name_dat, 1), "");
  EXPECT_EQ(conv::entry_name(name_dat, 2), std::string(25, 'N'));
  // Compares the raw entry, fill included, where entry_name gives only the name. The begin and end
  // come from two separate calls, so entry_bytes must return a view into name_dat; with copies the
  // two iterators would not belong together.
  EXPECT_EQ(support::to_bytes(
                {conv::entry_bytes(name_dat, 0).begin(), conv::entry_bytes(name_dat, 0).end()}),
            support::name_dat_entry("Ann"));
}

// ---------------------------------------------------------------- the check

std::vector<ExpectedUser> two_users() {
  // Both start as copies of the standard user. The second has an alias and a real name that
  // differ, so a test can tell which of them a NAME.DAT entry was matched with.
  std::vector<ExpectedUser> users(2, support::standard_user());
  users[0].alias = "Sysop";
  support::make_sysop(users[0]);
  users[1].alias = "Bob";
  users[1].real_name = "Robert";
  return users;
}

TEST(UserDatCheck, SoundRecordsAndFilesHaveNoFaults) {
  const std::vector<ExpectedUser> users = two_users();
  for (const ExpectedUser& u : users) {
    std::vector<conv::Problem> out;
    conv::check_user_record(image_of(u), 0, out);
    // The message is built only when the expectation fails, and then the list has at least one
    // entry, so taking the first is valid.
    EXPECT_TRUE(out.empty()) << texts(out)[0];
  }
  // NAME.DAT may hold the alias or the real name.
  EXPECT_TRUE(conv::check_user_files(loaded("U", support::user_dat_file(users)),
                                     loaded("N", support::name_dat_file({"Sysop", "Robert"})))
                  .empty());
  // Two loaded files of no bytes agree: no records and no entries.
  EXPECT_TRUE(conv::check_user_files(loaded("U", ""), loaded("N", "")).empty());
}

// Each image is checked as record 3, so a file byte is 3 * 834 = 2502 plus the slot's offset: the
// password at 318 gives 2820. Where a case needs damage, a lambda called on the spot builds a
// sound image and changes a few bytes, so the faults listed are the full effect of that change.
TEST(UserDatCheck, FaultsOfOneRecordNameTheRecordSlotAndFileByte) {
  support::ExpectedConfig config;
  config.main_xfer = true;
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    std::vector<std::string> faults;
  } cases[] = {
      {"never written",
       std::vector<uint8_t>(834, 0),
       {"USER.DAT record 3: all 834 bytes are zero; the record was never written (a gap left by "
        "a failed write)"}},
      {"a line end and a byte after a fill",
       [] {
         std::vector<uint8_t> image = image_of(support::standard_user());
         // The right two bytes in the wrong order: a line end is CR LF, and this is LF CR.
         put(image, 58, "\n\r");
         // Put in after the line end but reported before it, since the alias lies earlier in the
         // record. The alias is otherwise empty, so its fill starts at position 0.
         put(image, 10, "Q");
         return image;
       }(),
       {"USER.DAT record 3, alias (offset 0, file byte 2502): byte 'Q' at position 10 after the "
        "ETX "
        "fill, which starts at position 0",
        "USER.DAT record 3, line end 1 (offset 58, file byte 2560): missing CR LF (found 0x0a "
        "0x0d)"}},
      {"a password byte after the fill is not shown",
       [] {
         std::vector<uint8_t> image = image_of(support::standard_user());
         // The message gives the position, 5, but not the letter, unlike the alias case above,
         // which prints its Q.
         put(image, 318 + 5, "s");
         return image;
       }(),
       {"USER.DAT record 3, password (offset 318, file byte 2820): byte (not shown, a password) at "
        "position 5 after the ETX fill, which starts at position 0"}},
      {"flags4 empty while flags3 holds a number",
       [] {
         std::vector<uint8_t> image = image_of(support::standard_user());
         // ETX over all 8 bytes makes the slot empty. That alone is allowed, as the next case
         // shows; the fault is that flags3 still holds a number.
         put(image, 752, std::string(8, '\x03'));
         return image;
       }(),
       {"USER.DAT record 3, flags4 (offset 752, file byte 3254): empty, while flags3 holds a "
        "number (both are empty or both hold a flag set)"}},
      {"both empty: the main-and-transfer layout", image_of(support::standard_user(config)), {}},
      {"a flag set beyond Z",
       [] {
         std::vector<uint8_t> image = image_of(support::standard_user());
         // The letters A to Z are bits 0 to 25, at most 3ffffff; 4000000 is bit 26 alone, the
         // first value past them.
         put(image, 517, "4000000");
         return image;
       }(),
       {"USER.DAT record 3, exemptions (offset 517, file byte 3019): flag set 4000000 has bits "
        "beyond the letter Z (3ffffff is A to Z)"}},
      {"the sex byte may be anything, ETX included",
       [] {
         std::vector<uint8_t> image = image_of(support::standard_user());
         // Elsewhere an ETX is fill and would make the slot empty; in this one-byte slot it is a
         // value like any other.
         put(image, 537, "\x03");
         return image;
       }(),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<conv::Problem> out;
    conv::check_user_record(c.image, 3, out);
    EXPECT_EQ(texts(out), c.faults);
  }
}

TEST(UserDatCheck, FilesThatCannotBeReadAndCountsThatDiffer) {
  conv::LoadedFile missing;
  missing.host_path = "D/USER.DAT";
  missing.error = "No such file or directory";
  // Copied after the error is set, so only the path differs. Neither file is loaded, and the check
  // reports just the two failed reads, with no complaint about counts.
  conv::LoadedFile missing_names = missing;
  missing_names.host_path = "D/NAME.DAT";
  EXPECT_EQ(
      texts(conv::check_user_files(missing, missing_names)),
      (std::vector<std::string>{"USER.DAT: cannot read D/USER.DAT: No such file or directory",
                                "NAME.DAT: cannot read D/NAME.DAT: No such file or directory"}));

  const std::vector<ExpectedUser> users = two_users();
  // The one entry present matches its record, so the difference in counts is the only fault; the
  // missing entry is not reported a second time.
  EXPECT_EQ(texts(conv::check_user_files(loaded("U", support::user_dat_file(users)),
                                         loaded("N", support::name_dat_file({"Sysop"})))),
            (std::vector<std::string>{"NAME.DAT has 1 entries but USER.DAT has 2 records; every "
                                      "record has one entry"}));
  // A blank entry beside a record never written is no second fault.
  const std::string gap = support::user_dat_image(users[0]) + std::string(834, '\0');
  EXPECT_EQ(texts(conv::check_user_files(loaded("U", gap),
                                         loaded("N", support::name_dat_file({"Sysop", ""})))),
            (std::vector<std::string>{"USER.DAT record 1: all 834 bytes are zero; the record was "
                                      "never written (a gap left by a failed write)"}));
}

// ---------------------------------------------------------------- code page 437

TEST(UserDatCodePage, EveryByteHasOneCodePointAndComesBackFromIt) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char32_t cp = conv::cp437_to_unicode(static_cast<uint8_t>(b));
    // Control bytes map to themselves and not to the pictures the code page draws for them, so
    // 0x03 stays U+0003.
    if (b < 0x80) {
      EXPECT_EQ(cp, static_cast<char32_t>(b));
    }
    // The way back gives a single byte, so two bytes that shared a code point would fail here.
    EXPECT_EQ(conv::unicode_to_cp437(cp), static_cast<uint8_t>(b));
  }
  EXPECT_EQ(conv::unicode_to_cp437(U'\u20ac'), std::nullopt);  // the euro sign is not in it
  EXPECT_EQ(conv::unicode_to_cp437(U'\u00e9'), 0x82);          // e acute
  EXPECT_EQ(conv::cp437_to_unicode(0xB0), U'\u2591');          // light shade
  // A hex escape runs on as long as hex digits follow; the r and the spaces after the escapes end
  // them where intended.
  EXPECT_EQ(conv::cp437_to_utf8("J\x81rgen \xE1 \xB0"), "J\u00fcrgen \u00df \u2591");
  std::string four;
  // Above U+FFFF, so it takes four bytes of UTF-8, a length that none of the characters converted
  // above needs.
  conv::append_utf8(four, U'\U0001F600');
  EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

}  // namespace
