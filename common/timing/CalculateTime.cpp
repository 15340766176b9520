// The timing runs of one sequence, and the length and fade tags and the lines made from them.
#include "timing/CalculateTime.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "psf/TagList.h"
#include "sdat/SDAT.h"
#include "timing/RunWithinBounds.h"
#include "timing/TimerPlayer.h"
#include "timing/TimingTables.h"
#include "util/Text.h"

namespace {

// The cast drops the fraction toward zero, so a result of -1 means no time, while a very short one
// such as 0.4 becomes 0 and still counts as a time.
bool hasTime(const TimingResult& result) {
    return static_cast<int>(result.seconds) != -1;
}

// Null when the entry number is negative or past the list. The pointer leads into the archive's
// own list, so it holds only as long as that list is unchanged.
const INFOEntrySEQ* sequenceRecord(const SDAT& sdat, const SSEQ& sequence) {
    const auto& entries = sdat.infoSection.SEQrecord.entries;
    if (sequence.entryNumber < 0 || static_cast<size_t>(sequence.entryNumber) >= entries.size())
        return nullptr;
    return &entries[static_cast<size_t>(sequence.entryNumber)];
}

// The text of a failure that ended a run.
std::string failureText(const std::exception_ptr& failure) {
    // An exception_ptr can be looked into only by throwing it again, and a null one must not be
    // passed here. bad_alloc is caught first because it derives from std::exception, whose handler
    // would otherwise take it.
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown failure";
    }
}

// A read past the end of the sequence's data, which ends a run without a time.
bool ranPastTheData(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::range_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

SequenceTiming failed(std::string failure) {
    SequenceTiming timing;
    timing.outcome = TimingOutcome::Failed;
    timing.failure = std::move(failure);
    return timing;
}

// Why a run that gave no result ended: a failure, or no time (with the outcome for it).
SequenceTiming runWithoutResult(const TimerPlayer& player, double cpuSeconds) {
    // The order decides the outcome: a real failure comes first, then the processor-time limit,
    // and only then a missing time. A read past the data is no failure here and falls through to
    // the checks below.
    if (player.failure && !ranPastTheData(player.failure))
        return failed(failureText(player.failure));
    if (player.PassedCpuLimit())
        return failed("stopped after " + stringify(static_cast<uint32_t>(cpuSeconds)) +
                      " seconds of processor time");
    SequenceTiming timing;
    timing.outcome =
        player.HasStuckTrack() ? TimingOutcome::NoTimeNeverWaits : TimingOutcome::NoTimeWithinBound;
    return timing;
}

// The silence run of a one-shot sequence timed to firstSeconds by its loop run: false when there
// is nothing to play it with, or no silence within its bound; the sound's end otherwise. A
// failure gives outcome Failed in timing.
bool findSilence(const SDAT& sdat, const SSEQ& sequence, uint32_t loops, double firstSeconds,
                 SequenceTiming& timing) {
    const INFOEntrySEQ* record = sequenceRecord(sdat, sequence);
    if (record == nullptr)
        return false;
    auto player = std::make_unique<TimerPlayer>();
    player->sequenceVolume = volumeDb(record->volume);
    player->Setup(sequence);
    if (!attachInstruments(*player, sdat, *record))
        return false;
    // The extra is added before the cast, which then drops the fraction of the sum. The loop run's
    // end thus sets how far this run may go.
    player->timeLimit = static_cast<uint32_t>(firstSeconds + timing::kSecondRunExtraSeconds);
    player->silenceMode = true;
    TimingResult silence = runWithinBounds(*player, loops, timing::kSilenceRunWorkBound,
                                           timing::kSilenceRunCpuSeconds);
    if (hasTime(silence)) {
        // Overwritten only when silence is found; otherwise the end that the loop run gave stays
        // in place.
        timing.soundEndSeconds = silence.seconds;
        return true;
    }
    // Only a failure replaces the caller's timing. A silence run that merely finds no time is
    // dropped, and the sequence stays a one-shot with the loop run's end as its length.
    SequenceTiming ended = runWithoutResult(*player, timing::kSilenceRunCpuSeconds);
    if (ended.outcome == TimingOutcome::Failed)
        timing = std::move(ended);
    return false;
}

// The runs of one sequence, without the fade.
SequenceTiming timeSequence(uint32_t loops, const SDAT& sdat, const SSEQ& sequence) {
    TimingResult first;
    {
        // The inner scope frees this player before findSilence builds its own, so the two never
        // exist together.
        auto player = std::make_unique<TimerPlayer>();
        player->Setup(sequence);
        player->timeLimit = timing::kFirstRunTimeLimit;
        player->silenceMode = false;
        first =
            runWithinBounds(*player, loops, timing::kLoopRunWorkBound, timing::kLoopRunCpuSeconds);
        if (!hasTime(first))
            return runWithoutResult(*player, timing::kLoopRunCpuSeconds);
        if (first.oneShot != 1) {
            SequenceTiming timing;
            timing.outcome = TimingOutcome::Looped;
            timing.loops = loops;
            timing.lengthSeconds = first.seconds;
            // Moved out here because the player is destroyed on return.
            timing.loopMoments = std::move(player->loopMoments);
            return timing;
        }
    }
    SequenceTiming timing;
    timing.outcome = TimingOutcome::OneShot;
    // Set before the silence run, as the value to fall back on when that run finds nothing.
    timing.soundEndSeconds = first.seconds;
    timing.silenceFound = findSilence(sdat, sequence, loops, first.seconds, timing);
    // findSilence may have turned the outcome into Failed, and a failed timing must not get a
    // length.
    if (timing.outcome == TimingOutcome::OneShot)
        timing.lengthSeconds = timing.soundEndSeconds;
    return timing;
}

// The fade, and the length in whole seconds, at least 1, of a timed sequence.
void roundTiming(SequenceTiming& timing, uint32_t fadeLoop, uint32_t fadeOneShot) {
    if (!timing.HasTime())
        return;
    timing.fadeSeconds = timing.outcome == TimingOutcome::OneShot ? fadeOneShot : fadeLoop;
    // Rounds up: 12.2 gives 13 and 12.0 stays 12. The test for 0 is needed because the ceiling of
    // exactly 0.0 would be 0, below the least length of 1.
    timing.lengthSeconds =
        static_cast<int>(timing.lengthSeconds) == 0 ? 1.0 : std::ceil(timing.lengthSeconds);
}

SequenceTiming measure(const TimingRequest& request) {
    // Turning an exception into a Failed result lets TimingOf pass it on like a time, so threads
    // waiting for the same key receive it too.
    try {
        SequenceTiming timing = timeSequence(request.loops, request.sdat, request.sequence);
        roundTiming(timing, request.fadeLoop, request.fadeOneShot);
        return timing;
    } catch (...) {
        return failed(failureText(std::current_exception()));
    }
}

// What makes two records time alike: the sequence bytes, what the runs read of the record and
// the settings.
struct TimingKey {
    // Compared by address, not by content.
    const SDAT* sdat = nullptr;
    uint32_t loops = 0;
    uint32_t fadeLoop = 0;
    uint32_t fadeOneShot = 0;
    // Keeps this value when the sequence has no INFO record.
    uint32_t bank = 0xFFFFFFFF;
    uint32_t volume = 0;
    uint32_t player = 0;
    // Not owned: comparing keys reads these bytes, so they must stay in place and unchanged while
    // the cache holds the key.
    const std::vector<uint8_t>* data = nullptr;
    uint32_t dataChecksum = 0;

    bool operator==(const TimingKey& other) const {
        // The checksum settles nearly all differences cheaply; the bytes are compared last, so
        // that two sequences with the same checksum are still told apart.
        return sdat == other.sdat && loops == other.loops && fadeLoop == other.fadeLoop &&
               fadeOneShot == other.fadeOneShot && bank == other.bank && volume == other.volume &&
               player == other.player && dataChecksum == other.dataChecksum && *data == *other.data;
    }
};

// The fades are left out, which is allowed: equal keys still hash alike, and keys that differ only
// in a fade are separated by operator==. The products wrap modulo 2^64, and the final shift mixes
// high bits into the low ones.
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

TimingKey timingKey(const TimingRequest& request) {
    const SSEQ& sequence = request.sequence;
    TimingKey key;
    key.sdat = &request.sdat;
    key.loops = request.loops;
    key.fadeLoop = request.fadeLoop;
    key.fadeOneShot = request.fadeOneShot;
    if (const INFOEntrySEQ* record = sequenceRecord(request.sdat, sequence)) {
        key.bank = record->bank;
        key.volume = record->volume;
        key.player = record->player;
    }
    key.data = &sequence.data;
    key.dataChecksum = static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), sequence.data.data(), static_cast<uInt>(sequence.data.size())));
    return key;
}

}  // namespace

// The first thread to ask for a key stores a future for it and measures; later ones find that
// future and wait on it. Entries are never removed, so a failed result is reused as well.
struct TimingCache::State {
    std::mutex mutex;
    std::unordered_map<TimingKey, std::shared_future<SequenceTiming>, TimingKeyHash> results;
    size_t measured = 0;

    SequenceTiming TimingOf(const TimingRequest& request) {
        // Made before the lock is taken, so the checksum over the whole sequence holds up no other
        // thread.
        TimingKey key = timingKey(request);
        std::promise<SequenceTiming> promise;
        std::shared_future<SequenceTiming> result;
        {
            // The search and the insertion share one lock, otherwise two threads could both miss
            // the key and measure it twice.
            std::lock_guard<std::mutex> lock(mutex);
            auto found = results.find(key);
            if (found != results.end()) {
                result = found->second;
            } else {
                results.emplace(key, promise.get_future().share());
                ++measured;
            }
        }
        // Valid only if an entry was found. The wait happens after the lock is released, since the
        // measuring of one key must not block the others.
        if (result.valid())
            return result.get();
        SequenceTiming timing = measure(request);
        promise.set_value(timing);
        return timing;
    }
};

// Constructor and destructor are defined here because unique_ptr needs the complete State to
// delete it.
TimingCache::TimingCache() : state_(std::make_unique<State>()) {}
TimingCache::~TimingCache() = default;

size_t TimingCache::MeasuredCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->measured;
}

bool attachInstruments(TimerPlayer& player, const SDAT& sdat, const INFOEntrySEQ& record) {
    const auto& banks = sdat.infoSection.BANKrecord.entries;
    // Checked before the player is touched, so a false return leaves it unchanged.
    if (record.bank >= banks.size() || banks[record.bank].sbnk == nullptr)
        return false;
    const INFOEntryBANK& bank = banks[record.bank];
    player.bank = bank.sbnk;
    const auto& waveArchives = sdat.infoSection.WAVEARCrecord.entries;
    for (size_t slot = 0; slot < bank.waveArcs.size(); ++slot) {
        uint16_t number = bank.waveArcs[slot];
        // 0xFFFF is skipped whatever the length of the list; other numbers must lie within it.
        if (number != 0xFFFF && number < waveArchives.size())
            player.waveArchives[slot] = waveArchives[number].swar;
    }
    return true;
}

SequenceTiming calculateTime(const TimingRequest& request) {
    try {
        return request.cache != nullptr ? request.cache->state_->TimingOf(request)
                                        : measure(request);
    } catch (...) {
        // No memory for the cache's entry; the text fits without an allocation.
        SequenceTiming timing;
        // Set before the text, so the result reads as Failed even if assigning the text throws.
        timing.outcome = TimingOutcome::Failed;
        try {
            timing.failure = "out of memory";
        } catch (...) {
        }
        return timing;
    }
}

void writeTimingTags(TagList& tags, const SequenceTiming& timing, bool verbose) {
    if (timing.outcome == TimingOutcome::Off)
        return;
    if (!timing.HasTime()) {
        // Without verbose, tags that are already there stay as they were.
        if (verbose) {
            tags.Remove("fade");
            tags.Remove("length");
        }
        return;
    }
    tags["fade"] = stringify(timing.fadeSeconds);
    tags["length"] = secondsToTimeText(timing.lengthSeconds);
}

void writeTimingLines(std::ostream& out, const std::string& name, const SequenceTiming& timing,
                      bool verbose) {
    // Tested before verbose, since a failure is printed in either case.
    if (timing.outcome == TimingOutcome::Failed) {
        out << "Timing failed for " << name << ": " << timing.failure << "\n";
        return;
    }
    if (!verbose || timing.outcome == TimingOutcome::Off)
        return;
    if (!timing.HasTime()) {
        out << "Unable to calculate time for " << name << "\n";
        return;
    }
    out << "Time for " << name << ": " << secondsToTimeText(timing.lengthSeconds) << " (";
    if (timing.outcome == TimingOutcome::OneShot)
        out << "one-shot";
    else
        out << "timed to " << timing.loops << (timing.loops == 1 ? " loop" : " loops");
    out << ")\n";
    // Also printed when the silence run could not start for want of a record or a loaded bank; the
    // length shown is then the loop run's end.
    if (timing.outcome == TimingOutcome::OneShot && !timing.silenceFound)
        out << "(NOTE: Was unable to detect silence at the end of the track, time may be "
               "inaccurate.)\n";
}
