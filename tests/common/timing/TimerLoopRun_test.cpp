// The loop run skips ahead over the ticks in which no track runs a command, and steps of a few
// settings and a note take a short path of their own. Generated songs and songs at every tempo,
// run both ways and stopped by time limits at many points, must agree on the clock, the tempo
// counter, the result and the tracks' state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdat/SDAT.h"
#include "support/RandomSongs.h"
#include "support/SequenceBuilder.h"
#include "timing/TimerPlayer.h"
#include "timing/TimingConstants.h"
#include "util/PseudoReadFile.h"

namespace {

constexpr uint32_t kFirstSeed = 6240000;
constexpr uint32_t kSongCount = 150;

// Run's loop without its shortcuts: one tick after another, the loops looked at after each. The
// player runs as in silence detection without instruments, where tracks take no short path and
// notes start nothing.
TimingResult tickByTick(TimerPlayer& player) {
    player.silenceMode = true;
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

// What the commands of the short path and the note set in a track.
struct TrackState {
    uint32_t position = 0;
    int8_t pan = 0, pitchBend = 0;
    uint8_t volume = 0, expression = 0;
    uint32_t updateFlags = 0;
    bool operator==(const TrackState&) const = default;
};

struct Outcome {
    TimingResult result;
    double elapsed = 0.0;
    uint16_t tempoCounter = 0;
    std::vector<TrackState> tracks;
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
    for (int i = 0; i < player.trackCount; ++i) {
        const TimerTrack& track = player.tracks[i];
        outcome.tracks.push_back({track.reader.pos, track.pan, track.pitchBend, track.volume,
                                  track.expression, track.updateFlags});
    }
    return outcome;
}

void expectSameRuns(const SSEQ& sequence, uint32_t loops, uint32_t limit) {
    const Outcome expected = loopRun(sequence, loops, limit, false);
    const Outcome actual = loopRun(sequence, loops, limit, true);
    EXPECT_EQ(actual.result.seconds, expected.result.seconds);
    EXPECT_EQ(actual.result.oneShot, expected.result.oneShot);
    EXPECT_EQ(actual.elapsed, expected.elapsed);
    EXPECT_EQ(actual.tempoCounter, expected.tempoCounter);
    EXPECT_TRUE(actual.tracks == expected.tracks);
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
        song.Tempo(static_cast<uint16_t>(tempo));
        song.OpenTrack(1, "second");
        song.Label("first").Label("firstLoop").Rest(3000).Note(60, 100, 1).Rest(5);
        song.Command(0xC0, {20}).Command(0xC4, {200}).Note(62, 100, 700);
        song.Command(0xC1, {90}).Command(0xD5, {70}).Command(0xC0, {100}).Command(0xC4, {3});
        song.Command(0xC1, {5}).Note(61, 100, 9).Jump("firstLoop");
        song.Label("second").Note(64, 90, 2).Rest(1).Label("secondLoop").Note(65, 90, 13);
        song.Rest(2049).Jump("secondLoop");
        SSEQ sequence;
        sequence.data = song.Bytes();
        for (uint32_t limit : {1u, 5u, 17u, 90u, 400u}) {
            SCOPED_TRACE("tempo " + std::to_string(tempo) + ", limit " + std::to_string(limit));
            expectSameRuns(sequence, 2, limit);
        }
    }
}

}  // namespace
