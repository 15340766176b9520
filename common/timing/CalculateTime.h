// calculateTime: times one sequence of an archive with the simulated player. What it finds
// becomes the "length" and "fade" tags of the file being written (writeTimingTags) and the lines
// that timing prints (writeTimingLines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "timing/SequenceTiming.h"

class SDAT;
class TagList;
class TimerPlayer;
class INFOEntrySEQ;
struct SSEQ;
class TimingCache;

// One sequence to be timed: the archive holding it and its record, the loops of the
// loop-detection run (1 or more), the fades in seconds of a sequence that loops and of one that
// ends by itself, and the cache of the archive's results, if any.
struct TimingRequest {
    const SDAT& sdat;
    const SSEQ& sequence;
    uint32_t loops;
    uint32_t fadeLoop;
    uint32_t fadeOneShot;
    TimingCache* cache = nullptr;
};

// The results of the timing runs of one archive, shared by its records: records that play the
// same sequence bytes with the same bank (and so the same wave archives), volume and player are
// timed once, and the others reuse that result. Safe to use from several threads at once; a
// record whose result is being measured on another thread waits for it. The archive must
// outlive the cache.
class TimingCache {
  public:
    TimingCache();
    ~TimingCache();
    TimingCache(const TimingCache&) = delete;
    TimingCache& operator=(const TimingCache&) = delete;

    // How many records have been measured rather than given a result measured before.
    size_t MeasuredCount() const;

  private:
    struct State;
    friend SequenceTiming calculateTime(const TimingRequest& request);
    std::unique_ptr<State> state_;
};

// A loop-detection run timed to `loops` loops (callers pass 1 or more); for a sequence that ends
// by itself, a silence-detection run with the bank and wave archives of the sequence's INFO
// record finds where the sound dies away. Each run stops after a fixed amount of work (ticks and
// track commands, kLoopRunWorkBound and kSilenceRunWorkBound), so that the same input always
// gives the same result: a sequence that neither loops nor ends within them, or whose data runs
// out first, gets NoTimeWithinBound. A run that uses up its processor-time limit first, or
// fails, gives outcome Failed. A timed sequence gets fadeOneShot or fadeLoop seconds of fade. With
// a cache, a record already timed there gives its result again without a run. Never throws.
SequenceTiming calculateTime(const TimingRequest& request);

// With a time, sets "fade" and then "length" (whole seconds, at least 1); without one, removes
// both, but only when verbose. Timing off changes nothing.
void writeTimingTags(TagList& tags, const SequenceTiming& timing, bool verbose);

// When verbose, the time found for the file `name`, or "Unable to calculate time for"; a run
// that failed is reported whether verbose or not.
void writeTimingLines(std::ostream& out, const std::string& name, const SequenceTiming& timing,
                      bool verbose);

// Gives the player the sequence's bank and the bank's wave archives for a silence run. A
// wave-archive number that names no loaded archive leaves its slot empty (its notes are not
// played); without a loaded bank nothing could sound, so false is returned.
bool attachInstruments(TimerPlayer& player, const SDAT& sdat, const INFOEntrySEQ& record);
