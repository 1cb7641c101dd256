// LOSTARN end to end: SearchLight 2.xx USER.SL2 files made by the fixture builder, converted in
// a scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for
// byte with what the SearchLight conversion is to produce.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fixture_builders/searchlight.h"
#include "support/console_programs.h"
#include "support/console.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::SearchlightDate;
using fixtures::SearchlightUser;
using fixtures::searchlight_date;
using support::ConfigLines;
using support::ExpectedUser;

const support::ConsoleProgram& kLostarn = support::console_of("LOSTARN");

constexpr const char* kSourceName = "USER.SL2";
// Bits every record gets: 0x100, 0x800, 0x2000, 0x4000, 0x10000, 0x20000.
constexpr uint32_t kFixedMisc = 0x36900;

int32_t utc(int y, int m, int d) { return support::utc_midnight32(y, m, d); }

// The system operator's record: the sysop values, and the password of the sysop password setting
// (support::kTestSysopSetting) in place of the one made from name and telephone number.
void make_sysop_with_setting(ExpectedUser& user) {
  support::make_sysop(user);
  user.password = support::kTestSysopPassword;
}

// The lines the tests use unless they say otherwise: every flag line given.
struct Config : ConfigLines {
  Config() {
    flag_set1 = "ab";
    flag_set2 = "C";
    flag_set3 = "XYZ";
    flag_set4 = "D";
    exemptions = "P";
    restrictions = "R";
    option = "2";
  }
};

// A plain user: name, a phone, dates of the 1990s, level 20, option 183 holding 1 (so no
// misc bit but the fixed ones).
SearchlightUser plain_user(const std::string& name) {
  SearchlightUser u;
  u.user_name = name;
  u.first_on = searchlight_date(1991, 2, 11);
  u.last_on = searchlight_date(1994, 6, 30);
  u.logons = 7;
  u.city = "BANGOR, ME";
  u.computer = "COMPAQ 386";
  u.phone = "207-555-2201";
  u.level = 20;
  return u;
}

// What plain_user(name) becomes, with the capitalised name.
ExpectedUser expected_plain(const Config& config, const std::string& name,
                            int64_t default_main_level = 0) {
  ExpectedUser e = support::standard_user(config.expected());
  e.alias = e.real_name = name;
  e.handle = name.substr(0, 8);
  e.first_on = utc(1991, 2, 11);
  e.last_on = utc(1994, 6, 30);
  e.logons = 7;
  e.location = "Bangor, Me";
  e.computer = "Compaq 386";
  e.phone = "207-555-2201";
  // The first two characters of the name in upper case and the last four digits of the phone.
  std::string password = name.substr(0, 2);
  for (char& c : password) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  e.password = password + "2201";
  e.level = support::standard_level(20, default_main_level);
  e.misc = kFixedMisc;
  return e;
}

// A record of zero bytes only: no texts, no dates, level 0.
ExpectedUser expected_blank(const Config& config, int64_t default_main_level = 0) {
  ExpectedUser e = support::standard_user(config.expected());
  e.handle = "";
  e.level = support::standard_level(0, default_main_level);
  e.misc = kFixedMisc | 0x80;  // offset 183 is 0
  return e;
}

class LostarnTest : public support::SourceFileTest<SearchlightUser, Config> {
 protected:
  LostarnTest()
      : SourceFileTest("LOSTARN", kSourceName,
                       [](const std::vector<SearchlightUser>& users) { return fixtures::searchlight_user_file(users); }) {}
};

// ---------------------------------------------------------------------------------------------
// Every field, on users of varied data.

TEST_F(LostarnTest, ConvertsEveryFieldOfEveryUser) {
  const Config config;
  support::UserBatch<SearchlightUser> batch;

  // The first user becomes the system operator's record; its password is made new as well.
  SearchlightUser sysop;
  sysop.user_name = "GRACE HOLLOWAY";
  sysop.alias = "LIGHTKEEPER";
  sysop.first_on = searchlight_date(1990, 3, 2);
  sysop.last_on = searchlight_date(1995, 1, 2);
  sysop.logons = 5120;
  sysop.city = "PORTLAND, ME";
  sysop.computer = "486DX-33";
  sysop.phone = "207-555-0110";
  sysop.option184 = 1;
  sysop.level = 255;
  sysop.expire = searchlight_date(1999, 12, 31);
  sysop.upload_bytes = 98304000;
  sysop.uploads = 912;
  sysop.download_bytes = 1048576;
  sysop.downloads = 40;
  sysop.option220 = 1;
  sysop.gap_byte = 'Q';
  ExpectedUser s = support::standard_user(config.expected());
  s.alias = s.real_name = "Grace Holloway";
  s.handle = "Lightkee";
  s.first_on = utc(1990, 3, 2);
  s.last_on = utc(1995, 1, 2);
  s.expire = utc(1999, 12, 31);
  s.logons = 5120;
  s.location = "Portland, Me";
  s.computer = "486dx-33";
  s.phone = "207-555-0110";
  s.password = "GR0110";
  s.upload_bytes = 98304000;
  s.uploads = 912;
  s.download_bytes = 1048576;
  s.downloads = 40;
  s.misc = kFixedMisc | 0x2 | 0x4 | 0x10;
  make_sysop_with_setting(s);
  batch.add(sysop, s, "Grace Holloway", "sysop");

  // No alias: the handle is the name's first 8 characters. A level above 89 is stored as 89.
  SearchlightUser no_alias = plain_user("o'brien-smith pat");
  no_alias.option183 = 0;
  no_alias.level = 120;
  ExpectedUser n = expected_plain(config, "O'brien-smith Pat");
  n.password = "O'2201";
  n.level = 89;
  n.misc |= 0x80;
  batch.add(no_alias, n, "O'brien-smith Pat", "empty alias");

  // Ten digits with separators; texts are not trimmed, the blanks stay.
  SearchlightUser dotted = plain_user("ann lee");
  dotted.alias = " sparky ";
  dotted.city = "  augusta  ";
  dotted.phone = "555.123.4567";
  dotted.level = 12;
  ExpectedUser d = expected_plain(config, "Ann Lee");
  d.handle = " Sparky ";
  d.location = "  Augusta  ";
  d.phone = "555-123-4567";
  d.password = "AN4567";
  d.level = 12;
  batch.add(dotted, d, "Ann Lee", "dotted phone, untrimmed texts");

  // Seven digits: 000- in front; the password ends with the last four.
  SearchlightUser seven = plain_user("BOB");
  seven.phone = "555-1234";
  ExpectedUser v = expected_plain(config, "Bob");
  v.phone = "000-555-1234";
  v.password = "BO1234";
  batch.add(seven, v, "Bob", "seven digits");

  // Nine digits: no phone, and the password is the two letters alone.
  SearchlightUser nine = plain_user("CHARLIE BROWN");
  nine.phone = "207-555-220";
  ExpectedUser i = expected_plain(config, "Charlie Brown");
  i.phone = "";
  i.password = "CH";
  batch.add(nine, i, "Charlie Brown", "nine digits");

  // Digits left in the room behind the end mark count: "555-1234", the mark where the '9'
  // stood, then "567": ten digits.
  SearchlightUser leftover = plain_user("DORA");
  leftover.phone = "555-1234";
  leftover.phone_room_rest = "9567";
  ExpectedUser l = expected_plain(config, "Dora");
  l.phone = "555-123-4567";
  l.password = "DO4567";
  batch.add(leftover, l, "Dora", "digits behind the end mark");

  // Leftovers that make eleven digits give no phone.
  SearchlightUser eleven = plain_user("EVE");
  eleven.phone = "5551234567";
  eleven.phone_room_rest = "x1";
  ExpectedUser el = expected_plain(config, "Eve");
  el.phone = "";
  el.password = "EV";
  batch.add(eleven, el, "Eve", "eleven digits with the leftovers");

  // An empty phone; a one-letter name gives a one-letter password.
  SearchlightUser short_name = plain_user("q");
  short_name.phone = "";
  short_name.phone_room_rest = "5551234";  // behind an empty text: the mark, then 551234
  ExpectedUser q = expected_plain(config, "Q");
  q.phone = "";
  q.password = "Q";
  batch.add(short_name, q, "Q", "one-letter name, six leftover digits");

  // Full rooms, and length bytes beyond the capacities: each text is cut at its room, and the
  // phone scan covers the whole room.
  SearchlightUser full = plain_user("ABCDEFGHIJ KLMNOPQRSTUVWX");
  full.alias = "HANDLEHANDLE";
  full.city = "NORTH MIAMI BEACH FL";
  full.computer = "ABCDEFGHIJKLMNO";
  full.phone = "(207)5550199";
  full.patches = {{0, 200}, {26, 30}, {69, 21}, {90, 255}, {106, 13}};
  ExpectedUser f = expected_plain(config, "Abcdefghij Klmnopqrstuvwx");
  f.handle = "Handleha";
  f.location = "North Miami Beach Fl";
  f.computer = "Abcdefghijklmno";
  f.phone = "207-555-0199";
  f.password = "AB0199";
  batch.add(full, f, "Abcdefghij Klmnopqrstuvwx", "full rooms, oversized length bytes");

  // Counters: five characters of the decimal text; 2^31 and more read as negative numbers.
  SearchlightUser counts = plain_user("FRANK");
  counts.logons = -7;
  counts.uploads = 123456;
  counts.downloads = 3000000000u;
  counts.upload_bytes = 4000000000u;
  counts.download_bytes = 4294967295u;
  counts.level = -3;
  ExpectedUser c = expected_plain(config, "Frank");
  c.logons = -7;
  c.uploads = 123456;
  c.downloads = -1294967296;
  c.upload_bytes = 4000000000u;
  c.download_bytes = 4294967295u;
  c.level = -3;
  batch.add(counts, c, "Frank", "counters");

  const support::Conversion run = convert(batch, config);
  support::expect_run(run.run, support::full_run(kLostarn, config.shown(), 10, 0, false));
  support::expect_batch(run.files, batch);
}

// The default main level replaces every level but the sysop's; 90 is stored as 89.
TEST_F(LostarnTest, DefaultMainLevel) {
  for (const auto& [line, shown, stored] :
       {std::tuple<const char*, int64_t, int64_t>{"50", 50, 50}, {"90", 90, 89}, {"95", 89, 89}}) {
    SCOPED_TRACE(line);
    Config config;
    config.main_level = line;
    support::UserBatch<SearchlightUser> batch;
    ExpectedUser first = expected_plain(config, "Ann");
    make_sysop_with_setting(first);
    batch.add(plain_user("ANN"), first, "Ann");
    SearchlightUser high = plain_user("BEN");
    high.level = 120;
    ExpectedUser b = expected_plain(config, "Ben");
    b.level = stored;
    batch.add(high, b, "Ben", "level");
    const support::Conversion run = convert(batch, config);
    support::expect_run(run.run, support::full_run(kLostarn, config.shown(shown), 2, 0, false));
    support::expect_batch(run.files, batch);
  }
}

// ---------------------------------------------------------------------------------------------
// The option bytes, one case per byte value.

struct OptionCase {
  const char* name;
  support::BytePatches bytes;
  uint32_t misc;  // besides the fixed bits
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class LostarnOptions : public LostarnTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(LostarnOptions, SetMiscBits) {
  const OptionCase& c = GetParam();
  const Config config;
  support::UserBatch<SearchlightUser> batch;
  batch.add(plain_user("SYSOP"), [&] {
    ExpectedUser e = expected_plain(config, "Sysop");
    make_sysop_with_setting(e);
    return e;
  }(), "Sysop");
  SearchlightUser u = plain_user("CALLER");
  u.patches = c.bytes;
  ExpectedUser e = expected_plain(config, "Caller");
  e.misc = kFixedMisc | c.misc;
  batch.add(u, e, "Caller", c.name);
  const support::Conversion run = convert(batch, config);
  support::expect_run(run.run, support::full_run(kLostarn, config.shown(), 2, 0, false));
  support::expect_batch(run.files, batch);
}

INSTANTIATE_TEST_SUITE_P(
    Bits, LostarnOptions,
    ::testing::Values(OptionCase{"byte 183 = 1", {{183, 1}}, 0},
                      OptionCase{"byte 183 = 0", {{183, 0}}, 0x80},
                      OptionCase{"byte 183 = 255", {{183, 255}}, 0},
                      OptionCase{"byte 184 = 1", {{184, 1}}, 0x2 | 0x4},
                      OptionCase{"byte 184 = 255", {{184, 255}}, 0x2 | 0x4},
                      OptionCase{"byte 182, the page length", {{182, 0}}, 0},
                      OptionCase{"byte 185 (not read)", {{185, 1}}, 0},
                      OptionCase{"byte 220 = 1", {{220, 1}}, 0x10},
                      OptionCase{"byte 220 = 2", {{220, 2}}, 0},
                      OptionCase{"byte 220 = 255", {{220, 255}}, 0},
                      OptionCase{"byte 219 (not read)", {{219, 1}}, 0},
                      OptionCase{"byte 221 (not read)", {{221, 1}}, 0},
                      OptionCase{"all three", {{183, 0}, {184, 7}, {220, 1}},
                                 0x80 | 0x2 | 0x4 | 0x10}),
    [](const ::testing::TestParamInfo<OptionCase>& info) {
      return "case" + std::to_string(info.index);
    });

// ---------------------------------------------------------------------------------------------
// Dates: three signed bytes, year less 1900. Years 1900 to 1999 are read through their
// six-character text; years from 2000 on (year bytes of 100 and more) and before 1900 from the
// three numbers, so that they keep their calendar date.

struct DateCase {
  const char* name;
  SearchlightDate date;
  int32_t time;
};

TEST_F(LostarnTest, ThreeByteDates) {
  const std::vector<DateCase> cases = {
      {"5 December 1993", {93, 12, 5}, utc(1993, 12, 5)},
      {"three zero bytes: no date", {0, 0, 0}, 0},
      {"31 December 1999", {99, 12, 31}, utc(1999, 12, 31)},
      {"1 January 1970", {70, 1, 1}, 0},
      {"29 February 1996", {96, 2, 29}, utc(1996, 2, 29)},
      {"1 January 1902, before 1970", {2, 1, 1}, utc(1902, 1, 1)},
      {"1 January 1901, before what a 32-bit time holds", {1, 1, 1}, 0},
      {"1 January 2000", {100, 1, 1}, utc(2000, 1, 1)},
      {"29 February 2000", {100, 2, 29}, utc(2000, 2, 29)},
      {"5 December 2001", {101, 12, 5}, utc(2001, 12, 5)},
      {"15 June 2025", {125, 6, 15}, utc(2025, 6, 15)},
      {"31 December 2027, the last year byte", {127, 12, 31}, utc(2027, 12, 31)},
      {"day 0 of March 2001: the last day of February", {101, 3, 0}, utc(2001, 2, 28)},
      {"day 30 of February 2001: 2 March", {101, 2, 30}, utc(2001, 3, 2)},
      {"a year byte below 0: 1899", {-1, 12, 31}, 0},
      // Years of the 1900s keep their text: a month of 100 prints as three digits, and the
      // six characters "931000" read as day 0 of October 1993.
      {"month byte 100 in 1993", {93, 100, 5}, utc(1993, 9, 30)},
  };
  const Config config;
  support::UserBatch<SearchlightUser> batch;
  for (const DateCase& c : cases) {
    SearchlightUser u = plain_user("DATE USER");
    u.first_on = u.last_on = u.expire = c.date;
    ExpectedUser e = expected_plain(config, "Date User");
    e.first_on = e.last_on = e.expire = c.time;
    if (batch.users.empty()) make_sysop_with_setting(e);
    batch.add(u, e, "Date User", c.name);
  }
  // Each slot from its own field.
  SearchlightUser mixed = plain_user("MIXED");
  mixed.first_on = searchlight_date(1988, 2, 20);
  mixed.last_on = searchlight_date(2001, 1, 10);
  mixed.expire = searchlight_date(2026, 7, 4);
  ExpectedUser m = expected_plain(config, "Mixed");
  m.first_on = utc(1988, 2, 20);
  m.last_on = utc(2001, 1, 10);
  m.expire = utc(2026, 7, 4);
  batch.add(mixed, m, "Mixed", "three dates");

  const support::Conversion run = convert(batch, config);
  const int64_t count = static_cast<int64_t>(batch.users.size());
  support::expect_run(run.run, support::full_run(kLostarn, config.shown(), count, 0, false));
  support::expect_batch(run.files, batch);
}

// The inactivity rule compares the last-on date: a limit reaching back to 1 January 1999 keeps
// the users of 1999, 2000, 2001, 2025 and today and passes over those of 1998 and 1985 and the
// one who never called. The first user taken becomes the sysop.
TEST_F(LostarnTest, InactivityLimitKeepsTheYearsFrom2000) {
  const support::SetClock fixed_now;
  const support::CivilDate today = support::today_utc();
  const int64_t days = support::days_from_civil(today.year, today.month, today.day) -
                       support::days_from_civil(1999, 1, 1);
  Config config;
  config.days = std::to_string(days + 1);
  support::UserBatch<SearchlightUser> batch;
  const auto add_dated = [&](const std::string& name, const std::string& shown, SearchlightDate date,
                             std::optional<int32_t> time) {
    SearchlightUser u = plain_user(name);
    u.last_on = date;
    if (!time) {
      batch.users.push_back(u);
      return;
    }
    ExpectedUser e = expected_plain(config, shown);
    e.last_on = *time;
    if (batch.expected.empty()) make_sysop_with_setting(e);
    batch.add(u, e, shown, shown);
  };
  add_dated("OLD TIMER", "", searchlight_date(1998, 12, 31), std::nullopt);
  add_dated("NEVER CALLED", "", {0, 0, 0}, std::nullopt);
  add_dated("JAN FIRST", "Jan First", searchlight_date(1999, 1, 1), utc(1999, 1, 1));
  add_dated("MID NINETY", "Mid Ninety", searchlight_date(1999, 6, 15), utc(1999, 6, 15));
  add_dated("MILLENNIUM", "Millennium", searchlight_date(2000, 1, 1), utc(2000, 1, 1));
  add_dated("ODYSSEY", "Odyssey", searchlight_date(2001, 12, 5), utc(2001, 12, 5));
  add_dated("RECENT", "Recent", searchlight_date(2025, 6, 15), utc(2025, 6, 15));
  add_dated("TODAY", "Today", searchlight_date(today.year, today.month, today.day),
            utc(today.year, today.month, today.day));
  add_dated("GONE", "", searchlight_date(1985, 3, 1), std::nullopt);

  const support::Conversion run = convert(batch, config);
  support::expect_run(run.run, support::full_run(kLostarn, config.shown(), 9, 3, false));
  support::expect_batch(run.files, batch);
}

// ---------------------------------------------------------------------------------------------
// The header count and damaged files.

struct HeaderCase {
  const char* name;
  std::vector<uint8_t> file;
  int64_t count;
  std::vector<ExpectedUser> users;
  std::vector<std::string> names;
};

TEST_F(LostarnTest, HeaderCountAndDamagedFiles) {
  const Config config;
  ExpectedUser ann = expected_plain(config, "Ann Lee");
  ExpectedUser sysop_ann = ann;
  make_sysop_with_setting(sysop_ann);
  ExpectedUser blank = expected_blank(config);
  ExpectedUser sysop_blank = blank;
  make_sysop_with_setting(sysop_blank);
  const std::vector<SearchlightUser> two = {plain_user("ANN LEE"), plain_user("ANN LEE")};
  // The first 100 bytes of Ann's record end inside the computer text: "COMPAQ 38" of its ten
  // characters is there, and everything from the phone on reads as zero bytes.
  ExpectedUser cut = expected_plain(config, "Ann Lee");
  cut.computer = "Compaq 38";
  cut.phone = "";
  cut.password = "AN";
  cut.level = 0;
  cut.misc = kFixedMisc | 0x80;

  std::vector<HeaderCase> cases = {
      {"empty file", {}, 0, {}, {}},
      {"23 bytes: the count field cut", std::vector<uint8_t>(23, 1), 0, {}, {}},
      {"count 0 before two records", fixtures::searchlight_user_file(two, 0), 0, {}, {}},
      {"count -1", fixtures::searchlight_user_file(two, -1), -1, {}, {}},
      {"count 1 of two records", fixtures::searchlight_user_file(two, 1), 1, {sysop_ann},
       {"Ann Lee"}},
      {"count beyond the file", fixtures::searchlight_user_file(two, 4), 4,
       {sysop_ann, ann, blank, blank}, {"Ann Lee", "Ann Lee", "", ""}},
      {"header only, count 2", fixtures::searchlight_user_file({}, 2), 2, {sysop_blank, blank},
       {"", ""}},
      {"a cut last record", fixtures::searchlight_user_file({plain_user("ANN LEE")}, 2, 100,
                                                           plain_user("ANN LEE")),
       2, {sysop_ann, cut}, {"Ann Lee", "Ann Lee"}},
  };
  // A count above 9000 converts records 0 to 8999, here two users and zero bytes after them.
  HeaderCase huge{"count 9001", fixtures::searchlight_user_file(two, 9001), 9000, {sysop_ann, ann},
                  {"Ann Lee", "Ann Lee"}};
  huge.users.resize(9000, blank);
  huge.names.resize(9000, "");
  cases.push_back(huge);
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::expect_run_over_old_output(kLostarn, kSourceName, c.file, config, c.count, c.users, c.names);
  }
}

// ---------------------------------------------------------------------------------------------
// Errors, the confirmation and the output path.

TEST_F(LostarnTest, MissingConfiguration) {
  support::expect_missing_config_run(kLostarn, scratch, kSourceName,
                                     fixtures::searchlight_user_file({plain_user("ANN")}));
}

TEST_F(LostarnTest, MissingSource) {
  const Config config;
  support::expect_missing_source_run(kLostarn, scratch, config, config.shown(), kSourceName);
}

// The source is found whatever the case of its name.
TEST_F(LostarnTest, LowerCaseSourceName) {
  const Config config;
  support::write_config(scratch, "LOSTARN", config);
  support::write_file(scratch.file("user.sl2"),
                      fixtures::searchlight_user_file({plain_user("ANN"), plain_user("BEN")}));
  const support::RunResult run = support::run_with_enter("LOSTARN", scratch);
  support::expect_run(run, support::full_run(kLostarn, config.shown(), 2, 0, false));
  ExpectedUser first = expected_plain(config, "Ann");
  make_sysop_with_setting(first);
  support::expect_output(scratch, {first, expected_plain(config, "Ben")}, {"Ann", "Ben"});
}

// With an output path the files go to <path>\DATA\USER\ and the copy hint is left out; the
// reminder still ends the run.
TEST_F(LostarnTest, OutputPath) {
  const Config config;
  support::write_config(scratch, "LOSTARN", config);
  support::write_file(scratch.file(kSourceName),
                      fixtures::searchlight_user_file({plain_user("ANN")}));
  const std::string out = scratch.make_dir("DODA/DATA/USER");
  const support::RunResult run = support::run_with_enter("LOSTARN", scratch, {"DODA"});
  support::expect_run(run, support::full_run(kLostarn, config.shown(), 1, 0, true));
  ExpectedUser first = expected_plain(config, "Ann");
  make_sysop_with_setting(first);
  support::expect_output(support::read_output(out), {first}, {"Ann"});
}

}  // namespace
