// JORVANE end to end: RoboBoard 1.xx ROBOUSR1.DAT and ROBOUSR2.DAT made by the fixture builder,
// converted in a scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console
// compared byte for byte. User i is record i + 1 of both files; NAME.DAT holds the real name.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture_builders/roboboard.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/phone_cases.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::RoboUser;
using support::ExpectedUser;
using support::letters;

using Cfg = support::ConfigLines;

// Misc value expected in each converted user here, with or without a second file: no source field
// of these tests changes it. zero_user() sets it, and the test without ROBOUSR2.DAT sets it by
// hand, since it does not start from zero_user().
constexpr uint32_t kFixedMisc = 0x36916;

const support::ConsoleProgram& jorvane() {
  return support::console_of("JORVANE");
}

// Writes both files under the given spellings and JORVANE.CFG, runs the program with Enter.
support::Conversion convert(const support::ScratchDir& dir, const std::vector<uint8_t>& names,
                            const std::vector<uint8_t>& details, const Cfg& cfg,
                            const std::string& names_file = "ROBOUSR1.DAT",
                            const std::string& details_file = "ROBOUSR2.DAT") {
  // The second file must be on disk before support::convert(), which writes the first file and the
  // configuration and then runs the program. Written afterwards, it would come too late and the
  // run would be one without ROBOUSR2.DAT.
  support::write_file(dir.file(details_file), details);
  return support::convert("JORVANE", dir, names_file, names, cfg);
}

// Builds both files from one list, so that a user's names and details land in records of the same
// number. Tests that need the files to disagree (a cut, longer or missing second file) call the
// byte overload or support::convert() instead.
support::Conversion convert(const support::ScratchDir& dir, const std::vector<RoboUser>& users,
                            const Cfg& cfg) {
  return convert(dir, fixtures::robousr1_file(users), fixtures::robousr2_file(users), cfg);
}

// A user with only the two names (the same text), every other field 0 or empty.
RoboUser named(const std::string& name) {
  // The test relies on RoboUser's own defaults for everything but the names, and changes just the
  // field it is about.
  RoboUser user;
  user.real_name = name;
  user.user_name = name;
  return user;
}

// A converted user whose second record holds zero bytes: sex 0x00, the fixed misc bits, and the
// four option letters cleared from the defaults.
ExpectedUser zero_user(const Cfg& cfg) {
  // The letters must be cleared after standard_user() has put in the configured ones. The masks
  // touch P, D, T and C alone, so with exemptions "PDTX" and restrictions "CY" the letters X and Y
  // remain.
  ExpectedUser user = support::standard_user(cfg.expected());
  user.sex = 0x00;
  user.misc = kFixedMisc;
  user.exemptions &= ~letters("PDT");
  user.restrictions &= ~letters("C");
  return user;
}

// The name is given as the converter writes it, not as the source spells it: a user made by
// named("FIRST") is expected as "First".
ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
  ExpectedUser user = zero_user(cfg);
  user.alias = name;
  user.real_name = name;
  return user;
}

// One user per case after a plain first user, who becomes the system operator's record.
support::UserBatch<RoboUser> batch_after_sysop(const Cfg& cfg) {
  // The plain first user takes the system operator's record, whose level and letters do not follow
  // the source. The cases added behind it are therefore all ordinary records.
  return support::batch_after_sysop(named("Sysop"), named_expected(cfg, "Sysop"), "Sysop");
}

// Three users in one run. Each carries ordinary values in some fields and an edge in others, so
// that a field read from the wrong offset or the neighbouring record shows up as a difference.
TEST(Jorvane, ConvertsEveryFieldOfBothFilesAfterRecordZero) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "abc";
  cfg.flag_set3 = "Q";
  // P and C are letters a source byte can clear, X and Y are letters no source byte reaches. D and
  // T are left out, so a user who ends with T can have it only from the source.
  cfg.exemptions = "PX";
  cfg.restrictions = "CY";
  cfg.option = "4";

  RoboUser u0;
  u0.real_name = "gORDON mcbride";
  u0.user_name = "THE ROBOT";
  u0.password = "gears";
  u0.phone1 = "212-555-1234";
  // Seven digits without an area code are completed with 000, which gives "000-555-1234" in the
  // comment field.
  u0.phone2 = "555-1234";
  u0.city = "NEW YORK";
  u0.last_year = 1993;
  u0.last_month = 7;
  u0.last_day = 4;
  u0.logons = 65535;
  u0.level = 255;
  u0.birth_date = "03/09/58";
  u0.uploads = 410;
  u0.downloads = 96;
  // Read as text in the order year, month, day: 94, 03, 15 is 15 March 1994.
  u0.expiry = 940315;
  u0.exempt_d = 1;
  u0.address = "1 QUEEN STREET WEST";
  // Lower case on purpose: the postal code is copied as it stands, while the address beside it has
  // its words capitalized.
  u0.postal_code = "m5h 2n2";

  // A user name beyond 25 characters, a password beyond 8, a year of 2001 and a seven-digit
  // expiry number, whose first six characters count.
  RoboUser u1;
  u1.real_name = "susan o'neil";
  u1.user_name = "the very long user name of susan";
  u1.password = "modem1996";
  u1.phone1 = "(905)555-0177";  // ten digits among the first 12 bytes: (905)555-017 has nine
  u1.phone2 = "9055550177";
  u1.city = "mississauga";
  u1.last_year = 2001;
  u1.last_month = 12;
  u1.last_day = 31;
  u1.logons = 143;
  // Above the highest level the converter stores: 200 becomes 89.
  u1.level = 200;
  u1.birth_date = "12/01/70";
  u1.uploads = 65535;
  u1.downloads = 301;
  // The first six characters are 961231, which gives 31 December 1996; the last 0 is dropped.
  u1.expiry = 9612310;
  // The values 1 and 255 both count as set. P was a default and stays, T is added, and D is
  // absent, so with the default X the result is PTX.
  u1.exempt_p = 1;
  u1.exempt_t = 255;
  u1.restrict_c = 1;
  u1.address = "77 lakeshore  blvd";
  u1.postal_code = "L5G 1E1";

  // An expiry number of five characters is no date; option bytes 0 clear P and C.
  RoboUser u2 = named("TIM HORTON");
  // Replaces the text named() put in both fields, so that alias and real name can be told apart:
  // the alias comes from user_name, the real name from real_name.
  u2.user_name = "DONUT";
  u2.last_year = 1995;
  u2.last_month = 5;
  u2.last_day = 30;
  u2.level = 12;
  u2.expiry = 99999;

  const support::Conversion out = convert(dir, {u0, u1, u2}, cfg);
  // A fatal failure inside a helper leaves only the helper. The macro ends the test as well, so
  // that the files are not compared after a run that already went wrong.
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, jorvane(), cfg.shown(), 3));

  // No level and no letters are set for this user, although the source holds level 255 and
  // exempt_d 1. As the first record it gets those from make_sysop(), which is called after the
  // other fields are filled in.
  ExpectedUser e0 = zero_user(cfg);
  e0.alias = "The Robot";
  // Each word gets a capital and the rest goes to lower case, so "gORDON" becomes "Gordon". Only a
  // blank starts a new word: the apostrophe in "Susan O'neil" does not.
  e0.real_name = "Gordon Mcbride";
  e0.password = "GEARS";
  e0.phone = "212-555-1234";
  // The second telephone number has no field of its own in the output and goes into the comment.
  e0.comment = "000-555-1234";
  e0.location = "New York";
  e0.last_on = support::utc_midnight32(1993, 7, 4);
  e0.logons = 65535;
  e0.birth_date = "03/09/58";
  e0.uploads = 410;
  e0.downloads = 96;
  e0.expire = support::utc_midnight32(1994, 3, 15);
  e0.address = "1 Queen Street West";
  e0.zipcode = "m5h 2n2";
  support::make_sysop(e0);

  ExpectedUser e1 = zero_user(cfg);
  // All 32 characters are kept, while the password below is cut to its first eight.
  e1.alias = "The Very Long User Name Of Susan";
  e1.real_name = "Susan O'neil";
  e1.password = "MODEM199";
  e1.phone = "";
  e1.comment = "905-555-0177";
  e1.location = "Mississauga";
  e1.last_on = support::utc_midnight32(2001, 12, 31);
  e1.logons = 143;
  e1.level = 89;
  e1.birth_date = "12/01/70";
  e1.uploads = 65535;
  e1.downloads = 301;
  e1.expire = support::utc_midnight32(1996, 12, 31);
  e1.exemptions = letters("PTX");
  e1.restrictions = letters("CY");
  // The two blanks in a row are kept; capitalizing does not tidy the text.
  e1.address = "77 Lakeshore  Blvd";
  e1.zipcode = "L5G 1E1";

  // Starts with an empty name because alias and real name differ here. The expiry is left at its
  // standard value, since 99999 gives no date.
  ExpectedUser e2 = named_expected(cfg, "");
  e2.alias = "Donut";
  e2.real_name = "Tim Horton";
  e2.last_on = support::utc_midnight32(1995, 5, 30);
  e2.level = 12;
  e2.exemptions = letters("X");
  e2.restrictions = letters("Y");

  support::expect_output(out.files, {e0, e1, e2}, {"Gordon Mcbride", "Susan O'neil", "Tim Horton"});
  // The sex byte is 0x00 in every record, the first included.
  ASSERT_TRUE(out.files.user_dat.has_value());
  // Reads the raw byte at offset 537 of each record, independent of how expect_output() compares
  // records. The check before the loop is needed because an absent file must not be dereferenced.
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(out.files.user_dat->at(k * support::kUserDatRecordSize + 537), '\0') << k;
  }
}

// One configured main level and its two effects: the value the console shows after checking it,
// and the value written to the second user.
struct LevelCase {
  const char* what;
  std::string level_line;
  int64_t shown;
  int64_t stored;  // for a source level byte of 200, every record but the first
};

// A main level of 0 means that the source level is used, cut to 89. Any other value replaces the
// source level for each user after the first and is itself cut first: 95 is shown and stored as
// 89.
TEST(Jorvane, LevelByteFollowsTheLevelRule) {
  const std::vector<LevelCase> cases = {
      {"RoboBoard level 200 is stored as 89", "0", 0, 89},
      {"default main level 20 for every user but the first", "20", 20, 20},
      {"default main level 95 is checked to 89", "95", 89, 89},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own run and directory, because the main level belongs to the
    // configuration and holds for the whole run.
    support::ScratchDir dir;
    Cfg cfg;
    cfg.main_level = c.level_line;
    // Has the same source level as the second user, yet no level is expected from it: the first
    // record is the system operator's and does not follow this rule.
    RoboUser first = named("FIRST");
    first.level = 200;
    RoboUser second = named("SECOND");
    second.level = 200;

    const support::Conversion out = convert(dir, {first, second}, cfg);
    EXPECT_TRUE(support::bytes_equal(support::full_run(jorvane(), cfg.shown(c.shown), 2, 0, false),
                                     out.run.out));
    ExpectedUser e0 = named_expected(cfg, "First");
    support::make_sysop(e0);
    ExpectedUser e1 = named_expected(cfg, "Second");
    e1.level = c.stored;
    support::expect_output(out.files, {e0, e1}, {"First", "Second"});
  }
}

// One set of raw bytes laid over a user's second record, and the letters that must remain
// afterwards.
struct OptionCase {
  const char* what;
  support::BytePatches bytes;  // offsets of ROBOUSR2.DAT's record
  const char* exemptions;      // with defaults P, D, T and X
  const char* restrictions;    // with defaults C and Y
};

// Any value but zero counts as set, hence 1, 7 and 255. All four letters are defaults here, so a
// set byte shows as a letter kept: byte 329 set keeps P while D and T go, which leaves PX. That a
// byte can also add a letter is shown by T of the second user in the test of every field.
TEST(Jorvane, OptionBytesSetOrClearTheirLetters) {
  const std::vector<OptionCase> cases = {
      {"every option byte 0 clears P, D, T and C", {}, "X", "Y"},
      {"byte 329 sets P", {{329, 1}}, "PX", "Y"},
      {"byte 329 = 255 sets P", {{329, 255}}, "PX", "Y"},
      {"byte 334 sets D", {{334, 1}}, "DX", "Y"},
      {"byte 335 sets restriction C", {{335, 1}}, "X", "CY"},
      {"byte 336 sets T", {{336, 7}}, "TX", "Y"},
      {"bytes 328, 330 to 333 and 337 to 339 are not read",
       {{328, 1}, {330, 1}, {331, 1}, {332, 1}, {333, 1}, {337, 1}, {338, 1}, {339, 1}}, "X", "Y"},
      {"all four bytes", {{329, 1}, {334, 1}, {335, 1}, {336, 1}}, "DPTX", "CY"},
  };
  // The configuration is the same for all cases, so they share one run, one user per case; the
  // number in the name tells which case a differing record belongs to.
  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "PDTX";
  cfg.restrictions = "CY";
  support::UserBatch<RoboUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Case " + std::to_string(k);
    RoboUser user = named(name);
    // Raw offsets are used so that the bytes between the option bytes can be set too; they must
    // have no effect.
    user.details_patches = cases[k].bytes;
    ExpectedUser e = named_expected(cfg, name);
    e.exemptions = letters(cases[k].exemptions);
    e.restrictions = letters(cases[k].restrictions);
    batch.add(user, e, name, cases[k].what);
  }
  support::expect_batch_written(convert(dir, batch.users, cfg), batch);
}

// Ten digits are written as 3-3-4, seven get 000 in front, and the other counts listed here give
// an empty number. Only the first 12 characters are looked at: "1-212-5551234" is cut to
// "1-212-555123", whose ten digits give 121-255-5123.
TEST(Jorvane, TelephoneNumbersAreFormattedFromTheirFirst12Characters) {
  // 15 is the room of a telephone field: the two fields start 16 bytes apart, at 37 and 53, each
  // with a length byte and then its characters.
  std::vector<support::PhoneScanCase> cases = support::phone_scan_cases(15);
  // The last case must stay last, because the loop below recognizes it by its position and adds
  // the bytes behind its text. New cases belong before it.
  cases.insert(cases.end(), {
      {"ten digits alone", "2125551234", "212-555-1234"},
      {"ten digits with hyphens", "212-555-1234", "212-555-1234"},
      {"nine digits among the first 12 of 13", "(212)555-1234", ""},
      {"eight digits", "555-12345", ""},
      {"eleven digits alone", "12125551234", ""},
      {"ten digits among the first 12 of 13", "1-212-5551234", "121-255-5123"},
      // The room behind the text's end does not count (the last case: see below).
      {"seven digits, a longer number behind them in the room", "5551234", "000-555-1234"},
  });
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<RoboUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "Phone " + std::to_string(k);
    RoboUser user = named(name);
    // The same text goes into both fields, so each case checks the phone and the comment by the
    // same rule.
    user.phone1 = cases[k].text;
    user.phone2 = cases[k].text;
    if (k + 1 == cases.size()) {
      // Both rooms hold "5551234" and then the rest of an older "5551234999".
      for (std::size_t at : {37u, 53u}) {
        // The length byte is at the field's start and the seven digits fill the next seven bytes,
        // so the first free byte is at + 8. A reader that ignored the length would find ten
        // digits, 5551234999, instead of seven.
        for (std::size_t d = 0; d < 3; ++d) user.details_patches.emplace_back(at + 8 + d, '9');
      }
    }
    ExpectedUser e = named_expected(cfg, name);
    e.phone = cases[k].expected;
    e.comment = cases[k].expected;
    batch.add(user, e, name, cases[k].what);
  }
  support::expect_batch_written(convert(dir, batch.users, cfg), batch);
}

// The three numbers give last_on and the expiry number gives expire, both in seconds since 1970. A
// 0 means that no date was found.
struct DateCase {
  const char* what;
  uint16_t year, month, day;
  int32_t expiry;
  int32_t last_on;
  int32_t expire;
};

// The two dates of a case are independent of each other. 2 January 1970 is expected as 86400, the
// first midnight that differs from the 0 of no date, and an expiry in 1909 is a negative time that
// still fits 32 bits.
TEST(Jorvane, DatesFromThreeNumbersAndFromTheExpiryNumber) {
  const std::vector<DateCase> cases = {
      {"1993-07-04, expiry 940315", 1993, 7, 4, 940315, support::utc_midnight32(1993, 7, 4),
       support::utc_midnight32(1994, 3, 15)},
      {"year 2001 is written 101", 2001, 7, 4, 991231, support::utc_midnight32(2001, 7, 4),
       support::utc_midnight32(1999, 12, 31)},
      {"year 1970, leap day expiry", 1970, 1, 2, 920229, 86400, support::utc_midnight32(1992, 2, 29)},
      {"zero date and zero expiry", 0, 0, 0, 0, 0, 0},
      // 100000 gives 00/00/10: day 0 of month 0 is the last day of 1909.
      {"month and day 0 of 1900: 00/00/00", 1900, 0, 0, 100000, 0,
       support::utc_midnight32(1909, 12, 31)},
      {"seven digits: the first six count", 1995, 1, 31, 9803150, support::utc_midnight32(1995, 1, 31),
       support::utc_midnight32(1998, 3, 15)},
      {"five digits are no date", 1995, 2, 1, 10101, support::utc_midnight32(1995, 2, 1), 0},
      {"minus and five digits are no date either", 1995, 2, 1, -1010, support::utc_midnight32(1995, 2, 1), 0},
      {"before 13 December 1901 there is no 32-bit time", 1901, 1, 1, 10101, 0, 0},
      {"year 65535 has no 32-bit time", 65535, 1, 1, 0, 0, 0},
  };
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<RoboUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const DateCase& c = cases[k];
    const std::string name = "Date " + std::to_string(k);
    RoboUser user = named(name);
    user.last_year = c.year;
    user.last_month = c.month;
    user.last_day = c.day;
    user.expiry = c.expiry;
    ExpectedUser e = named_expected(cfg, name);
    e.last_on = c.last_on;
    e.expire = c.expire;
    batch.add(user, e, name, c.what);
  }
  support::expect_batch_written(convert(dir, batch.users, cfg), batch);
}

// Each text fills its room exactly and its length byte then claims more, in part by just one (37
// for 36, 16 for 15, 9 for 8). The output must end at the room; reading on would bring in bytes of
// the next field.
TEST(Jorvane, LengthBytesBeyondTheCapacityStopAtTheRoom) {
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<RoboUser> batch = batch_after_sysop(cfg);
  RoboUser user;
  user.real_name = std::string(36, 'r');
  user.user_name = std::string(36, 'u');
  user.city = std::string(15, 'c');
  user.postal_code = std::string(9, 'z');
  user.birth_date = "01/02/03";
  // Offsets of the length bytes of real name and user name, each with room for 36 characters. The
  // next line does the same for city, birth date and postal code in the second file.
  user.names_patches = {{0, 200}, {37, 37}};
  user.details_patches = {{69, 16}, {101, 9}, {367, 255}};
  ExpectedUser e = named_expected(cfg, "");
  e.real_name = "R" + std::string(35, 'r');
  e.alias = "U" + std::string(35, 'u');
  e.location = "C" + std::string(14, 'c');
  e.birth_date = "01/02/03";
  e.zipcode = std::string(9, 'z');
  batch.add(user, e, e.real_name, "length bytes 200, 37, 16, 9 and 255");
  support::expect_batch_written(convert(dir, batch.users, cfg), batch);
}

// Lower-case spellings on disk: the count opens ROBOUSR1.DAT, the reader robousr1.dat and
// robousr2.dat, each found without regard to case.
TEST(Jorvane, FindsBothFilesWithoutRegardToCase) {
  support::ScratchDir dir;
  Cfg cfg;
  RoboUser user = named("ONLY ONE");
  user.level = 30;
  const support::Conversion out =
      convert(dir, fixtures::robousr1_file({user}), fixtures::robousr2_file({user}), cfg,
              "robousr1.dat", "RoboUsr2.Dat");
  EXPECT_TRUE(support::bytes_equal(support::full_run(jorvane(), cfg.shown(), 1, 0, false), out.run.out));
  ExpectedUser e = named_expected(cfg, "Only One");
  support::make_sysop(e);
  support::expect_output(out.files, {e}, {"Only One"});
}

// Describes the size of the first file; a shown count of -1 marks the case of an empty file.
struct CountCase {
  const char* what;
  std::size_t users;  // whole user records after record 0
  std::size_t tail;   // bytes of a partial record at the end
  int64_t shown_count;
};

TEST(Jorvane, CountIsTheWholeRecordsOfTheFirstFileLessOne) {
  const std::vector<CountCase> cases = {
      {"record 0 alone", 0, 0, 0},
      {"two users and a partial record", 2, 73, 2},
      {"one user and a one-byte partial record", 1, 1, 1},
      {"an empty file", 0, 0, -1},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    Cfg cfg;
    std::vector<RoboUser> users;
    for (std::size_t k = 0; k < c.users; ++k) users.push_back(named("User " + std::to_string(k)));
    std::vector<uint8_t> names = fixtures::robousr1_file(users);
    names.insert(names.end(), c.tail, 'P');
    if (c.shown_count < 0) names.clear();
    const std::vector<RoboUser> with_tail_user = [&] {
      std::vector<RoboUser> all = users;
      all.push_back(named("PARTIAL"));
      return all;
    }();
    const support::Conversion out = convert(dir, names, fixtures::robousr2_file(with_tail_user), cfg);
    const int64_t converted = c.shown_count < 0 ? 0 : c.shown_count;
    EXPECT_TRUE(support::bytes_equal(
        support::full_run(jorvane(), cfg.shown(), c.shown_count, 0, false), out.run.out));
    // A run that takes no user replaces nothing and ends with status 1.
    EXPECT_EQ(out.run.exit_status, converted == 0 ? 1 : 0);
    std::vector<ExpectedUser> expected;
    std::vector<std::string> expected_names;
    for (int64_t k = 0; k < converted; ++k) {
      expected_names.push_back("User " + std::to_string(k));
      expected.push_back(named_expected(cfg, expected_names.back()));
    }
    if (!expected.empty()) support::make_sysop(expected.front());
    support::expect_output(out.files, expected, expected_names);
  }
}

// Without ROBOUSR2.DAT nothing is read from it: the names, sex 0x00 and the fixed misc bits
// alone, the exemptions and restrictions as the configuration gives them.
TEST(Jorvane, MissingSecondFileLeavesItsFieldsAtTheirStandardValues) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "PDTX";
  cfg.restrictions = "CY";
  const std::vector<RoboUser> users = {named("FIRST USER"), named("SECOND USER")};
  // Calls the support function directly, because the local convert() always writes a second file.
  const support::Conversion out = support::convert("JORVANE", dir, "ROBOUSR1.DAT",
                                                   fixtures::robousr1_file(users), cfg);
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, jorvane(), cfg.shown(), 2));
  // standard_user(), not zero_user(): a missing file clears no letters, so P, D, T and C stay as
  // configured. A file that is merely too short does clear them, as the next test shows.
  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = e0.real_name = "First User";
  e0.sex = 0x00;
  e0.misc = kFixedMisc;
  support::make_sysop(e0);
  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = e1.real_name = "Second User";
  e1.sex = 0x00;
  e1.misc = kFixedMisc;
  support::expect_output(out.files, {e0, e1}, {"First User", "Second User"});
}

// A second file shorter than the first: what it does not hold reads as zero bytes, so the
// option letters are cleared and no date is found; nothing of another user appears.
TEST(Jorvane, ShorterSecondFileReadsAsZeroBytes) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.exemptions = "PDTX";
  cfg.restrictions = "CY";
  RoboUser full = named("FULL");
  full.password = "one";
  full.last_year = 1994;
  full.last_month = 6;
  full.last_day = 1;
  full.level = 40;
  full.exempt_p = full.exempt_d = full.exempt_t = full.restrict_c = 1;
  full.postal_code = "12345";
  // The other two users are copies of the full one, so a value carried over from the record before
  // would be present and plausible. The passwords differ, so that a password from the wrong record
  // is noticed.
  RoboUser cut = full;
  cut.real_name = cut.user_name = "CUT";
  cut.password = "two";
  RoboUser absent = full;
  absent.real_name = absent.user_name = "ABSENT";
  const std::vector<RoboUser> users = {full, cut, absent};
  std::vector<uint8_t> details = fixtures::robousr2_file(users);
  // Record 0, the first user and the first 200 bytes of the second: the password, telephones,
  // city, date, logons, level, birth date and transfer counts are there, the rest is not.
  details.resize(fixtures::kRoboDetailsRecordSize * 2 + 200);

  const support::Conversion out = convert(dir, fixtures::robousr1_file(users), details, cfg);
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, jorvane(), cfg.shown(), 3));

  ExpectedUser e0 = named_expected(cfg, "Full");
  e0.password = "ONE";
  e0.last_on = support::utc_midnight32(1994, 6, 1);
  e0.zipcode = "12345";
  support::make_sysop(e0);
  // The first 200 bytes give this user password, date and level. The option bytes from 329 on and
  // the postal code at 367 lie behind the cut, so the letters go and the postal code stays at its
  // standard value, although the source user had them all.
  ExpectedUser e1 = named_expected(cfg, "Cut");
  e1.password = "TWO";
  e1.last_on = support::utc_midnight32(1994, 6, 1);
  e1.level = 40;
  e1.exemptions = letters("X");
  e1.restrictions = letters("Y");
  // This record starts behind the end of the file. Only the names, which come from the first file,
  // are left; level and date keep the values of a zero record.
  ExpectedUser e2 = named_expected(cfg, "Absent");
  e2.exemptions = letters("X");
  e2.restrictions = letters("Y");
  support::expect_output(out.files, {e0, e1, e2}, {"Full", "Cut", "Absent"});
}

TEST(Jorvane, InactiveUsersArePassedOverAndTheFirstTakenIsTheSysop) {
  const support::SetClock fixed_now;
  support::ScratchDir dir;
  Cfg cfg;
  cfg.days = "30";
  const support::CivilDate recent = support::utc_days_ago(3);
  RoboUser never = named("NEVER CALLED");
  RoboUser old = named("OLD CALLER");
  old.last_year = 1991;
  old.last_month = 11;
  old.last_day = 2;
  RoboUser caller = named("RECENT CALLER");
  caller.last_year = static_cast<uint16_t>(recent.year);
  caller.last_month = static_cast<uint16_t>(recent.month);
  caller.last_day = static_cast<uint16_t>(recent.day);
  caller.level = 30;
  RoboUser second = caller;
  second.real_name = second.user_name = "ALSO RECENT";

  const support::Conversion out = convert(dir, {never, old, caller, old, second}, cfg);
  EXPECT_TRUE(support::bytes_equal(support::full_run(jorvane(), cfg.shown(), 5, 3, false), out.run.out));
  ExpectedUser e0 = named_expected(cfg, "Recent Caller");
  e0.last_on = support::midnight_days_ago(3);
  support::make_sysop(e0);
  ExpectedUser e1 = named_expected(cfg, "Also Recent");
  e1.last_on = support::midnight_days_ago(3);
  e1.level = 30;
  support::expect_output(out.files, {e0, e1}, {"Recent Caller", "Also Recent"});
}

TEST(Jorvane, EarlierOutputIsRemovedFirst) {
  support::ScratchDir dir;
  Cfg cfg;
  // Both old files hold four entries against the one user converted. Output that was appended, or
  // written over the old bytes without removing them, would leave extra entries behind.
  support::write_file(dir.file("USER.DAT"), support::repeat(std::string(834, 'Z'), 4));
  support::write_file(dir.file("NAME.DAT"), support::repeat(support::name_dat_entry("Old"), 4));
  const support::Conversion out = convert(dir, {named("NEW")}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  ExpectedUser e = named_expected(cfg, "New");
  support::make_sysop(e);
  support::expect_output(out.files, {e}, {"New"});
}

TEST(Jorvane, OutputPathArgument) {
  support::ScratchDir dir;
  Cfg cfg;
  support::write_file(dir.file("ROBOUSR1.DAT"), fixtures::robousr1_file({named("A")}));
  support::write_file(dir.file("ROBOUSR2.DAT"), fixtures::robousr2_file({named("A")}));
  support::write_config(dir, "JORVANE", cfg);
  // The directory is made before the run; the argument names just DODA, and the output is expected
  // in DATA/USER below it.
  dir.make_dir("DODA/DATA/USER");
  const support::RunResult run = support::run_with_enter("JORVANE", dir, {"DODA"});
  // The last argument is true here because the run was given an output path, which changes the
  // expected console text.
  EXPECT_TRUE(support::bytes_equal(support::full_run(jorvane(), cfg.shown(), 1, 0, true), run.out));
  ExpectedUser e = named_expected(cfg, "A");
  support::make_sysop(e);
  support::expect_output(support::read_output(dir.file("DODA/DATA/USER")), {e}, {"A"});
}

TEST(Jorvane, MissingConfigurationEndsTheRun) {
  support::ScratchDir dir;
  // The second file is present, so the configuration is the only thing the run lacks.
  support::write_file(dir.file("ROBOUSR2.DAT"), fixtures::robousr2_file({named("A")}));
  support::expect_missing_config_run(jorvane(), dir, "ROBOUSR1.DAT", fixtures::robousr1_file({named("A")}));
}

TEST(Jorvane, MissingFirstFileEndsTheRunAfterTheDefaults) {
  support::ScratchDir dir;
  support::write_file(dir.file("ROBOUSR2.DAT"), fixtures::robousr2_file({named("A")}));
  Cfg cfg;
  // A value other than the standard one, so that the defaults shown before the run ends must
  // really come from the configuration file.
  cfg.flag_set2 = "B";
  support::expect_missing_source_run(jorvane(), dir, cfg, cfg.shown(), "ROBOUSR1.DAT");
}

}  // namespace
