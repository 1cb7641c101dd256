// QUORVEL end to end: VBBS 6.xx USERFILE.DAT files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for
// byte with what the VBBS conversion is to produce.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fixture_builders/vbbs.h"
#include "support/console_programs.h"
#include "support/console.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::VbbsUser;
using support::ConfigLines;
using support::ExpectedUser;
using support::letters;

const support::ConsoleProgram& kQuorvel = support::console_of("QUORVEL");

constexpr const char* kSourceName = "USERFILE.DAT";
// Bits every record gets: 0x10, 0x100, 0x800, 0x2000, 0x4000, 0x10000, 0x20000.
constexpr uint32_t kFixedMisc = 0x36910;

int32_t utc(int y, int m, int d) { return support::utc_midnight32(y, m, d); }

// The lines the tests use unless they say otherwise: every flag line given, the exemptions
// without D.
struct Config : ConfigLines {
  Config() {
    flag_set1 = "ab";
    flag_set2 = "C";
    flag_set3 = "XYZ";
    flag_set4 = "E";
    exemptions = "P";
    restrictions = "R";
    option = "4";
  }
};

VbbsUser plain_user(const std::string& alias, const std::string& real_name) {
  VbbsUser u;
  u.alias = alias;
  u.real_name = real_name;
  u.address = "12 harbor road";
  u.city = "duluth";
  u.state = "mn";
  u.zip = "55802";
  u.phone1 = "218-555-0140";
  u.password = "secret";
  u.birth_month = 1;
  u.birth_day = 2;
  u.birth_year = 1960;
  u.level = 20;
  u.last_on = "940630";
  u.logons = 7;
  u.option395 = 1;
  return u;
}

// What plain_user becomes, with the upper-cased alias and real name.
ExpectedUser expected_plain(const Config& config, const std::string& alias,
                            const std::string& real_name, int64_t default_main_level = 0) {
  ExpectedUser e = support::standard_user(config.expected());
  e.alias = alias;
  e.handle = alias.substr(0, 8);
  e.real_name = real_name;
  e.address = "12 Harbor Road";
  e.location = "Duluth, MN";
  e.zipcode = "55802";
  e.phone = "218-555-0140";
  e.password = "SECRET";
  e.birth_date = "01/02/60";
  e.level = support::standard_level(20, default_main_level);
  e.last_on = utc(1994, 6, 30);
  e.logons = 7;
  e.sex = 0x00;
  e.misc = kFixedMisc;
  return e;
}

class QuorvelTest : public support::SourceFileTest<VbbsUser, Config> {
 protected:
  QuorvelTest()
      : SourceFileTest("QUORVEL", kSourceName,
                       [](const std::vector<VbbsUser>& users) { return fixtures::vbbs_user_file(users); }) {}
};

// ---------------------------------------------------------------------------------------------
// Every field, on users of varied data.

TEST_F(QuorvelTest, ConvertsEveryFieldOfEveryUser) {
  const Config config;
  support::UserBatch<VbbsUser> batch;

  // The first user becomes the system operator's record; its sex byte is 0x00 too.
  VbbsUser sysop;
  sysop.alias = "Nighthawk";
  sysop.real_name = "Victor Brandt";
  sysop.address = "880 W SUPERIOR ST";
  sysop.city = "SAINT PAUL";
  sysop.state = "Mn";
  sysop.zip = "55102-4411";
  sysop.phone1 = "612.555.3380";
  sysop.phone2 = "555 3381";
  sysop.password = "aurora";
  sysop.birth_month = 7;
  sysop.birth_day = 14;
  sysop.birth_year = 1961;
  sysop.level = 255;
  sysop.last_on = "970310";
  sysop.logons = 2812;
  sysop.option393 = 1;
  sysop.option395 = 0;
  sysop.uploads = 640;
  sysop.upload_kb = 88000;
  sysop.downloads = 75;
  sysop.download_kb = 5120;
  sysop.extra = 3;
  sysop.comment = "System operator";
  sysop.gap_byte = 'Q';
  ExpectedUser s = support::standard_user(config.expected());
  s.alias = "NIGHTHAWK";
  s.handle = "NIGHTHAW";
  s.real_name = "VICTOR BRANDT";
  s.address = "880 W Superior St";
  s.location = "Saint Paul, MN";
  s.zipcode = "55102-4411";
  s.phone = "612-555-3380";
  s.note = "000-555-3381";
  s.password = "AURORA";
  s.birth_date = "07/14/61";
  s.last_on = utc(1997, 3, 10);
  s.logons = 2812;
  s.uploads = 640;
  s.upload_bytes = 88000u * 1024u;
  s.downloads = 75;
  s.download_bytes = 5120u * 1024u;
  s.extra_number2 = 3;
  s.comment = "System operator";
  s.sex = 0x00;
  s.misc = kFixedMisc | 0x2 | 0x4;
  support::make_sysop(s);
  batch.add(sysop, s, "VICTOR BRANDT", "sysop");

  // Alias, handle and real name upper-cased; city and state joined; YYMMDD to 12/05/93.
  VbbsUser sparky = plain_user("SPARKY", "john smith");
  sparky.city = "springfield";
  sparky.state = "il";
  sparky.birth_month = 3;
  sparky.birth_day = 9;
  sparky.birth_year = 1965;
  sparky.last_on = "931205";
  sparky.upload_kb = 5;
  sparky.level = 95;
  ExpectedUser sp = expected_plain(config, "SPARKY", "JOHN SMITH");
  sp.location = "Springfield, IL";
  sp.birth_date = "03/09/65";
  sp.last_on = utc(1993, 12, 5);
  sp.upload_bytes = 5120;
  sp.level = 89;
  batch.add(sparky, sp, "JOHN SMITH", "sparky");

  // Every text fills its whole width; a city of 32 leaves no room for the state; a birth year
  // of 2001 prints as 101, of which the slot keeps "03/09/10".
  VbbsUser full;
  full.alias = "abcdefghijklmnopqrstuvwxyz0123456789abcd";
  full.real_name = "ABCDEFGHIJ KLMNOPQRST UVWXYZ ABCDEFGHIJK";
  full.address = "1234567890 long street name here and mo";
  full.city = "north saint lakeshore heights ab";
  full.state = "xyz";
  full.zip = "1234567890";
  full.phone1 = "555123456789";
  full.phone2 = "555-123-4567";
  full.password = "abcdefgh";
  full.birth_month = 3;
  full.birth_day = 9;
  full.birth_year = 2001;
  full.level = 12;
  full.last_on = "991231";
  full.comment = "0123456789ABCDEF";
  full.gap_byte = 'Z';
  ExpectedUser f = support::standard_user(config.expected());
  f.alias = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD";
  f.handle = "ABCDEFGH";
  f.real_name = "ABCDEFGHIJ KLMNOPQRST UVWXYZ ABCDEFGHIJK";
  f.address = "1234567890 Long Street Name Here And Mo";
  f.location = "North Saint Lakeshore Heights Ab, XYZ";
  f.zipcode = "1234567890";
  f.phone = "";  // twelve digits
  f.note = "555-123-4567";
  f.password = "ABCDEFGH";
  f.birth_date = "03/09/101";
  f.level = 12;
  f.last_on = utc(1999, 12, 31);
  f.comment = "0123456789ABCDEF";
  f.sex = 0x00;
  f.misc = kFixedMisc;
  batch.add(full, f, "ABCDEFGHIJ KLMNOPQRST UVWXYZ ABCDEFGHIJK", "full widths");

  // A city of 29 characters: the comma fills the 30th place.
  VbbsUser long_city = plain_user("LONGCITY", "Long City");
  long_city.city = "abcdefghij abcdefghij abcdefg";
  long_city.state = "ZZ";
  ExpectedUser lc = expected_plain(config, "LONGCITY", "LONG CITY");
  lc.location = "Abcdefghij Abcdefghij Abcdefg,";
  batch.add(long_city, lc, "LONG CITY", "city of 29");

  // Texts padded with NUL bytes and empty: the location is ", " alone; no date; a birth date
  // of zeros gives the year -1900, of which the slot keeps "00/00/-1".
  VbbsUser empty;
  empty.text_fill = 0;
  empty.last_on = "";
  empty.birth_month = 0;
  empty.birth_day = 0;
  empty.birth_year = 0;
  empty.level = 0;
  empty.option395 = 1;
  ExpectedUser em = support::standard_user(config.expected());
  em.handle = "";
  em.location = ", ";
  em.birth_date = "00/00/-1900";
  em.sex = 0x00;
  em.misc = kFixedMisc;
  batch.add(empty, em, "", "empty texts");

  // Trimming: cut at a TAB, trailing blanks and bytes 0x80 to 0xFF go, leading blanks stay.
  VbbsUser spaced = plain_user("  spaced out\tjunk", "mary o'hara  ");
  spaced.address = "1 main st\xe9\xe9";
  spaced.city = " twin  falls ";
  spaced.state = " i";
  spaced.zip = "  83301  ";
  spaced.phone1 = "  555-1234  ";
  spaced.phone2 = "(555)123-4567";  // 13 characters: the field holds "(555)123-456", 9 digits
  spaced.password = "pw  ";
  spaced.comment = "likes chess\t!";
  ExpectedUser sd = expected_plain(config, "  SPACED OUT", "MARY O'HARA");
  sd.address = "1 Main St";
  sd.location = " Twin  Falls,  I";
  sd.zipcode = "  83301";
  sd.phone = "000-555-1234";
  sd.note = "";
  sd.password = "PW";
  sd.comment = "likes chess";
  batch.add(spaced, sd, "MARY O'HARA", "trimming");

  // Counters: 2^31 and more read as negative numbers; kilobytes times 1024 wrap at 2^32.
  VbbsUser counts = plain_user("COUNTER", "Count Er");
  counts.logons = 3000000000u;
  counts.uploads = 123456;
  counts.downloads = 4294967295u;
  counts.upload_kb = 4194305;    // 2^22 + 1: 2^32 + 1024
  counts.download_kb = 4194304;  // 2^22: 2^32, which wraps to 0
  counts.extra = 65535;
  counts.level = -2;
  ExpectedUser c = expected_plain(config, "COUNTER", "COUNT ER");
  c.logons = -1294967296;
  c.uploads = 123456;
  c.downloads = -1;
  c.upload_bytes = 1024;
  c.download_bytes = 0;
  c.extra_number2 = 65535;
  c.level = -2;
  batch.add(counts, c, "COUNT ER", "counters");

  // Dates: the leap day, and a text cut short by trimming, which is no date.
  VbbsUser leap = plain_user("LEAP", "Leap Day");
  leap.last_on = "960229";
  ExpectedUser lp = expected_plain(config, "LEAP", "LEAP DAY");
  lp.last_on = utc(1996, 2, 29);
  batch.add(leap, lp, "LEAP DAY", "leap day");
  VbbsUser cut = plain_user("CUT", "Cut Date");
  cut.last_on = "9312";
  ExpectedUser ct = expected_plain(config, "CUT", "CUT DATE");
  ct.last_on = 0;
  batch.add(cut, ct, "CUT DATE", "four-character date");

  const support::Conversion run = convert(batch, config);
  const int64_t count = static_cast<int64_t>(batch.users.size());
  support::expect_run(run.run, support::full_run(kQuorvel, config.shown(), count, 0, false));
  support::expect_batch(run.files, batch);
}

// The default main level replaces every level but the sysop's; 90 is stored as 89.
TEST_F(QuorvelTest, DefaultMainLevel) {
  for (const auto& [line, shown, stored] :
       {std::tuple<const char*, int64_t, int64_t>{"50", 50, 50}, {"90", 90, 89}, {"-3", 0, 95}}) {
    SCOPED_TRACE(line);
    Config config;
    config.main_level = line;
    support::UserBatch<VbbsUser> batch;
    ExpectedUser first = expected_plain(config, "ANN", "ANN LEE");
    support::make_sysop(first);
    batch.add(plain_user("ANN", "ann lee"), first, "ANN LEE");
    VbbsUser high = plain_user("BEN", "ben ray");
    high.level = 95;
    ExpectedUser b = expected_plain(config, "BEN", "BEN RAY");
    b.level = stored > 89 ? 89 : stored;
    batch.add(high, b, "BEN RAY", "level");
    const support::Conversion run = convert(batch, config);
    support::expect_run(run.run, support::full_run(kQuorvel, config.shown(shown), 2, 0, false));
    support::expect_batch(run.files, batch);
  }
}

// ---------------------------------------------------------------------------------------------
// The two option words: misc bits 0x2 and 0x4, and exemption D set or cleared.

struct OptionCase {
  const char* name;
  uint16_t word393;
  uint16_t word395;
  const char* default_exemptions;
  const char* exemptions;  // stored in the record
  uint32_t misc;           // besides the fixed bits
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class QuorvelOptions : public QuorvelTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(QuorvelOptions, SetMiscBitsAndExemptionD) {
  const OptionCase& c = GetParam();
  Config config;
  config.exemptions = c.default_exemptions;
  support::UserBatch<VbbsUser> batch;
  ExpectedUser first = expected_plain(config, "SYSOP", "SYSOP");
  support::make_sysop(first);
  batch.add(plain_user("SYSOP", "sysop"), first, "SYSOP");
  VbbsUser u = plain_user("CALLER", "caller");
  u.option393 = c.word393;
  u.option395 = c.word395;
  ExpectedUser e = expected_plain(config, "CALLER", "CALLER");
  e.exemptions = letters(c.exemptions);
  e.misc = kFixedMisc | c.misc;
  batch.add(u, e, "CALLER", c.name);
  const support::Conversion run = convert(batch, config);
  support::expect_run(run.run, support::full_run(kQuorvel, config.shown(), 2, 0, false));
  support::expect_batch(run.files, batch);
}

INSTANTIATE_TEST_SUITE_P(
    Words, QuorvelOptions,
    ::testing::Values(OptionCase{"both words 1, defaults P", 0, 1, "P", "P", 0},
                      OptionCase{"393 = 1", 1, 1, "P", "P", 0x2 | 0x4},
                      OptionCase{"393 = 0x100 (high byte)", 0x100, 1, "P", "P", 0x2 | 0x4},
                      OptionCase{"393 = 0xffff", 0xffff, 1, "P", "P", 0x2 | 0x4},
                      OptionCase{"395 = 0 adds D", 0, 0, "P", "DP", 0},
                      OptionCase{"395 = 0 keeps D", 0, 0, "DP", "DP", 0},
                      OptionCase{"395 = 1 removes D", 0, 1, "DP", "P", 0},
                      OptionCase{"395 = 0x100 removes D", 0, 0x100, "DP", "P", 0},
                      OptionCase{"395 = 0 with no defaults", 0, 0, "", "D", 0},
                      OptionCase{"395 = 0xffff, only D as default", 0, 0xffff, "D", "", 0},
                      OptionCase{"both", 7, 0, "AZ", "ADZ", 0x2 | 0x4}),
    [](const ::testing::TestParamInfo<OptionCase>& info) {
      return "case" + std::to_string(info.index);
    });

// ---------------------------------------------------------------------------------------------
// The inactivity rule compares the last-on date: a limit reaching back to 1 January 1995 keeps
// the users of 1995 and later and passes over those of 1994 and the one who never called. The
// first user taken becomes the sysop.

TEST_F(QuorvelTest, InactivityLimit) {
  const support::SetClock fixed_now;
  const support::CivilDate today = support::today_utc();
  const int64_t days = support::days_from_civil(today.year, today.month, today.day) -
                       support::days_from_civil(1995, 1, 1) + 1;
  Config config;
  config.days = std::to_string(days);
  support::UserBatch<VbbsUser> batch;
  const auto add_dated = [&](const std::string& alias, const std::string& last_on, int32_t time,
                             bool taken) {
    VbbsUser u = plain_user(alias, alias);
    u.last_on = last_on;
    if (!taken) {
      batch.users.push_back(u);
      return;
    }
    ExpectedUser e = expected_plain(config, alias, alias);
    e.last_on = time;
    if (batch.expected.empty()) support::make_sysop(e);
    batch.add(u, e, alias, alias);
  };
  add_dated("DEC94", "941231", 0, false);
  add_dated("NEVER", "000000", 0, false);
  add_dated("JAN95", "950101", utc(1995, 1, 1), true);
  add_dated("JUL97", "970704", utc(1997, 7, 4), true);
  add_dated("AUG89", "890830", 0, false);
  add_dated("DEC99", "991231", utc(1999, 12, 31), true);

  const support::Conversion run = convert(batch, config);
  support::expect_run(run.run, support::full_run(kQuorvel, config.shown(), 6, 3, false));
  support::expect_batch(run.files, batch);
}

// ---------------------------------------------------------------------------------------------
// The count: the file length divided by 1048, an incomplete last record left out.

TEST_F(QuorvelTest, CountByLength) {
  const Config config;
  ExpectedUser ann = expected_plain(config, "ANN", "ANN LEE");
  support::make_sysop(ann);
  const ExpectedUser ben = expected_plain(config, "BEN", "BEN RAY");
  const std::vector<VbbsUser> two = {plain_user("ANN", "ann lee"), plain_user("BEN", "ben ray")};
  struct CountCase {
    const char* name;
    std::vector<uint8_t> file;
    int64_t count;
    std::vector<ExpectedUser> users;
    std::vector<std::string> names;
  };
  const std::vector<CountCase> cases = {
      {"empty file", {}, 0, {}, {}},
      {"1047 bytes", fixtures::vbbs_user_file({}, 1047, two[0]), 0, {}, {}},
      {"two records", fixtures::vbbs_user_file(two), 2, {ann, ben}, {"ANN LEE", "BEN RAY"}},
      {"two records and 900 bytes", fixtures::vbbs_user_file(two, 900, two[0]), 2, {ann, ben},
       {"ANN LEE", "BEN RAY"}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::expect_run_over_old_output(kQuorvel, kSourceName, c.file, config, c.count, c.users, c.names);
  }
}

// ---------------------------------------------------------------------------------------------
// Errors and the source's name.

TEST_F(QuorvelTest, MissingConfiguration) {
  support::expect_missing_config_run(kQuorvel, scratch, kSourceName,
                                     fixtures::vbbs_user_file({plain_user("ANN", "ann")}));
}

TEST_F(QuorvelTest, MissingSource) {
  const Config config;
  support::expect_missing_source_run(kQuorvel, scratch, config, config.shown(), kSourceName);
}

// The source is found whatever the case of its name.
TEST_F(QuorvelTest, LowerCaseSourceName) {
  const Config config;
  support::write_config(scratch, "QUORVEL", config);
  support::write_file(scratch.file("userfile.dat"),
                      fixtures::vbbs_user_file({plain_user("ANN", "ann lee")}));
  const support::RunResult run = support::run_with_enter("QUORVEL", scratch);
  support::expect_run(run, support::full_run(kQuorvel, config.shown(), 1, 0, false));
  ExpectedUser first = expected_plain(config, "ANN", "ANN LEE");
  support::make_sysop(first);
  support::expect_output(scratch, {first}, {"ANN LEE"});
}

}  // namespace
