/*
 * Gives fuzz targets a private working directory, file access inside it and the framing that turns
 * one flat input into several named source files. File names are used relative to the working
 * directory, so enter_scratch_dir has to run before the functions that list, clear, read or write
 * there. Splitting yields a list of files that either goes into a memory source or is joined back
 * into input bytes. Setup and write errors end in fail, which aborts the process.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

namespace {

// Deletes depth first, because rmdir only takes an empty directory. lstat looks at a symbolic link
// itself, so a link to a directory is unlinked and its target is left alone.
void remove_tree(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    if (DIR* dir = ::opendir(path.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") remove_tree(path + "/" + name);
      }
      ::closedir(dir);
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

}  // namespace

void enter_scratch_dir() {
  static bool entered = false;
  if (entered) return;
  // In memory where the host has a memory file system (no disk under the runs' syncs), unless
  // TMPDIR names a place.
  const char* tmp = std::getenv("TMPDIR");
  struct stat shm;
  const bool in_memory = ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::access("/dev/shm", W_OK) == 0;
  // An empty TMPDIR counts as unset.
  const std::string root = tmp != nullptr && *tmp != '\0' ? tmp : in_memory ? "/dev/shm" : "/tmp";
  std::string pattern = root + "/conv-fuzz-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr || ::chdir(buffer.data()) != 0) {
    fail("cannot make a scratch directory: " + std::string(std::strerror(errno)));
  }
  entered = true;
  // Removed at a normal exit; a finding leaves it for a look.
  static std::string made;
  // Static because the exit handler captures nothing and runs after this function has returned.
  made = buffer.data();
  std::atexit([] {
    if (::chdir("/") == 0) remove_tree(made);
  });
}

void silence_console() {
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
}

void clear_scratch_dir() {
  // The names are gathered before the first removal, so the directory does not change while it is
  // being read.
  for (const std::string& name : scratch_names()) remove_tree(name);
}

std::vector<std::string> scratch_names() {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  // readdir gives no fixed order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

void write_file(const std::string& name, std::string_view bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) fail("cannot write " + name);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // also reports errors that surface only when buffered bytes are flushed.
  if (std::fclose(file) != 0 || !ok) fail("cannot write " + name);
}

std::optional<std::string> read_file(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  // A file that cannot be opened gives no value, while an empty one gives an empty string.
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

void fail(const std::string& message) {
  std::fprintf(stderr, "\nFUZZ INVARIANT BROKEN: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

std::vector<SourceFile> split_sources(const uint8_t* data, std::size_t size,
                                      const std::vector<const char*>& names) {
  std::vector<SourceFile> files;
  std::size_t at = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    SourceFile file{names[k], std::nullopt};
    const bool whole = names.size() == 1;
    if (whole) {
      file.bytes = std::string(reinterpret_cast<const char*>(data + at), size - at);
    } else {
      uint32_t length = 0;
      for (int b = 3; b >= 0; --b) {
        // Bytes past the end count as zero, so once the input runs out each remaining file is
        // present but empty.
        length = (length << 8) | (at + b < size ? data[at + b] : 0);
      }
      at = std::min(at + 4, size);
      if ((length & 0x80000000u) == 0) {
        const std::size_t left = size - at;
        // With 03 00 00 00 61 62, the length is 3 but 2 bytes are left, so the file gets 2.
        const std::size_t taken = std::min<std::size_t>(length, left);
        file.bytes = std::string(reinterpret_cast<const char*>(data + at), taken);
        at += taken;
      }
    }
    files.push_back(std::move(file));
  }
  return files;
}

conv::MemorySource memory_source(const std::vector<SourceFile>& files) {
  conv::MemorySource source;
  for (const SourceFile& file : files) {
    if (file.bytes) source.add(file.name, *file.bytes);
  }
  return source;
}

std::string join_sources(const std::vector<SourceFile>& files) {
  std::string out;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (files.size() > 1) {
      // An absent file is written as the top bit alone, which split_sources reads back as absent;
      // an empty file has length 0.
      const uint32_t length =
          files[k].bytes ? static_cast<uint32_t>(files[k].bytes->size()) : 0x80000000u;
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((length >> (8 * b)) & 0xff));
    }
    if (files[k].bytes) out += *files[k].bytes;
  }
  return out;
}

}  // namespace fuzz
