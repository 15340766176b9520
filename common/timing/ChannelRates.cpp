// Timer adjustment for a pitch and the envelope's rate conversions.
#include "timing/ChannelRates.h"

#include <cstddef>

#include "timing/TimingTables.h"

// Converts pitches and envelope values to timers and rates by integer arithmetic and table lookup,
// holding no state, so calls may come in any order.
uint16_t adjustTimer(uint16_t timer, int32_t pitch) {
    // -pitch = 768 k + f with 0 <= f < 768; every 768 steps double or halve the timer.
    int64_t negated = -int64_t{pitch};
    // Rounds down for negative values too, so the fraction stays a valid table index: pitch 1
    // gives octaves -1 and fraction 767.
    int64_t octaves = negated >= 0 ? negated / 768 : -((-negated + 767) / 768);
    int64_t fraction = negated - octaves * 768;
    uint64_t scaled = uint64_t{timer} * (65536u + PitchTable[static_cast<size_t>(fraction)]);
    uint64_t result;
    if (octaves <= 16) {
        int64_t shift = 16 - octaves;
        result = shift >= 64 ? 0 : scaled >> shift;
    } else {
        int64_t shift = octaves - 16;
        // Tested before shifting, so no high bits are lost.
        if (shift >= 32 || scaled > (uint64_t{0xFFFFFFFF} >> shift))
            return 65535;
        result = scaled << shift;
    }
    if (result < 16)
        return 16;
    if (result > 65535)
        return 65535;
    return static_cast<uint16_t>(result);
}

uint16_t convertRate(int value) {
    if (value >= 128)
        return 1;
    if (value == 127)
        return 65535;
    // Caught here because the division below would divide by zero.
    if (value == 126)
        return 15360;
    if (value < 50)
        return static_cast<uint16_t>(value * 2 + 1);
    return static_cast<uint16_t>(7680 / (126 - value));
}

uint8_t attackRate(int value) {
    if (value >= 128)
        return 255;
    if (value < 109)
        return static_cast<uint8_t>(255 - value);
    // Values 109..127 read entries 18 down to 0.
    return AttackTable[127 - value];
}
