// The command line from arbitrary bytes: the input, split at NUL bytes, is the argument list. The
// output directory is taken from it and matched against a scratch directory holding DODA/DATA/USER
// in other letter cases. The output directory is empty or ends in DATA/USER/; a DOS argument's
// host directory holds no backslash; a matched path differs from the one asked for only in letter
// case (where it has no doubled slashes to fold).
#include <strings.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "convcore/driver.h"
#include "convcore/platform.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  fuzz::clear_scratch_dir();
  for (const char* dir : {"doda", "doda/Data", "doda/Data/user"}) ::mkdir(dir, 0777);
  fuzz::write_file("doda/Data/user/user.dat", "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[k]));
    }
  }
  (void)conv::is_usage_request(args);
  const std::string output_path = conv::output_path_from_args(args);
  fuzz::check(output_path.empty() || output_path.ends_with("/DATA/USER/") || output_path == "DATA/USER/",
              "output directory without DATA/USER/");
  const std::string front = conv::directory_arg_to_host(args.front());
  if (args.front().find('/') == std::string::npos) {
    fuzz::check(front.find('\\') == std::string::npos, "a backslash in the host path");
  }
  for (const std::string& host : {output_path, front}) {
    for (const std::string& file : {host + "USER.DAT", host + "NAME.DAT", host}) {
      const std::string resolved = conv::resolve_host_path(file);
      if (file.find("//") == std::string::npos) {
        fuzz::check(resolved.size() == file.size() &&
                        ::strncasecmp(resolved.c_str(), file.c_str(), file.size()) == 0,
                    "resolved " + file + " as " + resolved);
      }
    }
  }
  return 0;
}
