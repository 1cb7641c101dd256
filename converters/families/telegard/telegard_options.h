// The option bits that the Telegard 2.5 and 2.7 user records share.
#pragma once

#include "convcore/option_bits.h"

namespace conv {

// The 24 option bytes that Telegard 2.5 and 2.7 both store as one run (at 376 and at 417 of their
// user records): offsets from the start of the run.
inline constexpr OptionBit kTelegardOptionRunBits[] = {
    letter_follows(0, OptionTarget::restrictions, 'L'),
    letter_follows(1, OptionTarget::restrictions, 'C'),
    letter_follows(4, OptionTarget::restrictions, 'W'),
    letter_follows(6, OptionTarget::restrictions, 'P'),
    letter_follows(7, OptionTarget::restrictions, 'E'),
    misc_bit(13, 0x10),
    misc_bit(14, 0x80, OptionTest::zero),
    misc_bit(15, 0x02),
    misc_bit(16, 0x04),
    letter_follows(20, OptionTarget::exemptions, 'D'),
    letter_follows(23, OptionTarget::exemptions, 'P'),
};

}  // namespace conv
