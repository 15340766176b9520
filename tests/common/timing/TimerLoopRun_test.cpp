// The loop run skips ahead over the ticks in which no track runs a command, and notes take a
// short path of their own. Generated songs and songs at every tempo, run both ways and stopped
// by time limits at many points, must agree on the clock, the tempo counter and the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdat/PseudoReadFile.h"
#include "sdat/SDAT.h"
#include "support/RandomSongs.h"
#include "support/SequenceBuilder.h"
#include "timing/TimerPlayer.h"
#include "timing/TimingConstants.h"

namespace {

constexpr uint32_t kFirstSeed = 6240000;
constexpr uint32_t kSongCount = 150;

// Run's loop without its shortcuts: one tick after another, the loops looked at after each.
TimingResult tickByTick(TimerPlayer& player) {
    try {
        for (;;) {
            player.Tick();
            if (player.HasStuckTrack())
                return {-1.0, 0};
            TimingResult result = player.AnalyseLoops();
            if (static_cast<int>(result.seconds) != -1)
                return result;
            if (player.elapsed > player.timeLimit)
                return {-1.0, 0};
        }
    } catch (...) {
        return {-1.0, 0};
    }
}

struct Outcome {
    TimingResult result;
    double elapsed = 0.0;
    uint16_t tempoCounter = 0;
};

Outcome loopRun(const SSEQ& sequence, uint32_t loops, uint32_t timeLimit, bool shortcuts) {
    TimerPlayer player;
    player.Setup(sequence);
    player.timeLimit = timeLimit;
    player.loops = loops;
    player.running = true;
    Outcome outcome;
    if (shortcuts) {
        player.Run();
        outcome.result = player.result;
    } else {
        outcome.result = tickByTick(player);
    }
    outcome.elapsed = player.elapsed;
    outcome.tempoCounter = player.tempoCounter;
    return outcome;
}

void expectSameRuns(const SSEQ& sequence, uint32_t loops, uint32_t limit) {
    const Outcome expected = loopRun(sequence, loops, limit, false);
    const Outcome actual = loopRun(sequence, loops, limit, true);
    EXPECT_EQ(actual.result.seconds, expected.result.seconds);
    EXPECT_EQ(actual.result.oneShot, expected.result.oneShot);
    EXPECT_EQ(actual.elapsed, expected.elapsed);
    EXPECT_EQ(actual.tempoCounter, expected.tempoCounter);
}

TEST(TimerLoopRun, ShortcutsGiveWhatEveryTickGivesForGeneratedSongs) {
    for (uint32_t index = 0; index < kSongCount; ++index) {
        RandomSong song = randomSong(kFirstSeed + index);
        PseudoReadFile file(song.sdat);
        SDAT sdat;
        sdat.Read("song.sdat", file, true);
        for (uint32_t limit : {1u, 3u, 7u, 60u}) {
            SCOPED_TRACE("song " + std::to_string(index) + ", limit " + std::to_string(limit));
            expectSameRuns(*sdat.SSEQs.at(0), song.loops, limit);
        }
    }
}

// Long rests and short notes at every tempo from a standstill to several steps a tick, and time
// limits that fall inside long runs of quiet ticks.
TEST(TimerLoopRun, ShortcutsGiveWhatEveryTickGivesAtEveryTempo) {
    std::vector<int> tempos;
    for (int tempo = 0; tempo <= 260; ++tempo)
        tempos.push_back(tempo);
    tempos.insert(tempos.end(), {300, 480, 1000});
    for (int tempo : tempos) {
        SequenceBuilder song;
        song.tempo(static_cast<uint16_t>(tempo));
        song.openTrack(1, "second");
        song.label("first").label("firstLoop").rest(3000).note(60, 100, 1).rest(5);
        song.note(62, 100, 700).jump("firstLoop");
        song.label("second").note(64, 90, 2).rest(1).label("secondLoop").note(65, 90, 13);
        song.rest(2049).jump("secondLoop");
        SSEQ sequence;
        sequence.data = song.bytes();
        for (uint32_t limit : {1u, 5u, 17u, 90u, 400u}) {
            SCOPED_TRACE("tempo " + std::to_string(tempo) + ", limit " + std::to_string(limit));
            expectSameRuns(sequence, 2, limit);
        }
    }
}

}  // namespace
