// Stand-in for the read-back helpers of convcore/user_dat.h until they are in the core.
#pragma once

#include <cstdint>
#include <optional>

#include "convcore/user_record.h"

namespace conv {
bool is_flag_set_slot(Slot slot);
bool is_time_slot(Slot slot);
bool is_optional_flag_set_slot(Slot slot);
bool is_number_kind(SlotKind kind);
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);
char32_t cp437_to_unicode(uint8_t byte);
void append_utf8(std::string& out, char32_t code_point);
}  // namespace conv
