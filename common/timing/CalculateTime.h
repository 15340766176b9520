// calculateTime: times one sequence of an archive with the simulated player and stores the
// result as the "length" and "fade" tags of the file being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

class SDAT;
class TagList;
class TimerPlayer;
class INFOEntrySEQ;
struct SSEQ;

// The results of the timing runs of one archive, shared by its records: records that play the
// same sequence bytes with the same bank (and so the same wave archives), volume and player are
// timed once, and the others reuse that result under their own names. Safe to use from several
// threads at once; a record whose result is being measured on another thread waits for it. The
// archive must outlive the cache.
class TimingCache {
  public:
    TimingCache();
    ~TimingCache();
    TimingCache(const TimingCache&) = delete;
    TimingCache& operator=(const TimingCache&) = delete;

    // How many records have been measured rather than given a result measured before.
    size_t measuredCount() const;

  private:
    struct State;
    friend void calculateTime(TagList&, uint32_t, const std::string&, const SDAT&, const SSEQ&,
                              bool, uint32_t, uint32_t, std::ostream&, TimingCache*);
    std::unique_ptr<State> state_;
};

// A loop-detection run timed to `loops` loops (callers pass 1 or more); for a sequence that ends
// by itself, a silence-detection run with the bank and wave archives of the sequence's INFO
// record finds where the sound dies away. With a time, sets "fade" (fadeOneShot or fadeLoop
// seconds) and "length" (whole seconds, at least 1); without one, removes both only when
// verbose. Messages go to out when verbose. With a cache, a record already timed there gives
// its result again without a run. Never throws.
void calculateTime(TagList& tags, uint32_t loops, const std::string& name, const SDAT& sdat,
                   const SSEQ& sequence, bool verbose, uint32_t fadeLoop, uint32_t fadeOneShot,
                   std::ostream& out = std::cout, TimingCache* cache = nullptr);

// Gives the player the sequence's bank and the bank's wave archives for a silence run. A
// wave-archive number that names no loaded archive leaves its slot empty (its notes are not
// played); without a loaded bank nothing could sound, so false is returned.
bool attachInstruments(TimerPlayer& player, const SDAT& sdat, const INFOEntrySEQ& record);
