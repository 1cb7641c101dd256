#include "convcore/driver.h"
#include "convcore/login_names.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convcore/platform.h"
#include "convcore/run_config.h"
#include "convcore/run_output.h"
#include "convcore/source_record.h"
#include "convcore/sysop_password.h"
#include "convcore/user_record.h"

namespace conv {

namespace {

constexpr const char* kSysopReminder =
    "\r\n\r\nREMEMBER: Edit your Sysop account password in the Raradedede user editor!";
constexpr const char* kCopyHint =
    "\r\n\r\n    You will now need to copy the USER.DAT and the NAME.DAT files that have\r\n"
    "been created into your DODA\\DATA\\USER subdirectory.";

int32_t wrapping_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

std::string abort_text(const ConverterProfile& profile) {
  return std::string("Installation Aborted!\r\n\r\n") +
         "    Read all instructions thoroughly, and be sure you have set up the\r\n" +
         profile.program_name + ".CFG file to your needs!\r\n";
}

// "\b\b\b\b%4.4ld" of a user number from 1, written out: printf for every user is a good part
// of a run's time.
std::string counter_text(int32_t number) {
  char text[16] = "\b\b\b\b";
  char digits[12];
  std::size_t count = 0;
  uint32_t value = static_cast<uint32_t>(number);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count < 4) digits[count++] = '0';
  for (std::size_t k = 0; k < count; ++k) text[4 + k] = digits[count - 1 - k];
  return std::string(text, 4 + count);
}

// Why USER.DAT cannot be made in the output directory: the open error a record would meet, once,
// and a line naming the directory as the file system spells it; empty when the directory is
// writable.
std::string output_directory_error(const std::string& output_path) {
  const std::string directory = resolve_host_path(output_path);
  const char* problem = nullptr;
  switch (directory_state(directory)) {
    case DirectoryState::writable:
      return {};
    case DirectoryState::missing:
      problem = "does not exist";
      break;
    case DirectoryState::not_a_directory:
      problem = "is not a directory";
      break;
    case DirectoryState::not_writable:
      problem = "is not writable";
      break;
    case DirectoryState::too_long:
      problem = "is a path too long for the system";
      break;
  }
  const std::string subject =
      directory.empty() ? std::string("The current directory") : "The output directory " + directory;
  return "\r\nERROR: Opening USER.DAT file.\r\n" + subject + " " + problem + ".";
}

int finish(Console& console, int status) {
  console.end_line_at_terminal();
  console.flush();
  return status;
}

// A note for standard error, each of its lines after the program's name.
void operator_note(Console& console, const ConverterProfile& profile, const std::string& note) {
  std::string text;
  for (std::size_t start = 0; start < note.size();) {
    const std::size_t end = std::min(note.find('\n', start), note.size());
    text += std::string(profile.program_name) + ": " + note.substr(start, end - start) + "\n";
    start = end + 1;
  }
  if (!text.empty()) console.error(text);
}

// The first of the named files of the current directory that exists but is no regular file
// (a directory, FIFO, device or socket); "" when there is none. Looked up by status only: a
// FIFO is never opened, so it never stops the run.
std::string first_irregular_file(std::span<const char* const> dos_names) {
  for (const char* name : dos_names) {
    if (name != nullptr && file_kind(resolve_host_path(dos_path_to_host(name))) == FileKind::other) {
      return name;
    }
  }
  return {};
}

std::string not_regular_note(const std::string& name) {
  return name + " is not a regular file (a directory, FIFO, device or socket); nothing was changed";
}

// The notes for the operator before the confirmation, on standard error: the source files and
// their users, where the output goes and what it replaces, then the warnings of the .CFG and
// of the source files.
std::string notes_before_prompt(const ConverterProfile& profile, const RunNotes& notes,
                                RunContext& run, const std::string& directory,
                                const OldOutput& old_output,
                                const std::vector<std::string>& config_notes) {
  const SourceNotes sources = notes.sources ? notes.sources(run) : SourceNotes{};
  std::string text = sources.facts + output_notes(profile, directory, old_output, sources.no_user);
  for (const std::string& line : config_notes) {
    text += std::string(profile.program_name) + ": warning: " + line + "\n";
  }
  return text + sources.warnings;
}

// The defaults screen with the notes above it. At a terminal the screen is cleared first, so
// that the notes stay in sight while the prompt waits, and the defaults screen follows whole;
// standard output carries the same bytes as without notes.
void show_defaults_with_notes(Console& console, const ConverterProfile& profile, const RunConfig& config,
                              const std::string& notes) {
  clear_screen(console);
  if (!notes.empty()) console.error(notes);
  console.write(defaults_screen_text(profile, config));
}

// "--version", or an argument refused before anything is read (an empty one would aim the
// output at DATA/USER under the root of the file system): the exit status; nullopt when the run
// goes on.
std::optional<int> version_or_refusal(Console& console, const ConverterProfile& profile,
                                      const RunNotes& notes, std::span<const std::string> args) {
  if (is_version_request(args)) {
    console.write(version_text(profile.program_name, notes.reads.empty() ? profile.title : notes.reads));
    return kExitOk;
  }
  const std::string problem = argument_problem(profile, args);
  if (problem.empty()) return std::nullopt;
  console.write(usage_text(profile));
  console.error(problem);
  return kExitError;
}

}  // namespace

bool is_usage_request(std::span<const std::string> args) {
  return !args.empty() && (args[0] == "/?" || args[0] == "-h" || args[0] == "--help");
}

std::string usage_text(const ConverterProfile& profile) {
  const char* title = profile.usage_title != nullptr ? profile.usage_title : profile.title;
  return std::string("\r\n") + title + "\r\n" + "\r\nUsage: " + profile.program_name +
         " [DODA Path]\r\n" +
         "\r\nWhere [DODA Path] is the path to your Raradedede BBS directory.\r\n"
         "    (default=current path)\r\n" +
         // What the operator needs beyond the usage line: the path forms and the .CFG file.
         (kHostIsWindows
              ? "\r\n[DODA Path] is a Windows path (C:\\DODA, ..\\DODA, D:..\\BBS, \\\\server\\share\\DODA,\r\n"
                "in double quotes when it holds a space; any length and any letters); USER.DAT\r\n"
                "and NAME.DAT go to its DATA\\USER directory.\r\n"
              : "\r\n[DODA Path] is written the DOS way (C:\\DODA or ..\\DODA, quoted in a Unix shell)\r\n"
                "or the host's way (/srv/bbs/DODA or ../DODA); USER.DAT and NAME.DAT go to its\r\n"
                "DATA\\USER directory.\r\n") +
         "\r\n" + profile.program_name +
         ".CFG in the current directory holds the import rules, one value a line:\r\n"
         "days of inactivity, default levels, flag sets, exemptions, restrictions, option\r\n"
         "value. The README, section \"The run-configuration file\", describes each line:\r\n"
         "/usr/share/doc/raradedede-convert/README.md from the Debian package, README.txt\r\n"
         "in the Windows zip, README.md in the source tree; also man raradedede-convert.\r\n";
}

std::string output_path_from_args(std::span<const std::string> args) {
  std::string output_path;
  for (const std::string& arg : args) {
    std::string directory = directory_arg_to_host(arg);
    if (directory.empty() || !is_host_separator(directory.back())) directory += kHostSeparator;
    output_path = directory + "DATA" + kHostSeparator + "USER" + kHostSeparator;
  }
  return output_path;
}

CountResult count_source_records(RunContext& run, const ConverterProfile& profile,
                                 const ConverterOps& ops) {
  int32_t count = 0;
  if (profile.count_rule == CountRule::converter_count) {
    const CountResult counted = ops.count_records(run, profile);
    if (!counted) return std::nullopt;
    count = *counted;
  } else {
    const std::size_t header_end =
        profile.count_rule == CountRule::header_count ? std::size_t{profile.count_offset} + 4 : 0;
    SourceRecord header;
    const int64_t length = load_count_header(run.sources, header, profile.count_file_name, header_end);
    if (length < 0) return std::nullopt;
    // A record size that the converter's layout choice found in the files wins over the profile's.
    const int64_t record_size = run.record_size != 0 ? run.record_size : profile.record_size;
    const int64_t records = record_size == 0 ? 0 : length / record_size;
    switch (profile.count_rule) {
      case CountRule::by_length:
        count = records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records);
        break;
      case CountRule::by_length_less_one:
        count = records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records - 1);
        break;
      case CountRule::header_count:
        // A file too short for the whole count field has no count.
        count = length >= static_cast<int64_t>(header_end) ? s32(header, profile.count_offset) : 0;
        break;
      case CountRule::converter_count:
        break;
    }
  }
  if (count > profile.user_limit) count = profile.user_limit;
  return count;
}

bool passes_inactivity(int32_t now, int32_t filter_time, int32_t active_limit) {
  return active_limit == 0 || wrapping_sub(now, filter_time) <= active_limit;
}

std::string format_long(const char* format, long value) {
  char text[256];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Every record passed over is counted: one prints "0001", two "0002".
std::string summary_line(const ConverterProfile& profile, int32_t skipped) {
  if (skipped <= 0) return {};
  return format_long(profile.summary_text, skipped);
}

std::string made_up_password_note(const ConverterProfile& profile, int32_t taken,
                                  bool sysop_password_set) {
  const std::string program = std::string(profile.program_name) + ": ";
  // The first record taken is the system operator's, whose password the rule does not make.
  const bool sysop_apart = profile.sysop_password_from_setting && taken > 0;
  const int32_t users = sysop_apart ? taken - 1 : taken;
  std::string note = program + std::to_string(users) + (users == 1 ? " user" : " users") +
                     " received a made-up password: " + profile.made_up_password_rule + ".\n" +
                     program +
                     "Anyone who knows a user's name and telephone number can guess it: tell each "
                     "user, and ask them to change it at the first logon.\n";
  if (sysop_apart) {
    note += program + "The system operator's account (record 0) has " +
            (sysop_password_set ? std::string("the password of ") + kSysopPasswordVariable
                                : std::string("a random password of 8 letters and digits (") +
                                      kSysopPasswordVariable + " is not set)") +
            "; it is not printed (USERDUMP --user 0 --passwords shows it): set your own in the "
            "Raradedede user editor.\n";
  }
  return note;
}

std::string replaced_password_note(const ConverterProfile& profile, int32_t replaced) {
  const std::string program = std::string(profile.program_name) + ": ";
  return program + std::to_string(replaced) + (replaced == 1 ? " user" : " users") +
         " received a random password of 8 upper-case letters and digits: " +
         (profile.replaced_password_reason != nullptr ? profile.replaced_password_reason
                                                      : "the stored one cannot be carried over") +
         ".\n" + program + "USERDUMP --csv --passwords lists them: tell each user the new password.\n";
}

int run_converter(const RunHost& host, const ConverterProfile& profile, const ConverterOps& ops,
                  const SourceBackend& source, int argc, const char* const* argv,
                  const RunNotes& notes) {
  Console own_console;
  Console& console = host.console != nullptr ? *host.console : own_console;
  ProgramArguments texts(argc, argv);
  const std::vector<std::string> args(texts.argv() + (argc > 0 ? 1 : 0), texts.argv() + (argc > 0 ? argc : 0));

  if (is_usage_request(args)) {
    console.write(usage_text(profile));
    return finish(console, kExitOk);
  }
  if (const std::optional<int> status = version_or_refusal(console, profile, notes, args)) {
    return finish(console, *status);
  }
  // A clock setting that is not a time ends the run before anything is read.
  if (!host.clock) {
    operator_note(console, profile, clock_setting_rule_text() + "; nothing was changed");
    return finish(console, kExitError);
  }
  const int32_t now = host.clock->now;
  const std::string output_path = output_path_from_args(args);
  // Checked before anything else is read, so that a missing or read-only output directory stops the
  // run before the confirmation, with nothing deleted, instead of failing record by record.
  const std::string output_error = output_directory_error(output_path);
  if (!output_error.empty()) {
    console.write(output_error);
    if (directory_state(resolve_host_path(output_path)) == DirectoryState::missing) {
      console.error(dos_path_hint(profile, args));
    }
    return finish(console, kExitError);
  }

  // One writer at a time; a pair that a killed run left half replaced is put back first.
  RunOutput output;
  output.step_hook = host.output_step_hook;
  const OutputAccess access = lock_output(output, output_path);
  operator_note(console, profile, access.note);
  if (!access.ok) return finish(console, kExitError);

  const std::string config_name = std::string(profile.program_name) + ".CFG";
  const char* const own_files[] = {config_name.c_str(), profile.count_file_name};
  std::string irregular = first_irregular_file(own_files);
  if (irregular == config_name) {
    console.write("\r\nERROR: Opening " + config_name + " file.");
    operator_note(console, profile, not_regular_note(irregular));
    return finish(console, kExitError);
  }
  // The count file's own message, as when it cannot be opened, and the reason.
  if (!irregular.empty()) console.write(std::string("\r\nERROR: Opening ") + irregular + " file.");
  if (irregular.empty()) irregular = first_irregular_file(notes.source_files);
  if (!irregular.empty()) {
    operator_note(console, profile, not_regular_note(irregular));
    return finish(console, kExitError);
  }
  const char* sysop_setting = std::getenv(kSysopPasswordVariable);
  const bool sysop_account = profile.sysop_password_from_setting || profile.reads_sysop_password_setting;
  if (sysop_account && sysop_password_is_set(sysop_setting) && !sysop_password_setting_valid(sysop_setting)) {
    operator_note(console, profile, sysop_password_rule_text() + "; nothing was changed");
    return finish(console, kExitError);
  }

  const std::optional<RunConfig> loaded = load_run_config(profile);
  if (!loaded) {
    console.write(std::string("\r\nERROR: Opening ") + profile.program_name + ".CFG file.");
    return finish(console, kExitError);
  }
  const RunConfig& config = *loaded;
  const std::vector<std::string> config_notes = config_warnings(profile);

  RunContext run(source);
  if (sysop_account) run.sysop_password = initial_sysop_password(sysop_setting);
  const std::string layout_note = ops.choose_layout != nullptr ? ops.choose_layout(run, now) : std::string();
  const std::string count_error =
      std::string("\r\nERROR: Opening ") + profile.count_file_name + " file.";
  CountResult count;
  if (profile.count_before_defaults) {
    count = count_source_records(run, profile, ops);
    if (!count) {
      console.write(count_error);
      return finish(console, kExitError);
    }
  }

  // The operator reads what Enter will do above the prompt and can still press Ctrl-C; standard
  // output keeps the console text as it is.
  const std::string directory = resolve_host_path(output_path);
  const OldOutput old_output = find_old_output(directory);
  // A clock that is not the system's is said first, so that no operator takes such a run for a
  // real one.
  const std::string clock_note = host.clock->from_setting
                                     ? std::string(profile.program_name) + ": " + clock_setting_note(*host.clock) + "\n"
                                     : std::string();
  show_defaults_with_notes(
      console, profile, config,
      clock_note + layout_note + notes_before_prompt(profile, notes, run, directory, old_output, config_notes));
  switch (wait_for_confirmation(console)) {
    case Confirmation::enter:
      break;
    case Confirmation::abort:
      clear_screen(console);
      console.write(abort_text(profile));
      return finish(console, kExitOk);
    case Confirmation::end_of_input:
      clear_screen(console);
      console.write(abort_text(profile));
      return finish(console, kExitError);
  }

  if (!profile.count_before_defaults) {
    count = count_source_records(run, profile, ops);
    if (!count) {
      console.write(count_error);
      return finish(console, kExitError);
    }
  }

  // The old output stays as it is until the new files take its place at the end of the run.
  clear_screen(console);
  console.write(std::string("\r\n") + profile.title + "\r\n\r\n");
  console.write(format_long("%4.4ld users to convert.\r\n", *count));
  console.write("Converting User Number     ");

  bool all_written = true;
  // After the first record that cannot be written, the others fail alike: the message is
  // printed once, and the rest are counted.
  bool failure_shown = false;
  int32_t also_unwritten = 0;
  auto report = [&](std::string_view file_name, WriteResult result) {
    if (result == WriteResult::ok) return true;
    if (!failure_shown) console.write(write_error_text(file_name, result));
    failure_shown = true;
    return false;
  };
  int32_t skipped = 0;
  int32_t excluded_count = 0;
  int32_t taken = 0;
  int32_t passwords_replaced = 0;
  UserRecord record;
  LoginNames logins;  // users of one name, told after the run
  for (int32_t i = 0; i < *count; ++i) {
    console.write(counter_text(i + 1));
    console.flush_if_terminal();
    reset_user_record(record, config);
    run.password_replaced = false;
    ops.read_user(run, i, record);
    const int32_t filter_time = ops.filter_time ? ops.filter_time(run, record) : record.last_on;
    const bool excluded = ops.is_excluded != nullptr && ops.is_excluded(record);
    if (!passes_inactivity(now, filter_time, config.active_limit) || excluded) {
      ++skipped;
      if (excluded) ++excluded_count;
      continue;
    }
    const int32_t index = i - skipped;
    // The system operator's record (the first written) gets the run's initial password in
    // place of the one the reader made.
    if (profile.sysop_password_from_setting && index == 0) record.password = run.sysop_password;
    ++taken;
    if (run.password_replaced) ++passwords_replaced;
    const std::string& name =
        profile.index_name == IndexName::alias ? record.alias : record.real_name;
    const bool shown_before = failure_shown;
    const bool user_ok =
        report(kUserDatName, add_user_record(output, build_user_image(index, record, config, profile)));
    const bool name_ok = report(kNameDatName, add_name_entry(output, name));
    if (shown_before && !(user_ok && name_ok)) ++also_unwritten;
    all_written = all_written && user_ok && name_ok;
    note_login(logins, i, record.alias, name);
  }
  const bool failed_while_writing = failure_shown;
  const OutputEnd end = finish_output(output);
  const bool user_in_place = report(kUserDatName, end.user_dat);
  const bool name_in_place = report(kNameDatName, end.name_dat);
  all_written = all_written && user_in_place && name_in_place;
  if (end.in_use != nullptr) console.error("\n" + in_use_message(end));

  console.write(summary_line(profile, skipped));
  console.write("\r\n\r\nProgram Complete!");
  if (output_path.empty()) console.write(kCopyHint);
  if (profile.sysop_reminder) console.write(kSysopReminder);
  const int status = finish(console, end.nothing_written ? kExitError : all_written ? kExitOk : kExitIncomplete);
  if (failed_while_writing) {
    operator_note(console, profile, std::to_string(also_unwritten) +
                               (also_unwritten == 1 ? " more user" : " more users") +
                               " could not be written" +
                               (output.failure_reason.empty() ? "" : " (" + output.failure_reason + ")") +
                               "; nothing was replaced: the old USER.DAT and NAME.DAT " +
                               in_directory(output.directory) + " are kept.");
  }
  operator_note(console, profile, end.note);
  if (end.nothing_written) {
    const bool old_pair = !output.user_dat.old_path.empty() || !output.name_dat.old_path.empty();
    operator_note(console, profile, std::string("no user was converted, so nothing was written: ") +
                               (old_pair ? "the old USER.DAT and NAME.DAT " + in_directory(output.directory) +
                                               " are kept as they were."
                                         : "there is no USER.DAT or NAME.DAT " +
                                               in_directory(output.directory) + "."));
  }
  if (all_written && taken > 0) {
    // The replaced pair is the .BAK pair when this run made it so.
    console.error(written_note(profile, directory, taken, skipped - excluded_count, excluded_count,
                             end.backed_up));
  }
  if (profile.made_up_password_rule != nullptr && taken > 0) {
    console.error(made_up_password_note(profile, taken, sysop_password_is_set(sysop_setting)));
  }
  if (passwords_replaced > 0) console.error(replaced_password_note(profile, passwords_replaced));
  const std::string twice = login_warnings(logins, profile.program_name, profile.count_file_name);
  if (!twice.empty()) console.error(twice);
  return status;
}

}  // namespace conv
