#include "convcore/source_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "convcore/platform.h"

namespace conv {

namespace {

// Source names are resolved against the directory once per run: the files do not change
// while a conversion reads them. A cached name that no longer opens is looked up again.
int open_source(std::string_view dos_name, int flags) {
  static std::map<std::string, std::string, std::less<>> resolved;
  auto found = resolved.find(dos_name);
  if (found != resolved.end()) {
    const int fd = ::open(found->second.c_str(), flags);
    if (fd >= 0) return fd;
  }
  std::string path = resolve_host_path(dos_path_to_host(dos_name));
  const int fd = ::open(path.c_str(), flags);
  resolved.insert_or_assign(std::string(dos_name), std::move(path));
  return fd;
}

// Reads up to `length` bytes at `offset`; what the file does not hold stays zero.
void read_at(int fd, uint64_t offset, std::size_t length, SourceRecord& record) {
  record.bytes.assign(length, 0);
  std::size_t done = 0;
  while (done < length) {
    const uint64_t position = offset + done;
    if (position > static_cast<uint64_t>(INT64_MAX)) break;
    ssize_t n = ::pread(fd, record.bytes.data() + done, length - done, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

// Byte k after `offset`; zero where the record holds none, also for offsets near the top of
// size_t, which must not wrap around to the start of the record.
uint8_t byte_at(const SourceRecord& record, std::size_t offset, std::size_t k) {
  const std::size_t size = record.bytes.size();
  return k < size && offset < size - k ? record.bytes[offset + k] : 0;
}

uint64_t little_endian(const SourceRecord& record, std::size_t offset, std::size_t width) {
  uint64_t value = 0;
  for (std::size_t k = width; k-- > 0;) value = (value << 8) | byte_at(record, offset, k);
  return value;
}

bool g_count_files_read_only = false;

}  // namespace

void open_count_files_read_only() { g_count_files_read_only = true; }

bool load_record(SourceFiles&, SourceRecord& record, std::string_view dos_name, uint64_t offset,
                 std::size_t length) {
  const int fd = open_source(dos_name, O_RDONLY);
  if (fd < 0) {
    record.bytes.assign(length, 0);
    record.opened = false;
    return false;
  }
  read_at(fd, offset, length, record);
  ::close(fd);
  record.opened = true;
  return true;
}

int64_t load_count_header(SourceFiles&, SourceRecord& record, std::string_view dos_name,
                          std::size_t length) {
  const int fd = open_source(dos_name, g_count_files_read_only ? O_RDONLY : O_RDWR);
  if (fd < 0) {
    record.bytes.assign(length, 0);
    record.opened = false;
    return -1;
  }
  struct stat info;
  const int64_t file_length = ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
  read_at(fd, 0, length, record);
  ::close(fd);
  record.opened = true;
  return file_length;
}

std::string fixed_text(const SourceRecord& record, std::size_t offset, std::size_t width) {
  std::string text;
  for (std::size_t k = 0; k < width; ++k) {
    const uint8_t byte = byte_at(record, offset, k);
    if (byte == 0) break;
    text += static_cast<char>(byte);
  }
  return text;
}

std::string pascal_text(const SourceRecord& record, std::size_t offset, std::size_t capacity) {
  const std::size_t length = std::min<std::size_t>(u8(record, offset), capacity);
  return fixed_text(record, offset + 1, length);
}

std::string raw_bytes(const SourceRecord& record, std::size_t offset, std::size_t width) {
  std::string bytes(width, '\0');
  for (std::size_t k = 0; k < width; ++k) bytes[k] = static_cast<char>(byte_at(record, offset, k));
  return bytes;
}

std::string stored_room(const SourceRecord& record, std::size_t offset, std::size_t room) {
  std::string bytes = raw_bytes(record, offset + 1, room);
  const uint8_t length = u8(record, offset);
  if (length < room) bytes[length] = '\0';
  return bytes;
}

uint8_t u8(const SourceRecord& record, std::size_t offset) {
  return byte_at(record, offset, 0);
}

int8_t s8(const SourceRecord& record, std::size_t offset) {
  return static_cast<int8_t>(u8(record, offset));
}

uint16_t u16(const SourceRecord& record, std::size_t offset) {
  return static_cast<uint16_t>(little_endian(record, offset, 2));
}

int16_t s16(const SourceRecord& record, std::size_t offset) {
  return static_cast<int16_t>(u16(record, offset));
}

uint32_t u32(const SourceRecord& record, std::size_t offset) {
  return static_cast<uint32_t>(little_endian(record, offset, 4));
}

int32_t s32(const SourceRecord& record, std::size_t offset) {
  return static_cast<int32_t>(u32(record, offset));
}

uint64_t u64(const SourceRecord& record, std::size_t offset) { return little_endian(record, offset, 8); }

double f64(const SourceRecord& record, std::size_t offset) {
  const uint64_t bits = little_endian(record, offset, 8);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace conv
