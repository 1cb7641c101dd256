// What a run tells the operator beside its console text, on standard error: before the
// confirmation what Enter will do (the source files found, the users counted, where the output
// goes and what it replaces, the warnings), and after the run what was done. Every line starts
// with the program's name; warnings with "<PROGRAM>: warning: ". Nothing here prints.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace conv {

struct ConverterDescriptor;
struct ConverterProfile;
struct RunContext;

// The notes of the source files, in two parts: the facts (files found, users counted) and the
// warnings (files missing, the files fitting another converter).
struct SourceNotes {
  std::string facts;
  std::string warnings;
  bool no_user = false;  // the count step found no user: the run will replace nothing
};

// The source files of the converter in the current directory, with their sizes and the users
// its count step finds in the run's context (after its layout choice); every missing file named
// with what its absence does to the run.
SourceNotes source_notes(const ConverterDescriptor& converter, RunContext& run);

// The old pair in the output directory, as the run sees it before the confirmation.
struct OldOutput {
  int64_t user_dat_size = -1;  // -1: no USER.DAT there
  bool name_dat = false;
  bool backup = false;  // USER.BAK or NAME.BAK is there already
};
OldOutput find_old_output(const std::string& host_directory);
// USER.BAK or NAME.BAK is in the directory.
bool backup_in_place(const std::string& host_directory);

// Where USER.DAT and NAME.DAT go, in host form, and what the run replaces there; with
// `no_user` (nothing to convert), that an old pair there stays as it is.
std::string output_notes(const ConverterProfile& profile, const std::string& host_directory,
                         const OldOutput& old, bool no_user = false);

// After a run that wrote its users: how many went where, how many were passed over, and where
// the previous pair is kept (when there was one and its backup is there).
std::string written_note(const ConverterProfile& profile, const std::string& host_directory,
                         int32_t written, int32_t inactive, int32_t excluded, bool backup_kept);

// A problem of the command line that ends the run before anything is read, or "": an empty
// argument (an unset variable in a script would otherwise aim the output at the root).
std::string argument_problem(const ConverterProfile& profile, std::span<const std::string> args);

// A hint for an output directory that does not exist: the argument kept a drive letter or "..",
// but no separator, as a Unix shell leaves an unquoted DOS path. "" when that is not the case.
std::string dos_path_hint(const ConverterProfile& profile, std::span<const std::string> args);

// "--version" as the first argument.
bool is_version_request(std::span<const std::string> args);
// The suite's version.
const char* suite_version();
// The version screen of a program: its name, the suite, what it reads and the host it is built
// for (kHostName), which also tells the tests which programs they run.
std::string version_text(std::string_view program, std::string_view reads);

}  // namespace conv
