// A fresh directory under /tmp for one test, removed with everything in it at the end.
// Set CONV_KEEP_SCRATCH=1 in the environment to keep it for a look after a failure.
#pragma once

#include <string>

namespace support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string file(const std::string& relative) const;
  // Creates path() + "/" + relative with its parents and returns it.
  std::string make_dir(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace support
