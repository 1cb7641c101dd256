// SOLVANK end to end: Remote Access 2.xx USERS.BBS files made by the fixture builder, converted
// in a scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte
// for byte. The tests of the main-and-transfer layout come from main_xfer_cases.h; here are the
// fields, the attribute bits, the telephone number and the new password of Remote Access 2.xx.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/main_xfer_cases.h"
#include "fixture_builders/remote_access2.h"
#include "support/console_programs.h"
#include "support/dates.h"
#include "fixture_builders/record_bytes.h"

namespace {

using fixtures::RemoteAccess2User;
using main_xfer_cases::Cfg;
using main_xfer_cases::LevelUser;
using main_xfer_cases::StoredLevels;
using support::ExpectedUser;
using support::letters;

constexpr const char* kProgram = "SOLVANK";
constexpr const char* kUsersBbs = "USERS.BBS";
// The bits 0x100, 0x800, 0x2000, 0x4000 and 0x10000, expected in every record whatever its
// attributes. None of them is one an attribute bit adds, so the tests can OR those on top.
constexpr uint32_t kFixedMisc = 0x16900;

const support::ConsoleProgram& solvank_console() {
  return support::console_of(kProgram);
}

// The system operator's record: the sysop values, and the password of the sysop password setting
// (support::kTestSysopSetting) in place of the one made from name and telephone number.
void make_sysop_with_setting(ExpectedUser& user) {
  // Call this after the record's other fields are set: the password assigned here has to come
  // after make_sysop and replaces any password the test gave the record before.
  support::make_sysop(user);
  user.password = support::kTestSysopPassword;
}

RemoteAccess2User named(const std::string& name) {
  RemoteAccess2User user;
  user.user_name = name;
  return user;
}

// A user with only a name: no handle, dates, counters or attribute bits, so the letters the
// attribute bits set and clear (exemptions C and G, restrictions K and G) are cleared.
ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
  // The defaults come from cfg.expected(), so cfg must already hold the settings the conversion
  // runs with; a later change to it does not reach this record.
  ExpectedUser user = support::standard_user(cfg.expected());
  user.alias = name;
  user.real_name = name;
  user.handle = "";
  // Shorter names are fine: "" gives "" and "q" gives "Q". Only a to z are raised, so "john" gives
  // "JO" while a 0xFF byte passes through unchanged.
  std::string password = name.substr(0, 2);
  std::transform(password.begin(), password.end(), password.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  user.password = password;
  // A clear attribute bit takes its letter away even when the configuration grants it: default
  // exemptions CGT leave T, default restrictions GKX leave X. Tests that set a bit OR its letter
  // back afterwards.
  user.exemptions &= ~letters("CG");
  user.restrictions &= ~letters("KG");
  user.misc = kFixedMisc;
  return user;
}

// The type argument of the shared MainXferCases suite. It turns the suite's format-neutral
// LevelUser list into Remote Access records and gives the record and levels to expect from them.
// All members are static, so no object is ever made.
struct SolvankProgram {
  static constexpr bool kSysopPasswordFromSetting = true;
  static constexpr const char* kSourceName = kUsersBbs;
  static constexpr const char* kCountFileName = kUsersBbs;

  static const support::ConsoleProgram& console() { return solvank_console(); }

  static std::vector<uint8_t> source(const std::vector<LevelUser>& users) {
    std::vector<RemoteAccess2User> records;
    for (const LevelUser& u : users) {
      // Only name and level are carried over; the other fields keep the fixture's defaults, which
      // is what named_expected describes. The order is kept because the first user becomes the
      // system operator.
      RemoteAccess2User user = named(u.name);
      user.level = u.level;
      records.push_back(user);
    }
    return fixtures::remote_access2_users_bbs(records);
  }

  static ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
    // The leading :: is needed: without it the call would find this member itself and recurse
    // without end.
    return ::named_expected(cfg, name);
  }

  // The source level above 89 is stored as 89; a default main level of 1 or more replaces it (90
  // gives 89); the default transfer level of 1 or more is stored as it is, 0 repeats the level.
  static StoredLevels levels(uint16_t own, int64_t main_default, int64_t xfer_default) {
    // For example, a source level of 200 with both defaults 0 gives 89 and 89; a source level of
    // 40 with defaults 90 and 95 gives 89 and 95, since the transfer default is not capped. The
    // second min is there for the main default, which the first line lets through as it is. The
    // explicit int64_t lets min take a uint16_t and an int together.
    int64_t level = main_default >= 1 ? main_default : std::min<int64_t>(own, 89);
    level = std::min<int64_t>(level, 89);
    return {level, xfer_default >= 1 ? xfer_default : level};
  }
};

}  // namespace

namespace main_xfer_cases {
// The macro uses names that the suite's definition generated in this namespace, so the unnamed
// namespace is closed before it and opened again after it.
INSTANTIATE_TYPED_TEST_SUITE_P(Solvank, MainXferCases, SolvankProgram);
}  // namespace main_xfer_cases

namespace {

support::Conversion convert(const support::ScratchDir& dir, const std::vector<RemoteAccess2User>& users,
                            const Cfg& cfg, std::size_t tail = 0) {
  // The caller owns the directory, so a test can put files there before the run, as
  // CountsWholeRecordsOfTheFile does with old output. A tail adds that many bytes after the last
  // whole record.
  return support::convert(kProgram, dir, kUsersBbs, fixtures::remote_access2_users_bbs(users, tail), cfg);
}

Cfg solvank_config() { return main_xfer_cases::main_xfer_config(); }

TEST(Solvank, ConvertsTheSampleBoard) {
  support::ScratchDir dir;
  Cfg cfg = solvank_config();
  cfg.flag_set1 = "ABC";
  cfg.flag_set2 = "A";
  // The defaults hold the letters that attribute bits control, so clearing shows in the result:
  // the caller is left with T and X, the newcomer with T and KX.
  cfg.exemptions = "CGT";
  cfg.restrictions = "GKX";
  cfg.option = "1";

  const support::Conversion out =
      convert(dir,
              {fixtures::remote_access2_sample_sysop(), fixtures::remote_access2_sample_caller(),
               fixtures::remote_access2_sample_newcomer()},
              cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  // The 3 is the number of records in the source and the 0 the number passed over for inactivity;
  // DatesAndTheInactivityRule has 5 and 3 in these places.
  EXPECT_TRUE(support::bytes_equal(support::full_run(solvank_console(), cfg.shown(), 3, 0, false), out.run.out));

  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = "Anna Lindqvist";
  e0.real_name = "Anna Lindqvist";
  e0.handle = "Harbour Master";  // the slot keeps "Harbour "
  e0.comment = "Runs the board";
  e0.location = "Malmo, Sweden";
  e0.password = "AN0187";
  e0.phone = "040-555-0187";
  e0.birth_date = "07/22/58";
  e0.last_on = support::utc_midnight32(1995, 6, 14);
  e0.first_on = support::utc_midnight32(1991, 3, 1);
  e0.expire = 0;  // an empty expiry text
  e0.logons = 2240;
  e0.uploads = 410;
  // The source counts kilobytes and the record bytes: 91022 times 1024 is 93206528. The unsigned
  // factors make a larger product wrap at 2^32 instead of overflowing.
  e0.upload_bytes = 91022u * 1024u;
  e0.downloads = 66;
  e0.download_bytes = 3310u * 1024u;
  e0.sex = 'F';
  e0.misc = kFixedMisc | 0x01 | 0x400;
  make_sysop_with_setting(e0);

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = "Erik Berg";
  e1.real_name = "Erik Berg";
  e1.handle = "Frost";
  e1.comment = "likes the file areas";  // not capitalised
  e1.location = "Lund";
  // The first two letters of the name in upper case, then the last four digits of the telephone
  // number. The 000 area put before a seven-digit number plays no part in it.
  e1.password = "ER0131";
  e1.phone = "000-555-0131";
  e1.birth_date = "02/14/70";
  e1.last_on = support::utc_midnight32(1995, 6, 10);
  e1.first_on = support::utc_midnight32(1993, 11, 5);
  e1.expire = support::utc_midnight32(1996, 12, 31);
  e1.logons = 315;
  e1.uploads = 21;
  e1.upload_bytes = 1200u * 1024u;
  e1.downloads = 404;
  e1.download_bytes = 30111u * 1024u;
  e1.level = 40;
  e1.xfer_level = 40;
  e1.exemptions = letters("T");
  e1.restrictions = letters("X");
  e1.sex = 'M';
  // By the bit table tested below, 0x200 stands for bit 0x04 of the first attribute byte, and the
  // pair 0x02 and 0x04 for its bit 0x08.
  e1.misc = kFixedMisc | 0x200 | 0x02 | 0x04;

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.alias = "New Caller";
  e2.real_name = "New Caller";
  e2.handle = "";
  e2.location = "Ystad";
  e2.password = "NE";  // six digits: no telephone number
  e2.last_on = support::utc_midnight32(1995, 6, 12);
  e2.first_on = e2.last_on;
  e2.logons = 1;
  e2.level = 5;
  e2.xfer_level = 5;
  e2.exemptions = letters("T");
  e2.restrictions = letters("KX");
  e2.misc = kFixedMisc;

  support::expect_output(out.files, {e0, e1, e2}, {"Anna Lindqvist", "Erik Berg", "New Caller"});
}

TEST(Solvank, TheSampleWriterMakesAConvertibleBoard) {
  support::ScratchDir dir;
  fixtures::write_remote_access2_sample(dir.path());
  // The test adds nothing to the directory, so the sample writer alone has to supply what the run
  // reads.
  const support::RunResult run = support::run_with_enter(kProgram, dir);
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  const support::OutputFiles files = support::read_output(dir.path());
  // An assertion that ends the test, because the next line dereferences the optional. Only size
  // and names are compared here; the fields of the sample users are checked in
  // ConvertsTheSampleBoard.
  ASSERT_TRUE(files.user_dat.has_value());
  EXPECT_EQ(files.user_dat->size(), 3 * support::kUserDatRecordSize);
  EXPECT_EQ(files.name_dat, support::name_dat_file({"Anna Lindqvist", "Erik Berg", "New Caller"}));
}

// One row is one source user. The expected values are additions to what named_expected gives for a
// user without attribute bits, so a row with no effect has 0 and empty strings.
struct AttributeCase {
  const char* what;
  uint8_t first;   // offset 434
  uint8_t second;  // offset 435
  uint32_t misc_added;
  const char* exemptions_set;    // of C and G; the other of the two is cleared
  const char* restrictions_set;  // of K and G
};

TEST(Solvank, AttributeBitsFollowTheBitTable) {
  const std::vector<AttributeCase> cases = {
      {"no bits", 0x00, 0x00, 0, "", ""},
      {"first 0x01", 0x01, 0x00, 0x01, "", ""},
      {"first 0x02 (no effect)", 0x02, 0x00, 0, "", ""},
      {"first 0x04", 0x04, 0x00, 0x200, "", ""},
      {"first 0x08", 0x08, 0x00, 0x02 | 0x04, "", ""},
      {"first 0x10", 0x10, 0x00, 0, "", "K"},
      {"first 0x20 (no effect)", 0x20, 0x00, 0, "", ""},
      {"first 0x40 (no effect)", 0x40, 0x00, 0, "", ""},
      {"first 0x80", 0x80, 0x00, 0x400, "", ""},
      {"first 0xff", 0xff, 0x00, 0x01 | 0x200 | 0x02 | 0x04 | 0x400, "", "K"},
      {"second 0x10", 0x00, 0x10, 0, "C", ""},
      {"second 0x40", 0x00, 0x40, 0, "G", "G"},
      {"second 0xaf (no effect)", 0x00, 0xaf, 0, "", ""},
      {"second 0xff", 0x00, 0xff, 0, "CG", "G"},
      {"both 0xff", 0xff, 0xff, 0x01 | 0x200 | 0x02 | 0x04 | 0x400, "CG", "KG"},
  };
  // Defaults without the letters show the setting, defaults with them the clearing.
  const std::vector<std::pair<const char*, const char*>> defaults = {{"T", "X"}, {"CGT", "GKX"}};
  for (const auto& [exemptions, restrictions] : defaults) {
    SCOPED_TRACE(std::string("default exemptions ") + exemptions + ", restrictions " + restrictions);
    support::ScratchDir dir;
    Cfg cfg = solvank_config();
    cfg.exemptions = exemptions;
    cfg.restrictions = restrictions;
    support::UserBatch<RemoteAccess2User> batch;
    ExpectedUser sysop = named_expected(cfg, "Sysop");
    make_sysop_with_setting(sysop);
    // The first user taken becomes the system operator and gets the sysop values, which would hide
    // the effect of a row. A plain user therefore leads the batch.
    batch.add(named("Sysop"), sysop, "Sysop");
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const std::string name = "Case " + std::to_string(k);
      RemoteAccess2User user = named(name);
      user.attribute1 = cases[k].first;
      user.attribute2 = cases[k].second;
      ExpectedUser e = named_expected(cfg, name);
      // Both passes over the defaults must end in the same letters. With second byte 0x40 the
      // exemptions are T plus G and the restrictions X plus G, whether the defaults were T and X
      // or CGT and GKX. With both bytes 0xff, misc becomes 0x16900 | 0x607 = 0x16f07.
      e.misc |= cases[k].misc_added;
      e.exemptions |= letters(cases[k].exemptions_set);
      e.restrictions |= letters(cases[k].restrictions_set);
      batch.add(user, e, name, cases[k].what);
    }
    const support::Conversion out = convert(dir, batch.users, cfg);
    ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    support::expect_batch(out.files, batch);
  }
}

struct PhoneCase {
  const char* what;
  std::string name;
  std::string text;       // its length is the length byte, unless `length_byte` is set
  std::string room_rest;  // the room's bytes from the end of the text on
  int length_byte;        // -1: the text's length
  std::string phone;
  std::string password;
};

TEST(Solvank, TelephoneNumberAndTheNewPassword) {
  // The first 12 bytes of the room are scanned: seven digits give a number with area 000, ten a
  // full number, any other count none, and then the password has no digits either. The end mark
  // takes the place of the first byte after the text. So "555-1234" followed by "#12345" is read
  // as 555-1234, a 0 byte and 123, ten digits giving 555-123-4123; the last 4 and 5 lie past the
  // twelfth byte.
  const std::vector<PhoneCase> cases = {
      {"slash and hyphen, ten digits", "john smith", "312/555-1234", "", -1, "312-555-1234", "JO1234"},
      {"seven digits", "john smith", "555-1234", "", -1, "000-555-1234", "JO1234"},
      {"eight digits among the first 12 characters", "john smith", "(312) 555-1234", "", -1, "", "JO"},
      {"nine digits", "john smith", "123456789", "", -1, "", "JO"},
      {"eleven digits", "john smith", "13125551234", "", -1, "", "JO"},
      {"13 characters: the 12 scanned hold nine digits", "ab", "(312)555-1234", "", -1, "", "AB"},
      {"15 characters, ten digits in the first 12", "ab", "312 555 1234 99", "", -1, "312-555-1234", "AB1234"},
      {"the end of the text is a 0 byte, digits after it count", "ab", "5551234", "9567", -1,
       "555-123-4567", "AB4567"},
      {"digits left in the room beyond byte 12 do not count", "ab", "555-1234", "#12345", -1,
       "555-123-4123", "AB4123"},
      {"a length byte beyond the room puts no end mark", "ab", "5551234", "89", 200, "", "AB"},
      {"a length byte of 0 leaves only the room's later digits", "ab", "5551234", "", 0, "", "AB"},
      {"the name capitalised first", "o'NEIL", "555-1234", "", -1, "000-555-1234", "O'1234"},
      {"a one-character name", "q", "", "", -1, "", "Q"},
      {"a one-character name with a telephone number", "q", "555-1234", "", -1, "000-555-1234", "Q"},
      {"an empty name", "", "", "", -1, "", ""},
      {"an empty name with a telephone number", "", "5551234", "", -1, "000-555-1234", ""},
  };
  support::ScratchDir dir;
  Cfg cfg = solvank_config();
  support::UserBatch<RemoteAccess2User> batch;
  ExpectedUser sysop = named_expected(cfg, "Sysop");
  make_sysop_with_setting(sysop);
  batch.add(named("Sysop"), sysop, "Sysop");
  for (const PhoneCase& c : cases) {
    RemoteAccess2User user = named(c.name);
    user.phone = c.text;
    user.phone_room_rest = c.room_rest;
    // The patch replaces the length byte and leaves the text alone; -1 means no patch, as 0 is a
    // case of its own. Length 0 puts the end mark on the first digit, leaving the six digits
    // 551234. Length 200 puts it outside the room, so 5551234 and 89 count together as nine.
    // Neither is a telephone number.
    if (c.length_byte >= 0) user.patches = {{403, static_cast<uint8_t>(c.length_byte)}};
    // Works out the capitalised name separately from the program: "john smith" becomes "John
    // Smith". NAME.DAT, the alias and the real name are all compared with it.
    std::string capitalised = c.name;
    for (std::size_t k = 0; k < capitalised.size(); ++k) {
      char& ch = capitalised[k];
      // Only a space starts a new word, so "o'NEIL" becomes "O'neil". Looking back at a character
      // already changed is harmless, because spaces are never changed.
      const bool first = k == 0 || capitalised[k - 1] == ' ';
      if (first && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      if (!first && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    ExpectedUser e = named_expected(cfg, capitalised);
    e.phone = c.phone;
    // named_expected knows only the name and gives the two letters at most; the row holds the
    // whole password, digits included. A one-character name gets no digits even with a valid
    // number.
    e.password = c.password;
    batch.add(user, e, capitalised, c.what);
  }
  const support::Conversion out = convert(dir, batch.users, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::expect_batch(out.files, batch);
}

TEST(Solvank, DatesAndTheInactivityRule) {
  const support::SetClock fixed_now;
  // The limit reaches back to this time of day on 10 June 1995: a user last on 11 June is taken,
  // one of 10 June (midnight, a little older than the limit) is not.
  const support::CivilDate today = support::today_utc();
  const int64_t days = support::days_from_civil(today.year, today.month, today.day) -
                       support::days_from_civil(1995, 6, 10);
  support::ScratchDir dir;
  Cfg cfg = solvank_config();
  cfg.days = std::to_string(days);

  RemoteAccess2User sysop = named("Sysop");
  sysop.last_on = "06/14/95";
  sysop.first_on = "00/00/00";
  sysop.expire = "01/01/05";  // 1905: a negative time
  sysop.birth_date = "7/4/1960";

  RemoteAccess2User old = named("Too Old");
  old.last_on = "06/10/95";

  RemoteAccess2User edge = named("Just In");
  edge.last_on = "06/11/95";
  edge.first_on = "12/31/99";
  edge.expire = "02/29/96";

  RemoteAccess2User undated = named("No Date");  // empty text: 31 December 1899, no date

  RemoteAccess2User zero = named("Zero Date");
  zero.last_on = "00/00/00";

  const support::Conversion out = convert(dir, {sysop, old, edge, undated, zero}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::ShownConfig shown = cfg.shown();
  EXPECT_TRUE(support::bytes_equal(support::full_run(solvank_console(), shown, 5, 3, false), out.run.out));

  ExpectedUser e0 = named_expected(cfg, "Sysop");
  e0.last_on = support::utc_midnight32(1995, 6, 14);
  e0.expire = static_cast<int32_t>(support::utc_midnight(1905, 1, 1));
  e0.birth_date = "7/4/1960";
  make_sysop_with_setting(e0);
  ExpectedUser e1 = named_expected(cfg, "Just In");
  e1.last_on = support::utc_midnight32(1995, 6, 11);
  e1.first_on = support::utc_midnight32(1999, 12, 31);
  e1.expire = support::utc_midnight32(1996, 2, 29);
  support::expect_output(out.files, {e0, e1}, {"Sysop", "Just In"});
}

// The tail is the number of bytes after the whole records. A record has 1016 bytes, so a tail of
// 1015 is the longest that must not count: 2 * 1016 + 1015 = 3047 bytes still hold two records.
struct CountCase {
  const char* what;
  std::size_t users;
  std::size_t tail;
  int64_t count;
};

TEST(Solvank, CountsWholeRecordsOfTheFile) {
  const std::vector<CountCase> cases = {
      {"an empty file", 0, 0, 0},
      {"one byte short of a record", 0, 1015, 0},
      {"two records and a partial one", 2, 1015, 2},
      {"two records and one byte", 2, 1, 2},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    Cfg cfg = solvank_config();
    // Output of an earlier run, which every run that takes a user replaces.
    support::write_file(dir.file("USER.DAT"), std::string(834 * 3, 'U'));
    support::write_file(dir.file("NAME.DAT"), std::string(27 * 3, 'N'));
    std::vector<RemoteAccess2User> users;
    std::vector<ExpectedUser> expected;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < c.users; ++k) {
      const std::string name = "User " + std::to_string(k);
      users.push_back(named(name));
      expected.push_back(named_expected(cfg, name));
      names.push_back(name);
    }
    if (!expected.empty()) make_sysop_with_setting(expected[0]);
    const support::Conversion out = convert(dir, users, cfg, c.tail);
    // A run that takes no user replaces nothing and ends with status 1.
    ASSERT_EQ(out.run.exit_status, expected.empty() ? 1 : 0) << support::describe(out.run);
    EXPECT_TRUE(support::bytes_equal(support::full_run(solvank_console(), cfg.shown(), c.count, 0, false),
                                     out.run.out));
    if (expected.empty()) {
      // No user taken: the old pair stays as it was.
      EXPECT_EQ(out.files.user_dat, std::string(834 * 3, 'U')) << "USER.DAT replaced";
      EXPECT_EQ(out.files.name_dat, std::string(27 * 3, 'N')) << "NAME.DAT replaced";
    } else {
      support::expect_output(out.files, expected, names);
    }
  }
}

TEST(Solvank, TextsCountersAndSexCodesAtTheirEdges) {
  support::ScratchDir dir;
  Cfg cfg = solvank_config();
  // The name fills its 35 characters and the comment its 80. The differing characters at the end
  // of each would show a text cut short or run on when the length bytes are patched below.
  const std::string name35 = "abcdefghij klmnopqrst uvwxyzabcdefg";
  const std::string comment80 = std::string(70, 'c') + "0123456789";

  RemoteAccess2User sysop = named("Sysop");

  RemoteAccess2User texts = named(name35);
  texts.location = "  two  SPACES";
  texts.handle = "abcdefghijkl";
  texts.comment = comment80;
  texts.sex = 1;
  // Length bytes beyond their capacities: each text stops at the end of its room.
  texts.patches = {{0, 90}, {302, 255}};

  RemoteAccess2User counters = named("Counters");
  counters.logons = 123456;
  // The counter is stored as a signed 32-bit number, so 2^31 is expected back as INT32_MIN.
  counters.uploads = 0x80000000u;
  counters.downloads = 40000;
  counters.upload_kb = 4194304;  // 2^22 KB: 2^32 bytes wrap to 0
  // One kilobyte past the wrap: 4194305 * 1024 is 2^32 + 1024, which leaves 1024.
  counters.download_kb = 4194305;
  counters.sex = 2;

  RemoteAccess2User wrap = named("Wrap");
  // The largest count: (2^32 - 1) * 1024 modulo 2^32 is 2^32 - 1024, or 0xfffffc00. The same value
  // in the logons, which are not multiplied, reads as -1.
  wrap.upload_kb = 0xffffffffu;
  wrap.download_kb = 1;
  wrap.logons = 0xffffffffu;
  wrap.sex = 3;

  RemoteAccess2User sex0 = named("Sex Zero");
  sex0.sex = 0;

  const support::Conversion out = convert(dir, {sysop, texts, counters, wrap, sex0}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  ExpectedUser e0 = named_expected(cfg, "Sysop");
  make_sysop_with_setting(e0);

  const std::string capitalised = "Abcdefghij Klmnopqrst Uvwxyzabcdefg";
  ExpectedUser e1 = named_expected(cfg, capitalised);
  // Capitalising changes letters only: the leading and doubled blanks stay, and "SPACES" becomes
  // "Spaces".
  e1.location = "  Two  Spaces";
  e1.handle = "Abcdefghijkl";
  e1.comment = comment80;
  e1.sex = 'M';

  ExpectedUser e2 = named_expected(cfg, "Counters");
  e2.logons = 123456;  // the slot keeps "12345"
  e2.uploads = INT32_MIN;
  e2.downloads = 40000;
  e2.upload_bytes = 0;
  e2.download_bytes = 1024;
  e2.sex = 'F';

  ExpectedUser e3 = named_expected(cfg, "Wrap");
  e3.upload_bytes = 0xfffffc00u;
  e3.download_bytes = 1024;
  e3.logons = -1;

  // Sex codes 1 and 2 give M and F. For 0 here and 3 in the record before, the sex of the standard
  // record is expected unchanged.
  ExpectedUser e4 = named_expected(cfg, "Sex Zero");

  support::expect_output(out.files, {e0, e1, e2, e3, e4},
                         {"Sysop", capitalised, "Counters", "Wrap", "Sex Zero"});
  ASSERT_TRUE(out.files.user_dat.has_value());
  // Looks at the file's bytes directly, to pin the cut at the slot's width. The third record
  // starts at 2 * 834 = 1668, and its five-character logons slot at 2056 drops the 6 of 123456.
  EXPECT_EQ(out.files.user_dat->substr(2 * 834 + 388, 5), "12345");
  // The handle's slot in the second record, at 834 + 50 = 884, holds eight of the twelve
  // characters.
  EXPECT_EQ(out.files.user_dat->substr(834 + 50, 8), "Abcdefgh");
}

// A record of nothing but 0xFF bytes: every length byte beyond its capacity, texts of bytes that
// have no case, no telephone digits and no dates, every attribute bit, the 16-bit level and the
// 32-bit counters at their maxima, sex code 255. The new password is the two name bytes alone.
TEST(Solvank, RecordOfOnlyFfBytes) {
  support::ScratchDir dir;
  const Cfg cfg = solvank_config();
  RemoteAccess2User ff;
  // Both ends of the run are included, hence the size less one. The patch covers the length bytes
  // as well as the texts, so each text is bounded by its room alone.
  ff.patches = support::byte_run(0, fixtures::kRemoteAccess2RecordSize - 1, 0xff);
  const support::Conversion out = convert(dir, {named("Sysop"), ff}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(solvank_console(), cfg.shown(), 2, 0, false), out.run.out));

  ExpectedUser e0 = named_expected(cfg, "Sysop");
  make_sysop_with_setting(e0);
  const std::string name(35, '\xff');
  ExpectedUser e1 = named_expected(cfg, name);
  e1.location = std::string(25, '\xff');
  e1.handle = std::string(35, '\xff');
  e1.comment = std::string(80, '\xff');
  e1.phone = "";
  e1.password = "\xff\xff";
  e1.birth_date = std::string(8, '\xff');
  // The 16-bit level reads as 65535 and is capped at 89; the transfer level repeats the capped
  // value.
  e1.level = 89;
  e1.xfer_level = 89;
  // The 32-bit counters of all one bits read as -1 when signed. The kilobyte counts below wrap to
  // 0xfffffc00, as in the "Wrap" record of the test before.
  e1.logons = -1;
  e1.uploads = -1;
  e1.downloads = -1;
  e1.upload_bytes = 0xfffffc00u;
  e1.download_bytes = 0xfffffc00u;
  e1.misc |= 0x01 | 0x200 | 0x02 | 0x04 | 0x400;
  e1.exemptions |= letters("CG");
  e1.restrictions |= letters("KG");
  // Code 255 is neither 1 nor 2, so the record gets a blank and no letter.
  e1.sex = ' ';
  support::expect_output(out.files, {e0, e1}, {"Sysop", name});
}

}  // namespace
