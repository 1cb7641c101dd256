// PELKARN end to end: QuickBBS 2.76 USERS.BBS files made by the fixture builder. The tests of the
// shared USERS.BBS record are those of users_bbs_cases.h; here are what QuickBBS keeps besides:
// the first telephone number as the comment, the sex in attribute bit 0x80, the birth date as a
// day count at 154, and the standard date variant.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/users_bbs_cases.h"
#include "fixture_builders/users_bbs.h"
#include "support/console_programs.h"
#include "support/dates.h"

namespace {

using namespace users_bbs_cases;

constexpr uint32_t kFixedMisc = 0x10 | 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;

struct PelkarnProgram {
  static constexpr const char* kName = "PELKARN";

  static const support::ConsoleProgram& console() {
    return support::console_of(kName);
  }

  static Cfg config() { return Cfg{}; }

  // QuickBBS keeps everything in USERS.BBS.
  static void write_companions(const support::ScratchDir&, const std::vector<UsersBbsUser>&) {}

  static ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
    ExpectedUser user = support::standard_user(cfg.expected());
    user.alias = name;
    user.real_name = name;
    user.handle = name;
    user.birth_date = "00/00/00";  // day count 0
    user.sex = 'M';                // attribute bit 0x80 clear
    user.misc = kFixedMisc;
    user.restrictions &= ~letters("K");  // attribute bit 0x10 clear
    return user;
  }

  static void set_level(ExpectedUser& user, const Cfg&, int64_t level) { user.level = level; }
  static void put_phone1(ExpectedUser& user, const std::string& text) { user.comment = text; }

  static std::vector<AttributeCase> attribute_cases() {
    return {
        {"attribute byte 0", 0x00, 0, "DPT", "X", 'M'},
        {"bit 0x01", 0x01, 0x01, "DPT", "X", 'M'},
        {"bit 0x02 (no effect)", 0x02, 0, "DPT", "X", 'M'},
        {"bit 0x04", 0x04, 0x200, "DPT", "X", 'M'},
        {"bit 0x08", 0x08, 0x02 | 0x04, "DPT", "X", 'M'},
        {"bit 0x10", 0x10, 0, "DPT", "KX", 'M'},
        {"bit 0x20 (no effect)", 0x20, 0, "DPT", "X", 'M'},
        {"bit 0x40 (no effect)", 0x40, 0, "DPT", "X", 'M'},
        {"bit 0x80", 0x80, 0, "DPT", "X", 'F'},
        {"every bit", 0xff, 0x01 | 0x200 | 0x02 | 0x04, "DPT", "KX", 'F'},
    };
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Pelkarn, UsersBbsCases, PelkarnProgram);

using T = UsersBbsCases<PelkarnProgram>;

// Days since 1 January 1600 of a date, as QuickBBS stores a birth date.
uint32_t quick_day_number(int year, int month, int day) {
  return static_cast<uint32_t>(support::days_from_civil(year, month, day) -
                               support::days_from_civil(1600, 1, 1));
}

TEST(Pelkarn, ConvertsTheSampleBoard) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "abc";
  cfg.flag_set2 = "A";
  cfg.flag_set4 = "Z";
  cfg.exemptions = "T";
  cfg.restrictions = "KX";
  cfg.option = "3";

  const std::vector<UsersBbsUser> users = {fixtures::users_bbs_sample_sysop(), fixtures::users_bbs_sample_caller(),
                                           fixtures::users_bbs_sample_restricted()};
  // The lower-case spelling on disk: the count opens USERS.BBS, the reader users.bbs.
  const support::Conversion out =
      support::convert(PelkarnProgram::kName, dir, "users.bbs", fixtures::users_bbs_file(users), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(PelkarnProgram::console(), cfg.shown(), 3, 0, false),
                                   out.run.out));

  std::vector<ExpectedUser> e = sample_board_records(cfg.expected());
  e[0].comment = "905-555-0142";
  e[0].birth_date = "02/03/62";
  e[0].sex = 'F';
  e[0].misc = kFixedMisc;
  support::make_sysop(e[0]);

  e[1].comment = "000-555-0199";
  e[1].birth_date = "06/15/93";
  e[1].restrictions = letters("X");
  e[1].sex = 'M';
  e[1].misc = kFixedMisc | 0x01;

  e[2].comment = "";  // eight digits
  e[2].birth_date = "00/00/00";
  e[2].restrictions = letters("KX");
  e[2].sex = 'M';
  e[2].misc = kFixedMisc;

  support::expect_output(out.files, e, {"Mary Ellen Walsh", "David Kowalski", "Pat Smith"});
}

TEST(Pelkarn, BirthDatesFromDayCountsSince1600) {
  struct Case {
    uint32_t days;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, "00/00/00"},
      {143706, "06/15/93"},
      {143234, "02/29/92"},
      {quick_day_number(1900, 3, 1), "03/01/00"},
      {quick_day_number(1975, 12, 24), "12/24/75"},
      {quick_day_number(1999, 12, 31), "12/31/99"},
      // From 2000 on the year has three digits; the 8-character slot keeps 01/01/10.
      {146097, "01/01/10"},
  };
  support::ScratchDir dir;
  const Cfg cfg;
  support::UserBatch<UsersBbsUser> batch = T::batch_after_sysop(cfg);
  for (const Case& c : cases) {
    const std::string name = "Born " + std::to_string(c.days);
    UsersBbsUser user = T::named(name);
    user.birth_days = c.days;
    ExpectedUser e = PelkarnProgram::named_expected(cfg, name);
    e.birth_date = c.text;
    batch.add(user, e, name, name);
  }
  const support::Conversion out = T::convert(dir, batch.users, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::expect_batch(out.files, batch);
}

TEST(Pelkarn, LastLogonDatesOfTheStandardVariant) {
  struct Case {
    const char* text;
    int32_t time;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"00/00/00", 0},
      {"06/15/93", support::utc_midnight32(1993, 6, 15)},
      {"02/29/92", support::utc_midnight32(1992, 2, 29)},
      {"01/02/70", 86400},
  };
  support::ScratchDir dir;
  const Cfg cfg;
  support::UserBatch<UsersBbsUser> batch = T::batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Dates " + std::to_string(k);
    UsersBbsUser user = T::named(name);
    user.last_logon = cases[k].text;
    ExpectedUser e = PelkarnProgram::named_expected(cfg, name);
    e.last_on = cases[k].time;
    batch.add(user, e, name, std::string("last-logon text \"") + cases[k].text + "\"");
  }
  const support::Conversion out = T::convert(dir, batch.users, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::expect_batch(out.files, batch);
}

// A record of nothing but 0xFF bytes: every length byte beyond its capacity, texts of bytes that
// have no case, no telephone digits and no date, every attribute bit, the 16-bit maxima, and the
// day count 0xFFFFFFFF read as -1 (day 2 after the offset of 3, so 01/03 of year -300, of which
// the 8-character slot keeps 01/03/-3). The run ends cleanly with everything written.
TEST(Pelkarn, RecordOfOnlyFfBytes) {
  support::ScratchDir dir;
  const Cfg cfg;
  support::UserBatch<UsersBbsUser> batch = T::batch_after_sysop(cfg);
  UsersBbsUser user;
  user.patches = support::byte_run(0, fixtures::kUsersBbsRecordSize - 1, 0xff);
  const std::string name(35, '\xff');
  ExpectedUser e = PelkarnProgram::named_expected(cfg, name);
  e.location = std::string(25, '\xff');
  e.password = std::string(15, '\xff');
  e.comment = "";
  e.phone = "";
  e.last_on = 0;
  e.level = 89;
  e.logons = 65535;
  e.uploads = 65535;
  e.downloads = 65535;
  e.upload_bytes = 65535u * 1024u;
  e.download_bytes = 65535u * 1024u;
  e.birth_date = "01/03/-3";
  e.misc |= 0x01 | 0x200 | 0x02 | 0x04;
  e.restrictions |= letters("K");
  e.sex = 'F';
  batch.add(user, e, name, "all 0xFF");
  const support::Conversion out = T::convert(dir, batch.users, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(PelkarnProgram::console(), cfg.shown(), 2, 0, false),
                                   out.run.out));
  support::expect_batch(out.files, batch);
}

}  // namespace
