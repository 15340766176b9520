// libFuzzer entry point of the timing player: the input is an SDAT; when it parses, its first
// sequences are timed as calculateTime times them (a loop run, then for a sequence that ends a
// silence run with its instruments), with a short simulated-time limit and wall-clock budget so
// that each input stays fast. Timing must never throw, whatever the sequence holds.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "sdat/PseudoReadFile.h"
#include "sdat/SDAT.h"
#include "timing/CalculateTime.h"
#include "timing/RunWithTimeLimit.h"
#include "timing/TimerPlayer.h"
#include "timing/TimingTables.h"

namespace {

constexpr size_t kSequencesTimed = 2;
constexpr uint32_t kLoops = 1;
constexpr uint32_t kTimeLimitSeconds = 120;
// Waits of 150 ms each: a run that never waits is stopped after this budget.
constexpr uint32_t kPolls = 2;

void timeSequence(const SDAT& sdat, const SSEQ& sequence) {
    TimingResult first;
    {
        auto player = std::make_unique<TimerPlayer>();
        player->Setup(sequence);
        player->timeLimit = kTimeLimitSeconds;
        first = runWithTimeLimit(*player, kLoops, kPolls);
    }
    if (static_cast<int>(first.seconds) == -1 || first.oneShot != 1)
        return;
    const auto& records = sdat.infoSection.SEQrecord.entries;
    if (sequence.entryNumber < 0 || static_cast<size_t>(sequence.entryNumber) >= records.size())
        return;
    const INFOEntrySEQ& record = records[static_cast<size_t>(sequence.entryNumber)];
    auto player = std::make_unique<TimerPlayer>();
    player->sequenceVolume = volumeDb(record.volume);
    player->Setup(sequence);
    if (!attachInstruments(*player, sdat, record))
        return;
    player->timeLimit = static_cast<uint32_t>(first.seconds + 30.0);
    player->silenceMode = true;
    runWithTimeLimit(*player, kLoops, kPolls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PseudoReadFile file(std::vector<uint8_t>(data, data + size), "fuzz.sdat");
    SDAT sdat;
    try {
        sdat.Read("fuzz", file, false);
    } catch (const std::exception&) {
        return 0;
    }
    // Exceptions here are findings: timing reports failure by its result only.
    for (size_t i = 0; i < sdat.SSEQs.size() && i < kSequencesTimed; ++i)
        timeSequence(sdat, *sdat.SSEQs[i]);
    return 0;
}
