#include "convcore/source_record.h"

#include <algorithm>
#include <cstring>

#include "convcore/platform.h"

namespace conv {

namespace {

// The run's file for a DOS name: matched and opened at the name's first use.
SourceFile& source_file(SourceFiles& files, std::string_view dos_name) {
  for (const auto& [name, index] : files.names) {
    if (name == dos_name) return files.files[index];
  }
  std::string path = resolve_host_path(dos_path_to_host(dos_name));
  std::size_t index = 0;
  while (index < files.files.size() && files.files[index].host_path != path) ++index;
  if (index == files.files.size()) {
    SourceFile file;
    file.handle = open_read_only(path);
    file.host_path = std::move(path);
    files.files.push_back(std::move(file));
  }
  files.names.emplace_back(std::string(dos_name), index);
  return files.files[index];
}

// Reads `length` bytes at `offset` into `record`; what the file does not hold stays zero. Reads
// within the window are served from it; others move the window to `offset` first. A record
// larger than the window is read directly.
void read_record_at(SourceFile& file, uint64_t offset, std::size_t length, SourceRecord& record) {
  if (length > kSourceWindowSize) {
    record.bytes.assign(length, 0);
    read_at(file.handle, offset, record.bytes);
    return;
  }
  const uint64_t held = file.window_size;
  const bool starts_inside = offset >= file.window_start && offset - file.window_start <= held;
  const bool fits = starts_inside && (offset - file.window_start + length <= held ||
                                      file.window_reaches_end);
  if (!fits) {
    // Not zero-filled (new without an initialiser): only the bytes read are ever looked at.
    if (!file.window) file.window.reset(new uint8_t[kSourceWindowSize]);
    file.window_size = read_at(file.handle, offset, std::span<uint8_t>(file.window.get(), kSourceWindowSize));
    file.window_start = offset;
    file.window_reaches_end = file.window_size < kSourceWindowSize;
  }
  const uint64_t from = offset - file.window_start;
  const std::size_t available = from >= file.window_size ? 0 : static_cast<std::size_t>(file.window_size - from);
  const std::size_t copied = length < available ? length : available;
  const uint8_t* start = file.window.get() + from;
  record.bytes.assign(start, start + copied);
  record.bytes.resize(length, 0);  // what the file does not hold reads as zero
}

}  // namespace

SourceFiles::~SourceFiles() {
  for (SourceFile& file : files) close_file(file.handle);
}

bool load_record(SourceFiles& files, SourceRecord& record, std::string_view dos_name, uint64_t offset,
                 std::size_t length) {
  SourceFile& file = source_file(files, dos_name);
  if (!file.handle.is_open()) {
    record.bytes.assign(length, 0);
    record.opened = false;
    return false;
  }
  read_record_at(file, offset, length, record);
  record.opened = true;
  return true;
}

int64_t load_count_header(SourceFiles& files, SourceRecord& record, std::string_view dos_name,
                          std::size_t length) {
  SourceFile& file = source_file(files, dos_name);
  // A directory opens for reading on some hosts; it is no count file.
  if (!file.handle.is_open() || is_directory(file.handle)) {
    record.bytes.assign(length, 0);
    record.opened = false;
    return -1;
  }
  const int64_t size = file_size(file.handle);
  read_record_at(file, 0, length, record);
  record.opened = true;
  return size < 0 ? 0 : size;
}

int64_t source_file_length(SourceFiles& files, std::string_view dos_name) {
  const SourceFile& file = source_file(files, dos_name);
  if (!file.handle.is_open() || is_directory(file.handle)) return -1;
  return file_size(file.handle);
}

std::string fixed_text(const SourceRecord& record, std::size_t offset, std::size_t width) {
  const std::size_t size = record.bytes.size();
  if (offset >= size) return {};
  const std::size_t room = width < size - offset ? width : size - offset;
  const uint8_t* start = record.bytes.data() + offset;
  const void* nul = std::memchr(start, 0, room);
  const std::size_t length = nul == nullptr ? room : static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - start);
  return std::string(reinterpret_cast<const char*>(start), length);
}

std::string pascal_text(const SourceRecord& record, std::size_t offset, std::size_t capacity) {
  const std::size_t length = std::min<std::size_t>(u8(record, offset), capacity);
  return fixed_text(record, offset + 1, length);
}

std::string raw_bytes(const SourceRecord& record, std::size_t offset, std::size_t width) {
  std::string bytes(width, '\0');
  for (std::size_t k = 0; k < width; ++k) bytes[k] = static_cast<char>(source_byte(record, offset, k));
  return bytes;
}

std::string stored_room(const SourceRecord& record, std::size_t offset, std::size_t room) {
  std::string bytes = raw_bytes(record, offset + 1, room);
  const uint8_t length = u8(record, offset);
  if (length < room) bytes[length] = '\0';
  return bytes;
}

}  // namespace conv
