// Reading source records: the bytes of one record in a zero-filled buffer, taken field by field
// through bounds-checked accessors. Bytes the file does not hold read as zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace conv {

// The source files of one run, as the readers and the count step open them. One lives in each
// run's RunContext; the readers reach the files only through it.
struct SourceFiles {};

struct SourceRecord {
  std::vector<uint8_t> bytes;
  bool opened = false;  // false when the file could not be opened; all bytes are then zero
};

// Opens the DOS-named file of the current directory read-only, reads `length` bytes from
// `offset` into `record` (zero-filled first) and closes it again.
bool load_record(SourceFiles& files, SourceRecord& record, std::string_view dos_name, uint64_t offset,
                 std::size_t length);

// For the count step: opens the file for reading and writing (it is never written), reads the
// first `length` bytes zero-filled and returns the file's length; -1 when it cannot be opened.
int64_t load_count_header(SourceFiles& files, SourceRecord& record, std::string_view dos_name,
                          std::size_t length);

// Tools that only look at source files (and so must work on read-only copies) have the count step
// open them read-only instead, for the rest of the process.
void open_count_files_read_only();

// Text that ends at its first NUL or after `width` bytes, whichever comes first.
std::string fixed_text(const SourceRecord& record, std::size_t offset, std::size_t width);
// One length byte n, then a room of `capacity` bytes; the text is the first n bytes (at most
// `capacity`), ending early at a NUL.
std::string pascal_text(const SourceRecord& record, std::size_t offset, std::size_t capacity);
// The raw bytes, NULs included.
std::string raw_bytes(const SourceRecord& record, std::size_t offset, std::size_t width);
// The room of a length-prefixed text as stored (length byte at `offset`, then `room` bytes), with
// a 0 byte put where the text ends: what a telephone scan over the stored field sees, digits
// left behind a shorter text included.
std::string stored_room(const SourceRecord& record, std::size_t offset, std::size_t room);

uint8_t u8(const SourceRecord& record, std::size_t offset);
int8_t s8(const SourceRecord& record, std::size_t offset);
uint16_t u16(const SourceRecord& record, std::size_t offset);
int16_t s16(const SourceRecord& record, std::size_t offset);
uint32_t u32(const SourceRecord& record, std::size_t offset);
int32_t s32(const SourceRecord& record, std::size_t offset);
uint64_t u64(const SourceRecord& record, std::size_t offset);
double f64(const SourceRecord& record, std::size_t offset);

}  // namespace conv
