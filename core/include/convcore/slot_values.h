// One value stored into one slot of a USER.DAT image, for programs that give a slot's value
// directly instead of through a UserRecord (USERLOAD writes what its file gives).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "convcore/user_record.h"

namespace conv {

// The numbers a number slot (dec, udec, hex) can hold so that the writer's text fits its width
// and reads back as the same number: dec(W) from -(10^(W-1) - 1) to 10^W - 1 within the signed
// 32-bit range, udec(W) from 0 to 10^W - 1, hex(W) from 0 to 16^W - 1, both within the
// unsigned 32-bit range. A flag set (flags1 to flags4, exemptions, restrictions) holds at most
// the 26 letters, 3ffffff. For other slots both bounds are 0.
struct SlotRange {
  int64_t min = 0;
  int64_t max = 0;
};
SlotRange slot_range(Slot slot);

// Stores `value` into a number slot as the writer does: dec in decimal with a leading '-' when
// negative, udec in decimal, hex in lower-case hexadecimal; then ETX fill. The value must lie
// in slot_range (a value outside is cut to the slot's width like any text).
void put_slot_number(std::span<uint8_t> image, Slot slot, int64_t value);

// Stores a text slot's bytes (cut to the width, ETX fill) or a byte slot's one byte; for any
// other slot the bytes are stored as its text.
void put_slot_bytes(std::span<uint8_t> image, Slot slot, std::string_view bytes);

// Fills the slot with ETX: an empty text, or an unused number slot (flags3 and flags4 of the
// main-and-transfer layout).
void put_slot_empty(std::span<uint8_t> image, Slot slot);

}  // namespace conv
