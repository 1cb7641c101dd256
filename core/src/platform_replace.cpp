// Whole-file replacement on a POSIX host; platform_files_windows.cpp holds the Windows one.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "convcore/file_replace.h"

namespace conv {

namespace {

// The slash stays on the result, so "/a/b" gives "/a/" and "/b" gives "/". A bare name gives an
// empty string, which sync_directory opens as ".".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A single write may take only part of the bytes, so the loop goes on from where it stopped. A
// result of 0 counts as failure, which keeps the loop from spinning.
bool write_all(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The permissions of a new file: 0666 less the umask, as open() would give it.
mode_t new_file_mode() {
  // The mask can only be read by setting it, so the second call puts it back. A mask of 022 gives
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void sync_directory(const std::string& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Every new file is written and synced under a temporary name before the first rename, so a
// failure up to then leaves all targets untouched. Returns an empty string on success, else the
// message.
std::string replace_files(const std::vector<FileContents>& files) {
  std::vector<std::string> temporaries;
  const auto fail = [&](const std::string& what, int error) {
    for (const std::string& temporary : temporaries) ::unlink(temporary.c_str());
    return what + ": " + std::strerror(error);
  };
  for (const FileContents& file : files) {
    const std::string directory = directory_of(file.host_path);
    // The temporary sits beside its target because rename cannot cross file systems.
    std::string pattern = file.host_path + ".new-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return fail("cannot write " + (directory.empty() ? "./" : directory), errno);
    temporaries.push_back(name.data());
    struct stat old_file;
    // mkstemp creates the file with owner-only access, so the mode is set explicitly.
    const mode_t mode =
        ::stat(file.host_path.c_str(), &old_file) == 0 ? (old_file.st_mode & 07777) : new_file_mode();
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, file.bytes) && ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    const int error = errno;
    // close stands first so that the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok) return fail("cannot write " + file.host_path, error != 0 ? error : EIO);
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (::rename(temporaries[k].c_str(), files[k].host_path.c_str()) != 0) {
      const int error = errno;
      // The files renamed so far are replaced; the rest keep their old contents.
      temporaries.erase(temporaries.begin(), temporaries.begin() + static_cast<std::ptrdiff_t>(k));
      return fail("cannot replace " + files[k].host_path, error);
    }
  }
  for (const FileContents& file : files) sync_directory(directory_of(file.host_path));
  return {};
}

}  // namespace conv

#endif  // !_WIN32
