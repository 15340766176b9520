// Fixed tables of the simulated player: volume in tenths of a decibel, hardware volume, pitch,
// modulation sine, attack rates and square-wave duty patterns. Built once from their rules.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

// Volume 0..127 -> tenths of a decibel of its square: max(-722, nearest(400 log10(v/127))).
extern const std::array<int16_t, 128> SquaredVolumeDbTable;
// Volume 0..127 -> tenths of a decibel: nearest(200 log10(v/127)).
extern const std::array<int16_t, 128> VolumeDbTable;
// Volume index 0..723 (723 = full) -> 7-bit hardware volume for the divider of that range.
extern const std::array<uint8_t, 724> HardwareVolumeTable;
// What a mixer volume index 0..723 gives a channel: the control word's volume bits (0..6) and
// divider bits (8..9), and the loudness by which notes choose a channel to take over. Also the
// mixer's factor for that volume (127 counts as 128) and its shift for that divider.
struct MixerLevel {
    uint16_t controlBits;
    uint16_t loudness;
    uint8_t mixFactor;
    uint8_t mixShift;
};
extern const std::array<MixerLevel, 724> MixerLevelTable;
// The highest mixer volume index, full volume.
inline constexpr int32_t kFullMixerLevel = 723;
// The mixer level of a volume index, taken into 0..kFullMixerLevel.
inline const MixerLevel& mixerLevel(int32_t index) {
    return MixerLevelTable[std::clamp(index, int32_t{0}, kFullMixerLevel)];
}
// Fraction f of an octave in 1/768 steps -> nearest(65536 (2^(f/768) - 1)).
extern const std::array<uint16_t, 768> PitchTable;
// Quarter sine wave of the modulation: nearest(127 sin(i pi / 64)), i = 0..32.
extern const std::array<int8_t, 33> SineTable;

// Attack rates for attack values 109..127, indexed by 127 - value.
inline constexpr std::array<uint8_t, 19> AttackTable = {
    0, 1, 5, 14, 26, 38, 51, 63, 73, 84, 92, 100, 109, 116, 123, 127, 132, 137, 143};

// Square-wave duty patterns: duty d < 7 is (7 - d) low samples then (d + 1) high ones;
// duty 7 stays low.
constexpr std::array<std::array<int16_t, 8>, 8> makePsgWaveTable() {
    std::array<std::array<int16_t, 8>, 8> table{};
    for (int duty = 0; duty < 8; ++duty)
        for (int i = 0; i < 8; ++i)
            table[duty][i] = (duty < 7 && i >= 7 - duty) ? int16_t{32767} : int16_t{-32767};
    return table;
}
inline constexpr std::array<std::array<int16_t, 8>, 8> PsgWaveTable = makePsgWaveTable();

// An index of 128 or more into the decibel tables counts as 127.
inline int16_t squaredVolumeDb(uint32_t volume) {
    return SquaredVolumeDbTable[volume > 127 ? 127 : volume];
}
inline int16_t volumeDb(uint32_t volume) {
    return VolumeDbTable[volume > 127 ? 127 : volume];
}
