// GILVORN end to end: Telegard 2.5 USER.LST files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for byte.
// The tests are those of telegard_cases.h; here is what Telegard 2.5 keeps differently from 2.7:
// the user note alone (it becomes the comment), option bytes at 365 and 366, one run at 376
// and a further one at 962.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/telegard_cases.h"
#include "fixture_builders/telegard.h"
#include "fixture_builders/record_bytes.h"
#include "support/converter_run.h"
#include "support/run_program.h"
#include "support/user_dat.h"

namespace {

using namespace telegard_cases;

struct GilvornProgram {
  using User = fixtures::Telegard25User;

  static constexpr const char* kName = "GILVORN";

  static User record0() { return fixtures::telegard25_record0(); }
  static std::vector<uint8_t> user_lst(const std::vector<User>& users,
                                       const User& record0 = fixtures::telegard25_record0(),
                                       std::size_t tail = 0) {
    return fixtures::telegard25_user_lst(users, record0, tail);
  }

  // The comment is the user note alone: without one it stays empty.
  static void no_notes(ExpectedUser&) {}

  static std::vector<OptionCase> option_cases() {
    return {
        {"every option byte 0", {}, 0, false, "T", "X"},
        {"byte 365 = 1", {{365, 1}}, 0x40, false, "T", "X"},
        {"byte 365 = 255", {{365, 255}}, 0x40, false, "T", "X"},
        {"byte 366 = 1", {{366, 1}}, 0x01, false, "T", "X"},
        {"byte 366 = 255", {{366, 255}}, 0x01, false, "T", "X"},
        {"byte 367 (not in the table)", {{367, 1}}, 0, false, "T", "X"},
        {"byte 375 before the run", {{375, 1}}, 0, false, "T", "X"},
        {"run byte 0", {{376, 1}}, 0, false, "T", "LX"},
        {"run byte 0 = 255", {{376, 255}}, 0, false, "T", "LX"},
        {"run byte 1", {{377, 1}}, 0, false, "T", "CX"},
        {"run byte 2 (not in the table)", {{378, 1}}, 0, false, "T", "X"},
        {"run byte 4", {{380, 1}}, 0, false, "T", "WX"},
        {"run byte 6", {{382, 1}}, 0, false, "T", "PX"},
        {"run byte 7", {{383, 1}}, 0, false, "T", "EX"},
        {"run byte 7 = 255", {{383, 255}}, 0, false, "T", "EX"},
        {"run byte 9 (not in the table)", {{385, 1}}, 0, false, "T", "X"},
        {"run byte 13", {{389, 1}}, 0x10, false, "T", "X"},
        {"run byte 14 = 1", {{390, 1}}, 0, true, "T", "X"},
        {"run byte 14 = 255", {{390, 255}}, 0, true, "T", "X"},
        {"run byte 15", {{391, 1}}, 0x02, false, "T", "X"},
        {"run byte 16", {{392, 1}}, 0x04, false, "T", "X"},
        {"run byte 20", {{396, 1}}, 0, false, "DT", "X"},
        {"run byte 20 = 255", {{396, 255}}, 0, false, "DT", "X"},
        {"run byte 22 (not in the table)", {{398, 1}}, 0, false, "T", "X"},
        {"run byte 23", {{399, 1}}, 0, false, "PT", "X"},
        {"byte 400 after the run", {{400, 1}}, 0, false, "T", "X"},
        {"byte 962 = 1", {{962, 1}}, 0x200, false, "T", "X"},
        {"byte 962 = 2", {{962, 2}}, 0, false, "T", "X"},
        {"byte 962 = 255", {{962, 255}}, 0, false, "T", "X"},
        {"byte 961 = 1 (not in the table)", {{961, 1}}, 0, false, "T", "X"},
        {"bytes 365, 366, the run and 962 all 1", [] {
           BytePatches b = support::byte_run(365, 366, 1);
           const BytePatches run = support::byte_run(376, 399, 1);
           b.insert(b.end(), run.begin(), run.end());
           b.emplace_back(962, 1);
           return b;
         }(), 0x40 | 0x01 | 0x200 | 0x10 | 0x02 | 0x04, true, "DPT", "CELPWX"},
        {"bytes 365, 366, the run and 962 all 255", [] {
           BytePatches b = support::byte_run(365, 366, 255);
           const BytePatches run = support::byte_run(376, 399, 255);
           b.insert(b.end(), run.begin(), run.end());
           b.emplace_back(962, 255);
           return b;
         }(), 0x40 | 0x01 | 0x10 | 0x02 | 0x04, true, "DPT", "CELPWX"},
    };
  }

  static void sample_notes(User& sysop, User& caller) {
    sysop.user_note = "SysOp account, do not delete";
    sysop.run[23] = 1;
    sysop.option962 = 2;

    caller.user_note = "likes DOOR games, verified by voice";
    caller.option366 = 1;
    caller.run[0] = 1;
    caller.run[14] = 1;
    caller.option962 = 1;
  }
  static void expected_sample_notes(ExpectedUser& sysop, ExpectedUser& caller) {
    sysop.comment = "SysOp account, do not delete";
    caller.comment = "likes DOOR games, verified by voice";
    caller.misc = kFixedMisc | 0x01 | 0x200;
  }

  static void edge_notes(User& user) {
    // Right behind the note's room: a set option byte, which must not become part of the note.
    user.option365 = 'Z';
    // A length byte beyond the capacity: the text stops at the end of its room of 39.
    user.patches = {{325, 100}};
  }
  static void expected_edge_notes(ExpectedUser& user, const std::string& user_note) {
    // The whole user note goes into the comment; the note slot stays empty.
    user.comment = user_note;
    user.misc |= 0x40;
  }

  // The user note whole as the comment; byte 962 holds 255, not 1, so 0x200 stays clear.
  static void expected_all_ff_notes(ExpectedUser& user) { user.comment = std::string(39, '\xff'); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Gilvorn, TelegardCases, GilvornProgram);

// ---- USER.LST as Telegard 2.5i writes it (fixtures::telegard25i_user_lst): 893-byte records,
// the option bytes of the run a set of 24 bits at 376, the later fields 128 bytes earlier.

using fixtures::Telegard25iUser;

constexpr const char* kOwnLayout =
    "GILVORN: USER.LST holds Telegard 2.5i records of 893 bytes in the package's own layout: its "
    "flags, counters and level are read at their offsets there.\n";

const support::ConsoleProgram& gilvorn_console() { return support::console_of("GILVORN"); }

support::Conversion convert(const support::ScratchDir& dir, const std::vector<uint8_t>& user_lst, const Cfg& cfg) {
  return support::convert("GILVORN", dir, "USER.LST", user_lst, cfg);
}

// A 2.5i user with a name, a last logon on 1 June 1995 and nothing else.
Telegard25iUser package_user(const std::string& name) {
  Telegard25iUser user;
  user.name = name;
  user.real_name = name;
  user.last_on = "06/01/95";
  user.sex = 0;
  user.rows = 0;
  user.level = 0;
  user.download_level = 0;
  return user;
}

// What such a user becomes: every flag clear, so flag 14 adds 0x80 and the letters the flags
// set and clear are cleared from the defaults.
ExpectedUser package_expected(const Cfg& cfg, const std::string& name) {
  ExpectedUser user = support::standard_user(cfg.expected());
  user.alias = name;
  user.real_name = name;
  user.handle = name;
  user.last_on = support::utc_midnight32(1995, 6, 1);
  user.sex = 0;
  user.misc = kFixedMisc | kByte14ZeroBit;
  user.exemptions &= ~letters("DP");
  user.restrictions &= ~letters("LCWPE");
  return user;
}

TEST(GilvornPackageLayout, ConvertsEveryFieldAtItsOffset) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "T";
  cfg.restrictions = "X";

  Telegard25iUser sysop = fixtures::telegard25i_installed_sysop("09/01/92");
  sysop.real_name = "mary ellen walsh";
  sysop.last_on = "06/14/95";
  sysop.separate_sysop_log = true;
  sysop.flags = 1u << 23;  // exemption P

  Telegard25iUser caller;
  caller.name = "NIGHT OWL";
  caller.real_name = "david kowalski";
  caller.password = "owl4ever";
  caller.phone = "905-555-0199";
  caller.birth_date = "11/30/72";
  caller.first_on = "02/17/94";
  caller.last_on = "06/02/95";
  caller.street = "88 elm street";
  caller.city_state = "oshawa, on";
  caller.zip_code = "L1H 7K5";
  caller.computer = "amiga 1200";
  caller.sysop_note = "Verified by voice";
  caller.locked_out = true;
  caller.deleted = true;
  caller.flags = (1u << 0) | (1u << 14) | (1u << 15);  // restriction L, no 0x80, 0x02
  caller.access = 0x02 | 0x04;                           // A and B: not read
  caller.sex = 'M';
  caller.upload_kb = 950;
  caller.download_kb = 18422;
  caller.uploads = 12;
  caller.downloads = 230;
  caller.logons = 211;
  caller.rows = 50;
  caller.level = 30;
  caller.download_level = 40;

  const support::Conversion out =
      convert(dir, fixtures::telegard25i_user_lst({sysop, caller}, fixtures::telegard25i_installed_sysop("09/01/92")), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(gilvorn_console(), cfg.shown(), 2, 0, false), out.run.out));
  EXPECT_EQ(support::without_run_facts(out.run.err, "GILVORN"), kOwnLayout);

  ExpectedUser e0 = package_expected(cfg, "Sysop");
  e0.real_name = "Mary Ellen Walsh";
  e0.password = "SYSOP";
  e0.first_on = support::utc_midnight32(1992, 9, 1);
  e0.last_on = support::utc_midnight32(1995, 6, 14);
  e0.level = 89;  // 255, default main level 0
  e0.exemptions |= letters("P");
  e0.misc |= 0x200;
  support::make_sysop(e0);

  ExpectedUser e1 = package_expected(cfg, "Night Owl");
  e1.real_name = "David Kowalski";
  e1.password = "OWL4EVER";
  e1.phone = "905-555-0199";
  e1.birth_date = "11/30/72";
  e1.first_on = support::utc_midnight32(1994, 2, 17);
  e1.last_on = support::utc_midnight32(1995, 6, 2);
  e1.address = "88 Elm Street";
  e1.location = "Oshawa, On";
  e1.zipcode = "L1H 7K5";
  e1.computer = "Amiga 1200";
  e1.comment = "Verified by voice";
  e1.sex = 'M';
  e1.upload_bytes = 950u * 1024u;
  e1.download_bytes = 18422u * 1024u;
  e1.uploads = 12;
  e1.downloads = 230;
  e1.logons = 211;
  e1.rows = 50;
  e1.level = 30;
  e1.restrictions |= letters("L");
  e1.misc = kFixedMisc | 0x40 | 0x01 | 0x02;
  support::expect_output(out.files, {e0, e1}, {"Mary Ellen Walsh", "David Kowalski"});
}

struct FlagCase {
  int flag;
  uint32_t misc_added;
  bool clears_0x80;
  const char* exemptions;    // expected, with defaults D and T
  const char* restrictions;  // expected, with defaults L, C, W, P, E and X
};

// Each of the 24 flags alone, with the effect the run's byte k has; the access letters beside them
// and the byte at 834 too.
TEST(GilvornPackageLayout, FlagsOneAtATime) {
  std::vector<FlagCase> cases;
  for (int k = 0; k < 24; ++k) cases.push_back({k, 0, false, "T", "X"});
  cases[0].restrictions = "LX";
  cases[1].restrictions = "CX";
  cases[4].restrictions = "WX";
  cases[6].restrictions = "PX";
  cases[7].restrictions = "EX";
  cases[13].misc_added = 0x10;
  cases[14].clears_0x80 = true;
  cases[15].misc_added = 0x02;
  cases[16].misc_added = 0x04;
  cases[20].exemptions = "DT";
  cases[23].exemptions = "PT";

  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "DT";
  cfg.restrictions = "LCWPEX";
  support::UserBatch<Telegard25iUser> batch;
  ExpectedUser sysop = package_expected(cfg, "Sysop");
  support::make_sysop(sysop);
  batch.add(package_user("Sysop"), sysop, "Sysop");
  for (const FlagCase& c : cases) {
    const std::string name = "Flag " + std::to_string(c.flag);
    Telegard25iUser user = package_user(name);
    user.flags = 1u << c.flag;
    ExpectedUser e = package_expected(cfg, name);
    e.misc |= c.misc_added;
    if (c.clears_0x80) e.misc &= ~kByte14ZeroBit;
    e.exemptions = letters(c.exemptions);
    e.restrictions = letters(c.restrictions);
    batch.add(user, e, name, "flag " + std::to_string(c.flag));
  }
  Telegard25iUser all = package_user("All Flags");
  all.flags = 0xffffff;
  ExpectedUser e_all = package_expected(cfg, "All Flags");
  e_all.misc = kFixedMisc | 0x10 | 0x02 | 0x04;
  e_all.exemptions = letters("DPT");
  e_all.restrictions = letters("CELPWX");
  batch.add(all, e_all, "All Flags", "every flag");

  Telegard25iUser access = package_user("Access");
  access.access = 0xffffffffu;
  ExpectedUser e_access = package_expected(cfg, "Access");
  e_access.exemptions = letters("T");
  e_access.restrictions = letters("X");
  batch.add(access, e_access, "Access", "every access letter");

  for (const uint8_t value : {1, 2}) {
    const std::string name = "Log " + std::to_string(value);
    Telegard25iUser log = package_user(name);
    log.patches = {{834, value}};
    ExpectedUser e = package_expected(cfg, name);
    e.exemptions = letters("T");
    e.restrictions = letters("X");
    if (value == 1) e.misc |= 0x200;
    batch.add(log, e, name, "byte 834 = " + std::to_string(value));
  }

  const support::Conversion out = convert(dir, fixtures::telegard25i_user_lst(batch.users, package_user("Record 0")), cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_EQ(support::without_run_facts(out.run.err, "GILVORN"), kOwnLayout);
  support::expect_batch(out.files, batch);
}

// The file the installer leaves, two copies of the sysop's record, holds one user.
TEST(GilvornPackageLayout, AFreshInstallationHoldsTheSysop) {
  support::ScratchDir dir;
  const Cfg cfg;
  const std::vector<uint8_t> fresh = fixtures::telegard25i_fresh_user_lst("12/31/96");
  ASSERT_EQ(fresh.size(), 1786u);
  const support::Conversion out = convert(dir, fresh, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(support::bytes_equal(support::full_run(gilvorn_console(), cfg.shown(), 1, 0, false), out.run.out));
  EXPECT_EQ(support::without_run_facts(out.run.err, "GILVORN"), kOwnLayout);
  ExpectedUser e0 = package_expected(cfg, "Sysop");
  e0.real_name = "System Operator";
  e0.password = "SYSOP";
  e0.first_on = support::utc_midnight32(1996, 12, 31);
  e0.last_on = e0.first_on;
  e0.level = 89;
  support::make_sysop(e0);
  support::expect_output(out.files, {e0}, {"System Operator"});
}

struct ChoiceCase {
  const char* what;
  std::vector<uint8_t> user_lst;
  int64_t count;  // the count line: the layout's records, or 2089-byte ones
  bool own_layout;
};

std::vector<uint8_t> package_file(int users, const BytePatches& patches_of_user_1 = {}) {
  std::vector<Telegard25iUser> records;
  for (int k = 0; k < users; ++k) records.push_back(package_user("User " + std::to_string(k)));
  if (users > 1) records[1].patches = patches_of_user_1;
  return fixtures::telegard25i_user_lst(records, package_user("Record 0"));
}

TEST(GilvornPackageLayout, TheLayoutIsChosenByTheWholeFile) {
  std::vector<uint8_t> with_tail = package_file(4);
  with_tail.push_back(0);
  std::vector<uint8_t> both_sizes = package_file(2088);
  const std::vector<ChoiceCase> cases = {
      {"four users", package_file(4), 4, true},
      {"one of four without a name", package_file(4, {{0, 0}}), 4, true},
      {"one of four with a name longer than 36", package_file(4, {{0, 37}}), 4, true},
      {"one of four with a 7-character last logon", package_file(4, {{128, 7}}), 4, true},
      {"two of two without a name", [] {
         std::vector<Telegard25iUser> users = {package_user("A"), package_user("B")};
         for (Telegard25iUser& user : users) user.name.clear();
         return fixtures::telegard25i_user_lst(users, package_user("Record 0"));
       }(), 0, false},
      {"two of four without a name", [] {
         std::vector<Telegard25iUser> users;
         for (int k = 0; k < 4; ++k) users.push_back(package_user(k < 2 ? "" : "User " + std::to_string(k)));
         return fixtures::telegard25i_user_lst(users, package_user("Record 0"));
       }(), 1, false},
      {"a record 0 of no name and no date (only users count)",
       fixtures::telegard25i_user_lst({package_user("A"), package_user("B")}, Telegard25iUser{}), 2, true},
      {"a byte after the records", with_tail, 1, false},
      {"one record only", fixtures::telegard25i_user_lst({}, package_user("Record 0")), -1, false},
      {"a length that 2089 divides too (893 x 2089 bytes)", both_sizes, 892, false},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    const Cfg cfg;
    const support::Conversion out = convert(dir, c.user_lst, cfg);
    // A run that takes no user keeps the old output and says so: its status is not this test's.
    if (c.count > 0) {
      ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
    }
    char count_line[32];
    std::snprintf(count_line, sizeof count_line, "%4.4lld users to convert.\r\n", static_cast<long long>(c.count));
    EXPECT_NE(out.run.out.find(count_line), std::string::npos);
    EXPECT_EQ(out.run.err.find(kOwnLayout) != std::string::npos, c.own_layout) << out.run.err;
  }
}

// IDENTIFY names GILVORN for 2.5i files and the layout it reads.
TEST(GilvornPackageLayout, IdentifyNamesTheLayout) {
  for (const bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "a fresh installation" : "a board with users");
    support::ScratchDir dir;
    support::write_file(dir.file("USER.LST"), fresh ? fixtures::telegard25i_fresh_user_lst("12/31/96") : package_file(5));
    const support::RunResult run = support::run_program("IDENTIFY", dir.path(), {}, "");
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_TRUE(run.out.ends_with("\nRun GILVORN: Telegard 2.5i (own layout).\n")) << run.out;
    EXPECT_NE(run.out.find("\nGILVORN   Telegard 2.5i (own layout)  "), std::string::npos) << run.out;
  }
}

}  // namespace
