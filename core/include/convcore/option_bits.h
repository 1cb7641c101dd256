// Option bytes of a source record that set or clear bits of the working record, described as a
// table of {byte offset, test, target, bit, effect} and applied by one loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "convcore/run_config.h"

namespace conv {

struct SourceRecord;
struct UserRecord;

// When an option byte counts as "holding".
enum class OptionTest : uint8_t {
  nonzero,   // the byte is not 0
  zero,      // the byte is 0
  equals,    // the byte equals the operand
  any_bits,  // the byte has any of the operand's bits
  no_bits,   // the byte has none of the operand's bits
};

// Which set of the working record an option changes.
enum class OptionTarget : uint8_t { misc, exemptions, restrictions };

enum class OptionEffect : uint8_t {
  add,        // the bit is set when the test holds and left alone otherwise
  set_clear,  // the bit is set when the test holds and cleared otherwise
};

struct OptionBit {
  uint16_t offset;  // of the option byte, counted from the base the table is applied at
  OptionTest test;
  uint8_t operand;  // the value for `equals`, the mask for `any_bits`; unused otherwise
  OptionTarget target;
  uint32_t bit;
  OptionEffect effect;
};

// The FlagSet bit of a letter 'A' to 'Z'.
constexpr FlagSet letter_bit(char letter) { return FlagSet{1} << (letter - 'A'); }

// A `misc` bit that is added when the byte at `offset` passes `test`.
constexpr OptionBit misc_bit(uint16_t offset, uint32_t bit, OptionTest test = OptionTest::nonzero,
                             uint8_t operand = 0) {
  return OptionBit{offset, test, operand, OptionTarget::misc, bit, OptionEffect::add};
}

// An exemption or restriction letter that follows the byte at `offset`: set when it is not 0,
// cleared when it is 0.
constexpr OptionBit letter_follows(uint16_t offset, OptionTarget target, char letter) {
  return OptionBit{offset, OptionTest::nonzero, 0, target, letter_bit(letter), OptionEffect::set_clear};
}

// Attribute bytes whose single bits carry the options: a `misc` bit added when the byte at
// `offset` has any bit of `mask`, and a letter that follows such a bit (set when it is 1,
// cleared when it is 0).
constexpr OptionBit misc_from_bit(uint16_t offset, uint8_t mask, uint32_t bit) {
  return misc_bit(offset, bit, OptionTest::any_bits, mask);
}
constexpr OptionBit letter_follows_bit(uint16_t offset, uint8_t mask, OptionTarget target, char letter) {
  return OptionBit{offset, OptionTest::any_bits, mask, target, letter_bit(letter), OptionEffect::set_clear};
}

bool option_test_holds(uint8_t byte, OptionTest test, uint8_t operand);

// Applies every entry of `table` to `user`, reading each option byte at base + offset.
void apply_option_bits(const SourceRecord& record, std::size_t base, std::span<const OptionBit> table,
                       UserRecord& user);

}  // namespace conv
