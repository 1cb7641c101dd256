/*
 * Builds the console text around a conversion run as strings, leaving the printing to the caller.
 * Before the run, source_notes lists the input files and does a trial count, while find_old_output
 * probes the target directory and output_notes turns its result into a sentence about what will be
 * replaced. After the run, written_note reports the totals. The argument helpers return empty text
 * when there is nothing to say, so their result doubles as a test.
 */
#include "convcore/operator_notes.h"

#include <algorithm>
#include <cctype>

#include "convcore/descriptor.h"
#include "convcore/driver.h"
#include "convcore/platform.h"
#include "convcore/source_record.h"
#include "convcore/user_record.h"

#ifndef CONV_SUITE_VERSION
#define CONV_SUITE_VERSION "unknown"
#endif

namespace conv {

namespace {

std::string prefix(const ConverterProfile& profile) { return std::string(profile.program_name) + ": "; }

std::string users_text(int64_t users) {
  return std::to_string(users) + (users == 1 ? " user" : " users");
}

std::string shown_directory(const std::string& host_directory) {
  return host_directory.empty() ? std::string("the current directory") : host_directory;
}

// What a missing source file does to the run: the converter's own words for its optional files;
// for the count file, that nothing can be converted.
std::string missing_effect(const ConverterDescriptor& converter, const char* file) {
  // Tested before the converter's own list, so an entry there for the count file would not be
  // reached.
  if (same_dos_name(file, converter.profile.count_file_name)) {
    return "nothing can be converted; after Enter the run ends with an error";
  }
  for (const MissingFileEffect& known : converter.missing_effects) {
    if (same_dos_name(known.file, file)) return known.effect;
  }
  return "the fields read from it stay empty for every user";
}

int64_t file_length_here(const std::string& host_path) {
  // Only a regular file is opened: a directory or FIFO under the name has no length to show.
  if (file_kind(host_path) != FileKind::regular) return -1;
  // A length of -1 stands for "no usable file", which keeps an empty file (length 0) distinct from
  // a missing one.
  FileHandle file = open_read_only(host_path);
  if (!file.is_open()) return -1;
  const int64_t length = file_size(file);
  close_file(file);
  return length;
}

// The name is appended directly, so a non-empty host_directory has to end in its separator.
bool exists_here(const std::string& host_directory, const char* name) {
  return file_length_here(resolve_host_path(host_directory + name)) >= 0;
}

}  // namespace

// Warnings and facts are collected separately: with some files missing both are filled, with every
// file missing only the warnings are, and no_user is not set from a count.
SourceNotes source_notes(const ConverterDescriptor& converter, RunContext& run) {
  const ConverterProfile& profile = converter.profile;
  SourceNotes notes;
  std::string found;
  for (const char* name : converter.source_files) {
    const int64_t length = source_file_length(run.sources, name);
    if (length < 0) {
      notes.warnings += prefix(profile) + "warning: " + name + " is missing: " +
                        missing_effect(converter, name) + ".\n";
      continue;
    }
    // Lengths of 1 and 20 give "A (1 byte), B (20 bytes)"; the separator depends on `found` still
    // being empty, not on the loop position, because missing files are skipped.
    found += std::string(found.empty() ? "" : ", ") + name + " (" + std::to_string(length) +
             (length == 1 ? " byte)" : " bytes)");
  }
  if (found.empty()) return notes;
  notes.facts = prefix(profile) + "found " + found;
  // The count step opens its file read-only and prints nothing, so it can run here as well; the
  // run counts again after Enter, as its console text says.
  const CountResult count = count_source_records(run, profile, converter.ops);
  // A count of 0 or less is the fit check's warning: the file holds no user record.
  if (count) notes.facts += ": " + users_text(*count) + " to convert";
  // A failed count leaves this false: the number of users is then unknown, not zero, and the
  // sentence ends after the file list.
  notes.no_user = count && *count <= 0;
  notes.facts += ".\n";
  return notes;
}

OldOutput find_old_output(const std::string& host_directory) {
  OldOutput old;
  old.user_dat_size = file_length_here(resolve_host_path(host_directory + kUserDatName));
  old.name_dat = exists_here(host_directory, kNameDatName);
  old.backup = backup_in_place(host_directory);
  return old;
}

// One of the two backups is enough for true.
bool backup_in_place(const std::string& host_directory) {
  return exists_here(host_directory, "USER.BAK") || exists_here(host_directory, "NAME.BAK");
}

std::string output_notes(const ConverterProfile& profile, const std::string& host_directory,
                         const OldOutput& old, bool no_user) {
  std::string notes = prefix(profile) + "writes USER.DAT and NAME.DAT to " +
                      shown_directory(host_directory) + ".\n";
  // The size test is for below 0, so a USER.DAT of 0 bytes still counts as old output and is
  // announced as "0 users".
  if (old.user_dat_size < 0 && !old.name_dat) return notes;
  if (no_user) {
    // A run without users replaces nothing: saying "replaces" here would be false.
    return notes + prefix(profile) +
           "no user to convert: the USER.DAT and NAME.DAT there will stay as they are.\n";
  }
  notes += prefix(profile) + "replaces ";
  if (old.user_dat_size >= 0) {
    // Integer division: a trailing partial record is not counted, so two and a half records show
    // as "2 users".
    notes += std::string("USER.DAT (") +
             users_text(old.user_dat_size / static_cast<int64_t>(kUserRecordSize)) + ")" +
             (old.name_dat ? " and NAME.DAT" : "");
  } else {
    notes += "NAME.DAT";
  }
  notes += "; the old pair is kept as USER.BAK and NAME.BAK";
  if (old.backup) notes += " (in place of the USER.BAK and NAME.BAK there now)";
  notes += ".\n";
  return notes;
}

std::string written_note(const ConverterProfile& profile, const std::string& host_directory,
                         int32_t written, int32_t inactive, int32_t excluded, bool backup_kept) {
  std::string note = prefix(profile) + users_text(written) + " written to " +
                     shown_directory(host_directory) + " (" + std::to_string(inactive) +
                     " passed over because of inactivity";
  // The inactive count is printed even at 0, the deleted count only above 0.
  if (excluded > 0) note += ", " + std::to_string(excluded) + " marked deleted in the source";
  note += ").\n";
  if (backup_kept) {
    note += prefix(profile) + "The previous pair is USER.BAK and NAME.BAK in " +
            shown_directory(host_directory) + ".\n";
  }
  return note;
}

// Empty text means no problem, which includes a call without arguments. One empty argument at any
// position yields the error.
std::string argument_problem(const ConverterProfile& profile, std::span<const std::string> args) {
  if (std::none_of(args.begin(), args.end(), [](const std::string& arg) { return arg.empty(); })) {
    return {};
  }
  return prefix(profile) +
         "error: the DODA path argument is empty (an unset variable in a script?); give the "
         "directory, or no argument for the current one.\n";
}

// Looks at the last argument only. Unquoted C:\DODA arrives from the shell as C:DODA and ..\DODA
// as ..DODA; either gets the hint, while an argument that still holds a slash or backslash gets
// none.
std::string dos_path_hint(const ConverterProfile& profile, std::span<const std::string> args) {
  if (args.empty()) return {};
  const std::string& arg = args.back();
  if (arg.find_first_of("/\\") != std::string::npos) return {};
  // The cast matters: isalpha is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  const bool drive = arg.size() >= 2 && std::isalpha(static_cast<unsigned char>(arg[0])) != 0 &&
                     arg[1] == ':';
  const bool parent = arg.starts_with("..");
  if (!drive && !parent) return {};
  return prefix(profile) + "hint: \"" + arg +
         "\" holds no backslash: a Unix shell takes the backslashes out of an unquoted DOS path; "
         "quote it: " + profile.program_name + " '" + (drive ? "C:\\DODA" : "..\\DODA") + "'.\n";
}

// Only the first argument is compared, so --version after a path is not recognised here.
bool is_version_request(std::span<const std::string> args) {
  return !args.empty() && args[0] == "--version";
}

const char* suite_version() { return CONV_SUITE_VERSION; }

std::string version_text(std::string_view program, std::string_view reads) {
  return std::string(program) + " (raradedede-convert) " + suite_version() + "\nReads " +
         std::string(reads) + ".\nBuilt for " + kHostName + ".\n";
}

}  // namespace conv
