#include "convcore/header_count.h"

#include <algorithm>

#include "convcore/source_record.h"

namespace conv {

std::optional<HeaderCount> read_header_count(SourceFiles& files, std::string_view dos_name,
                                             std::size_t count_offset, std::size_t size_offset) {
  const std::size_t count_end = count_offset + 4;
  const std::size_t header_end = std::max(count_end, size_offset + 4);
  SourceRecord header;
  const int64_t length = load_count_header(files, header, dos_name, header_end);
  if (length < 0) return std::nullopt;
  HeaderCount result;
  // A file too short for the whole count field has no count.
  result.count = length >= static_cast<int64_t>(count_end) ? s32(header, count_offset) : 0;
  result.record_size = u32(header, size_offset);
  return result;
}

}  // namespace conv

namespace conv {

CountResult count_from_header(RunContext& run, const HeaderedFile& file) {
  const std::optional<HeaderCount> header =
      read_header_count(run.sources, file.dos_name, file.count_offset, file.size_offset);
  if (!header) return std::nullopt;
  run.record_size = header->record_size;
  return header->count;
}

uint32_t entry_start(const HeaderedFile& file, uint32_t record_size, int32_t index) {
  return file.base + static_cast<uint32_t>(index) * record_size;
}

}  // namespace conv
