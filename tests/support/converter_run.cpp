/*
 * Runs a converter in a scratch directory and checks its exit status, console text and output
 * files against expected values. A ConfigLines object is the common source: text() gives the file
 * the program reads, while shown() and expected() give what should come of the same lines. The
 * usual path is to write the source and the .CFG, run with Enter on standard input, read USER.DAT
 * and NAME.DAT back, and compare. Checks that use ASSERT end only their own function, so callers
 * that depend on them must stop explicitly.
 */
#include "support/converter_run.h"

#include <algorithm>

#include "support/dates.h"
#include "support/files.h"

namespace support {
namespace {

// The flag lines the layout has into a structure with the same six members (the expected record
// values or the defaults screen); the others stay empty.
template <typename Sets>
void put_flag_sets(const ConfigLines& lines, Sets& sets) {
  if (lines.layout == ConfigLayout::short_form) return;
  sets.flag_set1 = flag_line_letters(lines.flag_set1);
  sets.flag_set2 = flag_line_letters(lines.flag_set2);
  // main_xfer has two flag sets only, so anything in flag_set3 or flag_set4 of its lines is left
  // out here, just as layout_lines leaves it out of the file.
  if (lines.layout == ConfigLayout::standard) {
    sets.flag_set3 = flag_line_letters(lines.flag_set3);
    sets.flag_set4 = flag_line_letters(lines.flag_set4);
  }
  sets.exemptions = flag_line_letters(lines.exemptions);
  sets.restrictions = flag_line_letters(lines.restrictions);
}

// The order here is the order of the lines in the .CFG file: nine for standard, eight for
// main_xfer, three for short_form. The pointers lead into the given object and are valid only as
// long as it lives.
std::vector<const std::string*> layout_lines(const ConfigLines& c) {
  switch (c.layout) {
    case ConfigLayout::main_xfer:
      return {&c.days,         &c.main_level, &c.xfer_level,   &c.flag_set1,
              &c.flag_set2,    &c.exemptions, &c.restrictions, &c.option};
    case ConfigLayout::short_form:
      return {&c.days, &c.main_level, &c.option};
    case ConfigLayout::standard:
      break;
  }
  return {&c.days,      &c.main_level, &c.flag_set1,    &c.flag_set2, &c.flag_set3,
          &c.flag_set4, &c.exemptions, &c.restrictions, &c.option};
}

}  // namespace

// Lower case is raised first, so "ac" and "AC" give the same set. The conversion covers a to z by
// hand and does not depend on the locale.
uint32_t flag_line_letters(std::string_view line) {
  std::string upper(line);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return letters(upper);
}

// The last line gets its CR LF too. A short_form with days "30", level "10" and option "0" becomes
// "30\r\n10\r\n0\r\n".
std::string ConfigLines::text() const {
  std::string file;
  for (const std::string* line : layout_lines(*this)) file += *line + "\r\n";
  return file;
}

// The option line must begin with a number, since std::stoul throws otherwise.
ExpectedConfig ConfigLines::expected() const {
  ExpectedConfig c;
  put_flag_sets(*this, c);
  c.option_value = static_cast<uint32_t>(std::stoul(option));
  c.main_xfer = layout == ConfigLayout::main_xfer;
  return c;
}

// Takes both levels as they are written in the lines. The transfer level is parsed for every
// layout, so it must be numeric even where the file has no such line.
ShownConfig ConfigLines::shown() const {
  return shown(std::stoll(main_level), std::stoll(xfer_level));
}

// For a main level that the screen shows differently from the file's line.
ShownConfig ConfigLines::shown(int64_t main_level_shown) const {
  return shown(main_level_shown, std::stoll(xfer_level));
}

// The other two overloads end here; the days always come from the line itself, and the flag sets
// follow the layout.
ShownConfig ConfigLines::shown(int64_t main_level_shown, int64_t xfer_level_shown) const {
  ShownConfig s;
  s.days = std::stoll(days);
  s.main_level = main_level_shown;
  s.xfer_level = xfer_level_shown;
  put_flag_sets(*this, s);
  return s;
}

void write_config(const ScratchDir& dir, const std::string& program, const ConfigLines& config) {
  write_file(dir.file(program + ".CFG"), config.text());
}

// True for exactly two lines, both ending in a line feed. The find on the second line rejects a
// third one, and the size test comes before the substr so that its start cannot go below zero.
bool is_fit_warning(const std::string& err, const std::string& program) {
  const std::size_t first_end = err.find('\n');
  if (first_end == std::string::npos) return false;
  const std::string first = err.substr(0, first_end + 1);
  const std::string second = err.substr(first_end + 1);
  const std::string stop = "; press Ctrl-C at the prompt to stop.\n";
  return first.rfind(program + ": warning: the files here ", 0) == 0 &&
         second.rfind(program + ": IDENTIFY ", 0) == 0 && second.find('\n') == second.size() - 1 &&
         second.size() > stop.size() && second.substr(second.size() - stop.size()) == stop;
}

namespace {

// The lines of `err` for which `keep` says yes.
template <typename Keep>
std::string lines_where(const std::string& err, Keep keep) {
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    // The line keeps its line feed. A last line without one runs to the end of the text, which
    // also ends the loop.
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(start, end - start);
    if (keep(line)) kept += line;
    start = end;
  }
  return kept;
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

}  // namespace

std::string operator_warnings(const std::string& err, const std::string& program) {
  return lines_where(err, [&](const std::string& line) {
    return starts_with(line, program + ": warning: ") || starts_with(line, program + ": IDENTIFY ");
  });
}

// Lines without the program's prefix are kept, as are its messages of other kinds, so unexpected
// output still reaches the caller's comparison.
std::string without_run_facts(const std::string& err, const std::string& program) {
  const std::string p = program + ": ";
  return lines_where(err, [&](const std::string& line) {
    if (!starts_with(line, p)) return true;
    const std::string rest = line.substr(p.size());
    // This line is known by two phrases inside it and not by its start; both must be present for
    // it to be dropped.
    const bool written = rest.find(" written to ") != std::string::npos &&
                         rest.find(" passed over because of inactivity") != std::string::npos;
    return !(starts_with(rest, "found ") || starts_with(rest, "writes USER.DAT and NAME.DAT to ") ||
             starts_with(rest, "replaces ") || starts_with(rest, "The previous pair is ") || written);
  });
}

RunOptions utc_options(const std::vector<std::pair<std::string, std::string>>& more_env) {
  RunOptions options;
  // The fixed time zone keeps dates independent of the machine's setting. The caller's variables
  // are applied afterwards, so they can replace either of these.
  options.env = {{"TZ", "UTC"}, {"DODA_SYSOP_PASSWORD", kTestSysopSetting}};
  for (const auto& [key, value] : more_env) {
    // A variable given again replaces the earlier value (the first of two would win).
    std::erase_if(options.env, [&key](const auto& entry) { return entry.first == key; });
    options.env.emplace_back(key, value);
  }
  return options;
}

// The single carriage return is the Enter that answers the question at the end of the defaults
// screen.
RunResult run_with_enter(const std::string& program, const ScratchDir& dir,
                         const std::vector<std::string>& args, const RunOptions& options) {
  return run_program(program, dir.path(), args, "\r", options);
}

// A missing file stays distinct from an empty one, which expect_output relies on.
OutputFiles read_output(const std::string& dir) {
  return OutputFiles{read_file_if_exists(dir + "/USER.DAT"),
                     read_file_if_exists(dir + "/NAME.DAT")};
}

// Both input files must be in place before the run. No path argument is passed, so the output is
// looked for in the scratch directory itself.
Conversion convert(const std::string& program, const ScratchDir& dir,
                   const std::string& source_name, const std::vector<uint8_t>& source,
                   const ConfigLines& config, const RunOptions& options) {
  write_file(dir.file(source_name), source);
  write_config(dir, program, config);
  Conversion conversion;
  conversion.run = run_with_enter(program, dir, {}, options);
  conversion.files = read_output(dir.path());
  return conversion;
}

int32_t midnight_days_ago(int64_t days) {
  const CivilDate date = utc_days_ago(days);
  return utc_midnight32(date.year, date.month, date.day);
}

// If the program did not start, the remaining checks would have nothing to say, so the function
// ends there. The other checks all report, even after one fails.
void expect_run(const RunResult& result, const std::string& expected_out, int status) {
  ASSERT_FALSE(result.start_failed);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.term_signal, 0) << describe(result);
  EXPECT_EQ(result.exit_status, status) << describe(result);
  EXPECT_TRUE(bytes_equal(expected_out, result.out));
}

// For runs without a path argument: full_run is told so and expects the copy hint.
void expect_full_run(const RunResult& run, const ConsoleProgram& program, const ShownConfig& shown,
                     int64_t count, int64_t skipped) {
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_TRUE(bytes_equal(full_run(program, shown, count, skipped, false), run.out));
}

// The directory must hold neither the .CFG nor a NAME.DAT beforehand. The program should print
// just the open error, exit with 1, leave the old USER.DAT as it was and create no NAME.DAT.
void expect_missing_config_run(const ConsoleProgram& program, const ScratchDir& dir,
                               const std::string& source_name, const std::vector<uint8_t>& source) {
  write_file(dir.file(source_name), source);
  write_file(dir.file("USER.DAT"), std::string("old user"));
  const RunResult run = run_with_enter(program.program_name, dir);
  EXPECT_EQ(run.exit_status, 1) << describe(run);
  EXPECT_TRUE(bytes_equal(config_error(program), run.out));
  EXPECT_EQ(read_file(dir.file("USER.DAT")), "old user");
  EXPECT_FALSE(file_exists(dir.file("NAME.DAT")));
}

// Unlike a missing .CFG, a missing source is reported after the defaults screen, with no progress
// header between them. Both old output files must keep their contents.
void expect_missing_source_run(const ConsoleProgram& program, const ScratchDir& dir,
                               const ConfigLines& config, const ShownConfig& shown,
                               const std::string& source_name) {
  write_config(dir, program.program_name, config);
  write_file(dir.file("USER.DAT"), std::string("old user"));
  write_file(dir.file("NAME.DAT"), std::string("old name"));
  const RunResult run = run_with_enter(program.program_name, dir);
  EXPECT_EQ(run.exit_status, 1) << describe(run);
  EXPECT_TRUE(bytes_equal(defaults_screen(program, shown) + open_error(source_name), run.out));
  EXPECT_EQ(read_file(dir.file("USER.DAT")), "old user");
  EXPECT_EQ(read_file(dir.file("NAME.DAT")), "old name");
}

void expect_run_over_old_output(const ConsoleProgram& program, const std::string& source_name,
                                const std::vector<uint8_t>& source, const ConfigLines& config,
                                int64_t count, const std::vector<ExpectedUser>& users,
                                const std::vector<std::string>& names) {
  ScratchDir dir;
  write_file(dir.file("USER.DAT"), std::string("old user"));
  write_file(dir.file("NAME.DAT"), std::string("old name"));
  const Conversion run = convert(program.program_name, dir, source_name, source, config);
  expect_run(run.run, full_run(program, config.shown(), count, 0, false));
  expect_output(run.files, users, names);
  // With no users, expect_output accepts an empty USER.DAT as well as a missing one. This check
  // requires that the old file is gone and no empty one stands in its place.
  EXPECT_EQ(file_exists(dir.file("USER.DAT")), !users.empty());
}

// The directories are made in lower case while path_arg may be spelled differently. only_one is a
// copy, so turning it into the sysop record does not touch the caller's.
RunResult expect_run_under_doda(const ConsoleProgram& program, const ScratchDir& dir,
                                const std::string& source_name, const std::vector<uint8_t>& source,
                                const ConfigLines& config, const std::string& path_arg,
                                ExpectedUser only_one) {
  dir.make_dir("doda/data/user");
  write_file(dir.file(source_name), source);
  write_config(dir, program.program_name, config);
  RunResult run = run_with_enter(program.program_name, dir, {path_arg});
  // ASSERT macros need a function returning void, so they sit in a lambda called on the spot. The
  // run is returned to the caller even when one of them fails.
  [&] {
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_TRUE(bytes_equal(full_run(program, config.shown(), 1, 0, true), run.out));
    make_sysop(only_one);
    expect_output(read_output(dir.file("doda/data/user")), {only_one}, {"Only One"});
  }();
  return run;
}

// A file may be missing only when nothing is expected in it. A missing file is then compared as
// empty, so the difference is reported as well.
void expect_output(const OutputFiles& files, const std::vector<ExpectedUser>& users,
                   const std::vector<std::string>& names) {
  EXPECT_TRUE(files.user_dat.has_value() || users.empty()) << "USER.DAT missing";
  EXPECT_TRUE(files.name_dat.has_value() || names.empty()) << "NAME.DAT missing";
  EXPECT_TRUE(user_dat_equal(user_dat_file(users), files.user_dat.value_or("")));
  EXPECT_TRUE(name_dat_equal(name_dat_file(names), files.name_dat.value_or("")));
}

void expect_output(const ScratchDir& dir, const std::vector<ExpectedUser>& users,
                   const std::vector<std::string>& names) {
  expect_output(read_output(dir.path()), users, names);
}

// Both users get the same last date, but only the first one written becomes the sysop.
void expect_recent_pair(const OutputFiles& files, ExpectedUser recent_one, ExpectedUser recent_two) {
  recent_one.last_on = utc_midnight32(1999, 12, 31);
  make_sysop(recent_one);
  recent_two.last_on = utc_midnight32(1999, 12, 31);
  expect_output(files, {recent_one, recent_two}, {"Recent One", "Recent Two"});
}

// Two users have a recent date, two have no usable date and one is long past, so five records lead
// to three passed over. With long_gone_first the first source record is one that is skipped, and
// "Recent One" must still become the first record written.
std::vector<std::pair<std::string, std::string>> recent_pair_users(bool long_gone_first) {
  std::vector<std::pair<std::string, std::string>> users = {
      {"Recent One", "12/31/99"}, {"No Date", ""}, {"Zero Date", "00/00/00"},
      {"Long Gone", "06/15/93"}, {"Recent Two", "12/31/99"},
  };
  // "Long Gone" moved to the front.
  if (long_gone_first) std::rotate(users.begin(), users.begin() + 3, users.begin() + 4);
  return users;
}

// The sample date stays fixed while the limit counts days back, so the number is worked out at run
// time; a constant would stop covering the date as time passes.
ConfigLines with_recent_limit(ConfigLines config) {
  config.days = std::to_string(days_limit_taking(1999, 12, 31, 30));
  return config;
}

void expect_only_the_recent_pair(const Conversion& out, const ConsoleProgram& program,
                                 const ConfigLines& config, const ExpectedUser& recent_one,
                                 const ExpectedUser& recent_two) {
  // The numbers belong to recent_pair_users: five records, three passed over. The wrapper ends
  // this check when the inner one stopped on a fatal failure.
  ASSERT_NO_FATAL_FAILURE(expect_full_run(out.run, program, config.shown(), 5, 3));
  // The wording is also checked as a literal, independently of the program's summary_format.
  EXPECT_NE(out.run.out.find("\r\n\r\n0003 users not imported because of inactivity"), std::string::npos);
  expect_recent_pair(out.files, recent_one, recent_two);
}

void expect_record(const OutputFiles& files, std::size_t index, const ExpectedUser& user) {
  ASSERT_TRUE(files.user_dat.has_value()) << "USER.DAT missing";
  // Records have a fixed size, so index 2 needs a file of at least three records. The size is
  // checked first because substr throws when it starts beyond the end.
  const std::size_t at = index * kUserDatRecordSize;
  ASSERT_GE(files.user_dat->size(), at + kUserDatRecordSize);
  EXPECT_TRUE(user_dat_equal(user_dat_image(user), files.user_dat->substr(at, kUserDatRecordSize)));
}

// Comparing record by record first puts the case name into the failure message. Records with an
// empty name, or beyond the shorter list, are covered by the whole comparison at the end.
void expect_cases(const OutputFiles& files, const std::vector<ExpectedUser>& users,
                  const std::vector<std::string>& names, const std::vector<std::string>& cases) {
  for (std::size_t k = 0; k < users.size() && k < cases.size(); ++k) {
    if (cases[k].empty()) continue;
    SCOPED_TRACE(cases[k]);
    expect_record(files, k, users[k]);
  }
  expect_output(files, users, names);
}

}  // namespace support
