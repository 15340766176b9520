// The fixed tables and the timer and envelope rate conversions.
#include "timing/TimingTables.h"

#include <gtest/gtest.h>

#include "timing/TimerChannel.h"

namespace {

// Spot checks, chiefly at both ends of each table and around the places where its values jump, so
// a shifted or cut table shows up.
TEST(TimingTables, QuotedEntries) {
    EXPECT_EQ(SquaredVolumeDbTable[0], -32768);
    EXPECT_EQ(SquaredVolumeDbTable[1], -722);
    EXPECT_EQ(SquaredVolumeDbTable[2], -721);
    EXPECT_EQ(SquaredVolumeDbTable[64], -119);
    EXPECT_EQ(SquaredVolumeDbTable[127], 0);
    EXPECT_EQ(VolumeDbTable[0], -32768);
    EXPECT_EQ(VolumeDbTable[1], -421);
    EXPECT_EQ(VolumeDbTable[2], -361);
    EXPECT_EQ(VolumeDbTable[127], 0);
    // The volume does not rise steadily with the index: it drops from 127 at 482 to 32 at 483. The
    // mixer test below finds a shift of 2 at 483 against 4 at 0, so a volume means little without
    // its shift.
    EXPECT_EQ(HardwareVolumeTable[0], 0);
    EXPECT_EQ(HardwareVolumeTable[1], 1);
    EXPECT_EQ(HardwareVolumeTable[211], 6);
    EXPECT_EQ(HardwareVolumeTable[482], 127);
    EXPECT_EQ(HardwareVolumeTable[483], 32);
    EXPECT_EQ(HardwareVolumeTable[602], 126);
    EXPECT_EQ(HardwareVolumeTable[662], 126);
    EXPECT_EQ(HardwareVolumeTable[722], 126);
    EXPECT_EQ(HardwareVolumeTable[723], 127);
    EXPECT_EQ(PitchTable[0], 0);
    EXPECT_EQ(PitchTable[1], 59);
    EXPECT_EQ(PitchTable[704], 58179);
    EXPECT_EQ(PitchTable[767], 65418);
    // A quarter wave in 32 steps scaled to 127: entry 16, at 45 degrees, is 127 * 0.707, rounded
    // to 90.
    const int sine[] = {0,   6,   12,  19,  25,  31,  37,  43,  49,  54,  60,
                        65,  71,  76,  81,  85,  90,  94,  98,  102, 106, 109,
                        112, 115, 117, 120, 122, 123, 125, 126, 126, 127, 127};
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(SineTable[i], sine[i]) << i;
}

// In rows 0, 2 and 6 the step from low to high falls at sample 7 minus the row: 7, 5 and 1. Row 7
// breaks that pattern and stays low.
TEST(TimingTables, PsgDutyPatterns) {
    EXPECT_EQ(PsgWaveTable[0][6], -32767);
    EXPECT_EQ(PsgWaveTable[0][7], 32767);
    EXPECT_EQ(PsgWaveTable[2][4], -32767);
    EXPECT_EQ(PsgWaveTable[2][5], 32767);
    EXPECT_EQ(PsgWaveTable[6][0], -32767);
    EXPECT_EQ(PsgWaveTable[6][1], 32767);
    for (int16_t sample : PsgWaveTable[7])
        EXPECT_EQ(sample, -32767);
}

// The release path mixes with the factor and shift of the level; every other tick takes them
// from the volume and divider bits. Both must give the same mix.
TEST(TimingTables, MixerLevelsMixAsTheirVolumeAndDividerBits) {
    for (size_t v = 0; v < MixerLevelTable.size(); ++v) {
        const MixerLevel& level = MixerLevelTable[v];
        EXPECT_EQ(level.mixFactor, kMixFactor[level.controlBits & TimerChannel::kVolumeMask]) << v;
        EXPECT_EQ(level.mixShift, kMixShift[(level.controlBits >> TimerChannel::kDividerShift) & 3])
            << v;
    }
    EXPECT_EQ(MixerLevelTable[0].mixFactor, 0);
    EXPECT_EQ(MixerLevelTable[0].mixShift, 4);
    EXPECT_EQ(MixerLevelTable[483].mixFactor, 32);
    EXPECT_EQ(MixerLevelTable[483].mixShift, 2);
    // HardwareVolumeTable holds 127 at this index but the factor is 128, so the volume cannot
    // stand in for the factor.
    EXPECT_EQ(MixerLevelTable[723].mixFactor, 128);
    EXPECT_EQ(MixerLevelTable[723].mixShift, 0);
}

// The index is clamped, not masked: keeping the low seven bits of 128 would pick entry 0 and give
// -32768.
TEST(TimingTables, DecibelIndexAbove127CountsAs127) {
    EXPECT_EQ(squaredVolumeDb(128), 0);
    EXPECT_EQ(squaredVolumeDb(255), 0);
    EXPECT_EQ(volumeDb(200), 0);
}

TEST(TimerConversions, AdjustTimer) {
    EXPECT_EQ(adjustTimer(1000, 0), 1000);
    EXPECT_EQ(adjustTimer(1000, 768), 500);  // an octave up halves the timer
    EXPECT_EQ(adjustTimer(1000, -768), 2000);
    EXPECT_EQ(adjustTimer(1000, 64), 943);  // 1000 * (65536 + PitchTable[704]) >> 17
    // Five octaves up would leave 100 / 32 = 3, which is raised to the lower limit of 16.
    EXPECT_EQ(adjustTimer(100, 768 * 5), 16);
    // Doubling gives 131070, which is held at the largest 16-bit value.
    EXPECT_EQ(adjustTimer(65535, -768), 65535);
    EXPECT_EQ(adjustTimer(1000, 768 * 100), 16);      // shifted out entirely
    EXPECT_EQ(adjustTimer(1000, -768 * 40), 65535);   // shifted past 32 bits
    EXPECT_EQ(adjustTimer(65535, -768 * 17), 65535);  // left shift carrying a bit past bit 31
}

TEST(TimerConversions, EnvelopeRates) {
    EXPECT_EQ(convertRate(128), 1);
    EXPECT_EQ(convertRate(255), 1);
    EXPECT_EQ(convertRate(127), 65535);
    EXPECT_EQ(convertRate(126), 15360);
    EXPECT_EQ(convertRate(0), 1);
    // Up to 49 the tested rates follow 2 * r + 1; from 50 they follow 7680 / (126 - r), so 50
    // gives 7680 / 76 = 101. That divisor is zero at 126, which therefore needs its own value.
    EXPECT_EQ(convertRate(49), 99);
    EXPECT_EQ(convertRate(50), 101);
    EXPECT_EQ(convertRate(100), 295);
    EXPECT_EQ(attackRate(255), 255);
    EXPECT_EQ(attackRate(128), 255);
    EXPECT_EQ(attackRate(127), 0);
    // At 108 the result is still 255 - 108 = 147, but 109 gives 143 where the subtraction would
    // give 146.
    EXPECT_EQ(attackRate(109), 143);
    EXPECT_EQ(attackRate(108), 147);
    EXPECT_EQ(attackRate(0), 255);
}

}  // namespace
