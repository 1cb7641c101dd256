#include "support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace support {

ScratchDir::ScratchDir() {
  std::string pattern = "/tmp/conv-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
  const char* keep = std::getenv("CONV_KEEP_SCRATCH");
  if (keep != nullptr && *keep != '\0') {
    std::cerr << "kept scratch directory " << path_ << "\n";
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::file(const std::string& relative) const { return path_ + "/" + relative; }

std::string ScratchDir::make_dir(const std::string& relative) const {
  const std::string dir = file(relative);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace support
