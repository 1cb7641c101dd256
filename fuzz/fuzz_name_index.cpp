// The name index as a run writes it, over arbitrary names and old output: byte 0 tells whether
// an old USER.DAT and NAME.DAT are there (bit 0) and the length of the old NAME.DAT (bits 1-7,
// in entries of 27 bytes, plus the low bits of byte 1 as odd bytes); then names, each a length
// byte and its bytes, up to the end. Every name goes to the output with a record image, as the
// driver adds them. Afterwards NAME.DAT holds exactly the names' entries in order, each its text
// and only ETX fill and a line end, USER.DAT one 834-byte record per name, the replaced pair is
// USER.BAK and NAME.BAK, and no temporary file is left; without any name the old files are as the writer's rules leave them, and never half
// written.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "convcore/profile.h"
#include "convcore/run_config.h"
#include "convcore/run_output.h"
#include "convcore/user_record.h"
#include "fuzz_support.h"

// libFuzzer calls this once, before the first input, so the relative file names used for each
// input depend on it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool old_files = (data[0] & 1) != 0;
  const std::size_t old_length = static_cast<std::size_t>(data[0] >> 1) * conv::kNameEntrySize + (data[1] & 0x1f);
  std::vector<std::string> names;
  for (std::size_t at = 2; at < size;) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
    names.emplace_back(reinterpret_cast<const char*>(data + at + 1), length);
    at += 1 + length;
  }

  fuzz::clear_scratch_dir();
  if (old_files) {
    fuzz::write_file("USER.DAT", std::string(3 * conv::kUserRecordSize, 'u'));
    fuzz::write_file("NAME.DAT", std::string(old_length, 'n'));
  }
  const conv::ConverterProfile profile;
  const conv::RunConfig config;
  conv::RunOutput output;
  conv::start_output(output, "");
  std::string want;
  for (std::size_t i = 0; i < names.size(); ++i) {
    conv::UserRecord record;
    record.alias = names[i];
    const conv::UserImage image = conv::build_user_image(static_cast<int32_t>(i), record, config, profile);
    fuzz::check(conv::add_user_record(output, image) == conv::WriteResult::ok, "a record was not written");
    fuzz::check(conv::add_name_entry(output, names[i]) == conv::WriteResult::ok, "an entry was not written");
    const std::array<uint8_t, conv::kNameEntrySize> entry = conv::name_entry(names[i]);
    want.append(entry.begin(), entry.end());
  }
  const conv::OutputEnd end = conv::finish_output(output);
  fuzz::check(end.user_dat == conv::WriteResult::ok && end.name_dat == conv::WriteResult::ok,
              "the files were not put in place");

  // A replaced pair stays as USER.BAK and NAME.BAK, byte for byte the old one.
  const bool replaced = old_files && !names.empty();
  for (const std::string& name : fuzz::scratch_names()) {
    const bool backup = name == conv::kUserBakName || name == conv::kNameBakName;
    fuzz::check(name == "USER.DAT" || name == "NAME.DAT" || (replaced && backup),
                "a file is left: " + name);
  }
  if (replaced) {
    fuzz::check(fuzz::read_file(conv::kUserBakName) == std::string(3 * conv::kUserRecordSize, 'u'),
                "USER.BAK is not the old USER.DAT");
    fuzz::check(fuzz::read_file(conv::kNameBakName) == std::string(old_length, 'n'),
                "NAME.BAK is not the old NAME.DAT");
  }
  const std::optional<std::string> name_dat = fuzz::read_file("NAME.DAT");
  const std::optional<std::string> user_dat = fuzz::read_file("USER.DAT");
  if (names.empty()) {
    // Nothing new: whatever stays of the old pair is whole, never a mix.
    if (name_dat) fuzz::check(*name_dat == std::string(old_length, 'n'), "the old NAME.DAT changed");
    return 0;
  }
  fuzz::check(name_dat == want, "NAME.DAT is not the names' entries in order");
  fuzz::check(user_dat && user_dat->size() == names.size() * conv::kUserRecordSize,
              "USER.DAT is not one record per name");
  for (std::size_t e = 0; e < names.size(); ++e) {
    const std::string_view entry(name_dat->data() + e * conv::kNameEntrySize, conv::kNameEntrySize);
    const std::size_t fill = entry.find(static_cast<char>(conv::kFill));
    fuzz::check(entry.substr(conv::kNameWidth) == "\r\n", "an entry lacks its line end");
    if (fill != std::string_view::npos && fill < conv::kNameWidth) {
      fuzz::check(entry.substr(fill, conv::kNameWidth - fill).find_first_not_of(static_cast<char>(conv::kFill)) ==
                      std::string_view::npos,
                  "an entry holds a byte after its fill");
    }
  }
  return 0;
}
