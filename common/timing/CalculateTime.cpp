// The timing runs of one sequence and the length and fade tags made from them.
#include "timing/CalculateTime.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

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

// What makes two records time alike: the sequence bytes and what the runs read of the record.
struct TimingKey {
    const SDAT* sdat = nullptr;
    uint32_t loops = 0;
    uint32_t bank = 0xFFFFFFFF;
    uint32_t volume = 0;
    uint32_t player = 0;
    const std::vector<uint8_t>* data = nullptr;
    uint32_t dataChecksum = 0;

    bool operator==(const TimingKey& other) const {
        return sdat == other.sdat && loops == other.loops && bank == other.bank &&
               volume == other.volume && player == other.player &&
               dataChecksum == other.dataChecksum && *data == *other.data;
    }
};

struct TimingKeyHash {
    size_t operator()(const TimingKey& key) const {
        uint64_t value = key.dataChecksum;
        for (uint64_t part : {uint64_t{key.loops}, uint64_t{key.bank}, uint64_t{key.volume},
                              uint64_t{key.player}, uint64_t{key.data->size()},
                              static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.sdat))})
            value = value * 0x9E3779B97F4A7C15ull + part;
        return static_cast<size_t>(value ^ (value >> 29));
    }
};

TimingKey timingKey(uint32_t loops, const SDAT& sdat, const SSEQ& sequence) {
    TimingKey key;
    key.sdat = &sdat;
    key.loops = loops;
    if (const INFOEntrySEQ* record = sequenceRecord(sdat, sequence)) {
        key.bank = record->bank;
        key.volume = record->volume;
        key.player = record->player;
    }
    key.data = &sequence.data;
    key.dataChecksum = static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), sequence.data.data(), static_cast<uInt>(sequence.data.size())));
    return key;
}

Timing measureOrNone(uint32_t loops, const SDAT& sdat, const SSEQ& sequence) {
    try {
        return timeSequence(loops, sdat, sequence);
    } catch (...) {
        return {};  // no memory for a player: no time
    }
}

}  // namespace

struct TimingCache::State {
    std::mutex mutex;
    std::unordered_map<TimingKey, std::shared_future<Timing>, TimingKeyHash> results;
    size_t measured = 0;

    Timing timingOf(uint32_t loops, const SDAT& sdat, const SSEQ& sequence) {
        TimingKey key = timingKey(loops, sdat, sequence);
        std::promise<Timing> promise;
        std::shared_future<Timing> result;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = results.find(key);
            if (found != results.end()) {
                result = found->second;
            } else {
                results.emplace(key, promise.get_future().share());
                ++measured;
            }
        }
        if (result.valid())
            return result.get();
        Timing timing = measureOrNone(loops, sdat, sequence);
        promise.set_value(timing);
        return timing;
    }
};

TimingCache::TimingCache() : state_(std::make_unique<State>()) {}
TimingCache::~TimingCache() = default;

size_t TimingCache::measuredCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->measured;
}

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
                   std::ostream& out, TimingCache* cache) {
    try {
        Timing timing = cache != nullptr ? cache->state_->timingOf(loops, sdat, sequence)
                                         : measureOrNone(loops, sdat, sequence);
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
