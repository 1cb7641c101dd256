// Damaged and hostile input, for every converter of the registry: each program runs on its bundled
// sample (make_samples) with one thing broken: source files empty, one byte long, cut short, all
// 0xFF, all 0x00 or full of text without a NUL; header counts and record sizes out of range; a
// second source file missing or short; run-configuration files of junk, of endless lines, of
// missing lines, of huge and negative numbers; a NAME.DAT of a bad length; an output directory
// that is missing or cannot be written; a source that cannot be opened for writing. Every case
// gives its exit status and messages, ends in bounded time without a sanitizer report, leaves
// every file it found byte for byte as it was and writes nothing but USER.DAT and NAME.DAT; a run
// that completes leaves files that the structural check (USERDUMP --check) finds sound.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convcore/registry.h"
#include "support/converter_run.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/structure_check.h"

namespace {

using conv::ConverterDescriptor;
using support::RunResult;

constexpr int kTimeoutSeconds = 90;

enum class Outcome {
  completes,     // exit status 0, "Program Complete!"
  write_errors,  // exit status 2, "Program Complete!", a writer's message for every record
  count_error,   // exit status 1, "ERROR: Opening <count file> file.", no conversion
  ends_cleanly,  // exit status 0 (then as completes) or 1 with a message: the program's choice
  config_error,  // exit status 1, "\r\nERROR: Opening <PROGRAM>.CFG file." and nothing else
  output_error,  // exit status 1, the USER.DAT open error and the output directory's line alone
  not_regular,   // exit status 1 before the prompt, standard error naming a file that is not regular
};

struct Case {
  std::string what;
  // Files of the sample replaced (by name, as the sample spells it, or new); nothing: removed.
  std::map<std::string, std::optional<std::string>> files = {};
  std::vector<std::string> dirs = {};  // directories made (parents included)
  std::vector<std::string> args = {};
  Outcome outcome = Outcome::completes;
  std::vector<std::string> messages = {};  // texts the console holds
  std::optional<std::string> count_line = {};  // "0000 users to convert."
  std::optional<std::string> name_dat_after = {};  // what NAME.DAT holds afterwards
  bool read_only_count_file = false;
};

// The bundled samples, made once for the whole test program.
const std::string& samples_root() {
  static const support::ScratchDir scratch;
  static const std::string root = [] {
    const RunResult made = support::run_program("make_samples", scratch.path(), {"samples"}, "");
    EXPECT_EQ(made.exit_status, 0) << support::describe(made);
    return scratch.file("samples");
  }();
  return root;
}

std::string sample_dir(const ConverterDescriptor& converter) {
  return samples_root() + "/" + converter.profile.program_name;
}

// The sample's spelling of a DOS file name; the name itself when the sample lacks it.
std::string sample_name(const ConverterDescriptor& converter, const std::string& dos_name) {
  for (const std::string& name : support::list_dir(sample_dir(converter))) {
    if (strcasecmp(name.c_str(), dos_name.c_str()) == 0) return name;
  }
  return dos_name;
}

std::string sample_file(const ConverterDescriptor& converter, const std::string& dos_name) {
  return support::read_file_if_exists(sample_dir(converter) + "/" + sample_name(converter, dos_name))
      .value_or("");
}

std::string count_text(int64_t count) {
  char text[64];
  std::snprintf(text, sizeof text, "%4.4ld users to convert.", static_cast<long>(count));
  return text;
}

int64_t capped(int64_t count, const conv::ConverterProfile& profile) {
  return count > profile.user_limit ? profile.user_limit : count;
}

int32_t s32_at(const std::string& bytes, std::size_t offset) {
  uint32_t value = 0;
  for (std::size_t k = 4; k-- > 0;) {
    const std::size_t at = offset + k;
    value = (value << 8) | (at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0u);
  }
  return static_cast<int32_t>(value);
}

std::string with_s32(std::string bytes, std::size_t offset, int32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
  for (std::size_t k = 0; k < 4; ++k) {
    bytes[offset + k] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xff);
  }
  return bytes;
}

// The count line a count file of these bytes gives, where the profile's rule makes it plain.
std::optional<std::string> expected_count_line(const conv::ConverterProfile& profile,
                                               const std::string& count_file) {
  const int64_t length = static_cast<int64_t>(count_file.size());
  switch (profile.count_rule) {
    case conv::CountRule::by_length:
      return count_text(capped(length / profile.record_size, profile));
    case conv::CountRule::by_length_less_one:
      return count_text(capped(length / profile.record_size - 1, profile));
    case conv::CountRule::header_count:
      return count_text(capped(length >= int64_t{profile.count_offset} + 4
                                   ? s32_at(count_file, profile.count_offset)
                                   : 0,
                               profile));
    case conv::CountRule::converter_count:
      break;
  }
  return std::nullopt;
}

void run_case(const ConverterDescriptor& converter, const Case& c) {
  SCOPED_TRACE(c.what);
  const std::string program = converter.profile.program_name;
  const support::ScratchDir dir;
  for (const auto& [name, bytes] : support::snapshot(sample_dir(converter))) {
    support::write_file(dir.file(name), bytes);
  }
  for (const auto& [name, bytes] : c.files) {
    if (bytes) {
      support::write_file(dir.file(name), *bytes);
    } else {
      ::unlink(dir.file(name).c_str());
    }
  }
  for (const std::string& sub : c.dirs) dir.make_dir(sub);
  const std::string count_path = dir.file(sample_name(converter, converter.profile.count_file_name));
  support::RunOptions options = support::utc_options();
  options.timeout_seconds = kTimeoutSeconds;
  if (c.read_only_count_file) {
    ::chmod(count_path.c_str(), 0444);
    // Root may write a read-only file all the same: the program then runs as the unprivileged
    // user, who owns the directory and its files, so that the file's mode alone forbids writing.
    // (Wine runs only as the owner of its prefix: under it the program keeps the user.)
    if (::geteuid() == 0 && support::program_runner().empty()) {
      support::give_to_user(dir.path(), support::kUnprivilegedUser);
      options.run_as_user = support::kUnprivilegedUser;
    }
  }

  const std::map<std::string, std::string> before = support::snapshot(dir.path());
  const std::vector<std::string> names_before = support::list_dir(dir.path());
  const RunResult run = support::run_with_enter(program, dir, c.args, options);

  ASSERT_FALSE(run.timed_out) << "no end within " << kTimeoutSeconds << " s";
  EXPECT_EQ(run.term_signal, 0) << support::describe(run);
  // Damaged files may draw the fit check's warning before the confirmation, and nothing else.
  const std::string err = support::without_operator_notes(run.err, program);
  EXPECT_TRUE(err.empty() || support::is_fit_warning(err, program))
      << "a sanitizer or the C library reported something:\n" << run.err;
  if (c.outcome == Outcome::config_error) {
    EXPECT_EQ(err, "");  // the fit check comes after the .CFG
  }
  const bool completed = run.out.find("Program Complete!") != std::string::npos;
  // A run that takes no user replaces nothing: it says so and ends with status 1.
  const bool no_user = run.err.find(program + ": no user was converted") != std::string::npos;
  switch (c.outcome) {
    case Outcome::completes:
      EXPECT_EQ(run.exit_status, no_user ? 1 : 0) << run.out;
      EXPECT_TRUE(completed) << run.out;
      break;
    case Outcome::write_errors:
      EXPECT_EQ(run.exit_status, 2) << run.out;
      EXPECT_TRUE(completed) << run.out;
      break;
    case Outcome::ends_cleanly:
      EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 1) << run.out;
      EXPECT_EQ(completed, run.exit_status == 0 || no_user) << run.out;
      break;
    case Outcome::config_error:
      EXPECT_EQ(run.exit_status, 1) << run.out;
      EXPECT_EQ(run.out, std::string("\r\nERROR: Opening ") + program + ".CFG file.");
      break;
    case Outcome::output_error:
      EXPECT_EQ(run.exit_status, 1) << run.out;
      ASSERT_EQ(c.messages.size(), 1u);
      EXPECT_EQ(run.out, "\r\nERROR: Opening USER.DAT file.\r\n" + c.messages[0]);
      break;
    case Outcome::not_regular:
      EXPECT_EQ(run.exit_status, 1) << run.out;
      EXPECT_EQ(run.out.find("Converting"), std::string::npos) << run.out;
      EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
      break;
    case Outcome::count_error: {
      EXPECT_EQ(run.exit_status, 1) << run.out;
      EXPECT_FALSE(completed) << run.out;
      const std::string error =
          std::string("\r\nERROR: Opening ") + converter.profile.count_file_name + " file.";
      EXPECT_EQ(run.out.size() >= error.size() ? run.out.substr(run.out.size() - error.size()) : "",
                error)
          << run.out;
      break;
    }
  }
  for (const std::string& message : c.messages) {
    EXPECT_NE(run.out.find(message), std::string::npos) << "missing: " << message << "\n" << run.out;
  }
  if (c.count_line) {
    EXPECT_NE(run.out.find(*c.count_line), std::string::npos) << run.out;
  }

  // Every file found is as it was; nothing but USER.DAT and NAME.DAT is new.
  if (c.read_only_count_file) ::chmod(count_path.c_str(), 0644);
  std::map<std::string, std::string> after = support::snapshot(dir.path());
  std::vector<std::string> new_names;
  for (const std::string& name : support::list_dir(dir.path())) {
    if (std::find(names_before.begin(), names_before.end(), name) == names_before.end()) {
      new_names.push_back(name);
    }
  }
  for (const std::string& name : new_names) {
    // The replaced pair stays as USER.BAK and NAME.BAK.
    EXPECT_TRUE(name == "USER.DAT" || name == "NAME.DAT" || name == "USER.BAK" || name == "NAME.BAK")
        << "made " << name;
  }
  for (const auto& [name, bytes] : before) {
    const bool output = name == "USER.DAT" || name == "NAME.DAT";
    const bool ended_early = no_user || c.outcome == Outcome::count_error || c.outcome == Outcome::not_regular ||
                             c.outcome == Outcome::config_error || c.outcome == Outcome::output_error;
    if (output && !ended_early) continue;
    EXPECT_TRUE(after.count(name) == 1 && after[name] == bytes) << name << " changed";
  }
  if (c.name_dat_after) {
    EXPECT_EQ(support::read_file_if_exists(dir.file("NAME.DAT")), c.name_dat_after);
  }
  // Output that a completed run wrote is sound.
  const bool complete_run = c.outcome == Outcome::completes ||
                            (c.outcome == Outcome::ends_cleanly && run.exit_status == 0);
  if (complete_run &&
      (support::file_exists(dir.file("USER.DAT")) || support::file_exists(dir.file("NAME.DAT")))) {
    const RunResult check = support::check_structure(dir.path());
    // Repeated source records give users of one name, which a converter takes as they stand:
    // the check's only faults may be those names.
    std::size_t other_faults = 0;
    for (std::size_t at = 0; check.exit_status != 0 && at < check.out.size();) {
      const std::size_t end = check.out.find('\n', at);
      const std::string line = check.out.substr(at, end - at);
      if (line.find("only one of them can log in") == std::string::npos &&
          line.find(" found.") == std::string::npos) {
        ++other_faults;
      }
      at = end == std::string::npos ? check.out.size() : end + 1;
    }
    EXPECT_EQ(other_faults, 0u) << check.out << check.err;
  }
}

class DamagedInput : public testing::TestWithParam<const ConverterDescriptor*> {
 protected:
  const ConverterDescriptor& converter() const { return *GetParam(); }
  const conv::ConverterProfile& profile() const { return GetParam()->profile; }
  std::string count_name() const { return sample_name(converter(), profile().count_file_name); }
  bool is_count_file(const std::string& dos_name) const {
    return strcasecmp(dos_name.c_str(), profile().count_file_name) == 0;
  }
};

// How many leading bytes of the count file hold its header: the header record of a file whose first
// record is no user, the header up to the count, and for a file that counts itself the first 16
// bytes (a WildCat header: count at 8, record size at 12); none for a file of user records only.
std::size_t header_bytes(const conv::ConverterProfile& profile) {
  switch (profile.count_rule) {
    case conv::CountRule::by_length:
      return 0;
    case conv::CountRule::by_length_less_one:
      return profile.record_size;
    case conv::CountRule::header_count:
      return std::size_t{profile.count_offset} + 4;
    case conv::CountRule::converter_count:
      return 16;
  }
  return 0;
}

// The file with every byte after the first `kept` set to `fill`.
std::string filled_after(const std::string& bytes, std::size_t kept, char fill) {
  std::string out = bytes;
  for (std::size_t k = kept; k < out.size(); ++k) out[k] = fill;
  return out;
}

// Each source file broken in turn, the others as in the sample.
TEST_P(DamagedInput, SourceFiles) {
  ASSERT_FALSE(support::list_dir(sample_dir(converter())).empty()) << "no sample";
  for (const char* dos_name : converter().source_files) {
    const std::string name = sample_name(converter(), dos_name);
    const std::string sample = sample_file(converter(), dos_name);
    ASSERT_FALSE(sample.empty()) << name;
    std::vector<std::pair<std::string, std::string>> damages = {
        {"empty", ""},
        {"1 byte", "\x01"},
        {"cut in half", sample.substr(0, sample.size() / 2 + 1)},
        {"cut by one byte", sample.substr(0, sample.size() - 1)},
        {"all 0xFF: every length byte 255, texts without a NUL", std::string(sample.size(), '\xff')},
        {"all 0x00", std::string(sample.size(), '\0')},
        {"full-width texts, no NUL", std::string(sample.size(), 'A')},
        {"padded with 0x1A to twice its length", sample + std::string(sample.size(), '\x1a')},
    };
    // The records themselves damaged behind an intact header.
    const std::size_t kept = is_count_file(dos_name) ? header_bytes(profile()) : 0;
    if (kept > 0 && kept < sample.size()) {
      damages.push_back({"records all 0xFF behind the header", filled_after(sample, kept, '\xff')});
      damages.push_back({"records all 0x00 behind the header", filled_after(sample, kept, '\0')});
      damages.push_back({"records of full-width texts behind the header", filled_after(sample, kept, 'A')});
    }
    for (const auto& [what, bytes] : damages) {
      Case c{name + " " + what, {{name, bytes}}};
      if (is_count_file(dos_name)) c.count_line = expected_count_line(profile(), bytes);
      run_case(converter(), c);
    }
  }
}

// A second source file missing or short: the count file decides the count, the run completes.
TEST_P(DamagedInput, SecondFiles) {
  for (const char* dos_name : converter().source_files) {
    if (is_count_file(dos_name)) continue;
    const std::string name = sample_name(converter(), dos_name);
    const std::string sample = sample_file(converter(), dos_name);
    run_case(converter(), Case{name + " missing", {{name, std::nullopt}}});
    run_case(converter(), Case{name + " empty", {{name, ""}}});
    run_case(converter(), Case{name + " cut in half", {{name, sample.substr(0, sample.size() / 2)}}});
  }
}

// The run-configuration file damaged: the run completes with the values brought into range.
TEST_P(DamagedInput, ConfigFiles) {
  const std::string cfg = std::string(profile().program_name) + ".CFG";
  std::string junk;
  uint32_t state = 12345;
  for (int k = 0; k < 4096; ++k) {
    state = state * 1103515245u + 12345u;
    junk.push_back(static_cast<char>(state >> 24));
  }
  auto lines = [](const std::string& line) {
    std::string text;
    for (int k = 0; k < 9; ++k) text += line + "\r\n";
    return text;
  };
  const std::string all_users = "    Users to Import     : ALL\r\n";
  const std::string most_days = "Those active within the last 24855 days\r\n";
  const std::vector<Case> cases = {
      {"binary junk", {{cfg, junk}}},
      {"empty", {{cfg, ""}}, {}, {}, Outcome::completes, {all_users}},
      {"only the first line", {{cfg, "0\r\n"}}, {}, {}, Outcome::completes, {all_users}},
      {"no line end at all", {{cfg, "0"}}, {}, {}, Outcome::completes, {all_users}},
      {"lines of 100000 digits", {{cfg, lines(std::string(100000, '7'))}}, {}, {},
       Outcome::completes, {most_days}},
      {"lines of 100000 letters", {{cfg, lines(std::string(100000, 'q'))}}, {}, {},
       Outcome::completes, {all_users}},
      {"huge numbers", {{cfg, lines("99999999999999999999")}}, {}, {}, Outcome::completes,
       {most_days, "    Default Main Level  : 89\r\n"}},
      {"negative numbers", {{cfg, lines("-2147483649")}}, {}, {}, Outcome::completes, {all_users}},
      {"NUL bytes and lone CRs", {{cfg, std::string("3\0\r5\r\r\n\0\0\0\n", 12)}}},
  };
  for (const Case& c : cases) run_case(converter(), c);

  // A .CFG that cannot be read is as good as none: the run ends before anything is written.
  Case unreadable{".CFG a directory", {{cfg, std::nullopt}, {"USER.DAT", "old user"}}, {cfg}, {},
                  Outcome::config_error};
  run_case(converter(), unreadable);
}

// An output directory that is missing or no directory ends the run before anything else, with
// one message naming it; old output that is no regular file ends it before the prompt; nothing
// else is made.
TEST_P(DamagedInput, Outputs) {
  const std::string bad_name_dat(28, 'x');
  // Every converter replaces the old output whole, so an old NAME.DAT of a bad length is no
  // obstacle.
  run_case(converter(), Case{"NAME.DAT of 28 bytes", {{"NAME.DAT", bad_name_dat}}});

  run_case(converter(), Case{"output directory missing", {{"USER.DAT", "old user"}}, {}, {"NOWHERE"},
                             Outcome::output_error,
                             {support::shown_path("The output directory NOWHERE/DATA/USER/ does not exist.")}});
  run_case(converter(), Case{"output path a file", {{"BBS", "not a directory"}}, {}, {"BBS"},
                             Outcome::output_error,
                             {support::shown_path("The output directory BBS/DATA/USER/ is not a directory.")}});
  run_case(converter(), Case{"output directory in another case, missing its USER", {}, {"bbs/Data"},
                             {"BBS"}, Outcome::output_error,
                             {support::shown_path("The output directory bbs/Data/USER/ does not exist.")}});
  run_case(converter(), Case{"USER.DAT and NAME.DAT are directories", {},
                             {"BBS/DATA/USER/USER.DAT", "BBS/DATA/USER/NAME.DAT"}, {"BBS"},
                             Outcome::not_regular});
}

// A count file that cannot be opened ends the run before any output; a read-only one converts.
TEST_P(DamagedInput, UnopenableCountFile) {
  const Case missing{"count file missing", {{count_name(), std::nullopt}, {"USER.DAT", "old user"}},
                     {}, {}, Outcome::count_error};
  run_case(converter(), missing);
  Case directory{"count file a directory", {{count_name(), std::nullopt}, {"USER.DAT", "old user"}},
                 {count_name()}, {}, Outcome::count_error};
  run_case(converter(), directory);
  // The sources are opened read-only, so a read-only count file is read like any other.
  Case read_only{"count file read-only", {{"USER.DAT", "old user"}}, {}, {}, Outcome::completes};
  read_only.read_only_count_file = true;
  run_case(converter(), read_only);
}

INSTANTIATE_TEST_SUITE_P(EveryConverter, DamagedInput,
                         testing::ValuesIn(conv::converters::all_converters().begin(),
                                           conv::converters::all_converters().end()),
                         [](const auto& info) { return std::string(info.param->profile.program_name); });

// The converters of the registry named in `programs`, in that order; a name the registry lacks
// is a test failure.
std::vector<const ConverterDescriptor*> registered(const std::vector<std::string>& programs) {
  std::vector<const ConverterDescriptor*> found;
  for (const std::string& program : programs) {
    const auto all = conv::converters::all_converters();
    const auto it = std::find_if(all.begin(), all.end(), [&](const ConverterDescriptor* converter) {
      return program == converter->profile.program_name;
    });
    if (it == all.end()) {
      ADD_FAILURE() << program << " is not in the registry";
    } else {
      found.push_back(*it);
    }
  }
  return found;
}

// Counts read from the header (SearchLight's USER.SL2 and GAP's USERS.DAT): -1 and 0 convert
// nothing, 9001 and 2147483647 the first 9000.
TEST(DamagedHeaderCount, OutOfRange) {
  const std::vector<std::string> header_counted = {"LOSTARN", "TIRMOND"};
  std::vector<std::string> counting_so;
  for (const ConverterDescriptor* converter : conv::converters::all_converters()) {
    if (converter->profile.count_rule == conv::CountRule::header_count) {
      counting_so.push_back(converter->profile.program_name);
    }
  }
  std::sort(counting_so.begin(), counting_so.end());
  EXPECT_EQ(counting_so, header_counted);
  for (const ConverterDescriptor* converter : registered(header_counted)) {
    const conv::ConverterProfile& profile = converter->profile;
    SCOPED_TRACE(profile.program_name);
    ASSERT_EQ(profile.count_rule, conv::CountRule::header_count);
    const std::string name = sample_name(*converter, profile.count_file_name);
    const std::string sample = sample_file(*converter, profile.count_file_name);
    for (const int32_t count : {-1, 0, 9001, INT32_MAX}) {
      run_case(*converter, Case{"header count " + std::to_string(count),
                                {{name, with_s32(sample, profile.count_offset, count)}},
                                {}, {}, Outcome::completes, {},
                                count_text(capped(count, profile))});
    }
  }
}

// WildCat files give the count at 8 and the record size at 12 of their header: sizes and counts
// out of range end cleanly.
TEST(DamagedWildcatHeader, RecordSizesAndCounts) {
  for (const ConverterDescriptor* converter : registered({"BRESKEL", "KELDRIM"})) {
    SCOPED_TRACE(converter->profile.program_name);
    const std::string name = sample_name(*converter, converter->profile.count_file_name);
    const std::string sample = sample_file(*converter, converter->profile.count_file_name);
    for (const int32_t size : {0, -1, 1, INT32_MAX}) {
      run_case(*converter, Case{"record size " + std::to_string(size), {{name, with_s32(sample, 12, size)}}});
    }
    for (const int32_t count : {-1, 0, 9001, INT32_MAX}) {
      run_case(*converter, Case{"count " + std::to_string(count), {{name, with_s32(sample, 8, count)}},
                                {}, {}, Outcome::completes, {},
                                count_text(capped(count, converter->profile))});
    }
  }
}

// Maximus (NALDOVE) takes its record size from byte 161 of the file, times 20: a byte of 0 must
// not divide by zero, 255 gives records of 5100 bytes.
TEST(DamagedMaximusRecordSize, ZeroAnd255) {
  for (const ConverterDescriptor* converter : registered({"NALDOVE"})) {
    const std::string name = sample_name(*converter, converter->profile.count_file_name);
    std::string sample = sample_file(*converter, converter->profile.count_file_name);
    if (sample.size() < 162) sample.resize(162, '\0');
    std::string zero = sample;
    zero[161] = '\0';
    run_case(*converter, Case{"record-size byte 0", {{name, zero}}, {}, {}, Outcome::ends_cleanly});
    std::string most = sample;
    most[161] = '\xff';
    run_case(*converter, Case{"record-size byte 255", {{name, most}}, {}, {}, Outcome::completes, {},
                              count_text(capped(static_cast<int64_t>(most.size()) / 5100,
                                                converter->profile))});
  }
}

}  // namespace
