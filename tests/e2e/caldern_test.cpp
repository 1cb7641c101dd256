// CALDERN end to end: RBBS MAINU.DEF files made by the fixture builder (128-byte records of
// blank-padded texts), converted in a scratch directory with Enter piped in; USER.DAT, NAME.DAT
// and the console compared byte for byte. A record with an empty user name is a deleted user,
// passed over and counted with the inactive ones; the usage screen names RBBS 14.7, the other
// screens RBBS 17.x; the run ends with the sysop-password reminder.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builders/rbbs.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::RbbsUser;
using support::ExpectedUser;
using support::letters;

constexpr const char* kProgram = "CALDERN";
// 0x10, 0x100, 0x800, 0x2000, 0x4000, 0x10000 and 0x20000, added for every user.
constexpr uint32_t kFixedMisc = 0x36910;
// The display value 0 (remainder 0) of a plain user.
constexpr uint32_t kDisplayZero = 0x8000;

const support::ConsoleProgram& console() {
  return support::console_of(kProgram);
}

support::Conversion convert(const support::ScratchDir& dir, const std::vector<RbbsUser>& users,
                            const support::ConfigLines& cfg, std::size_t tail = 0) {
  return support::convert(kProgram, dir, "MAINU.DEF", fixtures::rbbs_mainu_def(users, tail), cfg);
}

// A user with only a name, level 0 and the empty date.
RbbsUser named(const std::string& name) {
  RbbsUser user;
  user.user_name = name;
  user.level = 0;
  return user;
}

ExpectedUser named_expected(const support::ConfigLines& cfg, const std::string& name) {
  ExpectedUser user = support::standard_user(cfg.expected());
  user.alias = name;
  user.real_name = name;
  user.handle = name;
  user.misc = kFixedMisc | kDisplayZero;
  return user;
}

// A plain first user, who becomes the system operator's record, for the tables of cases.
support::UserBatch<RbbsUser> batch_after_sysop(const support::ConfigLines& cfg) {
  return support::batch_after_sysop(named("Sysop"), named_expected(cfg, "Sysop"), "Sysop");
}

TEST(Caldern, ConvertsEveryFieldOfEveryUser) {
  support::ScratchDir dir;
  support::ConfigLines cfg;
  cfg.flag_set1 = "ab";
  cfg.flag_set3 = "Z";
  cfg.exemptions = "D";
  cfg.restrictions = "R";
  cfg.option = "1";

  RbbsUser sysop;
  sysop.user_name = "HARRY JONES";
  sysop.password = "oakleaf";
  sysop.level = 10;
  sysop.logons = 2210;
  sysop.display = 2;
  sysop.options = 0x02;
  sysop.city = "COLUMBIA, MD";
  sysop.extra = 7;
  sysop.download_bytes = 1843200;
  sysop.upload_bytes = 30216192;
  sysop.last_on = "03-18-95";
  sysop.downloads = 120;
  sysop.uploads = 815;
  sysop.gap_byte = 0x5A;  // the bytes between the fields are never read

  RbbsUser caller;
  caller.user_name = "linda  PARK";
  caller.password = "Blue Bird";
  caller.level = 5;
  caller.logons = 144;
  caller.display = 3;
  caller.options = 0x40;
  caller.city = "silver spring, md";
  caller.extra = -2;
  caller.download_bytes = 5242880;
  caller.upload_bytes = 204800;
  caller.last_on = "12-05-93";
  caller.downloads = 66;
  caller.uploads = 4;
  caller.gap_byte = 0xFF;

  // Every text as long as its width, so with no blank after it; counters at their edges.
  RbbsUser full;
  full.user_name = "abcdefghij klmnopqrst uvwxyzabc";  // 31
  full.password = "abcdefghijklmno";                    // 15
  full.level = 100;
  full.logons = 65535;
  full.display = -1;
  full.options = 0xFF;
  full.options_high = 0xFF;
  full.city = "north little rock, arkan";  // 24
  full.extra = -128;
  full.download_bytes = 0xffffffff;
  full.upload_bytes = 0x80000000;
  full.last_on = "02-29-92";
  full.downloads = 65535;
  full.uploads = 40000;

  const support::Conversion out = convert(dir, {sysop, caller, full}, cfg);
  support::expect_full_run(out.run, console(), cfg.shown(), 3);

  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = e0.real_name = "Harry Jones";
  e0.handle = "Harry Jones";
  e0.password = "OAKLEAF";
  e0.logons = 2210;
  e0.location = "Columbia, Md";
  e0.extra_number2 = 7;
  e0.download_bytes = 1843200;
  e0.upload_bytes = 30216192;
  e0.last_on = support::utc_midnight32(1995, 3, 18);
  e0.downloads = 120;
  e0.uploads = 815;
  e0.misc = kFixedMisc | 0x2 | 0x4 | 0x80;
  support::make_sysop(e0);

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = e1.real_name = "Linda  Park";
  e1.handle = "Linda  Park";
  e1.password = "BLUE BIRD";
  e1.logons = 144;
  e1.location = "Silver Spring, Md";
  e1.extra_number2 = -2;
  e1.download_bytes = 5242880;
  e1.upload_bytes = 204800;
  e1.last_on = support::utc_midnight32(1993, 12, 5);
  e1.downloads = 66;
  e1.uploads = 4;
  e1.level = 5;
  e1.misc = kFixedMisc | 0x8000;  // 0x40 gives 0x100, which is among the fixed bits

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.alias = e2.real_name = "Abcdefghij Klmnopqrst Uvwxyzabc";  // the writer keeps 25, the handle 8
  e2.handle = "Abcdefghij Klmnopqrst Uvwxyzabc";
  e2.password = "ABCDEFGHIJKLMNO";
  e2.logons = 65535;
  e2.location = "North Little Rock, Arkan";
  e2.extra_number2 = -128;
  e2.download_bytes = 0xffffffff;
  e2.upload_bytes = 0x80000000;
  e2.last_on = support::utc_midnight32(1992, 2, 29);
  e2.downloads = 65535;
  e2.uploads = 40000;
  e2.level = 89;
  e2.misc = kFixedMisc | 0x80;

  support::expect_output(out.files, {e0, e1, e2},
                         {"Harry Jones", "Linda  Park", "Abcdefghij Klmnopqrst Uvwxyzabc"});
}

struct BitCase {
  const char* what;
  int8_t display;
  uint8_t options;
  uint8_t options_high;
  uint32_t misc_added;  // besides the fixed bits
};

// The display value's remainder after division by 3 has the sign of the value; the first byte of
// the bit set at 56 gives 0x80 for its bit 0x02 and 0x100 (already fixed) for its bit 0x40.
TEST(Caldern, DisplayValueAndOptionBitsFollowTheBitTable) {
  const std::vector<BitCase> cases = {
      {"display 0", 0, 0, 0, 0x8000},
      {"display 1", 1, 0, 0, 0x8000},
      {"display 2", 2, 0, 0, 0x2 | 0x4},
      {"display 3", 3, 0, 0, 0x8000},
      {"display 4", 4, 0, 0, 0x8000},
      {"display 5", 5, 0, 0, 0x2 | 0x4},
      {"display 126", 126, 0, 0, 0x8000},
      {"display 127", 127, 0, 0, 0x8000},
      {"display -1 (byte 0xFF): remainder -1", -1, 0, 0, 0},
      {"display -2: remainder -2", -2, 0, 0, 0},
      {"display -3: remainder 0", -3, 0, 0, 0x8000},
      {"display -4: remainder -1", -4, 0, 0, 0},
      {"display -5: remainder -2", -5, 0, 0, 0},
      {"display -126: remainder 0", -126, 0, 0, 0x8000},
      {"display -128: remainder -2", -128, 0, 0, 0},
      {"bit set 0x02", -1, 0x02, 0, 0x80},
      {"bit set 0x40 (0x100 is fixed)", -1, 0x40, 0, 0},
      {"bit set 0x42", -1, 0x42, 0, 0x80},
      {"bit set 0xFD, every bit but 0x02", -1, 0xFD, 0, 0},
      {"bit set 0xFF", -1, 0xFF, 0, 0x80},
      {"second byte of the bit set is not tested", -1, 0, 0xFF, 0},
      {"display 2 and bit set 0x02", 2, 0x02, 0, 0x2 | 0x4 | 0x80},
  };
  support::ScratchDir dir;
  const support::ConfigLines cfg;
  support::UserBatch<RbbsUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Case " + std::to_string(k);
    RbbsUser user = named(name);
    user.display = cases[k].display;
    user.options = cases[k].options;
    user.options_high = cases[k].options_high;
    ExpectedUser e = named_expected(cfg, name);
    e.misc = kFixedMisc | cases[k].misc_added;
    batch.add(user, e, name, cases[k].what);
  }
  const support::Conversion out = convert(dir, batch.users, cfg);
  support::expect_full_run(out.run, console(), cfg.shown(), static_cast<int64_t>(batch.users.size()));
  support::expect_batch(out.files, batch);
}

TEST(Caldern, DatesMmDdYyWithDashes) {
  struct DateCase {
    const char* text;
    int32_t time;
  };
  const std::vector<DateCase> cases = {
      {"12-05-93", support::utc_midnight32(1993, 12, 5)},
      {"00-00-00", 0},
      {"02-29-92", support::utc_midnight32(1992, 2, 29)},
      {"01-02-70", 86400},
      // The numbers are read at positions 0, 3 and 6, whatever stands between them.
      {"06/15/93", support::utc_midnight32(1993, 6, 15)},
      // Blanks are trimmed away: the empty text reads as month 0, day 0 of 1900, no 32-bit time.
      {"", 0},
      // A leading blank stays (only the end is trimmed); the month reads past it.
      {" 6-15-93", support::utc_midnight32(1993, 6, 15)},
  };
  support::ScratchDir dir;
  const support::ConfigLines cfg;
  support::UserBatch<RbbsUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Date " + std::to_string(k);
    RbbsUser user = named(name);
    user.last_on = cases[k].text;
    ExpectedUser e = named_expected(cfg, name);
    e.last_on = cases[k].time;
    batch.add(user, e, name, std::string("date text \"") + cases[k].text + "\"");
  }
  const support::Conversion out = convert(dir, batch.users, cfg);
  support::expect_full_run(out.run, console(), cfg.shown(), static_cast<int64_t>(batch.users.size()));
  support::expect_batch(out.files, batch);
}

// Names that are empty after trimming are deleted users: passed over and counted with the
// inactive ones in the converter's own summary line.
TEST(Caldern, DeletedUsersArePassedOverAndCountedWithTheInactive) {
  const support::SetClock fixed_now;
  struct DeletionCase {
    const char* what;
    std::string days;  // "0": no limit
    std::vector<std::pair<std::string, std::string>> users;  // name and date; "" name: deleted
    std::vector<std::string> taken;
    int64_t skipped;
  };
  // A limit that takes 1995 with a month to spare and nothing before 1994.
  const std::string limit =
      std::to_string(support::days_limit_taking(1995, 3, 1, 30));
  const std::string blanks(31, ' ');
  const std::vector<DeletionCase> cases = {
      {"two deleted users, no limit: the number 0002", "0",
       {{"First", "03-01-95"}, {blanks, "03-01-95"}, {"Second", "03-01-95"}, {"", "03-01-95"}},
       {"First", "Second"}, 2},
      {"one deleted user: the number 0001", "0",
       {{"First", "03-01-95"}, {"\t", "03-01-95"}, {"Second", "03-01-95"}},
       {"First", "Second"}, 1},
      {"deleted and inactive together", limit,
       {{"", "03-01-95"}, {"Recent", "03-01-95"}, {"Old", "06-15-93"}, {"Never", "00-00-00"},
        {"  \t x", "03-01-95"}, {"Later", "03-02-95"}},
       {"Recent", "Later"}, 4},
  };
  for (const DeletionCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    support::ConfigLines cfg;
    cfg.days = c.days;
    std::vector<RbbsUser> users;
    for (const auto& [name, date] : c.users) {
      RbbsUser user = named(name);
      user.last_on = date;
      users.push_back(user);
    }
    const support::Conversion out = convert(dir, users, cfg);
    support::expect_full_run(out.run, console(), cfg.shown(), static_cast<int64_t>(users.size()), c.skipped);
    if (c.skipped == 2) {
      EXPECT_NE(out.run.out.find("\r\n\r\n0002 users not imported because of inactivity or deletion"),
                std::string::npos);
    }
    std::vector<ExpectedUser> expected;
    for (const std::string& name : c.taken) {
      ExpectedUser e = named_expected(cfg, name);
      for (const auto& [source_name, date] : c.users) {
        if (source_name == name) e.last_on = support::utc_midnight32(1995, 3, date == "03-02-95" ? 2 : 1);
      }
      expected.push_back(e);
    }
    support::make_sysop(expected[0]);
    support::expect_output(out.files, expected, c.taken);
  }
}

TEST(Caldern, SecurityLevelAndTheLevelRule) {
  const std::vector<support::LevelRuleCase<int16_t>> cases = {
      {"0", 0, {7, 100, 5, 0, 89, 90, -1, 300}, {99, 89, 5, 0, 89, 89, -1, 89}},
      {"50", 50, {7, 100, 5, 0, -1}, {99, 50, 50, 50, 50}},
  };
  support::expect_level_rule<RbbsUser>(
      console(), support::ConfigLines{}, cases, "Level ", named, named_expected,
      [](const support::ScratchDir& dir, const std::vector<RbbsUser>& users,
         const support::ConfigLines& cfg) { return convert(dir, users, cfg); });
}

TEST(Caldern, CountsWholeRecordsAndRemovesEarlierOutput) {
  struct CountCase {
    const char* what;
    std::vector<uint8_t> mainu;
    int64_t count;
    std::vector<std::string> converted;
  };
  const std::vector<CountCase> cases = {
      {"an empty file", {}, 0, {}},
      {"one byte short of a record", std::vector<uint8_t>(127, 0x41), 0, {}},
      {"a partial record at the end", fixtures::rbbs_mainu_def({named("First"), named("Second")}, 100), 2,
       {"First", "Second"}},
      {"one byte short of a third record",
       fixtures::rbbs_mainu_def({named("First"), named("Second")}, 127), 2, {"First", "Second"}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    const support::ConfigLines cfg;
    // Output of an earlier run, which the run removes first.
    support::write_file(dir.file("USER.DAT"), std::string(834 * 3, 'U'));
    support::write_file(dir.file("NAME.DAT"), std::string(27 * 3, 'N'));
    const support::Conversion out = support::convert(kProgram, dir, "MAINU.DEF", c.mainu, cfg);
    support::expect_full_run(out.run, console(), cfg.shown(), c.count);
    if (c.converted.empty()) {
      // No user taken: the old pair stays as it was.
      EXPECT_EQ(out.files.user_dat, std::string(834 * 3, 'U')) << "USER.DAT replaced";
      EXPECT_EQ(out.files.name_dat, std::string(27 * 3, 'N')) << "NAME.DAT replaced";
      continue;
    }
    std::vector<ExpectedUser> expected;
    for (const std::string& name : c.converted) expected.push_back(named_expected(cfg, name));
    support::make_sysop(expected[0]);
    support::expect_output(out.files, expected, c.converted);
  }
}

TEST(Caldern, MissingConfigurationEndsTheRunBeforeAnything) {
  support::ScratchDir dir;
  support::expect_missing_config_run(console(), dir, "MAINU.DEF", fixtures::rbbs_mainu_def({named("Someone")}));
}

TEST(Caldern, MissingUserFileEndsTheRunAfterTheDefaults) {
  support::ScratchDir dir;
  support::ConfigLines cfg;
  cfg.flag_set2 = "Q";
  support::expect_missing_source_run(console(), dir, cfg, cfg.shown(), "MAINU.DEF");
}

TEST(Caldern, WritesUnderTheGivenPath) {
  support::ScratchDir dir;
  const support::ConfigLines cfg;
  support::expect_run_under_doda(console(), dir, "MAINU.DEF", fixtures::rbbs_mainu_def({named("Only One")}),
                                 cfg, "DODA", named_expected(cfg, "Only One"));
}

}  // namespace
