// WENDRIX end to end: SpitFire SFUSERS.DAT files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for
// byte. SpitFire texts carry a length byte, but the last-logon date is always the full 8
// characters of its room; every completed run ends with the reminder to change the sysop's
// password, and the defaults screen has a single line break after its title.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builders/spitfire.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::SpitfireUser;
using support::ExpectedUser;

// The same name selects the program to run in convert() and the expected screen texts in
// console(), so the two can't drift apart.
constexpr const char* kName = "WENDRIX";
// Bits that each expected user here starts from, whatever its source record holds; the option
// bytes add 0x80, 0x40 and 0x01 on top. None of those three overlaps the fixed bits, so OR-ing
// them in leaves both parts visible.
constexpr uint32_t kFixedMisc = 0x10 | 0x100 | 0x800 | 0x2000 | 0x10000 | 0x20000;
static_assert(kFixedMisc == 0x32910);

using Cfg = support::ConfigLines;

// Screen texts expected from this program, looked up by name; the run and screen checks compare
// against them.
const support::ConsoleProgram& console() {
  return support::console_of(kName);
}

// Builds the source file from the users, appends `tail` bytes of an unfinished record and runs the
// program on it in `dir`. The scratch directory belongs to the caller and has to be a fresh one
// wherever leftovers would matter. Only the field test passes a different source_name.
support::Conversion convert(const support::ScratchDir& dir, const std::vector<SpitfireUser>& users,
                            const Cfg& cfg, std::size_t tail = 0, const std::string& source_name = "SFUSERS.DAT") {
  return support::convert(kName, dir, source_name, fixtures::spitfire_users_file(users, tail), cfg);
}

// A user with only a name, level 0; every byte outside the fields is 'G', which a reader that
// strayed into the gaps would show.
SpitfireUser named(const std::string& name) {
  // Tests set further fields on the returned record or overwrite raw bytes through `patches`,
  // whose offsets count from the start of the record.
  SpitfireUser user;
  user.user_name = name;
  user.level = 0;
  user.gap_byte = 'G';
  return user;
}

// What named(name) becomes before the first-record rule: the empty last-logon room reads as
// the empty date text, a day of 1899 that has no 32-bit time.
ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
  // Starts from the values the configuration gives, so cfg must be the one the conversion runs
  // with. Alias and real name are both set because the single source name feeds both. Callers pass
  // the name as it should come out, already capitalised.
  ExpectedUser user = support::standard_user(cfg.expected());
  user.alias = name;
  user.real_name = name;
  user.misc = kFixedMisc;
  return user;
}

// Puts a plain user called Sysop in first place. The first converted record gets the system
// operator's treatment, so cases added behind it are compared without that treatment mixed in.
support::UserBatch<SpitfireUser> batch_after_sysop(const Cfg& cfg) {
  return support::batch_after_sysop(named("Sysop"), named_expected(cfg, "Sysop"), "Sysop");
}

// Converts the whole batch in one run and checks console and files together. cfg must be unchanged
// since the batch was filled, because the expected users were derived from it.
void convert_batch(const support::UserBatch<SpitfireUser>& batch, const Cfg& cfg) {
  support::ScratchDir dir;
  support::expect_batch_run(convert(dir, batch.users, cfg), console(), cfg.shown(), batch);
}

// Three users in one file, so a wrong record stride or a value carried over from the previous user
// shows up. Sysop sets only the first option, caller the second and third, newcomer none; newcomer
// also leaves birth date and counters unset to show that nothing leaks in from caller.
TEST(Wendrix, ConvertsEveryFieldOfEveryUser) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "abc";
  cfg.flag_set2 = "A";
  cfg.flag_set3 = "Q";
  cfg.exemptions = "T";
  cfg.restrictions = "X";
  cfg.option = "2";

  SpitfireUser sysop;
  sysop.user_name = "RUTH CALLOWAY";
  sysop.city = "mobile, AL";
  // Nine characters, one more than the output slot holds, so this covers both the change to
  // capitals and the cut.
  sysop.password = "magnolia7";
  sysop.last_on = "06/21/95";
  sysop.phone = "334-555-0177";
  sysop.birth_date = "02/14/60";
  // Above the highest level an ordinary user can get, but this is the first record, whose level
  // comes from the system operator rule and not from here.
  sysop.level = 250;
  sysop.uploads = 512;
  sysop.downloads = 77;
  sysop.upload_bytes = 48000000;
  sysop.download_bytes = 9100000;
  sysop.logons = 3021;
  sysop.first_on = "08/08/90";
  sysop.option1 = 1;
  sysop.counter = 150;

  SpitfireUser caller;
  caller.user_name = "jim beaumont";
  caller.city = "pensacola, fl";
  caller.password = "Redfish";
  caller.last_on = "06/19/95";
  caller.phone = "(850)555-0102";  // 13 characters: the room keeps 12, unchanged otherwise
  // Month and day without leading zeros: the birth date is copied as text and not parsed, so it
  // must come out in the same form.
  caller.birth_date = "9/9/69";
  caller.level = 40;
  caller.uploads = 14;
  caller.downloads = 201;
  caller.upload_bytes = 700000;
  caller.download_bytes = 12500000;
  caller.logons = 415;
  caller.first_on = "03/01/93";
  caller.option2 = 1;
  caller.option3 = 1;
  caller.counter = 12;
  caller.gap_byte = 0xff;

  SpitfireUser newcomer;
  newcomer.user_name = "LEE PARK";
  newcomer.city = "biloxi, ms";
  newcomer.password = "x";
  newcomer.last_on = "06/01/95";
  newcomer.phone = "555 0199";
  newcomer.first_on = "06/01/95";
  newcomer.level = 5;
  newcomer.logons = 1;

  // The lower-case spelling on disk.
  const support::Conversion out = convert(dir, {sysop, caller, newcomer}, cfg, 0, "sfusers.dat");
  // A fatal failure inside a helper only leaves the helper; the wrapper ends the test here, before
  // the files of a failed run are compared.
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, console(), cfg.shown(), 3));

  // The first record keeps the source password like every other.
  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = "Ruth Calloway";
  e0.real_name = "Ruth Calloway";
  e0.location = "Mobile, Al";
  e0.password = "MAGNOLIA7";  // the slot keeps MAGNOLIA
  e0.phone = "334-555-0177";
  e0.birth_date = "02/14/60";
  e0.last_on = support::utc_midnight32(1995, 6, 21);
  e0.first_on = support::utc_midnight32(1990, 8, 8);
  e0.logons = 3021;
  e0.uploads = 512;
  e0.downloads = 77;
  e0.upload_bytes = 48000000;
  e0.download_bytes = 9100000;
  e0.extra_number1 = 150;
  e0.misc = kFixedMisc | 0x80;
  // Applied after the other fields are filled in, as it turns the ordinary expected user into the
  // system operator's. That is why no level is set on e0, while e1 and e2 state theirs.
  support::make_sysop(e0);

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = "Jim Beaumont";
  e1.real_name = "Jim Beaumont";
  e1.location = "Pensacola, Fl";
  e1.password = "REDFISH";
  // The first 12 of 13 characters: "(850)555-0102" loses its final 2.
  e1.phone = "(850)555-010";
  e1.birth_date = "9/9/69";
  e1.last_on = support::utc_midnight32(1995, 6, 19);
  e1.first_on = support::utc_midnight32(1993, 3, 1);
  e1.logons = 415;
  e1.uploads = 14;
  e1.downloads = 201;
  e1.upload_bytes = 700000;
  e1.download_bytes = 12500000;
  e1.extra_number1 = 12;
  e1.level = 40;
  // option2 gives 0x40 and option3 gives 0x01; 0x80 stays clear because option1 is not set.
  e1.misc = kFixedMisc | 0x40 | 0x01;

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.alias = "Lee Park";
  e2.real_name = "Lee Park";
  e2.location = "Biloxi, Ms";
  e2.password = "X";
  e2.phone = "555 0199";
  e2.last_on = support::utc_midnight32(1995, 6, 1);
  e2.first_on = support::utc_midnight32(1995, 6, 1);
  e2.logons = 1;
  e2.level = 5;
  e2.misc = kFixedMisc;

  support::expect_output(out.files, {e0, e1, e2}, {"Ruth Calloway", "Jim Beaumont", "Lee Park"});
}

struct OptionCase {
  const char* what;
  support::BytePatches bytes;  // record offsets
  // Bits expected on top of kFixedMisc; 0 means the patched bytes must have no effect.
  uint32_t misc_added;
};

// Any nonzero value switches an option on, not just 1: 255, 0x80, 2 and 3 all count. The combined
// cases add up bit by bit, 0x80 | 0x01 = 0x81 and 0x80 | 0x40 | 0x01 = 0xc1. The last two cases
// set the neighbouring bytes to catch a reader that is off by one.
TEST(Wendrix, OptionBytesFollowTheBitTable) {
  const std::vector<OptionCase> cases = {
      {"every option byte 0", {}, 0},
      {"byte 266 = 1", {{266, 1}}, 0x80},
      {"byte 266 = 255", {{266, 255}}, 0x80},
      {"byte 267 = 1", {{267, 1}}, 0x40},
      {"byte 267 = 0x80", {{267, 0x80}}, 0x40},
      {"byte 268 = 1", {{268, 1}}, 0x01},
      {"byte 268 = 255", {{268, 255}}, 0x01},
      {"bytes 266 and 268", {{266, 2}, {268, 3}}, 0x81},
      {"all three", {{266, 1}, {267, 1}, {268, 1}}, 0xc1},
      {"byte 265 before the options", {{265, 1}}, 0},
      {"bytes 269 to 276 after them", support::byte_run(269, 276, 0xff), 0},
  };
  Cfg cfg;
  support::UserBatch<SpitfireUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Case " + std::to_string(k);
    SpitfireUser user = named(name);
    // Clears the 'G' filler that named() puts in, so an unexpected bit can be traced to the
    // patched byte and not to the gaps.
    user.gap_byte = 0;
    user.patches = cases[k].bytes;
    ExpectedUser e = named_expected(cfg, name);
    e.misc |= cases[k].misc_added;
    batch.add(user, e, name, cases[k].what);
  }
  convert_batch(batch, cfg);
}

// Each text is a length byte followed by a room of fixed size. Patches overwrite the length byte
// after the text has been stored, which makes length and contents disagree.
TEST(Wendrix, TextsTakeAsManyCharactersAsTheirLengthByteSays) {
  Cfg cfg;
  support::UserBatch<SpitfireUser> batch = batch_after_sysop(cfg);
  // The expected alias doubles as the NAME.DAT text, so a name that is cut or capitalised has to
  // come out alike in both files.
  auto add = [&](const char* what, SpitfireUser user, ExpectedUser e) {
    batch.add(user, e, e.alias, what);
  };
  {
    SpitfireUser u = named("bobby tables");
    u.patches = {{0, 5}};  // "bobby", then the rest of the room
    ExpectedUser e = named_expected(cfg, "Bobby");
    add("a user name of length 5 in a longer room", u, e);
  }
  {
    SpitfireUser u = named("Zero Length");
    u.city = "hidden city";
    u.password = "hidden";
    u.phone = "555-1234";
    u.birth_date = "01/01/60";
    u.first_on = "01/01/90";
    // Length bytes of city, password, telephone, birth date and first logon, in that order. Their
    // rooms still hold text, so a reader that ignored the zero would bring it out. The last-logon
    // length at 77 is missing here because that field does not obey it.
    u.patches = {{31, 0}, {62, 0}, {92, 0}, {105, 0}, {143, 0}};
    ExpectedUser e = named_expected(cfg, "Zero Length");
    add("length byte 0: every text empty", u, e);
  }
  {
    const std::string room30 = "abcdefghij klmnopqrst uvwxyzab";  // 30 characters
    SpitfireUser u = named(room30);
    u.city = room30;
    u.password = "abcdefghijklmn";  // 14: the slot keeps 8
    // The name's length byte at 0 and its 30 characters end just before the city at 31; the city's
    // 30 end before the password at 62, whose 14 end before offset 77. Reading 99, 200 or 255
    // characters would therefore run into the following fields.
    u.patches = {{0, 99}, {31, 200}, {62, 255}};  // beyond the capacity; the next field follows
    ExpectedUser e = named_expected(cfg, "Abcdefghij Klmnopqrst Uvwxyzab");
    e.location = "Abcdefghij Klmnopqrst Uvwxyzab";
    e.password = "ABCDEFGHIJKLMN";
    add("length bytes beyond the capacity stop at the room's end", u, e);
  }
  {
    SpitfireUser u = named("Long Phone");
    u.phone = "+1 (334) 555-0177";  // the room holds "+1 (334) 555"
    u.birth_date = "Feb 14th 1960";  // the room holds "Feb 14th"
    ExpectedUser e = named_expected(cfg, "Long Phone");
    e.phone = "+1 (334) 555";
    e.birth_date = "Feb 14th";
    add("telephone and birth date unchanged, cut at their rooms", u, e);
  }
  {
    // Blanks at the end count towards the length, so they must survive in alias, real name and
    // NAME.DAT alike.
    SpitfireUser u = named("Trailing  ");
    u.city = "  two  spaces  ";
    ExpectedUser e = named_expected(cfg, "Trailing  ");
    e.location = "  Two  Spaces  ";
    add("blanks kept", u, e);
  }
  convert_batch(batch, cfg);
}

struct LastOnCase {
  const char* what;
  std::string room;  // the 8 characters stored in the room
  uint8_t length;    // the length byte at 77
  int32_t time;
};

// The date is read from its full 8-character room whatever the byte at 77 says: with length 2,
// "02/29/92" would otherwise shrink to "02". Two-digit years belong to the 1900s, so "01/01/05" is
// 1905, a negative time that still fits 32 bits. "01/02/70" gives 86400, which can't be mistaken
// for the 0 of a date without a time.
TEST(Wendrix, LastLogonDateIgnoresItsLengthByte) {
  const std::vector<LastOnCase> cases = {
      {"length 8", "06/15/93", 8, support::utc_midnight32(1993, 6, 15)},
      {"length 0", "06/15/93", 0, support::utc_midnight32(1993, 6, 15)},
      {"length 2", "02/29/92", 2, support::utc_midnight32(1992, 2, 29)},
      {"length 255", "12/31/99", 255, support::utc_midnight32(1999, 12, 31)},
      {"empty date", "00/00/00", 8, 0},
      {"empty date, length 0", "00/00/00", 0, 0},
      {"before 1970", "01/01/05", 8, support::utc_midnight32(1905, 1, 1)},
      {"the Epoch's second day", "01/02/70", 8, 86400},
  };
  Cfg cfg;
  support::UserBatch<SpitfireUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Last " + std::to_string(k);
    SpitfireUser user = named(name);
    user.last_on = cases[k].room;
    user.patches = {{77, cases[k].length}};
    ExpectedUser e = named_expected(cfg, name);
    e.last_on = cases[k].time;
    batch.add(user, e, name, cases[k].what);
  }
  convert_batch(batch, cfg);
}

// Unlike the last logon, this date obeys its length byte at 143. The same "06/15/93" gives a real
// time at full length and 0 once the byte cuts off the year or the whole text.
TEST(Wendrix, FirstLogonDateTakesItsLengthByte) {
  struct Case {
    const char* what;
    std::string text;
    support::BytePatches bytes;
    int32_t time;
  };
  const std::vector<Case> cases = {
      {"a date", "06/15/93", {}, support::utc_midnight32(1993, 6, 15)},
      {"the empty date", "00/00/00", {}, 0},
      // Five characters "06/15": no year digits, so 1900, which has no 32-bit time.
      {"length 5", "06/15/93", {{143, 5}}, 0},
      {"length 0: the empty text, a day of 1899", "06/15/93", {{143, 0}}, 0},
  };
  Cfg cfg;
  support::UserBatch<SpitfireUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "First " + std::to_string(k);
    SpitfireUser user = named(name);
    user.first_on = cases[k].text;
    user.patches = cases[k].bytes;
    ExpectedUser e = named_expected(cfg, name);
    e.first_on = cases[k].time;
    batch.add(user, e, name, cases[k].what);
  }
  convert_batch(batch, cfg);
}

TEST(Wendrix, InactiveAndUndatedUsersAreLeftOut) {
  support::ScratchDir dir;
  // Switches on the limit on days since the last logon, without which no user would be left out
  // for inactivity.
  const Cfg cfg = support::with_recent_limit(Cfg{});
  // The first user is passed over, so the second becomes the system operator's record. The
  // second has length byte 0 on its date, which is still read.
  std::vector<SpitfireUser> users =
      support::dated_users(support::recent_pair_users(true), named, &SpitfireUser::last_on);
  // If the zero length were obeyed, the date would read as empty and this user would be dropped as
  // undated, leaving the next one to become the system operator's record.
  users[1].patches = {{77, 0}};
  support::expect_only_the_recent_pair(convert(dir, users, cfg), console(), cfg,
                                       named_expected(cfg, "Recent One"), named_expected(cfg, "Recent Two"));
}

TEST(Wendrix, SecurityLevelAndTheLevelRule) {
  // Signed 16-bit source levels around the limit of 89, with a negative one and the largest
  // possible. The 7 comes first and so lands on the system operator's record, which is expected at
  // 99 in each case below.
  const std::vector<int16_t> levels = {7, 200, 0, 89, 90, 12, -5, 32767};
  // Columns: label, configured main level, source levels, expected levels. Main level 0 takes the
  // source level and caps it at 89, so 200 and 90 become 89 while -5 passes unchanged. Any other
  // main level replaces the source level and is capped too: 20 gives 20, 90 gives 89.
  const std::vector<support::LevelRuleCase<int16_t>> cases = {
      {"0", 0, levels, {99, 89, 0, 89, 89, 12, -5, 89}},
      {"20", 20, levels, {99, 20, 20, 20, 20, 20, 20, 20}},
      {"90", 90, levels, {99, 89, 89, 89, 89, 89, 89, 89}},
  };
  support::expect_level_rule<SpitfireUser>(
      console(), Cfg{}, cases, "Level ", named, named_expected,
      [](const support::ScratchDir& dir, const std::vector<SpitfireUser>& users, const Cfg& cfg) {
        // The lambda supplies convert()'s two default arguments, which are lost when a function is
        // passed as a value.
        return convert(dir, users, cfg);
      });
}

// Upload and download counts come out as signed 32-bit numbers, byte totals and the extra counter
// as unsigned ones: 0xffffffff is -1 as an upload count but 4294967295 as upload bytes. Both logon
// counts exceed 32767, so a signed 16-bit reading would turn them negative.
TEST(Wendrix, CountersAreTakenAsStored) {
  Cfg cfg;
  support::UserBatch<SpitfireUser> batch = batch_after_sysop(cfg);
  {
    SpitfireUser u = named("Big Counts");
    u.logons = 40000;
    u.uploads = 123456;  // the slot keeps 5 characters
    u.downloads = 0x80000000u;  // 2^31: the signed count -2147483648
    u.upload_bytes = 0xffffffffu;
    u.download_bytes = 4194304u * 1024u + 5u;  // no scaling, no wrap
    u.counter = 0xffffffffu;
    ExpectedUser e = named_expected(cfg, "Big Counts");
    e.logons = 40000;
    e.uploads = 123456;
    e.downloads = -2147483648LL;
    e.upload_bytes = 0xffffffffu;
    e.download_bytes = 5;
    e.extra_number1 = 0xffffffffu;
    batch.add(u, e, "Big Counts", "counters at their limits");
  }
  {
    SpitfireUser u = named("Plain Counts");
    u.logons = 65535;
    u.uploads = 0xffffffffu;  // -1
    u.downloads = 99999;
    u.upload_bytes = 1;
    u.download_bytes = 1234567890;
    u.counter = 1234567890;
    ExpectedUser e = named_expected(cfg, "Plain Counts");
    e.logons = 65535;
    e.uploads = -1;
    e.downloads = 99999;
    e.upload_bytes = 1;
    e.download_bytes = 1234567890;
    e.extra_number1 = 1234567890;
    batch.add(u, e, "Plain Counts", "ten-digit counters");
  }
  convert_batch(batch, cfg);
}

// The expected count is spelled out and not taken from users.size(), so each row states what the
// screen must show.
struct CountCase {
  const char* what;
  std::vector<SpitfireUser> users;
  std::size_t tail;  // bytes of an incomplete record after them
  int64_t count;
};

TEST(Wendrix, CountsWholeRecordsAndRemindsAfterAnEmptyRun) {
  const std::vector<CountCase> cases = {
      {"an empty file", {}, 0, 0},
      {"one byte short of a record", {}, 314, 0},
      {"a partial record at the end", {named("First"), named("Second")}, 100, 2},
      {"one byte short of a third user", {named("First"), named("Second")}, 314, 2},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    Cfg cfg;
    support::write_file(dir.file("USER.DAT"), std::string(834 * 3, 'U'));
    support::write_file(dir.file("NAME.DAT"), std::string(27 * 3, 'N'));
    const support::Conversion out = convert(dir, c.users, cfg, c.tail);
    // A run that takes no user replaces nothing and ends with status 1.
    ASSERT_EQ(out.run.exit_status, c.users.empty() ? 1 : 0) << support::describe(out.run);
    // The reminder ends every completed run, the empty ones included.
    EXPECT_TRUE(support::bytes_equal(support::full_run(console(), cfg.shown(), c.count, 0, false), out.run.out));
    if (c.users.empty()) {
      // No user taken: the old pair stays as it was.
      EXPECT_EQ(out.files.user_dat, std::string(834 * 3, 'U')) << "USER.DAT replaced";
      EXPECT_EQ(out.files.name_dat, std::string(27 * 3, 'N')) << "NAME.DAT replaced";
      continue;
    }
    std::vector<ExpectedUser> expected;
    std::vector<std::string> names;
    for (const SpitfireUser& user : c.users) {
      expected.push_back(named_expected(cfg, user.user_name));
      names.push_back(user.user_name);
    }
    support::make_sysop(expected[0]);
    support::expect_output(out.files, expected, names);
  }
}

TEST(Wendrix, DefaultsScreenHasOneLineBreakAfterTheTitle) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.days = "30";
  cfg.main_level = "0";
  cfg.flag_set2 = "xyz";
  const support::Conversion out = convert(dir, {named("Only One")}, cfg);
  // Its one user was last on long before the 30 days: nothing is taken.
  ASSERT_EQ(out.run.exit_status, 1) << support::describe(out.run);
  const std::string head =
      "\r\nSpitFire 2.xx, 3.xx to Raradedede User Converter\r\nDefaults from WENDRIX.CFG file: \r\n\r\n"
      "    Users to Import     : Those active within the last 30 days\r\n"
      "    Default Main Level  : Use SpitFire Level\r\n";
  EXPECT_EQ(out.run.out.substr(0, head.size()), head);
  // The progress screen keeps the empty line under the title.
  EXPECT_NE(out.run.out.find("\r\nSpitFire 2.xx, 3.xx to Raradedede User Converter\r\n\r\n0001 users to convert.\r\n"),
            std::string::npos);
}

// The user file is supplied and complete, so the absent configuration is the only reason for the
// run to stop.
TEST(Wendrix, MissingConfigurationEndsTheRunWithoutTheReminder) {
  support::ScratchDir dir;
  support::expect_missing_config_run(console(), dir, "SFUSERS.DAT", fixtures::spitfire_users_file({named("Someone")}));
}

// Here the configuration exists, so the defaults from cfg.shown() still appear before the run
// stops for lack of a user file.
TEST(Wendrix, MissingUserFileEndsTheRunWithoutTheReminder) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "E";
  support::expect_missing_source_run(console(), dir, cfg, cfg.shown(), "SFUSERS.DAT");
}

TEST(Wendrix, WritesUnderTheGivenPathAndStillReminds) {
  support::ScratchDir dir;
  Cfg cfg;
  // Declared outside the assertion because the macro runs its statement in an inner scope, and the
  // output is needed after it.
  support::RunResult run;
  ASSERT_NO_FATAL_FAILURE(run = support::expect_run_under_doda(
      console(), dir, "SFUSERS.DAT", fixtures::spitfire_users_file({named("Only One")}), cfg, "DODA\\",
      named_expected(cfg, "Only One")));
  // With a path given, the reminder follows the completion line directly; the hint to copy the
  // files is absent because they are already in place.
  EXPECT_TRUE(run.out.ends_with(
      "\r\n\r\nProgram Complete!\r\n\r\nREMEMBER: Edit your Sysop account password in the Raradedede user editor!"));
}

// Without a path the files stay in the working directory, so the copy hint comes between the
// completion line and the reminder. Matching the end of the output also proves that nothing is
// printed after the reminder.
TEST(Wendrix, ReminderFollowsTheCopyHint) {
  support::ScratchDir dir;
  Cfg cfg;
  const support::Conversion out = convert(dir, {named("Only One")}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  EXPECT_TRUE(out.run.out.ends_with(
      "\r\n\r\nProgram Complete!"
      "\r\n\r\n    You will now need to copy the USER.DAT and the NAME.DAT files that have\r\n"
      "been created into your DODA\\DATA\\USER subdirectory."
      "\r\n\r\nREMEMBER: Edit your Sysop account password in the Raradedede user editor!"));
}

}  // namespace
