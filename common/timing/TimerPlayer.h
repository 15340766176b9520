// TimerPlayer: the simulated sequence player of one timing run. Owns the track slots, the
// channels, the sequence variables, the clock with its event logs, and the run state with its
// work bound.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <vector>

#include "timing/ChannelOutput.h"
#include "timing/TimerChannel.h"
#include "timing/TimerTrack.h"
#include "timing/TimingConstants.h"
#include "timing/TimingTables.h"
#include "timing/TrackHost.h"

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

class TimerPlayer final : public TrackHost {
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
    // The whole run, on the calling thread, until a result, the time limit, the work bound, the
    // processor-time limit or a cleared running flag; never throws.
    void Run();

    // Silence detection: one mixed sample, the silence count, then the channel updates.
    void PlaybackStep();
    // Moves what the tracks changed during the last tick into their channels.
    void ApplyTrackChanges();
    // A channel of the kind for a note of the given priority, or -1.
    int AllocateChannel(ChannelKind kind, uint8_t trackPriority);

    // What the tracks' commands ask of the player.
    void OpenTrack(const SequenceCursor& reader, uint32_t offset) override;
    void SetMasterVolume(uint8_t value) override;
    int NoteOn(TimerTrack& track, int key, int velocity, int32_t length) override;
    void NoteOnTie(TimerTrack& track, int key, int velocity) override;
    void ReleaseChannels(const TimerTrack& track) override;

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
    const SSEQ* sequence = nullptr;
    const SBNK* bank = nullptr;
    std::array<const SWAR*, 4> waveArchives{};
    // Simulated seconds.
    double elapsed = 0.0;

    // Simulated seconds after which the run gives up.
    uint32_t timeLimit = 0;
    uint32_t loops = 0;
    TimingResult result;
    // Loop detection: the moment at which every track had looped once, twice, ... (or ended),
    // up to `loops` of them; the last is the result of a looping sequence.
    std::vector<double> loopMoments;
    // What ended the last run by throwing (a read past the sequence's end, no memory), or null.
    std::exception_ptr failure;

  private:
    // The channel's values that follow its owner: volume, pitch bend, modulation.
    void TakeTrackVolume(TimerChannel& channel, const TimerTrack& track) const {
        channel.SetTrackVolume(int32_t{sequenceVolume} + masterVolume +
                               squaredVolumeDb(track.volume) + squaredVolumeDb(track.expression));
    }
    static void TakeTrackPitch(TimerChannel& channel, const TimerTrack& track) {
        channel.SetPitch((track.pitchBend * track.pitchBendRange) >> 1);
    }
    static void TakeTrackModulation(TimerChannel& channel, const TimerTrack& track) {
        channel.CopyModulation(track.modulationType, track.modulationSpeed, track.modulationDepth,
                               track.modulationRange, track.modulationDelay);
    }
    // Sweep of a note start or a tie: the track's sweep pitch, plus the portamento from the
    // previous key when portamento is on.
    static void SetSweep(TimerChannel& channel, const TimerTrack& track, int key,
                         int32_t noteLength);

    // Runs the ticks to come in which no track runs a command and, in a silence run, no
    // channel is in use: only the clock, the steps counted down and the silence move. Stops
    // before a tick that is not quiet, after a tick that ends the run by silence or time limit,
    // or once the run is stopped; true when it ran a tick.
    bool RunQuietTicks();
    template <bool kSilence>
    bool RunQuietTicks();
    // RunQuietTicks of a loop-detection run whose ticks take at most one step each.
    bool RunQuietLoopTicks();
    // In a silence run, the ticks to come (at least one) in which no track runs a command while
    // channels play, and the tick after them, whose mix comes before its commands: the channels
    // then play on by themselves, so each one runs through all of them before the next, and the
    // mixes are then taken tick by tick. Ends like RunQuietTicks.
    bool RunChannelBlock();
    // The channels through ticks 0..count-1 of a channel block, adding their output from tick
    // mixFrom on to left and right; changed: the tracks ran commands before the first tick.
    void MixChannels(int mixFrom, int count, bool changed, const bool* steppedBefore, int32_t* left,
                     int32_t* right);
    // One sequencer step of every live track, in slot order.
    void RunTrackStep();
    // The owner's changes for one channel; ranFlag is kUpdateRan when a step happened.
    void ApplyTrackChanges(TimerChannel& channel, uint32_t ranFlag);
    void ClearTrackChanges();
    // Adds the loops that every track has now completed to loopMoments.
    void RecordLoopMoments();
    // One tick's mix in the silence count: silent ticks add up, a sound starts it again.
    void CountSilence(int32_t left, int32_t right);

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
    // Quiet ticks of a loop run that leave the run going stop before a tick that runs tracks:
    // the next call finds none.
    bool commandTickNext_ = false;
    // The last tick of the last channel block sounded: the next block mixes only its last tick.
    bool lastMixSounded_ = false;
    // The channels as a block found them, for playing it again.
    std::array<TimerChannel, timing::kChannelCount> channelsBefore_;
};
