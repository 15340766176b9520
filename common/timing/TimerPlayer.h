// TimerPlayer: the simulated sequence player of one timing run. Owns the track slots, the
// channels, the sequence variables, the clock with its event logs, and the run state with its
// wall-clock budget.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "timing/TimerChannel.h"
#include "timing/TimerTrack.h"
#include "timing/TimingConstants.h"
#include "timing/TimingRandom.h"

struct SSEQ;
struct SBNK;
struct SWAR;

struct TimingResult {
    // -1.0 when no time was determined.
    double seconds = 0.0;
    // 0 the sequence loops, 1 it ends by itself.
    int oneShot = 0;
};

struct TrackEvent {
    static constexpr int kLoop = 0, kEnd = 1;
    double time = 0.0;
    int kind = kLoop;
};

// Only the number of events and the last one are ever read, so that is all a log keeps.
struct TrackEventLog {
    uint32_t count = 0;
    TrackEvent last;
    void Append(double time, int kind) {
        ++count;
        last = {time, kind};
    }
};

class TimerPlayer {
  public:
    enum class ChannelKind { Pcm, Square, Noise };

    TimerPlayer();
    TimerPlayer(const TimerPlayer&) = delete;
    TimerPlayer& operator=(const TimerPlayer&) = delete;

    // Records the sequence and starts track slot 0 at the first command byte. The sequence must
    // outlive the player.
    void Setup(const SSEQ& sequence);
    // One tick of the clock: the sequencer steps that the tempo counter allows, then time.
    void Tick();
    // The time at which every track has looped the wanted number of times or ended.
    TimingResult AnalyseLoops() const;
    // The whole run, on the calling thread, until a result, the time limit, the deadline or a
    // cleared running flag; never throws.
    void Run();

    // Silence detection: one mixed sample, the silence count, then the channel updates.
    void PlaybackStep();
    // Moves what the tracks changed during the last tick into their channels.
    void ApplyTrackChanges();
    // A channel of the kind for a note of the given priority, or -1.
    int AllocateChannel(ChannelKind kind, uint8_t trackPriority);

    // The running flag, read before every track command and every tick. Every so many calls
    // also look at the clock, and a run past its deadline stops as if the flag were cleared.
    bool IsRunning() {
        if (--untilClockCheck_ == 0)
            return CheckDeadline();
        return running.load(std::memory_order_relaxed);
    }
    // The run was stopped for passing its deadline.
    bool PassedDeadline() const { return passedDeadline_; }
    // Draws the next value 0..32767 of this run's random generator.
    uint16_t NextRandom() { return random.Next(); }
    uint32_t RandomState() const { return random.State(); }
    // Called by a track caught in a loop that never waits: the run ends at once without a time,
    // as it would once its wall-clock budget ran out.
    void StopStuckTrack() { stuckTrack_ = true; }
    bool HasStuckTrack() const { return stuckTrack_; }

    uint8_t priority = 0;
    uint8_t trackCount = 0;
    uint16_t tempo = timing::kDefaultTempo;
    uint16_t tempoCounter = 0;
    uint16_t tempoRate = timing::kDefaultTempoRate;
    // Tenths of a decibel.
    int16_t masterVolume = 0;
    int16_t sequenceVolume = 0;
    std::array<TimerTrack, timing::kTrackSlots> tracks;
    std::array<TrackEventLog, timing::kTrackSlots> eventLogs;
    // Seconds of uninterrupted silence in the mix.
    double silentTime = 0.0;
    std::array<TimerChannel, timing::kChannelCount> channels;
    // Bit i set for every channel that may be playing or owned: set by each note start, cleared
    // once the channel is found idle and without owner. Starts full, so that every channel is
    // looked at once.
    uint32_t channelsInUse = (1u << timing::kChannelCount) - 1;
    std::array<int16_t, timing::kVariableCount> variables;
    const SSEQ* sequence = nullptr;
    const SBNK* bank = nullptr;
    std::array<const SWAR*, 4> waveArchives{};
    // Simulated seconds.
    double elapsed = 0.0;

    // Wall-clock moment at which the run stops without a time; by default none.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Simulated seconds after which the run gives up.
    uint32_t timeLimit = 0;
    uint32_t loops = 0;
    // True while a run may continue; clearing it from another thread stops the run.
    std::atomic<bool> running{false};
    bool silenceMode = false;
    TimingResult result;

  private:
    bool CheckDeadline();

    // Runs the ticks to come in which no track runs a command and, in a silence run, no
    // channel is in use: only the clock, the steps counted down and the silence move. Stops
    // before a tick that is not quiet, after a tick that ends the run by silence or time limit,
    // or once the run is stopped; true when it ran a tick.
    bool RunQuietTicks();
    template <bool kSilence>
    bool RunQuietTicks();
    // In a silence run, the ticks to come (at least one) in which no track runs a command while
    // channels play, and the tick after them, whose mix comes before its commands: the channels
    // then play on by themselves, so each one runs through all of them before the next, and the
    // mixes are then taken tick by tick. Ends like RunQuietTicks.
    bool RunChannelBlock();
    // One sequencer step of every live track, in slot order.
    void RunTrackStep();
    // The owner's changes for one channel; ranFlag is kUpdateRan when a step happened.
    void ApplyTrackChanges(TimerChannel& channel, uint32_t ranFlag);
    void ClearTrackChanges();
    // One tick's mix in the silence count: silent ticks add up, a sound starts it again.
    void CountSilence(int32_t left, int32_t right);

    TimingRandom random;
    // Sequencer steps to come in which no track executes a command (every live track still
    // waits), and steps taken so far without running the tracks. The waits of the tracks lag
    // behind by the steps skipped until the next step that runs them.
    uint32_t idleSteps_ = 0;
    uint32_t skippedSteps_ = 0;
    // A sequencer step happened since the last ApplyTrackChanges: every live track ran.
    bool steppedSinceApply_ = false;
    // Tracks ran commands since the last ApplyTrackChanges: their update flags may be set.
    bool tracksRanSinceApply_ = false;
    // An event log or the track count changed in the last tick: the loop analysis may change.
    bool loopStateChanged_ = false;
    bool stuckTrack_ = false;
    // Calls of IsRunning left before the next look at the clock.
    uint32_t untilClockCheck_ = timing::kClockCheckInterval;
    bool passedDeadline_ = false;
};
