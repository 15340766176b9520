// The channels' conversions: a pitch applied to a hardware timer, and the envelope values of
// instruments and tracks turned into attack, decay and release rates.
#pragma once

#include <cstdint>

// Pitch p (1/64 semitones) applied to a hardware timer; higher pitches give smaller timers.
// The result lies in 16..65535.
uint16_t adjustTimer(uint16_t timer, int32_t pitch);
// Decay or release value 0..255 -> amplitude step per tick.
uint16_t convertRate(int value);
// Attack value 0..255 -> multiplier per attack step.
uint8_t attackRate(int value);
