// The timing runs of one sequence and the length and fade tags made from them.
#include "timing/CalculateTime.h"

#include <cmath>
#include <memory>

#include "psf/TagList.h"
#include "sdat/SDAT.h"
#include "timing/RunWithTimeLimit.h"
#include "timing/TimerPlayer.h"
#include "timing/TimingTables.h"
#include "util/Text.h"

namespace {

bool hasTime(const TimingResult& result) {
    return static_cast<int>(result.seconds) != -1;
}

const INFOEntrySEQ* sequenceRecord(const SDAT& sdat, const SSEQ& sequence) {
    const auto& entries = sdat.infoSection.SEQrecord.entries;
    if (sequence.entryNumber < 0 || static_cast<size_t>(sequence.entryNumber) >= entries.size())
        return nullptr;
    return &entries[static_cast<size_t>(sequence.entryNumber)];
}

struct Timing {
    TimingResult result{-1.0, 0};
    bool silenceFound = false;
};

Timing timeSequence(uint32_t loops, const SDAT& sdat, const SSEQ& sequence) {
    Timing timing;
    {
        auto player = std::make_unique<TimerPlayer>();
        player->Setup(sequence);
        player->timeLimit = timing::kFirstRunTimeLimit;
        player->silenceMode = false;
        timing.result = runWithTimeLimit(*player, loops, timing::kLoopRunPolls);
    }
    if (!hasTime(timing.result) || timing.result.oneShot != 1)
        return timing;

    const INFOEntrySEQ* record = sequenceRecord(sdat, sequence);
    if (record == nullptr)
        return timing;
    auto player = std::make_unique<TimerPlayer>();
    player->sequenceVolume = volumeDb(record->volume);
    player->Setup(sequence);
    if (!attachInstruments(*player, sdat, *record))
        return timing;
    player->timeLimit =
        static_cast<uint32_t>(timing.result.seconds + timing::kSecondRunExtraSeconds);
    player->silenceMode = true;
    TimingResult silence = runWithTimeLimit(*player, loops, timing::kSilenceRunPolls);
    if (hasTime(silence)) {
        timing.result = silence;
        timing.silenceFound = true;
    }
    return timing;
}

}  // namespace

bool attachInstruments(TimerPlayer& player, const SDAT& sdat, const INFOEntrySEQ& record) {
    const auto& banks = sdat.infoSection.BANKrecord.entries;
    if (record.bank >= banks.size() || banks[record.bank].sbnk == nullptr)
        return false;
    const INFOEntryBANK& bank = banks[record.bank];
    player.bank = bank.sbnk;
    const auto& waveArchives = sdat.infoSection.WAVEARCrecord.entries;
    for (size_t slot = 0; slot < bank.waveArcs.size(); ++slot) {
        uint16_t number = bank.waveArcs[slot];
        if (number != 0xFFFF && number < waveArchives.size())
            player.waveArchives[slot] = waveArchives[number].swar;
    }
    return true;
}

void calculateTime(TagList& tags, uint32_t loops, const std::string& name, const SDAT& sdat,
                   const SSEQ& sequence, bool verbose, uint32_t fadeLoop, uint32_t fadeOneShot,
                   std::ostream& out) {
    try {
        Timing timing;
        try {
            timing = timeSequence(loops, sdat, sequence);
        } catch (...) {
            timing = {};  // no memory for a player: no time
        }
        const TimingResult& result = timing.result;
        if (!hasTime(result)) {
            if (verbose) {
                tags.Remove("fade");
                tags.Remove("length");
                out << "Unable to calculate time for " << name << "\n";
            }
            return;
        }
        tags["fade"] = stringify(result.oneShot != 0 ? fadeOneShot : fadeLoop);
        double seconds = static_cast<int>(result.seconds) == 0 ? 1.0 : std::ceil(result.seconds);
        std::string length = secondsToTimeText(seconds);
        tags["length"] = length;
        if (!verbose)
            return;
        out << "Time for " << name << ": " << length << " (";
        if (result.oneShot != 0)
            out << "one-shot";
        else
            out << "timed to " << loops << (loops == 1 ? " loop" : " loops");
        out << ")\n";
        if (result.oneShot == 1 && !timing.silenceFound)
            out << "(NOTE: Was unable to detect silence at the end of the track, time may be "
                   "inaccurate.)\n";
    } catch (...) {
        // Timing reports failure only through its tags and messages.
    }
}
