// DUNMARO end to end: Telegard 2.7 USER.LST files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/telegard.h"
#include "support/console.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::BytePatches;
using fixtures::Telegard27User;
using support::ExpectedUser;
using support::letters;

constexpr uint32_t kFixedMisc = 0x800 | 0x2000 | 0x4000 | 0x20000;
constexpr uint32_t kByte14ZeroBit = 0x80;  // added when second-run byte 14 is 0

const support::ConsoleProgram kProgram = [] {
  support::ConsoleProgram p;
  p.program_name = "DUNMARO";
  p.title = "Telegard 2.7 to Raradedede User File Converter";
  p.main_level_wording = "Use Telegard Level";
  return p;
}();

// The nine lines of DUNMARO.CFG (standard layout), as typed.
using Cfg = support::ConfigLines;

// Writes USER.LST (under the given spelling) and DUNMARO.CFG, runs the program with Enter.
support::Conversion convert(const support::ScratchDir& dir, const std::vector<uint8_t>& user_lst,
                            const Cfg& cfg, const std::string& source_name = "USER.LST") {
  return support::convert("DUNMARO", dir, source_name, user_lst, cfg);
}

// A converted user that the source left at its zero bytes, before the first-record rule.
ExpectedUser zero_user(const Cfg& cfg) {
  ExpectedUser user = support::standard_user(cfg.expected());
  user.handle = "";
  user.comment = "/";
  user.sex = 0;
  user.misc = kFixedMisc | kByte14ZeroBit;
  // Every set/clear option byte is 0, so its letter is cleared from the defaults.
  user.exemptions &= ~letters("DP");
  user.restrictions &= ~letters("LCWPE");
  return user;
}

// A user of the fixture with only a name; every option byte 0.
Telegard27User named(const std::string& name) { return fixtures::telegard_named<Telegard27User>(name); }

ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
  ExpectedUser user = zero_user(cfg);
  user.alias = name;
  user.real_name = name;
  user.handle = name;
  return user;
}

// One user per case after a plain first user, who becomes the system operator's record.
support::UserBatch<Telegard27User> batch_after_sysop(const Cfg& cfg) {
  ExpectedUser sysop = named_expected(cfg, "Sysop");
  support::make_sysop(sysop);
  support::UserBatch<Telegard27User> batch;
  batch.add(named("Sysop"), sysop, "Sysop");
  return batch;
}

TEST(Dunmaro, ConvertsEveryUserAfterFileRecordZero) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "abc";
  cfg.flag_set2 = "A";
  cfg.flag_set4 = "Z";
  cfg.exemptions = "T";
  cfg.restrictions = "X";
  cfg.option = "3";

  // The sample board's people; the caller's user name in mixed case, the postal code in lower case.
  Telegard27User sysop = fixtures::telegard_sample_sysop<Telegard27User>();
  sysop.computer = "486DX2/66 TOWER";
  sysop.note_line1 = "Board owner";
  sysop.note_line2 = "Do not delete";
  sysop.user_note = "SysOp account";
  sysop.second_run[23] = 1;

  Telegard27User caller = fixtures::telegard_sample_caller<Telegard27User>();
  caller.user_name = "nIGHT owl";
  caller.postal_code = "l1h 7k5";
  caller.note_line1 = "Verified by voice";
  caller.user_note = "likes DOOR games";
  caller.rows = 50;
  caller.first_run[1] = 1;
  caller.second_run[0] = 1;
  caller.second_run[14] = 1;

  const Telegard27User quiet = fixtures::telegard_sample_restricted<Telegard27User>();

  // The lower-case spelling on disk: the count opens USER.LST, the reader user.lst.
  const support::Conversion out = convert(dir, fixtures::telegard27_user_lst({sysop, caller, quiet}), cfg, "user.lst");
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(kProgram, cfg.shown(), 3, 0, false), out.run.out));

  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = "The Sysop";
  e0.real_name = "Mary Ellen Walsh";
  e0.handle = "The Sysop";
  e0.note = "SysOp account";
  e0.computer = "486dx2/66 Tower";
  e0.comment = "Board owner/Do not delete";
  e0.address = "12 Harbour Road";
  e0.location = "Port Perry, On";
  e0.zipcode = "L9L 1A1";
  e0.password = "LIGHTHOUSE";
  e0.phone = "905-555-0142";
  e0.birth_date = "04/12/61";
  e0.last_on = support::utc_midnight32(1995, 6, 14);
  e0.first_on = support::utc_midnight32(1992, 9, 1);
  e0.logons = 1804;
  e0.uploads = 312;
  e0.upload_bytes = 48213u * 1024u;
  e0.downloads = 45;
  e0.download_bytes = 2210u * 1024u;
  e0.rows = 25;
  e0.sex = 'F';
  e0.misc = kFixedMisc | kByte14ZeroBit;
  support::make_sysop(e0);

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = "Night Owl";
  e1.real_name = "David Kowalski";
  e1.handle = "Night Owl";
  e1.note = "likes DOOR games";
  e1.computer = "Amiga 1200";
  e1.comment = "Verified by voice/";
  e1.address = "88 Elm Street Apt 4";
  e1.location = "Oshawa, On";
  e1.zipcode = "l1h 7k5";
  e1.password = "OWL4EVER";
  e1.phone = "000-555-0199";
  e1.birth_date = "11/30/72";
  e1.last_on = support::utc_midnight32(1995, 6, 2);
  e1.first_on = support::utc_midnight32(1994, 2, 17);
  e1.logons = 211;
  e1.uploads = 12;
  e1.upload_bytes = 950u * 1024u;
  e1.downloads = 230;
  e1.download_bytes = 18422u * 1024u;
  e1.level = 30;
  e1.exemptions = letters("T");
  e1.restrictions = letters("LX");
  e1.rows = 50;
  e1.sex = 'M';
  e1.misc = kFixedMisc | 0x01;

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.alias = "Loud Mouth";
  e2.real_name = "Pat Smith";
  e2.handle = "Loud Mouth";
  e2.computer = "Pc Clone";
  e2.comment = "/";
  e2.location = "Whitby, On";
  e2.password = "X";
  e2.phone = "";  // eight digits
  e2.last_on = support::utc_midnight32(1995, 5, 30);
  e2.first_on = e2.last_on;
  e2.logons = 2;
  e2.level = 5;
  e2.exemptions = letters("T");
  e2.restrictions = letters("X");
  e2.rows = 24;
  e2.sex = 'M';
  e2.misc = kFixedMisc | kByte14ZeroBit;

  support::expect_output(out.files, {e0, e1, e2}, {"Mary Ellen Walsh", "David Kowalski", "Pat Smith"});
}

// One option byte (or a few) per user; every user is compared whole, so a byte that touches
// anything but its own bit shows too.
struct OptionCase {
  const char* what;
  BytePatches bytes;  // record offsets, as in the bit table
  uint32_t misc_added;
  bool byte14_set;
  const char* exemptions;    // expected, with defaults D and T
  const char* restrictions;  // expected, with defaults L, C, W, P, E and X
};

TEST(Dunmaro, OptionBytesFollowTheBitTable) {
  const std::vector<OptionCase> cases = {
      {"every option byte 0", {}, 0, false, "T", "X"},
      {"first run byte 0 = 1", {{406, 1}}, 0x40, false, "T", "X"},
      {"first run byte 0 = 255", {{406, 255}}, 0x40, false, "T", "X"},
      {"first run byte 1", {{407, 1}}, 0x01, false, "T", "X"},
      {"first run byte 2 (not in the table)", {{408, 1}}, 0, false, "T", "X"},
      {"first run byte 7", {{413, 1}}, 0x200, false, "T", "X"},
      {"first run byte 7 = 255", {{413, 255}}, 0x200, false, "T", "X"},
      {"first run byte 8 (not in the table)", {{414, 255}}, 0, false, "T", "X"},
      {"byte 416 between level and second run", {{416, 1}}, 0, false, "T", "X"},
      {"second run byte 0", {{417, 1}}, 0, false, "T", "LX"},
      {"second run byte 0 = 255", {{417, 255}}, 0, false, "T", "LX"},
      {"second run byte 1", {{418, 1}}, 0, false, "T", "CX"},
      {"second run byte 2 (not in the table)", {{419, 1}}, 0, false, "T", "X"},
      {"second run byte 4", {{421, 1}}, 0, false, "T", "WX"},
      {"second run byte 6", {{423, 1}}, 0, false, "T", "PX"},
      {"second run byte 7", {{424, 1}}, 0, false, "T", "EX"},
      {"second run byte 7 = 255", {{424, 255}}, 0, false, "T", "EX"},
      {"second run byte 12 (not in the table)", {{429, 1}}, 0, false, "T", "X"},
      {"second run byte 13", {{430, 1}}, 0x10, false, "T", "X"},
      {"second run byte 14 = 1", {{431, 1}}, 0, true, "T", "X"},
      {"second run byte 14 = 255", {{431, 255}}, 0, true, "T", "X"},
      {"second run byte 15", {{432, 1}}, 0x02, false, "T", "X"},
      {"second run byte 16", {{433, 1}}, 0x04, false, "T", "X"},
      {"second run byte 17 (not in the table)", {{434, 1}}, 0, false, "T", "X"},
      {"second run byte 20", {{437, 1}}, 0, false, "DT", "X"},
      {"second run byte 20 = 255", {{437, 255}}, 0, false, "DT", "X"},
      {"second run byte 21 (not in the table)", {{438, 1}}, 0, false, "T", "X"},
      {"second run byte 23", {{440, 1}}, 0, false, "PT", "X"},
      {"byte 441 after the second run", {{441, 1}}, 0, false, "T", "X"},
      {"all bytes of both runs 1", [] {
         BytePatches b = support::byte_run(406, 414, 1);
         const BytePatches second = support::byte_run(417, 440, 1);
         b.insert(b.end(), second.begin(), second.end());
         return b;
       }(), 0x40 | 0x01 | 0x200 | 0x10 | 0x02 | 0x04, true, "DPT", "CELPWX"},
  };

  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "DT";
  cfg.restrictions = "LCWPEX";

  support::UserBatch<Telegard27User> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Case " + std::to_string(k);
    Telegard27User user = named(name);
    user.patches = cases[k].bytes;
    ExpectedUser e = named_expected(cfg, name);
    e.misc |= cases[k].misc_added;
    if (cases[k].byte14_set) e.misc &= ~kByte14ZeroBit;
    e.exemptions = letters(cases[k].exemptions);
    e.restrictions = letters(cases[k].restrictions);
    batch.add(user, e, name, cases[k].what);
  }

  const support::Conversion out = convert(dir, fixtures::telegard27_user_lst(batch.users), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::expect_batch(out.files, batch);
}

struct PhoneCase {
  const char* what;
  std::string text;       // the stored text; its length is the length byte
  std::string room_rest;  // what the room holds from the end of the text on
  std::string expected;
};

TEST(Dunmaro, TelephoneScansTheStoredRoomWithAnEndMark) {
  const std::vector<PhoneCase> cases = {
      {"ten digits", "5551234567", "", "555-123-4567"},
      {"ten digits with hyphens filling the room", "555-123-4567", "", "555-123-4567"},
      {"seven digits", "555-1234", "", "000-555-1234"},
      {"length 13 beyond the room: nine digits in the room", "(555)123-4567", "", ""},
      {"eight digits", "(905)555-01", "", ""},
      {"eleven digits", "15551234567", "", ""},
      {"empty text, empty room", "", "", ""},
      {"the byte at the end mark never counts", "555123", "94567", "555-123-4567"},
      {"digits behind the end mark count", "555", "X1234", "000-555-1234"},
      {"digits behind the end mark make eleven", "5551234567", "89", ""},
      {"eleven characters: the end mark is the room's last byte", "555-123-456", "7", ""},
      {"twelve characters: no end mark", "555-123-4567", "", "555-123-4567"},
      {"empty text: the room behind position 0 counts", "", "95551234", "000-555-1234"},
  };

  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<Telegard27User> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Phone " + std::to_string(k);
    Telegard27User user = named(name);
    user.phone = cases[k].text;
    user.phone_room_rest = cases[k].room_rest;
    ExpectedUser e = named_expected(cfg, name);
    e.phone = cases[k].expected;
    batch.add(user, e, name, cases[k].what);
  }

  const support::Conversion out = convert(dir, fixtures::telegard27_user_lst(batch.users), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::expect_batch(out.files, batch);
}

struct DateCase {
  const char* text;
  int32_t time;
};

TEST(Dunmaro, DatesEmptyOrZeroGiveNoDate) {
  const std::vector<DateCase> cases = {
      {"", 0},
      {"00/00/00", 0},
      {"06/15/93", support::utc_midnight32(1993, 6, 15)},
      {"02/29/92", support::utc_midnight32(1992, 2, 29)},
      {"12/31/99", support::utc_midnight32(1999, 12, 31)},
      {"01/02/70", 86400},
      // Eight blanks read as month 0, day 0 of 1900, a day before 1901 that has no 32-bit time.
      {"        ", 0},
  };

  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<Telegard27User> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // last_on and first_on from the case; first_on the next case's text, to keep them apart.
    const DateCase& last = cases[k];
    const DateCase& first = cases[(k + 1) % cases.size()];
    const std::string name = "Dates " + std::to_string(k);
    Telegard27User user = named(name);
    user.last_on = last.text;
    user.first_on = first.text;
    ExpectedUser e = named_expected(cfg, name);
    e.last_on = last.time;
    e.first_on = first.time;
    batch.add(user, e, name, std::string("last-logon text \"") + last.text + "\"");
  }

  const support::Conversion out = convert(dir, fixtures::telegard27_user_lst(batch.users), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::expect_batch(out.files, batch);
}

TEST(Dunmaro, InactiveAndUndatedUsersAreLeftOut) {
  support::ScratchDir dir;
  // A limit that takes 31 December 1999 with a month to spare and nothing before 1998.
  const int64_t days = (support::now_utc() - support::utc_midnight(1999, 12, 31)) / 86400 + 30;
  Cfg cfg;
  cfg.days = std::to_string(days);

  const std::vector<std::pair<std::string, std::string>> users_and_dates = {
      {"Recent One", "12/31/99"}, {"No Date", ""}, {"Zero Date", "00/00/00"},
      {"Long Gone", "06/15/93"}, {"Recent Two", "12/31/99"},
  };
  std::vector<Telegard27User> users;
  for (const auto& [name, date] : users_and_dates) {
    Telegard27User user = named(name);
    user.last_on = date;
    users.push_back(user);
  }

  const support::Conversion out = convert(dir, fixtures::telegard27_user_lst(users), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(kProgram, cfg.shown(), 5, 3, false), out.run.out));
  EXPECT_NE(out.run.out.find("\r\n\r\n0002 users not imported because of inactivity"), std::string::npos);

  ExpectedUser first = named_expected(cfg, "Recent One");
  first.last_on = support::utc_midnight32(1999, 12, 31);
  support::make_sysop(first);
  ExpectedUser second = named_expected(cfg, "Recent Two");
  second.last_on = support::utc_midnight32(1999, 12, 31);
  support::expect_output(out.files, {first, second}, {"Recent One", "Recent Two"});
}

struct LevelCase {
  const char* default_main_level;
  std::vector<uint8_t> bytes;      // the users' level bytes; the first user is the sysop
  std::vector<int64_t> expected;   // the stored levels
};

TEST(Dunmaro, SecurityLevelByteAndTheLevelRule) {
  const std::vector<LevelCase> cases = {
      {"0", {7, 200, 0, 89, 90, 12, 255}, {99, 89, 0, 89, 89, 12, 89}},
      {"20", {7, 200, 0, 89, 90, 12, 255}, {99, 20, 20, 20, 20, 20, 20}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(std::string("default main level ") + c.default_main_level);
    support::ScratchDir dir;
    Cfg cfg;
    cfg.main_level = c.default_main_level;
    support::UserBatch<Telegard27User> batch;
    for (std::size_t k = 0; k < c.bytes.size(); ++k) {
      const std::string name = "Level " + std::to_string(k);
      Telegard27User user = named(name);
      user.level = c.bytes[k];
      ExpectedUser e = named_expected(cfg, name);
      if (k == 0) support::make_sysop(e);
      e.level = c.expected[k];
      batch.add(user, e, name);
    }
    const support::Conversion out = convert(dir, fixtures::telegard27_user_lst(batch.users), cfg);
    ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    EXPECT_TRUE(support::bytes_equal(
        support::full_run(kProgram, cfg.shown(), static_cast<int64_t>(batch.users.size()), 0, false),
        out.run.out));
    support::expect_batch(out.files, batch);
  }
}

struct CountCase {
  const char* what;
  std::vector<uint8_t> user_lst;
  int64_t count;  // shown as "users to convert"
  std::vector<std::string> converted;
};

TEST(Dunmaro, CountsFileRecordsLessRecordZero) {
  const std::vector<CountCase> cases = {
      {"only record 0", fixtures::telegard27_user_lst({}), 0, {}},
      {"an empty file", {}, -1, {}},
      {"shorter than record 0", std::vector<uint8_t>(1000, 0x41), -1, {}},
      {"a partial record at the end",
       fixtures::telegard27_user_lst({named("First"), named("Second")}, fixtures::telegard27_record0(), 100),
       2, {"First", "Second"}},
      {"one byte short of a third user",
       fixtures::telegard27_user_lst({named("First"), named("Second")}, fixtures::telegard27_record0(), 2088),
       2, {"First", "Second"}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    Cfg cfg;
    // Output of an earlier run, which every run removes first.
    support::write_file(dir.file("USER.DAT"), std::string(834 * 3, 'U'));
    support::write_file(dir.file("NAME.DAT"), std::string(27 * 3, 'N'));
    const support::Conversion out = convert(dir, c.user_lst, cfg);
    ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    EXPECT_TRUE(support::bytes_equal(support::full_run(kProgram, cfg.shown(), c.count, 0, false), out.run.out));
    if (c.converted.empty()) {
      EXPECT_FALSE(out.files.user_dat.has_value()) << "USER.DAT left behind";
      EXPECT_FALSE(out.files.name_dat.has_value()) << "NAME.DAT left behind";
      continue;
    }
    std::vector<ExpectedUser> expected;
    for (const std::string& name : c.converted) expected.push_back(named_expected(cfg, name));
    support::make_sysop(expected[0]);
    support::expect_output(out.files, expected, c.converted);
  }
}

TEST(Dunmaro, MissingConfigurationEndsTheRunBeforeAnything) {
  support::ScratchDir dir;
  support::expect_missing_config_run(kProgram, dir, "USER.LST",
                                     fixtures::telegard27_user_lst({named("Someone")}));
}

TEST(Dunmaro, MissingUserFileEndsTheRunAfterTheDefaults) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "B";
  support::expect_missing_source_run(kProgram, dir, cfg, cfg.shown(), "USER.LST");
}

TEST(Dunmaro, TextsCountersAndNumbersAtTheirEdges) {
  support::ScratchDir dir;
  Cfg cfg;

  const std::string long_name = "abcdefghij klmnopqrst uvwxyzabcdef";  // 34 characters
  const std::string forty(40, 'n');
  const std::string note39 = "123456789 123456789 123456789 123456789";

  Telegard27User sysop = named("Sysop");

  Telegard27User long_texts;
  long_texts.user_name = long_name;
  long_texts.real_name = "o'brien-SMITH jr";
  long_texts.address = "  two  spaces";
  long_texts.password = "abcdefghijklmnopqrst";
  long_texts.note_line1 = forty;
  long_texts.note_line2 = "tail";
  long_texts.user_note = note39;
  long_texts.sex = 'F';
  long_texts.rows = -1;
  long_texts.level = 0;
  // A length byte beyond the capacity: the text stops at the end of its room of 40.
  long_texts.patches = {{240, 99}};

  Telegard27User counters = named("Counters");
  counters.upload_kb = 4194304;  // 2^22 KB: 2^32 bytes wrap to 0
  counters.download_kb = 4194305;
  counters.uploads = 65535;
  counters.downloads = 40000;
  counters.logons = 65535;

  Telegard27User wrap = named("Wrap");
  wrap.upload_kb = 0xffffffff;
  wrap.download_kb = 1;
  wrap.rows = 127;
  wrap.sex = 'X';

  const support::Conversion out =
      convert(dir, fixtures::telegard27_user_lst({sysop, long_texts, counters, wrap}), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  ExpectedUser e0 = named_expected(cfg, "Sysop");
  support::make_sysop(e0);

  ExpectedUser e1 = zero_user(cfg);
  // The alias keeps 25 characters and the handle 8 (the image builder cuts them); NAME.DAT
  // holds the real name.
  e1.alias = "Abcdefghij Klmnopqrst Uvwxyzabcdef";
  e1.handle = e1.alias;
  e1.real_name = "O'brien-smith Jr";
  e1.address = "  Two  Spaces";
  e1.password = "ABCDEFGHIJKLMNOPQRST";
  e1.comment = forty + "/tail";
  e1.note = note39;
  e1.sex = 'F';
  e1.rows = -1;

  ExpectedUser e2 = named_expected(cfg, "Counters");
  e2.upload_bytes = 0;
  e2.download_bytes = 1024;
  e2.uploads = 65535;
  e2.downloads = 40000;
  e2.logons = 65535;

  ExpectedUser e3 = named_expected(cfg, "Wrap");
  e3.upload_bytes = 0xfffffc00u;
  e3.download_bytes = 1024;
  e3.rows = 127;
  e3.sex = 'X';

  support::expect_output(out.files, {e0, e1, e2, e3}, {"Sysop", "O'brien-smith Jr", "Counters", "Wrap"});
}

TEST(Dunmaro, WritesUnderTheGivenPath) {
  support::ScratchDir dir;
  dir.make_dir("doda/data/user");
  Cfg cfg;
  support::write_file(dir.file("USER.LST"), fixtures::telegard27_user_lst({named("Only One")}));
  support::write_config(dir, "DUNMARO", cfg);
  const support::RunResult run =
      support::run_with_enter("DUNMARO", dir, {"DODA"});
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(kProgram, cfg.shown(), 1, 0, true), run.out));
  ExpectedUser e = named_expected(cfg, "Only One");
  support::make_sysop(e);
  support::expect_output(support::read_output(dir.file("doda/data/user")), {e}, {"Only One"});
}

}  // namespace
