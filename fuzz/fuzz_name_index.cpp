// write_name_index over an arbitrary existing NAME.DAT: bytes 0-1 give the index (its low ten
// bits), byte 2 the length of the name (low seven bits; bit 7 set: no NAME.DAT at all), then the
// name, then the old NAME.DAT. Afterwards the file must hold exactly what the writer's rules say.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "convcore/user_record.h"
#include "fuzz_support.h"

// libFuzzer calls this once, before the first input, so the relative file names used for each
// input depend on it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The mask keeps the index within 0 to 1023, which bounds how far a write can extend the file.
  const int32_t index = (data[0] | (data[1] << 8)) & 0x3ff;
  const bool absent = (data[2] & 0x80) != 0;
  // Capping at size - 3 keeps the name inside the input; when the name takes all that is left, the
  // old file is empty.
  const std::size_t name_length = std::min<std::size_t>(data[2] & 0x7f, size - 3);
  const std::string name(reinterpret_cast<const char*>(data + 3), name_length);
  const std::string old(reinterpret_cast<const char*>(data + 3 + name_length), size - 3 - name_length);

  fuzz::clear_scratch_dir();
  if (!absent) fuzz::write_file("NAME.DAT", old);
  const conv::OutputFiles files{"USER.DAT", "NAME.DAT"};
  const conv::WriteResult result = conv::write_name_index(files, index, name);
  const std::optional<std::string> now = fuzz::read_file("NAME.DAT");
  fuzz::check(now.has_value(), "NAME.DAT is gone");
  fuzz::check(!fuzz::read_file("USER.DAT").has_value(), "USER.DAT appeared");

  // A missing file is held to the same rules as an empty one: zero length divides evenly, so the
  // write must succeed.
  const std::string before = absent ? std::string() : old;
  if (before.size() % conv::kNameEntrySize != 0) {
    fuzz::check(result == conv::WriteResult::length_bad, "a NAME.DAT of a bad length was accepted");
    fuzz::check(*now == before, "a NAME.DAT of a bad length was changed");
    return 0;
  }
  fuzz::check(result == conv::WriteResult::ok, "the entry was not written");
  // With 27-byte entries, index 5 over two old entries gives target 135 and end 162: the file
  // grows from 54 to 162 bytes, with blanks at 54, 81 and 108.
  const std::size_t target = static_cast<std::size_t>(index) * conv::kNameEntrySize;
  const std::size_t end = target + conv::kNameEntrySize;
  fuzz::check(now->size() == std::max(before.size(), end), "NAME.DAT has the wrong length");
  // The smaller bound covers an index past the old end, where the whole old content must survive.
  fuzz::check(now->compare(0, std::min(before.size(), target), before, 0,
                           std::min(before.size(), target)) == 0,
              "an entry before the index changed");
  const std::array<uint8_t, conv::kNameEntrySize> blank = conv::name_entry("");
  // The early return above leaves before.size() a multiple of the entry size, so the steps land
  // exactly on target.
  for (std::size_t at = before.size(); at < target; at += conv::kNameEntrySize) {
    fuzz::check(now->compare(at, conv::kNameEntrySize,
                             std::string(blank.begin(), blank.end())) == 0,
                "a missing entry is not blank");
  }
  const std::array<uint8_t, conv::kNameEntrySize> entry = conv::name_entry(name);
  fuzz::check(now->compare(target, conv::kNameEntrySize, std::string(entry.begin(), entry.end())) == 0,
              "the entry is not the name's");
  // The guard matters because compare throws std::out_of_range when end lies past the old content.
  if (before.size() > end) {
    fuzz::check(now->compare(end, std::string::npos, before, end, std::string::npos) == 0,
                "an entry after the index changed");
  }
  return 0;
}
