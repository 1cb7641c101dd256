#include "support/structure_check.h"

#include <vector>

#include "convcore/platform.h"
#include "convcore/user_dat.h"

namespace support {

RunResult check_structure(const std::string& dir) {
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  const conv::LoadedFile user_dat = conv::load_file(conv::resolve_host_path(prefix + "USER.DAT"));
  const conv::LoadedFile name_dat = conv::load_file(conv::resolve_host_path(prefix + "NAME.DAT"));
  const std::vector<conv::Problem> problems = conv::check_user_files(user_dat, name_dat);
  RunResult result;
  result.exit_status = problems.empty() ? 0 : 1;
  for (const conv::Problem& problem : problems) result.out += problem.text + "\n";
  if (!problems.empty()) {
    result.out += std::to_string(problems.size()) + (problems.size() == 1 ? " fault" : " faults") +
                  " found.\n";
  }
  return result;
}

}  // namespace support
