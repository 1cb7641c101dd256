// The run every converter program shares, from command line to summary.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convcore/operator_notes.h"
#include "convcore/profile.h"
#include "convcore/run_clock.h"

namespace conv {

class Console;

// What a run takes from its caller beside the arguments. A program gives program_clock() and
// no console (the run makes its own); tests set the clock and may give a console of theirs.
struct RunHost {
  // The clock the run goes by; nullopt: the clock setting was refused (clock_from_setting), and
  // the run ends before anything is read, exit status 1.
  std::optional<RunClock> clock;
  Console* console = nullptr;
  // Called at each step of putting the new files in place (RunOutput::step_hook), for tests that
  // stop the process there; nullptr: none.
  void (*output_step_hook)(const char* step) = nullptr;
};

// What the converter adds to the driver's notes for the operator (convcore/operator_notes.h).
struct RunNotes {
  // Before the confirmation: the source files found and the users counted, and the warnings
  // when files are missing or do not fit the converter. Given the run's context, whose layout
  // choice is made.
  std::function<SourceNotes(RunContext& run)> sources;
  // For "--version": the package and files the program reads; the title when empty.
  std::string reads;
  // The DOS names of every file the reader opens, which must be regular files where they exist
  // (the count file and the .CFG are always checked).
  std::vector<const char*> source_files;
};

// Runs the whole conversion of the source files in `source`; returns the process exit status.
// The source notes, when given, are taken right before the defaults screen.
int run_converter(const RunHost& host, const ConverterProfile& profile, const ConverterOps& ops,
                  const SourceBackend& source, int argc, const char* const* argv,
                  const RunNotes& notes = {});

// ---- Steps of the run, exposed for testing.

// "/?", "-h" or "--help" as the first argument.
bool is_usage_request(std::span<const std::string> args);
std::string usage_text(const ConverterProfile& profile);

// The output directory from the arguments, in host form: empty (no argument: the current
// directory), or the directory of the last argument (directory_arg_to_host) and DATA/USER/ under
// it. Its parts are matched without regard to case when files are opened in it.
std::string output_path_from_args(std::span<const std::string> args);

// Counts the source records by the profile's rule; nullopt when the count file cannot be opened.
CountResult count_source_records(RunContext& run, const ConverterProfile& profile,
                                 const ConverterOps& ops);

// The inactivity rule: age now - filter_time within the limit (32-bit), or no limit.
bool passes_inactivity(int32_t now, int32_t filter_time, int32_t active_limit);

// The closing summary line for `skipped` passed-over records; empty when there are none.
std::string summary_line(const ConverterProfile& profile, int32_t skipped);

// The note on standard error at the end of a run whose converter makes up the users' passwords
// (given when any user was taken):
// how many of the `taken` users got one and how it is made, and where the system operator's
// password came from. Never the password itself.
std::string made_up_password_note(const ConverterProfile& profile, int32_t taken,
                                  bool sysop_password_set);

// The note on standard error at the end of a run in which the reader gave `replaced` of the users
// taken a random password in place of a stored one it cannot carry over: how many, why, and where
// the operator finds them. Never the passwords themselves.
std::string replaced_password_note(const ConverterProfile& profile, int32_t replaced);

// printf-style "%4.4ld" and the like with one long value.
std::string format_long(const char* format, long value);

}  // namespace conv
