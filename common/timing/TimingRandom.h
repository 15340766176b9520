// TimingRandom: the random values (0..32767) drawn by sequence commands, from a linear
// congruential generator that every timing run restarts from the same state.
#pragma once

#include <cstdint>

#include "timing/TimingConstants.h"

class TimingRandom {
  public:
    uint16_t Next() {
        state_ = state_ * timing::kRandomMultiplier + timing::kRandomIncrement;
        return static_cast<uint16_t>((state_ >> 16) & 0x7FFF);
    }
    uint32_t State() const { return state_; }

  private:
    uint32_t state_ = timing::kRandomSeed;
};
