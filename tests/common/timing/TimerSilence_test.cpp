// Silence detection: the notes of a run are played and mixed once per tick, and the run ends
// after 20 seconds (3840 ticks) of exactly silent mix.
//
// The fixtures play at full level (attack, decay and sustain 127) with a 16-bit wave whose timer
// 43648 gives an increment of exactly 2 samples per tick at the region's base key. A note started
// in step 0 (tick 4) is mixed from tick 5: its position -3 moves only after the first update, so
// it reads -3, -1, then sample 1 in tick 8, 3 in tick 9, ... A note of length n is counted in the
// ticks after the owner's steps 1..n (ticks 7, 9, ...) and released in tick 5 + 2n; release 127
// leaves one quieter tick (6 + 2n) before the channel ends.
#include <gtest/gtest.h>

#include "TimingTestSupport.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

constexpr uint16_t kTwoSamplesPerTick = 43648;

std::vector<uint8_t> constantSamples(int count, int16_t value) {
    std::vector<uint8_t> data;
    for (int i = 0; i < count; ++i) {
        data.push_back(static_cast<uint8_t>(value));
        data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
    }
    return data;
}

struct Instruments {
    SBNK bank;
    SWAR archive;

    // Program 0: PCM on wave 0; 1: square wave of duty 3; 2: noise.
    Instruments(int16_t sample, bool loop) {
        RegionBody body;
        body.noteNumber = 60;
        RegionBody psg = body;
        psg.swav = 3;
        bank = readBank(
            buildSBNK({InstrumentDescription::Plain(1, body), InstrumentDescription::Plain(2, psg),
                       InstrumentDescription::Plain(3, psg)}));
        WaveDescription wave = WaveDescription::Make(1, constantSamples(100, sample), 0, loop);
        wave.time = kTwoSamplesPerTick;
        archive = readWaveArchive(buildSWAR({wave}));
    }

    void Attach(TimerPlayer& player) {
        player.bank = &bank;
        player.waveArchives[0] = &archive;
    }
};

TEST(TimerSilence, SoundEndsWithTheWaveOrTheReleasedNote) {
    struct Case {
        const char* name;
        uint32_t program;
        uint8_t key;
        uint32_t length;
        int lastSoundingTick;
    };
    const Case cases[] = {
        // Samples 1, 3, ..., 97 sound in ticks 8..56; in tick 57 the wave passes its end of
        // 100 samples and the channel ends before it is mixed.
        {"one-shot wave cut at its end", 0, 60, 200, 56},
        {"PCM note of 20 steps", 0, 60, 20, 46},
        {"square-wave note of 10 steps", 1, 69, 10, 26},
        {"noise note of 10 steps", 2, 69, 10, 26},
    };
    for (const Case& test : cases) {
        Instruments instruments(16384, false);
        TimedSequence timed(
            SequenceBuilder().Program(test.program).Note(test.key, 127, test.length).End().Bytes());
        instruments.Attach(*timed.player);
        TimingResult result = timed.Run(1, 40, true);
        EXPECT_EQ(result.seconds, silenceResult(test.lastSoundingTick + 3840, 3840)) << test.name;
        EXPECT_EQ(result.oneShot, 1) << test.name;
    }
}

TEST(TimerSilence, SustainedNoteNeverEndsAndGivesNoTime) {
    Instruments instruments(16384, true);
    TimedSequence timed(SequenceBuilder().Tie(true).Note(60, 127, 0).End().Bytes());
    instruments.Attach(*timed.player);
    TimingResult result = timed.Run(1, 3, true);
    EXPECT_EQ(result.seconds, -1.0);
    EXPECT_EQ(result.oneShot, 0);
    EXPECT_EQ(timed.player->channels[4].state, TimerChannel::kSustain);
}

TEST(TimerSilence, SmallNegativeSamplesStayAudibleAndSmallPositiveOnesVanish) {
    // A centred channel adds (63 v) >> 7 and (64 v) >> 7: -1 stays -1, +1 becomes 0.
    for (int16_t sample : {int16_t{1}, int16_t{-1}}) {
        Instruments instruments(sample, true);
        TimedSequence timed(SequenceBuilder().Note(60, 127, 1000).End().Bytes());
        instruments.Attach(*timed.player);
        TimingResult result = timed.Run(1, 30, true);
        if (sample > 0) {
            EXPECT_EQ(result.seconds, 0.0);
            EXPECT_EQ(result.oneShot, 1);
            EXPECT_EQ(timed.player->elapsed, ticks(3840));
        } else {
            EXPECT_EQ(result.seconds, -1.0);
        }
    }
}

TEST(TimerSilence, SequenceVolumeOfSilenceMutesTheMix) {
    Instruments instruments(16384, true);
    TimedSequence timed(SequenceBuilder().Note(60, 127, 1000).End().Bytes());
    instruments.Attach(*timed.player);
    timed.player->sequenceVolume = -32768;
    TimingResult result = timed.Run(1, 30, true);
    EXPECT_EQ(result.seconds, 0.0);
    EXPECT_EQ(result.oneShot, 1);
}

TEST(TimerSilence, LoopDetectionPlaysNoNotes) {
    Instruments instruments(16384, true);
    TimedSequence timed(SequenceBuilder().Note(60, 127, 3).End().Bytes());
    instruments.Attach(*timed.player);
    TimingResult result = timed.Run(1);
    EXPECT_EQ(result.seconds, ticks(3 + 2 * 3));
    for (const TimerChannel& channel : timed.player->channels)
        EXPECT_EQ(channel.state, TimerChannel::kIdle);
}

}  // namespace
