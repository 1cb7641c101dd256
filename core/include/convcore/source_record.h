// Reading source records: the bytes of one record in a zero-filled buffer, taken field by field
// through bounds-checked accessors. Bytes the file does not hold read as zero.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/platform.h"

namespace conv {

// A source file a backend opened, read-only.
class SourceStream {
 public:
  virtual ~SourceStream() = default;
  // The file's length in bytes; -1 when it cannot be told.
  virtual int64_t size() = 0;
  // True for a directory, which some hosts let open for reading: it is no source file.
  virtual bool is_directory() = 0;
  // Reads up to into.size() bytes from `offset`; how many were read (fewer at the end).
  virtual std::size_t read_at(uint64_t offset, std::span<uint8_t> into) = 0;
  // All of the file's bytes where the backend holds them in memory, so that records are taken
  // from them without a window; nullptr otherwise.
  virtual const std::string_view* held_bytes() const { return nullptr; }
};

// Where the source files of a run are read from. Bids, count steps and readers see the files
// only through a backend: the files of a directory (DirectorySource), or bytes held in memory
// (MemorySource) for tests, fuzzing and bids over a buffer.
class SourceBackend {
 public:
  virtual ~SourceBackend() = default;
  // The file a DOS name stands for, as a key that every spelling of that name shares.
  virtual std::string locate(std::string_view dos_name) const = 0;
  // Opens the located file read-only; nullptr when it cannot be opened.
  virtual std::unique_ptr<SourceStream> open(const std::string& located) const = 0;
};

// The files of one host directory ("" for the current one), matched without regard to case.
class DirectorySource final : public SourceBackend {
 public:
  explicit DirectorySource(std::string host_directory);
  std::string locate(std::string_view dos_name) const override;
  std::unique_ptr<SourceStream> open(const std::string& located) const override;
  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;  // ends in a separator, or is empty
};

// Files held in memory under DOS names, matched without regard to case. The bytes must outlive
// every run that reads them; a name added as a directory opens but is no source file.
class MemorySource final : public SourceBackend {
 public:
  void add(std::string dos_name, std::string_view bytes);
  void add(std::string dos_name, std::span<const uint8_t> bytes) {
    add(std::move(dos_name), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  void add_directory(std::string dos_name);
  void clear() { files_.clear(); }
  std::string locate(std::string_view dos_name) const override;
  std::unique_ptr<SourceStream> open(const std::string& located) const override;

 private:
  struct File {
    std::string name;
    std::string_view bytes;
    bool directory = false;
  };
  std::vector<File> files_;
};

// One source file of a run: opened read-only at its first use and kept open for the run, read
// through a window of bytes that moves along the file as the records are taken in order.
struct SourceFile {
  std::string location;                 // what the backend located for the name
  std::unique_ptr<SourceStream> stream;  // nullptr: the file could not be opened at its first use
  // kSourceWindowSize bytes, made at the first read; the first window_size of them are the file's
  // bytes from window_start (fewer at the end of the file).
  std::unique_ptr<uint8_t[]> window;
  std::size_t window_size = 0;
  uint64_t window_start = 0;
  bool window_reaches_end = false;  // the file ended inside the window (or right after it)
};

// The source files of one run, as the readers and the count step open them from the run's
// backend. One lives in each run's RunContext; the readers reach the files only through it.
// Each DOS name is located once per run, and each file is opened once, whatever spellings name it.
struct SourceFiles {
  const SourceBackend* backend;
  std::vector<SourceFile> files;
  std::vector<std::pair<std::string, std::size_t>> names;  // a DOS name as given, its file

  explicit SourceFiles(const SourceBackend& from) : backend(&from) {}
  SourceFiles(const SourceFiles&) = delete;
  SourceFiles& operator=(const SourceFiles&) = delete;
};

// Bytes a source file's window holds: a few records of every format, far below the memory bound.
inline constexpr std::size_t kSourceWindowSize = 64 * 1024;

struct SourceRecord {
  std::vector<uint8_t> bytes;
  bool opened = false;  // false when the file could not be opened; all bytes are then zero
};

// Reads `length` bytes from `offset` of the DOS-named file of the run's source into
// `record` (zero-filled first); false, and all zero, when the file could not be opened.
bool load_record(SourceFiles& files, SourceRecord& record, std::string_view dos_name, uint64_t offset,
                 std::size_t length);

// For the count step: opens the file read-only, reads the first `length` bytes zero-filled and
// returns the file's length; -1 when it cannot be opened or is a directory.
int64_t load_count_header(SourceFiles& files, SourceRecord& record, std::string_view dos_name,
                          std::size_t length);

// The length of the DOS-named file of the run's source, opened read-only; -1 when it cannot be
// opened or is a directory.
int64_t source_file_length(SourceFiles& files, std::string_view dos_name);

// Text that ends at its first NUL or after `width` bytes, whichever comes first.
std::string fixed_text(const SourceRecord& record, std::size_t offset, std::size_t width);
// One length byte n, then a room of `capacity` bytes; the text is the first n bytes (at most
// `capacity`), ending early at a NUL.
std::string pascal_text(const SourceRecord& record, std::size_t offset, std::size_t capacity);
// The same two texts written into `out` in place of what it held: the string keeps its room, so
// that a reader filling the same record for every user makes no new string per field.
void assign_fixed_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t width);
void assign_pascal_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t capacity);
// The same texts appended to `out`.
void append_fixed_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t width);
void append_pascal_text(std::string& out, const SourceRecord& record, std::size_t offset, std::size_t capacity);
// The raw bytes, NULs included.
std::string raw_bytes(const SourceRecord& record, std::size_t offset, std::size_t width);
// The room of a length-prefixed text as stored (length byte at `offset`, then `room` bytes), with
// a 0 byte put where the text ends: what a telephone scan over the stored field sees, digits
// left behind a shorter text included.
std::string stored_room(const SourceRecord& record, std::size_t offset, std::size_t room);

// Byte k after `offset`; zero where the record holds none, also for offsets near the top of
// size_t, which must not wrap around to the start of the record.
inline uint8_t source_byte(const SourceRecord& record, std::size_t offset, std::size_t k) {
  const std::size_t size = record.bytes.size();
  return k < size && offset < size - k ? record.bytes[offset + k] : 0;
}

// The `width` bytes from `offset` as a little-endian number. Defined here, as the readers take
// some forty numbers from every record.
inline uint64_t little_endian(const SourceRecord& record, std::size_t offset, std::size_t width) {
  uint64_t value = 0;
  for (std::size_t k = width; k-- > 0;) value = (value << 8) | source_byte(record, offset, k);
  return value;
}

inline uint8_t u8(const SourceRecord& record, std::size_t offset) { return source_byte(record, offset, 0); }
inline int8_t s8(const SourceRecord& record, std::size_t offset) { return static_cast<int8_t>(u8(record, offset)); }
inline uint16_t u16(const SourceRecord& record, std::size_t offset) {
  return static_cast<uint16_t>(little_endian(record, offset, 2));
}
inline int16_t s16(const SourceRecord& record, std::size_t offset) {
  return static_cast<int16_t>(u16(record, offset));
}
inline uint32_t u32(const SourceRecord& record, std::size_t offset) {
  return static_cast<uint32_t>(little_endian(record, offset, 4));
}
inline int32_t s32(const SourceRecord& record, std::size_t offset) {
  return static_cast<int32_t>(u32(record, offset));
}
inline uint64_t u64(const SourceRecord& record, std::size_t offset) { return little_endian(record, offset, 8); }
inline double f64(const SourceRecord& record, std::size_t offset) {
  const uint64_t bits = little_endian(record, offset, 8);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace conv
