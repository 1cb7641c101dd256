// Files on Windows: the handle is the Win32 file handle. Paths are UTF-8 in the programs and go
// to Windows' wide (UTF-16) calls, as full paths in the `\\?\` form where they are longer than
// the plain form allows; the file system matches names without case itself.
#if defined(_WIN32)

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convcore/platform.h"
#include "platform_host.h"
#include "platform_windows.h"

namespace conv {

namespace {

std::atomic<uint64_t> g_files_opened{0};
thread_local FileFailure g_last_failure;

// Why a wide call failed, from its Windows error.
FileError error_kind(DWORD error) {
  switch (error) {
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return FileError::too_long;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return FileError::in_use;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileError::disk_full;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileError::name_taken;
    default:
      return FileError::other;
  }
}

// The system's own message for a Windows error, in UTF-8, without its final full stop and line
// end; empty when the system has none.
std::string system_message(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  return win::narrow(text);
}

// The words for a Windows error: the reasons the tools tell as POSIX words them, so that both
// hosts tell them alike; any other in the system's own message.
std::string error_text(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "Permission denied";
    case ERROR_DIRECTORY:
      return "Not a directory";
    case ERROR_HANDLE_EOF:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_CRC:
      return "Input/output error";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return "File name too long";
    default: {
      std::string text = system_message(error);
      return text.empty() ? "Windows error " + std::to_string(error) : text;
    }
  }
}

// Keeps the reason of a Windows error (the last one by default), and leaves it as the thread's
// last error for the caller.
void note_error(DWORD error) {
  if (error == ERROR_SUCCESS) error = ERROR_GEN_FAILURE;
  g_last_failure.kind = error_kind(error);
  g_last_failure.text = error_text(error);
  SetLastError(error);
}
void note_error() { note_error(GetLastError()); }

// Notes the last Windows error and returns false: `return failed();`.
bool failed() {
  note_error();
  return false;
}

// A failure of the kind `kind` whose words are POSIX's `text`, where Windows gave no error.
void note_failure(FileError kind, const char* text) {
  g_last_failure.kind = kind;
  g_last_failure.text = text;
}

// A path Windows cannot take at all: more than its limit of 32767 UTF-16 units, or a name of more
// than 255.
bool too_long(const std::wstring& path) {
  if (path.size() >= 32767) return true;
  std::size_t name = 0;
  for (wchar_t c : path) {
    name = (c == L'\\' || c == L'/') ? 0 : name + 1;
    if (name > 255) return true;
  }
  return false;
}

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file.native); }

FileHandle file_of(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return FileHandle{};
  ++g_files_opened;
  return FileHandle{reinterpret_cast<std::intptr_t>(handle)};
}

// Other programs may read, write, rename and delete the file while it is open, as on POSIX hosts.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE create(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  const std::wstring wide = win::file_api_path(path);
  if (wide.empty() || too_long(wide)) {
    note_error(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    note_error(error);
    // A directory does not open as a file; Windows says only "access denied".
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      note_failure(FileError::other, "Is a directory");
    }
    SetLastError(error);
  }
  return handle;
}

// True when another program holds the file open in a way that keeps it from being replaced or
// removed (it did not allow deletion when it opened it).
bool held_by_another_program(const std::string& path) {
  const std::wstring wide = win::file_api_path(path);
  if (wide.empty()) return false;
  HANDLE handle = CreateFileW(wide.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// At most this many bytes per ReadFile or WriteFile call (its count is 32-bit).
constexpr std::size_t kChunk = std::size_t{1} << 30;

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A disk file, or nothing: a device (CON, a pipe) is closed again at once. Directories do not
// open, as no FILE_FLAG_BACKUP_SEMANTICS is given.
FileHandle disk_file_only(HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    note_failure(FileError::other, "No such device");
    return FileHandle{};
  }
  return file_of(handle);
}

// A fault the test hook plans, as the host reports it (and in errno, as the POSIX layer).
bool injected(FileOp op) {
  bool full_disk = false;
  if (!host::fault_injected(op, &full_disk)) return false;
  note_error(full_disk ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
  errno = full_disk ? ENOSPC : EIO;
  return true;
}

// A failed WriteFile, with its reason in errno for the operator's message.
bool write_failed() {
  const DWORD error = GetLastError();
  errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
  note_error(error);
  return false;
}

}  // namespace

FileKind file_kind(const std::string& host_path) {
  const std::wstring wide = win::file_api_path(host_path);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::missing;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ? FileKind::other
                                                                                : FileKind::regular;
}

bool names_directory(const std::string& host_path) {
  const std::wstring wide = win::file_api_path(host_path);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileHandle open_read_only(const std::string& host_path) {
  return disk_file_only(create(host_path, GENERIC_READ, OPEN_EXISTING));
}

FileHandle open_for_writing(const std::string& host_path, bool also_read) {
  return disk_file_only(create(host_path, GENERIC_WRITE | (also_read ? GENERIC_READ : 0), OPEN_ALWAYS));
}

FileHandle create_new_file(const std::string& host_path) {
  return file_of(create(host_path, GENERIC_WRITE, CREATE_NEW));
}

std::FILE* open_text_file(const std::string& host_path) {
  FileHandle file = open_read_only(host_path);
  if (!file.is_open()) return nullptr;
  close_file(file);
  const std::wstring wide = win::file_api_path(host_path);
  std::FILE* text = wide.empty() ? nullptr : _wfopen(wide.c_str(), L"r");
  if (text == nullptr) note_failure(FileError::other, wide.empty() ? "File name too long" : std::strerror(errno));
  return text;
}

FileHandle create_temp_file(const std::string& directory, std::string_view prefix,
                            std::string& created_path) {
  // Random digits; CREATE_NEW makes sure no other file has the name.
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string path = directory + std::string(prefix) + random_name_part();
    HANDLE handle = injected(FileOp::create) ? (note_error(ERROR_FILE_EXISTS), INVALID_HANDLE_VALUE)
                                             : create(path, GENERIC_WRITE, CREATE_NEW);
    if (handle != INVALID_HANDLE_VALUE) {
      created_path = std::move(path);
      return file_of(handle);
    }
    const DWORD error = GetLastError();
    // The reason in errno, as on POSIX hosts: EEXIST when every name tried was taken.
    errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
    if (errno != EEXIST) break;
  }
  created_path.clear();
  return FileHandle{};
}

int64_t file_size(FileHandle file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_of(file), &size)) {
    note_error();
    return -1;
  }
  return static_cast<int64_t>(size.QuadPart);
}

bool is_directory(FileHandle file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle_of(file), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::size_t read_at(FileHandle file, uint64_t offset, std::span<uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const uint64_t position = offset + done;
    if (position < offset || position > static_cast<uint64_t>(INT64_MAX)) break;
    const std::size_t left = into.size() - done;
    OVERLAPPED at = at_offset(position);
    DWORD n = 0;
    if (!ReadFile(handle_of(file), into.data() + done, static_cast<DWORD>(left < kChunk ? left : kChunk),
                  &n, &at)) {
      // The end of the file is no error, as a short read on POSIX hosts.
      if (GetLastError() != ERROR_HANDLE_EOF) note_error();
      break;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool write_bytes(FileHandle file, std::span<const uint8_t> bytes) {
  if (injected(FileOp::write)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    DWORD n = 0;
    if (!WriteFile(handle_of(file), bytes.data() + done,
                   static_cast<DWORD>(left < kChunk ? left : kChunk), &n, nullptr) ||
        n == 0) {
      return write_failed();
    }
    done += n;
  }
  return true;
}

bool write_at(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) {
  if (injected(FileOp::write)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const uint64_t position = offset + done;
    if (position < offset || position > static_cast<uint64_t>(INT64_MAX)) {
      note_error(ERROR_NEGATIVE_SEEK);
      return false;
    }
    const std::size_t left = bytes.size() - done;
    OVERLAPPED at = at_offset(position);
    DWORD n = 0;
    if (!WriteFile(handle_of(file), bytes.data() + done,
                   static_cast<DWORD>(left < kChunk ? left : kChunk), &n, &at) ||
        n == 0) {
      return write_failed();
    }
    done += n;
  }
  return true;
}

// Windows has no call that starts the writing without waiting for it: FlushFileBuffers at the
// end does it all.
void begin_writeback(FileHandle, uint64_t, uint64_t) {}

bool sync_file(FileHandle file) {
  return !injected(FileOp::sync) && (FlushFileBuffers(handle_of(file)) != 0 || failed());
}

bool close_file(FileHandle& file) {
  if (!file.is_open()) return true;
  HANDLE handle = handle_of(file);
  file = FileHandle{};
  return CloseHandle(handle) != 0 || failed();
}

bool replace_file(const std::string& from, const std::string& to) {
  // One step that replaces an existing file, written through to the disk before it returns.
  if (injected(FileOp::rename)) return false;
  const std::wstring wide_from = win::file_api_path(from);
  const std::wstring wide_to = win::file_api_path(to);
  if (wide_from.empty() || wide_to.empty() || too_long(wide_from) || too_long(wide_to)) {
    note_error(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  const DWORD error = GetLastError();
  note_error(error);
  // Windows refuses to replace a file another program holds open, most often as "access
  // denied": the file is asked whether that is the reason.
  if (error == ERROR_ACCESS_DENIED && (held_by_another_program(to) || held_by_another_program(from))) {
    g_last_failure.kind = FileError::in_use;
  }
  return false;
}

FileError last_file_error() { return g_last_failure.kind; }

FileFailure last_file_failure() { return g_last_failure; }

void restore_file_failure(const FileFailure& failure) { g_last_failure = failure; }

bool held_open_elsewhere(const std::string& host_path) { return held_by_another_program(host_path); }

bool sync_directory(const std::string&) {
  // Windows has no flush of a directory's entries for ordinary programs; the replacement was
  // written through by MoveFileEx (MOVEFILE_WRITE_THROUGH).
  return !injected(FileOp::sync_directory);
}

bool link_file(const std::string& from, const std::string& to) {
  const std::wstring wide_from = win::file_api_path(from);
  const std::wstring wide_to = win::file_api_path(to);
  if (injected(FileOp::link)) return false;
  if (wide_from.empty() || wide_to.empty()) {
    note_error(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return CreateHardLinkW(wide_to.c_str(), wide_from.c_str(), nullptr) != 0 || failed();
}

bool copy_access(FileHandle file, const std::string& model_path) {
  // The attributes that say who sees the file (hidden, system, archive); read-only would keep
  // the file from being renamed into place, and the file's security descriptor is inherited
  // from the directory as the old one's was.
  const std::wstring wide = win::file_api_path(model_path);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failed();
  FILE_BASIC_INFO info = {};
  if (!GetFileInformationByHandleEx(handle_of(file), FileBasicInfo, &info, sizeof info)) return failed();
  constexpr DWORD kCopied = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  info.FileAttributes = (attributes & kCopied) != 0 ? (attributes & kCopied) : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle_of(file), FileBasicInfo, &info, sizeof info) != 0 || failed();
}

bool set_private_access(FileHandle, const std::string&) {
  // The new file takes the directory's inherited access, as every file made there does.
  return true;
}

LockResult lock_directory(const std::string& host_directory, bool exclusive, FileHandle& lock) {
  // Not shared for deletion: the last holder's DeleteFile succeeds only when no other program
  // has the file open.
  const std::string path = host_directory + kLockFileName;
  constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const std::wstring wide = win::file_api_path(path);
  if (wide.empty()) return LockResult::unavailable;
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareNoDelete, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && !exclusive) {
    handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareNoDelete, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  FileHandle file = disk_file_only(handle);
  if (!file.is_open()) return LockResult::unavailable;
  OVERLAPPED whole = {};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(handle_of(file), flags, 0, 1, 0, &whole)) {
    lock = file;
    return LockResult::locked;
  }
  const DWORD error = GetLastError();
  close_file(file);
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::busy
                                                                    : LockResult::unavailable;
}

void unlock_directory(FileHandle& lock, const std::string& host_directory) {
  if (!lock.is_open()) return;
  close_file(lock);
  const std::wstring wide = win::file_api_path(host_directory + kLockFileName);
  if (!wide.empty()) DeleteFileW(wide.c_str());
}

bool remove_file(const std::string& host_path) {
  const std::wstring wide = win::file_api_path(host_path);
  if (wide.empty()) {
    note_error(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  if (DeleteFileW(wide.c_str())) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  note_error(error);
  if (error == ERROR_ACCESS_DENIED && held_by_another_program(host_path)) {
    g_last_failure.kind = FileError::in_use;
  }
  return false;
}

bool make_directory(const std::string& host_path) {
  const std::wstring wide = win::file_api_path(host_path);
  if (wide.empty()) {
    note_error(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  note_error(error);
  return false;
}

bool write_whole_file(const std::string& host_path, std::span<const uint8_t> bytes) {
  FileHandle file = disk_file_only(create(host_path, GENERIC_WRITE, CREATE_ALWAYS));
  if (!file.is_open()) return false;
  const bool written = write_bytes(file, bytes);
  return close_file(file) && written;
}

std::vector<std::string> directory_names(const std::string& directory) {
  std::vector<std::string> names;
  std::string pattern = directory.empty() ? std::string(".") : directory;
  if (!is_separator(pattern.back()) && pattern.back() != ':') pattern += '\\';
  pattern += '*';
  const std::wstring wide = win::file_api_path(pattern);
  if (wide.empty()) return names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    note_error();
    return names;
  }
  ++g_files_opened;
  do {
    const std::string name = win::narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string directory_of(const std::string& host_path) {
  const std::size_t separator = host_path.find_last_of("\\/");
  if (separator != std::string::npos) return host_path.substr(0, separator + 1);
  // "C:USER.DAT": the current directory of drive C.
  if (host_path.size() >= 2 && host_path[1] == ':') return host_path.substr(0, 2);
  return {};
}

uint64_t files_opened() { return g_files_opened.load(); }

namespace {

DWORD attributes_of(const std::string& path) {
  const std::wstring wide = win::file_api_path(path);
  return wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
}

}  // namespace

DirectoryState directory_state(const std::string& host_directory) {
  const std::string path = host_directory.empty() ? std::string(".") : host_directory;
  const std::wstring wide = win::file_api_path(path);
  // Room for the names of the files to be made in it (USER.DAT and its temporary companions).
  if (wide.empty() || too_long(wide + L"\\USER.DAT.~tmp.4294967295.4294967295")) {
    return DirectoryState::too_long;
  }
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A file where a directory of the path should be makes it no directory (POSIX: ENOTDIR).
    // The path itself without its final separator, then each directory above it.
    std::string prefix = path;
    while (!prefix.empty() && is_separator(prefix.back())) prefix.pop_back();
    while (!prefix.empty()) {
      const DWORD found = attributes_of(prefix);
      if (found != INVALID_FILE_ATTRIBUTES) {
        return (found & FILE_ATTRIBUTE_DIRECTORY) == 0 ? DirectoryState::not_a_directory
                                                       : DirectoryState::missing;
      }
      const std::size_t cut = prefix.find_last_of("\\/");
      if (cut == std::string::npos || cut == 0) break;
      prefix.resize(cut);
    }
    return DirectoryState::missing;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DirectoryState::not_a_directory;
  // Windows tells whether files can be made in a directory only by making one.
  std::string directory = path;
  if (!is_separator(directory.back()) && directory.back() != ':') directory += '\\';
  // Not a temporary file of the run: the test hook's count of those stays the run's own.
  const std::string probe_path = directory + "~write-test." + random_name_part();
  FileHandle probe = create_new_file(probe_path);
  if (!probe.is_open()) return DirectoryState::not_writable;
  close_file(probe);
  remove_file(probe_path);
  return DirectoryState::writable;
}

std::string last_file_error(const char* fallback) {
  return g_last_failure.kind != FileError::none ? g_last_failure.text : std::string(fallback);
}

void clear_file_error() {
  g_last_failure = FileFailure{};
  SetLastError(ERROR_SUCCESS);
}

std::string directory_read_error(const std::string& host_directory) {
  const std::string path = host_directory.empty() ? std::string(".") : host_directory;
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error_text(error == ERROR_SUCCESS ? ERROR_PATH_NOT_FOUND : error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "Not a directory";
  return {};
}

}  // namespace conv

#endif  // _WIN32
