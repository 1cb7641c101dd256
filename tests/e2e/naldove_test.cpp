// NALDOVE end to end: Maximus 2.xx USER.BBS files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for
// byte. The tests of the main-and-transfer layout come from main_xfer_cases.h; here are the
// record size read from the file, the month-name dates, the bit table, the telephone number
// taken whole and the reminder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "e2e/main_xfer_cases.h"
#include "fixture_builders/maximus.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "fixture_builders/record_bytes.h"
#include "support/run_program.h"

namespace {

using fixtures::MaximusPackageUser;
using fixtures::MaximusUser;
using fixtures::MaximusVersion;
using main_xfer_cases::Cfg;
using main_xfer_cases::LevelUser;
using main_xfer_cases::StoredLevels;
using support::ExpectedUser;
using support::letters;

constexpr const char* kProgram = "NALDOVE";
constexpr const char* kUserBbs = "USER.BBS";
// Bits 0x100, 0x800, 0x2000, 0x4000 and 0x10000, set for every user. The bits 0x01, 0x02, 0x04,
// 0x10, 0x80 and 0x200 depend on the record, and the tests add them to this value.
constexpr uint32_t kFixedMisc = 0x16900;

const support::ConsoleProgram& naldove_console() {
  return support::console_of(kProgram);
}

MaximusUser named(const std::string& name) {
  MaximusUser user;
  user.user_name = name;
  return user;
}

// A user with only a name: no password, date, counters or bits, so exemption P (which bit 0x02
// of the word at 164 sets and clears) is cleared; levels aside.
ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
  // The levels stay those of the configuration, since none is read from the record. P is removed
  // here, so a test whose record sets the bit has to put it back, as
  // BitBytesAndWordsFollowTheBitTable does.
  ExpectedUser user = support::standard_user(cfg.expected());
  user.alias = name;
  user.real_name = name;
  user.handle = name;
  user.exemptions &= ~letters("P");
  user.misc = kFixedMisc;
  return user;
}

// The level slots of every record but the first: the configured levels as they are.
StoredLevels configured_levels(int64_t main_default, int64_t xfer_default) {
  // No cap applies: a configured 90 is stored as 90, which TextsCountersAndRowsAtTheirEdges
  // checks.
  return {main_default, xfer_default};
}

// Describes NALDOVE to the shared main-and-transfer tests. Its members forward to the functions
// that the tests below use, so both groups work from the same plain user and the same level rule.
struct NaldoveProgram {
  static constexpr const char* kSourceName = kUserBbs;
  static constexpr const char* kCountFileName = "user.bbs";

  static const support::ConsoleProgram& console() { return naldove_console(); }

  // Maximus keeps no level that the program reads.
  static std::vector<uint8_t> source(const std::vector<LevelUser>& users) {
    std::vector<MaximusUser> records;
    // Only the name is taken from u, in line with levels(), which ignores the record's own level.
    for (const LevelUser& u : users) records.push_back(named(u.name));
    return fixtures::maximus_user_bbs(records);
  }

  static ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
    // The leading :: is needed: inside the struct the plain name finds this static member, which
    // would call itself without end.
    return ::named_expected(cfg, name);
  }

  static StoredLevels levels(uint16_t /*own*/, int64_t main_default, int64_t xfer_default) {
    return configured_levels(main_default, xfer_default);
  }
};

}  // namespace

namespace main_xfer_cases {
// The macro has to stand in the namespace that defines MainXferCases, because it refers to helper
// names that Google Test declared there. That is why the unnamed namespace is closed above and
// opened again below; NaldoveProgram stays visible from here.
INSTANTIATE_TYPED_TEST_SUITE_P(Naldove, MainXferCases, NaldoveProgram);
}  // namespace main_xfer_cases

namespace {

Cfg naldove_config() { return main_xfer_cases::main_xfer_config(); }

// Takes the file as bytes, for files that a list of MaximusUser cannot express: patched size bytes
// and the package's own layout. The overload for a list encodes it and ends up here.
support::Conversion convert(const support::ScratchDir& dir, const std::vector<uint8_t>& user_bbs,
                            const Cfg& cfg) {
  return support::convert(kProgram, dir, kUserBbs, user_bbs, cfg);
}

support::Conversion convert(const support::ScratchDir& dir, const std::vector<MaximusUser>& users,
                            const Cfg& cfg) {
  return convert(dir, fixtures::maximus_user_bbs(users), cfg);
}

// A batch whose first user becomes the system operator's record.
support::UserBatch<MaximusUser> batch_after_sysop(const Cfg& cfg) {
  // make_sysop is applied here, before the pair enters the batch; the cases added later go in with
  // their plain expectation.
  ExpectedUser sysop = named_expected(cfg, "Sysop");
  support::make_sysop(sysop);
  support::UserBatch<MaximusUser> batch;
  batch.add(named("Sysop"), sysop, "Sysop");
  return batch;
}

// Runs the builder's three sample users under settings that can be told apart: a main level of 20
// against a transfer level of 0, and the default exemptions P and T. Swapped level slots, or a P
// that is not cleared, show up in the result.
TEST(Naldove, ConvertsTheSampleBoard) {
  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  cfg.main_level = "20";
  cfg.xfer_level = "0";
  cfg.flag_set1 = "AB";
  cfg.flag_set2 = "C";
  cfg.exemptions = "PT";
  cfg.option = "2";

  const support::Conversion out = convert(
      dir,
      {fixtures::maximus_sample_sysop(), fixtures::maximus_sample_caller(), fixtures::maximus_sample_newcomer()},
      cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  // The defaults screen shows the transfer level 0 as a number; the reminder ends the run.
  EXPECT_TRUE(support::bytes_equal(support::full_run(naldove_console(), cfg.shown(), 3, 0, false), out.run.out));
  EXPECT_NE(out.run.out.find("    Default Xfer Level  : 0\r\n"), std::string::npos);
  EXPECT_TRUE(out.run.out.ends_with(
      "subdirectory.\r\n\r\nREMEMBER: Edit your Sysop account password in the Raradedede user editor!"));

  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = "Gregor Halle";
  e0.real_name = "Gregor Halle";
  e0.handle = "Gregor Halle";
  e0.location = "Bergen, Norway";
  e0.password = "FJORD";  // the first record keeps its source password
  e0.phone = "475-555-0123";
  e0.last_on = support::utc_midnight32(1995, 6, 14);
  e0.logons = 3120;
  e0.upload_bytes = 120334u * 1024u;
  e0.download_bytes = 9021u * 1024u;
  e0.rows = 25;
  e0.misc = kFixedMisc | 0x200 | 0x01;
  support::make_sysop(e0);

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = "Lise Moen";
  e1.real_name = "Lise Moen";
  e1.handle = "Lise Moen";
  e1.location = "Stavanger";
  e1.password = "NORTHERN7";
  e1.phone = "312-555-0148";
  e1.last_on = support::utc_midnight32(1995, 6, 2);
  e1.logons = 40000;
  e1.upload_bytes = 77u * 1024u;
  e1.download_bytes = 41000u * 1024u;
  e1.level = 20;
  e1.xfer_level = 0;  // not replaced by the main level
  e1.exemptions = letters("T");
  e1.rows = 50;
  e1.misc = kFixedMisc | 0x80 | 0x10;

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.alias = "New User";
  e2.real_name = "New User";
  e2.handle = "New User";
  e2.location = "Oslo";
  e2.password = "X";
  e2.phone = "000-555-0199";
  e2.last_on = 0;  // 01 Jan 80 is no date
  e2.logons = 1;
  e2.level = 20;
  e2.xfer_level = 0;
  e2.exemptions = letters("T");
  e2.rows = 24;
  // 0x02 and 0x04 come as a pair from a single bit of the record, either 0x02 of byte 133 or 0x20
  // of byte 138.
  e2.misc = kFixedMisc | 0x02 | 0x04;

  support::expect_output(out.files, {e0, e1, e2}, {"Gregor Halle", "Lise Moen", "New User"});
}

// Runs on the directory as the sample writer leaves it, with no settings from this test. The
// result is checked by size, 3 * 834 = 2502 bytes, and by names; ConvertsTheSampleBoard compares
// the fields.
TEST(Naldove, TheSampleWriterMakesAConvertibleBoard) {
  support::ScratchDir dir;
  fixtures::write_maximus_sample(dir.path());
  const support::RunResult run = support::run_with_enter(kProgram, dir);
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  const support::OutputFiles files = support::read_output(dir.path());
  ASSERT_TRUE(files.user_dat.has_value());
  EXPECT_EQ(files.user_dat->size(), 3 * support::kUserDatRecordSize);
  EXPECT_EQ(files.name_dat, support::name_dat_file({"Gregor Halle", "Lise Moen", "New User"}));
}

// `count` is the number of records the console reports, `converted` the names that reach USER.DAT.
// An empty list also means exit status 1 and an old pair left as it was.
struct SizeCase {
  const char* what;
  std::vector<uint8_t> user_bbs;
  int64_t count;
  std::vector<std::string> converted;
};

// Works on its own copy and returns it. at() throws for an offset outside the file, so a mistyped
// offset fails the test instead of writing past the buffer.
std::vector<uint8_t> with_byte(std::vector<uint8_t> file, std::size_t offset, uint8_t value) {
  file.at(offset) = value;
  return file;
}

// The size byte counts units of 20 bytes: 12 makes records of 240 bytes, 11 of 220, 255 of 5100.
// `tail` adds bytes after the last record, for a partial record at the end.
std::vector<uint8_t> records(const std::vector<std::string>& names, uint8_t size_byte, std::size_t tail = 0) {
  std::vector<MaximusUser> users;
  for (const std::string& name : names) users.push_back(named(name));
  return fixtures::maximus_user_bbs(users, size_byte, tail);
}

// The record size is byte 161 of the file times 20, and the count is the file length divided by
// it. Two 240-byte records and a tail of 239 make 719 bytes: 719 / 240 = 2, and the rest is
// dropped. With byte 161 at 255, a file of 240 + 4859 = 5099 bytes holds no 5100-byte record. A
// size byte of 0, or a file that ends before offset 161, must give 0 records.
TEST(Naldove, RecordSizeComesFromByte161OfTheFile) {
  const std::vector<SizeCase> cases = {
      {"size byte 12: 240-byte records and a partial one", records({"First", "Second"}, 12, 239), 2,
       {"First", "Second"}},
      {"size byte 12: the size byte of record 1 is not read",
       with_byte(records({"First", "Second"}, 12), 240 + 161, 0), 2, {"First", "Second"}},
      {"size byte 11: 220-byte records", records({"First", "Second", "Third"}, 11), 3,
       {"First", "Second", "Third"}},
      {"size byte 255: 5100-byte records", records({"First", "Second"}, 255, 5099), 2, {"First", "Second"}},
      {"size byte 255: a file shorter than one record", with_byte(records({"First"}, 12, 5099 - 240), 161, 255),
       0, {}},
      {"size byte 10: 200-byte records read their fields whole",
       with_byte(records({"First"}, 12), 161, 10), 1, {"First"}},
      {"size byte 0: no records and no division", with_byte(records({"First", "Second"}, 12), 161, 0), 0, {}},
      {"a file too short to hold byte 161", std::vector<uint8_t>(161, 12), 0, {}},
      {"an empty file", {}, 0, {}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    Cfg cfg = naldove_config();
    // Output of an earlier run, which every run that takes a user replaces.
    support::write_file(dir.file("USER.DAT"), std::string(834 * 3, 'U'));
    support::write_file(dir.file("NAME.DAT"), std::string(27 * 3, 'N'));
    const support::Conversion out = convert(dir, c.user_bbs, cfg);
    // A run that takes no user replaces nothing and ends with status 1.
    ASSERT_EQ(out.run.exit_status, c.converted.empty() ? 1 : 0) << support::describe(out.run);
    EXPECT_TRUE(support::bytes_equal(support::full_run(naldove_console(), cfg.shown(), c.count, 0, false),
                                     out.run.out));
    if (c.converted.empty()) {
      // No user taken: the old pair stays as it was.
      EXPECT_EQ(out.files.user_dat, std::string(834 * 3, 'U')) << "USER.DAT replaced";
      EXPECT_EQ(out.files.name_dat, std::string(27 * 3, 'N')) << "NAME.DAT replaced";
      continue;
    }
    std::vector<ExpectedUser> expected;
    for (const std::string& name : c.converted) expected.push_back(named_expected(cfg, name));
    // Index 0 exists here, because an empty list has already left the loop body through
    // `continue`.
    support::make_sysop(expected[0]);
    support::expect_output(out.files, expected, c.converted);
  }
}

struct DateCase {
  std::string last_call;  // as stored, at most 19 characters
  int64_t expected;       // last_on
};

int64_t day(int year, int month, int d) { return support::utc_midnight(year, month, d); }

// The text is cut at fixed places: day from characters 0 and 1, month name from 3 to 5, year from
// 7 and 8. In "5 Jun 95" without a leading blank these hold "5 ", "un " and "5 ", so no month is
// found and the year is 1905. An unknown month counts as 0 and lands in January; only the exact
// spelling matches. 01/01/80 and 00/00/80 mean no date, but 01/00/80 is the day before 1 January
// 1980.
TEST(Naldove, LastCallDatesWithMonthNames) {
  std::vector<DateCase> cases = {
      {"12 Mar 93 14:23:01", day(1993, 3, 12)},
      {"29 Feb 96 10:00:00", day(1996, 2, 29)},
      {"31 Dec 99 23:59:59", day(1999, 12, 31)},
      {"12 MAR 93 14:23:01", day(1993, 1, 12)},  // no month: 00/12/93, day 12 of month 0
      {"12 mar 93 14:23:01", day(1993, 1, 12)},
      {"01 Jan 80 00:00:00", 0},                 // 01/01/80
      {"00 Xyz 80 00:00:00", 0},                 // 00/00/80
      {"00 Jan 80 00:00:00", day(1979, 12, 31)},  // 01/00/80 is a date
      {" 5 Jun 95 09:00:00", day(1995, 6, 5)},   // 06/ 5/95
      {"5 Jun 95 09:00:00", day(1905, 1, 5)},    // every part one place early: 00/5 /5
      {"12 Mar 9", day(1909, 3, 12)},            // 03/12/ 9
      {"12 Mar", 0},                             // 03/12/  : 1900, before the 32-bit times
      {"", 0},                                   // 00/  /
      {"01 Aug 94 12:00:00Z", day(1994, 8, 1)},  // the whole width, no 0 byte
  };
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Adds the 15th of each month of 1994, so that a month name the program does not know shows as a
  // failing case of its own.
  for (int m = 0; m < 12; ++m) cases.push_back({std::string("15 ") + months[m] + " 94 00:00:00", day(1994, m + 1, 15)});

  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  support::UserBatch<MaximusUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Date " + std::to_string(k);
    MaximusUser user = named(name);
    user.last_call = cases[k].last_call;
    ExpectedUser e = named_expected(cfg, name);
    e.last_on = static_cast<int32_t>(cases[k].expected);
    batch.add(user, e, name, "last call '" + cases[k].last_call + "'");
  }
  const support::Conversion out = convert(dir, batch.users, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::expect_batch(out.files, batch);
}

TEST(Naldove, UndatedLastCallsAreLeftOutUnderALimit) {
  // The clock is held before today_utc() is called, so the number of days computed here and the
  // limit worked out by the program refer to the same day, even around midnight.
  const support::SetClock fixed_now;
  // The limit reaches back to this time of day on 10 June 1995.
  const support::CivilDate today = support::today_utc();
  // The distance from 10 June 1995 to today. Counted back from today, the limit ends on that day
  // in whatever year the test runs, so the dates below can stay literal.
  const int64_t days = support::days_from_civil(today.year, today.month, today.day) -
                       support::days_from_civil(1995, 6, 10);
  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  cfg.days = std::to_string(days);

  // Only the day is read, so "10 Jun 95 23:59:59" becomes midnight of 10 June, before the limit's
  // time of day, and Too Old is left out. Just In becomes midnight of 11 June and stays. Eighty
  // and Blank have no date and do not pass a limit either.
  const std::vector<std::pair<std::string, std::string>> users = {
      {"Sysop", "14 Jun 95 12:00:00"}, {"Eighty", "01 Jan 80 00:00:00"}, {"Blank", "00 Xyz 80"},
      {"Just In", "11 Jun 95 00:00:01"}, {"Too Old", "10 Jun 95 23:59:59"},
  };
  std::vector<MaximusUser> source;
  for (const auto& [name, last_call] : users) {
    MaximusUser user = named(name);
    user.last_call = last_call;
    source.push_back(user);
  }
  const support::Conversion out = convert(dir, source, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(naldove_console(), cfg.shown(), 5, 3, false), out.run.out));

  ExpectedUser e0 = named_expected(cfg, "Sysop");
  e0.last_on = support::utc_midnight32(1995, 6, 14);
  support::make_sysop(e0);
  ExpectedUser e1 = named_expected(cfg, "Just In");
  e1.last_on = support::utc_midnight32(1995, 6, 11);
  support::expect_output(out.files, {e0, e1}, {"Sysop", "Just In"});
}

// Bytes patched into a plain record and what they must cause: bits added to kFixedMisc, and
// whether exemption P ends up set.
struct BitCase {
  const char* what;
  support::BytePatches bytes;  // record offsets, as in the bit table
  uint32_t misc_added;
  bool p_set;  // exemption P
};

// The bits that count are tried one by one, then the other bits of the same byte all at once, as
// 0x04 against 0xfb at 130. The first shows that a bit works, the second that its neighbours do
// nothing. The last case sets everything and must add 0x297, the sum of all effects.
TEST(Naldove, BitBytesAndWordsFollowTheBitTable) {
  const std::vector<BitCase> cases = {
      {"no bits", {}, 0, false},
      {"130 bit 0x04", {{130, 0x04}}, 0x80, false},
      {"130 other bits", {{130, 0xfb}}, 0, false},
      {"133 bit 0x02", {{133, 0x02}}, 0x02 | 0x04, false},
      {"133 other bits", {{133, 0xfd}}, 0, false},
      {"138 bit 0x10", {{138, 0x10}}, 0x10, false},
      {"138 bit 0x20", {{138, 0x20}}, 0x02 | 0x04, false},
      {"138 bit 0x80", {{138, 0x80}}, 0x200, false},
      {"138 other bits", {{138, 0x4f}}, 0, false},
      {"high byte of the word at 138", {{139, 0xff}}, 0, false},
      {"164 bit 0x01", {{164, 0x01}}, 0x01, false},
      {"164 bit 0x02", {{164, 0x02}}, 0, true},
      {"164 other bits", {{164, 0xfc}}, 0, false},
      {"high byte of the word at 164", {{165, 0xff}}, 0, false},
      {"bytes next to the table (131, 132, 134, 140)", {{131, 0xff}, {132, 0xff}, {134, 0xff}, {140, 0xff}}, 0,
       false},
      {"every bit", {{130, 0xff}, {133, 0xff}, {138, 0xff}, {139, 0xff}, {164, 0xff}, {165, 0xff}},
       0x80 | 0x02 | 0x04 | 0x10 | 0x200 | 0x01, true},
  };
  // Defaults without P show the setting, defaults with it the clearing.
  for (const char* exemptions : {"T", "PT"}) {
    SCOPED_TRACE(std::string("default exemptions ") + exemptions);
    support::ScratchDir dir;
    Cfg cfg = naldove_config();
    cfg.exemptions = exemptions;
    // P among the restrictions must survive every case: the bit at 164 touches the exemptions
    // only.
    cfg.restrictions = "P";
    support::UserBatch<MaximusUser> batch = batch_after_sysop(cfg);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const std::string name = "Case " + std::to_string(k);
      MaximusUser user = named(name);
      user.patches = cases[k].bytes;
      ExpectedUser e = named_expected(cfg, name);
      e.misc |= cases[k].misc_added;
      // named_expected has removed P whatever the default was, so only records with bit 0x02 at
      // 164 get it back.
      if (cases[k].p_set) e.exemptions |= letters("P");
      batch.add(user, e, name, cases[k].what);
    }
    const support::Conversion out = convert(dir, batch.users, cfg);
    ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    support::expect_batch(out.files, batch);
  }
}

struct PhoneCase {
  const char* what;
  std::string text;  // at most 15 characters; 15 fill the field with no 0 byte
  support::BytePatches bytes;
  std::string expected;
};

// Digits count over all 15 bytes, up to the first 0. In "(312)  555 1234" the first 12 bytes hold
// only 3125551, which would pass for a seven-digit number and give 000-312-5551. In the case with
// digits behind the 0 byte, counting them would make ten digits and give 555-123-4123, a plausible
// but wrong number.
TEST(Naldove, TelephoneDigitsOfTheWholeText) {
  const std::vector<PhoneCase> cases = {
      {"parentheses and a blank", "(312) 555-1234", {}, "312-555-1234"},
      {"eleven digits", "+1(312)5551234", {}, ""},
      {"ten digits, three of them after byte 12", "(312)  555 1234", {}, "312-555-1234"},
      {"the whole width: the bytes after the field do not count", "(312)  555 1234",
       support::byte_run(108, 111, '9'), "312-555-1234"},
      {"seven digits", "555-1234", {}, "000-555-1234"},
      {"digits after the 0 byte do not count", "555-1234", {{102, '1'}, {103, '2'}, {104, '3'}}, "000-555-1234"},
      {"nine digits", "12-345-6789", {}, ""},
      {"empty", "", {}, ""},
  };
  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  support::UserBatch<MaximusUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Phone " + std::to_string(k);
    MaximusUser user = named(name);
    user.phone = cases[k].text;
    user.patches = cases[k].bytes;
    ExpectedUser e = named_expected(cfg, name);
    e.phone = cases[k].expected;
    batch.add(user, e, name, cases[k].what);
  }
  const support::Conversion out = convert(dir, batch.users, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::expect_batch(out.files, batch);
}

TEST(Naldove, TextsCountersAndRowsAtTheirEdges) {
  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  cfg.main_level = "90";
  cfg.xfer_level = "90";

  const std::string name36 = "abcdefghij klmnopqrst uvwxyzabcdefgh";
  MaximusUser sysop = named("Sysop");

  MaximusUser texts = named(name36);  // the whole width, no 0 byte
  texts.city = "  two  SPACES";
  texts.password = "MiXeD9 pass word";  // 16 characters, no 0 byte
  texts.logons = 65535;
  texts.rows = -1;

  MaximusUser counters = named("Counters");
  counters.logons = 40000;
  counters.upload_kb = 4194304;  // 2^22 KB: 2^32 bytes wrap to 0
  // 4194305 * 1024 = 2^32 + 1024, so 1024 is stored: a total that overflows wraps and is not held
  // at the maximum. In the same way 0xffffffff KB below gives 2^32 - 1024 = 0xfffffc00.
  counters.download_kb = 4194305;
  counters.rows = 127;

  MaximusUser wrap = named("Wrap");
  wrap.upload_kb = 0xffffffffu;
  wrap.download_kb = 1;
  wrap.rows = -128;

  const support::Conversion out = convert(dir, {sysop, texts, counters, wrap}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(naldove_console(), cfg.shown(), 4, 0, false), out.run.out));

  ExpectedUser e0 = named_expected(cfg, "Sysop");
  support::make_sysop(e0);

  // A letter is raised at the start and after a blank. The name fills its 36 bytes with no 0, so a
  // reader that looked for the end of the text beyond the field would take in the bytes that
  // follow.
  const std::string capitalised = "Abcdefghij Klmnopqrst Uvwxyzabcdefgh";
  ExpectedUser e1 = named_expected(cfg, capitalised);
  e1.location = "  Two  Spaces";
  e1.password = "MIXED9 PASS WORD";
  e1.logons = 65535;
  e1.rows = -1;

  ExpectedUser e2 = named_expected(cfg, "Counters");
  e2.logons = 40000;
  e2.upload_bytes = 0;
  e2.download_bytes = 1024;
  e2.rows = 127;

  ExpectedUser e3 = named_expected(cfg, "Wrap");
  e3.upload_bytes = 0xfffffc00u;
  e3.download_bytes = 1024;
  e3.rows = -128;  // the slot keeps "-1"

  // Default levels 90 are stored as 90, not 89; uploads and downloads stay 0.
  for (ExpectedUser* e : {&e1, &e2, &e3}) {
    // e0 is not in the list, because the first record has the operator's levels from make_sysop.
    // The loop goes over pointers so that it changes the records themselves and not copies of
    // them.
    e->level = 90;
    e->xfer_level = 90;
  }
  support::expect_output(out.files, {e0, e1, e2, e3}, {"Sysop", capitalised, "Counters", "Wrap"});
  ASSERT_TRUE(out.files.user_dat.has_value());
  // Raw slots, read as text: numbers are stored as decimal digits, and the rest of a slot is
  // filled with ETX bytes (0x03), as the five bytes of the last check show for a count of 0.
  EXPECT_EQ(out.files.user_dat->substr(834 + 497, 2), "90");
  EXPECT_EQ(out.files.user_dat->substr(2 * 834 + 388, 5), "40000");
  EXPECT_EQ(out.files.user_dat->substr(2 * 834 + 455, 5), "0\x03\x03\x03\x03");
}

TEST(Naldove, WritesUnderTheGivenPathAndRemindsOfTheSysopPassword) {
  support::ScratchDir dir;
  // The output directory is made beforehand and in lower case, while the argument is DODA: the
  // program must find it without regard to case. The pair is read from there below, so output
  // written beside USER.BBS would fail the test.
  dir.make_dir("doda/data/user");
  Cfg cfg = naldove_config();
  support::write_file(dir.file(kUserBbs), fixtures::maximus_user_bbs({named("Only One")}));
  support::write_config(dir, kProgram, cfg);
  const support::RunResult run = support::run_with_enter(kProgram, dir, {"DODA"});
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  // The last argument is true for a run that was given a path; the runs without one pass false.
  EXPECT_TRUE(support::bytes_equal(support::full_run(naldove_console(), cfg.shown(), 1, 0, true), run.out));
  EXPECT_TRUE(run.out.ends_with(
      "\r\n\r\nProgram Complete!\r\n\r\nREMEMBER: Edit your Sysop account password in the Raradedede user editor!"));
  ExpectedUser e = named_expected(cfg, "Only One");
  support::make_sysop(e);
  support::expect_output(support::read_output(dir.file("doda/data/user")), {e}, {"Only One"});
}

// A record of nothing but 0xFF bytes after a first record whose size byte is 255: texts that fill
// their whole width with bytes that have no case, no telephone digits, a last-call text with no
// month name and no digits (00/\xff\xff/\xff\xff, which reads as a day in 1900, before the 32-bit
// times), every bit of the table, rows -1 and the counters at their maxima.
TEST(Naldove, RecordOfOnlyFfBytes) {
  support::ScratchDir dir;
  const Cfg cfg = naldove_config();
  MaximusUser ff;
  // Both ends count: offsets 0 to 5099, the 5100 bytes of one record. The record's own size byte
  // becomes 0xff too, but the size is taken from the first record, which is why the builder also
  // gets 255.
  ff.patches = support::byte_run(0, 255 * 20 - 1, 0xff);
  const support::Conversion out = convert(dir, fixtures::maximus_user_bbs({named("Sysop"), ff}, 255), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(naldove_console(), cfg.shown(), 2, 0, false), out.run.out));

  ExpectedUser e0 = named_expected(cfg, "Sysop");
  support::make_sysop(e0);
  const std::string name(36, '\xff');
  ExpectedUser e1 = named_expected(cfg, name);
  e1.location = std::string(36, '\xff');
  e1.phone = "";
  e1.password = std::string(16, '\xff');
  e1.logons = 65535;
  e1.last_on = 0;
  e1.rows = -1;
  e1.upload_bytes = 0xfffffc00u;
  e1.download_bytes = 0xfffffc00u;
  e1.misc |= 0x80 | 0x02 | 0x04 | 0x10 | 0x200 | 0x01;
  e1.exemptions |= letters("P");
  support::expect_output(out.files, {e0, e1}, {"Sysop", name});
}

// ---- USER.BBS as Maximus 2.x and 3.x write it (fixtures::maximus_package_user_bbs): the last
// call as a DOS date stamp at 192, the kilobytes at 202 and 206, help level and video mode as
// values.

constexpr const char* kOwnLayout2x =
    "NALDOVE: USER.BBS holds Maximus 2.x records in the package's own layout: the last call is read "
    "from its date stamp.\n";
// Differs from the 2.x line in the version digit alone. The tests compare these lines exactly, so
// the wording can change only together with the program's.
constexpr const char* kOwnLayout3x =
    "NALDOVE: USER.BBS holds Maximus 3.x records in the package's own layout: the last call is read "
    "from its date stamp.\n";

// A caller of the package's file: a name, a regular help level, TTY, no bits; a last call on
// 1 June 1995 at noon.
MaximusPackageUser package_user(const std::string& name) {
  // Neutral values: a regular help level and TTY add no bit to kFixedMisc. The stamp matters
  // beyond its date, since a file is read in this layout only when enough of its records carry a
  // valid one.
  MaximusPackageUser user;
  user.name = name;
  user.help = fixtures::kMaximusRegular;
  user.video = fixtures::kMaximusTty;
  user.screen_height = 0;
  user.last_call_date = fixtures::dos_date_word(1995, 6, 1);
  user.last_call_time = fixtures::dos_time_word(12, 0, 0);
  return user;
}

ExpectedUser package_expected(const Cfg& cfg, const std::string& name) {
  ExpectedUser user = named_expected(cfg, name);
  user.last_on = support::utc_midnight32(1995, 6, 1);
  return user;
}

support::Conversion convert_package(const support::ScratchDir& dir, const std::vector<MaximusPackageUser>& users,
                                    MaximusVersion version, const Cfg& cfg) {
  return convert(dir, fixtures::maximus_package_user_bbs(users, version), cfg);
}

// Checks the builder, not the program. The date word is (13 << 9) | (3 << 5) | 12 = 0x1a6c, the
// time word (14 << 11) | (23 << 5) | 1 = 0x72e1 with the seconds halved; both are stored low byte
// first, at 192 and 194. Size byte 12 times 20 gives 240 bytes, and the 460 of a 3.x record are 23
// such units.
TEST(NaldovePackageLayout, TheBuilderStoresTheStampOfThePublishedExample) {
  MaximusPackageUser user = package_user("Stamp");
  user.last_call_date = fixtures::dos_date_word(1993, 3, 12);
  user.last_call_time = fixtures::dos_time_word(14, 23, 2);
  const std::vector<uint8_t> rec = fixtures::encode_maximus_package(user, MaximusVersion::v2);
  ASSERT_EQ(rec.size(), 240u);
  EXPECT_EQ(std::vector<uint8_t>(rec.begin() + 192, rec.begin() + 196), (std::vector<uint8_t>{0x6c, 0x1a, 0xe1, 0x72}));
  EXPECT_EQ(rec[161], 12);
  EXPECT_EQ(fixtures::encode_maximus_package(user, MaximusVersion::v3).size(), 460u);
}

// The caller the month-name reading turned into "no date", no upload, the upload total as the
// download total, no ANSI and the expert bit: a novice ANSI user, last call 12 March 1993,
// 500 KB up, 1500 KB down, no default protocol. In both versions every field is the layout's.
TEST(NaldovePackageLayout, ANoviceAnsiCallerOfBothVersions) {
  for (const MaximusVersion version : {MaximusVersion::v2, MaximusVersion::v3}) {
    const bool v3 = version == MaximusVersion::v3;
    SCOPED_TRACE(v3 ? "3.x" : "2.x");
    support::ScratchDir dir;
    Cfg cfg = naldove_config();
    cfg.main_level = "20";
    cfg.xfer_level = "10";

    MaximusPackageUser sysop = package_user("Sysop");
    sysop.help = fixtures::kMaximusExpert;
    sysop.password = "secret";
    // Starts from an empty user, not from package_user, and gives most fields a value of their
    // own, so that a read at a wrong offset gives a wrong record. Alias, privilege, keys,
    // language, protocol and today's total must leave no trace in the result.
    MaximusPackageUser caller;
    caller.name = "ingrid BERG";
    caller.city = "tromso";
    caller.alias = "Polar";
    caller.phone = "(312) 555-0148";
    caller.password = "Aurora";
    caller.calls = 57;
    caller.help = fixtures::kMaximusNovice;
    caller.video = fixtures::kMaximusAnsi;
    caller.bits2 = 0x10 | 0x80;  // MORE, CLS
    caller.privilege = 30;
    // Holds no letter on purpose: a letter in the text at 142 makes the program fall back to the
    // month-name reading.
    if (v3) caller.data_phone = "+47 555 0100";
    // Sets exemption P in the result, as bit 0x02 of byte 164 does in the other layout.
    caller.delflag = 0x02;  // permanent
    caller.screen_height = 25;
    caller.last_call_date = fixtures::dos_date_word(1993, 3, 12);
    caller.last_call_time = fixtures::dos_time_word(14, 23, 2);
    caller.keys = 0xffffffffu;
    caller.language = 3;
    caller.default_protocol = -1;
    caller.upload_kb = 500;
    caller.download_kb = 1500;
    caller.download_kb_today = 77;

    const support::Conversion out = convert_package(dir, {sysop, caller}, version, cfg);
    ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    EXPECT_TRUE(support::bytes_equal(support::full_run(naldove_console(), cfg.shown(), 2, 0, false), out.run.out));
    // The layout is announced on standard error. The whole text is compared, so a further warning
    // would fail the test.
    EXPECT_EQ(support::without_run_facts(out.run.err, "NALDOVE"), v3 ? kOwnLayout3x : kOwnLayout2x);

    ExpectedUser e0 = package_expected(cfg, "Sysop");
    e0.password = "SECRET";
    e0.misc |= 0x80;  // EXPERT
    support::make_sysop(e0);

    ExpectedUser e1 = named_expected(cfg, "Ingrid Berg");
    e1.location = "Tromso";
    e1.password = "AURORA";
    e1.phone = "312-555-0148";
    e1.logons = 57;
    e1.last_on = support::utc_midnight32(1993, 3, 12);
    e1.upload_bytes = 500u * 1024u;
    e1.download_bytes = 1500u * 1024u;
    e1.rows = 25;
    // The levels are the configured 20 and 10; the stored privilege of 30 is not used.
    e1.level = 20;
    e1.xfer_level = 10;
    e1.exemptions |= letters("P");
    // Novice adds nothing, ANSI gives 0x02 | 0x04, and bits 0x10 and 0x80 of the word at 138 give
    // 0x10 and 0x200, as in the month-name layout.
    e1.misc = kFixedMisc | 0x02 | 0x04 | 0x10 | 0x200;
    support::expect_output(out.files, {e0, e1}, {"Sysop", "Ingrid Berg"});
  }
}

struct ValueCase {
  const char* what;
  uint8_t help;
  uint8_t video;
  uint16_t bits2;
  uint32_t misc_added;
};

// In this layout the help and video bytes hold numbers, not sets of bits. A help value of 6
// contains bit 0x04, which would give 0x80 by the other layout's bit table, yet here only the
// expert value does. ANSI, AVATAR and RIP switch on 0x02 | 0x04, and so does bit 0x20 of the word
// at 138 for a TTY user: either source is enough.
TEST(NaldovePackageLayout, HelpLevelAndVideoModeAreValues) {
  const std::vector<ValueCase> cases = {
      {"expert, TTY", fixtures::kMaximusExpert, fixtures::kMaximusTty, 0, 0x80},
      {"regular, TTY", fixtures::kMaximusRegular, fixtures::kMaximusTty, 0, 0},
      {"novice, TTY", fixtures::kMaximusNovice, fixtures::kMaximusTty, 0, 0},
      {"help byte with bit 0x04 but no expert (6)", 6, 0, 0, 0},
      {"novice, ANSI", fixtures::kMaximusNovice, fixtures::kMaximusAnsi, 0, 0x02 | 0x04},
      {"novice, AVATAR", fixtures::kMaximusNovice, fixtures::kMaximusAvatar, 0, 0x02 | 0x04},
      {"novice, RIP", fixtures::kMaximusNovice, fixtures::kMaximusRip, 0, 0x02 | 0x04},
      {"video mode 4 is none of them", fixtures::kMaximusNovice, 4, 0, 0},
      {"TTY, but Opus ANSI in the word at 138", fixtures::kMaximusNovice, fixtures::kMaximusTty, 0x20, 0x02 | 0x04},
      {"expert with AVATAR", fixtures::kMaximusExpert, fixtures::kMaximusAvatar, 0, 0x80 | 0x02 | 0x04},
  };
  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  // batch_after_sysop() makes a batch of MaximusUser. For the package's user type the first record
  // is put in by hand, under the same rule.
  support::UserBatch<MaximusPackageUser> batch;
  ExpectedUser sysop = package_expected(cfg, "Sysop");
  support::make_sysop(sysop);
  batch.add(package_user("Sysop"), sysop, "Sysop");
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Value " + std::to_string(k);
    MaximusPackageUser user = package_user(name);
    user.help = cases[k].help;
    user.video = cases[k].video;
    user.bits2 = cases[k].bits2;
    ExpectedUser e = package_expected(cfg, name);
    e.misc |= cases[k].misc_added;
    batch.add(user, e, name, cases[k].what);
  }
  const support::Conversion out = convert_package(dir, batch.users, MaximusVersion::v3, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_EQ(support::without_run_facts(out.run.err, "NALDOVE"), kOwnLayout3x);
  support::expect_batch(out.files, batch);
}

struct StampCase {
  const char* what;
  uint16_t date_word;
  uint16_t time_word;
  int64_t expected;  // last_on
};

// The sysop and the first twelve cases carry dates up to 2026: 13 of 17 records, just over three
// quarters. 4 May 2037 does not count toward the choice of layout before that year comes. Another
// undated case could tip the file into the month-name reading, so it needs valid stamps beside it.
// Unlike the text "01 Jan 80", the stamp of 1 January 1980 is a real date.
TEST(NaldovePackageLayout, LastCallsFromTheDateStamp) {
  const uint16_t noon = fixtures::dos_time_word(12, 0, 0);
  // Valid stamps (three in four of the records), one of a later year and a few that give no date.
  const std::vector<StampCase> cases = {
      {"12 March 1993", fixtures::dos_date_word(1993, 3, 12), fixtures::dos_time_word(14, 23, 2), day(1993, 3, 12)},
      {"the first day of the stamps", fixtures::dos_date_word(1980, 1, 1), 0, day(1980, 1, 1)},
      {"29 February 2000", fixtures::dos_date_word(2000, 2, 29), noon, day(2000, 2, 29)},
      {"31 December 1999 23:59:58", fixtures::dos_date_word(1999, 12, 31), fixtures::dos_time_word(23, 59, 58),
       day(1999, 12, 31)},
      {"1 January 2026", fixtures::dos_date_word(2026, 1, 1), noon, day(2026, 1, 1)},
      {"31 July 1996", fixtures::dos_date_word(1996, 7, 31), noon, day(1996, 7, 31)},
      {"15 October 2019", fixtures::dos_date_word(2019, 10, 15), noon, day(2019, 10, 15)},
      {"1 March 1996", fixtures::dos_date_word(1996, 3, 1), noon, day(1996, 3, 1)},
      {"28 February 1997", fixtures::dos_date_word(1997, 2, 28), noon, day(1997, 2, 28)},
      {"30 November 2005", fixtures::dos_date_word(2005, 11, 30), noon, day(2005, 11, 30)},
      {"8 August 2008", fixtures::dos_date_word(2008, 8, 8), noon, day(2008, 8, 8)},
      {"12 December 2012", fixtures::dos_date_word(2012, 12, 12), noon, day(2012, 12, 12)},
      // A year after the current one is no stamp a call left, but still the date it says.
      {"4 May 2037", fixtures::dos_date_word(2037, 5, 4), noon, day(2037, 5, 4)},
      {"a date word of 0", 0, 0, 0},
      {"month 13", static_cast<uint16_t>(fixtures::dos_date_word(1995, 1, 5) | (13 << 5)), noon, 0},
      {"day 0", fixtures::dos_date_word(1995, 6, 0), noon, 0},
  };
  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  support::UserBatch<MaximusPackageUser> batch;
  ExpectedUser sysop = package_expected(cfg, "Sysop");
  support::make_sysop(sysop);
  batch.add(package_user("Sysop"), sysop, "Sysop");
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Stamp " + std::to_string(k);
    MaximusPackageUser user = package_user(name);
    user.last_call_date = cases[k].date_word;
    user.last_call_time = cases[k].time_word;
    ExpectedUser e = package_expected(cfg, name);
    e.last_on = static_cast<int32_t>(cases[k].expected);
    batch.add(user, e, name, cases[k].what);
  }
  const support::Conversion out = convert_package(dir, batch.users, MaximusVersion::v2, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_EQ(support::without_run_facts(out.run.err, "NALDOVE"), kOwnLayout2x);
  support::expect_batch(out.files, batch);
}

// The kilobytes at 202 and 206 times 1024 in 32 bits; the keys at 196 and the today's total at 210
// are read nowhere.
TEST(NaldovePackageLayout, KilobytesAt202And206) {
  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  // The one user is also the first record, so make_sysop is applied to e0 after the totals. The
  // fields around the totals hold nonzero values, which would show if one of them were taken for a
  // total.
  MaximusPackageUser sysop = package_user("Sysop");
  sysop.keys = 0x12345678;
  sysop.upload_kb = 4194305;  // 2^22 + 1 KB: 2^32 + 1024 bytes wrap to 1024
  sysop.download_kb = 0xffffffffu;
  sysop.download_kb_today = 99;
  sysop.default_protocol = 5;
  sysop.language = 0xff;
  const support::Conversion out = convert_package(dir, {sysop}, MaximusVersion::v2, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  ExpectedUser e0 = package_expected(cfg, "Sysop");
  e0.upload_bytes = 1024;
  e0.download_bytes = 0xfffffc00u;
  support::make_sysop(e0);
  support::expect_output(out.files, {e0}, {"Sysop"});
}

// Under an inactivity limit the callers of a real board are taken by their date stamps.
TEST(NaldovePackageLayout, RecentCallersPassTheInactivityLimit) {
  const support::SetClock fixed_now;
  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  cfg.days = "30";
  const support::CivilDate recent = support::utc_days_ago(3);
  const support::CivilDate long_ago = support::utc_days_ago(400);
  // Only the date word is replaced; the time stays at the noon of package_user. The old stamp is
  // as valid as the recent ones, so it counts toward recognizing the layout although its user is
  // left out.
  const auto stamped = [](const std::string& name, const support::CivilDate& date) {
    MaximusPackageUser user = package_user(name);
    user.last_call_date = fixtures::dos_date_word(date.year, date.month, date.day);
    return user;
  };
  const support::Conversion out =
      convert_package(dir, {stamped("Sysop", recent), stamped("Gone", long_ago), stamped("Regular", recent)},
                      MaximusVersion::v3, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  // Three records are read and one is left out: Gone, at 400 days against a limit of 30. Regular
  // moves up to the second record.
  EXPECT_TRUE(support::bytes_equal(support::full_run(naldove_console(), cfg.shown(), 3, 1, false), out.run.out));
  ExpectedUser e0 = named_expected(cfg, "Sysop");
  e0.last_on = support::utc_midnight32(recent.year, recent.month, recent.day);
  support::make_sysop(e0);
  ExpectedUser e1 = named_expected(cfg, "Regular");
  e1.last_on = e0.last_on;
  support::expect_output(out.files, {e0, e1}, {"Sysop", "Regular"});
}

// The password slot of USER.DAT record `index`, up to its ETX fill.
std::string stored_password(const support::OutputFiles& files, std::size_t index) {
  // The slot is 8 bytes at offset 318. A password of 8 characters leaves no ETX; find then returns
  // npos and substr keeps the whole slot. The optional must hold a file, which the caller asserts
  // first.
  const std::string slot = files.user_dat->substr(index * support::kUserDatRecordSize + 318, 8);
  return slot.substr(0, slot.find('\x03'));
}

// True for an empty text as well, so the caller checks the length separately.
bool letters_and_digits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A 3.x password kept as an MD5 digest becomes a random one of 8 upper-case letters and digits;
// the run says how many users got one.
TEST(NaldovePackageLayout, DigestPasswordsBecomeRandomOnes) {
  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  // Sysop and Hashed share this digest, so the two different passwords at the end show that the
  // new ones do not depend on it alone.
  const std::array<uint8_t, 16> digest = {0x5f, 0x4d, 0xcc, 0x3b, 0x5a, 0xa7, 0x65, 0xd6,
                                          0x1d, 0x83, 0x27, 0xde, 0xb8, 0x82, 0xcf, 0x99};
  MaximusPackageUser sysop = package_user("Sysop");
  sysop.password_digest = digest;
  MaximusPackageUser plain = package_user("Plain");
  plain.password = "kept";
  plain.bits = 0x01 | 0x20;  // other bits of 135 change nothing
  MaximusPackageUser hashed = package_user("Hashed");
  hashed.password_digest = digest;
  hashed.bits = 0x01;
  const support::Conversion out = convert_package(dir, {sysop, plain, hashed}, MaximusVersion::v3, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(naldove_console(), cfg.shown(), 3, 0, false), out.run.out));
  // The count is 2, with the first user included. Plain must not be counted, although byte 135 of
  // that record is not 0.
  EXPECT_EQ(support::without_run_facts(out.run.err, "NALDOVE"),
            std::string(kOwnLayout3x) +
                "NALDOVE: 2 users received a random password of 8 upper-case letters and digits: Maximus 3.x "
                "kept their password as an MD5 digest, which cannot be carried over.\n"
                "NALDOVE: USERDUMP --csv --passwords lists them: tell each user the new password.\n");
  // stored_password dereferences the optional, so the test has to stop here when there is no file.
  ASSERT_TRUE(out.files.user_dat.has_value());
  const std::string sysop_password = stored_password(out.files, 0);
  const std::string hashed_password = stored_password(out.files, 2);
  for (const std::string& password : {sysop_password, hashed_password}) {
    EXPECT_EQ(password.size(), 8u) << password;
    EXPECT_TRUE(letters_and_digits(password)) << password;
  }
  EXPECT_NE(sysop_password, hashed_password);

  ExpectedUser e0 = package_expected(cfg, "Sysop");
  // Random passwords cannot be known in advance. They are read from the output, checked for length
  // and characters above, and put into the expectation so that the rest of each record is still
  // compared.
  e0.password = sysop_password;
  support::make_sysop(e0);
  ExpectedUser e1 = package_expected(cfg, "Plain");
  e1.password = "KEPT";
  ExpectedUser e2 = package_expected(cfg, "Hashed");
  e2.password = hashed_password;
  support::expect_output(out.files, {e0, e1, e2}, {"Sysop", "Plain", "Hashed"});
}

// In 2.x records bit 0x40 of 135 is no digest mark: the password is the stored text.
TEST(NaldovePackageLayout, A2xPasswordIsAlwaysText) {
  support::ScratchDir dir;
  Cfg cfg = naldove_config();
  MaximusPackageUser sysop = package_user("Sysop");
  sysop.password = "plain";
  sysop.bits = 0x40;
  const support::Conversion out = convert_package(dir, {sysop}, MaximusVersion::v2, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  // The layout line stands alone: no user is reported as having received a random password.
  EXPECT_EQ(support::without_run_facts(out.run.err, "NALDOVE"), kOwnLayout2x);
  ExpectedUser e0 = package_expected(cfg, "Sysop");
  e0.password = "PLAIN";
  support::make_sysop(e0);
  support::expect_output(out.files, {e0}, {"Sysop"});
}

struct ChoiceCase {
  const char* what;
  std::vector<uint8_t> user_bbs;
  bool own_layout;
};

std::vector<MaximusPackageUser> stamped_users(int count, int undated) {
  std::vector<MaximusPackageUser> users;
  for (int k = 0; k < count; ++k) {
    MaximusPackageUser user = package_user("User " + std::to_string(k));
    // The undated users come last, so user 0 keeps the stamp as long as `undated` is smaller than
    // `count`. The layout test reads the date of that user.
    if (k >= count - undated) user.last_call_date = 0;
    users.push_back(user);
  }
  return users;
}

// Writes exactly text.size() bytes at 142 and adds no 0, so a text with a 0 inside, such as the 7
// bytes of "555\0Mar", goes in whole. Patches the user had before are dropped.
std::vector<uint8_t> with_text_at_142(std::vector<MaximusPackageUser> users, std::size_t which, const std::string& text,
                                      MaximusVersion version) {
  users.at(which).patches.clear();
  for (std::size_t k = 0; k < text.size(); ++k) users.at(which).patches.emplace_back(142 + k, text[k]);
  return fixtures::maximus_package_user_bbs(users, version);
}

// The layout is the package's own only when every condition holds; otherwise the month-name
// reading converts the file as before: a stamped user then has no date.
TEST(NaldovePackageLayout, TheLayoutIsChosenByTheWholeFile) {
  using fixtures::maximus_package_user_bbs;
  // The year bound is the program's current year: no run straddles a new year.
  const support::SetClock fixed_now;
  // Stamps after the current year do not count as valid, so the cases at the boundary are built
  // from it: 1 January of this year passes, 1 January of the next does not.
  const int this_year = support::today_utc().year;
  // Users 1 to 3 of four (user 0 stays on 1 June 1995) called on `date_word`.
  const auto three_of_four_on = [](uint16_t date_word) {
    // User 0 keeps 1 June 1995 and is only one of four; the three others decide whether enough
    // stamps are valid.
    std::vector<MaximusPackageUser> users = stamped_users(4, 0);
    for (std::size_t k = 1; k < users.size(); ++k) users[k].last_call_date = date_word;
    return maximus_package_user_bbs(users, MaximusVersion::v2);
  };
  // Three valid stamps in four are enough, two are not. A letter in the text at 142 of a single
  // record rules the layout out even where every record is stamped; digits and signs do not, nor
  // does a letter behind the 0 byte. A size byte of 11 or an impossible time in the only record
  // rules it out as well.
  const std::vector<ChoiceCase> cases = {
      {"2.x, every record stamped", maximus_package_user_bbs(stamped_users(4, 0), MaximusVersion::v2), true},
      {"3.x, three in four stamped", maximus_package_user_bbs(stamped_users(4, 1), MaximusVersion::v3), true},
      {"2.x, two in four stamped", maximus_package_user_bbs(stamped_users(4, 2), MaximusVersion::v2), false},
      {"3.x, one record, stamped", maximus_package_user_bbs(stamped_users(1, 0), MaximusVersion::v3), true},
      {"3.x, one record, not stamped", maximus_package_user_bbs(stamped_users(1, 1), MaximusVersion::v3), false},
      {"a month name at 142 in the last record",
       with_text_at_142(stamped_users(4, 0), 3, "12 Mar 93 14:23:01", MaximusVersion::v2), false},
      {"one letter at 142 (a 3.x data phone)", with_text_at_142(stamped_users(4, 0), 2, "555-0100 x", MaximusVersion::v3),
       false},
      {"a data phone of digits at 142", with_text_at_142(stamped_users(4, 0), 2, "+47 555-0100", MaximusVersion::v3),
       true},
      {"a letter behind the 0 byte at 142",
       with_text_at_142(stamped_users(4, 0), 1, std::string("555\0Mar", 7), MaximusVersion::v3), true},
      {"size byte 11 (220-byte records)", with_byte(maximus_package_user_bbs(stamped_users(1, 0), MaximusVersion::v2), 161, 11),
       false},
      {"a time word of hour 24", [] {
         // Hour 24 fits the five bits of its field, which reach 31, but is no time of day. With a
         // single record, one bad stamp leaves the file with no valid one.
         std::vector<MaximusPackageUser> users = stamped_users(1, 0);
         users[0].last_call_time = fixtures::dos_time_word(24, 0, 0);
         return maximus_package_user_bbs(users, MaximusVersion::v2);
       }(), false},
      {"a time word of 30 for the seconds/2", [] {
         std::vector<MaximusPackageUser> users = stamped_users(1, 0);
         // The low five bits count steps of two seconds: 30 would be second 60, one step past the
         // last valid value of 29.
         users[0].last_call_time = 30;
         return maximus_package_user_bbs(users, MaximusVersion::v2);
       }(), false},
      {"a time word of minute 60", [] {
         std::vector<MaximusPackageUser> users = stamped_users(1, 0);
         users[0].last_call_time = fixtures::dos_time_word(10, 60, 0);
         return maximus_package_user_bbs(users, MaximusVersion::v2);
       }(), false},
      {"three of four called on 1 January of this year", three_of_four_on(fixtures::dos_date_word(this_year, 1, 1)),
       true},
      {"three of four called in the next year", three_of_four_on(fixtures::dos_date_word(this_year + 1, 1, 1)),
       false},
      {"three of four with month 13 in the date word",
       three_of_four_on(static_cast<uint16_t>((1995 - 1980) << 9 | 13 << 5 | 1)), false},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    const Cfg cfg = naldove_config();
    const support::Conversion out = convert(dir, c.user_bbs, cfg);
    ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    // 23 units of 20 bytes are the 460-byte records of 3.x; for other size bytes the 2.x line is
    // looked for.
    const bool v3 = c.user_bbs.at(161) == 23;
    // One comparison covers both outcomes: the line must be there when own_layout is true and must
    // be absent when it is false.
    EXPECT_EQ(out.run.err.find(v3 ? kOwnLayout3x : kOwnLayout2x) != std::string::npos, c.own_layout) << out.run.err;
    ASSERT_TRUE(out.files.user_dat.has_value());
    // User 0 is stamped 1 June 1995 in every case.
    const int32_t last_on = c.own_layout ? support::utc_midnight32(1995, 6, 1) : 0;
    // The slot holds 8 hexadecimal digits at offset 354 of the first record: the value 0x2fcd0300
    // for 1 June 1995, or 0 when the month-name reading finds no date.
    EXPECT_EQ(out.files.user_dat->substr(354, 8), support::hex_slot(static_cast<uint32_t>(last_on), 8));
  }
}

// IDENTIFY names NALDOVE for files of either version and the layout it reads.
TEST(NaldovePackageLayout, IdentifyNamesTheLayout) {
  for (const MaximusVersion version : {MaximusVersion::v2, MaximusVersion::v3}) {
    const std::string layout = version == MaximusVersion::v3 ? "Maximus 3.x (own layout)" : "Maximus 2.x (own layout)";
    SCOPED_TRACE(layout);
    support::ScratchDir dir;
    std::vector<MaximusPackageUser> users = stamped_users(5, 0);
    users[1].help = fixtures::kMaximusExpert;
    users[2].video = fixtures::kMaximusAvatar;
    support::write_file(dir.file(kUserBbs), fixtures::maximus_package_user_bbs(users, version));
    const support::RunResult run = support::run_program("IDENTIFY", dir.path(), {}, "");
    EXPECT_EQ(run.exit_status, 0) << run.out;
    // The recommendation must be the last line of the output; the check after it looks for
    // NALDOVE's own row with the same layout name.
    EXPECT_TRUE(run.out.ends_with("\nRun NALDOVE: " + layout + ".\n")) << run.out;
    EXPECT_NE(run.out.find("\nNALDOVE   " + layout + "  "), std::string::npos) << run.out;
  }
}

}  // namespace
