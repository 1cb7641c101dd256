// Count steps that take the record count and the record size from a header of the source file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "convcore/profile.h"

namespace conv {

struct HeaderCount {
  int32_t count = 0;         // signed 32-bit count as stored; 0 when the file is too short for it
  uint32_t record_size = 0;  // 32-bit size as stored; bytes the file does not hold read as zero
};

// Opens the DOS-named file of the run's source read-only, as every count step does, and reads
// the little-endian 32-bit count at `count_offset` and the record size at `size_offset`.
// nullopt when the file cannot be opened.
std::optional<HeaderCount> read_header_count(SourceFiles& files, std::string_view dos_name,
                                             std::size_t count_offset, std::size_t size_offset);

// A source file whose header gives the entry count and the record size; entry a starts at
// `base` + a x record size. The count step keeps the size in the run's record_size for the reader.
struct HeaderedFile {
  const char* dos_name;
  std::size_t count_offset;
  std::size_t size_offset;
  uint32_t base;
};

// The count step of such a file; keeps the record size in run.record_size.
CountResult count_from_header(RunContext& run, const HeaderedFile& file);

// Where entry `index` starts, in 32-bit arithmetic as the file's own readers compute it.
uint32_t entry_start(const HeaderedFile& file, uint32_t record_size, int32_t index);

}  // namespace conv
