// TIRMOND end to end: GAP USERS.DAT files made by the fixture builder, converted in a scratch
// directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for byte. The
// record count comes from the header (offset 36) and is read before the defaults screen.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fixture_builders/gap.h"
#include "support/console.h"
#include "support/console_programs.h"
#include "support/converter_run.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace {

using fixtures::GapUser;
using support::ExpectedUser;
using support::letters;

using Cfg = support::ConfigLines;

// These bits are set in every converted record, and the tests add the yes/no bits on top. Neither
// 0x80 nor 0x200 is part of it, so a bit added by a yes byte shows in the comparison.
constexpr uint32_t kFixedMisc = 0x36910;

const support::ConsoleProgram& tirmond() {
  return support::console_of("TIRMOND");
}

// Takes the file as raw bytes, so that a test can pass one that is cut short, empty or has a count
// that does not match its records. The source name is the spelling used on disk.
support::Conversion convert(const support::ScratchDir& dir, const std::vector<uint8_t>& users_dat,
                            const Cfg& cfg, const std::string& source_name = "USERS.DAT") {
  return support::convert("TIRMOND", dir, source_name, users_dat, cfg);
}

// Builds the file from the users and hands it to the overload above. Without an explicit count the
// builder's header gives the number of users passed.
support::Conversion convert(const support::ScratchDir& dir, const std::vector<GapUser>& users,
                            const Cfg& cfg) {
  return convert(dir, fixtures::gap_users_file(users), cfg);
}

// A user with a first name only and every other field empty or 0; the yes/no bytes "N".
GapUser named(const std::string& first_name) {
  GapUser user;
  user.first_name = first_name;
  return user;
}

// A converted user whose record holds only the names: an empty handle, the fixed misc bits.
ExpectedUser named_expected(const Cfg& cfg, const std::string& name) {
  // Starts from the record that the configuration's defaults give, so a test sets only what its
  // user changes. Alias and real name both come from the one joined name.
  ExpectedUser user = support::standard_user(cfg.expected());
  user.alias = name;
  user.real_name = name;
  user.handle = "";
  user.misc = kFixedMisc;
  return user;
}

// The first converted record gets the system operator's values. A plain user takes that place, so
// the cases that follow are compared without that rule mixed in.
support::UserBatch<GapUser> batch_after_sysop(const Cfg& cfg) {
  return support::batch_after_sysop(named("SYSOP"), named_expected(cfg, "Sysop"), "Sysop");
}

// Three users cover the fields together: u0 has nearly everything filled, u1 has blanks and odd
// values, u2 is mostly empty. Fields that a test user leaves alone must come out as the configured
// defaults or empty.
TEST(Tirmond, ConvertsEveryFieldOfEveryUser) {
  support::ScratchDir dir;
  Cfg cfg;
  cfg.flag_set1 = "ab";
  cfg.flag_set2 = "C";
  cfg.flag_set4 = "z";
  cfg.exemptions = "D";
  cfg.restrictions = "R";
  cfg.option = "5";

  GapUser u0;
  u0.first_name = "JOHN";
  u0.last_name = "SMITH";
  u0.handle = "JSMITH the great";  // the whole width, no NUL
  u0.password = "secret word  ";
  u0.phone1 = "(314)271-8281";
  u0.phone2 = "(555)123-4567";
  u0.expiration = "12/31/99";
  u0.level = 250;
  u0.last_on = "06/15/93";
  u0.uploads = 12;
  u0.downloads = 345;
  u0.download_bytes = 1536;
  u0.rows = 24;
  u0.first_on = "09/01/92";
  u0.flag190 = 'Y';
  u0.upload_bytes = 1048576;
  u0.birth_date = "04/12/61";
  u0.comment = "regular CALLER";
  u0.address = "12 HARBOUR ROAD";
  u0.city = "SPRINGFIELD";
  u0.state = "IL";
  u0.zip = "62701 ";
  u0.flag386 = 'Y';
  u0.extra = -5;

  // Texts padded with blanks, an empty last name, a level of -3, a state alone.
  GapUser u1;
  u1.first_name = "mary   ";
  u1.last_name = "   ";
  u1.handle = "  ";
  u1.password = "pw";
  u1.phone2 = "(212)555-0100   ";
  u1.expiration = "00/00/00";
  u1.level = -3;
  u1.last_on = "02/29/92";
  u1.uploads = 99999;
  u1.downloads = 123456;
  u1.download_bytes = 4294967295u;
  u1.first_on = "01/02/70";
  // Only a capital Y counts, so this byte adds nothing and e1.misc stays at the fixed bits.
  u1.flag190 = 'y';
  u1.upload_bytes = 2147483648u;
  u1.birth_date = "tomorrow!";
  u1.comment = std::string(51, 'c');
  u1.state = "ny";
  u1.flag386 = 'N';
  u1.extra = 32767;

  // An empty first name leaves a leading blank; counters of 2^31 and more; level 40.
  GapUser u2;
  u2.last_name = "DOE";
  // The first character of the second number is always dropped as if it were a parenthesis, so a
  // single digit leaves an empty telephone. That is why e2.phone is never set below.
  u2.phone2 = "5";
  u2.level = 40;
  u2.last_on = "12/31/99";
  u2.uploads = 2147483648u;
  u2.downloads = 4294967295u;
  u2.city = "OMAHA";
  u2.extra = -32768;

  const support::Conversion out = convert(dir, {u0, u1, u2}, cfg);
  // A run that failed would make the file comparison below meaningless, so the test stops here.
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, tirmond(), cfg.shown(), 3));

  ExpectedUser e0 = support::standard_user(cfg.expected());
  e0.alias = e0.real_name = "John Smith";
  e0.handle = "Jsmith The Great";
  // Upper case, then cut to eight characters: "secret word  " becomes "SECRET W".
  e0.password = "SECRET W";
  e0.phone = "555-123-4567";
  // The expected times are UTC midnights, which equal the converter's local midnights only while
  // the run's time zone is UTC. DatesFollowTheHostTimeZone covers a zone with an offset.
  e0.expire = support::utc_midnight32(1999, 12, 31);
  e0.last_on = support::utc_midnight32(1993, 6, 15);
  e0.first_on = support::utc_midnight32(1992, 9, 1);
  e0.uploads = 12;
  e0.downloads = 345;
  e0.download_bytes = 1536;
  e0.upload_bytes = 1048576;
  e0.birth_date = "04/12/61";
  e0.comment = "Regular Caller";
  e0.address = "12 Harbour Road";
  e0.location = "Springfield Il";
  e0.zipcode = "62701";
  e0.extra_number2 = -5;
  e0.misc = kFixedMisc | 0x80 | 0x200;
  // Applied last, over the finished record. The source level of 250 is not set in e0, because the
  // first record takes its level from the operator rule; e1 and e2 do state theirs.
  support::make_sysop(e0);

  ExpectedUser e1 = support::standard_user(cfg.expected());
  e1.alias = e1.real_name = "Mary";
  e1.handle = "";
  e1.password = "PW";
  e1.phone = "212-555-0100";
  e1.level = -3;
  e1.last_on = support::utc_midnight32(1992, 2, 29);
  // 2 January 1970 is one day after the epoch: 24 * 3600 = 86400.
  e1.first_on = 86400;
  e1.uploads = 99999;
  e1.downloads = 12345;  // 123456, first five characters
  e1.download_bytes = 4294967295u;
  e1.upload_bytes = 2147483648u;
  // The birth date is carried over as text and never parsed, so a word that is no date passes
  // through.
  e1.birth_date = "tomorrow!";
  e1.comment = "C" + std::string(50, 'c');
  e1.location = " Ny";  // an empty city leaves a leading blank
  e1.extra_number2 = 32767;
  e1.misc = kFixedMisc;

  ExpectedUser e2 = support::standard_user(cfg.expected());
  e2.alias = e2.real_name = " Doe";
  e2.handle = "";
  e2.level = 40;
  e2.last_on = support::utc_midnight32(1999, 12, 31);
  e2.uploads = INT32_MIN;  // 2^31 as a signed 32-bit counter: "-2147"
  e2.downloads = -1;       // 2^32 - 1
  e2.location = "Omaha";
  e2.extra_number2 = -32768;
  e2.misc = kFixedMisc;

  support::expect_output(out.files, {e0, e1, e2}, {"John Smith", "Mary", " Doe"});
  // The first telephone number never appears (logons stay 0: the records above say so).
  ASSERT_TRUE(out.files.user_dat.has_value());
  // The search uses only the tail of the number, because dropping the parentheses would change
  // "(314)" but not "271-8281". It would therefore be found whether the number was written raw or
  // reformatted.
  EXPECT_EQ(out.files.user_dat->find("271-8281"), std::string::npos);
}

// The first four texts go into the source record. The name is expected as alias, real name and
// NAME.DAT entry alike, the location in its own field.
struct NameCase {
  const char* what;
  std::string first, last, city, state;
  std::string name, location;
};

// Each part loses its trailing blanks but keeps its leading ones, the two are joined with one
// blank, and trailing blanks of the result go too. So "  ann  " and " lee " give "  ann" + " " + "
// lee", written "  Ann  Lee", while an empty last name leaves no blank behind "John".
TEST(Tirmond, NamesAndLocationsAreJoinedAndTrimmed) {
  const std::vector<NameCase> cases = {
      {"first and last", "JOHN", "SMITH", "SPRINGFIELD", "IL", "John Smith", "Springfield Il"},
      {"empty last name and state", "JOHN", "", "SPRINGFIELD", "", "John", "Springfield"},
      {"empty first name and city", "", "SMITH", "", "IL", " Smith", " Il"},
      {"both empty", "", "", "", "", "", ""},
      {"blanks around", "  ann  ", " lee ", " st. paul ", " mn ", "  Ann  Lee", " St. Paul  Mn"},
      {"a TAB ends a text", "ann\tx", "lee", "rome\tx", "ga", "Ann Lee", "Rome Ga"},
      {"whole widths without NUL", std::string(16, 'f'), std::string(16, 'l'), std::string(26, 'c'),
       std::string(11, 's'), "F" + std::string(15, 'f') + " L" + std::string(15, 'l'),
       "C" + std::string(25, 'c') + " S" + std::string(10, 's')},
  };
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<GapUser> batch = batch_after_sysop(cfg);
  for (const NameCase& c : cases) {
    GapUser user;
    user.first_name = c.first;
    user.last_name = c.last;
    user.city = c.city;
    user.state = c.state;
    ExpectedUser e = named_expected(cfg, c.name);
    e.location = c.location;
    batch.add(user, e, c.name, c.what);
  }
  support::expect_batch_written(convert(dir, batch.users, cfg), batch);
}

struct PhoneCase {
  const char* what;
  std::string text;
  std::string phone;
};

// The rule goes by position and not by what the characters are: the first is dropped, the fifth
// becomes a hyphen, and the result is cut to 12. "(555)123-4567" loses "(" and turns ")" into "-".
// In "555-123-4567" the same steps drop a 5 and overwrite the 1, giving "55--23-4567".
TEST(Tirmond, SecondTelephoneNumberDropsItsParentheses) {
  const std::vector<PhoneCase> cases = {
      {"(NNN)NNN-NNNN", "(555)123-4567", "555-123-4567"},
      {"trailing blanks are trimmed first", "(555)123-4567   ", "555-123-4567"},
      {"empty", "", ""},
      {"one character", "(", ""},
      {"blanks only", "     ", ""},
      {"two characters", "(5", "5"},
      {"four characters: no fifth", "(555", "555"},
      {"five characters", "(555)", "555-"},
      {"no parentheses: position 4 becomes a hyphen", "555-123-4567", "55--23-4567"},
      {"the whole width, cut to 12", "(555)123-4567890", "555-123-4567"},
  };
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<GapUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "PHONE" + std::to_string(k);
    GapUser user = named(name);
    // The first number is filled in for every case, so a converter that read the wrong field would
    // show 111 even where an empty telephone is expected.
    user.phone1 = "(111)111-1111";
    user.phone2 = cases[k].text;
    ExpectedUser e = named_expected(cfg, "Phone" + std::to_string(k));
    e.phone = cases[k].phone;
    batch.add(user, e, e.alias, cases[k].what);
  }
  support::expect_batch_written(convert(dir, batch.users, cfg), batch);
}

// The patches are pairs of record offset and byte value, for bytes that no named field reaches.
// The last member holds the bits expected beyond the fixed ones.
struct MiscCase {
  const char* what;
  uint8_t flag190, flag386;
  support::BytePatches bytes;
  uint32_t added;
};

// Each byte is tried alone as well as together with the other, so swapped bits would show. The
// patched neighbours on both sides of 190 and 386 catch an offset that is wrong by one.
TEST(Tirmond, YesLettersAddTheirMiscBits) {
  const std::vector<MiscCase> cases = {
      {"both N", 'N', 'N', {}, 0},
      {"190 Y", 'Y', 'N', {}, 0x80},
      {"386 Y", 'N', 'Y', {}, 0x200},
      {"both Y", 'Y', 'Y', {}, 0x80 | 0x200},
      {"lower-case y counts not", 'y', 'y', {}, 0},
      {"byte 0 counts not", 0, 0, {}, 0},
      {"Y in the unread bytes 189, 191, 385 and 387", 'N', 'N',
       {{189, 'Y'}, {191, 'Y'}, {385, 'Y'}, {387, 'Y'}}, 0},
  };
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<GapUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "CASE" + std::to_string(k);
    GapUser user = named(name);
    user.flag190 = cases[k].flag190;
    user.flag386 = cases[k].flag386;
    user.patches = cases[k].bytes;
    ExpectedUser e = named_expected(cfg, "Case" + std::to_string(k));
    // The bits are or-ed in, so the fixed ones remain: with both letters Y, 0x36910 becomes
    // 0x36b90.
    e.misc |= cases[k].added;
    batch.add(user, e, e.alias, cases[k].what);
  }
  support::expect_batch_written(convert(dir, batch.users, cfg), batch);
}

// The time is signed because a date before 1970 is negative: 20 July 1969 lies 165 days before the
// epoch, which gives -14256000.
struct DateCase {
  const char* text;
  int32_t time;
};

TEST(Tirmond, DatesAreLocalMidnights) {
  const std::vector<DateCase> cases = {
      {"00/00/00", 0},
      {"06/15/93", support::utc_midnight32(1993, 6, 15)},
      {"02/29/92", support::utc_midnight32(1992, 2, 29)},
      {"12/31/99", support::utc_midnight32(1999, 12, 31)},
      {"01/02/70", 86400},
      {"07/20/69", support::utc_midnight32(1969, 7, 20)},
      // The empty text reads as 31 December 1899, which has no 32-bit time.
      {"", 0},
  };
  support::ScratchDir dir;
  Cfg cfg;
  support::UserBatch<GapUser> batch = batch_after_sysop(cfg);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "DATES" + std::to_string(k);
    GapUser user = named(name);
    user.last_on = cases[k].text;
    // The two other dates come from the next cases, wrapping round at the end, so every text
    // passes through all three fields once. For the last case, k = 6, the indexes are 6, 0 and 1.
    user.first_on = cases[(k + 1) % cases.size()].text;
    user.expiration = cases[(k + 2) % cases.size()].text;
    ExpectedUser e = named_expected(cfg, "Dates" + std::to_string(k));
    e.last_on = cases[k].time;
    e.first_on = cases[(k + 1) % cases.size()].time;
    e.expire = cases[(k + 2) % cases.size()].time;
    batch.add(user, e, e.alias, cases[k].text);
  }
  support::expect_batch_written(convert(dir, batch.users, cfg), batch);
}

// The dates are local midnights of the host's time zone: in New York 4 hours after the UTC
// midnight in summer (EDT), 5 in winter (EST).
TEST(Tirmond, DatesFollowTheHostTimeZone) {
  // Without the zone's data the C library would typically fall back to UTC, and the offsets
  // expected below would not appear.
  if (!support::file_exists("/usr/share/zoneinfo/America/New_York")) {
    GTEST_SKIP() << "no time-zone data for America/New_York";
  }
  support::ScratchDir dir;
  Cfg cfg;
  GapUser user = named("NEW YORKER");
  user.last_on = "06/15/93";
  user.first_on = "01/15/93";
  user.expiration = "12/31/99";
  // Calls the support function directly, because the local helpers have no parameter for the
  // environment.
  const support::Conversion out = support::convert("TIRMOND", dir, "USERS.DAT", fixtures::gap_users_file({user}),
                                                   cfg, support::RunOptions{{{"TZ", "America/New_York"}}});
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  ExpectedUser e = named_expected(cfg, "New Yorker");
  e.last_on = support::utc_midnight32(1993, 6, 15) + 4 * 3600;
  e.first_on = support::utc_midnight32(1993, 1, 15) + 5 * 3600;
  e.expire = support::utc_midnight32(1999, 12, 31) + 5 * 3600;
  support::make_sysop(e);
  support::expect_output(out.files, {e}, {"New Yorker"});
}

// The count shown on the console and the number of records written are kept apart, since a
// negative count is shown as it stands but converts nobody.
struct CountCase {
  const char* what;
  std::vector<uint8_t> file;
  int64_t shown_count;
  std::size_t converted;  // records 0 .. converted - 1 of the three written
};

// The count starts at offset 36, so a file of 39 bytes holds just three bytes of it. They are all
// 3, so a reader that accepted a partial count would show a number other than 0.
TEST(Tirmond, CountComesFromTheHeader) {
  const std::vector<GapUser> three = {named("ONE"), named("TWO"), named("THREE")};
  const std::vector<CountCase> cases = {
      {"count 3", fixtures::gap_users_file(three), 3, 3},
      {"count 2 of three records", fixtures::gap_users_file(three, 2), 2, 2},
      {"count 0", fixtures::gap_users_file(three, 0), 0, 0},
      {"count -5", fixtures::gap_users_file(three, -5), -5, 0},
      {"a file of 39 bytes has no count", std::vector<uint8_t>(39, 3), 0, 0},
      {"an empty file", {}, 0, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    Cfg cfg;
    const support::Conversion out = convert(dir, c.file, cfg);
    // A run that takes no user replaces nothing and ends with status 1.
    EXPECT_EQ(out.run.exit_status, c.converted == 0 ? 1 : 0) << support::describe(out.run);
    EXPECT_TRUE(support::bytes_equal(support::full_run(tirmond(), cfg.shown(), c.shown_count, 0, false),
                                     out.run.out));
    std::vector<ExpectedUser> records;
    std::vector<std::string> names;
    const std::vector<std::string> converted = {"One", "Two", "Three"};
    for (std::size_t k = 0; k < c.converted; ++k) {
      records.push_back(named_expected(cfg, converted[k]));
      names.push_back(converted[k]);
    }
    // A case may convert nobody, and front() on an empty vector is undefined.
    if (!records.empty()) support::make_sysop(records.front());
    support::expect_output(out.files, records, names);
  }
}

// A header count beyond the file's records: the records it does not hold read as zero bytes,
// empty users with the fixed misc bits, written like any other.
TEST(Tirmond, CountBeyondTheFileGivesEmptyUsers) {
  support::ScratchDir dir;
  Cfg cfg;
  std::vector<uint8_t> file = fixtures::gap_users_file({named("ONE"), named("TWO")}, 4);
  // The cut comes after the name, and named() left the rest empty, 0 or "N". Zero bytes in their
  // place convert to the same values, so "Two" is still expected whole.
  file.resize(file.size() - 100);  // the second record ends early, inside its comment
  const support::Conversion out = convert(dir, file, cfg);
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, tirmond(), cfg.shown(), 4));
  ExpectedUser e0 = named_expected(cfg, "One");
  support::make_sysop(e0);
  const ExpectedUser e1 = named_expected(cfg, "Two");
  const ExpectedUser empty = named_expected(cfg, "");
  support::expect_output(out.files, {e0, e1, empty, empty}, {"One", "Two", "", ""});
}

// A header count above 9000 converts records 0 to 8999 only; those the file does not hold are
// empty users.
TEST(Tirmond, HeaderCountIsCappedAt9000) {
  support::ScratchDir dir;
  Cfg cfg;
  // 9001 is the smallest count over the limit. The console must show the capped 9000, not the
  // number in the header.
  const support::Conversion out = convert(dir, fixtures::gap_users_file({named("ONE")}, 9001), cfg);
  ASSERT_NO_FATAL_FAILURE(support::expect_full_run(out.run, tirmond(), cfg.shown(), 9000));
  ExpectedUser e0 = named_expected(cfg, "One");
  support::make_sysop(e0);
  // Every record starts as the empty user; only the first is then replaced, as it alone holds a
  // source user and the operator's values.
  std::vector<ExpectedUser> records(9000, named_expected(cfg, ""));
  records.front() = e0;
  std::vector<std::string> names(9000, "");
  names.front() = "One";
  support::expect_output(out.files, records, names);
}

TEST(Tirmond, InactiveUsersArePassedOver) {
  // Declared before any date is worked out and kept until the end of the test, so that the dates
  // computed here and the converter's idea of today do not drift apart.
  const support::SetClock fixed_now;
  support::ScratchDir dir;
  Cfg cfg;
  cfg.days = "30";
  const support::CivilDate d = support::utc_days_ago(2);
  char recent[48];
  // The year is written as years since 1900, and %02d is only a minimum width: 2026 would print as
  // "126", making the text nine characters long.
  std::snprintf(recent, sizeof recent, "%02d/%02d/%02d", d.month, d.day, d.year - 1900);
  GapUser never = named("NEVER");
  never.last_on = "00/00/00";
  GapUser old = named("OLD");
  old.last_on = "01/01/95";
  GapUser taken = named("TAKEN");
  taken.last_on = recent;
  GapUser also = named("ALSO");
  also.last_on = recent;
  also.level = 33;

  // The first source user is passed over, so "Taken" becomes the first record written and gets the
  // operator's values. The rule follows the output position, not the position in USERS.DAT.
  const support::Conversion out = convert(dir, {never, taken, old, never, also}, cfg);
  // Five users are counted and three passed over: "Never" twice and "Old" once.
  EXPECT_TRUE(support::bytes_equal(support::full_run(tirmond(), cfg.shown(), 5, 3, false), out.run.out));
  ExpectedUser e0 = named_expected(cfg, "Taken");
  e0.last_on = support::midnight_days_ago(2);
  support::make_sysop(e0);
  ExpectedUser e1 = named_expected(cfg, "Also");
  e1.last_on = support::midnight_days_ago(2);
  // A later record keeps its own level, unlike the first.
  e1.level = 33;
  support::expect_output(out.files, {e0, e1}, {"Taken", "Also"});
}

TEST(Tirmond, FindsTheSourceWithoutRegardToCase) {
  support::ScratchDir dir;
  Cfg cfg;
  const support::Conversion out = convert(dir, fixtures::gap_users_file({named("LOWER")}), cfg, "users.dat");
  EXPECT_TRUE(support::bytes_equal(support::full_run(tirmond(), cfg.shown(), 1, 0, false), out.run.out));
  ExpectedUser e = named_expected(cfg, "Lower");
  support::make_sysop(e);
  support::expect_output(out.files, {e}, {"Lower"});
}

// Earlier output is removed before converting, so that an older, longer USER.DAT cannot bring
// its users back.
TEST(Tirmond, EarlierOutputIsRemovedFirst) {
  support::ScratchDir dir;
  Cfg cfg;
  // Three old records against one new user: writing over the old file in place would leave the
  // second and third behind the new record.
  support::write_file(dir.file("USER.DAT"), support::repeat(std::string(834, 'Z'), 3));
  support::write_file(dir.file("NAME.DAT"), support::repeat(support::name_dat_entry("Old"), 3));
  const support::Conversion out = convert(dir, {named("NEW")}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);
  ExpectedUser e = named_expected(cfg, "New");
  support::make_sysop(e);
  support::expect_output(out.files, {e}, {"New"});
}

// The count comes before the defaults screen: without USERS.DAT only the error is printed.
TEST(Tirmond, MissingSourceEndsTheRunBeforeTheDefaults) {
  support::ScratchDir dir;
  Cfg cfg;
  // The configuration is present, so the missing source is the only reason for the run to end.
  support::write_config(dir, "TIRMOND", cfg);
  support::write_file(dir.file("USER.DAT"), std::string("old user"));
  const support::RunResult run = support::run_with_enter("TIRMOND", dir);
  support::expect_run(run, support::open_error("USERS.DAT"), 1);
  // The earlier output is removed only once the source has been opened and counted, so a run that
  // fails here must leave the old file as it was.
  EXPECT_EQ(support::read_file(dir.file("USER.DAT")), "old user");
  EXPECT_FALSE(support::file_exists(dir.file("NAME.DAT")));
}

// The source file is valid and present, which leaves the configuration as the only thing missing.
TEST(Tirmond, MissingConfigurationEndsTheRun) {
  support::ScratchDir dir;
  support::expect_missing_config_run(tirmond(), dir, "USERS.DAT", fixtures::gap_users_file({named("A")}));
}

}  // namespace
