// Whole runs of every converter in the process: byte 0 picks the converter of the registry, bytes
// 1-2 give the length of its <PROGRAM>.CFG (little-endian, cut to what is left), then the .CFG,
// then the source file(s) as in fuzz_readers, which the run reads from memory; the .CFG and the
// output are files of the scratch directory. The run gets Enter on standard input. Afterwards:
// the exit status is one the run can give, the .CFG is unchanged, nothing but USER.DAT and
// NAME.DAT is new, USER.DAT is a whole number of 834-byte records with every
// line end in place and every text slot its text followed only by ETX fill (what USERDUMP --check
// asks of a text), NAME.DAT a whole number of 27-byte entries, each name followed only by ETX
// fill, as many as the records of a run that wrote everything.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convcore/bid.h"
#include "convcore/registry.h"
#include "convcore/driver.h"
#include "convcore/operator_notes.h"
#include "convcore/platform.h"
#include "convcore/user_record.h"
#include "fuzz_support.h"

namespace {

// The users of a run, at most: the user limit's path is the same at any value, and runs of 9000
// users would take most of the fuzzer's time (the tests run the real limit).
constexpr int32_t kFuzzUserLimit = 400;

// A text of `width` bytes at `at`: its bytes, then only ETX; no byte follows the fill.
bool text_then_fill(const std::string& bytes, std::size_t at, std::size_t width) {
  const std::string_view text(bytes.data() + at, width);
  const std::size_t fill = text.find(static_cast<char>(conv::kFill));
  return fill == std::string_view::npos ||
         text.find_first_not_of(static_cast<char>(conv::kFill), fill) == std::string_view::npos;
}

// Standard input that holds one Enter, then ends.
void enter_on_stdin() {
  int fds[2];
  if (::pipe(fds) != 0) fuzz::fail("pipe");
  if (::write(fds[1], "\r", 1) != 1) fuzz::fail("pipe write");
  ::close(fds[1]);
  ::dup2(fds[0], STDIN_FILENO);
  ::close(fds[0]);
}

void check_outputs(const std::string& program, int status) {
  const std::string user_dat = fuzz::read_file("USER.DAT").value_or("");
  const std::string name_dat = fuzz::read_file("NAME.DAT").value_or("");
  fuzz::check(user_dat.size() % conv::kUserRecordSize == 0, program + ": USER.DAT of a bad length");
  fuzz::check(name_dat.size() % conv::kNameEntrySize == 0, program + ": NAME.DAT of a bad length");
  // The messages are made only for a finding: most of an input's time would go into them.
  const std::size_t records = user_dat.size() / conv::kUserRecordSize;
  for (std::size_t r = 0; r < records; ++r) {
    for (const conv::SlotLayout& slot : conv::kUserSlots) {
      const std::size_t at = r * conv::kUserRecordSize + slot.offset;
      if (slot.kind == conv::SlotKind::text && !text_then_fill(user_dat, at, slot.width)) {
        fuzz::fail(program + ": USER.DAT slot " + slot.name + " holds a byte after its ETX fill");
      }
      if (slot.kind == conv::SlotKind::line_end && (user_dat[at] != '\r' || user_dat[at + 1] != '\n')) {
        fuzz::fail(program + ": a USER.DAT record lacks a line end");
      }
    }
  }
  for (std::size_t e = 0; e < name_dat.size() / conv::kNameEntrySize; ++e) {
    const std::size_t at = e * conv::kNameEntrySize + conv::kNameWidth;
    if (name_dat[at] != '\r' || name_dat[at + 1] != '\n') {
      fuzz::fail(program + ": a NAME.DAT entry lacks its line end");
    }
    if (!text_then_fill(name_dat, e * conv::kNameEntrySize, conv::kNameWidth)) {
      fuzz::fail(program + ": a NAME.DAT entry holds a byte after its ETX fill");
    }
  }
  if (status == 0) {
    fuzz::check(name_dat.size() / conv::kNameEntrySize == records,
                program + ": USER.DAT and NAME.DAT differ in length");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  fuzz::silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto all = conv::converters::all_converters();
  const conv::ConverterDescriptor& converter = *all[data[0] % all.size()];
  const std::string program = converter.profile.program_name;
  const std::size_t cfg_length = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
  const std::string cfg(reinterpret_cast<const char*>(data + 3), cfg_length);
  const std::size_t rest = 3 + cfg_length;

  fuzz::clear_scratch_dir();
  fuzz::write_file(program + ".CFG", cfg);
  const std::vector<fuzz::SourceFile> files =
      fuzz::split_sources(data + rest, size - rest, converter.source_files);
  const conv::MemorySource source = fuzz::memory_source(files);
  std::vector<std::string> names_before = fuzz::scratch_names();

  enter_on_stdin();
  const char* const argv[] = {program.c_str(), nullptr};
  // The converter with the lower limit, bid against the suite in its place.
  conv::ConverterDescriptor capped = converter;
  capped.profile.user_limit = std::min(capped.profile.user_limit, kFuzzUserLimit);
  std::vector<const conv::ConverterDescriptor*> suite(all.begin(), all.end());
  std::replace(suite.begin(), suite.end(), &converter, static_cast<const conv::ConverterDescriptor*>(&capped));
  conv::RunHost host;
  host.clock = conv::system_clock();
  conv::RunNotes notes;
  notes.sources = [&](conv::RunContext& run) {
    conv::SourceNotes found = conv::source_notes(capped, run);
    found.warnings += conv::fit_warning(capped, conv::choose_format(suite, source, host.clock->now,
                                                                    conv::BidDepth::until_beaten, &capped));
    return found;
  };
  const int status = conv::run_converter(host, capped.profile, capped.ops, source, 1, argv, notes);
  fuzz::check(status == 0 || status == 1, program + ": exit status " + std::to_string(status));

  std::vector<std::string> names_after = fuzz::scratch_names();
  for (const char* output : {"USER.DAT", "NAME.DAT"}) {
    std::erase(names_after, output);
    std::erase(names_before, output);
  }
  fuzz::check(names_after == names_before, program + ": the directory holds a new file");
  fuzz::check(fuzz::read_file(program + ".CFG") == cfg, program + ": the .CFG changed");
  check_outputs(program, status);
  return 0;
}
