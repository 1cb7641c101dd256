/*
 * Writes numbers, texts and empty values into the slots of a user record image, and tells which
 * numbers fit a slot. The position, width and kind come from slot_layout. The put functions do not
 * test the range, so a caller compares with slot_range beforehand.
 */
#include "convcore/slot_values.h"

#include <cstdio>
#include <string>

#include "convcore/run_config.h"
#include "convcore/user_dat.h"

namespace conv {

namespace {

constexpr int64_t kInt32Min = -2147483648LL;
constexpr int64_t kInt32Max = 2147483647LL;
constexpr int64_t kUint32Max = 4294967295LL;

// base^width - 1, at most `cap`.
int64_t largest_of_width(int64_t base, int width, int64_t cap) {
  // The loop ends once the power passes the cap, so a wide slot cannot overflow it: width 3 in
  // base 10 gives 1000 - 1 = 999.
  int64_t value = 1;
  for (int k = 0; k < width && value <= cap; ++k) value *= base;
  return value - 1 > cap ? cap : value - 1;
}

}  // namespace

SlotRange slot_range(Slot slot) {
  const SlotLayout& layout = slot_layout(slot);
  switch (layout.kind) {
    case SlotKind::dec: {
      // One place goes to the minus sign of a negative number.
      const int64_t low = -largest_of_width(10, layout.width - 1, -kInt32Min);
      // A width of 6 gives -99999 to 999999; from width 11 on both ends are the 32-bit limits.
      return {low < kInt32Min ? kInt32Min : low, largest_of_width(10, layout.width, kInt32Max)};
    }
    case SlotKind::udec:
      return {0, largest_of_width(10, layout.width, kUint32Max)};
    case SlotKind::hex:
      if (is_flag_set_slot(slot)) return {0, int64_t{kAllFlags}};
      return {0, largest_of_width(16, layout.width, kUint32Max)};
    default:
      return {};
  }
}

void put_slot_number(std::span<uint8_t> image, Slot slot, int64_t value) {
  const SlotLayout& layout = slot_layout(slot);
  std::string text;
  if (layout.kind == SlotKind::hex) {
    char buffer[24];
    // Cut to 32 bits first, so -1 is written as ffffffff, not as sixteen digits.
    std::snprintf(buffer, sizeof buffer, "%llx",
                  static_cast<unsigned long long>(static_cast<uint32_t>(value)));
    text = buffer;
  } else {
    text = std::to_string(value);
  }
  put_fixed(image, layout.offset, layout.width, text);
}

void put_slot_bytes(std::span<uint8_t> image, Slot slot, std::string_view bytes) {
  const SlotLayout& layout = slot_layout(slot);
  if (layout.kind == SlotKind::byte) {
    // Without bytes the old value stays in place.
    if (!bytes.empty() && layout.offset < image.size()) {
      image[layout.offset] = static_cast<uint8_t>(bytes[0]);
    }
    return;
  }
  put_fixed(image, layout.offset, layout.width, bytes);
}

void put_slot_empty(std::span<uint8_t> image, Slot slot) {
  const SlotLayout& layout = slot_layout(slot);
  put_fixed(image, layout.offset, layout.width, "");
}

}  // namespace conv
