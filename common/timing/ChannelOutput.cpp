// The noise generator of the noise channels and the movement of a position past a wave's end.
#include "timing/ChannelOutput.h"

#include <algorithm>
#include <cmath>

void TimerChannel::StepNoise(uint32_t steps) {
    // One step shifts the register right and, when the bit shifted out is 1, flips bits 13 and
    // 14; that bit decides the output. Within 14 steps no flipped bit reaches bit 0, so the bits
    // shifted out are the register's low bits as they are, and the flips they cause add up.
    constexpr uint32_t kStepsAtOnce = 14;
    uint32_t reg = noiseRegister;
    while (steps > 0) {
        const uint32_t count = std::min(steps, kStepsAtOnce);
        const uint32_t out = reg & ((1u << count) - 1);
        const bool lastOut = (out >> (count - 1)) & 1;
        reg = (reg >> count) ^ (((out << 13) ^ (out << 14)) >> (count - 1));
        noiseOutput = lastOut ? -timing::kPsgLevel : timing::kPsgLevel;
        steps -= count;
    }
    noiseRegister = static_cast<uint16_t>(reg);
}

void TimerChannel::PassEndOfWave() {
    // A loop without length cannot repeat; the wave ends as a one-shot would.
    if (repeatMode != kRepeatLoop || playingLoopLength == 0) {
        Kill();
        return;
    }
    // Subtracting the loop length k times at once; every intermediate value and the result are
    // exact multiples of the position's unit, so this equals k single subtractions.
    double loop = playingLoopLength;
    double times = std::floor((position - playingTotalLength) / loop) + 1.0;
    double moved = position - times * loop;
    while (moved >= playingTotalLength)
        moved -= loop;
    while (times > 1.0 && moved + loop < playingTotalLength) {
        moved += loop;
        times -= 1.0;
    }
    position = moved;
}
