// MERVOLT end to end: SuperBBS 1.xx USERS.BBS and SUSERS.BBS files made by the fixture builder.
// The tests of the shared USERS.BBS record are those of users_bbs_cases.h; here are what SuperBBS
// keeps besides: its own attribute bits, the handle (the alias), dates, comment and option bits
// of SUSERS.BBS (also when that file is missing or shorter), the birth-date separators, the real
// name in NAME.DAT and the dates whose empty text gives no date.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "e2e/users_bbs_cases.h"
#include "fixture_builders/users_bbs.h"
#include "support/console_programs.h"
#include "support/dates.h"

namespace {

using namespace users_bbs_cases;
using fixtures::SusersUser;

constexpr uint32_t kFixedMisc = 0x800 | 0x2000 | 0x4000 | 0x20000;

struct MervoltProgram {
  static constexpr const char* kName = "MERVOLT";

  static const support::ConsoleProgram& console() {
    return support::console_of(kName);
  }

  static Cfg config() { return Cfg{}; }

  // SUSERS.BBS with the user name as handle.
  static void write_companions(const support::ScratchDir& dir, const std::vector<UsersBbsUser>& users) {
    std::vector<SusersUser> extra;
    for (const UsersBbsUser& user : users) {
      SusersUser x;
      x.handle = user.name;
      extra.push_back(x);
    }
    support::write_file(dir.file("SUSERS.BBS"), fixtures::susers_file(extra));
  }

  static ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
    ExpectedUser user = support::standard_user(cfg.expected());
    user.alias = name;
    user.real_name = name;
    user.handle = name;
    user.sex = 'M';  // option bit 0x08 clear
    user.misc = kFixedMisc;
    user.exemptions &= ~letters("DP");  // option bit 0x04 and attribute bit 0x10 clear
    return user;
  }

  static void set_level(ExpectedUser& user, const Cfg&, int64_t level) { user.level = level; }
  static void put_phone1(ExpectedUser& user, const std::string& text) { user.note = text; }

  static std::vector<AttributeCase> attribute_cases() {
    return {
        {"attribute byte 0", 0x00, 0, "T", "KX", 'M'},
        {"bit 0x01", 0x01, 0x01, "T", "KX", 'M'},
        {"bit 0x02", 0x02, 0x200, "T", "KX", 'M'},
        {"bit 0x04", 0x04, 0x10, "T", "KX", 'M'},
        {"bit 0x08", 0x08, 0x02 | 0x04, "T", "KX", 'M'},
        {"bit 0x10", 0x10, 0, "PT", "KX", 'M'},
        {"bit 0x20 (no effect)", 0x20, 0, "T", "KX", 'M'},
        {"bit 0x40 (no effect)", 0x40, 0, "T", "KX", 'M'},
        {"bit 0x80 (no effect)", 0x80, 0, "T", "KX", 'M'},
        {"every bit", 0xff, 0x01 | 0x200 | 0x10 | 0x02 | 0x04, "PT", "KX", 'M'},
    };
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Mervolt, UsersBbsCases, MervoltProgram);

using T = UsersBbsCases<MervoltProgram>;

// Runs MERVOLT over the users with SUSERS.BBS as given (not written when it is nothing).
support::Conversion convert(const support::ScratchDir& dir, const std::vector<UsersBbsUser>& users,
                            const std::optional<std::vector<uint8_t>>& susers, const Cfg& cfg) {
  if (susers) support::write_file(dir.file("SUSERS.BBS"), *susers);
  return support::convert(MervoltProgram::kName, dir, "USERS.BBS", fixtures::users_bbs_file(users), cfg);
}

// A user of both files: the name in USERS.BBS, the handle in SUSERS.BBS.
struct Pair {
  UsersBbsUser user;
  SusersUser extra;
};

support::Conversion convert_pairs(const support::ScratchDir& dir, const std::vector<Pair>& pairs, const Cfg& cfg) {
  std::vector<UsersBbsUser> users;
  std::vector<SusersUser> extra;
  for (const Pair& p : pairs) {
    users.push_back(p.user);
    extra.push_back(p.extra);
  }
  return convert(dir, users, fixtures::susers_file(extra), cfg);
}

Pair named_pair(const std::string& name) {
  Pair p;
  p.user.name = name;
  p.extra.handle = name;
  return p;
}

TEST(Mervolt, ConvertsTheSampleBoard) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "abc";
  cfg.flag_set2 = "A";
  cfg.flag_set4 = "Z";
  cfg.exemptions = "DPT";
  cfg.restrictions = "KX";
  cfg.option = "3";

  Pair sysop{fixtures::users_bbs_sample_sysop(), {}};
  sysop.extra.handle = "THE SYSOP";
  sysop.extra.birth_date = "02-03-62";
  sysop.extra.options = 0x08 | 0x04;
  sysop.extra.first_on = "09/01/92";
  sysop.extra.comment = "Board owner";
  Pair caller{fixtures::users_bbs_sample_caller(), {}};
  caller.extra.handle = "night owl";
  caller.extra.birth_date = "06.15.73";
  caller.extra.options = 0x02;
  caller.extra.first_on = "02/17/94";
  caller.extra.expire = "12/31/96";
  caller.extra.comment = "Verified by voice";
  Pair quiet{fixtures::users_bbs_sample_restricted(), {}};
  quiet.extra.handle = "loud mouth";
  quiet.extra.first_on = "05/30/95";
  quiet.extra.expire = "00/00/00";

  const support::Conversion out = convert_pairs(dir, {sysop, caller, quiet}, cfg);
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, MervoltProgram::console(), cfg.shown(), 3));

  std::vector<ExpectedUser> e = sample_board_records(cfg.expected());
  e[0].alias = "The Sysop";
  e[0].handle = "The Sysop";
  e[0].note = "905-555-0142";
  e[0].comment = "Board owner";
  e[0].birth_date = "02/03/62";
  e[0].first_on = support::utc_midnight32(1992, 9, 1);
  e[0].sex = 'F';
  e[0].misc = kFixedMisc;  // attribute bit 0x80 has no effect
  support::make_sysop(e[0]);

  e[1].alias = "Night Owl";
  e[1].handle = "Night Owl";
  e[1].note = "000-555-0199";
  e[1].comment = "Verified by voice";
  e[1].birth_date = "06/15/73";
  e[1].first_on = support::utc_midnight32(1994, 2, 17);
  e[1].expire = support::utc_midnight32(1996, 12, 31);
  e[1].exemptions = letters("T");
  e[1].sex = 'M';
  e[1].misc = kFixedMisc | 0x01 | 0x100;

  e[2].alias = "Loud Mouth";
  e[2].handle = "Loud Mouth";
  e[2].first_on = e[2].last_on;
  e[2].exemptions = letters("PT");  // attribute bit 0x10
  e[2].sex = 'M';
  e[2].misc = kFixedMisc;

  // NAME.DAT holds the real names, not the handles.
  support::expect_output(out.files, e, {"Mary Ellen Walsh", "David Kowalski", "Pat Smith"});
}

TEST(Mervolt, OptionBitsOfSusersFollowTheBitTable) {
  struct Case {
    const char* what;
    uint16_t options;
    uint32_t misc_added;
    const char* exemptions;
    uint8_t sex;
  };
  const std::vector<Case> cases = {
      {"option bits 0", 0x0000, 0, "T", 'M'},
      {"bit 0x01", 0x0001, 0x10000, "T", 'M'},
      {"bit 0x02", 0x0002, 0x100, "T", 'M'},
      {"bit 0x04", 0x0004, 0, "DT", 'M'},
      {"bit 0x08", 0x0008, 0, "T", 'F'},
      {"bits 0x10 to 0x80 (no effect)", 0x00f0, 0, "T", 'M'},
      {"high byte (no effect)", 0xff00, 0, "T", 'M'},
      {"every bit", 0xffff, 0x10000 | 0x100, "DT", 'F'},
  };
  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "DPT";
  std::vector<Pair> pairs = {named_pair("Sysop")};
  std::vector<ExpectedUser> expected = {MervoltProgram::named_expected(cfg, "Sysop")};
  std::vector<std::string> names = {"Sysop"};
  support::make_sysop(expected[0]);
  for (const Case& c : cases) {
    names.push_back("Options " + std::to_string(names.size()));
    Pair p = named_pair(names.back());
    p.extra.options = c.options;
    pairs.push_back(p);
    ExpectedUser e = MervoltProgram::named_expected(cfg, names.back());
    e.misc |= c.misc_added;
    e.exemptions = letters(c.exemptions);
    e.sex = c.sex;
    expected.push_back(e);
  }
  const support::Conversion out = convert_pairs(dir, pairs, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  std::vector<std::string> what = {""};
  for (const Case& c : cases) what.push_back(c.what);
  support::expect_cases(out.files, expected, names, what);
}

TEST(Mervolt, BirthDateSeparatorsAndDatesWithoutDate) {
  struct Case {
    const char* birth;
    const char* birth_stored;
    const char* date;  // last logon, first logon and expiry
    int32_t time;
  };
  const std::vector<Case> cases = {
      {"01-02-70", "01/02/70", "", 0},
      {"01/02/70", "01/02/70", "00/00/00", 0},
      {"01.02.70", "01/02/70", "06/15/93", support::utc_midnight32(1993, 6, 15)},
      {"1/2/70", "1///7/", "02/29/92", support::utc_midnight32(1992, 2, 29)},
      {"010270", "01/27/", "01/02/70", 86400},
      // Only places inside the text are replaced.
      {"01-02", "01/02", "", 0},
      {"01", "01", "", 0},
      {"", "", "", 0},
  };
  support::ScratchDir dir;
  const Cfg cfg;
  std::vector<Pair> pairs;
  std::vector<ExpectedUser> expected;
  std::vector<std::string> names;
  std::vector<std::string> what;
  for (const Case& c : cases) {
    names.push_back("Born " + std::to_string(names.size()));
    Pair p = named_pair(names.back());
    p.extra.birth_date = c.birth;
    p.user.last_logon = c.date;
    p.extra.first_on = c.date;
    p.extra.expire = c.date;
    pairs.push_back(p);
    ExpectedUser e = MervoltProgram::named_expected(cfg, names.back());
    e.birth_date = c.birth_stored;
    e.last_on = c.time;
    e.first_on = c.time;
    e.expire = c.time;
    expected.push_back(e);
    what.push_back(std::string("birth date \"") + c.birth + "\", dates \"" + c.date + "\"");
  }
  support::make_sysop(expected[0]);
  const support::Conversion out = convert_pairs(dir, pairs, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::expect_cases(out.files, expected, names, what);
}

TEST(Mervolt, HandleIsTheAliasAndTheRealNameGoesToNameDat) {
  support::ScratchDir dir;
  const Cfg cfg;
  Pair p = named_pair("john q public");
  p.extra.handle = "the quite long handle of thirty";
  const support::Conversion out = convert_pairs(dir, {named_pair("Sysop"), p}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  ExpectedUser e0 = MervoltProgram::named_expected(cfg, "Sysop");
  support::make_sysop(e0);
  ExpectedUser e1 = MervoltProgram::named_expected(cfg, "John Q Public");
  e1.alias = "The Quite Long Handle Of Thirty";  // the alias slot keeps 25, the handle 8
  e1.handle = e1.alias;
  support::expect_output(out.files, {e0, e1}, {"Sysop", "John Q Public"});
}

TEST(Mervolt, MissingOrShorterSusers) {
  SusersUser x0;
  x0.handle = "first handle";
  x0.birth_date = "01-02-70";
  x0.options = 0x0f;
  x0.comment = "kept";
  // One whole record, then 40 bytes of 0x55: the second user's birth date is what they hold
  // (a length byte of 0x55 and three characters), zero bytes beyond.
  const std::vector<uint8_t> partial = fixtures::susers_file({x0}, 40);

  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> susers;
  };
  const std::vector<Case> cases = {
      {"SUSERS.BBS missing", std::nullopt},
      {"SUSERS.BBS empty", std::vector<uint8_t>{}},
      {"SUSERS.BBS of one record and a partial one", partial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    Cfg cfg;
    cfg.exemptions = "DPT";
    const support::Conversion out = convert(dir, {T::named("One"), T::named("Two"), T::named("Three")}, c.susers, cfg);
    ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, MervoltProgram::console(), cfg.shown(), 3));

    std::vector<ExpectedUser> expected;
    for (const char* name : {"One", "Two", "Three"}) {
      ExpectedUser e = MervoltProgram::named_expected(cfg, name);
      e.alias = "";
      e.handle = "";
      if (!c.susers) {
        // Nothing read: the reset values, a blank sex and the configured exemption D.
        e.sex = ' ';
        e.exemptions = letters("DT");
      }
      expected.push_back(e);
    }
    if (c.susers && !c.susers->empty()) {
      expected[0].alias = "First Handle";
      expected[0].handle = "First Handle";
      expected[0].birth_date = "01/02/70";
      expected[0].comment = "kept";
      expected[0].sex = 'F';
      expected[0].exemptions = letters("DT");
      expected[0].misc |= 0x10000 | 0x100;
      expected[1].birth_date = "UU/";
    }
    support::make_sysop(expected[0]);
    // NAME.DAT still holds the real names.
    support::expect_output(out.files, expected, {"One", "Two", "Three"});
  }
}

// Damaged files: after a plain first user, a record of all 0xFF bytes in both files, then a
// partial one (ignored in USERS.BBS). Every length byte (255) is cut at its field's capacity, so
// each text is its whole room of 0xFF bytes (which have no case); the dates hold no digits and
// give no time, the telephone rooms no digit; every attribute and option bit is set.
TEST(Mervolt, RecordsOfAllFfBytesEndCleanly) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "T";

  std::vector<uint8_t> users = fixtures::users_bbs_file({T::named("Sysop")});
  users.insert(users.end(), fixtures::kUsersBbsRecordSize + 100, 0xff);
  std::vector<uint8_t> susers = fixtures::susers_file({named_pair("Sysop").extra});
  susers.insert(susers.end(), fixtures::kSusersRecordSize + 300, 0xff);
  support::write_file(dir.file("SUSERS.BBS"), susers);

  const support::Conversion out = support::convert(MervoltProgram::kName, dir, "USERS.BBS", users, cfg);
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, MervoltProgram::console(), cfg.shown(), 2));

  ExpectedUser e0 = MervoltProgram::named_expected(cfg, "Sysop");
  support::make_sysop(e0);

  const auto ff = [](std::size_t n) { return std::string(n, '\xff'); };
  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.real_name = ff(35);
  e1.location = ff(25);
  e1.password = ff(15);
  e1.level = 89;  // 65535
  e1.logons = 65535;
  e1.uploads = 65535;
  e1.downloads = 65535;
  e1.upload_bytes = 65535u * 1024u;
  e1.download_bytes = 65535u * 1024u;
  e1.alias = ff(35);
  e1.handle = ff(35);
  e1.comment = ff(79);
  e1.birth_date = ff(2) + "/" + ff(2) + "/" + ff(2);
  e1.sex = 'F';
  e1.exemptions = letters("DPT");
  e1.misc = kFixedMisc | 0x01 | 0x200 | 0x10 | 0x02 | 0x04 | 0x10000 | 0x100;

  support::expect_output(out.files, {e0, e1}, {"Sysop", ff(35)});
}

}  // namespace
