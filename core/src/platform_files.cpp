// Files on a POSIX host: the handle is the file descriptor.
#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "convcore/platform.h"

namespace conv {

namespace {

// Counts successful opens, of directories too, and closing takes nothing off. It is atomic because
// the total is shared by the threads, while the error below is kept for each thread.
std::atomic<uint64_t> g_files_opened{0};
thread_local FileError g_last_error = FileError::none;

// Reads errno, so it must run straight after the failed call. A later success does not reset the
// noted error.
void note_error() { g_last_error = errno == ENAMETOOLONG ? FileError::too_long : FileError::other; }

int fd_of(FileHandle file) { return static_cast<int>(file.native); }

// A negative descriptor becomes a default handle and is not counted.
FileHandle handle_of(int fd) {
  if (fd < 0) return FileHandle{};
  ++g_files_opened;
  return FileHandle{fd};
}

// O_CLOEXEC keeps the descriptor out of programs started by exec. The mode matters only when the
// flags hold O_CREAT.
int open_retrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path, flags | O_CLOEXEC, mode);
    if (fd < 0 && errno != EINTR) note_error();
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

FileHandle open_read_only(const std::string& host_path) {
  return handle_of(open_retrying(host_path.c_str(), O_RDONLY));
}

// Without O_TRUNC an existing file keeps its contents; writing replaces only the bytes it covers.
FileHandle open_for_writing(const std::string& host_path, bool also_read) {
  return handle_of(open_retrying(host_path.c_str(), (also_read ? O_RDWR : O_WRONLY) | O_CREAT, 0666));
}

// The directory is joined as it stands, so it must be empty or end in a slash, as directory_of
// returns it.
FileHandle create_temp_file(const std::string& directory, std::string_view prefix,
                            std::string& created_path) {
  // The name takes the process id and a counter; O_EXCL makes sure no other file has it. The
  // mode is that of any new file (0666 less the umask), as the file will be kept.
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    // The longest text just fits: 20 characters of a 64-bit long, the dot, 10 digits and the NUL
    // make 32.
    std::snprintf(suffix, sizeof suffix, "%ld.%u", static_cast<long>(::getpid()), serial++);
    std::string path = directory + std::string(prefix) + suffix;
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      created_path = std::move(path);
      return handle_of(fd);
    }
    // Only a name already taken is worth another try, with the next serial: after 4711.0 comes
    // 4711.1.
    if (errno != EEXIST) break;
  }
  created_path.clear();
  return FileHandle{};
}

int64_t file_size(FileHandle file) {
  struct stat info;
  return ::fstat(fd_of(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// A read-only open succeeds on a directory too, so the open alone does not show that the handle is
// a file.
bool is_directory(FileHandle file) {
  struct stat info;
  return ::fstat(fd_of(file), &info) == 0 && S_ISDIR(info.st_mode);
}

// Returns fewer bytes than asked for at the end of the file or on an error; the count alone does
// not tell which.
std::size_t read_at(FileHandle file, uint64_t offset, std::span<uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const uint64_t position = offset + done;
    // The sum can wrap (offset 2^64-1 with 1 byte done gives 0), and off_t is signed, so both
    // limits are checked before the cast.
    if (position < offset || position > static_cast<uint64_t>(INT64_MAX)) break;
    const ssize_t n =
        ::pread(fd_of(file), into.data() + done, into.size() - done, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Writes at the descriptor's own position and moves it on, unlike write_at. After a failure some
// of the bytes may already be written.
bool write_bytes(FileHandle file, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_of(file), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_at(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const uint64_t position = offset + done;
    if (position < offset || position > static_cast<uint64_t>(INT64_MAX)) return false;
    const ssize_t n = ::pwrite(fd_of(file), bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool sync_file(FileHandle file) {
  for (;;) {
    if (::fsync(fd_of(file)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool close_file(FileHandle& file) {
  if (!file.is_open()) return true;
  const int fd = fd_of(file);
  // The handle is emptied before the close, so a second call finds it not open and returns true.
  file = FileHandle{};
  // After an interrupted close the descriptor is gone on Linux; it must not be closed again.
  return ::close(fd) == 0 || errno == EINTR;
}

// rename puts the new file in place of an existing one in a single step, but only within one file
// system.
bool replace_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  note_error();
  return false;
}

FileError last_file_error() { return g_last_error; }

// POSIX lets a file be renamed over or unlinked while others have it open.
bool held_open_elsewhere(const std::string&) { return false; }

// Syncing a file does not cover its directory entry; after a create or rename the directory needs
// its own sync.
bool sync_directory(const std::string& directory) {
  const int fd = open_retrying(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  ++g_files_opened;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// A file that was not there counts as removed.
bool remove_file(const std::string& host_path) {
  return ::unlink(host_path.c_str()) == 0 || errno == ENOENT;
}

std::vector<std::string> directory_names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return names;
  ++g_files_opened;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Keeps the slash: "a/b.txt" gives "a/", and "b.txt" gives an empty text, which the directory
// functions here take as the current directory.
std::string directory_of(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? std::string() : host_path.substr(0, slash + 1);
}

uint64_t files_opened() { return g_files_opened.load(); }

DirectoryState directory_state(const std::string& host_directory) {
  const char* path = host_directory.empty() ? "." : host_directory.c_str();
  struct stat info;
  if (::stat(path, &info) != 0) {
    if (errno == ENAMETOOLONG) return DirectoryState::too_long;
    // ENOTDIR means an earlier part of the path is a file, as in "a.txt/out".
    return errno == ENOTDIR ? DirectoryState::not_a_directory : DirectoryState::missing;
  }
  if (!S_ISDIR(info.st_mode)) return DirectoryState::not_a_directory;
  // Creating and replacing files needs write and search permission on the directory.
  return ::access(path, W_OK | X_OK) == 0 ? DirectoryState::writable : DirectoryState::not_writable;
}

// Successful calls leave an old errno standing, so clear_file_error has to come before the work
// whose error is wanted.
std::string last_file_error(const char* fallback) {
  return errno != 0 ? std::string(std::strerror(errno)) : std::string(fallback);
}

void clear_file_error() { errno = 0; }

// An empty result means the directory can be used.
std::string directory_read_error(const std::string& host_directory) {
  const char* path = host_directory.empty() ? "." : host_directory.c_str();
  struct stat info;
  if (::stat(path, &info) != 0) return std::strerror(errno);
  // The stat succeeded here and set no errno, so the code is named outright.
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  // Opening the files of a directory needs search permission on it.
  if (::access(path, X_OK) != 0) return std::strerror(errno);
  return {};
}

}  // namespace conv

#endif  // !_WIN32
