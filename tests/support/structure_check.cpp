/*
 * Opens the two files of a directory, has the core's checker report into a vector through a
 * callback, and turns that list into the status and text of a RunResult.
 */
#include "support/structure_check.h"

#include <vector>

#include "convcore/platform.h"
#include "convcore/user_dat.h"

namespace support {

namespace {

void collect(void* context, const conv::Problem& problem) {
  static_cast<std::vector<conv::Problem>*>(context)->push_back(problem);
}

}  // namespace

RunResult check_structure(const std::string& dir) {
  // "a" and "a/" both give "a/USER.DAT"; an empty dir adds no slash, which would otherwise turn
  // the name into one at the root.
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  // Read as USERDUMP --check reads them: piece by piece from the open files.
  conv::StoredFile user_dat = conv::open_stored_file(conv::resolve_host_path(prefix + "USER.DAT"));
  conv::StoredFile name_dat = conv::open_stored_file(conv::resolve_host_path(prefix + "NAME.DAT"));
  std::vector<conv::Problem> problems;
  conv::check_stored_files(user_dat, name_dat, collect, &problems);
  conv::close_stored_file(user_dat);
  conv::close_stored_file(name_dat);
  RunResult result;
  result.exit_status = problems.empty() ? 0 : 1;
  for (const conv::Problem& problem : problems) result.out += problem.text + "\n";
  // One problem ends the text with "1 fault found.", two with "2 faults found."; with none, `out`
  // stays empty.
  if (!problems.empty()) {
    result.out += std::to_string(problems.size()) + (problems.size() == 1 ? " fault" : " faults") +
                  " found.\n";
  }
  return result;
}

}  // namespace support
