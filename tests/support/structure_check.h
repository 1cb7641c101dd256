// The structural check of a USER.DAT and NAME.DAT pair (the core's check_user_files, which
// USERDUMP --check reports), run in the test process: a test that only needs to know whether a
// conversion's result is sound starts no program for it.
#pragma once

#include <string>

#include "support/run_program.h"

namespace support {

// Checks <dir>/USER.DAT and <dir>/NAME.DAT. The result reads as USERDUMP --check's would:
// exit status 0 when the pair is sound; otherwise 1, and `out` lists every fault, one a line,
// then "N faults found.".
RunResult check_structure(const std::string& dir);

}  // namespace support
