// MORVATH end to end: UltraBBS 2.xx USERS.DAT files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for
// byte with the records, entries and texts they must hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "fixture_builders/ultrabbs.h"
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

using fixtures::UltraUser;
using support::ExpectedUser;
using support::letters;
using Cfg = support::ConfigLines;
using namespace users_dat_cases;

// Bits every user gets: 0x2, 0x4, 0x10, 0x100, 0x800, 0x2000, 0x4000, 0x10000 and 0x20000.
constexpr uint32_t kFixedMisc = 0x36916;

const support::ConsoleProgram& console() {
  return support::console_of("MORVATH");
}

// Encodes the users with the fixture builder and runs the program on those bytes. The default
// options run it in UTC, which the utc_midnight32 expectations rely on; DatesAreLocalMidnights
// passes another time zone.
support::Conversion convert(const support::ScratchDir& dir, const std::vector<UltraUser>& users,
                            const Cfg& cfg, const std::string& source_name = "USERS.DAT",
                            std::size_t tail = 0,
                            const support::RunOptions& options = support::utc_options()) {
  return support::convert("MORVATH", dir, source_name, fixtures::ultra_users_dat(users, tail), cfg, options);
}

// A user with only a name (stored in upper case already) and level 0.
UltraUser named(const std::string& name) {
  UltraUser user;
  user.name = name;
  user.level = 0;
  return user;
}

// What `named` becomes, before the first-record rule.
ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
  // Starts from the record that the configuration alone gives, then puts in what a bare name adds.
  // Callers change the returned copy and OR further option bits into misc.
  ExpectedUser user = support::standard_user(cfg.expected());
  user.alias = name;
  user.real_name = name;
  user.sex = 0x00;
  user.misc = kFixedMisc;
  return user;
}

// One user per case after a plain first user, who becomes the system operator's record.
support::UserBatch<UltraUser> batch_after_sysop(const Cfg& cfg) {
  // The plain user takes the first-record rule on itself (a level of 99, for instance, whatever is
  // stored), so case 0 lands in record 1 and is compared with its ordinary expectation.
  return support::batch_after_sysop(named("SYSOP"), named_expected(cfg, "SYSOP"), "SYSOP");
}

// Three users cross the whole conversion at once: an operator with two telephone numbers, a caller
// whose password and city exceed their slots, and a newcomer with few fields. The other tests take
// the rules apart one by one.
TEST(Morvath, ConvertsEveryUserOfTheFile) {
  support::ScratchDir dir;
  Cfg cfg;
  // One Cfg object feeds the program's configuration, the console text (shown) and the defaults of
  // the expected records (expected), so a value changed here moves both sides of the comparison.
  cfg.flag_set1 = "ab";
  cfg.flag_set3 = "Q";
  cfg.exemptions = "T";
  cfg.restrictions = "X";
  cfg.option = "4";

  UltraUser sysop;
  sysop.name = "Rita Alvarez";
  sysop.password = "ultra1";
  sysop.level = 255;
  sysop.option1 = 1;
  sysop.city = "SANTA FE, NM";
  sysop.last_on = "06/20/95";
  sysop.downloads = 77;
  sysop.uploads = 140;
  sysop.phone1 = "505-555-0110";
  sysop.phone2 = "505 555 0111";
  sysop.logons = 2211;
  sysop.expiry = "00/00/00";
  sysop.birth_date = "03/08/58";
  sysop.comment = "System operator";
  // The half kilobyte is dropped before scaling: 51234 * 1024 = 52463616 bytes, not 52464128.
  sysop.upload_kb = 51234.5;
  sysop.download_kb = 8120.0;

  // The bytes between the fields are not zero; nothing of them may show.
  UltraUser caller;
  caller.name = "john smith";
  caller.password = "Fishing4ever";
  caller.level = 40;
  caller.city = "albuquerque, NEW mexico";
  caller.last_on = "06/18/95";
  caller.downloads = 380;
  caller.uploads = 9;
  caller.phone1 = "555-0123";
  caller.phone2 = "212/555-1234";
  caller.logons = 301;
  caller.expiry = "12/31/95";
  caller.birth_date = "10/02/70";
  caller.comment = "plays the DOOR games";
  caller.option3 = 1;
  caller.upload_kb = 620.75;
  caller.download_kb = 41980.2;
  caller.gap_byte = '7';

  UltraUser newcomer;
  newcomer.name = "KIM LEE";
  newcomer.password = "kim";
  newcomer.level = 5;
  newcomer.city = "taos";
  newcomer.last_on = "01/02/94";
  // Only the first 12 bytes count, and "(505) 555-01" holds 8 digits. A number needs 7 or 10, so
  // this complete number still converts to an empty one.
  newcomer.phone1 = "(505) 555-0199";
  newcomer.logons = 1;
  newcomer.option2 = 1;

  // The lower-case spelling on disk: the count opens USERS.DAT, the reader users.dat.
  const support::Conversion out = convert(dir, {sysop, caller, newcomer}, cfg, "users.dat");
  // A fatal failure inside the helper ends only the helper; the wrapper ends the test as well, so
  // that the files of a failed run are not compared.
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, console(), cfg.shown(), 3));

  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = "RITA ALVAREZ";
  e0.real_name = "RITA ALVAREZ";
  // phone2 becomes the note, in the form of a telephone number: its ten digits are regrouped
  // 3-3-4, whatever stood between them.
  e0.note = "505-555-0111";
  e0.comment = "System operator";
  e0.location = "Santa Fe, Nm";
  e0.password = "ULTRA1";
  e0.phone = "505-555-0110";
  e0.birth_date = "03/08/58";
  e0.last_on = support::utc_midnight32(1995, 6, 20);
  e0.logons = 2211;
  e0.uploads = 140;
  e0.upload_bytes = 51234u * 1024u;
  e0.downloads = 77;
  e0.download_bytes = 8120u * 1024u;
  e0.sex = 0x00;
  e0.misc = kFixedMisc | 0x80;
  // Applied after the assignments, so that the values of the first-record rule win over those
  // taken from the user.
  support::make_sysop(e0);

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = "JOHN SMITH";
  e1.real_name = "JOHN SMITH";
  e1.handle = "JOHN SMI";
  e1.note = "212-555-1234";
  e1.comment = "plays the DOOR games";
  e1.location = "Albuquerque, New Mexi";  // the field holds 21 characters
  e1.password = "FISHING4";
  e1.phone = "000-555-0123";
  e1.birth_date = "10/02/70";
  e1.last_on = support::utc_midnight32(1995, 6, 18);
  e1.expire = support::utc_midnight32(1995, 12, 31);
  e1.logons = 301;
  e1.uploads = 9;
  e1.upload_bytes = 620u * 1024u;
  e1.downloads = 380;
  e1.download_bytes = 41980u * 1024u;
  e1.level = 40;
  e1.sex = 0x00;
  e1.misc = kFixedMisc | 0x200;

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.alias = "KIM LEE";
  e2.real_name = "KIM LEE";
  e2.location = "Taos";
  e2.password = "KIM";
  e2.phone = "";  // eight digits among the first 12 bytes
  e2.last_on = support::utc_midnight32(1994, 1, 2);
  e2.logons = 1;
  e2.level = 5;
  e2.sex = 0x00;
  e2.misc = kFixedMisc | 0x01;

  support::expect_output(out.files, {e0, e1, e2}, {"RITA ALVAREZ", "JOHN SMITH", "KIM LEE"});
  ASSERT_TRUE(out.files.user_dat.has_value());
  for (std::size_t k = 0; k < 3; ++k) {
    // Looks at the raw byte in addition to expect_output: offsets 537, 1371 and 2205 in records of
    // 834 bytes. at() throws on a file that is too short instead of reading past its end.
    EXPECT_EQ(out.files.user_dat->at(k * 834 + 537), '\0') << "sex byte of record " << k;
  }
}

struct OptionCase {
  const char* what;
  uint16_t option1;
  uint16_t option2;
  uint16_t option3;
  uint32_t misc_added;
};

// Each word counts as a whole: a nonzero value sets its bit. The high-byte cases catch a reader of
// the low byte only, for 0x0100 has a low byte of 0. The last case adds 0x80 | 0x01 | 0x200 =
// 0x281.
TEST(Morvath, OptionWordsFollowTheBitTable) {
  const std::vector<OptionCase> cases = {
      {"every option word 0", 0, 0, 0, 0},
      {"word 1 = 1", 1, 0, 0, 0x80},
      {"word 1 high byte only", 0x0100, 0, 0, 0x80},
      {"word 1 = 0xffff", 0xffff, 0, 0, 0x80},
      {"word 2 = 1", 0, 1, 0, 0x01},
      {"word 2 high byte only", 0, 0x8000, 0, 0x01},
      {"word 3 = 1", 0, 0, 1, 0x200},
      {"word 3 high byte only", 0, 0, 0x0200, 0x200},
      {"every word set", 7, 0x1234, 0xffff, 0x80 | 0x01 | 0x200},
  };
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<UltraUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "CASE " + std::to_string(k);
    UltraUser user = named(name);
    user.option1 = cases[k].option1;
    user.option2 = cases[k].option2;
    user.option3 = cases[k].option3;
    ExpectedUser e = named_expected(cfg, name);
    e.misc |= cases[k].misc_added;
    batch.add(user, e, name, cases[k].what);
  }
  // Bytes next to the option words are not option words.
  UltraUser beside = named("BESIDE");
  // Patches overwrite the encoded record. Four of these bytes must change nothing; byte 48 changes
  // the level, which as a negative number lies under the cap of 89 and is stored as it is.
  beside.patches = {{48, 0xff}, {1135, 1}, {1138, 1}, {1155, 1}, {1158, 1}};
  ExpectedUser e = named_expected(cfg, "BESIDE");
  e.level = -256;  // byte 48 is the high byte of the signed level: 0xff00
  batch.add(beside, e, "BESIDE", "bytes beside the option words");
  support::expect_batch_run(convert(dir, batch.users, cfg), console(), cfg.shown(), batch);
}

struct TransferCase {
  const char* what;
  double kilobytes;
  uint32_t bytes;
};

// The double is cut toward zero to a whole number, whose low 32 bits are multiplied by 1024 modulo
// 2^32. So 4194305 KB makes 4294968320 = 2^32 + 1024 and is stored as 1024, and -2.9 makes -2 *
// 1024 = 0xfffff800. What does not fit a signed 64-bit integer, infinities and NaN included, gives
// 0.
TEST(Morvath, TransferDoublesTruncatedToTheirLow32BitsTimes1024) {
  // Powers of two are exact in a double. Neighbouring doubles lie 1024 apart just below 2^63 and
  // 2048 apart just above it, so the cases hold the nearest values on either side of the limit.
  const double two_63 = 9223372036854775808.0;
  const double two_64 = 18446744073709551616.0;
  const std::vector<TransferCase> cases = {
      {"zero", 0.0, 0},
      {"negative zero", -0.0, 0},
      {"2.9 truncated before scaling", 2.9, 2048},
      {"one", 1.0, 1024},
      {"4194303, the largest that does not wrap", 4194303.0, 0xfffffc00u},
      {"4194304 wraps to 0", 4194304.0, 0},
      {"4194305 wraps to 1024", 4194305.0, 1024},
      {"2^32 + 1: the low 32 bits are 1", 4294967297.0, 1024},
      {"2^40 + 3", 1099511627779.0, 3072},
      {"below 2^63: low 32 bits of the whole number", two_63 - 1024.0, 0xfff00000u},
      {"a fraction below one", 0.999, 0},
      {"the smallest subnormal", std::numeric_limits<double>::denorm_min(), 0},
      {"-0.5 truncates to 0", -0.5, 0},
      {"-2.9 truncates to -2", -2.9, 0xfffff800u},
      {"-4194305", -4194305.0, 0xfffffc00u},
      {"large negative that fits 64 bits", -(two_63 - 2048.0), 0x200000u},
      {"-2^63 fits and has low bits 0", -two_63, 0},
      {"2^63 does not fit", two_63, 0},
      {"above 2^63", two_63 + 2048.0, 0},
      {"2^64", two_64, 0},
      {"beyond 2^64", two_64 * 3.0 + two_64 / 2.0, 0},
      {"1e300", 1e300, 0},
      {"below -2^63", -two_63 * 2.0, 0},
      {"-1e300", -1e300, 0},
      {"largest double", std::numeric_limits<double>::max(), 0},
      {"positive infinity", std::numeric_limits<double>::infinity(), 0},
      {"negative infinity", -std::numeric_limits<double>::infinity(), 0},
      {"quiet NaN", std::numeric_limits<double>::quiet_NaN(), 0},
      {"negative NaN", -std::numeric_limits<double>::quiet_NaN(), 0},
  };
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<UltraUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "CASE " + std::to_string(k);
    UltraUser user = named(name);
    // The same amount in both totals, and 1 KB in the other one of a second user.
    user.upload_kb = cases[k].kilobytes;
    user.download_kb = cases[k].kilobytes;
    ExpectedUser e = named_expected(cfg, name);
    e.upload_bytes = cases[k].bytes;
    e.download_bytes = cases[k].bytes;
    batch.add(user, e, name, cases[k].what);
  }
  UltraUser apart = named("APART");
  apart.upload_kb = 3.0;
  // A NaN in one total must not disturb the other: 3.0 still gives 3 * 1024 = 3072.
  apart.download_kb = std::numeric_limits<double>::quiet_NaN();
  ExpectedUser e = named_expected(cfg, "APART");
  e.upload_bytes = 3072;
  batch.add(apart, e, "APART", "upload and download kept apart");
  // A NaN with payload bits in its low half, written byte by byte.
  UltraUser payload = named("PAYLOAD");
  // Read low byte first, bytes 1147 to 1154 put 0x7ff8000012345678 into the download total. Its
  // low half is not 0, so code that took the low 32 bits of the pattern without testing for NaN
  // would store a nonzero count.
  payload.patches = {{1147, 0x78}, {1148, 0x56}, {1149, 0x34}, {1150, 0x12},
                     {1151, 0x00}, {1152, 0x00}, {1153, 0xf8}, {1154, 0x7f}};
  payload.upload_kb = 5.5;
  ExpectedUser p = named_expected(cfg, "PAYLOAD");
  p.upload_bytes = 5120;
  batch.add(payload, p, "PAYLOAD", "NaN with a payload");
  support::expect_batch_run(convert(dir, batch.users, cfg), console(), cfg.shown(), batch);
}

// Texts stored NUL-terminated in the 14-byte fields.
TEST(Morvath, TelephoneNumbersFromTheFirst12BytesOfTheirFields) {
  // Seven digits get 000 in front, ten are grouped 3-3-4 and other counts leave the number empty,
  // as the 12 digits of 555123456789 do.
  std::vector<support::PhoneScanCase> cases = support::phone_scan_cases(14);
  cases.insert(cases.end(), {
      {"seven digits with blanks", "555 1234", "000-555-1234"},
      {"eight digits", "55512345", ""},
      {"ten digits, more after byte 12", "555123456789", ""},
      {"letters only", "CALL ME", ""},
  });
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<UltraUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "CASE " + std::to_string(k);
    UltraUser user = named(name);
    user.phone1 = cases[k].text;
    user.phone2 = cases[k].text;
    ExpectedUser e = named_expected(cfg, name);
    e.phone = cases[k].expected;
    e.note = cases[k].expected;
    batch.add(user, e, name, cases[k].what);
  }
  // Digits behind the text's NUL are not read.
  UltraUser behind = named("BEHIND");
  behind.phone1 = "555";
  // With these bytes the text would read 5551234, seven digits, and give 000-555-1234. The three
  // digits before the NUL make no number.
  behind.patches = {{107, '1'}, {108, '2'}, {109, '3'}, {110, '4'}};
  batch.add(behind, named_expected(cfg, "BEHIND"), "BEHIND", "digits behind the end of the text");
  support::expect_batch_run(convert(dir, batch.users, cfg), console(), cfg.shown(), batch);
}

TEST(Morvath, TextsAtTheEdgesOfTheirFields) {
  support::ScratchDir dir;
  Cfg cfg;

  // Every text fills its whole field with no NUL: it is taken whole and nothing after it.
  UltraUser full = named("abcdefghijklmnopqrstuvwxyz");
  full.password = "abcdefghijklmnopqrstu";
  full.city = "o'BRIEN-smith  two  x";
  // Nine characters fill the field: the year 093 is taken as 1900 + 93. The birth date below is
  // copied as text, keeps its first eight characters and loses the X.
  full.last_on = "06/15/093";
  full.expiry = "07/04/096";
  full.birth_date = "11/22/63X";
  full.comment = std::string(60, 'c') + "Z";
  full.gap_byte = '9';

  // Texts end at their first NUL, whatever the field holds after it.
  UltraUser cut = named("SHORT");
  cut.password = "pw";
  cut.city = "rome";
  cut.comment = "keep";
  cut.patches = {{7, 'X'}, {30, 'Y'}, {57, 'Z'}, {1015, 'Q'}};

  const support::Conversion out = convert(dir, {named("SYSOP"), full, cut}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  ExpectedUser e0 = named_expected(cfg, "SYSOP");
  support::make_sysop(e0);

  ExpectedUser e1 = named_expected(cfg, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  e1.password = "ABCDEFGH";
  // A blank starts a new word, an apostrophe or a hyphen does not, and runs of blanks keep their
  // length.
  e1.location = "O'brien-smith  Two  X";
  e1.last_on = support::utc_midnight32(1993, 6, 15);
  e1.expire = support::utc_midnight32(1996, 7, 4);
  e1.birth_date = "11/22/63";
  e1.comment = std::string(60, 'c');

  ExpectedUser e2 = named_expected(cfg, "SHORT");
  e2.password = "PW";
  e2.location = "Rome";
  e2.comment = "keep";

  // The alias keeps 25 characters in USER.DAT and NAME.DAT, the handle 8.
  support::expect_output(out.files, {e0, e1, e2}, {"SYSOP", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "SHORT"});
}

TEST(Morvath, CountersAndDates) {
  support::ScratchDir dir;
  Cfg cfg;

  UltraUser counters = named("COUNTERS");
  // 65535 and 40000 both exceed 32767, so counters read as signed 16-bit words would turn negative
  // here.
  counters.logons = 65535;
  counters.uploads = 65535;
  counters.downloads = 40000;

  UltraUser dates = named("DATES");
  dates.last_on = "00/00/00";
  dates.expiry = "02/29/92";

  // A year 2000 or later written with three digits; an expiry date of 1905, before 1970.
  UltraUser late = named("LATE");
  // The year is an offset from 1900 in either spelling: 100 means 2000, and 05 below means 1905,
  // with no guess at the century. The latter gives a negative time that still fits 32 bits, which
  // reach back to December 1901.
  late.last_on = "01/01/100";
  late.expiry = "01/01/05";

  const support::Conversion out = convert(dir, {named("SYSOP"), counters, dates, late}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  ExpectedUser e0 = named_expected(cfg, "SYSOP");
  support::make_sysop(e0);
  ExpectedUser e1 = named_expected(cfg, "COUNTERS");
  e1.logons = 65535;
  e1.uploads = 65535;
  e1.downloads = 40000;
  ExpectedUser e2 = named_expected(cfg, "DATES");
  e2.expire = support::utc_midnight32(1992, 2, 29);
  ExpectedUser e3 = named_expected(cfg, "LATE");
  e3.last_on = support::utc_midnight32(2000, 1, 1);
  e3.expire = support::utc_midnight32(1905, 1, 1);
  support::expect_output(out.files, {e0, e1, e2, e3}, {"SYSOP", "COUNTERS", "DATES", "LATE"});
}

TEST(Morvath, DatesAreLocalMidnights) {
  support::ScratchDir dir;
  Cfg cfg;
  // New York: daylight-saving time (UTC-4) in June, standard time (UTC-5) in January.
  UltraUser user = named("NEW YORK");
  user.last_on = "06/15/93";
  user.expiry = "01/15/94";
  const support::Conversion out = convert(dir, {user}, cfg, "USERS.DAT", 0,
                                          support::utc_options({{"TZ", "America/New_York"}}));
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  ExpectedUser e = named_expected(cfg, "NEW YORK");
  // Midnight in New York comes four hours after midnight UTC in June and five in January: 14400
  // and 18000 seconds. One offset for both would shift one of the dates by an hour.
  e.last_on = static_cast<int32_t>(support::utc_midnight(1993, 6, 15) + 4 * 3600);
  e.expire = static_cast<int32_t>(support::utc_midnight(1994, 1, 15) + 5 * 3600);
  support::make_sysop(e);
  support::expect_output(out.files, {e}, {"NEW YORK"});
}

TEST(Morvath, InactiveAndUndatedUsersAreLeftOut) {
  // Declared before any date is computed and kept to the end of the test, so that the days counted
  // here and the program's limit start from the same time.
  const support::SetClock fixed_now;
  support::ScratchDir dir;
  Cfg cfg;
  cfg.days = "30";

  // A last-logon date within the limit, written with a three-digit year as the field allows.
  auto days_ago = [](int64_t days) {
    const support::CivilDate date = support::utc_days_ago(days);
    char text[48];
    // The year is written as an offset from 1900, so 2025 becomes 125; two digits could not
    // express a year after 1999.
    std::snprintf(text, sizeof text, "%02d/%02d/%d", date.month, date.day, date.year - 1900);
    return std::string(text);
  };
  UltraUser gone = named("LONG GONE");
  gone.last_on = "06/15/93";
  UltraUser recent = named("RECENT");
  recent.last_on = days_ago(10);
  UltraUser undated = named("NO DATE");
  undated.last_on = "00/00/00";
  UltraUser edge = named("EDGE");
  edge.last_on = days_ago(29);
  UltraUser old = named("TOO OLD");
  old.last_on = days_ago(31);

  const support::Conversion out = convert(dir, {gone, recent, undated, edge, old}, cfg);
  // Five records are read and three left out: LONG GONE, NO DATE and TOO OLD. An undated user does
  // not pass once a limit is set, and 29 and 31 days bracket the limit of 30.
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, console(), cfg.shown(), 5, 3));

  // The first user taken becomes the system operator's record.
  ExpectedUser first = named_expected(cfg, "RECENT");
  first.last_on = support::midnight_days_ago(10);
  support::make_sysop(first);
  ExpectedUser second = named_expected(cfg, "EDGE");
  second.last_on = support::midnight_days_ago(29);
  support::expect_output(out.files, {first, second}, {"RECENT", "EDGE"});
}

// With a default of 0 a user keeps the stored level, capped at 89: 200, 90 and 32767 become 89,
// while 12 and -5 stay. A default of 20 replaces every stored level. The first user gets 99 under
// both, whatever the record holds.
TEST(Morvath, SecurityLevelAndTheLevelRule) {
  const std::vector<support::LevelRuleCase<int16_t>> cases = {
      {"0", 0, {7, 200, 0, 89, 90, 12, -5, 32767}, {99, 89, 0, 89, 89, 12, -5, 89}},
      {"20", 20, {7, 200, 0, 89, 90, 12, -5, 32767}, {99, 20, 20, 20, 20, 20, 20, 20}},
  };
  support::expect_level_rule<UltraUser>(
      console(), Cfg{}, cases, "LEVEL ", named, named_expected,
      [](const support::ScratchDir& dir, const std::vector<UltraUser>& users, const Cfg& cfg) {
        // A pointer to convert would lose its default arguments and need all six at the call; the
        // lambda leaves the last three to their defaults.
        return convert(dir, users, cfg);
      });
}

// Hands the shared USERS.DAT tests what differs from program to program: names, record size,
// encoder and expected record. The suite reaches the members by these names, so they cannot be
// renamed here alone.
struct MorvathProgram {
  using User = fixtures::UltraUser;
  static constexpr const char* kName = "MORVATH";
  static constexpr std::size_t kRecordSize = 1170;
  static const support::ConsoleProgram& program_console() { return console(); }
  static std::vector<uint8_t> users_dat(const std::vector<User>& users, std::size_t tail) {
    return fixtures::ultra_users_dat(users, tail);
  }
  // The user name is written in upper case.
  static User make_user(const std::string& name) { return named(name); }
  // The expectation goes through stored_name, while make_user puts the name on disk as given, so a
  // name in lower case tests the conversion to upper case.
  static ExpectedUser make_expected(const Cfg& cfg, const std::string& name) {
    return named_expected(cfg, stored_name(name));
  }
  static std::string stored_name(std::string name) {
    for (char& c : name) {
      // Only ASCII letters change; other bytes pass untouched, whatever the locale. The cast is
      // needed because char arithmetic yields an int.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Morvath, UsersDatCases, MorvathProgram);

}  // namespace
