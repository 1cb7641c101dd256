/*
 * Reads, writes and lists files for tests, with contents held as byte strings. Directory lookups
 * all start from the sorted name list, which the snapshot and the case-blind search then filter.
 * Missing input is reported in different ways: as an empty optional, as a GoogleTest failure that
 * lets the test go on, or as an empty list, while failed writes throw.
 */
#include "support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace support {
namespace {

std::string lower(std::string text) {
  for (char& c : text) {
    // Only ASCII letters change, whatever the locale; bytes of other characters must match
    // exactly.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::optional<std::string> read_file_if_exists(const std::string& path) {
  std::error_code ec;
  // Rules out directories as well as missing files; the error code keeps a failed lookup from
  // throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_file(const std::string& path) {
  std::optional<std::string> bytes = read_file_if_exists(path);
  if (!bytes) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return *bytes;
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  write_file(path, to_bytes(bytes));
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  // Looks at the entry itself, so a symbolic link counts as existing even when its target is gone.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : list_dir(dir)) {
    struct stat info;
    const std::string path = dir + "/" + name;
    // stat follows links, so a link to a regular file is included under its own name, and a
    // dangling one is left out.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) files[name] = read_file(path);
  }
  return files;
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error while opening or advancing ends the loop without throwing, and the names gathered so
  // far are returned.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting makes results comparable between runs.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> find_nocase(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  const std::string wanted = lower(name);
  for (const std::string& entry : list_dir(dir)) {
    if (lower(entry) == wanted) found.push_back(entry);
  }
  return found;
}

std::optional<std::string> the_file_nocase(const std::string& dir, const std::string& name) {
  const std::vector<std::string> found = find_nocase(dir, name);
  // On a case-sensitive file system A.DAT and a.dat can both exist, so two matches fail just as
  // none does.
  if (found.size() != 1) {
    ADD_FAILURE() << "expected exactly one file named " << name << " (any case) in " << dir
                  << ", found " << found.size();
    return std::nullopt;
  }
  return dir + "/" + found.front();
}

std::string to_bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string repeat(std::string_view bytes, std::size_t count) {
  std::string out;
  out.reserve(bytes.size() * count);
  for (std::size_t n = 0; n < count; ++n) out.append(bytes);
  return out;
}

}  // namespace support
