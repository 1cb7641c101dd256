// USERLOAD end to end: USERDUMP's CSV and JSON loaded back byte for byte (every converter's
// sample, random records of the writer and of the fixture builders), a spreadsheet of a few
// columns, the new user's values from USERLOAD.CFG, every kind of bad value refused with its
// row, column and value and the old files kept, --check, --cut, the output path, the limit of
// 9000 users and the time a full base takes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convcore/formatters.h"
#include "convcore/profile.h"
#include "convcore/run_config.h"
#include "convcore/user_record.h"
#include "fixture_builders/telegard.h"
#include "fixture_builders/users_bbs.h"
#include "fixture_builders/bench_sources.h"
#include "support/dates.h"
#include "support/files.h"
#include "fixture_builders/record_bytes.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using support::ExpectedUser;
using support::RunResult;

// A fixed zone matters because USERLOAD and USERDUMP turn times into dates in the local time zone.
// With TZ=UTC, 829267200 is 1996-04-12 on whatever machine runs the tests, and the messages that
// name the zone can be compared word for word.
support::RunOptions utc() {
  support::RunOptions options;
  options.env = {{"TZ", "UTC"}};
  return options;
}

// Runs USERLOAD with `dir` as the place its relative names refer to, so a test can write a file
// there and pass just `users.csv`. The message texts expected below hold these names exactly as
// they were given.
RunResult userload(const std::string& dir, const std::vector<std::string>& args) {
  return support::run_program("USERLOAD", dir, args, "", utc());
}

RunResult userdump(const std::string& dir, const std::vector<std::string>& args) {
  return support::run_program("USERDUMP", dir, args, "", utc());
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The two files that make up a base, as raw bytes. USER.DAT holds 834 bytes for each user,
// NAME.DAT one entry per user in the same order. They are kept together because a load has to
// reproduce or keep both: one right file beside one wrong file is still a broken base.
struct Base {
  std::string user_dat;
  std::string name_dat;
};

// Asks for the upper-case names, so it suits directories where the programs or the tests created
// the files under those names. Where an older spelling such as `user.dat` may survive, the path
// test looks the name up without case instead.
Base read_base(const std::string& dir) {
  return {support::read_file(dir + "/USER.DAT"), support::read_file(dir + "/NAME.DAT")};
}

// Dumps the base under `doda` (its DATA/USER) in both forms, loads each into a fresh
// directory and expects the same bytes back.
void expect_round_trip(const std::string& work, const std::string& doda, const Base& base) {
  // An ASSERT that fails in here returns from this helper alone; the calling test goes on with its
  // next program or round. The SCOPED_TRACE texts of both levels then tell which form of which
  // base failed.
  for (const char* form : {"--csv", "--json"}) {
    SCOPED_TRACE(form);
    // Without `--passwords` the dump says just "set" or "not set" in the password column, and the
    // loaded records would come back with empty passwords, so the comparison of USER.DAT would
    // fail.
    const RunResult dump = userdump(work, {form, "--passwords", doda});
    ASSERT_EQ(dump.exit_status, 0) << support::describe(dump);
    // The character after the two dashes tells the forms apart: `--csv` has 'c' at index 2 and
    // gives dump.csv, `--json` has 'j' and gives dump.json.
    const std::string file = std::string("dump") + (form[2] == 'c' ? ".csv" : ".json");
    support::write_file(work + "/" + file, dump.out);
    // Gives `other--csv` and `other--json`, a directory for each form. If both loads shared one, a
    // second load that wrote nothing would still find the first one's files and pass.
    const std::string other = std::string("other") + form;
    std::filesystem::create_directories(work + "/" + other + "/DATA/USER");
    const RunResult load = userload(work, {file, other});
    ASSERT_EQ(load.exit_status, 0) << support::describe(load) << load.out;
    // Warnings go to standard error while the exit status stays 0, so the status alone would let a
    // warning about a cut text or a lost password slip through. A dump of a sound base must load
    // without one.
    EXPECT_EQ(load.err, "");
    const Base back = read_base(work + "/" + other + "/DATA/USER");
    EXPECT_TRUE(support::user_dat_equal(base.user_dat, back.user_dat));
    EXPECT_TRUE(support::name_dat_equal(base.name_dat, back.name_dat));
  }
}

// ---------------------------------------------------------------- round trips

TEST(UserloadRoundTrip, EverySampleOfEveryConverter) {
  const support::ScratchDir scratch;
  // Sets up one directory per converter below `samples`, named after the program, with the source
  // files that program reads. The directory name is therefore also the program name used in the
  // loop.
  const RunResult made = support::run_program("make_samples", scratch.path(), {"samples"}, "");
  ASSERT_EQ(made.exit_status, 0) << support::describe(made);
  const std::vector<std::string> programs = support::list_dir(scratch.file("samples"));
  // Guards the loop below: were a sample directory missing, the loop would simply run fewer times
  // and the test would pass without having tried that converter. The number has to change along
  // with the set of samples.
  ASSERT_EQ(programs.size(), 21u);
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const std::string dir = scratch.file("samples/" + program);
    std::filesystem::create_directories(dir + "/DODA/DATA/USER");
    support::RunOptions options = utc();
    // Set for the conversion alone; the dump and the load that follow run with the plain `utc()`
    // options.
    options.env.push_back({"DODA_SYSOP_PASSWORD", "SECRET"});
    const RunResult run = support::run_program(program, dir, {"DODA"}, "\r", options);
    ASSERT_EQ(run.exit_status, 0) << support::describe(run);
    const Base base = read_base(dir + "/DODA/DATA/USER");
    // Two empty files compare equal, so a converter that wrote no users would pass the round trip
    // without this check.
    ASSERT_FALSE(base.user_dat.empty());
    expect_round_trip(dir, "DODA", base);
  }
}

// Random values in every slot a converter fills, written by the core's writer under the three
// kinds of profile and random run configurations, indexed by alias or by real name.
TEST(UserloadRoundTrip, RandomRecordsOfTheWriter) {
  // The constant seed makes a failing round come back on the next run with the same standard
  // library. Values are drawn in program order from this one generator, so adding or removing a
  // draw changes all the data after it.
  std::mt19937 random(20);
  // Both bounds are included. Working in int64_t lets one helper serve signed and unsigned 32-bit
  // slots alike, as INT32_MIN and UINT32_MAX both fit; the callers cast the result down to the
  // slot's type.
  const auto number = [&](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random);
  };
  const auto text = [&](std::size_t longest) {
    // The length is drawn first, from 0 up to `longest`, so empty texts occur as well. The spaces
    // are placeholders that the loop overwrites one by one.
    std::string out(static_cast<std::size_t>(number(0, static_cast<int64_t>(longest))), ' ');
    for (char& c : out) {
      // Any byte but the control characters, which a loaded text may not hold (ETX, the fill,
      // among them).
      int64_t byte = number(0x20, 0xFE);
      // Closes the gap left by DEL: 0x7E stays as it is, 0x7F becomes 0x80 and 0xFE becomes 0xFF.
      // This way each byte from 0x20 to 0xFF except 0x7F can come up, with equal chances, and no
      // draw has to be repeated.
      if (byte >= 0x7F) ++byte;
      c = static_cast<char>(byte);
    }
    return out;
  };
  // Six rounds are the least that pair each of the three profiles (round % 3) with both ways of
  // indexing (round % 2). Rounds 0 and 3 share the standard profile, for example, the first
  // indexed by alias, the second by real name.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    conv::ConverterProfile profile;
    profile.program_name = "RANDOM";
    profile.title = "random";
    // Remainder 1 selects the main-and-transfer layout and remainder 2, one line down, the
    // config-only level rule; remainder 0 leaves both at standard. The two special settings are
    // never combined.
    profile.config_schema = round % 3 == 1 ? conv::ConfigSchema::main_xfer : conv::ConfigSchema::standard;
    profile.level_rule = round % 3 == 2 ? conv::LevelRule::config_only : conv::LevelRule::standard;
    conv::RunConfig config;
    config.default_main_level = static_cast<int16_t>(number(0, 90));
    config.default_xfer_level = static_cast<int16_t>(number(0, 90));
    config.flag_set1 = static_cast<conv::FlagSet>(number(0, conv::kAllFlags));
    config.flag_set2 = static_cast<conv::FlagSet>(number(0, conv::kAllFlags));
    config.flag_set3 = static_cast<conv::FlagSet>(number(0, conv::kAllFlags));
    config.flag_set4 = static_cast<conv::FlagSet>(number(0, conv::kAllFlags));
    config.default_exemptions = static_cast<conv::FlagSet>(number(0, conv::kAllFlags));
    config.default_restrictions = static_cast<conv::FlagSet>(number(0, conv::kAllFlags));
    config.option_value = static_cast<int16_t>(number(0, 5));
    // Decides for the whole base which name goes into NAME.DAT. USERLOAD has to learn this from
    // the dump, since it is told nothing about it on the command line.
    const bool by_real_name = round % 2 == 1;
    Base base;
    for (int32_t index = 0; index < 40; ++index) {
      conv::UserRecord record;
      // Has to come before the assignments, because it fills the record with the configuration's
      // values. A slot that is not assigned afterwards, such as the handle in about half the
      // records, keeps what is set here.
      conv::reset_user_record(record, config);
      // The lengths drawn here go beyond some slots: 30 characters for an alias slot of 25, 12 for
      // a zip code slot of 10, 10 for a password slot of 8. The records compared are what the
      // writer makes of such texts, and the dump of them must load without `--cut`.
      record.alias = text(30);
      // Records 3, 10, 17, 24, 31 and 38 are sure to have no real name. In the rounds indexed by
      // real name their NAME.DAT entry is then made from an empty text, a case that random lengths
      // alone might miss.
      record.real_name = index % 7 == 3 ? std::string() : text(30);
      if (number(0, 1) == 1) record.handle = text(10);
      record.note = text(35);
      record.computer = text(35);
      record.comment = text(65);
      record.address = text(35);
      record.location = text(35);
      record.zipcode = text(12);
      record.password = conv::upper_cased(text(10));  // as the converters store passwords
      record.phone = text(14);
      // A birth date is a date (USERLOAD checks it), in the slot's form MM/DD/YY.
      char birth[16];
      // Days stop at 28 so that each month and year gives a date that exists; a 02/30 would be
      // refused by the load as no date of the calendar.
      std::snprintf(birth, sizeof birth, "%02d/%02d/%02d", static_cast<int>(number(1, 12)),
                    static_cast<int>(number(1, 28)), static_cast<int>(number(0, 99)));
      // About one record in ten gets 00/00/00, which is no date of the calendar but does occur in
      // the slot. The load has to give it back unchanged instead of refusing it.
      record.birth_date = number(0, 9) == 0 ? std::string("00/00/00") : std::string(birth);
      // The full signed range includes times before 1970 as well as the last day a record can
      // hold, 2038-01-19. The dump shows a time both as a number and as a date, and the load
      // checks one against the other.
      record.last_on = static_cast<int32_t>(number(INT32_MIN, INT32_MAX));
      // Zero comes up in half the records on purpose; a draw over the full range would practically
      // never hit it.
      record.first_on = static_cast<int32_t>(number(0, 1) ? number(INT32_MIN, INT32_MAX) : 0);
      record.expire = static_cast<int32_t>(number(-100000, 100000));
      record.logons = static_cast<int32_t>(number(INT32_MIN, INT32_MAX));
      // Goes past both ends of what USERLOAD accepts for this column, -9999 to 99999, as the level
      // below does with -200 to 200 against -9 to 99. The test therefore also needs the writer to
      // turn such values into something that can be loaded again.
      record.uploads = static_cast<int32_t>(number(-99999, 999999));
      record.downloads = static_cast<int32_t>(number(-9, 99));
      record.upload_bytes = static_cast<uint32_t>(number(0, UINT32_MAX));
      record.download_bytes = static_cast<uint32_t>(number(0, 100000));
      record.extra_number1 = static_cast<uint32_t>(number(0, UINT32_MAX));
      record.extra_number2 = static_cast<int32_t>(number(INT32_MIN, INT32_MAX));
      record.level = static_cast<int16_t>(number(-200, 200));
      record.rows = static_cast<int16_t>(number(-100, 100));
      record.sex = static_cast<uint8_t>(number(0, 255));
      record.misc = static_cast<uint32_t>(number(0, UINT32_MAX));
      record.flags1 = static_cast<conv::FlagSet>(number(0, conv::kAllFlags));
      record.flags4 = static_cast<conv::FlagSet>(number(0, conv::kAllFlags));
      // Record 0 is the system operator's, so the index is part of the input and not just a
      // counter. Images are appended in index order, which puts record n at byte n * 834 of
      // USER.DAT.
      const conv::UserImage image = conv::build_user_image(index, record, config, profile);
      base.user_dat.append(image.begin(), image.end());
      // Built from the record's full name, before any fitting to the USER.DAT slot, and appended
      // in step with the image above so that entry n belongs to record n.
      const auto entry = conv::name_entry(by_real_name ? record.real_name : record.alias);
      base.name_dat.append(entry.begin(), entry.end());
    }
    const support::ScratchDir scratch;
    const std::string doda = scratch.make_dir("doda/DATA/USER");
    support::write_file(doda + "/USER.DAT", base.user_dat);
    support::write_file(doda + "/NAME.DAT", base.name_dat);
    expect_round_trip(scratch.path(), "doda", base);
  }
}

// Random users of two fixture builders, converted by DUNMARO (standard layout) and ZEBRANT
// (main-and-transfer layout), dumped and loaded back.
TEST(UserloadRoundTrip, RandomRecordsOfTheFixtureBuilders) {
  // A generator and helpers of its own, so that changes to the draws in the test above leave this
  // data as it is.
  std::mt19937 random(2026);
  const auto number = [&](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random);
  };
  const auto text = [&](std::size_t longest) {
    std::string out(static_cast<std::size_t>(number(0, static_cast<int64_t>(longest))), ' ');
    for (char& c : out) {
      int64_t byte = number(0x20, 0xFE);  // no control character (0x7F is one)
      if (byte >= 0x7F) ++byte;
      c = static_cast<char>(byte);
    }
    return out;
  };
  // Gives the MM/DD/YY form, which these source records store as text. Days end at 28 so that the
  // date exists in any month; eight characters and the closing NUL fit the buffer with room to
  // spare.
  const auto date = [&]() {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", static_cast<int>(number(1, 12)),
                  static_cast<int>(number(1, 28)), static_cast<int>(number(0, 99)));
    return std::string(buffer);
  };
  {
    SCOPED_TRACE("DUNMARO");
    std::vector<fixtures::Telegard27User> users;
    for (int k = 0; k < 60; ++k) {
      fixtures::Telegard27User user;
      // Source texts are drawn to the width of the source's fields, not of USER.DAT's slots: a
      // name of up to 36 characters meets an alias slot of 25. The conversion has to fit it, and
      // the round trip compares the fitted result.
      user.user_name = text(36);
      user.real_name = text(36);
      user.address = text(30);
      user.city_state = text(30);
      user.postal_code = text(10);
      user.phone = text(12);
      user.birth_date = date();
      user.sex = static_cast<uint8_t>(number(0x20, 0xFF));
      user.password = text(20);
      user.first_on = date();
      user.last_on = date();
      user.computer = text(30);
      user.note_line1 = text(40);
      user.user_note = text(39);
      user.rows = static_cast<int8_t>(number(-128, 127));
      // A source level may be as high as 255 while USERLOAD takes at most 99, so the converted
      // base must already hold a level within range or the load of its dump fails.
      user.level = static_cast<uint8_t>(number(0, 255));
      user.uploads = static_cast<uint16_t>(number(0, 65535));
      user.downloads = static_cast<uint16_t>(number(0, 65535));
      user.upload_kb = static_cast<uint32_t>(number(0, UINT32_MAX));
      user.download_kb = static_cast<uint32_t>(number(0, UINT32_MAX));
      user.logons = static_cast<uint16_t>(number(0, 65535));
      users.push_back(user);
    }
    const support::ScratchDir scratch;
    support::write_file(scratch.file("USER.LST"), fixtures::telegard27_user_lst(users));
    // The lines follow the order of the standard layout: days 0, main level 0, flag sets AB, C,
    // XYZ and an empty fourth one, exemptions Q, restrictions R, option value 2. Each set has
    // different letters, so a dump or load that swapped two of them would show.
    support::write_file(scratch.file("DUNMARO.CFG"), "0\r\n0\r\nAB\r\nC\r\nXYZ\r\n\r\nQ\r\nR\r\n2\r\n");
    scratch.make_dir("DODA/DATA/USER");
    const RunResult run = support::run_program("DUNMARO", scratch.path(), {"DODA"}, "\r", utc());
    ASSERT_EQ(run.exit_status, 0) << support::describe(run);
    expect_round_trip(scratch.path(), "DODA", read_base(scratch.file("DODA/DATA/USER")));
  }
  {
    SCOPED_TRACE("ZEBRANT");
    std::vector<fixtures::UsersBbsUser> users;
    for (int k = 0; k < 60; ++k) {
      fixtures::UsersBbsUser user;
      user.name = text(35);
      user.city = text(25);
      user.password = text(15);
      user.phone1 = text(12);
      user.last_logon = date();
      user.attributes = static_cast<uint8_t>(number(0, 255));
      user.level = static_cast<uint16_t>(number(0, 65535));
      user.logons = static_cast<uint16_t>(number(0, 65535));
      user.uploads = static_cast<uint16_t>(number(0, 65535));
      user.downloads = static_cast<uint16_t>(number(0, 65535));
      user.upload_kb = static_cast<uint16_t>(number(0, 65535));
      user.download_kb = static_cast<uint16_t>(number(0, 65535));
      users.push_back(user);
    }
    const support::ScratchDir scratch;
    support::write_file(scratch.file("USERS.BBS"), fixtures::users_bbs_file(users));
    // Eight lines, where the standard layout used for DUNMARO has nine. Feeding one program's file
    // to the other would shift the values after the first difference.
    support::write_file(scratch.file("ZEBRANT.CFG"), "0\r\n0\r\n0\r\nAB\r\nC\r\nX\r\nY\r\n3\r\n");
    scratch.make_dir("DODA/DATA/USER");
    const RunResult run = support::run_program("ZEBRANT", scratch.path(), {"DODA"}, "\r", utc());
    ASSERT_EQ(run.exit_status, 0) << support::describe(run);
    expect_round_trip(scratch.path(), "DODA", read_base(scratch.file("DODA/DATA/USER")));
  }
}

// ---------------------------------------------------------------- a spreadsheet of a few columns

constexpr const char* kOldUser = "old user";
// Neither text could come from a load, since a USER.DAT is a multiple of 834 bytes long. Finding
// these bytes afterwards therefore proves that the file was not touched.
constexpr const char* kOldName = "old name";

// A scratch directory holding an earlier USER.DAT and NAME.DAT and the file to load.
// What a conversion gives a new user: the standard values and the fixed misc options most
// converters set (0x36910).
ExpectedUser new_user(const support::ExpectedConfig& config = {}) {
  // Expected values are put together by the support code and not by the converters' core library,
  // so a wrong value in the core does not also appear in the expectation. Passing a config gives
  // the values that a USERLOAD.CFG would.
  ExpectedUser user = support::standard_user(config);
  user.misc = 0x10 | 0x100 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x20000;
  return user;
}

// The old pair lies directly in the scratch directory because USERLOAD, given no DODA path, writes
// USER.DAT and NAME.DAT where it runs. Each LoadDir has its own directory, so loads of different
// cases cannot see each other's files.
struct LoadDir {
  support::ScratchDir scratch;
  explicit LoadDir(const std::string& file_text, const std::string& name = "users.csv") {
    support::write_file(scratch.file("USER.DAT"), kOldUser);
    support::write_file(scratch.file("NAME.DAT"), kOldName);
    support::write_file(scratch.file(name), file_text);
  }
  // Most files here give no passwords: loaded with --no-passwords. load_strict runs as given.
  RunResult load(std::vector<std::string> args) const {
    // `args` is a copy, so the caller's list stays as it was. The option goes in front, ahead of
    // the file names and the path.
    args.insert(args.begin(), "--no-passwords");
    return userload(scratch.path(), args);
  }
  RunResult load_strict(std::vector<std::string> args) const { return userload(scratch.path(), args); }
  Base base() const { return read_base(scratch.path()); }
  // Both files are compared, so a load that replaced one of the pair and then failed counts as not
  // having kept them.
  bool old_files_kept() const {
    const Base now = base();
    return now.user_dat == kOldUser && now.name_dat == kOldName;
  }
};

// Builds the whole success line, as the tests compare standard output exactly. The number of users
// decides the wording: 1 gives "1 user", 3 gives "3 users".
std::string no_cfg_line(const std::string& file, std::size_t users) {
  return "Loaded " + std::to_string(users) + (users == 1 ? " user" : " users") + " from " + file +
         " into USER.DAT and NAME.DAT; the built-in new user's values (no USERLOAD.CFG).\n";
}

TEST(UserloadSpreadsheet, AliasRealNameAndPasswordGiveASoundBase) {
  // Covers the CSV quoting rules: a comma inside quotes belongs to the field, so Bob's real name
  // is `Brown, Bob`, and a doubled quote stands for one, so the third alias is `Ann "A" Lee`.
  // Ann's last cell is empty and leaves her without a password.
  const LoadDir dir("alias,real_name,password\r\nSysop Sam,Samuel Stone,SECRET\r\n"
                    "Bob,\"Brown, Bob\",PW\r\n\"Ann \"\"A\"\" Lee\",Ann Lee,\r\n");
  const RunResult run = dir.load({"users.csv"});
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  EXPECT_EQ(run.out, no_cfg_line("users.csv", 3));
  EXPECT_EQ(run.err, "");

  std::vector<ExpectedUser> users(3, new_user());
  users[0].alias = "Sysop Sam";
  users[0].real_name = "Samuel Stone";
  users[0].password = "SECRET";
  // Applies to the first row alone: record 0 is the system operator's account, and a slot the
  // sheet does not give gets the operator's value there instead of the ordinary new user's.
  support::make_sysop(users[0]);
  users[1].alias = "Bob";
  users[1].real_name = "Brown, Bob";
  users[1].password = "PW";
  users[2].alias = "Ann \"A\" Lee";
  users[2].real_name = "Ann Lee";
  const Base base = dir.base();
  EXPECT_TRUE(support::user_dat_equal(support::user_dat_file(users), base.user_dat));
  EXPECT_TRUE(support::name_dat_equal(support::name_dat_file({"Sysop Sam", "Bob", "Ann \"A\" Lee"}),
                                      base.name_dat));
  // Has USERDUMP inspect the written base as well, independently of the byte comparison above. It
  // runs in the same directory and finds the new pair there.
  const RunResult check = userdump(dir.scratch.path(), {"--check"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
}

TEST(UserloadSpreadsheet, NewUsersValuesComeFromUserloadCfg) {
  const LoadDir dir("alias\r\nSysop\r\nCarol\r\n");
  // The standard layout: days (not used), main level, flag sets 1 to 4, exemptions,
  // restrictions, option value.
  support::write_file(dir.scratch.file("USERLOAD.CFG"), "30\r\n20\r\nAB\r\nc\r\nXYZ\r\n\r\nQ\r\nR\r\n4\r\n");
  const RunResult run = dir.load({"users.csv"});
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  EXPECT_EQ(run.out, "Loaded 2 users from users.csv into USER.DAT and NAME.DAT; the new user's "
                     "values from USERLOAD.CFG.\n");
  support::ExpectedConfig config;
  config.flag_set1 = support::letters("AB");
  // The file has a lower-case `c` on this line and the expected set is C, so letters in
  // USERLOAD.CFG are read in either case. The flags1_letters and flags2_letters columns of a
  // loaded file take upper case alone.
  config.flag_set2 = support::letters("C");
  config.flag_set3 = support::letters("XYZ");
  config.exemptions = support::letters("Q");
  config.restrictions = support::letters("R");
  config.option_value = 4;
  std::vector<ExpectedUser> users(2, new_user(config));
  users[0].alias = "Sysop";
  support::make_sysop(users[0]);
  users[1].alias = "Carol";
  // The sheet has no level column, so Carol's level is worked out from 20, the main level on the
  // file's second line. Record 0 does not get this value; the system operator's own level applies
  // there.
  users[1].level = support::standard_level(0, 20);
  EXPECT_TRUE(support::user_dat_equal(support::user_dat_file(users), dir.base().user_dat));

  // Without the file, the built-in values: no flags, level 0.
  std::filesystem::remove(dir.scratch.file("USERLOAD.CFG"));
  // Loads over the pair the first run wrote, with the same sheet. Any difference in the result
  // thus comes from USERLOAD.CFG alone, and no flag or level of the first run may carry over.
  ASSERT_EQ(dir.load({"users.csv"}).exit_status, 0);
  std::vector<ExpectedUser> plain(2, new_user());
  plain[0].alias = "Sysop";
  support::make_sysop(plain[0]);
  plain[1].alias = "Carol";
  EXPECT_TRUE(support::user_dat_equal(support::user_dat_file(plain), dir.base().user_dat));
}

TEST(UserloadSpreadsheet, UnreadableUserloadCfgIsAnError) {
  const LoadDir dir("alias\r\nSysop\r\n");
  // A directory under that name cannot be read as a file by any user, root included, which
  // removing read permission would not achieve. The point is that a USERLOAD.CFG that exists but
  // cannot be read stops the load, while one that does not exist means the built-in values.
  std::filesystem::create_directory(dir.scratch.file("USERLOAD.CFG"));
  const RunResult run = dir.load({"users.csv"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "USERLOAD: cannot read USERLOAD.CFG: it is not a regular file (a directory)\n");
  EXPECT_TRUE(dir.old_files_kept());
}

// What the file gives for record 0 is written as given; the system operator's values fill only
// the slots it leaves out.
TEST(UserloadSpreadsheet, GivenSlotsOfRecordZeroWinOverTheSysopRule) {
  const LoadDir dir("alias,level,flags1_letters,restrictions,handle,password_mod_date,option_value\r\n"
                    "Sam,10,AB,4,,1996-04-12,5\r\n");
  ASSERT_EQ(dir.load({"users.csv"}).exit_status, 0);
  ExpectedUser sam = new_user();
  sam.alias = "Sam";
  // Called before the given cells are set, mirroring the rule under test: the operator's values go
  // in first and the sheet's replace them. Called last, it could overwrite the level of 10 that
  // the sheet asks for.
  support::make_sysop(sam);
  sam.level = 10;
  sam.flags1 = support::letters("AB");
  // The sheet gives this set as a number, 4, where A counts 1, B 2 and C 4. flags1 next to it
  // comes from letters, so both ways of giving a set are covered in one row.
  sam.restrictions = support::letters("C");
  // An empty cell is the new user's value: the handle from the alias.
  sam.password_mod = support::utc_midnight32(1996, 4, 12);
  sam.option_value = 5;
  EXPECT_TRUE(support::user_dat_equal(support::user_dat_image(sam), dir.base().user_dat));
}

TEST(UserloadSpreadsheet, PasswordsLeftOutOfTheDumpAreEmptyWithAWarning) {
  // The words "set" and "not set" are what a dump without `--passwords` puts in this column. Taken
  // as texts they would give Sam and Ann the password "set"; the load has to recognise them and
  // leave the slots empty. The warning counts two users, as Bob had none to lose.
  const LoadDir dir("alias,password\r\nSam,set\r\nBob,not set\r\nAnn,set\r\n");
  const RunResult run = dir.load({"users.csv"});
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  EXPECT_EQ(run.err,
            "users.csv: warning: column password: it says only set or not set (USERDUMP without "
            "--passwords), so the file holds no passwords: 2 users that had one get no password. "
            "Dump with --passwords to keep them.\n");
  const std::string user_dat = dir.base().user_dat;
  ASSERT_EQ(user_dat.size(), 3u * 834u);
  // The password slot takes 8 bytes at offset 318 of each record, so the checks start at bytes
  // 318, 1152 and 1986. An empty slot consists of the fill byte 0x03 throughout. Record 0 is
  // included: the operator gets no substitute password either.
  for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(user_dat.substr(r * 834 + 318, 8), std::string(8, '\x03'));
}

// The rows' order makes the records: a spreadsheet sorted so that the system operator's row is
// no longer first draws a warning, and the index column is not used.
TEST(UserloadSpreadsheet, RowsInTheirOrderWithAWarningForAMovedSysop) {
  // Bob's row says index 1 but comes first, so he becomes record 0; Sam's says index 0 and he
  // becomes record 1. Following the index column would silently reorder a sheet whose rows were
  // edited by hand.
  const LoadDir dir("index,sysop,alias,level\r\n1,false,Bob,5\r\n0,true,Sam,99\r\n");
  const RunResult run = dir.load({"users.csv"});
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  EXPECT_EQ(run.err, "users.csv: warning: row 3, column sysop, value \"true\": only the first row "
                     "becomes record 0, the system operator's account; this row is record 1\n");
  std::vector<ExpectedUser> users(2, new_user());
  users[0].alias = "Bob";
  // Bob gets the operator's values although his sysop cell is false, because position decides. His
  // level is set afterwards, as the cell gives 5, and Sam keeps the 99 of his own cell without any
  // other operator value.
  support::make_sysop(users[0]);
  users[0].level = 5;
  users[1].alias = "Sam";
  users[1].level = 99;
  EXPECT_TRUE(support::user_dat_equal(support::user_dat_file(users), dir.base().user_dat));
}

TEST(UserloadSpreadsheet, CheckValidatesAndWritesNothing) {
  const LoadDir dir("alias,level\r\nSam,1\r\nBob,2\r\n");
  const RunResult run = dir.load({"--check", "users.csv"});
  EXPECT_EQ(run.exit_status, 0) << support::describe(run);
  EXPECT_EQ(run.out, "users.csv: 2 users, no errors; the built-in new user's values (no "
                     "USERLOAD.CFG). Nothing written (--check).\n");
  EXPECT_TRUE(dir.old_files_kept());

  // 100 is one above the highest level. `--check` must report it just as a real load would, with
  // status 1 and an empty standard output, so that a script can rely on either.
  support::write_file(dir.scratch.file("bad.csv"), "alias,level\r\nSam,100\r\n");
  const RunResult bad = dir.load({"--check", "bad.csv"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "bad.csv: row 2, column level, value \"100\": is out of range (from -9 to 99)\n"
                     "USERLOAD: 1 error in bad.csv; nothing written\n");
  EXPECT_TRUE(dir.old_files_kept());
}

TEST(UserloadSpreadsheet, CutShortensOverlongTextsWithAWarningEach) {
  const std::string long_alias = "Abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
  const LoadDir dir("alias,zipcode\r\n" + long_alias + ",12345-67890\r\nBob,1\r\n");
  // Without `--cut` the same file is refused and the old pair stays. The load with `--cut` that
  // follows therefore starts from an untouched directory.
  const RunResult refused = dir.load({"users.csv"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_TRUE(dir.old_files_kept());

  const RunResult run = dir.load({"--cut", "users.csv"});
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  EXPECT_EQ(run.err,
            "users.csv: warning: row 2, column alias, value \"" + long_alias +
                "\": is 30 characters long; the slot holds 25, cut to its first 25\n"
                "users.csv: warning: row 2, column zipcode, value \"12345-67890\": is 11 "
                "characters long; the slot holds 10, cut to its first 10\n");
  std::vector<ExpectedUser> users(2, new_user());
  // The slot holds 25 characters, so the alias ends at the letter y; z and the four digits are
  // dropped. The zip code loses its last digit in the same way, 11 characters down to 10.
  users[0].alias = long_alias.substr(0, 25);
  users[0].zipcode = "12345-6789";
  support::make_sysop(users[0]);
  users[1].alias = "Bob";
  users[1].zipcode = "1";
  const Base base = dir.base();
  EXPECT_TRUE(support::user_dat_equal(support::user_dat_file(users), base.user_dat));
  // The expected entry is made from the full 30-character alias, not from the 25 characters that
  // USER.DAT keeps. Passing the cut alias here would test a different rule.
  EXPECT_TRUE(support::name_dat_equal(support::name_dat_file({long_alias, "Bob"}), base.name_dat));
}

// ---------------------------------------------------------------- refused values

struct BadFile {
  const char* what;
  // A std::string and not a char pointer, because one case has a NUL inside: its text is built
  // with an explicit length of 28, without which it would end at the NUL and the bytes after it
  // would be lost.
  std::string text;
  std::string message;  // the line on standard error, after "users.csv: " (or the JSON name)
  // Names the input users.json when true. The default lets the CSV cases leave the field out of
  // their initialisers.
  bool json = false;
};

TEST(UserloadErrors, EveryBadValueIsNamedWithRowColumnAndValueAndNothingIsWritten) {
  // Rows of a CSV file count the header as row 1, so the first user is row 2; in JSON the first
  // user is row 1 and the line is added. Positions in a text count characters, not bytes: in
  // "élève" followed by a line end, the CR is character 6 though it is the eighth byte. Several
  // values lie just outside a limit, such as 67108864, one more than all 26 flags added up.
  const std::vector<BadFile> cases = {
      {"text longer than its slot", "alias,zipcode\r\nSam,12345678901\r\n",
       "row 2, column zipcode, value \"12345678901\": is 11 characters long; the slot holds 10 "
       "(USERLOAD --cut cuts such texts)"},
      {"number above its slot", "alias,level\r\nSam,100\r\n",
       "row 2, column level, value \"100\": is out of range (from -9 to 99)"},
      {"number below its slot", "alias,uploads\r\nSam,-10000\r\n",
       "row 2, column uploads, value \"-10000\": is out of range (from -9999 to 99999)"},
      {"unsigned number below 0", "alias,upload_bytes\r\nSam,-1\r\n",
       "row 2, column upload_bytes, value \"-1\": is out of range (from 0 to 4294967295)"},
      {"no number", "alias,logons\r\nSam,12a\r\n",
       "row 2, column logons, value \"12a\": is not a whole number (from -9999 to 99999)"},
      {"flag set beyond Z", "alias,flags1\r\nSam,67108864\r\n",
       "row 2, column flags1, value \"67108864\": is out of range (from 0 to 67108863, the flag "
       "set as a number: 1 for A, 2 for B, 4 for C ... 33554432 for Z, added up; or give "
       "flags1_letters)"},
      {"flag letter outside A-Z", "alias,flags2_letters\r\nSam,AB1\r\n",
       "row 2, column flags2_letters, value \"AB1\": flag letters are A to Z (upper case); "
       "character 3 is not one"},
      {"letters that disagree with the number", "alias,flags1,flags1_letters\r\nSam,1,B\r\n",
       "row 2, column flags1_letters, value \"B\": does not agree with flags1 (1); give one of "
       "the two, or both alike"},
      {"a date that is no date", "alias,last_on_date\r\nSam,1999-02-29\r\n",
       "row 2, column last_on_date, value \"1999-02-29\": is no date of the calendar"},
      {"a date in no form a date is read in", "alias,first_on_date\r\nSam,1999/12/31\r\n",
       "row 2, column first_on_date, value \"1999/12/31\": a date is YYYY-MM-DD (such as "
       "1996-04-12), M/D/YYYY (4/12/1996) or MM/DD/YY (04/12/96, the year 1996), or empty for no "
       "date"},
      {"a date of the board's order that is no date", "alias,first_on_date\r\nSam,31/12/99\r\n",
       "row 2, column first_on_date, value \"31/12/99\": is no date of the calendar"},
      {"a birth date that is no date", "alias,birth_date\r\nSam,7/32/1958\r\n",
       "row 2, column birth_date, value \"7/32/1958\": is no date of the calendar"},
      {"a birth date in no form", "alias,birth_date\r\nSam,July 58\r\n",
       "row 2, column birth_date, value \"July 58\": a birth date is MM/DD/YY, as the record "
       "holds it, M/D/YYYY or YYYY-MM-DD"},
      {"a date a record cannot hold", "alias,expire_date\r\nSam,2040-01-01\r\n",
       "row 2, column expire_date, value \"2040-01-01\": is outside the dates a record can hold "
       "(1901-12-14 to 2038-01-19)"},
      {"a date that disagrees with the time", "alias,last_on,last_on_date\r\nSam,829267200,1996-04-13\r\n",
       "row 2, column last_on_date, value \"1996-04-13\": does not agree with last_on "
       "(829267200), which is 1996-04-12 in the local time zone (UTC, TZ=UTC) and 1996-04-12 in "
       "UTC. Dates are read in the local time zone: a dump made under another one loads under "
       "that setting (such as TZ=UTC USERLOAD ...); otherwise give one of the two, or both alike"},
      {"unknown column", "alias,color\r\nSam,red\r\n",
       "row 1, column 2, value \"color\": unknown column (USERLOAD --help lists the columns; "
       "names are lower case)"},
      {"duplicate column", "alias,real_name,alias\r\nSam,Sam,Sam\r\n",
       "row 1, column 3, value \"alias\": the column is given twice (also column 1)"},
      {"row of the wrong width", "alias,real_name\r\nSam,Sam\r\nBob\r\n",
       "row 3: 1 field, the header has 2 (a field holding a separator or a line end is put in quotes)"},
      {"character outside code page 437", "alias\r\nEuro \xE2\x82\xAC\r\n",
       "row 2, column alias, value \"Euro \xE2\x82\xAC\": character 6, U+20AC '\xE2\x82\xAC', is "
       "not in code page 437, the character set of the record"},
      {"text that is not UTF-8", "alias\r\nS\xE9n\r\n",
       "row 2, column alias, value \"S\xE9n\": is not UTF-8 text (byte 0xe9 at byte 2)"},
      {"the fill character in a text", "alias\r\n\"A\x03\"\r\n",
       "row 2, column alias, value \"A\\x03\": character 2 is the control character U+0003; a "
       "text holds no control characters"},
      {"a NUL in a text", std::string("alias,real_name\r\nSam,Sam\0y\r\n", 28),
       "row 2, column real_name, value \"Sam\\x00y\": character 4 is the control character "
       "U+0000; a text holds no control characters"},
      {"a line end inside a quoted field", "alias,note\r\nSam,\"\u00e9l\u00e8ve\r\nx\"\r\n",
       "row 2, column note, value \"\u00e9l\u00e8ve\\x0d\\x0ax\": character 6 is the control "
       "character U+000D; a text holds no control characters"},
      {"a DEL in a password, not shown", "alias,password\r\nSam,AB\x7f\r\n",
       "row 2, column password, value (a password, not shown): character 3 is the control "
       "character U+007F; a text holds no control characters"},
      {"JSON: a TAB escaped in a string", "[{\"alias\": \"Sam\", \"comment\": \"a\\tb\"}]",
       "row 1 (line 1), column comment, value \"a\\x09b\": character 2 is the control character "
       "U+0009; a text holds no control characters", true},
      {"two characters for one byte", "alias,sex\r\nSam,MF\r\n",
       "row 2, column sex, value \"MF\": the slot holds one character"},
      {"a name entry that is no name of the user", "alias,real_name,name_entry\r\nSam,Sam Stone,Bob\r\n",
       "row 2, column name_entry, value \"Bob\": the NAME.DAT entry is the user's alias or real "
       "name (leave the column out to index by alias)"},
      {"flags4 without flags3", "alias,flags3,flags4\r\nSam,,5\r\n",
       "row 2, column flags4, value \"5\": flags3 is empty; flags3 and flags4 are both empty (the "
       "main-and-transfer layout) or both hold a flag set"},
      {"sysop neither true nor false", "alias,sysop\r\nSam,maybe\r\n",
       "row 2, column sysop, value \"maybe\": sysop is true or false (TRUE, FALSE, yes, no, 1 and 0 "
       "are read too)"},
      {"no alias column", "real_name\r\nSam\r\n",
       "the file has no alias column: alias is the one column every file needs"},
      {"no users", "alias,real_name\r\n",
       "the file holds no users: there is nothing to load, and the old USER.DAT and NAME.DAT are kept"},
      {"an unterminated quote", "alias\r\nSam\r\n\"Bob\r\n",
       "row 3 (line 3), field 1: the quoted field has no closing quote; nothing written"},
      {"JSON: a number that is no whole number", "[\n  {\"alias\": \"Sam\", \"level\": 1.5}\n]\n",
       "row 1 (line 2), column level, value 1.5: is not a whole number (from -9 to 99)", true},
      {"JSON: a password of true", "[\n  {\"alias\": \"Sam\", \"password\": \"X\"},\n  {\"alias\": \"Bob\", \"password\": true}\n]\n",
       "row 2 (line 3), column password, value true: a password is a text; true and false say "
       "only whether one is set (dump with --passwords)", true},
      {"JSON: an object as a value", "[{\"alias\": {\"a\": 1}}]",
       "line 1: the value of alias is an object; a value is a string, a number, true, false or "
       "null; nothing written", true},
  };
  for (const BadFile& bad : cases) {
    SCOPED_TRACE(bad.what);
    const std::string name = bad.json ? "users.json" : "users.csv";
    // A fresh directory for each case, so a file wrongly written by one of them cannot make the
    // next one fail or pass.
    const LoadDir dir(bad.text, name);
    const RunResult run = dir.load({name});
    EXPECT_EQ(run.exit_status, 1) << support::describe(run);
    EXPECT_EQ(run.out, "");
    // Two kinds of failure are told apart by the message text. A file that cannot be parsed stops
    // at once with a single line starting with "USERLOAD:", which ends in "; nothing written". A
    // bad value gets a line starting with the file name, followed by a summary line with the
    // count.
    const bool syntax = contains(bad.message, "; nothing written");
    const std::string expected = syntax ? "USERLOAD: " + name + ": " + bad.message + "\n"
                                        : name + ": " + bad.message + "\nUSERLOAD: 1 error in " +
                                              name + "; nothing written\n";
    // Compared as a whole, so a second complaint about the same value, or about a neighbouring
    // cell, fails the case too.
    EXPECT_EQ(run.err, expected);
    EXPECT_TRUE(dir.old_files_kept());
  }
}

TEST(UserloadErrors, AllErrorsCountedTheFirstFiftyListed) {
  std::string text = "alias,level\r\n";
  // The level is a 1, the number k and a 0: 100 for k = 0, 1490 for k = 49. All are above 99, so
  // each of the 60 rows has exactly one error, and its value tells which row it came from.
  for (int k = 0; k < 60; ++k) text += "User " + std::to_string(k) + ",1" + std::to_string(k) + "0\r\n";
  const LoadDir dir(text);
  const RunResult run = dir.load({"users.csv"});
  EXPECT_EQ(run.exit_status, 1);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < run.err.size();) {
    const std::size_t end = run.err.find('\n', at);
    lines.push_back(run.err.substr(at, end - at));
    at = end + 1;
  }
  // 50 listed errors, one line for the remaining 10 and the summary make 52. The summary still
  // counts all 60, so the rows after the fiftieth error are checked even though they are not
  // listed.
  ASSERT_EQ(lines.size(), 52u) << run.err;
  EXPECT_EQ(lines[0], "users.csv: row 2, column level, value \"100\": is out of range (from -9 to 99)");
  // The fiftieth error belongs to k = 49, which is row 51: one row for the header and one because
  // k starts at 0.
  EXPECT_EQ(lines[49], "users.csv: row 51, column level, value \"1490\": is out of range (from -9 to 99)");
  EXPECT_EQ(lines[50], "users.csv: ... and 10 more errors");
  EXPECT_EQ(lines[51], "USERLOAD: 60 errors in users.csv; nothing written");
  EXPECT_TRUE(dir.old_files_kept());
}

TEST(UserloadErrors, AtMostNineThousandUsers) {
  std::string text = "alias\r\n";
  // One user more than allowed. With the header as row 1, the 9001st user is on row 9002, the row
  // the message has to name.
  for (int k = 0; k < 9001; ++k) text += "U" + std::to_string(k) + "\r\n";
  const LoadDir dir(text);
  const RunResult run = dir.load({"users.csv"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "users.csv: row 9002: the files hold more than 9000 users; a USER.DAT holds "
                     "at most 9000 (nothing after this row is read)\n"
                     "USERLOAD: 1 error in users.csv; nothing written\n");
  EXPECT_TRUE(dir.old_files_kept());
}

TEST(UserloadErrors, PasswordsAreNeverShownInMessages) {
  const LoadDir dir("alias,password\r\nSam,TOOLONGPASSWORD\r\n");
  const RunResult run = dir.load({"users.csv"});
  EXPECT_EQ(run.exit_status, 1);
  // Searches for the first seven characters instead of the whole password, so a message that
  // showed the text cut to its 8-character slot would be caught as well.
  EXPECT_FALSE(contains(run.err, "TOOLONG")) << run.err;
  EXPECT_TRUE(contains(run.err, "row 2, column password, value (a password, not shown): is 15 "
                                "characters long; the slot holds 8"))
      << run.err;
}

// ---------------------------------------------------------------- paths, command line

TEST(UserloadPaths, TheConvertersPathFormsAndAMissingDirectory) {
  const LoadDir dir("alias\r\nSam\r\n");
  // The directories below `doda` are in mixed case while USERLOAD looks for DATA/USER, so it has
  // to match the names without case. The output line shows the spelling found on disk.
  const std::string user_dir = dir.scratch.make_dir("doda/Data/user");
  const RunResult dos = dir.load({"users.csv", "doda"});
  ASSERT_EQ(dos.exit_status, 0) << support::describe(dos);
  EXPECT_EQ(dos.out, "Loaded 1 user from users.csv into " + support::shown_path("doda/Data/user/USER.DAT") +
                         " and " + support::shown_path("doda/Data/user/NAME.DAT") +
                         "; the built-in new user's values (no USERLOAD.CFG).\n");
  // An exact listing: the directory was empty before, so there is no earlier pair to keep and no
  // .BAK file may appear.
  EXPECT_EQ(support::list_dir(user_dir), (std::vector<std::string>{"NAME.DAT", "USER.DAT"}));

  // Old files under another spelling are replaced, and no temporary file stays.
  const std::string sub = dir.scratch.make_dir("sub/DODA/DATA/USER");
  support::write_file(sub + "/user.dat", "old");
  support::write_file(sub + "/name.dat", "old");
  const RunResult host = dir.load({"users.csv", "sub/DODA"});
  ASSERT_EQ(host.exit_status, 0) << support::describe(host);
  // The replaced pair stays as USER.BAK and NAME.BAK.
  if (!support::windows_programs()) {
    EXPECT_EQ(support::list_dir(sub), (std::vector<std::string>{"NAME.BAK", "NAME.DAT", "USER.BAK", "USER.DAT"}));
  } else {
    // Windows matches names without case itself: the new file takes the old one's place and name.
    EXPECT_EQ(support::list_dir(sub), (std::vector<std::string>{"NAME.BAK", "USER.BAK", "name.dat", "user.dat"}));
  }
  // Looks the file up without case because its spelling differs between the platforms. One user
  // makes 834 bytes; the old three-byte text would still be there had the load written elsewhere.
  EXPECT_EQ(support::read_file(sub + "/" + support::find_nocase(sub, "USER.DAT").at(0)).size(), 834u);
  // The DOS form of the path, with backslashes and one at the end, has to lead to the same
  // directory as `sub/DODA`.
  const RunResult backslash = dir.load({"users.csv", "sub\\DODA\\"});
  EXPECT_EQ(backslash.exit_status, 0) << support::describe(backslash);

  // USERLOAD does not create the output directory. The message names the full path it looked for,
  // with DATA/USER added, not just the argument as typed.
  const RunResult missing = dir.load({"users.csv", "nowhere"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "USERLOAD: the output directory " + support::shown_path("nowhere/DATA/USER/") +
                             " does not exist; nothing written\n");
  dir.scratch.make_dir("plain/DATA");
  // A plain file stands where the directory should be. This gets a message of its own, as "does
  // not exist" would send the user looking for the wrong thing.
  support::write_file(dir.scratch.file("plain/DATA/USER"), "");
  const RunResult file = dir.load({"users.csv", "plain"});
  EXPECT_EQ(file.exit_status, 1);
  EXPECT_EQ(file.err, "USERLOAD: the output directory " + support::shown_path("plain/DATA/USER/") +
                          " is not a directory; nothing written\n");
}

// An output directory that cannot be written leaves the old files as they were.
TEST(UserloadPaths, UnwritableDirectoryKeepsTheOldFiles) {
  const LoadDir dir("alias\r\nSam\r\n");
  const std::string user_dir = dir.scratch.make_dir("doda/DATA/USER");
  support::write_file(user_dir + "/USER.DAT", kOldUser);
  support::write_file(user_dir + "/NAME.DAT", kOldName);
  // Root may write there all the same: the program then runs as the unprivileged user, who owns
  // the directory, so that its mode alone forbids writing.
  if (::geteuid() == 0) SKIP_UNDER_RUNNER("Wine runs only as the owner of its prefix, and root may write anywhere");
  support::RunOptions options = utc();
  if (::geteuid() == 0) {
    // Comes before the mode is changed below. The unprivileged user must own the directory, since
    // the mode set there gives rights to the owner and to nobody else.
    support::give_to_user(dir.scratch.path(), support::kUnprivilegedUser);
    options.run_as_user = support::kUnprivilegedUser;
  }
  // Read and search stay allowed, so USERLOAD can still find the directory and the old files in
  // it; creating or renaming anything there fails. That singles out the case of a directory that
  // is not writable.
  std::filesystem::permissions(user_dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // A user other than root can hold rights that override the mode. The write would then succeed
  // and the test would fail for no fault of the program, so it asks the system first and skips.
  if (::geteuid() != 0 && ::access(user_dir.c_str(), W_OK) == 0) {
    std::filesystem::permissions(user_dir, std::filesystem::perms::owner_all);
    GTEST_SKIP() << "running as a user who may write anywhere";
  }
  // Started directly and not through `dir.load`, whose options are fixed and could not carry
  // `run_as_user`.
  const RunResult run = support::run_program("USERLOAD", dir.scratch.path(), {"users.csv", "doda"}, "", options);
  // Done before the checks, since nothing in the directory can be deleted while it lacks write
  // permission, and a failing check must not leave it in that state.
  std::filesystem::permissions(user_dir, std::filesystem::perms::owner_all);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "USERLOAD: the output directory doda/DATA/USER/ is not writable; nothing "
                     "written\n");
  EXPECT_EQ(support::read_file(user_dir + "/USER.DAT"), kOldUser);
  EXPECT_EQ(support::read_file(user_dir + "/NAME.DAT"), kOldName);
  // Neither a temporary file nor a .BAK may be left: the attempt has to stop before it starts
  // replacing the pair.
  EXPECT_EQ(support::list_dir(user_dir), (std::vector<std::string>{"NAME.DAT", "USER.DAT"}));
}

TEST(UserloadCommandLine, HelpAndUsageErrors) {
  const support::ScratchDir scratch;
  for (const char* help : {"--help", "-h", "/?"}) {
    const RunResult run = userload(scratch.path(), {help});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(contains(run.out, "Usage: USERLOAD [--check] [--cut] [--no-passwords] FILE... [DODA Path]")) << run.out;
    EXPECT_TRUE(contains(run.out, " flags1_letters ")) << run.out;
  }
  const RunResult none = userload(scratch.path(), {});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_EQ(none.err, "USERLOAD: no FILE given\nTry USERLOAD --help.\n");
  const RunResult unknown = userload(scratch.path(), {"--fast", "x.csv"});
  EXPECT_EQ(unknown.err, "USERLOAD: unknown option --fast\nTry USERLOAD --help.\n");
  const RunResult missing = userload(scratch.path(), {"x.csv"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "USERLOAD: cannot read x.csv: it does not exist\n");
  // Covers all the runs above: help, the usage errors and the missing input leave the directory as
  // empty as it was.
  EXPECT_EQ(support::list_dir(scratch.path()), std::vector<std::string>{});
}

// An input that is a directory and one the program may not read are each named with their
// reason, and nothing is written. As root, who may read anything, the program runs as the
// unprivileged user, who owns the directory but not the file.
TEST(UserloadCommandLine, InputsThatCannotBeReadSayWhy) {
  const LoadDir dir("alias\r\nSysop\r\n");
  dir.scratch.make_dir("sub.csv");
  const RunResult directory = dir.load({"sub.csv"});
  EXPECT_EQ(directory.exit_status, 1);
  EXPECT_EQ(directory.err, "USERLOAD: cannot read sub.csv: it is not a regular file (a directory)\n");
  EXPECT_TRUE(dir.old_files_kept());

  if (::geteuid() == 0) SKIP_UNDER_RUNNER("Wine runs only as the owner of its prefix, and root may read anything");
  support::RunOptions options = utc();
  if (::geteuid() == 0) {
    support::give_to_user(dir.scratch.path(), support::kUnprivilegedUser);
    options.run_as_user = support::kUnprivilegedUser;
    // Has to follow `give_to_user`, so that the file ends up owned by root while the directory
    // around it belongs to the unprivileged user.
    ASSERT_EQ(::chown(dir.scratch.file("users.csv").c_str(), 0, 0), 0);
  }
  ASSERT_EQ(::chmod(dir.scratch.file("users.csv").c_str(), 0), 0);
  // As with the unwritable directory, someone other than root may still be able to read a file of
  // mode 0. There is then nothing to test, and the case is skipped.
  if (::geteuid() != 0 && ::access(dir.scratch.file("users.csv").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "running as a user who may read anything";
  }
  // Passes `--no-passwords` by hand, as `load` would, because the run needs its own options for
  // the user it runs as.
  const RunResult unreadable =
      support::run_program("USERLOAD", dir.scratch.path(), {"--no-passwords", "users.csv"}, "", options);
  EXPECT_EQ(unreadable.exit_status, 1);
  EXPECT_EQ(unreadable.err, "USERLOAD: cannot read users.csv: Permission denied\n");
  EXPECT_TRUE(dir.old_files_kept());
}

// ---------------------------------------------------------------- a full base

// The load's cost grows with the rows: 9000 rows take about ten times the processor time of
// 900 (less, as starting the program is part of both), a load that grows with the square of the
// rows a hundred times. Processor time, not the wall clock, so that a machine busy with the rest
// of the suite (or a sanitizer build) does not change the ratio; the smaller load is the least of
// three runs.
constexpr double kGrowthAllowed = 40.0;

TEST(UserloadFullBase, NineThousandUsersLoadBackQuickly) {
  const support::ScratchDir scratch;
  ASSERT_TRUE(bench::write_source("DUNMARO", scratch.path(), 9000));
  scratch.make_dir("DODA/DATA/USER");
  const RunResult run = support::run_program("DUNMARO", scratch.path(), {"DODA"}, "\r", utc());
  ASSERT_EQ(run.exit_status, 0) << support::describe(run);
  const Base base = read_base(scratch.file("DODA/DATA/USER"));
  // 9000 records of 834 bytes, 7,506,000 in all. The exact size shows that the converter wrote
  // every user, without which the times below would be measured on fewer rows.
  ASSERT_EQ(base.user_dat.size(), 9000u * 834u);
  const RunResult dump = userdump(scratch.path(), {"--csv", "--passwords", "DODA"});
  ASSERT_EQ(dump.exit_status, 0);
  support::write_file(scratch.file("users.csv"), dump.out);
  // The first 900 rows (the header line and the rows of 900 records) as a file of their own.
  std::size_t small_end = 0;
  // Finds 901 line ends, the header's and those of 900 rows. The first search starts at 0 and each
  // later one just past the line end found before. Counting line ends is enough to count rows
  // because a text in the dump holds no control characters.
  for (int line = 0; line <= 900 && small_end != std::string::npos; ++line) {
    small_end = dump.out.find('\n', small_end == 0 ? 0 : small_end + 1);
  }
  ASSERT_NE(small_end, std::string::npos);
  // The + 1 keeps the last row's line end, so the small file is a complete CSV file like the large
  // one.
  support::write_file(scratch.file("small.csv"), dump.out.substr(0, small_end + 1));
  scratch.make_dir("SMALL/DATA/USER");
  double small_seconds = 0;
  for (int run_number = 0; run_number < 3; ++run_number) {
    // The three runs load into the same directory, each replacing the pair of the run before, and
    // the content is checked once after the last.
    const RunResult small = userload(scratch.path(), {"small.csv", "SMALL"});
    ASSERT_EQ(small.exit_status, 0) << support::describe(small);
    if (run_number == 0 || small.cpu_seconds < small_seconds) small_seconds = small.cpu_seconds;
  }
  // The first 900 records must equal the first 750,600 bytes of the full base, as a record's bytes
  // do not depend on how many users follow it.
  EXPECT_EQ(support::read_file(scratch.file("SMALL/DATA/USER/USER.DAT")), base.user_dat.substr(0, 900u * 834u));

  scratch.make_dir("OTHER/DATA/USER");
  const RunResult load = userload(scratch.path(), {"users.csv", "OTHER"});
  ASSERT_EQ(load.exit_status, 0) << support::describe(load);
  std::printf("USERLOAD of 9000 CSV rows (%zu bytes): %.3f s of processor time, of 900 rows %.3f s\n",
              dump.out.size(), load.cpu_seconds, small_seconds);
  // The floor of 0.001 s keeps a small load measured as zero from making the limit zero; the limit
  // is then 0.04 s. A ratio of 40 lies between the 10 of linear growth and the 100 of quadratic
  // growth, with room for noise on either side.
  EXPECT_LT(load.cpu_seconds, kGrowthAllowed * std::max(small_seconds, 0.001));
  const Base back = read_base(scratch.file("OTHER/DATA/USER"));
  // Compared as a bool, so a failure reports just that the files differ. EXPECT_EQ on the strings
  // would print megabytes of raw record bytes.
  EXPECT_TRUE(base.user_dat == back.user_dat);
  EXPECT_TRUE(base.name_dat == back.name_dat);
}

}  // namespace
