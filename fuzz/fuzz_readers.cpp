// Every converter's reading of its source file(s) from arbitrary bytes, held in memory: byte 0
// picks the converter of the registry, the rest is its source file(s) (see split_sources). The
// count step runs, then read_user for every index it gives, the records built into their
// USER.DAT images. Besides the sanitizers' checks: the count stays within the user limit and
// every image has its line ends in place.
#include <cstdint>
#include <string>

#include "convcore/registry.h"
#include "convcore/driver.h"
#include "convcore/user_record.h"
#include "fuzz_support.h"

namespace {

constexpr int32_t kImagedRecords = 8;
// Every record of the first kDense, then every kStride-th and the last: records further on go
// through the same code with other bytes (the fuzzer varies those of the first ones), and past
// the input's bytes they all read as zero bytes.
constexpr int32_t kDense = 16;
constexpr int32_t kStride = 61;

void check_image(const conv::UserImage& image, const std::string& program, int32_t index) {
  for (const conv::SlotLayout& slot : conv::kUserSlots) {
    if (slot.kind != conv::SlotKind::line_end) continue;
    // The message is made only for a finding: most of an input's time would go into it.
    if (image[slot.offset] != '\r' || image[slot.offset + 1] != '\n') {
      fuzz::fail(program + ": record " + std::to_string(index) + " lacks the line end at " +
                 std::to_string(slot.offset));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto all = conv::converters::all_converters();
  const conv::ConverterDescriptor& converter = *all[data[0] % all.size()];
  const std::string program = converter.profile.program_name;

  const std::vector<fuzz::SourceFile> files =
      fuzz::split_sources(data + 1, size - 1, converter.source_files);
  const conv::MemorySource source = fuzz::memory_source(files);
  conv::RunContext run(source);
  const conv::CountResult count = conv::count_source_records(run, converter.profile, converter.ops);
  if (count) {
    fuzz::check(*count <= converter.profile.user_limit, program + ": count above the user limit");
    const conv::RunConfig config;
    conv::UserRecord record;
    for (int32_t i = 0; i < *count; ++i) {
      if (i >= kDense && i % kStride != 0 && i != *count - 1) continue;
      conv::reset_user_record(record, config);
      converter.ops.read_user(run, i, record);
      if (converter.ops.filter_time != nullptr) (void)converter.ops.filter_time(run, record);
      if (converter.ops.is_excluded != nullptr) (void)converter.ops.is_excluded(record);
      // The image of the first records and of the last one: building all 9000 would take most
      // of the time of an input, and fuzz_run writes every record of whole runs.
      if (i < kImagedRecords || i == *count - 1) {
        check_image(conv::build_user_image(i, record, config, converter.profile), program, i);
        (void)conv::name_entry(record.alias);
        (void)conv::name_entry(record.real_name);
      }
    }
  }
  return 0;
}
