// Replacing whole files at once: new contents are written to temporary files beside the old
// ones, flushed to disk, and renamed over them only when every one was written, so a failure
// leaves the old files as they were.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace conv {

struct FileContents {
  std::string host_path;  // the file to replace (or create)
  std::span<const uint8_t> bytes;
};

// Writes every file's contents to a temporary file in its directory, flushes them, then renames
// each over its file and flushes the directory. A file that exists keeps its permissions; a new
// one is readable and writable as the umask allows. Returns "" on success; otherwise the reason
// ("cannot write /x/DATA/USER/: No such file or directory"), no temporary file left behind and
// no file replaced.
std::string replace_files(const std::vector<FileContents>& files);

}  // namespace conv
