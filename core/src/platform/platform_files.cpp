// Files on a POSIX host: the handle is the file descriptor.
#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "convcore/platform.h"
#include "platform_host.h"

namespace conv {

namespace {

// Wraps POSIX file calls behind handles that hold a descriptor, and turns errno into a reason the
// caller can ask for afterwards. Opens pass through open_retrying, and paths that may name a
// device or FIFO then go through regular_only, which closes what is not a regular file. A failing
// step usually goes through note_error, which fills a per-thread record that last_file_error and
// last_file_failure read. Success does not reset that record, so it means something only after a
// failed call or a clear_file_error. Several operations first ask the test hook whether to fail on
// purpose.
std::atomic<uint64_t> g_files_opened{0};
// One record per thread, so a failure in one thread cannot replace the reason another is about to
// report.
thread_local FileFailure g_last_failure;

FileError error_kind(int error) {
  switch (error) {
    case ENAMETOOLONG:
      return FileError::too_long;
    case ENOSPC:
    case EDQUOT:
      return FileError::disk_full;
    case EEXIST:
      return FileError::name_taken;
    default:
      return FileError::other;
  }
}

// Keeps the reason of the call that just failed, from errno (left as it was for the caller).
void note_error() {
  // An errno of 0 becomes EIO, so a noted failure has a real reason. The value is saved first
  // because strerror may change errno, and callers still test errno after this returns.
  const int error = errno != 0 ? errno : EIO;
  g_last_failure.kind = error_kind(error);
  g_last_failure.text = std::strerror(error);
  errno = error;
}

// Notes a failure and returns `result`: `return failed(false);`.
template <typename T>
T failed(T result) {
  note_error();
  return result;
}

int fd_of(FileHandle file) { return static_cast<int>(file.native); }

// A negative descriptor becomes a closed handle and is not counted, so the result of a failed open
// can be passed straight in.
FileHandle handle_of(int fd) {
  if (fd < 0) return FileHandle{};
  ++g_files_opened;
  return FileHandle{fd};
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    // O_CLOEXEC keeps the descriptor out of programs started later by exec; for lock_directory
    // this also means such a program cannot keep the lock alive.
    const int fd = ::open(path, flags | O_CLOEXEC, mode);
    if (fd < 0 && errno != EINTR) note_error();
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// A regular file, or nothing: a FIFO or device opened non-blocking is never waited on, and is
// closed again at once. Regular files ignore O_NONBLOCK.
FileHandle regular_only(int fd) {
  if (fd < 0) return FileHandle{};
  struct stat info;
  const bool known = ::fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    // Picked before close, which may overwrite errno. A failed fstat keeps its own reason, a
    // directory gives EISDIR, and anything else that is not a regular file gives ENODEV.
    const int kind_error = !known ? errno : S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
    ::close(fd);
    errno = kind_error;
    note_error();
    return FileHandle{};
  }
  return handle_of(fd);
}

// A fault the test hook plans, as the host reports it: true, with errno set.
bool injected(FileOp op) {
  bool full_disk = false;
  if (!host::fault_injected(op, &full_disk)) return false;
  errno = full_disk ? ENOSPC : EIO;
  note_error();
  return true;
}

}  // namespace

// stat follows links, so a link to a regular file is regular and a dangling one is missing. Any
// other stat failure also counts as missing, and no reason is noted.
FileKind file_kind(const std::string& host_path) {
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0) return FileKind::missing;
  return S_ISREG(info.st_mode) ? FileKind::regular : FileKind::other;
}

bool names_directory(const std::string& host_path) {
  struct stat info;
  return ::stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileHandle open_read_only(const std::string& host_path) {
  return regular_only(open_retrying(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
}

FileHandle open_for_writing(const std::string& host_path, bool also_read) {
  // There is no O_TRUNC, so the content of an existing file stays; write_whole_file is the variant
  // that empties it. The umask narrows 0666 for a new file.
  return regular_only(open_retrying(host_path.c_str(),
                                    (also_read ? O_RDWR : O_WRONLY) | O_CREAT | O_NONBLOCK | O_NOCTTY,
                                    0666));
}

FileHandle create_new_file(const std::string& host_path) {
  return handle_of(open_retrying(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
}

std::FILE* open_text_file(const std::string& host_path) {
  FileHandle file = open_read_only(host_path);
  if (!file.is_open()) return nullptr;
  const int fd = fd_of(file);
  const int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK only served to keep the open from waiting, so it is taken off before stdio reads
  // from the descriptor.
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* text = ::fdopen(fd, "r");
  if (text == nullptr) {
    note_error();
    // After a successful fdopen the stream owns the descriptor, so only this branch closes it. The
    // reason is put back afterwards because a failing close would note its own.
    const FileFailure reason = g_last_failure;
    close_file(file);
    g_last_failure = reason;
  }
  return text;
}

FileHandle create_temp_file(const std::string& directory, std::string_view prefix,
                            std::string& created_path) {
  // O_EXCL and O_NOFOLLOW: a name another account made first (a file, a link, a directory) is
  // never used, only retried. Owner-only from the start: the file holds passwords.
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    // The parts are joined as they are, so the directory must be empty or end in a slash, which is
    // the form directory_of returns.
    std::string path = directory + std::string(prefix) + random_name_part();
    // A planned fault poses as a taken name, so it follows the retry path and uses up one attempt
    // instead of ending the loop.
    const int fd = host::fault_injected(FileOp::create)
                       ? (errno = EEXIST, note_error(), -1)
                       : open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      created_path = std::move(path);
      return handle_of(fd);
    }
    // Only a taken name is worth another try; a full disk or a missing directory would fail the
    // same way again. The test works because note_error leaves errno intact.
    if (errno != EEXIST) break;
  }
  created_path.clear();
  return FileHandle{};
}

int64_t file_size(FileHandle file) {
  struct stat info;
  return ::fstat(fd_of(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : failed(int64_t{-1});
}

bool is_directory(FileHandle file) {
  struct stat info;
  return ::fstat(fd_of(file), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads until the span is full, the file ends or a call fails, and returns the bytes read so far
// in each case. For 100 bytes at offset 50 of an 80-byte file, the first pread gives 30, the next
// at 80 gives 0, and the result is 30. A short count alone does not tell an error from the end of
// the file.
std::size_t read_at(FileHandle file, uint64_t offset, std::span<uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const uint64_t position = offset + done;
    if (position < offset || position > static_cast<uint64_t>(INT64_MAX)) break;
    const ssize_t n =
        ::pread(fd_of(file), into.data() + done, into.size() - done, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) note_error();
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool write_bytes(FileHandle file, std::span<const uint8_t> bytes) {
  if (injected(FileOp::write)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_of(file), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, so the loop cannot spin without progress. Bytes
    // written by earlier rounds stay in the file.
    if (n <= 0) return failed(false);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_at(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) {
  if (injected(FileOp::write)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const uint64_t position = offset + done;
    // Checked before the cast to off_t, where a larger value would turn negative. Unlike read_at,
    // which just stops here, a write that cannot be completed is an error.
    if (position < offset || position > static_cast<uint64_t>(INT64_MAX)) {
      errno = EFBIG;
      return failed(false);
    }
    const ssize_t n = ::pwrite(fd_of(file), bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed(false);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void begin_writeback(FileHandle file, uint64_t offset, uint64_t length) {
#if defined(__linux__)
  const uint64_t kMaxOffset = static_cast<uint64_t>(INT64_MAX);
  // Written as a subtraction because offset + length could wrap around; the first test keeps the
  // subtraction from going below zero.
  if (offset > kMaxOffset || length > kMaxOffset - offset) return;
  // This is only a hint to start writing early: its result is ignored and errno put back. It
  // promises nothing about durability, which needs sync_file.
  const int saved = errno;
  ::sync_file_range(fd_of(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
  errno = saved;
#else
  (void)file;
  (void)offset;
  (void)length;
#endif
}

bool sync_file(FileHandle file) {
  if (injected(FileOp::sync)) return false;
  for (;;) {
    if (::fsync(fd_of(file)) == 0) return true;
    if (errno != EINTR) return failed(false);
  }
}

bool close_file(FileHandle& file) {
  if (!file.is_open()) return true;
  const int fd = fd_of(file);
  // The handle is emptied before the close, so a second call returns true and cannot close a
  // descriptor number that has since been reused.
  file = FileHandle{};
  // After an interrupted close the descriptor is gone on Linux; it must not be closed again.
  return ::close(fd) == 0 || errno == EINTR || failed(false);
}

bool replace_file(const std::string& from, const std::string& to) {
  if (injected(FileOp::rename)) return false;
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  note_error();
  return false;
}

FileError last_file_error() { return g_last_failure.kind; }

FileFailure last_file_failure() { return g_last_failure; }

void restore_file_failure(const FileFailure& failure) { g_last_failure = failure; }

// An open file can still be renamed over or unlinked on POSIX, so being open elsewhere is no
// obstacle here.
bool held_open_elsewhere(const std::string&) { return false; }

// A rename or a new name survives a crash only once the directory's entries are flushed too;
// syncing the file does not cover them. An empty name means the current directory.
bool sync_directory(const std::string& directory) {
  if (injected(FileOp::sync_directory)) return false;
  const int fd = open_retrying(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  ++g_files_opened;
  const bool synced = ::fsync(fd) == 0 || failed(false);
  ::close(fd);
  return synced;
}

bool link_file(const std::string& from, const std::string& to) {
  if (injected(FileOp::link)) return false;
  return ::link(from.c_str(), to.c_str()) == 0 || failed(false);
}

bool copy_access(FileHandle file, const std::string& model_path) {
  struct stat model;
  if (::stat(model_path.c_str(), &model) != 0) return failed(false);
  // Owner and group where this process may give them (root; the group where the owner is in
  // it); the mode last, as a change of owner can clear its set-id bits.
  if (::fchown(fd_of(file), model.st_uid, model.st_gid) != 0) {
    (void)::fchown(fd_of(file), static_cast<uid_t>(-1), model.st_gid);
  }
  // The mask drops the file type bits and keeps permissions and set-id bits: 0100644 becomes 0644.
  return ::fchmod(fd_of(file), model.st_mode & 07777) == 0 || failed(false);
}

bool set_private_access(FileHandle file, const std::string& directory) {
  // A file made by root would be closed to the directory's owner under mode 0600, so it is handed
  // to that owner first. This is best effort: only the fchmod decides the result.
  if (::geteuid() == 0) {
    struct stat owner;
    if (::stat(directory.empty() ? "." : directory.c_str(), &owner) == 0) {
      (void)::fchown(fd_of(file), owner.st_uid, owner.st_gid);
    }
  }
  return ::fchmod(fd_of(file), 0600) == 0 || failed(false);
}

LockResult lock_directory(const std::string& host_directory, bool exclusive, FileHandle& lock) {
  // The directory itself is locked: no lock file to make or remove, and none left by a kill.
  const int fd = open_retrying(host_directory.empty() ? "." : host_directory.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOCTTY);
  if (fd < 0) return LockResult::unavailable;
  int locked = -1;
  do {
    // LOCK_NB returns at once instead of waiting for another holder. The lock belongs to this open
    // descriptor, so it lasts until the handle is closed, which is all unlock_directory does.
    locked = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Read before close, which may change errno. `lock` is left untouched unless the lock was
    // taken.
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? LockResult::busy : LockResult::unavailable;
  }
  lock = handle_of(fd);
  return LockResult::locked;
}

void unlock_directory(FileHandle& lock, const std::string&) { close_file(lock); }

bool remove_file(const std::string& host_path) {
  // A file that is already gone counts as removed, so cleaning up twice does no harm.
  return ::unlink(host_path.c_str()) == 0 || errno == ENOENT || failed(false);
}

bool make_directory(const std::string& host_path) {
  if (::mkdir(host_path.c_str(), 0777) == 0) return true;
  struct stat info;
  // An existing directory is as good as a new one, also when another process made it just before.
  // Parent directories are not created.
  if (errno == EEXIST && ::stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  return failed(false);
}

bool write_whole_file(const std::string& host_path, std::span<const uint8_t> bytes) {
  FileHandle file = regular_only(
      open_retrying(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY, 0666));
  if (!file.is_open()) return false;
  const bool written = write_bytes(file, bytes);
  // close_file stands first so that it runs even after a failed write. A failed close counts too,
  // as some file systems report write errors only then. The old content is gone by now in either
  // case.
  return close_file(file) && written;
}

std::vector<std::string> directory_names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  // A failed open gives the same empty list as an empty directory; only the noted reason differs.
  if (dir == nullptr) return failed(names);
  ++g_files_opened;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string directory_of(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  // The slash is kept so that a name can be appended directly: "a/b.txt" gives "a/", "/b" gives
  // "/", and "b.txt" gives an empty string, which the directory functions here read as ".".
  return slash == std::string::npos ? std::string() : host_path.substr(0, slash + 1);
}

uint64_t files_opened() { return g_files_opened.load(); }

DirectoryState directory_state(const std::string& host_directory) {
  const char* path = host_directory.empty() ? "." : host_directory.c_str();
  struct stat info;
  if (::stat(path, &info) != 0) {
    if (errno == ENAMETOOLONG) return DirectoryState::too_long;
    // ENOTDIR means a file stands where the path needs a directory, as in "notes.txt/sub". Other
    // failures, such as a parent that may not be searched, are told as missing.
    return errno == ENOTDIR ? DirectoryState::not_a_directory : DirectoryState::missing;
  }
  if (!S_ISDIR(info.st_mode)) return DirectoryState::not_a_directory;
  // Creating and replacing files needs write and search permission on the directory.
  return ::access(path, W_OK | X_OK) == 0 ? DirectoryState::writable : DirectoryState::not_writable;
}

std::string last_file_error(const char* fallback) {
  return g_last_failure.kind != FileError::none ? g_last_failure.text : std::string(fallback);
}

void clear_file_error() {
  g_last_failure = FileFailure{};
  // errno is zeroed as well, since note_error reads it and would otherwise report a stale value as
  // the next reason.
  errno = 0;
}

// Returns the reason directly, empty when there is none, and leaves the thread's failure record
// alone.
std::string directory_read_error(const std::string& host_directory) {
  const char* path = host_directory.empty() ? "." : host_directory.c_str();
  struct stat info;
  if (::stat(path, &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  // Opening the files of a directory needs search permission on it.
  if (::access(path, X_OK) != 0) return std::strerror(errno);
  return {};
}

}  // namespace conv

#endif  // !_WIN32
