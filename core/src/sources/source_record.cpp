#include "convcore/source_record.h"

#include <algorithm>
#include <cstring>

#include "convcore/platform.h"

namespace conv {

namespace {

// A file of the host, open read-only until the run ends.
class HostStream final : public SourceStream {
 public:
  explicit HostStream(FileHandle handle) : handle_(handle) {}
  ~HostStream() override { close_file(handle_); }
  HostStream(const HostStream&) = delete;
  HostStream& operator=(const HostStream&) = delete;
  int64_t size() override { return file_size(handle_); }
  bool is_directory() override { return conv::is_directory(handle_); }
  std::size_t read_at(uint64_t offset, std::span<uint8_t> into) override {
    return conv::read_at(handle_, offset, into);
  }

 private:
  FileHandle handle_;
};

// Bytes held in memory.
class MemoryStream final : public SourceStream {
 public:
  MemoryStream(std::string_view bytes, bool directory) : bytes_(bytes), directory_(directory) {}
  int64_t size() override { return directory_ ? 0 : static_cast<int64_t>(bytes_.size()); }
  bool is_directory() override { return directory_; }
  const std::string_view* held_bytes() const override { return directory_ ? nullptr : &bytes_; }
  std::size_t read_at(uint64_t offset, std::span<uint8_t> into) override {
    if (directory_ || offset >= bytes_.size()) return 0;
    const std::size_t from = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(into.size(), bytes_.size() - from);
    std::memcpy(into.data(), bytes_.data() + from, count);
    return count;
  }

 private:
  std::string_view bytes_;
  bool directory_;
};

// The run's file for a DOS name: located and opened at the name's first use.
SourceFile& source_file(SourceFiles& files, std::string_view dos_name) {
  for (const auto& [name, index] : files.names) {
    if (name == dos_name) return files.files[index];
  }
  std::string location = files.backend->locate(dos_name);
  std::size_t index = 0;
  while (index < files.files.size() && files.files[index].location != location) ++index;
  if (index == files.files.size()) {
    SourceFile file;
    file.stream = files.backend->open(location);
    file.location = std::move(location);
    files.files.push_back(std::move(file));
  }
  files.names.emplace_back(std::string(dos_name), index);
  return files.files[index];
}

// Reads `length` bytes at `offset` into `record`; what the file does not hold stays zero. Bytes
// held in memory are taken as they are. Reads within the window are served from it; others move the window to `offset` first. A record
// larger than the window is read directly.
void read_record_at(SourceFile& file, uint64_t offset, std::size_t length, SourceRecord& record) {
  if (const std::string_view* held = file.stream->held_bytes()) {
    const std::size_t from = offset < held->size() ? static_cast<std::size_t>(offset) : held->size();
    const std::size_t copied = std::min(length, held->size() - from);
    const auto* start = reinterpret_cast<const uint8_t*>(held->data()) + from;
    record.bytes.assign(start, start + copied);
    record.bytes.resize(length, 0);  // what the file does not hold reads as zero
    return;
  }
  if (length > kSourceWindowSize) {
    record.bytes.assign(length, 0);
    file.stream->read_at(offset, record.bytes);
    return;
  }
  const uint64_t held = file.window_size;
  const bool starts_inside = offset >= file.window_start && offset - file.window_start <= held;
  const bool fits = starts_inside && (offset - file.window_start + length <= held ||
                                      file.window_reaches_end);
  if (!fits) {
    // Not zero-filled (new without an initialiser): only the bytes read are ever looked at.
    if (!file.window) file.window.reset(new uint8_t[kSourceWindowSize]);
    file.window_size =
        file.stream->read_at(offset, std::span<uint8_t>(file.window.get(), kSourceWindowSize));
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

DirectorySource::DirectorySource(std::string host_directory) : directory_(std::move(host_directory)) {
  if (!directory_.empty() && !is_host_separator(directory_.back())) directory_ += kHostSeparator;
}

std::string DirectorySource::locate(std::string_view dos_name) const {
  return resolve_host_path(directory_ + dos_path_to_host(dos_name));
}

std::unique_ptr<SourceStream> DirectorySource::open(const std::string& located) const {
  const FileHandle handle = open_read_only(located);
  if (!handle.is_open()) return nullptr;
  return std::make_unique<HostStream>(handle);
}

void MemorySource::add(std::string dos_name, std::string_view bytes) {
  files_.push_back(File{std::move(dos_name), bytes, false});
}

void MemorySource::add_directory(std::string dos_name) {
  files_.push_back(File{std::move(dos_name), {}, true});
}

std::string MemorySource::locate(std::string_view dos_name) const {
  for (const File& file : files_) {
    if (same_dos_name(file.name, dos_name)) return file.name;
  }
  return std::string(dos_name);
}

std::unique_ptr<SourceStream> MemorySource::open(const std::string& located) const {
  for (const File& file : files_) {
    if (file.name == located) return std::make_unique<MemoryStream>(file.bytes, file.directory);
  }
  return nullptr;
}

bool load_record(SourceFiles& files, SourceRecord& record, std::string_view dos_name, uint64_t offset,
                 std::size_t length) {
  SourceFile& file = source_file(files, dos_name);
  if (!file.stream) {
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
  if (!file.stream || file.stream->is_directory()) {
    record.bytes.assign(length, 0);
    record.opened = false;
    return -1;
  }
  const int64_t size = file.stream->size();
  read_record_at(file, 0, length, record);
  record.opened = true;
  return size < 0 ? 0 : size;
}

int64_t source_file_length(SourceFiles& files, std::string_view dos_name) {
  const SourceFile& file = source_file(files, dos_name);
  if (!file.stream || file.stream->is_directory()) return -1;
  return file.stream->size();
}

namespace {

// The bytes of a text that ends at its first NUL or after `width` bytes; empty past the record.
std::string_view fixed_view(const SourceRecord& record, std::size_t offset, std::size_t width) {
  const std::size_t size = record.bytes.size();
  if (offset >= size) return {};
  const std::size_t room = width < size - offset ? width : size - offset;
  const char* start = reinterpret_cast<const char*>(record.bytes.data()) + offset;
  const void* nul = std::memchr(start, 0, room);
  return std::string_view(start, nul == nullptr ? room : static_cast<std::size_t>(static_cast<const char*>(nul) - start));
}

std::string_view pascal_view(const SourceRecord& record, std::size_t offset, std::size_t capacity) {
  const std::size_t length = std::min<std::size_t>(u8(record, offset), capacity);
  return fixed_view(record, offset + 1, length);
}

}  // namespace

std::string fixed_text(const SourceRecord& record, std::size_t offset, std::size_t width) {
  return std::string(fixed_view(record, offset, width));
}

std::string pascal_text(const SourceRecord& record, std::size_t offset, std::size_t capacity) {
  return std::string(pascal_view(record, offset, capacity));
}

void assign_fixed_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t width) {
  out.assign(fixed_view(record, offset, width));
}

void assign_pascal_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t capacity) {
  out.assign(pascal_view(record, offset, capacity));
}

void append_fixed_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t width) {
  out.append(fixed_view(record, offset, width));
}

void append_pascal_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t capacity) {
  out.append(pascal_view(record, offset, capacity));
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
