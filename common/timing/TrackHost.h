// TrackHost: what the tracks of one player share and what a track's commands ask of the player.
// Tracks see their player only through it; the player owns the tracks and channels behind it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

#include "timing/SequenceCursor.h"
#include "timing/TimingConstants.h"
#include "timing/TimingRandom.h"

class TimerTrack;

// Seconds of processor time the calling thread has used.
double threadCpuSeconds();
// The processor clock of timing runs: threadCpuSeconds, unless a test points it elsewhere.
extern double (*timingCpuClock)();

class TrackHost {
  public:
    TrackHost(const TrackHost&) = delete;
    TrackHost& operator=(const TrackHost&) = delete;

    // The running flag, read before every track command and every tick: each read counts one unit
    // of the run's work. Every so many units the work bound, and now and then the processor
    // clock, is looked at, and a run past either stops as if the flag were cleared.
    bool IsRunning() {
        if (--untilCheck_ == 0)
            return CheckBudget(0);
        return running.load(std::memory_order_relaxed);
    }
    // The same after `work` ticks or commands at once.
    bool IsRunningAfter(uint32_t work) {
        if (untilCheck_ <= work)
            return CheckBudget(work - untilCheck_);
        untilCheck_ -= work;
        return running.load(std::memory_order_relaxed);
    }
    // How many units IsRunning can count before its next look at the bounds, and the count of
    // up to that many at once, for a loop that reads the flag itself.
    uint32_t UnitsBeforeLook() const { return untilCheck_ - 1; }
    void CountUnitsBeforeLook(uint32_t units) { untilCheck_ -= units; }
    // Units of work counted so far.
    uint64_t WorkDone() const { return checkedWork_ + (interval_ - untilCheck_); }
    // From now on the run stops without a time at the unit past workBound units in all, or once
    // timingCpuClock has moved on by cpuSeconds from its first look, at the first look at the
    // bounds that comes after thousands of units. By default there is neither.
    void SetBounds(uint64_t workBound, double cpuSeconds);
    // The run was stopped for passing its work bound, or its processor-time limit.
    bool PassedWorkBound() const { return passedWorkBound_; }
    bool PassedCpuLimit() const { return passedCpuLimit_; }
    // Draws the next value 0..32767 of this run's random generator.
    uint16_t NextRandom() { return random_.Next(); }
    uint32_t RandomState() const { return random_.State(); }
    // Called by a track caught in a loop that never waits: the run ends at once without a time,
    // as it would at its work bound.
    void StopStuckTrack() { stuckTrack_ = true; }
    bool HasStuckTrack() const { return stuckTrack_; }

    // Open track: the next free slot starts reading the same bytes at offset; ignored with
    // every slot live.
    virtual void OpenTrack(const SequenceCursor& reader, uint32_t offset) = 0;
    // Master volume 0..255 (128 and above count as 127); every live track's volume changes.
    virtual void SetMasterVolume(uint8_t value) = 0;
    // Note playing in silence detection. NoteOn returns the channel number or -1.
    virtual int NoteOn(TimerTrack& track, int key, int velocity, int32_t length) = 0;
    virtual void NoteOnTie(TimerTrack& track, int key, int velocity) = 0;
    // Puts every sounding channel of the track that is not releasing into release.
    virtual void ReleaseChannels(const TimerTrack& track) = 0;

    // Added to the priority of every track.
    uint8_t priority = 0;
    // Live track slots: 0..trackCount-1.
    uint8_t trackCount = 0;
    uint16_t tempo = timing::kDefaultTempo;
    std::array<int16_t, timing::kVariableCount> variables;
    // False: loop detection, where tracks only keep time; true: silence detection.
    bool silenceMode = false;
    // True while a run may continue; clearing it from another thread stops the run.
    std::atomic<bool> running{false};

  protected:
    TrackHost() { variables.fill(timing::kInitialVariableValue); }
    ~TrackHost() = default;

  private:
    // Counts the units up to the end of the countdown and `beyond` after it, looks at the bounds
    // and sets the next countdown so that it ends at the unit past the bound at the latest. Out
    // of line: it runs once in thousands of units.
    [[gnu::cold]] bool CheckBudget(uint32_t beyond);
    uint32_t NextInterval() const;

    TimingRandom random_;
    bool stuckTrack_ = false;
    uint64_t workBound_ = UINT64_MAX;
    double cpuSeconds_ = std::numeric_limits<double>::infinity();
    bool cpuClockStarted_ = false;
    double cpuDeadline_ = 0.0;
    // Units counted before the current countdown, its length and the units left in it.
    uint64_t checkedWork_ = 0;
    uint32_t interval_ = timing::kBudgetCheckInterval;
    uint32_t untilCheck_ = timing::kBudgetCheckInterval;
    // Looks at the budget left before the next look at the processor clock.
    uint32_t untilCpuCheck_ = timing::kCpuClockCheckInterval;
    bool passedWorkBound_ = false;
    bool passedCpuLimit_ = false;
};
