// Shared by USERDUMP's end-to-end tests, one file per view: running USERDUMP, reading its CSV,
// the sample files written by hand from the record layout. The dump a record should give is in
// userdump_expected.h, the one header that needs the JSON library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/user_dat.h"

namespace userdump_test {

using support::ExpectedUser;
using support::RunResult;

constexpr std::size_t kRecord = 834;
constexpr std::size_t kEntry = 27;

// Runs USERDUMP in `dir` with TZ=UTC.
RunResult userdump(const std::string& dir, const std::vector<std::string>& args);

std::vector<std::string> lines_of(const std::string& text);

bool contains(const std::string& haystack, std::string_view needle);

// The one line of `text` that starts with `prefix`; a test failure when there is not exactly one.
std::string line_starting(const std::string& text, const std::string& prefix);

// RFC 4180: records end with CR LF, fields are separated by commas, a quoted field may hold
// commas, CR, LF and doubled quotes.
std::vector<std::vector<std::string>> parse_csv(const std::string& text);

// ---- A sound pair of files

// Three records written from the layout by hand: the system operator; a user whose texts hold
// quotes, a comma, a backslash, code page 437 letters and control bytes; and a plain user.
std::vector<ExpectedUser> sample_users();

std::vector<std::string> aliases(const std::vector<ExpectedUser>& users);

// Writes the files into <dir>/DODA/DATA/USER/ and returns that directory.
std::string write_output(const support::ScratchDir& scratch, const std::string& user_dat,
                         const std::string& name_dat);

void write_sample(const support::ScratchDir& scratch);

// Overwrites bytes of one record of a USER.DAT file.
void set_at(std::string& file, std::size_t record, std::size_t offset, std::string_view bytes);

// A user whose every slot holds a value of its own, none of them the standard one.
ExpectedUser full_user();

// Record 1 is the full user; NAME.DAT names the records by their real names.
void write_full_sample(const support::ScratchDir& scratch);

// ---- The columns and the dump a record should give (the tests run in UTC)

// The columns of --csv and --json, written out from the record layout: index and sysop, every
// slot in file order (a flag set followed by its letters, a time by its date), the NAME.DAT entry.
extern const std::vector<std::string> kFieldNames;

// A CSV record by its header's names.
std::map<std::string, std::string> by_name(const std::vector<std::string>& header,
                                           const std::vector<std::string>& row);

}  // namespace userdump_test
