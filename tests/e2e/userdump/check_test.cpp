// USERDUMP --check: sound files pass; every fault is named with its record and slot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/userdump/userdump_expected.h"
#include "e2e/userdump/userdump_support.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace userdump_test {
namespace {

namespace fs = std::filesystem;

// Runs USERDUMP on output files built from three sample users and checks its exit status and what
// it prints. Cases that must pass edit the users and names before the files are built, so the
// bytes stay well formed; cases that must fail edit the finished bytes. Each case starts from a
// new sample and its own scratch directory, with the files written under DODA. The last two tests
// take a file away altogether, or run the dump modes instead of --check on a damaged file.
struct SoundCase {
  const char* name;
  std::function<void(std::vector<ExpectedUser>&, std::vector<std::string>&)> change;
};

TEST(UserdumpCheck, SoundFilesPass) {
  const std::vector<SoundCase> cases = {
      {"the sample as it is", [](auto&, auto&) {}},
      {"NAME.DAT holding the real names",
       [](auto& users, auto& names) {
         // An entry may match either name of its record, the alias or the real name. The sample
         // starts with aliases, so this covers the other choice.
         for (std::size_t k = 0; k < users.size(); ++k) names[k] = users[k].real_name;
       }},
      {"names longer than 25 characters, cut in both files",
       [](auto& users, auto& names) {
         // The name has 34 characters, and both files keep the first 25, "Bartholomew
         // Fitzgerald-Wo". The comparison must work on the cut text, or every long name would be a
         // fault.
         users[2].alias = "Bartholomew Fitzgerald-Worthington";
         names[2] = users[2].alias;
       }},
      {"an empty alias and a blank entry",
       [](auto& users, auto& names) {
         // Two empty names count as equal; a blank entry is no fault when its record's alias is
         // blank too.
         users[2].alias = "";
         names[2] = "";
       }},
      {"main-and-transfer layout, flag sets 3 and 4 all ETX",
       [](auto& users, auto&) {
         for (ExpectedUser& u : users) {
           // Both sets must be emptied together: flags4 holding a number while flags3 is empty is
           // one of the faults tested below.
           u.flags3.reset();
           u.flags4.reset();
         }
       }},
      {"numbers at their limits",
       [](auto& users, auto&) {
         // The largest unsigned 32-bit value, 2^32 - 1. One more, 4294967296, is reported as out
         // of range in the fault cases.
         users[1].upload_bytes = 4294967295u;
         users[1].extra_number2 = -214748364;  // "-2147483648" cut to 10 characters
         users[1].logons = -9999;
         // All 32 bits set is still sound: unlike a flag set, which may not go beyond the letter
         // Z, misc has no forbidden bits.
         users[1].misc = 0xffffffffu;
       }},
      {"no users at all",
       [](auto& users, auto& names) {
         // Both lists are emptied so that the counts agree at 0 records and 0 entries; a
         // difference in counts is itself a fault.
         users.clear();
         names.clear();
       }},
  };
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ExpectedUser> users = sample_users();
    // One name per user, in the users' order, so record k and entry k belong together before the
    // case changes them.
    std::vector<std::string> names = aliases(users);
    c.change(users, names);
    support::ScratchDir scratch;
    write_output(scratch, support::user_dat_file(users), support::name_dat_file(names));
    const RunResult r = userdump(scratch.path(), {"--check", "DODA"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "OK")) << r.out;
    // The verdict must be the only line, so a remark printed beside OK fails the case as well.
    EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
  }
}

// One way of breaking the finished files. The expected texts may be mere beginnings of report
// lines, and finding them would not reveal an extra fault, so the exact number of faults is given
// separately.
struct FaultCase {
  const char* name;
  std::function<void(std::string& user_dat, std::string& name_dat)> damage;
  std::vector<std::string> reported;  // each must appear in the report
  std::size_t faults;                 // lines of the report before the count
};


TEST(UserdumpCheck, EveryFaultIsNamedWithItsRecordAndSlot) {
  // Offsets count from the start of a record, so file byte = record * 834 + offset: record 1,
  // offset 386 is byte 1220. For a bad slot the report gives the slot's start and then the
  // position inside it: damage at offset 390 shows as logons, offset 388, position 2. One edit can
  // cause two faults: cutting 100 bytes leaves a record of 734 bytes and also only 2 whole records
  // against 3 entries.
  const std::vector<FaultCase> cases = {
      {"short record",
       [](std::string& u, std::string&) { u.resize(u.size() - 100); },
       {"USER.DAT record 2 (file byte 1668): short record, 734 of 834 bytes",
        "NAME.DAT has 3 entries but USER.DAT has 2 records"},
       2},
      {"missing CR LF inside a record",
       [](std::string& u, std::string&) { set_at(u, 1, 386, "X"); },
       {"USER.DAT record 1, line end 6 (offset 386, file byte 1220): missing CR LF (found 'X' "
        "0x0a)"},
       1},
      {"missing CR LF at the end of the last record",
       [](std::string& u, std::string&) { set_at(u, 2, 833, "\x03"); },
       {"USER.DAT record 2, line end 14 (offset 832, file byte 2500): missing CR LF (found 0x0d "
        "0x03)"},
       1},
      {"bad hex digit",
       [](std::string& u, std::string&) { set_at(u, 2, 354, "g"); },
       {"USER.DAT record 2, last_on (offset 354, file byte 2022): bad hex digit 'g' at position 0"},
       1},
      {"upper-case hex digit",
       [](std::string& u, std::string&) { set_at(u, 0, 539, "B"); },
       {"USER.DAT record 0, misc (offset 538, file byte 538): bad hex digit 'B' at position 1"},
       1},
      {"bad decimal digit",
       [](std::string& u, std::string&) { set_at(u, 1, 390, "x"); },
       {"USER.DAT record 1, logons (offset 388, file byte 1222): bad decimal digit 'x' at "
        "position 2"},
       1},
      {"a number slot of only ETX",
       [](std::string& u, std::string&) { set_at(u, 2, 497, "\x03\x03"); },
       {"USER.DAT record 2, level (offset 497, file byte 2165): empty number"},
       1},
      {"a minus sign without digits",
       [](std::string& u, std::string&) { set_at(u, 2, 455, "-\x03"); },
       {"USER.DAT record 2, uploads (offset 455, file byte 2123): a minus sign without digits"},
       1},
      {"an unsigned number beyond 32 bits",
       [](std::string& u, std::string&) { set_at(u, 0, 445, "4294967296"); },
       {"USER.DAT record 0, upload_bytes (offset 445, file byte 445): number 4294967296 is "
        "outside the unsigned 32-bit range"},
       1},
      {"text slot with a byte after the ETX fill",
       [](std::string& u, std::string&) { set_at(u, 2, 20, "Z"); },
       {"USER.DAT record 2, alias (offset 0, file byte 1668): byte 'Z' at position 20 after the "
        "ETX fill, which starts at position 9"},
       1},
      {"number slot with a byte after the ETX fill",
       [](std::string& u, std::string&) { set_at(u, 2, 388 + 3, "7"); },  // logons "0", ETX
       {"USER.DAT record 2, logons (offset 388, file byte 2056): byte '7' at position 3 after "
        "the ETX fill, which starts at position 1"},
       1},
      {"flag set beyond Z",
       [](std::string& u, std::string&) { set_at(u, 1, 499, "4"); },  // 2000003 becomes 4000003
       {"USER.DAT record 1, flags1 (offset 499, file byte 1333): flag set 4000003 has bits "
        "beyond the letter Z"},
       1},
      {"flags3 empty while flags4 holds a number",
       [](std::string& u, std::string&) { set_at(u, 1, 744, std::string(8, '\x03')); },
       {"USER.DAT record 1, flags4 (offset 752, file byte 1586): holds a number while flags3 is "
        "empty"},
       1},
      {"a record of zero bytes, as a failed write leaves it",
       [](std::string& u, std::string&) { set_at(u, 1, 0, std::string(kRecord, '\0')); },
       {"USER.DAT record 1: all 834 bytes are zero",
        "NAME.DAT entry 1 (file byte 27): name \"Say \\x22Hi\\x22, Bob\\x5c\" has no record: "
        "USER.DAT record 1 was never written"},
       2},
      {"NAME.DAT of bad length",
       [](std::string&, std::string& n) { n += "X"; },
       {"NAME.DAT: the file is 82 bytes long, not a multiple of 27 (entry 3 is short, 1 of 27 "
        "bytes)"},
       1},
      {"NAME.DAT entry differing from the record's names",
       [](std::string&, std::string& n) {
         // The first kEntry is the position of entry 1, the second the length replaced. A whole
         // entry goes in, so the file length and line ends stay right and only the name is at
         // fault.
         n.replace(kEntry, kEntry, support::name_dat_entry("Someone Else"));
       },
       {"NAME.DAT entry 1 (file byte 27): name \"Someone Else\" differs from record 1's alias "
        "\"Say \\x22Hi\\x22, Bob\\x5c\" and real name \"J\u00fcrgen M\u00fcller \u00df\""},
       1},
      {"NAME.DAT entry without CR LF",
       [](std::string&, std::string& n) { n[2 * kEntry + 26] = '\x03'; },
       {"NAME.DAT entry 2 (file byte 54): missing CR LF at offset 25 (found 0x0d 0x03)"},
       1},
      {"NAME.DAT entry with a byte after the ETX fill",
       [](std::string&, std::string& n) { n[20] = 'Q'; },
       {"NAME.DAT entry 0 (file byte 0): byte 'Q' at position 20 after the ETX fill, which "
        "starts at position 9",
        "NAME.DAT entry 0 (file byte 0): name"},
       2},
      {"fewer entries than records",
       [](std::string&, std::string& n) { n.resize(2 * kEntry); },
       {"NAME.DAT has 2 entries but USER.DAT has 3 records"},
       1},
      {"more entries than records",
       [](std::string&, std::string& n) { n += support::name_dat_entry("Extra"); },
       {"NAME.DAT has 4 entries but USER.DAT has 3 records"},
       1},
      {"faults in two records, both reported",
       [](std::string& u, std::string&) {
         // The two faults lie in different records and different kinds of number, hex and decimal,
         // so a check that stopped at the first fault would miss one.
         set_at(u, 2, 354, "g");
         set_at(u, 1, 390, "x");
       },
       {"USER.DAT record 2, last_on", "USER.DAT record 1, logons"},
       2},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ExpectedUser> users = sample_users();
    std::string user_dat = support::user_dat_file(users);
    std::string name_dat = support::name_dat_file(aliases(users));
    // Applied to the bytes rather than to the users, because broken line ends, stray bytes after
    // the fill and cut files can only be made there.
    c.damage(user_dat, name_dat);
    support::ScratchDir scratch;
    write_output(scratch, user_dat, name_dat);
    const RunResult r = userdump(scratch.path(), {"--check", "DODA"});
    EXPECT_EQ(r.exit_status, 1) << r.out;
    // Looks for each text anywhere in the report; the order of the lines is not tested.
    for (const std::string& text : c.reported) {
      EXPECT_TRUE(contains(r.out, text)) << "missing: " << text << "\nreport:\n" << r.out;
    }
    const std::vector<std::string> lines = lines_of(r.out);
    // Stops the test here if nothing was printed, since lines.back() on an empty vector is
    // undefined.
    ASSERT_FALSE(lines.empty());
    // One line per fault plus the closing count: the short record gives 2 faults, so 3 lines, the
    // last "2 faults found."
    EXPECT_EQ(lines.size(), c.faults + 1) << r.out;
    EXPECT_EQ(lines.back(), std::to_string(c.faults) + (c.faults == 1 ? " fault" : " faults") +
                                " found.");
  }
}

TEST(UserdumpCheck, MissingFilesAreFaults) {
  const std::vector<ExpectedUser> users = sample_users();
  // Only one file is taken away at a time. The total must stay at 1 fault, so the absent file may
  // not also be reported as a difference in counts or names.
  for (const char* missing : {"USER.DAT", "NAME.DAT"}) {
    SCOPED_TRACE(missing);
    support::ScratchDir scratch;
    const std::string dir =
        write_output(scratch, support::user_dat_file(users), support::name_dat_file(aliases(users)));
    fs::remove(dir + "/" + missing);
    const RunResult r = userdump(scratch.path(), {"--check", "DODA"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(contains(r.out, std::string(missing) + ": cannot read ")) << r.out;
    EXPECT_TRUE(contains(r.out, support::shown_path("DODA/DATA/USER/" + std::string(missing)))) << r.out;
    EXPECT_TRUE(contains(r.out, "1 fault found.")) << r.out;
  }
}

// A USER.DAT that is missing, a directory, or one the program may not read is named with the
// host's reason, the same words on every host. As root, who may read anything, the program runs
// as the unprivileged user for the last case.
TEST(UserdumpCheck, FilesThatCannotBeReadSayWhy) {
  const std::vector<ExpectedUser> users = sample_users();
  support::ScratchDir scratch;
  const std::string dir =
      write_output(scratch, support::user_dat_file(users), support::name_dat_file(aliases(users)));
  const std::string user_dat = dir + "/USER.DAT";
  const std::string shown = support::shown_path("DODA/DATA/USER/USER.DAT");
  fs::remove(user_dat);
  const RunResult missing = userdump(scratch.path(), {"--json", "DODA"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "USERDUMP: cannot read " + shown + ": No such file or directory\n");

  fs::create_directory(user_dat);
  const RunResult directory = userdump(scratch.path(), {"--json", "DODA"});
  EXPECT_EQ(directory.exit_status, 1);
  EXPECT_EQ(directory.err, "USERDUMP: cannot read " + shown + ": it is a directory\n");
  fs::remove(user_dat);

  support::write_file(user_dat, support::user_dat_file(users));
  if (::geteuid() == 0) SKIP_UNDER_RUNNER("Wine runs only as the owner of its prefix, and root may read anything");
  support::RunOptions options;
  options.env = {{"TZ", "UTC"}};
  if (::geteuid() == 0) {
    support::give_to_user(scratch.path(), support::kUnprivilegedUser);
    options.run_as_user = support::kUnprivilegedUser;
    ASSERT_EQ(::chown(user_dat.c_str(), 0, 0), 0);
  }
  ASSERT_EQ(::chmod(user_dat.c_str(), 0), 0);
  if (::geteuid() != 0 && ::access(user_dat.c_str(), R_OK) == 0) {
    GTEST_SKIP() << "running as a user who may read anything";
  }
  const RunResult unreadable = support::run_program("USERDUMP", scratch.path(), {"--json", "DODA"}, "", options);
  EXPECT_EQ(unreadable.exit_status, 1);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.err, "USERDUMP: cannot read " + shown + ": Permission denied\n");
}

// Without --check a damaged file is still shown, and the faults go to standard error.
TEST(UserdumpCheck, DumpOfDamagedFilesShowsWhatItCanAndFails) {
  const std::vector<ExpectedUser> users = sample_users();
  std::string user_dat = support::user_dat_file(users);
  // Spoils one digit of record 1's logons and nothing else, so the rest of that record and the
  // other two must still be shown.
  set_at(user_dat, 1, 390, "x");
  support::ScratchDir scratch;
  write_output(scratch, user_dat, support::name_dat_file(aliases(users)));
  for (const char* mode : {"--json", "--csv", "--table"}) {
    SCOPED_TRACE(mode);
    // The table is what USERDUMP prints without a mode switch, so "--table" only labels this pass
    // and is not handed to the program.
    const std::vector<std::string> args =
        std::string(mode) == "--table" ? std::vector<std::string>{"DODA"}
                                       : std::vector<std::string>{mode, "DODA"};
    const RunResult r = userdump(scratch.path(), args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(contains(r.err, "damaged")) << r.err;
    EXPECT_TRUE(contains(r.err, "USER.DAT record 1, logons")) << r.err;
    if (std::string(mode) == "--json") {
      // Parsing the whole of standard output also shows that no fault message is mixed into the
      // JSON.
      const json doc = json::parse(r.out);
      ASSERT_EQ(doc.size(), 3u);
      // The unreadable number becomes null rather than 0 or a partial value, while uploads in the
      // same record still reads -7.
      EXPECT_TRUE(doc[1]["logons"].is_null());
      EXPECT_EQ(doc[1]["uploads"], -7);
    } else if (std::string(mode) == "--csv") {
      // Four rows are the header and three users: the damaged record keeps its row.
      EXPECT_EQ(parse_csv(r.out).size(), 4u);
    } else {
      EXPECT_TRUE(contains(r.out, "Lee Chang"));
    }
  }

  // A missing USER.DAT shows nothing.
  fs::remove(scratch.file("DODA/DATA/USER/USER.DAT"));
  const RunResult r = userdump(scratch.path(), {"--json", "DODA"});
  EXPECT_EQ(r.exit_status, 1);
  // Not even an empty JSON array is printed, so a file that cannot be read differs from one
  // without users.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, "cannot read")) << r.err;
}

}  // namespace
}  // namespace userdump_test
