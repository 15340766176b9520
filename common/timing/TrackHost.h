// TrackHost: what the tracks of one player share and what a track's commands ask of the player.
// Tracks see their player only through it; the player owns the tracks and channels behind it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "timing/SequenceCursor.h"
#include "timing/TimingConstants.h"
#include "timing/TimingRandom.h"

class TimerTrack;

class TrackHost {
  public:
    TrackHost(const TrackHost&) = delete;
    TrackHost& operator=(const TrackHost&) = delete;

    // The running flag, read before every track command and every tick. Every so many calls
    // also look at the clock, and a run past its deadline stops as if the flag were cleared.
    bool IsRunning() {
        if (--untilClockCheck_ == 0)
            return CheckDeadline();
        return running.load(std::memory_order_relaxed);
    }
    // The same after `work` ticks or commands at once.
    bool IsRunningAfter(uint32_t work) {
        if (untilClockCheck_ <= work)
            return CheckDeadline();
        untilClockCheck_ -= work;
        return running.load(std::memory_order_relaxed);
    }
    // The run was stopped for passing its deadline.
    bool PassedDeadline() const { return passedDeadline_; }
    // Draws the next value 0..32767 of this run's random generator.
    uint16_t NextRandom() { return random_.Next(); }
    uint32_t RandomState() const { return random_.State(); }
    // Called by a track caught in a loop that never waits: the run ends at once without a time,
    // as it would once its wall-clock budget ran out.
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
    // Wall-clock moment at which the run stops without a time; by default none.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // True while a run may continue; clearing it from another thread stops the run.
    std::atomic<bool> running{false};

  protected:
    TrackHost() { variables.fill(timing::kInitialVariableValue); }
    ~TrackHost() = default;

  private:
    bool CheckDeadline() {
        untilClockCheck_ = timing::kClockCheckInterval;
        if (deadline != std::chrono::steady_clock::time_point::max() &&
            std::chrono::steady_clock::now() >= deadline) {
            passedDeadline_ = true;
            running.store(false, std::memory_order_relaxed);
        }
        return running.load(std::memory_order_relaxed);
    }

    TimingRandom random_;
    bool stuckTrack_ = false;
    // Calls of IsRunning left before the next look at the clock.
    uint32_t untilClockCheck_ = timing::kClockCheckInterval;
    bool passedDeadline_ = false;
};
