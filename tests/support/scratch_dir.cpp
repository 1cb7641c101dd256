/*
 * Creates a uniquely named directory in the constructor and removes it in the destructor, unless
 * CONV_KEEP_SCRATCH is set to a non-empty value. Both platform variants leave the full path in
 * path_, which the other methods extend with "/" and a relative name.
 */
#include "support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace support {

#ifdef _WIN32
// Windows has no mkdtemp: a new directory of a random name in the temporary directory.
ScratchDir::ScratchDir() {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = temp / ("conv-test-" + std::to_string(random()));
    std::error_code error;
    // False means the name exists already or the creation failed; either way the next attempt
    // draws another name.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}
#else
ScratchDir::ScratchDir() {
  std::string pattern = "/tmp/conv-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp writes the chosen name over the X's, hence the writable, null-terminated copy.
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}
#endif

ScratchDir::~ScratchDir() {
  const char* keep = std::getenv("CONV_KEEP_SCRATCH");
  if (keep != nullptr && *keep != '\0') {
    std::cerr << "kept scratch directory " << path_ << "\n";
    return;
  }
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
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
