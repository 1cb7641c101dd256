// Every converter's reading of its source file(s) from arbitrary bytes: byte 0 picks the converter
// of the registry, the rest is its source file(s) (see split_sources). The count step runs, then
// read_user for every index it gives, the records built into their USER.DAT images. Besides the
// sanitizers' checks: the source files are unchanged afterwards, nothing else appears in the
// directory, and every image has its line ends in place.
#include <cstdint>
#include <string>

#include "convcore/converters.h"
#include "convcore/driver.h"
#include "convcore/user_record.h"
#include "fuzz_support.h"

namespace {

constexpr int32_t kImagedRecords = 64;

void check_image(const conv::UserImage& image, const std::string& program, int32_t index) {
  for (const conv::SlotLayout& slot : conv::kUserSlots) {
    if (slot.kind != conv::SlotKind::line_end) continue;
    fuzz::check(image[slot.offset] == '\r' && image[slot.offset + 1] == '\n',
                program + ": record " + std::to_string(index) + " lacks the line end at " +
                    std::to_string(slot.offset));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto all = conv::converters::all_converters();
  const conv::ConverterDescriptor& converter = *all[data[0] % all.size()];
  const std::string program = converter.profile.program_name;

  fuzz::clear_scratch_dir();
  const std::vector<fuzz::SourceFile> files =
      fuzz::split_sources(data + 1, size - 1, converter.source_files);
  for (const fuzz::SourceFile& file : files) {
    if (file.bytes) fuzz::write_file(file.name, *file.bytes);
  }
  const std::vector<std::string> names_before = fuzz::scratch_names();

  conv::RunContext run;
  const conv::CountResult count = conv::count_source_records(run, converter.profile, converter.ops);
  if (count) {
    fuzz::check(*count <= converter.profile.user_limit, program + ": count above the user limit");
    const conv::RunConfig config;
    conv::UserRecord record;
    for (int32_t i = 0; i < *count; ++i) {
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

  fuzz::check(fuzz::scratch_names() == names_before, program + ": the directory changed");
  for (const fuzz::SourceFile& file : files) {
    if (file.bytes) {
      fuzz::check(fuzz::read_file(file.name) == file.bytes, program + ": " + file.name + " changed");
    }
  }
  return 0;
}
