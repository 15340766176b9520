// Shared helpers of the timing tests: a sequence set up in a player and run on the test's thread,
// the player's clock as a number of ticks, and banks and wave archives read from fixture bytes.
#pragma once

#include <memory>
#include <vector>

#include "sdat/SBNK.h"
#include "sdat/SSEQ.h"
#include "sdat/SWAR.h"
#include "timing/TimerPlayer.h"
#include "timing/TimingConstants.h"
#include "util/PseudoReadFile.h"

// The time after n ticks, summed the way the player's clock sums it.
inline double ticks(int count) {
    double seconds = 0.0;
    for (int i = 0; i < count; ++i)
        seconds += timing::kTickSeconds;
    return seconds;
}

// The result of a run that ended after `total` ticks, the last `silent` of them silent.
inline double silenceResult(int total, int silent) {
    return ticks(total) - ticks(silent);
}

// A sequence and its player; the player refers to the sequence, so neither moves.
struct TimedSequence {
    SSEQ sequence;
    std::unique_ptr<TimerPlayer> player = std::make_unique<TimerPlayer>();

    explicit TimedSequence(std::vector<uint8_t> commands) {
        sequence.data = std::move(commands);
        player->Setup(sequence);
    }
    TimedSequence(const TimedSequence&) = delete;
    TimedSequence& operator=(const TimedSequence&) = delete;

    // TimerPlayer::Run on this thread, configured as runWithTimeLimit and calculateTime would.
    TimingResult Run(uint32_t loops, uint32_t timeLimit = 60, bool silence = false) {
        player->timeLimit = timeLimit;
        player->loops = loops;
        player->silenceMode = silence;
        player->running = true;
        player->Run();
        return player->result;
    }
};

inline SBNK readBank(std::vector<uint8_t> bytes) {
    PseudoReadFile file(std::move(bytes));
    SBNK bank;
    bank.Read(file);
    return bank;
}

inline SWAR readWaveArchive(std::vector<uint8_t> bytes) {
    PseudoReadFile file(std::move(bytes));
    SWAR archive;
    archive.Read(file);
    return archive;
}
