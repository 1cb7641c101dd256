// HASPELT end to end: TurBoard 1.xx USERS.DAT files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for
// byte with the records, entries and texts they must hold.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fixture_builders/turboard.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/phone_cases.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"
#include "e2e/users_dat_cases.h"

namespace {

using fixtures::turboard_time;
using fixtures::TurboardUser;
using support::ExpectedUser;
using support::letters;
using Cfg = support::ConfigLines;
using namespace users_dat_cases;

// Bits every user gets: 0x2, 0x4, 0x100, 0x800, 0x2000, 0x4000, 0x10000 and 0x20000.
constexpr uint32_t kFixedMisc = 0x36906;
// Seconds in a day, in 64 bits so that sums and products with it are worked out in 64 bits and
// narrowed only where a stored or expected field needs 32.
constexpr int64_t kDay = 86400;

const support::ConsoleProgram& console() {
  return support::console_of("HASPELT");
}

// Builds the file image from the users, with tail passed on to the fixture builder, and runs
// HASPELT over it in dir. The default options run it on UTC, which day_start and the
// utc_midnight32 dates rely on; a test that passes another zone must work out its own expected
// dates, as the New York one does.
support::Conversion convert(const support::ScratchDir& dir, const std::vector<TurboardUser>& users,
                            const Cfg& cfg, const std::string& source_name = "USERS.DAT",
                            std::size_t tail = 0,
                            const support::RunOptions& options = support::utc_options()) {
  return support::convert("HASPELT", dir, source_name, fixtures::turboard_users_dat(users, tail), cfg, options);
}

// The start of the UTC day of a second count from 1970 (the programs run on UTC); 0 for the
// empty times 0 and 65535 and for a day start that does not fit 32 bits.
int32_t day_start(int64_t t) {
  if (t == 0 || t == 65535) return 0;
  // Rounds down for times before 1970 as well. Plain division would round towards zero and put -1
  // on day 0; rounding the magnitude up first gives (1 + 86399) / 86400 = 1, so day -1 and a start
  // of -86400.
  const int64_t days = t >= 0 ? t / kDay : -((-t + kDay - 1) / kDay);
  const int64_t start = days * kDay;
  // The start can lie below the 32-bit range although t is inside it: -2147483648 belongs to day
  // -24856, whose start is -2147558400, so the result is 0.
  if (start < std::numeric_limits<int32_t>::min() || start > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(start);
}

// The last-logon time from 1970 of a stored count from 1980, in 32 bits as the program adds.
int64_t from_1980(int32_t stored) {
  // The sum is made unsigned because signed overflow is undefined in C++. Converting back to
  // signed before widening keeps the wrapped value: 2147483647 + 315532800 comes out as
  // -1831950849, not as a date past 2038.
  return static_cast<int32_t>(static_cast<uint32_t>(stored) + uint32_t{315532800});
}

// A user with only a name (real name and user name the same, capitalised already), level and
// rows 0, last on 1995-06-15 12:00 UTC.
constexpr int64_t k1995_06_15_noon = 803217600;
// The names must be capitalised already, because the converter changes case and named_expected
// looks for the same spelling. Tests start from this user and change just the fields they are
// about.
TurboardUser named(const std::string& name) {
  TurboardUser user;
  user.real_name = name;
  user.user_name = name;
  user.level = 0;
  user.rows = 0;
  user.last_logon = turboard_time(k1995_06_15_noon);
  return user;
}

// The record a user from named must become. It takes its defaults from cfg, so pass the same cfg
// that convert gets. The stored noon turns into the midnight that opens the day, and the telephone
// number and comment stay as in the standard record.
ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
  ExpectedUser user = support::standard_user(cfg.expected());
  user.alias = name;
  user.real_name = name;
  user.last_on = support::utc_midnight32(1995, 6, 15);
  user.sex = 0x00;
  user.misc = kFixedMisc;
  return user;
}

// The first user converted gets the system operator's record, which differs from an ordinary one.
// A plain Sysop takes that place here, so that the cases added after it are compared as ordinary
// users.
support::UserBatch<TurboardUser> batch_after_sysop(const Cfg& cfg) {
  return support::batch_after_sysop(named("Sysop"), named_expected(cfg, "Sysop"), "Sysop");
}

// Three users with differing letter case, telephone formats and option bytes go through one run,
// so a field read from the wrong place or carried over from the record before shows up in the
// comparison.
TEST(Haspelt, ConvertsEveryUserOfTheFile) {
  support::ScratchDir dir;
  Cfg cfg;
  // Settings given here reach both sides of the test: convert runs with cfg, cfg.expected() feeds
  // the expected records and cfg.shown() the console check.
  cfg.flag_set2 = "c";
  cfg.flag_set4 = "XY";
  cfg.exemptions = "E";
  cfg.restrictions = "R";
  cfg.option = "1";

  TurboardUser sysop;
  sysop.real_name = "george hanley";
  sysop.password = "turbo";
  sysop.level = 250;
  sysop.user_name = "TURBO GEORGE";
  sysop.address = "4 mill lane";
  sysop.city = "bristol, ct";
  sysop.phone1 = "860-555-0100";
  sysop.phone2 = "860 555 0101";
  sysop.last_logon = turboard_time(803682845);  // 1995-06-20 21:14:05
  sysop.rows = 25;
  sysop.logons = 3120;
  sysop.downloads = 98;
  sysop.download_bytes = 7340032;
  sysop.uploads = 410;
  sysop.upload_bytes = 52428800;
  sysop.option1 = 1;

  // The bytes between the fields are not zero; nothing of them may show.
  TurboardUser caller;
  caller.real_name = "ANNE MARIE COLE";
  caller.password = "sailing";
  caller.level = 30;
  caller.user_name = "seabird";
  caller.address = "27 harbor VIEW rd";
  caller.city = "mystic, ct";
  caller.phone1 = "555-0142";
  caller.phone2 = "212/555-1234";
  caller.last_logon = turboard_time(803548960);  // 1995-06-19 08:02:40
  caller.rows = 50;
  caller.logons = 150;
  caller.downloads = 340;
  caller.download_bytes = 22020096;
  caller.uploads = 12;
  caller.upload_bytes = 1048576;
  caller.option2 = 1;
  caller.expiry = 820454400;  // 1996-01-01 00:00, a count from 1970 as stored
  caller.gap_byte = '7';

  TurboardUser newcomer;
  newcomer.real_name = "luis ortega";
  newcomer.password = "lo";
  newcomer.level = 10;
  newcomer.user_name = "Luis O";
  newcomer.city = "hartford";
  newcomer.phone1 = "(860) 555-0177";
  newcomer.last_logon = turboard_time(801835200);  // 1995-05-30 12:00
  newcomer.rows = 24;
  newcomer.logons = 2;
  newcomer.option3 = 1;

  // The lower-case spelling on disk: the count opens USERS.DAT, the reader users.dat.
  const support::Conversion out = convert(dir, {sysop, caller, newcomer}, cfg, "users.dat");
  // A fatal failure inside a helper function ends only that helper. The macro ends the test too,
  // so the records are not compared after a run that already went wrong.
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, console(), cfg.shown(), 3));

  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = "Turbo George";
  e0.real_name = "George Hanley";
  // The second telephone number becomes the comment, rewritten with hyphens: "860 555 0101" gives
  // 860-555-0101.
  e0.comment = "860-555-0101";
  e0.address = "4 Mill Lane";
  e0.location = "Bristol, Ct";
  e0.password = "TURBO";
  e0.phone = "860-555-0100";
  e0.last_on = support::utc_midnight32(1995, 6, 20);
  e0.logons = 3120;
  e0.uploads = 410;
  e0.upload_bytes = 52428800;
  e0.downloads = 98;
  e0.download_bytes = 7340032;
  e0.rows = 25;
  e0.sex = 0x00;
  e0.misc = kFixedMisc | 0x10;
  // No level is set above although 250 is stored: the first record does not follow the ordinary
  // level rule, and make_sysop applies what sets it apart.
  support::make_sysop(e0);

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = "Seabird";
  e1.real_name = "Anne Marie Cole";
  e1.comment = "212-555-1234";
  e1.address = "27 Harbor View Rd";
  e1.location = "Mystic, Ct";
  e1.password = "SAILING";
  // Seven digits lack an area code, so 000 is put in front: "555-0142" becomes 000-555-0142.
  e1.phone = "000-555-0142";
  e1.last_on = support::utc_midnight32(1995, 6, 19);
  e1.expire = support::utc_midnight32(1996, 1, 1);
  e1.logons = 150;
  e1.uploads = 12;
  e1.upload_bytes = 1048576;
  e1.downloads = 340;
  e1.download_bytes = 22020096;
  e1.level = 30;
  e1.rows = 50;
  e1.sex = 0x00;
  e1.misc = kFixedMisc | 0x200;

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.alias = "Luis O";
  e2.real_name = "Luis Ortega";
  e2.location = "Hartford";
  e2.password = "LO";
  e2.phone = "";  // eight digits among the first 12 bytes
  e2.last_on = support::utc_midnight32(1995, 5, 30);
  e2.logons = 2;
  e2.level = 10;
  e2.rows = 24;
  e2.sex = 0x00;
  e2.misc = kFixedMisc | 0x80;

  // NAME.DAT holds the real names.
  support::expect_output(out.files, {e0, e1, e2}, {"George Hanley", "Anne Marie Cole", "Luis Ortega"});
  // Checked before the loop because reading an empty optional is undefined.
  ASSERT_TRUE(out.files.user_dat.has_value());
  for (std::size_t k = 0; k < 3; ++k) {
    // USER.DAT records are 834 bytes long and the sex byte is at 537 in each, so the loop looks at
    // 537, 1371 and 2205. The byte must be NUL, not a blank or a letter.
    EXPECT_EQ(out.files.user_dat->at(k * 834 + 537), '\0') << "sex byte of record " << k;
  }
}

// One set of raw bytes laid over a user's record, and the bits they must add to kFixedMisc. None
// of the three option bits is among the fixed ones, so a missing bit cannot hide behind them.
struct OptionCase {
  const char* what;
  support::BytePatches bytes;
  uint32_t misc_added;
};

// Any value but 0 switches an option on, hence 1, 2, 3, 4, 128 and 255 among the cases. With all
// three set, the added bits are 0x290 and the whole field is 0x36b96. The neighbouring bytes must
// add nothing, which catches an offset that is one out.
TEST(Haspelt, OptionBytesFollowTheBitTable) {
  const std::vector<OptionCase> cases = {
      {"every option byte 0", {}, 0},
      {"byte 301 = 1", {{301, 1}}, 0x10},
      {"byte 301 = 255", {{301, 255}}, 0x10},
      {"byte 305 = 1", {{305, 1}}, 0x200},
      {"byte 305 = 128", {{305, 128}}, 0x200},
      {"byte 307 = 1", {{307, 1}}, 0x80},
      {"byte 307 = 255", {{307, 255}}, 0x80},
      {"all three", {{301, 2}, {305, 3}, {307, 4}}, 0x10 | 0x200 | 0x80},
      {"bytes between and beside them", {{295, 1}, {300, 1}, {302, 1}, {303, 1}, {304, 1},
                                         {306, 1}, {308, 1}, {309, 1}}, 0},
  };
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<TurboardUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Case " + std::to_string(k);
    TurboardUser user = named(name);
    user.patches = cases[k].bytes;
    ExpectedUser e = named_expected(cfg, name);
    e.misc |= cases[k].misc_added;
    batch.add(user, e, name, cases[k].what);
  }
  support::expect_batch_run(convert(dir, batch.users, cfg), console(), cfg.shown(), batch);
}

// The two stored times count from different years, so the same day needs different numbers in the
// two columns: 1970-01-02 is -315532800 + 86400 as a last logon but 86400 as an expiry.
struct TimeCase {
  const char* what;
  int32_t last_logon;  // as stored: seconds since 1980
  int32_t expiry;      // as stored: used as a count from 1970
  int32_t last_on;
  int32_t expire;
};

TEST(Haspelt, StoredTimesBecomeTheStartsOfTheirDays) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const int64_t july_4_1993 = support::utc_midnight(1993, 7, 4);
  const int64_t jan_1_2000 = support::utc_midnight(2000, 1, 1);
  // An expected 0 arises in several ways. Counts of 0 and 65535 from 1970 mean no date, while
  // 65536 and 86399 are real times on the first day of 1970, whose start is itself 0. The smallest
  // expiry has a day start below the 32-bit range.
  const std::vector<TimeCase> cases = {
      {"last logon 0 is 1980-01-01 00:00", 0, 0, support::utc_midnight32(1980, 1, 1), 0},
      {"early in the morning", turboard_time(july_4_1993 + 1), static_cast<int32_t>(july_4_1993 + 1),
       support::utc_midnight32(1993, 7, 4), support::utc_midnight32(1993, 7, 4)},
      {"late in the evening of the same day", turboard_time(july_4_1993 + kDay - 1),
       static_cast<int32_t>(july_4_1993 + kDay - 1), support::utc_midnight32(1993, 7, 4),
       support::utc_midnight32(1993, 7, 4)},
      {"the next day", turboard_time(july_4_1993 + kDay), static_cast<int32_t>(july_4_1993 + kDay),
       support::utc_midnight32(1993, 7, 5), support::utc_midnight32(1993, 7, 5)},
      {"2000-01-01, year text 100", turboard_time(jan_1_2000 + 5000), static_cast<int32_t>(jan_1_2000 + 5000),
       support::utc_midnight32(2000, 1, 1), support::utc_midnight32(2000, 1, 1)},
      {"leap day 2000", turboard_time(support::utc_midnight(2000, 2, 29) + 3600),
       static_cast<int32_t>(support::utc_midnight(2000, 2, 29) + 3600), support::utc_midnight32(2000, 2, 29),
       support::utc_midnight32(2000, 2, 29)},
      {"a time that becomes 0 from 1970: no date", -315532800, 65535, 0, 0},
      {"a time that becomes 65535 from 1970: no date", 65535 - 315532800, 65536, 0, 0},
      {"one second before 1970", -315532801, -1, day_start(-1), day_start(-1)},
      {"the first day of 1970", -315532800 + 86399, 86399, 0, 0},
      {"the second day of 1970", -315532800 + 86400, 86400, 86400, 86400},
      {"the largest counts", kMax, kMax, day_start(from_1980(kMax)), day_start(kMax)},
      {"the smallest counts", kMin, kMin, day_start(from_1980(kMin)), 0},
      {"a last logon that wraps past 2038", kMax - 100, 1, day_start(from_1980(kMax - 100)), 0},
  };
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<TurboardUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Case " + std::to_string(k);
    TurboardUser user = named(name);
    // Written as raw counts, without turboard_time, because the table already holds the stored
    // form.
    user.last_logon = cases[k].last_logon;
    user.expiry = cases[k].expiry;
    ExpectedUser e = named_expected(cfg, name);
    e.last_on = cases[k].last_on;
    e.expire = cases[k].expire;
    batch.add(user, e, name, cases[k].what);
  }
  support::expect_batch_run(convert(dir, batch.users, cfg), console(), cfg.shown(), batch);
}

TEST(Haspelt, DaysAreWholeDaysFrom1970ThenLocalMidnights) {
  support::ScratchDir dir;
  Cfg cfg;
  // New York: 1993-07-04 02:00 UTC is the evening of 3 July there, but its day count from 1970
  // gives 07/04/93, whose local midnight (UTC-4 in July) is taken; the expiry on 15 January at
  // 03:00 UTC likewise gives 01/15/94 and its midnight in standard time (UTC-5).
  TurboardUser user = named("New York");
  user.last_logon = turboard_time(support::utc_midnight(1993, 7, 4) + 2 * 3600);
  user.expiry = static_cast<int32_t>(support::utc_midnight(1994, 1, 15) + 3 * 3600);
  // The file name and tail repeat their defaults only because the options come last in the
  // parameter list.
  const support::Conversion out = convert(dir, {user}, cfg, "USERS.DAT", 0,
                                          support::utc_options({{"TZ", "America/New_York"}}));
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  ExpectedUser e = named_expected(cfg, "New York");
  // Midnight in New York is 04:00 UTC in July and 05:00 UTC in January, so the two dates need
  // different offsets. One fixed offset for both would fail here.
  e.last_on = static_cast<int32_t>(support::utc_midnight(1993, 7, 4) + 4 * 3600);
  e.expire = static_cast<int32_t>(support::utc_midnight(1994, 1, 15) + 5 * 3600);
  // The only user in the file is also the first one, so it must be expected as the system
  // operator's record.
  support::make_sysop(e);
  support::expect_output(out.files, {e}, {"New York"});
}

TEST(Haspelt, InactivityComparesTheExactLastLogon) {
  // The program runs at the clock set here, so the limit's edge is known to the second.
  const support::SetClock fixed_now;
  support::ScratchDir dir;
  Cfg cfg;
  cfg.days = "2";
  const int64_t limit_edge = support::now_utc() - 2 * kDay;

  // On the limit to the second, though the start of its day lies further back; a second more
  // is too old.
  TurboardUser inside = named("Just Inside");
  inside.last_logon = turboard_time(limit_edge);
  TurboardUser outside = named("Just Outside");
  outside.last_logon = turboard_time(limit_edge - 1);
  TurboardUser zero = named("Stored Zero");
  zero.last_logon = 0;
  TurboardUser recent = named("Recent");
  recent.last_logon = turboard_time(limit_edge + kDay);
  TurboardUser no_date = named("No Date");
  no_date.last_logon = -315532800;

  const support::Conversion out = convert(dir, {outside, inside, zero, recent, no_date}, cfg);
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, console(), cfg.shown(), 5, 3));

  // The first user taken becomes the system operator's record.
  ExpectedUser first = named_expected(cfg, "Just Inside");
  first.last_on = day_start(limit_edge);
  support::make_sysop(first);
  ExpectedUser second = named_expected(cfg, "Recent");
  second.last_on = day_start(limit_edge + kDay);
  support::expect_output(out.files, {first, second}, {"Just Inside", "Recent"});
}

struct PhoneCase {
  std::string what;
  std::string text;       // the stored text; its length is the length byte
  std::string room_rest;  // what the room holds from the end of the text on
  std::string expected;
};

// Both telephone fields go through the same cases, the first ending in the phone and the second in
// the comment. Seven digits get 000 in front, ten stand as they are, and counts such as eight or
// nine give an empty text.
TEST(Haspelt, TelephoneNumbersFromTheirTexts) {
  std::vector<PhoneCase> cases;
  for (const support::PhoneScanCase& c : support::phone_scan_cases(14)) {
    cases.push_back({c.what, c.text, "", c.expected});
  }
  // Digits left behind the end of a text must not be read. Were the length byte ignored,
  // "555-123-456" followed by "7" would turn from nine digits into a valid ten.
  cases.insert(cases.end(), {
      {"seven digits, more digits left in the room", "555-1234", "5678", "000-555-1234"},
      {"nine digits, a tenth left in the room", "555-123-456", "7", ""},
      {"empty, ten digits left in the room", "", "5551234567", ""},
  });
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<TurboardUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Case " + std::to_string(k);
    TurboardUser user = named(name);
    user.phone1 = cases[k].text;
    user.phone2 = cases[k].text;
    // Offsets of the two length bytes; the text starts one byte later and has room for 14. For
    // "555-1234" the leftover digits therefore start at 169 + 1 + 8 = 178, and the bound on i
    // keeps them from running into the next field.
    for (const std::size_t field : {169, 236}) {
      for (std::size_t i = 0; i < cases[k].room_rest.size() && cases[k].text.size() + i < 14; ++i) {
        user.patches.emplace_back(field + 1 + cases[k].text.size() + i,
                                  static_cast<uint8_t>(cases[k].room_rest[i]));
      }
    }
    ExpectedUser e = named_expected(cfg, name);
    e.phone = cases[k].expected;
    e.comment = cases[k].expected;
    batch.add(user, e, name, cases[k].what);
  }
  // A length byte beyond the capacity: the text stops at the end of the room.
  TurboardUser beyond = named("Beyond");
  beyond.phone1 = "55512345678901";
  // The length byte claims 200 while the room holds 14 digits. That is no valid count, so the
  // expected record is the plain one without a telephone number.
  beyond.patches = {{169, 200}};
  batch.add(beyond, named_expected(cfg, "Beyond"), "Beyond", "length byte beyond the capacity");
  support::expect_batch_run(convert(dir, batch.users, cfg), console(), cfg.shown(), batch);
}

// Each user pushes a group of fields to its limit: texts too long for their room, texts cut short,
// counters at the top of their range, and signed or capped bytes.
TEST(Haspelt, TextsCountersAndNumbersAtTheirEdges) {
  support::ScratchDir dir;
  Cfg cfg;

  TurboardUser long_texts = named("");
  long_texts.user_name = "abcdefghij klmnopqrst uvwxyzabcdef";  // 34 characters
  long_texts.real_name = "o'brien-SMITH jr the third of the family";  // 40: 36 stored
  long_texts.password = "abcdefghijkl";  // 12: 10 stored
  long_texts.address = "  two  spaces";
  long_texts.city = std::string(30, 'c');
  long_texts.rows = -1;
  long_texts.gap_byte = '8';

  // Texts end at a NUL inside their length; a length byte beyond the capacity stops at the room.
  TurboardUser cut = named("Cut");
  cut.address = "main street";
  cut.city = "old town";
  // The address has its length byte at 107 and its text from 108, so the NUL lands on 112, the
  // blank in "main street", and only "Main" is left. The second patch makes the city claim 99
  // characters.
  cut.patches = {{107 + 1 + 4, 0}, {138, 99}};
  cut.gap_byte = 'G';

  TurboardUser counters = named("Counters");
  counters.logons = 65535;
  counters.uploads = 65535;
  counters.downloads = 40000;
  // These values have the top bit set, as does 40000 in 16 bits. They must come through as
  // unsigned numbers; a signed conversion on the way would spoil them.
  counters.upload_bytes = 0xffffffffu;
  counters.download_bytes = 0x80000000u;
  counters.rows = 127;

  TurboardUser minimum = named("Minimum");
  minimum.rows = -128;
  minimum.level = 255;

  // Sysop comes first so that the edge cases are ordinary records; otherwise the level of the
  // first one would not follow the usual cap.
  const support::Conversion out = convert(dir, {named("Sysop"), long_texts, cut, counters, minimum}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  ExpectedUser e0 = named_expected(cfg, "Sysop");
  support::make_sysop(e0);

  // The alias keeps 25 characters and the handle 8; NAME.DAT holds the real name, cut to 25.
  ExpectedUser e1 = named_expected(cfg, "Abcdefghij Klmnopqrst Uvwxyzabcdef");
  // Only a letter at the start or after a blank is made a capital. Those after an apostrophe or a
  // hyphen go to lower case, so "o'brien-SMITH" gives "O'brien-smith".
  e1.real_name = "O'brien-smith Jr The Third Of The Fa";
  // Shortened twice: the source field keeps ten of the twelve letters, and the converted record
  // keeps eight, in capitals.
  e1.password = "ABCDEFGH";
  // Leading and doubled blanks are kept, and the letter after them still becomes a capital.
  e1.address = "  Two  Spaces";
  e1.location = "C" + std::string(29, 'c');
  e1.rows = -1;

  ExpectedUser e2 = named_expected(cfg, "Cut");
  e2.address = "Main";
  e2.location = "Old Town";
  // Byte 138 + 1 + 8 on holds the room's zero fill, so the text of length 99 stops after "old town".

  ExpectedUser e3 = named_expected(cfg, "Counters");
  e3.logons = 65535;
  e3.uploads = 65535;
  e3.downloads = 40000;
  e3.upload_bytes = 0xffffffffu;
  e3.download_bytes = 0x80000000u;
  e3.rows = 127;

  ExpectedUser e4 = named_expected(cfg, "Minimum");
  e4.rows = -128;
  // Level 255 is brought down to 89, the highest an ordinary user can get.
  e4.level = 89;

  support::expect_output(out.files, {e0, e1, e2, e3, e4},
                         {"Sysop", "O'brien-smith Jr The Third Of The Fa", "Cut", "Counters", "Minimum"});
}

TEST(Haspelt, SecurityLevelByteAndTheLevelRule) {
  // The first user gets 99 whatever is stored. With setting 0 the others keep their own level up
  // to 89, so 12 stays 12 and 200 becomes 89; with setting 20 they all get 20, even the one stored
  // as 0.
  const std::vector<support::LevelRuleCase<uint8_t>> cases = {
      {"0", 0, {7, 200, 0, 89, 90, 12, 255}, {99, 89, 0, 89, 89, 12, 89}},
      {"20", 20, {7, 200, 0, 89, 90, 12, 255}, {99, 20, 20, 20, 20, 20, 20}},
  };
  support::expect_level_rule<TurboardUser>(
      console(), Cfg{}, cases, "Level ", named, named_expected,
      [](const support::ScratchDir& dir, const std::vector<TurboardUser>& users, const Cfg& cfg) {
        // The wrapper is needed because default arguments do not travel with a function passed as
        // a value; convert itself would ask for all six.
        return convert(dir, users, cfg);
      });
}

// Adapts this converter to the tests shared through UsersDatCases, which reach the builders above
// by these member names. Renaming one breaks the instantiation below.
struct HaspeltProgram {
  using User = fixtures::TurboardUser;
  static constexpr const char* kName = "HASPELT";
  static constexpr std::size_t kRecordSize = 430;
  static const support::ConsoleProgram& program_console() { return console(); }
  static std::vector<uint8_t> users_dat(const std::vector<User>& users, std::size_t tail) {
    return fixtures::turboard_users_dat(users, tail);
  }
  // The names given are capitalised already.
  static User make_user(const std::string& name) { return named(name); }
  static ExpectedUser make_expected(const Cfg& cfg, const std::string& name) {
    return named_expected(cfg, name);
  }
  // Returned unchanged, which holds only while the shared tests pass names that capitalising
  // leaves alone.
  static std::string stored_name(const std::string& name) { return name; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Haspelt, UsersDatCases, HaspeltProgram);

}  // namespace
