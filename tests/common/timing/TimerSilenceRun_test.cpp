// The silence run skips ahead where it can: quiet ticks, channels played through a block of ticks
// at once, and short paths for notes and releases. All of them must give what one mixed tick
// after another gives. Generated songs run both ways, stopped by time limits at many points, must
// agree on the clock, the silence count and the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "sdat/SDAT.h"
#include "support/RandomSongs.h"
#include "timing/CalculateTime.h"
#include "timing/TimerPlayer.h"
#include "timing/TimingConstants.h"
#include "timing/TimingTables.h"
#include "util/PseudoReadFile.h"

namespace {

constexpr uint32_t kFirstSeed = 5170000;
constexpr uint32_t kSongCount = 150;

// Run's loop without its shortcuts: the mix of every tick, then its steps.
TimingResult tickByTick(TimerPlayer& player) {
    try {
        for (;;) {
            player.PlaybackStep();
            player.Tick();
            if (player.HasStuckTrack())
                return {-1.0, 0};
            if (player.silentTime >= timing::kSilenceSeconds)
                return {std::max(player.elapsed - player.silentTime, 0.0), 1};
            if (player.elapsed > player.timeLimit)
                return {-1.0, 0};
        }
    } catch (...) {
        return {-1.0, 0};
    }
}

struct Outcome {
    // False: the song's instruments cannot be set up, and nothing ran.
    bool ran = false;
    TimingResult result;
    double elapsed = 0.0;
    double silentTime = 0.0;
};

Outcome silenceRun(const SDAT& sdat, uint32_t timeLimit, bool shortcuts) {
    const SSEQ& sequence = *sdat.SSEQs.at(0);
    const INFOEntrySEQ& record =
        sdat.infoSection.SEQrecord.entries.at(static_cast<size_t>(sequence.entryNumber));
    TimerPlayer player;
    player.sequenceVolume = volumeDb(record.volume);
    player.Setup(sequence);
    Outcome outcome;
    if (!attachInstruments(player, sdat, record))
        return outcome;
    outcome.ran = true;
    player.timeLimit = timeLimit;
    player.loops = 2;
    player.silenceMode = true;
    player.running = true;
    if (shortcuts) {
        player.Run();
        outcome.result = player.result;
    } else {
        outcome.result = tickByTick(player);
    }
    outcome.elapsed = player.elapsed;
    outcome.silentTime = player.silentTime;
    return outcome;
}

TEST(TimerSilenceRun, ShortcutsGiveWhatEveryTickGivesAtEveryTimeLimit) {
    uint32_t played = 0, endedInSilence = 0;
    for (uint32_t index = 0; index < kSongCount; ++index) {
        RandomSong song = randomSong(kFirstSeed + index);
        PseudoReadFile file(song.sdat);
        SDAT sdat;
        sdat.Read("song.sdat", file, true);
        for (uint32_t limit : {1u, 2u, 3u, 4u, 6u, 9u, 14u, 60u}) {
            SCOPED_TRACE("song " + std::to_string(index) + ", limit " + std::to_string(limit));
            const Outcome expected = silenceRun(sdat, limit, false);
            const Outcome actual = silenceRun(sdat, limit, true);
            ASSERT_EQ(actual.ran, expected.ran);
            if (!expected.ran)
                break;
            ++played;
            endedInSilence += expected.result.oneShot;
            EXPECT_EQ(actual.result.seconds, expected.result.seconds);
            EXPECT_EQ(actual.result.oneShot, expected.result.oneShot);
            EXPECT_EQ(actual.elapsed, expected.elapsed);
            EXPECT_EQ(actual.silentTime, expected.silentTime);
        }
    }
    // Enough runs to mean something, and not all of them cut short by their limit.
    EXPECT_GT(played, 500u);
    EXPECT_GT(endedInSilence, 50u);
}

}  // namespace
