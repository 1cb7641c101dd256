// ZEBRANT end to end: Remote Access 1.xx USERS.BBS and USERSXI.BBS files made by the fixture
// builder, under the main-and-transfer configuration layout. The tests of the shared USERS.BBS
// record are those of users_bbs_cases.h; here are what Remote Access 1.xx keeps besides: the
// handle, comment, birth and expiry dates of USERSXI.BBS (also when that file is missing or
// shorter), the transfer level and flags, attribute bit 0x80.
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
using fixtures::UsersXiUser;

constexpr uint32_t kFixedMisc = 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000;

struct ZebrantProgram {
  static constexpr const char* kName = "ZEBRANT";

  static const support::ConsoleProgram& console() {
    return support::console_of(kName);
  }

  static Cfg config() {
    Cfg cfg;
    cfg.layout = support::ConfigLayout::main_xfer;
    return cfg;
  }

  // USERSXI.BBS with the user name as handle.
  static void write_companions(const support::ScratchDir& dir, const std::vector<UsersBbsUser>& users) {
    std::vector<UsersXiUser> extra;
    for (const UsersBbsUser& user : users) {
      UsersXiUser x;
      x.handle = user.name;
      extra.push_back(x);
    }
    support::write_file(dir.file("USERSXI.BBS"), fixtures::users_xi_file(extra));
  }

  // The level and, by the transfer-level rule, the transfer level beside it.
  static void set_level(ExpectedUser& user, const Cfg& cfg, int64_t level) {
    const int64_t xfer = std::stoll(cfg.xfer_level);
    user.level = level;
    user.xfer_level = xfer >= 1 ? xfer : level;
  }

  static ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
    ExpectedUser user = support::standard_user(cfg.expected());
    user.alias = name;
    user.real_name = name;
    user.handle = name;
    user.misc = kFixedMisc;
    user.restrictions &= ~letters("K");  // attribute bit 0x10 clear
    set_level(user, cfg, support::standard_level(0, std::stoll(cfg.main_level)));
    return user;
  }

  // The first telephone number never reaches the output.
  static void put_phone1(ExpectedUser&, const std::string&) {}

  static std::vector<AttributeCase> attribute_cases() {
    return {
        {"attribute byte 0", 0x00, 0, "DPT", "X", ' '},
        {"bit 0x01", 0x01, 0x01, "DPT", "X", ' '},
        {"bit 0x02 (no effect)", 0x02, 0, "DPT", "X", ' '},
        {"bit 0x04", 0x04, 0x200, "DPT", "X", ' '},
        {"bit 0x08", 0x08, 0x02 | 0x04, "DPT", "X", ' '},
        {"bit 0x10", 0x10, 0, "DPT", "KX", ' '},
        {"bit 0x20 (no effect)", 0x20, 0, "DPT", "X", ' '},
        {"bit 0x40 (no effect)", 0x40, 0, "DPT", "X", ' '},
        {"bit 0x80", 0x80, 0x400, "DPT", "X", ' '},
        {"every bit", 0xff, 0x01 | 0x200 | 0x02 | 0x04 | 0x400, "DPT", "KX", ' '},
    };
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Zebrant, UsersBbsCases, ZebrantProgram);

using T = UsersBbsCases<ZebrantProgram>;

std::vector<UsersBbsUser> sample_users() {
  return {fixtures::users_bbs_sample_sysop(), fixtures::users_bbs_sample_caller(),
          fixtures::users_bbs_sample_restricted()};
}

// Runs ZEBRANT over the users with USERSXI.BBS as given (not written when it is nothing).
support::Conversion convert(const support::ScratchDir& dir, const std::vector<UsersBbsUser>& users,
                            const std::optional<std::vector<uint8_t>>& users_xi, const Cfg& cfg) {
  if (users_xi) support::write_file(dir.file("USERSXI.BBS"), *users_xi);
  return support::convert(ZebrantProgram::kName, dir, "USERS.BBS", fixtures::users_bbs_file(users), cfg);
}

TEST(Zebrant, ConvertsTheSampleBoard) {
  support::ScratchDir dir;
  Cfg cfg = ZebrantProgram::config();
  cfg.flag_set1 = "abc";  // main flags
  cfg.flag_set2 = "A";    // transfer flags
  cfg.exemptions = "T";
  cfg.restrictions = "KX";
  cfg.option = "3";

  UsersXiUser x0;
  x0.handle = "the sysop";
  x0.comment = "Board owner, Do NOT delete";
  x0.birth_date = "02/03/62";
  UsersXiUser x1;
  x1.handle = "NIGHT OWL";
  x1.comment = "Verified by voice";
  x1.birth_date = "06-15-73";  // kept as stored
  x1.expire = "12/31/96";
  UsersXiUser x2;
  x2.handle = "loud mouth";
  x2.expire = "00/00/00";

  // A first telephone number of ten digits, which still never reaches the output.
  std::vector<UsersBbsUser> users = sample_users();
  users[2].phone1 = "5551234567";

  const support::Conversion out = convert(dir, users, fixtures::users_xi_file({x0, x1, x2}), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(ZebrantProgram::console(), cfg.shown(), 3, 0, false),
                                   out.run.out));

  std::vector<ExpectedUser> e = sample_board_records(cfg.expected());
  e[0].handle = "The Sysop";
  e[0].comment = "Board owner, Do NOT delete";
  e[0].birth_date = "02/03/62";
  e[0].misc = kFixedMisc | 0x400;  // attribute bit 0x80
  support::make_sysop(e[0]);

  e[1].handle = "Night Owl";
  e[1].comment = "Verified by voice";
  e[1].birth_date = "06-15-73";
  e[1].expire = support::utc_midnight32(1996, 12, 31);
  e[1].xfer_level = 30;
  e[1].restrictions = letters("X");
  e[1].misc = kFixedMisc | 0x01;

  e[2].handle = "Loud Mouth";
  e[2].xfer_level = 5;
  e[2].restrictions = letters("KX");
  e[2].misc = kFixedMisc;

  support::expect_output(out.files, e, {"Mary Ellen Walsh", "David Kowalski", "Pat Smith"});
}

TEST(Zebrant, TransferLevelFollowsTheMainLevelOrItsDefault) {
  struct Case {
    const char* main_level;
    const char* xfer_level;
    uint16_t own_level;
    int64_t level;
    int64_t xfer;
    int64_t shown_main;
    int64_t shown_xfer;
  };
  const std::vector<Case> cases = {
      {"0", "0", 65535, 89, 89, 0, 0},
      {"0", "0", 12, 12, 12, 0, 0},
      {"30", "0", 65535, 30, 30, 30, 0},
      {"0", "40", 12, 12, 40, 0, 40},
      {"30", "50", 7, 30, 50, 30, 50},
      {"90", "0", 7, 89, 89, 90, 0},
      {"95", "-3", 7, 89, 89, 89, 0},  // out of range: 89 and 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("main ") + c.main_level + ", transfer " + c.xfer_level);
    support::ScratchDir dir;
    Cfg cfg = ZebrantProgram::config();
    cfg.main_level = c.main_level;
    cfg.xfer_level = c.xfer_level;
    UsersBbsUser second = T::named("Second");
    second.level = c.own_level;
    const support::Conversion out = T::convert(dir, {T::named("First"), second}, cfg);
    ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    EXPECT_TRUE(support::bytes_equal(
        support::full_run(ZebrantProgram::console(), cfg.shown(c.shown_main, c.shown_xfer), 2, 0, false),
        out.run.out));
    ExpectedUser first = ZebrantProgram::named_expected(cfg, "First");
    support::make_sysop(first);
    ExpectedUser e = ZebrantProgram::named_expected(cfg, "Second");
    e.level = c.level;
    e.xfer_level = c.xfer;
    support::expect_output(out.files, {first, e}, {"First", "Second"});
  }
}

TEST(Zebrant, MissingOrShorterUsersXiGivesEmptyFields) {
  // Without USERSXI.BBS the handle is unset, so the handle slot holds the first 8 characters of
  // the alias; an empty USERSXI.BBS reads as zero bytes, an empty handle. USERSXI.BBS of one
  // whole record and a partial second one of 100 bytes of 0x55: the second user's handle and
  // comment are what those bytes hold, zero bytes beyond them.
  UsersXiUser x0;
  x0.handle = "first handle";
  x0.comment = "kept";
  x0.birth_date = "01/02/70";
  x0.expire = "01/02/70";
  std::vector<uint8_t> partial = fixtures::users_xi_file({x0}, 100);

  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> users_xi;
  };
  const std::vector<Case> cases = {
      {"USERSXI.BBS missing", std::nullopt},
      {"USERSXI.BBS empty", std::vector<uint8_t>{}},
      {"USERSXI.BBS of one record and a partial one", partial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    const Cfg cfg = ZebrantProgram::config();
    UsersBbsUser u0 = T::named("One");
    u0.last_logon = "06/15/93";
    const support::Conversion out =
        convert(dir, {u0, T::named("Two"), T::named("Three"), T::named("Nightingale Smith")}, c.users_xi, cfg);
    ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    EXPECT_TRUE(support::bytes_equal(support::full_run(ZebrantProgram::console(), cfg.shown(), 4, 0, false),
                                     out.run.out));

    ExpectedUser e0 = ZebrantProgram::named_expected(cfg, "One");
    e0.handle = "";
    e0.last_on = support::utc_midnight32(1993, 6, 15);
    support::make_sysop(e0);
    ExpectedUser e1 = ZebrantProgram::named_expected(cfg, "Two");
    e1.handle = "";
    ExpectedUser e2 = ZebrantProgram::named_expected(cfg, "Three");
    e2.handle = "";
    ExpectedUser e3 = ZebrantProgram::named_expected(cfg, "Nightingale Smith");
    e3.handle = "";
    if (!c.users_xi) {
      e0.handle = e1.handle = e2.handle = e3.handle = std::nullopt;
      ASSERT_TRUE(out.files.user_dat.has_value());
      EXPECT_EQ(out.files.user_dat->substr(3 * 834 + 50, 8), "Nighting");
    }
    if (c.users_xi && !c.users_xi->empty()) {
      e0.handle = "First Handle";
      e0.comment = "kept";
      e0.birth_date = "01/02/70";
      e0.expire = 86400;
      e1.handle = "U" + std::string(34, 'u');  // length byte 0x55, capacity 35
      e1.comment = std::string(63, 'U');       // bytes 37 to 99 of the partial record
    }
    support::expect_output(out.files, {e0, e1, e2, e3}, {"One", "Two", "Three", "Nightingale Smith"});
  }
}

TEST(Zebrant, ExpiryDatesAndNoFirstLogon) {
  struct Case {
    const char* text;
    int32_t time;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"00/00/00", 0},
      {"12/31/96", support::utc_midnight32(1996, 12, 31)},
      {"02/29/92", support::utc_midnight32(1992, 2, 29)},
  };
  support::ScratchDir dir;
  const Cfg cfg = ZebrantProgram::config();
  std::vector<UsersBbsUser> users;
  std::vector<UsersXiUser> extra;
  std::vector<ExpectedUser> expected;
  std::vector<std::string> names;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    names.push_back("Expires " + std::to_string(k));
    users.push_back(T::named(names.back()));
    users.back().last_logon = cases[k].text;  // the same text as the last logon
    UsersXiUser x;
    x.handle = names.back();
    x.expire = cases[k].text;
    extra.push_back(x);
    ExpectedUser e = ZebrantProgram::named_expected(cfg, names.back());
    e.expire = cases[k].time;
    e.last_on = cases[k].time;
    e.first_on = 0;
    expected.push_back(e);
  }
  support::make_sysop(expected[0]);
  const support::Conversion out = convert(dir, users, fixtures::users_xi_file(extra), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  support::expect_output(out.files, expected, names);
}

// Records of nothing but 0xFF bytes in both files: every length byte beyond its capacity, texts of
// bytes that have no case, no telephone digits and no dates, every attribute bit, the 16-bit
// maxima. The run ends cleanly with everything written.
TEST(Zebrant, RecordsOfOnlyFfBytes) {
  support::ScratchDir dir;
  const Cfg cfg = ZebrantProgram::config();
  UsersBbsUser ff;
  ff.patches = support::byte_run(0, fixtures::kUsersBbsRecordSize - 1, 0xff);
  UsersXiUser sysop_xi;
  sysop_xi.handle = "Sysop";
  UsersXiUser ff_xi;
  ff_xi.patches = support::byte_run(0, fixtures::kUsersXiRecordSize - 1, 0xff);

  const support::Conversion out =
      convert(dir, {T::named("Sysop"), ff}, fixtures::users_xi_file({sysop_xi, ff_xi}), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(ZebrantProgram::console(), cfg.shown(), 2, 0, false),
                                   out.run.out));

  ExpectedUser e0 = ZebrantProgram::named_expected(cfg, "Sysop");
  support::make_sysop(e0);
  const std::string name(35, '\xff');
  ExpectedUser e1 = ZebrantProgram::named_expected(cfg, name);
  e1.handle = std::string(35, '\xff');
  e1.comment = std::string(80, '\xff');
  e1.birth_date = std::string(8, '\xff');
  e1.expire = 0;
  e1.location = std::string(25, '\xff');
  e1.password = std::string(15, '\xff');
  e1.phone = "";
  e1.last_on = 0;
  ZebrantProgram::set_level(e1, cfg, 89);
  e1.logons = 65535;
  e1.uploads = 65535;
  e1.downloads = 65535;
  e1.upload_bytes = 65535u * 1024u;
  e1.download_bytes = 65535u * 1024u;
  e1.misc |= 0x01 | 0x200 | 0x02 | 0x04 | 0x400;
  e1.restrictions |= letters("K");
  support::expect_output(out.files, {e0, e1}, {"Sysop", name});
}

}  // namespace
