// The working user record, the 834-byte USER.DAT image and the USER.DAT / NAME.DAT writers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "convcore/platform.h"
#include "convcore/profile.h"
#include "convcore/run_config.h"
#include "convcore/run_output.h"
#include "convcore/user_record.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"
#include "unit/unit_support.h"

namespace {

using conv::ConfigSchema;
using conv::ConverterProfile;
using conv::FlagSet;
using conv::LevelRule;
using conv::RunConfig;
using conv::Slot;
using conv::SlotKind;
using conv::UserImage;
using conv::UserRecord;
using support::name_dat_entry;
using support::read_file;
using support::write_file;
using unit::console_of;
using unit::etx;

// The fill byte for unused positions. Slots in the image are not NUL-terminated, so a short value
// is followed by ETX up to the slot's width, and a value that fills its slot has no end mark.
constexpr uint8_t ETX = 0x03;

// ---------------------------------------------------------------- the record layout, written out

struct Field {
  // The key that field() looks up, also printed when a slot differs. It belongs to this table: the
  // layout test asks of the converter's own slot names just that they are not null.
  const char* name;
  // Offsets are absolute from the start of the record and written out instead of summed from the
  // widths. The layout test therefore compares the converter's table with independent numbers.
  int offset;
  int width;
  SlotKind kind;
};

// The USER.DAT record as the file format defines it, in file order.
const std::vector<Field> kLayout = {
    {"alias", 0, 25, SlotKind::text},          {"real_name", 25, 25, SlotKind::text},
    {"handle", 50, 8, SlotKind::text},         {"eol1", 58, 2, SlotKind::line_end},
    {"note", 60, 30, SlotKind::text},          {"computer", 90, 30, SlotKind::text},
    {"eol2", 120, 2, SlotKind::line_end},      {"comment", 122, 60, SlotKind::text},
    {"eol3", 182, 2, SlotKind::line_end},      {"netmail", 184, 60, SlotKind::text},
    {"eol4", 244, 2, SlotKind::line_end},      {"address", 246, 30, SlotKind::text},
    {"location", 276, 30, SlotKind::text},     {"zipcode", 306, 10, SlotKind::text},
    {"eol5", 316, 2, SlotKind::line_end},      {"password", 318, 8, SlotKind::text},
    {"phone", 326, 12, SlotKind::text},        {"birth_date", 338, 8, SlotKind::text},
    {"modem", 346, 8, SlotKind::text},         {"last_on", 354, 8, SlotKind::hex},
    {"first_on", 362, 8, SlotKind::hex},       {"expire", 370, 8, SlotKind::hex},
    {"password_mod", 378, 8, SlotKind::hex},   {"eol6", 386, 2, SlotKind::line_end},
    {"logons", 388, 5, SlotKind::dec},         {"counter0", 393, 5, SlotKind::dec},
    {"counter1", 398, 5, SlotKind::dec},       {"counter2", 403, 5, SlotKind::dec},
    {"counter3", 408, 5, SlotKind::dec},       {"counter4", 413, 5, SlotKind::dec},
    {"counter5", 418, 5, SlotKind::dec},       {"counter6", 423, 5, SlotKind::dec},
    {"counter7", 428, 5, SlotKind::dec},       {"counter8", 433, 5, SlotKind::dec},
    {"counter9", 438, 5, SlotKind::dec},       {"eol7", 443, 2, SlotKind::line_end},
    {"upload_bytes", 445, 10, SlotKind::udec}, {"uploads", 455, 5, SlotKind::dec},
    {"download_bytes", 460, 10, SlotKind::udec}, {"downloads", 470, 5, SlotKind::dec},
    {"extra_number1", 475, 10, SlotKind::udec}, {"extra_number2", 485, 10, SlotKind::dec},
    {"eol8", 495, 2, SlotKind::line_end},      {"level", 497, 2, SlotKind::dec},
    {"flags1", 499, 8, SlotKind::hex},         {"xfer_level", 507, 2, SlotKind::dec},
    {"flags2", 509, 8, SlotKind::hex},         {"exemptions", 517, 8, SlotKind::hex},
    {"restrictions", 525, 8, SlotKind::hex},   {"eol9", 533, 2, SlotKind::line_end},
    {"rows", 535, 2, SlotKind::dec},           {"sex", 537, 1, SlotKind::byte},
    {"misc", 538, 8, SlotKind::hex},           {"aux_code1", 546, 2, SlotKind::hex},
    {"aux_code2", 548, 2, SlotKind::hex},      {"aux_word1", 550, 4, SlotKind::hex},
    {"aux_word2", 554, 4, SlotKind::hex},      {"aux_word3", 558, 4, SlotKind::hex},
    {"aux_word4", 562, 4, SlotKind::hex},      {"option_value", 566, 2, SlotKind::hex},
    {"eol10", 568, 2, SlotKind::line_end},     {"letter_set1", 570, 40, SlotKind::text},
    {"letter_set2", 610, 40, SlotKind::text},  {"eol11", 650, 2, SlotKind::line_end},
    {"letter_set3", 652, 40, SlotKind::text},  {"letter_set4", 692, 40, SlotKind::text},
    {"eol12", 732, 2, SlotKind::line_end},     {"extra_number3", 734, 10, SlotKind::udec},
    {"flags3", 744, 8, SlotKind::hex},         {"flags4", 752, 8, SlotKind::hex},
    {"aux_text1", 760, 22, SlotKind::text},    {"eol13", 782, 2, SlotKind::line_end},
    {"aux_text2", 784, 48, SlotKind::text},    {"eol14", 832, 2, SlotKind::line_end},
};

// Linear search by exact name. The reference points into kLayout, which lives as long as the
// program, so callers may keep it.
const Field& field(const char* name) {
  for (const auto& f : kLayout)
    if (std::string(f.name) == name) return f;
  // An unknown name is a mistake in the test, not a result to report. Stopping the whole run keeps
  // a misspelt slot from being read or filled at some other offset.
  std::abort();
}

// An expected image, filled slot by slot; bytes no slot has set stay 0xAA and are caught.
class Expected {
 public:
  Expected() {
    // The marker must go in before the line ends are written, since fill() overwrites the whole
    // array. A slot a test forgets to set then shows up as a mismatch instead of passing as zero
    // bytes.
    image_.fill(0xAA);
    for (const auto& f : kLayout)
      if (f.kind == SlotKind::line_end) {
        // Line ends hold CR LF whatever the record contains, so they are written here once and the
        // tests list just the data slots.
        image_[f.offset] = 0x0D;
        image_[f.offset + 1] = 0x0A;
      }
  }
  Expected& set(const char* name, const std::string& text) {
    // Writes the text and then ETX up to the width, cutting what does not fit. For example
    // set("uploads", "-7") puts '-' and '7' at 455 and 456 and ETX at 457 to 459. Setting a slot
    // again replaces all its bytes, so a later call wins. Unlike put_fixed, this does not stop at
    // an ETX inside the text.
    const Field& f = field(name);
    for (int i = 0; i < f.width; ++i)
      image_[f.offset + i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ETX;
    return *this;
  }
  const UserImage& image() const { return image_; }

 private:
  UserImage image_{};
};

// The slot's bytes with the ETX fill at its end removed.
std::string stored(const UserImage& image, const char* name) {
  // Handy for comparing values without spelling out the fill. It cannot show whether the fill was
  // right in length, so tests that care about exact bytes use raw() instead.
  const Field& f = field(name);
  std::string s(reinterpret_cast<const char*>(image.data()) + f.offset, f.width);
  while (!s.empty() && s.back() == static_cast<char>(ETX)) s.pop_back();
  return s;
}

// Returns the slot at its full width, fill included. The length is passed to the string
// explicitly, so a zero byte in a slot is kept and does not end the text.
std::string raw(const UserImage& image, const char* name) {
  const Field& f = field(name);
  return std::string(reinterpret_cast<const char*>(image.data()) + f.offset, f.width);
}

void expect_images_equal(const UserImage& got, const UserImage& want) {
  // Going slot by slot makes a failure name the slot and offset instead of showing two 834-byte
  // blobs. No byte escapes the comparison, because the slots of kLayout follow each other without
  // a gap from 0 to 834. EXPECT lets the loop go on, so one run lists every slot that differs.
  for (const auto& f : kLayout) {
    const std::string g(reinterpret_cast<const char*>(got.data()) + f.offset, f.width);
    const std::string w(reinterpret_cast<const char*>(want.data()) + f.offset, f.width);
    EXPECT_EQ(g, w) << "slot " << f.name << " at offset " << f.offset;
  }
}

// The defaults give the standard schema with the standard level rule. A test names just the part
// it varies, which keeps the two choices independent of each other.
ConverterProfile make_profile(ConfigSchema schema = ConfigSchema::standard,
                              LevelRule rule = LevelRule::standard) {
  ConverterProfile p;
  p.program_name = "TESTPROG";
  p.title = "Test";
  p.config_schema = schema;
  p.level_rule = rule;
  return p;
}

// A record with a distinct value in every field a converter can fill.
UserRecord full_record() {
  // The handle is left unset on purpose of the expected image: the writer then takes it from the
  // alias, and "Alias Name" gives "Alias Na" in the 8-byte slot.
  UserRecord r;
  r.alias = "Alias Name";
  r.real_name = "Real Person Name";
  r.note = "A note";
  r.computer = "IBM PC";
  r.comment = "Sysop comment text";
  r.address = "1 Main Street";
  r.location = "Springfield, IL";
  r.zipcode = "12345-6789";
  r.password = "SECRET";
  r.phone = "555-123-4567";
  r.birth_date = "06/15/70";
  r.last_on = 1000;
  r.first_on = 0x12345678;
  // Negative values in hex slots show as their 32-bit pattern, so -1 becomes "ffffffff" and fills
  // all 8 positions.
  r.expire = -1;
  // One digit more than the 5-byte slot holds. The image is expected to keep the leading digits,
  // "12345".
  r.logons = 123456;
  r.uploads = -7;
  r.downloads = 99999;
  r.upload_bytes = 4294967295u;
  r.download_bytes = 1234;
  // Above INT32_MAX, so the value is right only if it is formatted as unsigned. Read as a signed
  // 32-bit number it would print as -1294967296.
  r.extra_number1 = 3000000000u;
  // The minus sign and nine digits take exactly the slot's 10 bytes, so nothing is cut and no fill
  // follows.
  r.extra_number2 = -123456789;
  r.level = 12;
  r.rows = 24;
  r.sex = 'M';
  r.misc = 0xdeadbeef;
  r.flags1 = 0x5;
  r.flags2 = conv::kAllFlags;
  r.flags3 = 0xabc;
  r.flags4 = 0;
  r.exemptions = 0x10;
  r.restrictions = 0x2000000;
  return r;
}

// A configuration whose flag sets differ from the record's: the writer stores the record's.
RunConfig other_config() {
  RunConfig c;
  c.active_limit = 86400;
  // Zero means "no default" under the standard level rule, so the record's own level 12 reaches
  // the image. Tests that need a configured level overwrite these two fields.
  c.default_main_level = 0;
  c.default_xfer_level = 0;
  // Each set has its own value, so the reset test can tell which configuration field ended up in
  // which record field. If one of them leaked into a built image, it would differ from the
  // record's flags.
  c.flag_set1 = 0x111;
  c.flag_set2 = 0x222;
  c.flag_set3 = 0x333;
  c.flag_set4 = 0x444;
  c.default_exemptions = 0x555;
  c.default_restrictions = 0x666;
  // The one setting from here that expected_common() shows, as "3" in the option_value slot.
  c.option_value = 3;
  return c;
}

// The slots that are the same in every image: texts and numbers no field of the record fills,
// the counters, the auxiliary codes and words and the letter sets.
Expected& set_fixed_slots(Expected& e) {
  e.set("netmail", "").set("modem", "").set("aux_text1", "").set("aux_text2", "");
  // The temporary string lives until the end of the full expression, so the pointer from c_str()
  // is valid for the whole call to set().
  for (int i = 0; i < 10; ++i) e.set(("counter" + std::to_string(i)).c_str(), "0");
  e.set("aux_code1", "0").set("aux_code2", "0");
  // The auxiliary words hold 1 where the counters and auxiliary codes hold 0. In the 4-byte slots
  // this is "1" followed by three ETX.
  e.set("aux_word1", "1").set("aux_word2", "1").set("aux_word3", "1").set("aux_word4", "1");
  e.set("letter_set1", "ABCDEFGINOPQRSTUXZ&*").set("letter_set2", "BCDEFILNOQRSTUVZ&*");
  e.set("letter_set3", "ABCDFILMPQRTY-").set("letter_set4", "ADFLQR-");
  return e.set("extra_number3", "0");
}

// The slots every record shares, from full_record() and other_config().
Expected expected_common() {
  // The result is incomplete by design: level, xfer_level, the four flag slots, exemptions and
  // restrictions still hold 0xAA. They depend on the record's index, the schema and the level
  // rule, and expected_with() fills them.
  Expected e;
  set_fixed_slots(e)
      .set("alias", "Alias Name")
      .set("real_name", "Real Person Name")
      .set("handle", "Alias Na")
      .set("note", "A note")
      .set("computer", "IBM PC")
      .set("comment", "Sysop comment text")
      .set("address", "1 Main Street")
      .set("location", "Springfield, IL")
      .set("zipcode", "12345-6789")
      .set("password", "SECRET")
      .set("phone", "555-123-4567")
      .set("birth_date", "06/15/70")
      .set("last_on", "3e8")
      .set("first_on", "12345678")
      .set("expire", "ffffffff")
      .set("password_mod", "3e8")
      .set("logons", "12345")
      .set("upload_bytes", "4294967295")
      .set("uploads", "-7")
      .set("download_bytes", "1234")
      .set("downloads", "99999")
      .set("extra_number1", "3000000000")
      .set("extra_number2", "-123456789")
      .set("rows", "24")
      .set("sex", "M")
      .set("misc", "deadbeef")
      .set("option_value", "3");
  return e;
}

// ---------------------------------------------------------------- the layout table itself

TEST(UserLayout, SlotTableMatchesTheRecordFormat) {
  // ASSERT and not EXPECT, because the loop below indexes the converter's table with positions
  // from kLayout and must not run if the sizes differ.
  ASSERT_EQ(conv::kSlotCount, kLayout.size());
  for (std::size_t i = 0; i < kLayout.size(); ++i) {
    const auto& s = conv::kUserSlots[i];
    SCOPED_TRACE(kLayout[i].name);
    EXPECT_NE(s.name, nullptr);
    EXPECT_EQ(s.offset, kLayout[i].offset);
    EXPECT_EQ(s.width, kLayout[i].width);
    EXPECT_EQ(s.kind, kLayout[i].kind);
  }
}

TEST(UserLayout, SlotsCoverTheRecordWithoutGap) {
  std::size_t next = 0;
  std::size_t line_ends = 0;
  for (const auto& s : conv::kUserSlots) {
    // next is the end of the previous slot, so this equality rules out both a gap and an overlap.
    // After alias at 0 with width 25, for instance, the next slot must start at 25.
    EXPECT_EQ(s.offset, next) << s.name;
    next = s.offset + s.width;
    if (s.kind == SlotKind::line_end) {
      ++line_ends;
      EXPECT_EQ(s.width, 2) << s.name;
    }
  }
  EXPECT_EQ(next, conv::kUserRecordSize);
  EXPECT_EQ(conv::kUserRecordSize, 834u);
  EXPECT_EQ(line_ends, 14u);
  // Samples that the Slot enumerators are in step with the table. An enumerator added or moved
  // without its table row would shift the later lookups and show here.
  EXPECT_EQ(conv::slot_layout(Slot::misc).offset, 538);
  EXPECT_EQ(conv::slot_layout(Slot::aux_text2).offset, 784);
  EXPECT_EQ(conv::slot_layout(Slot::eol14).offset, 832);
}

// ---------------------------------------------------------------- put_fixed

TEST(PutFixed, CopiesAndFillsWithEtx) {
  struct Case {
    std::size_t offset, width;
    std::string text;
    std::string want;  // the whole 12-byte buffer afterwards
  };
  // Bytes outside the slot must still be 'Z' afterwards, so a write before the offset or past
  // offset plus width is visible in the result.
  const std::string Z = "ZZZZZZZZZZZZ";
  // The case at offset 11 with width 1 sits on the last byte of the buffer, and width 0 must leave
  // all 12 bytes alone. The literals with an ETX are split in two because a hex escape takes in
  // all hex digits that follow: "\x03CD" would be read as one escape and not as ETX, C, D.
  const std::vector<Case> cases = {
      {2, 5, "ABCDEFG", "ZZABCDEZZZZZ"},
      {2, 5, "AB", "ZZAB" + etx(3) + "ZZZZZ"},
      {2, 5, "", "ZZ" + etx(5) + "ZZZZZ"},
      {2, 5, "ABCDE", "ZZABCDEZZZZZ"},
      {0, 12, "x", "x" + etx(11)},
      {11, 1, "QR", "ZZZZZZZZZZZQ"},
      {4, 0, "ABC", Z},
      // A text ends at its first ETX: the fill follows it, never the bytes after it.
      {2, 5, "AB\x03" "CD", "ZZAB" + etx(3) + "ZZZZZ"},
      {2, 5, "\x03" "ABC", "ZZ" + etx(5) + "ZZZZZ"},
      {2, 5, "ABCD\x03", "ZZABCD" + etx(1) + "ZZZZZ"},
      {2, 5, "ABCDE\x03" "F", "ZZABCDEZZZZZ"},
      {2, 5, "A\x03\x03" "B", "ZZA" + etx(4) + "ZZZZZ"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh buffer, so bytes written by an earlier case cannot hide a
    // missing write.
    std::vector<uint8_t> buf(Z.begin(), Z.end());
    conv::put_fixed(buf, c.offset, c.width, c.text);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), c.want)
        << "offset " << c.offset << " width " << c.width << " text " << c.text;
  }
}

// ---------------------------------------------------------------- whole images

// The slots the level rule and the sysop's values decide, in file order.
struct LevelSlots {
  // Expected slot contents without their fill. An empty string stands for a slot that is ETX
  // throughout, which differs from "0", the text of a zero value.
  const char* level;
  const char* flags1;
  const char* xfer_level;
  const char* flags2;
  const char* exemptions;
  const char* restrictions;
  const char* flags3;
  const char* flags4;
};

// expected_common() with the level slots.
Expected expected_with(const LevelSlots& slots) {
  Expected e = expected_common();
  e.set("level", slots.level)
      .set("flags1", slots.flags1)
      .set("xfer_level", slots.xfer_level)
      .set("flags2", slots.flags2)
      .set("exemptions", slots.exemptions)
      .set("restrictions", slots.restrictions)
      .set("flags3", slots.flags3)
      .set("flags4", slots.flags4);
  return e;
}

// The main-and-transfer schema leaves flag sets 3 and 4 and the first extra text all ETX.
void expect_etx_from_flags3_to_aux_text1(const UserImage& img) {
  // 744 to 781 spans flags3, flags4 and aux_text1. The numbers are written out so that this check
  // does not lean on the slot names or on the expected image.
  for (int i = 744; i < 782; ++i) EXPECT_EQ(img[i], ETX) << "offset " << i;
}

// full_record() under the main-and-transfer schema, with other_config().
void expect_main_xfer_image(int32_t index, const LevelSlots& slots) {
  // The index selects the treatment: 0 is the first record, which gets the sysop's values, and any
  // other index is an ordinary one.
  const UserImage got =
      conv::build_user_image(index, full_record(), other_config(), make_profile(ConfigSchema::main_xfer));
  expect_images_equal(got, expected_with(slots).image());
  expect_etx_from_flags3_to_aux_text1(got);
}

TEST(UserImageBuild, OrdinaryRecordStandardSchema) {
  // Level 12 stays because no default is configured. The transfer level is "0" since the standard
  // schema does not use one, and the flags come from the record, not from the 0x111 to 0x666 of
  // the configuration.
  const Expected e = expected_with({"12", "5", "0", "3ffffff", "10", "2000000", "abc", "0"});
  expect_images_equal(conv::build_user_image(3, full_record(), other_config(), make_profile()), e.image());
}

TEST(UserImageBuild, FirstRecordGetsTheSysopValues) {
  RunConfig config = other_config();
  // Levels that would change an ordinary record. The expected 99 in both level slots shows that
  // they have no effect at index 0.
  config.default_main_level = 50;
  config.default_xfer_level = 40;
  const Expected e = expected_with({"99", "3ffffff", "99", "3ffffff", "3ffffff", "0", "3ffffff", "3ffffff"});
  expect_images_equal(conv::build_user_image(0, full_record(), config, make_profile()), e.image());
  // The configured-level rule does not change the first record.
  expect_images_equal(
      conv::build_user_image(0, full_record(), config, make_profile(ConfigSchema::standard, LevelRule::config_only)),
      e.image());
}

TEST(UserImageBuild, OrdinaryRecordMainXferSchema) {
  // Differs from the standard schema in two ways: the transfer level follows the main level, 12,
  // as no transfer default is set, and flags3 and flags4 are all ETX.
  expect_main_xfer_image(2, {"12", "5", "12", "3ffffff", "10", "2000000", "", ""});
}

TEST(UserImageBuild, FirstRecordMainXferSchema) {
  expect_main_xfer_image(0, {"99", "3ffffff", "99", "3ffffff", "3ffffff", "0", "", ""});
}

TEST(UserImageBuild, ResetRecordStandardValues) {
  RunConfig config;  // everything 0
  UserRecord r;
  // Values the reset has to clear. If one survived, it would appear in its slot of the image built
  // below.
  r.alias = "garbage";
  r.handle = "x";
  r.level = 77;
  r.misc = 5;
  r.sex = 'F';
  conv::reset_user_record(r, config);
  Expected e;
  // This loop must come before set_fixed_slots(). The letter sets are text slots too, and blanking
  // them afterwards would erase their fixed contents.
  for (const auto& f : kLayout)
    if (f.kind == SlotKind::text) e.set(f.name, "");
  set_fixed_slots(e);
  e.set("last_on", "0").set("first_on", "0").set("expire", "0").set("password_mod", "0");
  e.set("logons", "0").set("upload_bytes", "0").set("uploads", "0").set("download_bytes", "0");
  e.set("downloads", "0").set("extra_number1", "0").set("extra_number2", "0");
  e.set("level", "0").set("flags1", "0").set("xfer_level", "0").set("flags2", "0");
  e.set("exemptions", "0").set("restrictions", "0");
  // The reset value of sex is a space, a real character in a 1-byte slot, and not the ETX that
  // marks an empty text.
  e.set("rows", "0").set("sex", " ").set("misc", "0");
  e.set("option_value", "0").set("flags3", "0").set("flags4", "0");
  expect_images_equal(conv::build_user_image(1, r, config, make_profile()), e.image());
}

// ---------------------------------------------------------------- the reset

TEST(UserRecordReset, EveryFieldGetsItsResetValue) {
  RunConfig config = other_config();
  UserRecord r = full_record();
  // full_record() leaves the handle unset, so it is set here. Otherwise the check that the reset
  // clears it would hold without the reset doing anything.
  r.handle = "Handle";
  conv::reset_user_record(r, config);
  EXPECT_EQ(r.alias, "");
  EXPECT_EQ(r.real_name, "");
  // Unset and empty are different states. After a reset the handle must be unset, so that the
  // writer derives it from the alias filled in later; an empty one would give a blank slot.
  EXPECT_FALSE(r.handle.has_value());
  EXPECT_EQ(r.note, "");
  EXPECT_EQ(r.computer, "");
  EXPECT_EQ(r.comment, "");
  EXPECT_EQ(r.address, "");
  EXPECT_EQ(r.location, "");
  EXPECT_EQ(r.zipcode, "");
  EXPECT_EQ(r.password, "");
  EXPECT_EQ(r.phone, "");
  EXPECT_EQ(r.birth_date, "");
  EXPECT_EQ(r.last_on, 0);
  EXPECT_EQ(r.first_on, 0);
  EXPECT_EQ(r.expire, 0);
  EXPECT_EQ(r.logons, 0);
  EXPECT_EQ(r.uploads, 0);
  EXPECT_EQ(r.downloads, 0);
  EXPECT_EQ(r.upload_bytes, 0u);
  EXPECT_EQ(r.download_bytes, 0u);
  EXPECT_EQ(r.extra_number1, 0u);
  EXPECT_EQ(r.extra_number2, 0);
  EXPECT_EQ(r.level, 0);
  EXPECT_EQ(r.rows, 0);
  EXPECT_EQ(r.sex, ' ');
  EXPECT_EQ(r.misc, 0u);
  // The flag fields are the ones a reset does not clear. They start from the configuration's sets
  // and defaults, so a record the converter fills no further still carries the configured flags.
  EXPECT_EQ(r.flags1, 0x111u);
  EXPECT_EQ(r.flags2, 0x222u);
  EXPECT_EQ(r.flags3, 0x333u);
  EXPECT_EQ(r.flags4, 0x444u);
  EXPECT_EQ(r.exemptions, 0x555u);
  EXPECT_EQ(r.restrictions, 0x666u);
}

// ---------------------------------------------------------------- single slots

TEST(UserImageSlots, TextSlotsAreCutToTheirWidth) {
  UserRecord r;
  r.alias = std::string(40, 'a');
  // 31 characters for a 25-byte slot. The digits count up, so the expected text ending in 4 shows
  // that the first 25 were kept and not the last.
  r.real_name = "0123456789012345678901234567890";  // 31
  r.comment = std::string(70, 'c');
  r.zipcode = "12345678901";
  r.phone = "";
  r.password = "PASSWORD9";
  const UserImage img = conv::build_user_image(1, r, RunConfig{}, make_profile());
  EXPECT_EQ(raw(img, "alias"), std::string(25, 'a'));
  EXPECT_EQ(raw(img, "real_name"), "0123456789012345678901234");
  // The unset handle is taken from the 40-character alias and cut to its own width of 8.
  EXPECT_EQ(raw(img, "handle"), std::string(8, 'a'));
  EXPECT_EQ(raw(img, "comment"), std::string(60, 'c'));
  EXPECT_EQ(raw(img, "zipcode"), "1234567890");
  EXPECT_EQ(raw(img, "phone"), etx(12));
  EXPECT_EQ(raw(img, "password"), "PASSWORD");
  // No field of the record fills these four slots, so they are ETX over their whole width.
  EXPECT_EQ(raw(img, "netmail"), etx(60));
  EXPECT_EQ(raw(img, "modem"), etx(8));
  EXPECT_EQ(raw(img, "aux_text1"), etx(22));
  EXPECT_EQ(raw(img, "aux_text2"), etx(48));
}

TEST(UserImageSlots, HandleUnsetSetAndEmpty) {
  struct Case {
    const char* name;
    std::string alias;
    std::optional<std::string> handle;
    std::string want;  // raw 8 bytes
  };
  // An unset handle takes the alias's first 8 bytes, while a handle set to the empty string stays
  // blank even though an alias exists. The writer therefore has to test whether the handle is set
  // and not whether it is empty.
  const std::vector<Case> cases = {
      {"unset, 11-character alias", "ABCDEFGHIJK", std::nullopt, "ABCDEFGH"},
      {"unset, short alias", "Bob", std::nullopt, "Bob" + etx(5)},
      {"unset, empty alias", "", std::nullopt, etx(8)},
      {"set empty", "ABCDEFGHIJK", std::string(), etx(8)},
      {"set short", "ABCDEFGHIJK", std::string("Hndl"), "Hndl" + etx(4)},
      {"set long", "ABCDEFGHIJK", std::string("LongHandle12"), "LongHand"},
  };
  for (const auto& c : cases) {
    UserRecord r;
    r.alias = c.alias;
    r.handle = c.handle;
    // Index 0 is included because the first record has many slots overruled, and the handle is not
    // one of them.
    for (int index : {0, 4}) {
      const UserImage img = conv::build_user_image(index, r, RunConfig{}, make_profile());
      EXPECT_EQ(raw(img, "handle"), c.want) << c.name << ", index " << index;
    }
  }
}

TEST(UserImageSlots, NumberEncodings) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing and
    // convert to it.
    void (*fill)(UserRecord&);
    const char* slot;
    std::string want_raw;
  };
  // Numbers are written as text from the left and cut on the right, the sign counting as a
  // character. INT32_MIN in the 5-byte logons slot gives "-2147", and rows -12 gives "-1". Hex is
  // lower case without leading zeros or prefix. The sex byte is stored as it is, and its zero case
  // needs a string of explicit length, since the literal "\0" would convert to an empty string.
  const std::vector<Case> cases = {
      {"logons 123456", [](UserRecord& r) { r.logons = 123456; }, "logons", "12345"},
      {"logons -7", [](UserRecord& r) { r.logons = -7; }, "logons", "-7" + etx(3)},
      {"logons 0", [](UserRecord& r) { r.logons = 0; }, "logons", "0" + etx(4)},
      {"logons INT32_MIN", [](UserRecord& r) { r.logons = INT32_MIN; }, "logons", "-2147"},
      {"uploads 99999", [](UserRecord& r) { r.uploads = 99999; }, "uploads", "99999"},
      {"downloads 100000", [](UserRecord& r) { r.downloads = 100000; }, "downloads", "10000"},
      {"extra_number2 INT32_MIN", [](UserRecord& r) { r.extra_number2 = INT32_MIN; }, "extra_number2",
       "-214748364"},
      {"extra_number2 -1", [](UserRecord& r) { r.extra_number2 = -1; }, "extra_number2", "-1" + etx(8)},
      {"upload_bytes max", [](UserRecord& r) { r.upload_bytes = 0xffffffffu; }, "upload_bytes", "4294967295"},
      {"download_bytes 0", [](UserRecord& r) { r.download_bytes = 0; }, "download_bytes", "0" + etx(9)},
      {"extra_number1 2^31", [](UserRecord& r) { r.extra_number1 = 0x80000000u; }, "extra_number1",
       "2147483648"},
      {"last_on 0", [](UserRecord& r) { r.last_on = 0; }, "last_on", "0" + etx(7)},
      {"last_on 1000", [](UserRecord& r) { r.last_on = 1000; }, "last_on", "3e8" + etx(5)},
      {"last_on -1", [](UserRecord& r) { r.last_on = -1; }, "last_on", "ffffffff"},
      {"first_on INT32_MIN", [](UserRecord& r) { r.first_on = INT32_MIN; }, "first_on", "80000000"},
      {"expire 0xABCDEF", [](UserRecord& r) { r.expire = 0xABCDEF; }, "expire", "abcdef" + etx(2)},
      {"misc 0", [](UserRecord& r) { r.misc = 0; }, "misc", "0" + etx(7)},
      {"misc 0x36916", [](UserRecord& r) { r.misc = 0x36916; }, "misc", "36916" + etx(3)},
      {"flags1 A and C", [](UserRecord& r) { r.flags1 = 0x5; }, "flags1", "5" + etx(7)},
      {"flags2 all", [](UserRecord& r) { r.flags2 = conv::kAllFlags; }, "flags2", "3ffffff" + etx(1)},
      {"exemptions Z", [](UserRecord& r) { r.exemptions = 0x2000000; }, "exemptions", "2000000" + etx(1)},
      {"restrictions B", [](UserRecord& r) { r.restrictions = 0x2; }, "restrictions", "2" + etx(7)},
      {"flags3 0xff", [](UserRecord& r) { r.flags3 = 0xff; }, "flags3", "ff" + etx(6)},
      {"flags4 0x10", [](UserRecord& r) { r.flags4 = 0x10; }, "flags4", "10" + etx(6)},
      {"rows 24", [](UserRecord& r) { r.rows = 24; }, "rows", "24"},
      {"rows 0", [](UserRecord& r) { r.rows = 0; }, "rows", "0" + etx(1)},
      {"rows 132", [](UserRecord& r) { r.rows = 132; }, "rows", "13"},
      {"rows -5", [](UserRecord& r) { r.rows = -5; }, "rows", "-5"},
      {"rows -12", [](UserRecord& r) { r.rows = -12; }, "rows", "-1"},
      {"logons -12345", [](UserRecord& r) { r.logons = -12345; }, "logons", "-1234"},
      {"logons 10", [](UserRecord& r) { r.logons = 10; }, "logons", "10" + etx(3)},
      {"uploads 100", [](UserRecord& r) { r.uploads = 100; }, "uploads", "100" + etx(2)},
      {"upload_bytes 1000000000", [](UserRecord& r) { r.upload_bytes = 1000000000u; }, "upload_bytes",
       "1000000000"},
      {"misc 0x10", [](UserRecord& r) { r.misc = 0x10; }, "misc", "10" + etx(6)},
      {"sex F", [](UserRecord& r) { r.sex = 'F'; }, "sex", "F"},
      {"sex 0x00", [](UserRecord& r) { r.sex = 0; }, "sex", std::string(1, '\0')},
      {"sex 0xFF", [](UserRecord& r) { r.sex = 0xFF; }, "sex", "\xFF"},
  };
  for (const auto& c : cases) {
    UserRecord r;
    c.fill(r);
    // Any index but 0 would do. The first record's flags, exemptions and restrictions are
    // overruled, so the values set by the cases would not reach the image.
    const UserImage img = conv::build_user_image(7, r, RunConfig{}, make_profile());
    EXPECT_EQ(raw(img, c.slot), c.want_raw) << c.name;
  }
}

TEST(UserImageSlots, PasswordModRepeatsLastOn) {
  for (int32_t last_on : {0, 1, 1000, 740102400, -1, INT32_MIN, INT32_MAX}) {
    UserRecord r;
    r.last_on = last_on;
    // Neither 42 nor 43 occurs among the last_on values, so a password_mod copied from first_on or
    // expire would not match.
    r.first_on = 42;
    r.expire = 43;
    for (int index : {0, 1}) {
      const UserImage img = conv::build_user_image(index, r, RunConfig{}, make_profile());
      EXPECT_EQ(raw(img, "password_mod"), raw(img, "last_on")) << last_on;
      char hex[16];
      // The conversion to uint32_t keeps the 32-bit pattern of negative values, and %x requires an
      // unsigned int. The longest result is 8 digits plus the terminator, well within the buffer.
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(static_cast<uint32_t>(last_on)));
      EXPECT_EQ(stored(img, "last_on"), hex) << last_on;
    }
  }
}

TEST(UserImageSlots, HexNumbersTooLongKeepTheirLeadingDigits) {
  struct Case {
    int16_t option;
    std::string want_raw;
  };
  // The option slot is 2 bytes wide, so 0x1ab loses its last digit and gives "1a", and 0x100 gives
  // "10". For -1 the digits are all f, and the first two remain.
  const std::vector<Case> cases = {{0x1ab, "1a"}, {-1, "ff"}, {0x100, "10"}, {0xf, "f" + etx(1)}};
  for (const auto& c : cases) {
    RunConfig config;
    config.option_value = c.option;
    const UserImage img = conv::build_user_image(3, UserRecord{}, config, make_profile());
    EXPECT_EQ(raw(img, "option_value"), c.want_raw) << c.option;
  }
}

TEST(UserImageSlots, OptionValueComesFromTheConfiguration) {
  // All values are below 10, where decimal and hex digits agree. That is why std::to_string can
  // give the expected text for a hex slot; 10 would be stored as "a".
  for (int16_t option : {0, 1, 3, 5}) {
    RunConfig config;
    config.option_value = option;
    UserRecord r;
    for (int index : {0, 2}) {
      const UserImage img = conv::build_user_image(index, r, config, make_profile());
      EXPECT_EQ(raw(img, "option_value"), std::to_string(option) + etx(1)) << option;
    }
  }
}

// ---------------------------------------------------------------- level rules

TEST(UserImageLevels, StandardLevelRule) {
  struct Case {
    int16_t record_level, default_main;
    const char* want;
  };
  // A nonzero default replaces the record's level, and the result is then limited to 89. So record
  // 5 with default 90 gives 89, record 95 with default 50 gives 50, and record 95 without a
  // default gives 89. There is no lower limit: -5 stays -5.
  const std::vector<Case> cases = {
      {95, 0, "89"}, {12, 0, "12"}, {0, 0, "0"},   {89, 0, "89"}, {90, 0, "89"},  {100, 0, "89"},
      {12, 50, "50"}, {95, 50, "50"}, {5, 90, "89"}, {5, 89, "89"}, {5, 1, "1"}, {7, 0, "7"},
      {-5, 0, "-5"},
  };
  for (const auto& c : cases) {
    UserRecord r;
    r.level = c.record_level;
    RunConfig config;
    config.default_main_level = c.default_main;
    config.default_xfer_level = 33;  // never used under the standard schema
    const UserImage img = conv::build_user_image(1, r, config, make_profile());
    EXPECT_EQ(stored(img, "level"), c.want) << "record " << c.record_level << " default " << c.default_main;
    EXPECT_EQ(stored(img, "xfer_level"), "0") << "record " << c.record_level;
  }
}

TEST(UserImageLevels, TransferLevelRuleUnderMainXfer) {
  struct Case {
    int16_t record_level, default_main, default_xfer;
    const char* want_level;
    const char* want_xfer;
  };
  // With no transfer default, the transfer level copies the main level after its limit, so record
  // 95 gives 89 and 89. A nonzero transfer default is taken as it is and not limited: 90 stays 90
  // beside a main level of 12.
  const std::vector<Case> cases = {
      {95, 0, 0, "89", "89"},  {12, 0, 0, "12", "12"},  {12, 50, 0, "50", "50"}, {12, 50, 30, "50", "30"},
      {12, 0, 30, "12", "30"}, {12, 0, 90, "12", "90"}, {12, 90, 0, "89", "89"}, {0, 0, 0, "0", "0"},
      {95, 0, 1, "89", "1"},
  };
  for (const auto& c : cases) {
    UserRecord r;
    r.level = c.record_level;
    RunConfig config;
    config.default_main_level = c.default_main;
    config.default_xfer_level = c.default_xfer;
    const UserImage img = conv::build_user_image(3, r, config, make_profile(ConfigSchema::main_xfer));
    SCOPED_TRACE(testing::Message() << "record " << c.record_level << " main " << c.default_main << " xfer "
                                    << c.default_xfer);
    EXPECT_EQ(stored(img, "level"), c.want_level);
    EXPECT_EQ(stored(img, "xfer_level"), c.want_xfer);
    expect_etx_from_flags3_to_aux_text1(img);
  }
}

TEST(UserImageLevels, ConfiguredLevelRule) {
  struct Case {
    ConfigSchema schema;
    int16_t record_level, default_main, default_xfer;
    const char* want_level;
    const char* want_xfer;
  };
  // Under this rule the record's level plays no part, and 0 is a real value instead of "no
  // default". Neither level is limited, so 90 stays 90. The transfer level does not fall back to
  // the main one: main 90 with transfer 0 gives "90" and "0". Schemas other than main_xfer store
  // "0" there even with 30 configured.
  const std::vector<Case> cases = {
      {ConfigSchema::standard, 12, 90, 0, "90", "0"},
      {ConfigSchema::standard, 12, 0, 0, "0", "0"},
      {ConfigSchema::standard, 95, 45, 30, "45", "0"},
      {ConfigSchema::short_form, 60, 0, 0, "0", "0"},
      {ConfigSchema::main_xfer, 12, 90, 0, "90", "0"},
      {ConfigSchema::main_xfer, 50, 0, 45, "0", "45"},
      {ConfigSchema::main_xfer, 50, 20, 90, "20", "90"},
      {ConfigSchema::main_xfer, 50, 0, 0, "0", "0"},
  };
  for (const auto& c : cases) {
    UserRecord r;
    r.level = c.record_level;
    RunConfig config;
    config.default_main_level = c.default_main;
    config.default_xfer_level = c.default_xfer;
    const UserImage img = conv::build_user_image(1, r, config, make_profile(c.schema, LevelRule::config_only));
    SCOPED_TRACE(testing::Message() << "schema " << static_cast<int>(c.schema) << " record " << c.record_level
                                    << " main " << c.default_main << " xfer " << c.default_xfer);
    EXPECT_EQ(stored(img, "level"), c.want_level);
    EXPECT_EQ(stored(img, "xfer_level"), c.want_xfer);
  }
}

TEST(UserImageLevels, FirstRecordIgnoresConfigurationAndRecord) {
  for (auto schema : {ConfigSchema::standard, ConfigSchema::main_xfer, ConfigSchema::short_form}) {
    for (auto rule : {LevelRule::standard, LevelRule::config_only}) {
      UserRecord r;
      // The record holds values opposite to the expected ones, such as no exemptions and all
      // restrictions. A slot that took its value from the record or the configuration would be
      // noticed.
      r.level = 5;
      r.flags1 = 1;
      r.flags2 = 2;
      r.flags3 = 4;
      r.flags4 = 8;
      r.exemptions = 0;
      r.restrictions = conv::kAllFlags;
      RunConfig config;
      config.default_main_level = 50;
      config.default_xfer_level = 60;
      const UserImage img = conv::build_user_image(0, r, config, make_profile(schema, rule));
      SCOPED_TRACE(testing::Message() << "schema " << static_cast<int>(schema) << " rule " << static_cast<int>(rule));
      EXPECT_EQ(raw(img, "level"), "99");
      EXPECT_EQ(raw(img, "flags1"), "3ffffff" + etx(1));
      EXPECT_EQ(raw(img, "xfer_level"), "99");
      EXPECT_EQ(raw(img, "flags2"), "3ffffff" + etx(1));
      EXPECT_EQ(raw(img, "exemptions"), "3ffffff" + etx(1));
      EXPECT_EQ(raw(img, "restrictions"), "0" + etx(7));
      // The schema decides just these two slots for the first record. Under main_xfer they are
      // blank, while the other two schemas store the full flag set.
      if (schema == ConfigSchema::main_xfer) {
        EXPECT_EQ(raw(img, "flags3"), etx(8));
        EXPECT_EQ(raw(img, "flags4"), etx(8));
      } else {
        EXPECT_EQ(raw(img, "flags3"), "3ffffff" + etx(1));
        EXPECT_EQ(raw(img, "flags4"), "3ffffff" + etx(1));
      }
    }
  }
}

TEST(UserImageSlots, SlotTextStripsTheFill) {
  UserRecord r = full_record();
  const UserImage img = conv::build_user_image(3, r, other_config(), make_profile());
  // The texts match what the writer stored and not what the record held: the handle comes back as
  // the alias cut to 8 and logons as "12345", although the record has 123456.
  EXPECT_EQ(conv::slot_text(img, Slot::alias), "Alias Name");
  EXPECT_EQ(conv::slot_text(img, Slot::handle), "Alias Na");
  EXPECT_EQ(conv::slot_text(img, Slot::last_on), "3e8");
  EXPECT_EQ(conv::slot_text(img, Slot::logons), "12345");
  EXPECT_EQ(conv::slot_text(img, Slot::netmail), "");
  EXPECT_EQ(conv::slot_text(img, Slot::letter_set4), "ADFLQR-");
}

// ---------------------------------------------------------------- NAME.DAT entries

const std::string kBlank = support::blank_name_entry();

TEST(NameEntry, TwentySevenBytes) {
  struct Case {
    std::string name, want;
  };
  // An entry is a 25-byte name field plus CR LF. A name of 25 characters or more leaves no room
  // for fill, so the line end follows directly. The last case stops at the ETX and drops "Lee", as
  // put_fixed does.
  const std::vector<Case> cases = {
      {"Sysop", "Sysop" + etx(20) + "\r\n"},
      {"", etx(25) + "\r\n"},
      {std::string(30, 'N'), std::string(25, 'N') + "\r\n"},
      {std::string(25, 'M'), std::string(25, 'M') + "\r\n"},
      {"Ann\x03Lee", "Ann" + etx(22) + "\r\n"},  // the name ends at its first ETX
  };
  for (const auto& c : cases) {
    const auto e = conv::name_entry(c.name);
    EXPECT_EQ(std::string(e.begin(), e.end()), c.want) << c.name;
  }
}

// ---------------------------------------------------------------- the writer of a run

std::string image_text(const UserImage& img) { return std::string(img.begin(), img.end()); }

// USER.DAT and NAME.DAT of a run, as the driver writes them: each record's image and its name's
// entry in order, then both files in place of the old ones, whose longer tails do not survive.
TEST(RunWriter, WritesImagesAndNameEntriesInOrderInPlaceOfTheOldFiles) {
  const ConverterProfile profile = make_profile();
  const RunConfig config = other_config();
  support::ScratchDir dir;
  // Five old records against the four written below. If the new file were laid over the old one
  // without replacing it, 834 bytes of 'k' would remain at the end.
  write_file(dir.file("USER.DAT"), std::string(5 * 834, 'k'));
  write_file(dir.file("NAME.DAT"), name_dat_entry("Old One") + name_dat_entry("Old Two") +
                                       name_dat_entry("Old Three") + name_dat_entry("Old Four"));
  // An ordinary name, one too long for the field, an empty one and one with an ETX inside, so that
  // each kind of entry has to keep its 27 bytes and its place in the file.
  const std::vector<std::string> names = {"Sysop", std::string(30, 'x'), "", "Ann\x03Lee"};
  std::string want_users;
  std::string want_names;
  conv::RunOutput output;
  const std::string console = console_of([&] {
    conv::start_output(output, dir.path() + "/");
    UserRecord r = full_record();
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The one field that changes between the records. It makes the images differ from each
      // other, so records written in the wrong order would not match want_users.
      r.logons = static_cast<int32_t>(i);
      const UserImage image = conv::build_user_image(static_cast<int32_t>(i), r, config, profile);
      EXPECT_EQ(conv::add_user_record(output, image), conv::WriteResult::ok);
      EXPECT_EQ(conv::add_name_entry(output, names[i]), conv::WriteResult::ok);
      want_users += image_text(image);
    }
    // The files are compared after this call, as it completes the output. The result is kept per
    // file, because one can fail while the other succeeds.
    const conv::OutputEnd end = conv::finish_output(output);
    EXPECT_EQ(end.user_dat, conv::WriteResult::ok);
    EXPECT_EQ(end.name_dat, conv::WriteResult::ok);
  });
  // Built from literal pieces and not with conv::name_entry, so the file is checked against the
  // format itself. The alias in the record stays the same throughout, so the names can come just
  // from the argument of add_name_entry.
  want_names = name_dat_entry("Sysop") + std::string(25, 'x') + "\r\n" + kBlank + "Ann" + etx(22) + "\r\n";
  EXPECT_EQ(console, "");  // the driver prints what went wrong
  EXPECT_EQ(read_file(dir.file("USER.DAT")), want_users);
  EXPECT_EQ(read_file(dir.file("NAME.DAT")), want_names);
}

// A directory where the files cannot be made: every record and entry reports it, with the
// message the driver prints, and nothing is written.
TEST(RunWriter, OpenFailureIsReportedForBothFiles) {
  support::ScratchDir dir;
  conv::RunOutput output;
  std::vector<conv::WriteResult> results;
  const std::string console = console_of([&] {
    // The missing parent directories make opening fail on any platform, without relying on file
    // permissions.
    conv::start_output(output, dir.file("no/such/dir") + "/");
    const UserImage image = conv::build_user_image(0, full_record(), other_config(), make_profile());
    // The second round checks that a failed open is reported again for later records and not just
    // for the first.
    for (int k = 0; k < 2; ++k) {
      results.push_back(conv::add_user_record(output, image));
      results.push_back(conv::add_name_entry(output, "Someone"));
    }
    (void)conv::finish_output(output);
  });
  EXPECT_EQ(console, "");
  // Checked after the run, outside the captured console, so that the test's own messages do not
  // mix with the converter's output.
  for (const conv::WriteResult result : results) EXPECT_EQ(result, conv::WriteResult::open_failed);
  EXPECT_EQ(conv::write_error_text(conv::kUserDatName, conv::WriteResult::open_failed),
            "\r\nERROR: Opening USER.DAT file.");
  EXPECT_EQ(conv::write_error_text(conv::kNameDatName, conv::WriteResult::open_failed),
            "\r\nERROR: Opening NAME.DAT file.");
  EXPECT_EQ(conv::write_error_text(conv::kUserDatName, conv::WriteResult::write_failed),
            "\r\nERROR: Writing USER.DAT file.");
  // Success has no message, so a caller gets an empty string for it and not an error text.
  EXPECT_EQ(conv::write_error_text(conv::kUserDatName, conv::WriteResult::ok), "");
  // The scratch directory must still be empty, which also shows that the missing parent
  // directories were not created along the way.
  EXPECT_FALSE(support::list_dir(dir.path()).size() > 0);
}

}  // namespace
