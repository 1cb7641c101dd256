// What every converter's end-to-end test does around its own source files: write the
// run-configuration file from its lines, run the program in a scratch directory with Enter typed
// at the confirmation and the time zone set to UTC, read back USER.DAT, NAME.DAT and the console,
// and compare them with the records, entries and texts they must hold.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/console.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace support {

// The flag set of a configuration line as the program reads it: the line upper-cased, then every
// letter A to Z sets its bit and everything else is ignored.
uint32_t flag_line_letters(std::string_view line);

// The lines of a run-configuration file, as the operator types them. The standard layout has
// nine lines; the main-and-transfer layout has eight (days, main level, transfer level, main
// flags in flag_set1, transfer flags in flag_set2, exemptions, restrictions, option); the short
// layout three (days, main level, option). Lines a layout does not have are not written.
struct ConfigLines {
  ConfigLayout layout = ConfigLayout::standard;
  std::string days = "0";
  std::string main_level = "0";
  std::string xfer_level = "0";  // main-and-transfer layout only
  std::string flag_set1;
  std::string flag_set2;
  std::string flag_set3;
  std::string flag_set4;
  std::string exemptions;
  std::string restrictions;
  std::string option = "0";

  // The file: every line followed by CR LF.
  std::string text() const;
  // What the configuration puts into every record.
  ExpectedConfig expected() const;
  // What the defaults screen shows, with the main level as typed.
  ShownConfig shown() const;
  // The same with the main level (and the transfer level) after its range check.
  ShownConfig shown(int64_t main_level) const;
  ShownConfig shown(int64_t main_level, int64_t xfer_level) const;
};

// Writes <program>.CFG into the directory.
void write_config(const ScratchDir& dir, const std::string& program, const ConfigLines& config);

// The sysop password setting (DODA_SYSOP_PASSWORD) of the test runs, and the password it gives:
// upper-cased, its first 8 characters.
inline constexpr const char* kTestSysopSetting = "open sesame";
inline constexpr const char* kTestSysopPassword = "OPEN SES";

// Dates in the source files are local midnights: the programs run on UTC, so that they are
// exact. The sysop password setting is kTestSysopSetting. `more_env` adds (or replaces) further
// variables.
RunOptions utc_options(const std::vector<std::pair<std::string, std::string>>& more_env = {});

// Runs the program in the directory with Enter typed at the confirmation.
RunResult run_with_enter(const std::string& program, const ScratchDir& dir,
                         const std::vector<std::string>& args = {},
                         const RunOptions& options = utc_options());

// Whether `err` is the warning of the fit check that `program` prints before the confirmation
// when the files do not fit it: two lines, the reason and what IDENTIFY decides.
bool is_fit_warning(const std::string& err, const std::string& program);

// The warnings of standard error: the lines "<PROGRAM>: warning: ..." and the fit check's
// "<PROGRAM>: IDENTIFY ..." line.
std::string operator_warnings(const std::string& err, const std::string& program);
// Standard error without the lines that tell what a run finds and does (the source files found,
// where the output goes and what it replaces, the users written, where the previous pair is).
std::string without_run_facts(const std::string& err, const std::string& program);

// The output files a run left in a directory; either may be missing.
struct OutputFiles {
  std::optional<std::string> user_dat;
  std::optional<std::string> name_dat;
};
OutputFiles read_output(const std::string& dir);

// One run and the output files it left in its working directory.
struct Conversion {
  RunResult run;
  OutputFiles files;
};

// Writes the source file under the given name and <program>.CFG, runs the program with Enter
// and reads back USER.DAT and NAME.DAT.
Conversion convert(const std::string& program, const ScratchDir& dir,
                   const std::string& source_name, const std::vector<uint8_t>& source,
                   const ConfigLines& config, const RunOptions& options = utc_options());

// Midnight (UTC) starting the day `days` days before today, as a 32-bit time.
int32_t midnight_days_ago(int64_t days);

// The run ended by itself with `status` and printed exactly `expected_out`.
void expect_run(const RunResult& result, const std::string& expected_out, int status = 0);

// The run ended with status 0 (a fatal failure otherwise) and printed the whole run from the
// defaults screen on: `count` records, `skipped` of them passed over, no output path given.
void expect_full_run(const RunResult& run, const ConsoleProgram& program, const ShownConfig& shown,
                     int64_t count, int64_t skipped = 0);

// Without <PROGRAM>.CFG the run ends before anything else: exit status 1, the error alone on
// the console, and an earlier USER.DAT ("old user") kept as it was, no NAME.DAT made. The
// source file is written first, so that its absence is not what stops the run.
void expect_missing_config_run(const ConsoleProgram& program, const ScratchDir& dir,
                               const std::string& source_name, const std::vector<uint8_t>& source);

// Without the source file (`source_name`, as the error names it) the run ends after the
// defaults screen: exit status 1, the defaults and the open error on the console, and earlier
// output ("old user", "old name") kept as it was.
void expect_missing_source_run(const ConsoleProgram& program, const ScratchDir& dir,
                               const ConfigLines& config, const ShownConfig& shown,
                               const std::string& source_name);

// In a fresh directory holding an earlier USER.DAT ("old user") and NAME.DAT ("old name"), the
// run of `source` (with <PROGRAM>.CFG from `config`) prints the whole run of `count` records and
// leaves exactly `users` and `names`: the earlier output is removed first, also when nothing is
// converted (no USER.DAT then).
void expect_run_over_old_output(const ConsoleProgram& program, const std::string& source_name,
                                const std::vector<uint8_t>& source, const ConfigLines& config,
                                int64_t count, const std::vector<ExpectedUser>& users,
                                const std::vector<std::string>& names);

// Given the output path `path_arg` (naming the folder doda, made beforehand), the run of
// `source`, a file of one user "Only One", ends with status 0 (a fatal failure otherwise),
// prints the whole run of one record with the path given, and writes USER.DAT and NAME.DAT into
// doda/data/user: `only_one` (before the first-record rule) and its name. Returns the run.
RunResult expect_run_under_doda(const ConsoleProgram& program, const ScratchDir& dir,
                                const std::string& source_name, const std::vector<uint8_t>& source,
                                const ConfigLines& config, const std::string& path_arg,
                                ExpectedUser only_one);

// USER.DAT holds exactly the records and NAME.DAT exactly the entries. A missing file is a
// failure where it is to hold something and reads as empty otherwise, so that a run that is to
// write nothing passes without it.
void expect_output(const OutputFiles& files, const std::vector<ExpectedUser>& users,
                   const std::vector<std::string>& names);
// The same for the files in the directory.
void expect_output(const ScratchDir& dir, const std::vector<ExpectedUser>& users,
                   const std::vector<std::string>& names);

// What the inactivity tests keep of their users: "Recent One", the system operator's record, and
// "Recent Two", both last on 31 December 1999 and otherwise as given; USER.DAT and NAME.DAT
// hold exactly these two.
void expect_recent_pair(const OutputFiles& files, ExpectedUser recent_one, ExpectedUser recent_two);

// The users of the inactivity tests by name and last-logon text: "Recent One" and "Recent Two" on
// 31 December 1999, "No Date" with an empty text, "Zero Date" with the empty date "00/00/00" and
// "Long Gone" on 15 June 1993. With `long_gone_first` the first user is passed over, so that the
// second becomes the system operator's record.
std::vector<std::pair<std::string, std::string>> recent_pair_users(bool long_gone_first);

// The configuration with an inactivity limit that takes 31 December 1999 with a month to spare
// and nothing before 1998.
ConfigLines with_recent_limit(ConfigLines config);

// The run of the five users under that limit ended with status 0 (nothing more is compared
// otherwise), printed the whole run of five records with three passed over and their summary
// line, and left only the recent pair (expect_recent_pair).
void expect_only_the_recent_pair(const Conversion& out, const ConsoleProgram& program,
                                 const ConfigLines& config, const ExpectedUser& recent_one,
                                 const ExpectedUser& recent_two);

// Record `index` of USER.DAT, on its own.
void expect_record(const OutputFiles& files, std::size_t index, const ExpectedUser& user);

// Records compared one by one, each under its case's description (records with none are left
// to the comparison of the whole files), then both files whole.
void expect_cases(const OutputFiles& files, const std::vector<ExpectedUser>& users,
                  const std::vector<std::string>& names, const std::vector<std::string>& cases);

// The users of one run: the source records in file order, the USER.DAT records and NAME.DAT
// entries the program is to write for them, and for each output record the description of the
// case it shows (empty where it shows none).
template <typename Source>
struct UserBatch {
  std::vector<Source> users;
  std::vector<ExpectedUser> expected;
  std::vector<std::string> names;
  std::vector<std::string> cases;

  // A source record and the record and name entry it becomes.
  void add(const Source& user, const ExpectedUser& record, const std::string& name,
           const std::string& what = "") {
    users.push_back(user);
    add_output(record, name, what);
  }
  // An output record that no source record stands for, such as a synthetic entry.
  void add_output(const ExpectedUser& record, const std::string& name,
                  const std::string& what = "") {
    expected.push_back(record);
    names.push_back(name);
    cases.push_back(what);
  }
};

// The batch's records case by case, then USER.DAT and NAME.DAT whole (expect_cases).
template <typename Source>
void expect_batch(const OutputFiles& files, const UserBatch<Source>& batch) {
  expect_cases(files, batch.expected, batch.names, batch.cases);
}

template <typename Source>
void expect_batch(const ScratchDir& dir, const UserBatch<Source>& batch) {
  expect_batch(read_output(dir.path()), batch);
}

// A batch that opens with a plain first user, who becomes the system operator's record (`record`
// before the first-record rule); the tables of cases add one user per case after it.
template <typename Source>
UserBatch<Source> batch_after_sysop(const Source& user, ExpectedUser record, const std::string& name) {
  make_sysop(record);
  UserBatch<Source> batch;
  batch.add(user, record, name);
  return batch;
}

// Users made by `named`, one for each name of `names_and_dates` in its order, with the date
// text beside the name as their last-logon text (the member `last_on`).
template <typename Source, typename Named>
std::vector<Source> dated_users(const std::vector<std::pair<std::string, std::string>>& names_and_dates,
                                Named named, std::string Source::*last_on) {
  std::vector<Source> users;
  for (const auto& [name, date] : names_and_dates) {
    Source user = named(name);
    user.*last_on = date;
    users.push_back(user);
  }
  return users;
}

// The users of one case of the level rule: one per source level in `levels`, named `prefix` and
// its index, `named(name)` with that level, becoming `named_expected(name)` at the level of the
// same index in `expected`; the first becomes the system operator's record.
template <typename Source, typename Level, typename Named, typename NamedExpected>
UserBatch<Source> level_batch(const std::string& prefix, const std::vector<Level>& levels,
                              const std::vector<int64_t>& expected, Named named,
                              NamedExpected named_expected) {
  UserBatch<Source> batch;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    const std::string name = prefix + std::to_string(k);
    Source user = named(name);
    user.level = levels[k];
    ExpectedUser e = named_expected(name);
    if (k == 0) make_sysop(e);
    e.level = expected[k];
    batch.add(user, e, name);
  }
  return batch;
}

// The run of the batch ended with status 0 (nothing more is compared otherwise) and left the
// batch's records and entries (expect_batch); the console is not compared.
template <typename Source>
void expect_batch_written(const Conversion& out, const UserBatch<Source>& batch) {
  ASSERT_EQ(out.run.exit_status, 0) << describe(out.run);
  expect_batch(out.files, batch);
}

// The run of the batch ended with status 0 (nothing more is compared otherwise), printed the
// whole run with every user written and no output path given, and left the batch's records and
// entries (expect_batch).
template <typename Source>
void expect_batch_run(const Conversion& out, const ConsoleProgram& program, const ShownConfig& shown,
                      const UserBatch<Source>& batch) {
  ASSERT_EQ(out.run.exit_status, 0) << describe(out.run);
  EXPECT_TRUE(bytes_equal(full_run(program, shown, static_cast<int64_t>(batch.users.size()), 0, false),
                          out.run.out));
  expect_batch(out.files, batch);
}

// One case of the level rule: the default main level as typed and as the defaults screen shows
// it after its range check, the users' own levels (the first user becomes the system operator's
// record) and the levels stored for them.
template <typename Level>
struct LevelRuleCase {
  std::string default_main_level;
  int64_t shown;
  std::vector<Level> levels;
  std::vector<int64_t> expected;
};

// Every case in a directory of its own: `config` with the case's default main level, one user per
// level named `prefix` and its index (`named(name)` at that level, which becomes
// `named_expected(config, name)` at the stored level), converted by `convert(dir, users,
// config)`; the whole run is printed and the batch written (expect_batch_run).
template <typename Source, typename Level, typename Named, typename NamedExpected, typename Convert>
void expect_level_rule(const ConsoleProgram& program, const ConfigLines& config,
                       const std::vector<LevelRuleCase<Level>>& cases, const std::string& prefix,
                       Named named, NamedExpected named_expected, Convert convert) {
  for (const LevelRuleCase<Level>& c : cases) {
    SCOPED_TRACE("default main level " + c.default_main_level);
    const ScratchDir dir;
    ConfigLines cfg = config;
    cfg.main_level = c.default_main_level;
    const UserBatch<Source> batch = level_batch<Source>(
        prefix, c.levels, c.expected, named,
        [&cfg, &named_expected](const std::string& name) { return named_expected(cfg, name); });
    ASSERT_NO_FATAL_FAILURE(
        expect_batch_run(convert(dir, batch.users, cfg), program, cfg.shown(c.shown), batch));
  }
}

// The fixture of a program that reads one source file: a scratch directory, and `convert` of
// the file's bytes or of a batch's users (as `source_file` writes them), with the program's
// configuration (a ConfigLines holding the tests' defaults).
template <typename Source, typename Config>
class SourceFileTest : public ::testing::Test {
 protected:
  using SourceFile = std::function<std::vector<uint8_t>(const std::vector<Source>&)>;

  SourceFileTest(std::string program, std::string source_name, SourceFile source_file)
      : program_(std::move(program)),
        source_name_(std::move(source_name)),
        source_file_(std::move(source_file)) {}

  Conversion convert(const std::vector<uint8_t>& source, const Config& config = {}) {
    return support::convert(program_, scratch, source_name_, source, config);
  }
  Conversion convert(const UserBatch<Source>& batch, const Config& config = {}) {
    return convert(source_file_(batch.users), config);
  }

  ScratchDir scratch;

 private:
  std::string program_;
  std::string source_name_;
  SourceFile source_file_;
};

}  // namespace support
