#include "convcore/option_bits.h"

#include "convcore/source_record.h"
#include "convcore/user_record.h"

namespace conv {

namespace {

uint32_t& target_set(UserRecord& user, OptionTarget target) {
  switch (target) {
    case OptionTarget::exemptions:
      return user.exemptions;
    case OptionTarget::restrictions:
      return user.restrictions;
    case OptionTarget::misc:
      break;
  }
  return user.misc;
}

}  // namespace

bool option_test_holds(uint8_t byte, OptionTest test, uint8_t operand) {
  switch (test) {
    case OptionTest::nonzero:
      return byte != 0;
    case OptionTest::zero:
      return byte == 0;
    case OptionTest::equals:
      return byte == operand;
    case OptionTest::any_bits:
      return (byte & operand) != 0;
    case OptionTest::no_bits:
      return (byte & operand) == 0;
  }
  return false;
}

void apply_option_bits(const SourceRecord& record, std::size_t base, std::span<const OptionBit> table,
                       UserRecord& user) {
  for (const OptionBit& entry : table) {
    uint32_t& bits = target_set(user, entry.target);
    if (option_test_holds(u8(record, base + entry.offset), entry.test, entry.operand)) {
      bits |= entry.bit;
    } else if (entry.effect == OptionEffect::set_clear) {
      bits &= ~entry.bit;
    }
  }
}

}  // namespace conv
