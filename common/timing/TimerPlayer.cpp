// The player clock, loop analysis, the run loop, channel allocation and the mixer.
#include "timing/TimerPlayer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "sdat/SSEQ.h"

namespace {

// Pending bit of the value that a modulation type changes.
uint32_t modulationTarget(uint8_t type) {
    if (type == 0)
        return TimerChannel::kPendingTimer;
    if (type == 2)
        return TimerChannel::kPendingPan;
    return TimerChannel::kPendingVolume;
}

// A step of the owner counts the note's length down (at most one per tick) and moves a manual
// sweep on.
inline void countOwnerStep(TimerChannel& channel) {
    if (channel.state <= TimerChannel::kStart)
        return;
    if (channel.state < TimerChannel::kRelease)
        channel.CountNoteLength();
    if (channel.manualSweep && channel.sweepCounter < channel.sweepLength)
        ++channel.sweepCounter;
}

}  // namespace

TimerPlayer::TimerPlayer() {
    for (int i = 0; i < timing::kChannelCount; ++i)
        channels[i].number = static_cast<uint8_t>(i);
}

void TimerPlayer::Setup(const SSEQ& sseq) {
    sequence = &sseq;
    SequenceCursor cursor(sseq.data.data(), sseq.data.size(), 0);
    tracks[0].Init(0, this, cursor, 0);
    trackCount = 1;
}

void TimerPlayer::Tick() {
    while (tempoCounter > timing::kStepCost) {
        tempoCounter = static_cast<uint16_t>(tempoCounter - timing::kStepCost);
        steppedSinceApply_ = true;
        if (idleSteps_ > 0) {
            // Every live track only counts its wait down: nothing to run.
            --idleSteps_;
            ++skippedSteps_;
            continue;
        }
        RunTrackStep();
        if (HasStuckTrack())
            return;
    }
    elapsed += timing::kTickSeconds;
    tempoCounter = static_cast<uint16_t>(tempoCounter + timing::tempoAdvance(tempo, tempoRate));
}

void TimerPlayer::RunTrackStep() {
    tracksRanSinceApply_ = true;
    const int countBefore = trackCount;
    // The steps skipped since the last run, every one of which counted each wait down.
    const uint32_t skipped = skippedSteps_;
    skippedSteps_ = 0;
    // A track waiting w steps runs again in the w-th step from now; one without a wait (stopped
    // before its next command) in the next. No track's commands change another's wait.
    uint32_t nextRun = UINT32_MAX;
    // The count is re-read on every pass: tracks opened in this step also run in it.
    for (int i = 0; i < trackCount; ++i) {
        TimerTrack& track = tracks[i];
        if (track.modeFlags & TimerTrack::kEnded) {
            // What Run does with a track that has ended.
            track.updateFlags |= TimerTrack::kUpdateRan;
            continue;
        }
        if (i < countBefore)
            track.wait -= skipped;
        if (track.wait > 1) {
            // What Run does with a track that still waits after this step.
            track.updateFlags |= TimerTrack::kUpdateRan;
            --track.wait;
            nextRun = std::min(nextRun, track.wait);
            continue;
        }
        if (silenceMode || !track.RunWaitingNote()) {
            track.Run();
            if (HasStuckTrack())
                return;
        }
        if (track.loopMarker) {
            eventLogs[i].Append(elapsed, TrackEvent::kLoop);
            track.loopMarker = false;
            loopStateChanged_ = true;
        }
        if (track.endMarker) {
            eventLogs[i].Append(elapsed, TrackEvent::kEnd);
            track.endMarker = false;
            loopStateChanged_ = true;
        }
        if (!(track.modeFlags & TimerTrack::kEnded))
            nextRun = std::min(nextRun, std::max<uint32_t>(track.wait, 1));
    }
    if (trackCount != countBefore)
        loopStateChanged_ = true;
    idleSteps_ = nextRun == UINT32_MAX ? UINT32_MAX : nextRun - 1;
}

TimingResult TimerPlayer::AnalyseLoops() const {
    int looped = 0, ended = 0;
    double latest = -1.0;
    int latestKind = TrackEvent::kLoop;
    for (int i = 0; i < trackCount; ++i) {
        const TrackEventLog& log = eventLogs[i];
        if (log.count == 0)
            continue;
        const TrackEvent& last = log.last;
        if (last.kind == TrackEvent::kLoop && log.count >= loops)
            ++looped;
        else if (last.kind == TrackEvent::kEnd)
            ++ended;
        if (last.time > latest) {
            latest = last.time;
            latestKind = last.kind;
        }
    }
    if (looped == trackCount)
        return {latest, 0};
    if (ended == trackCount)
        return {latest, 1};
    if (looped + ended == trackCount)
        return {latest, latestKind};
    return {-1.0, 0};
}

void TimerPlayer::RecordLoopMoments() {
    // Every track has looped k times, or ended, when the fewest loops of a track whose last
    // event is a loop is k; the k-th loop is then complete at the latest last event, as
    // AnalyseLoops would find it with k loops wanted.
    uint32_t completed = UINT32_MAX;
    double latest = -1.0;
    for (int i = 0; i < trackCount; ++i) {
        const TrackEventLog& log = eventLogs[i];
        if (log.count == 0)
            return;
        if (log.last.kind == TrackEvent::kLoop)
            completed = std::min(completed, log.count);
        latest = std::max(latest, log.last.time);
    }
    if (completed == UINT32_MAX)
        return;  // every track has ended
    while (loopMoments.size() < std::min(completed, loops))
        loopMoments.push_back(latest);
}

void TimerPlayer::CountSilence(int32_t left, int32_t right) {
    // Clamping the mix to 16 bits would change no sum to or from 0, so it is left out here.
    if (left == 0 && right == 0)
        silentTime += timing::kTickSeconds;
    else if (silentTime > 0.0)
        silentTime = 0.0;
}

bool TimerPlayer::RunQuietTicks() {
    if (!silenceMode) {
        if (commandTickNext_) {
            commandTickNext_ = false;
            return false;
        }
        const uint32_t advance = timing::tempoAdvance(tempo, tempoRate);
        if (advance <= timing::kStepCost && tempoCounter <= 2 * timing::kStepCost)
            commandTickNext_ = RunQuietLoopTicks();
        else
            commandTickNext_ = RunQuietTicks<false>();
        return commandTickNext_;
    }
    if (channelsInUse != 0 || tracksRanSinceApply_)
        return false;
    return RunQuietTicks<true>();
}

bool TimerPlayer::RunQuietLoopTicks() {
    // Up to tempo 240 the counter stays at most 480, and a tick takes at most one step.
    constexpr uint32_t kTicksAtOnce = 1024;
    const uint32_t advance = timing::tempoAdvance(tempo, tempoRate);
    const double limit = timeLimit;
    bool ran = false;
    for (;;) {
        // The counter and the steps of the quiet ticks to come, then their clock, which alone
        // can end them early: at the tick that passes the time limit.
        const uint32_t counterBefore = tempoCounter, idleBefore = idleSteps_;
        uint32_t counter = counterBefore, idle = idleBefore, quiet = 0;
        if (advance > 0 && counter > advance && counter <= timing::kStepCost + advance) {
            // The counter stays in this window: after t ticks and s steps it is counter +
            // t * advance - 240 * s, and the n-th step from now comes in tick
            // (240 * n - counter) / advance.
            const uint64_t due = uint64_t{timing::kStepCost} * (uint64_t{idle} + 1);
            uint64_t ticks = due < counter ? 0 : (due - counter) / advance + 1;
            uint32_t steps = idle;
            if (ticks > kTicksAtOnce) {
                ticks = kTicksAtOnce;
                const int64_t beyond =
                    int64_t{counter} + int64_t{kTicksAtOnce - 1} * advance - timing::kStepCost;
                steps = beyond <= 0 ? 0
                                    : static_cast<uint32_t>((beyond + timing::kStepCost - 1) /
                                                            timing::kStepCost);
            }
            quiet = static_cast<uint32_t>(ticks);
            idle -= steps;
            counter = counter + quiet * advance - steps * timing::kStepCost;
        } else {
            for (; quiet < kTicksAtOnce; ++quiet) {
                const uint32_t step = timing::stepsInSlowTick(counter);
                if (step > idle)
                    break;
                idle -= step;
                counter = counter - step * timing::kStepCost + advance;
            }
        }
        if (quiet == 0)
            return ran;
        // The caller looked at the running flag before the first tick.
        const bool stillRunning = IsRunningAfter(quiet);
        if (ran && !stillRunning)
            return true;
        double clock = elapsed;
        uint32_t ticks = 0;
        if (clock + (quiet + 2) * timing::kTickSeconds < limit) {
            // Far enough from the time limit that no tick can pass it: the same additions,
            // without a comparison after each.
            for (; ticks + 4 <= quiet; ticks += 4) {
                clock += timing::kTickSeconds;
                clock += timing::kTickSeconds;
                clock += timing::kTickSeconds;
                clock += timing::kTickSeconds;
            }
            for (; ticks < quiet; ++ticks)
                clock += timing::kTickSeconds;
        }
        while (ticks < quiet) {
            clock += timing::kTickSeconds;
            ++ticks;
            if (clock > limit)
                break;
        }
        if (ticks < quiet) {
            counter = counterBefore;
            idle = idleBefore;
            for (uint32_t t = 0; t < ticks; ++t) {
                const uint32_t step = timing::stepsInSlowTick(counter);
                idle -= step;
                counter = counter - step * timing::kStepCost + advance;
            }
        }
        elapsed = clock;
        skippedSteps_ += idleBefore - idle;
        idleSteps_ = idle;
        tempoCounter = static_cast<uint16_t>(counter);
        ran = true;
        if (ticks < quiet || quiet < kTicksAtOnce)
            return true;
    }
}

template <bool kSilence>
bool TimerPlayer::RunQuietTicks() {
    // The clock in locals: each tick is a few additions.
    double clock = elapsed;
    double silence = silentTime;
    uint32_t counter = tempoCounter;
    uint32_t idle = idleSteps_;
    uint32_t skipped = skippedSteps_;
    bool stepped = steppedSinceApply_;
    const uint32_t advance = timing::tempoAdvance(tempo, tempoRate);
    const double limit = timeLimit;
    // Up to tempo 240 the counter stays at most 480 once it is, and a tick takes at most one
    // step: no division.
    const bool oneStepAtMost = advance <= timing::kStepCost && counter <= 2 * timing::kStepCost;
    // The ticks counted as IsRunning counts them, up to the one that needs a look at the run's
    // bounds: that tick is left to the caller, whose look at the flag comes first, so that no
    // call stays in this loop.
    const uint32_t unlooked = UnitsBeforeLook();
    uint32_t counted = 0;
    bool ran = false;
    for (;;) {
        const uint32_t steps =
            oneStepAtMost ? timing::stepsInSlowTick(counter) : timing::stepsInTick(counter);
        if (steps > idle)
            break;  // a track runs in this tick
        // The caller checked the running flag before the first tick.
        if (ran) {
            if (counted == unlooked)
                break;
            ++counted;
            if (!running.load(std::memory_order_relaxed))
                break;
        }
        if constexpr (kSilence) {
            // The mix of no channel is silent; the step flag is the one of this tick alone.
            silence += timing::kTickSeconds;
            stepped = false;
        }
        idle -= steps;
        skipped += steps;
        stepped = stepped || steps > 0;
        clock += timing::kTickSeconds;
        counter = timing::counterAfterTick(counter, steps, advance);
        ran = true;
        if ((kSilence && silence >= timing::kSilenceSeconds) || clock > limit)
            break;
    }
    CountUnitsBeforeLook(counted);
    elapsed = clock;
    silentTime = silence;
    tempoCounter = static_cast<uint16_t>(counter);
    idleSteps_ = idle;
    skippedSteps_ = skipped;
    steppedSinceApply_ = stepped;
    return ran;
}

// Channels are copied as bytes to play a block again.
static_assert(std::is_trivially_copyable_v<TimerChannel>);

bool TimerPlayer::RunChannelBlock() {
    if (channelsInUse == 0)
        return false;
    constexpr int kMaxTicks = 64;
    std::array<uint32_t, kMaxTicks> steps;
    int quiet = 0;
    bool commandTick = false;
    const uint32_t advance = timing::tempoAdvance(tempo, tempoRate);
    {
        uint32_t counter = tempoCounter;
        uint32_t idle = idleSteps_;
        while (quiet < kMaxTicks) {
            const uint32_t taken = timing::stepsInTick(counter);
            if (taken > idle) {
                commandTick = true;
                break;
            }
            steps[quiet++] = taken;
            idle -= taken;
            counter = timing::counterAfterTick(counter, taken, advance);
        }
    }
    // A tick mixes before its steps run, so the mix of the tick whose step runs commands
    // belongs to the block too; that tick then ends it with a full Tick.
    const int count = commandTick ? quiet + 1 : quiet;
    if (quiet == 0)
        return false;

    // Each tick's mix sees the steps of the tick before it; only the first can see commands.
    std::array<bool, kMaxTicks> steppedBefore;
    steppedBefore[0] = steppedSinceApply_;
    for (int t = 1; t < count; ++t)
        steppedBefore[t] = steps[t - 1] > 0;
    const bool changed = tracksRanSinceApply_;
    tracksRanSinceApply_ = false;
    std::array<int32_t, kMaxTicks> left, right;
    // When the block's last tick sounds, the silence count after it is 0 whatever the ticks
    // before it gave, so only that tick is mixed, as long as neither the silence limit nor the
    // time limit can end the run within the block. A silent last tick plays the block again,
    // mixing every tick.
    const double blockSeconds = (count + 1) * timing::kTickSeconds;
    const bool lastMixOnly = count > 1 && lastMixSounded_ &&
                             silentTime + blockSeconds < timing::kSilenceSeconds &&
                             elapsed + blockSeconds < timeLimit;
    if (lastMixOnly) {
        std::memcpy(channelsBefore_.data(), channels.data(), sizeof(channels));
        const uint32_t inUseBefore = channelsInUse;
        MixChannels(count - 1, count, changed, steppedBefore.data(), left.data(), right.data());
        if (left[count - 1] == 0 && right[count - 1] == 0) {
            std::memcpy(channels.data(), channelsBefore_.data(), sizeof(channels));
            channelsInUse = inUseBefore;
            MixChannels(0, count, changed, steppedBefore.data(), left.data(), right.data());
            lastMixSounded_ = false;
        }
    } else {
        MixChannels(0, count, changed, steppedBefore.data(), left.data(), right.data());
        lastMixSounded_ = left[count - 1] != 0 || right[count - 1] != 0;
    }
    const bool mixedAll = !lastMixOnly || !lastMixSounded_;
    if (changed)
        ClearTrackChanges();

    // The ticks one by one: the silence count, the clock and the steps, and the run's checks.
    uint32_t counter = tempoCounter;
    for (int t = 0; t < count; ++t) {
        if (t > 0 && !IsRunning())
            break;
        if (mixedAll || t == count - 1)
            CountSilence(left[t], right[t]);
        if (t == quiet) {
            // The command tick, as after PlaybackStep.
            tempoCounter = static_cast<uint16_t>(counter);
            steppedSinceApply_ = false;
            Tick();
            return true;
        }
        idleSteps_ -= steps[t];
        skippedSteps_ += steps[t];
        steppedSinceApply_ = steps[t] > 0;
        elapsed += timing::kTickSeconds;
        counter = timing::counterAfterTick(counter, steps[t], advance);
        if (silentTime >= timing::kSilenceSeconds || elapsed > timeLimit)
            break;
    }
    tempoCounter = static_cast<uint16_t>(counter);
    return true;
}

void TimerPlayer::MixChannels(int mixFrom, int count, bool changed, const bool* steppedBefore,
                              int32_t* left, int32_t* right) {
    std::fill_n(left, count, 0);
    std::fill_n(right, count, 0);
    const uint32_t firstRanFlag = steppedBefore[0] ? TimerTrack::kUpdateRan : 0;
    for (uint32_t inUse = channelsInUse; inUse != 0; inUse &= inUse - 1) {
        const int number = std::countr_zero(inUse);
        TimerChannel& channel = channels[number];
        if (channel.state == TimerChannel::kIdle && channel.owner == timing::kNoTrack) {
            channelsInUse &= ~(1u << number);
            continue;
        }
        int t = 0;
        // An owner whose commands changed nothing but that it stepped leaves the first tick
        // like the others: its steps count down as in them.
        const uint32_t ownerFlags =
            changed && channel.owner != timing::kNoTrack
                ? tracks[channel.owner & (timing::kTrackSlots - 1)].updateFlags
                : 0;
        if ((ownerFlags & ~TimerTrack::kUpdateRan) != 0 || (ownerFlags != 0 && !steppedBefore[0])) {
            // The first tick as PlaybackStep has it, with the commands' changes.
            if (channel.state != TimerChannel::kIdle)
                channel.Mix(left[0], right[0]);
            ApplyTrackChanges(channel, firstRanFlag);
            channel.Update();
            t = 1;
        } else if (mixFrom == count - 1 &&
                   channel.RunShortRelease(left[mixFrom], right[mixFrom], count)) {
            continue;
        }
        // A note that goes into release during the block finishes it on the short path.
        while ((t = channel.RunRelease(left, right, t, count, mixFrom)) < count) {
            const int reached = channel.RunNote(left, right, t, count, steppedBefore, mixFrom);
            if (reached != t) {
                t = reached;
                continue;
            }
            if (channel.state != TimerChannel::kIdle)
                channel.Mix(left[t], right[t]);
            else if (channel.owner == timing::kNoTrack)
                break;  // nothing more happens to it in these ticks
            if (steppedBefore[t] && channel.owner != timing::kNoTrack)
                countOwnerStep(channel);
            channel.Update();
            ++t;
        }
    }
}

void TimerPlayer::Run() {
    result = {0.0, 0};
    failure = nullptr;
    loopMoments.clear();
    bool done = false;
    commandTickNext_ = false;
    try {
        for (;;) {
            if (!IsRunning()) {
                result = {-1.0, 0};
                return;
            }
            if (RunQuietTicks() || (silenceMode && RunChannelBlock())) {
                // A channel block may end with a tick whose step ran the tracks.
                if (HasStuckTrack())
                    break;
            } else {
                if (silenceMode)
                    PlaybackStep();
                Tick();
                if (HasStuckTrack())
                    break;
                if (!silenceMode && loopStateChanged_) {
                    // The analysis reads only the event logs and the track count.
                    loopStateChanged_ = false;
                    RecordLoopMoments();
                    result = AnalyseLoops();
                    if (static_cast<int>(result.seconds) != -1) {
                        done = true;
                        break;
                    }
                }
            }
            if (silenceMode && silentTime >= timing::kSilenceSeconds) {
                result = {std::max(elapsed - silentTime, 0.0), 1};
                done = true;
                break;
            }
            if (elapsed > timeLimit)
                break;
        }
    } catch (...) {
        // A read past the end of the sequence or a failed allocation: no time, and the caller
        // tells which. The flag is cleared as on a normal end, so that nobody waits for a run
        // that is over.
        failure = std::current_exception();
        done = false;
    }
    running.store(false, std::memory_order_release);
    if (!done)
        result = {-1.0, 0};
}

void TimerPlayer::ApplyTrackChanges(TimerChannel& channel, uint32_t ranFlag) {
    if (channel.owner == timing::kNoTrack)
        return;
    const TimerTrack& track = tracks[channel.owner & (timing::kTrackSlots - 1)];
    const uint32_t flags = track.updateFlags | ranFlag;
    if (flags & TimerTrack::kUpdateRan)
        countOwnerStep(channel);
    if ((flags & ~TimerTrack::kUpdateRan) == 0)
        return;
    if (flags & TimerTrack::kUpdateVolume) {
        TakeTrackVolume(channel, track);
        channel.pending |= TimerChannel::kPendingVolume;
    }
    if (flags & TimerTrack::kUpdatePan) {
        channel.trackPan = track.pan;
        channel.pending |= TimerChannel::kPendingPan;
    }
    if (flags & TimerTrack::kUpdatePitch) {
        TakeTrackPitch(channel, track);
        channel.pending |= TimerChannel::kPendingTimer;
    }
    if (flags & TimerTrack::kUpdateModulation) {
        uint8_t oldType = channel.modulationType;
        TakeTrackModulation(channel, track);
        if (channel.modulationType != oldType)
            channel.pending |= modulationTarget(oldType) | modulationTarget(channel.modulationType);
    }
}

void TimerPlayer::ClearTrackChanges() {
    // Only live slots ever get flags.
    for (int i = 0; i < trackCount; ++i)
        tracks[i].updateFlags = 0;
}

void TimerPlayer::ApplyTrackChanges() {
    const uint32_t ranFlag = steppedSinceApply_ ? TimerTrack::kUpdateRan : 0;
    steppedSinceApply_ = tracksRanSinceApply_ = false;
    for (uint32_t inUse = channelsInUse; inUse != 0; inUse &= inUse - 1)
        ApplyTrackChanges(channels[std::countr_zero(inUse)], ranFlag);
    ClearTrackChanges();
}

void TimerPlayer::PlaybackStep() {
    // Each channel's output, track changes and update depend on that channel and its track
    // alone, so one pass does all three for a channel before going on to the next; the mix
    // still takes every channel as it stood after the previous tick.
    int32_t left = 0, right = 0;
    // Without a step nothing counts down, and without commands no track has changes.
    const bool stepped = steppedSinceApply_;
    const bool changed = tracksRanSinceApply_;
    const uint32_t ranFlag = stepped ? TimerTrack::kUpdateRan : 0;
    steppedSinceApply_ = tracksRanSinceApply_ = false;
    for (uint32_t inUse = channelsInUse; inUse != 0; inUse &= inUse - 1) {
        const int number = std::countr_zero(inUse);
        TimerChannel& channel = channels[number];
        if (channel.state != TimerChannel::kIdle) {
            channel.Mix(left, right);
        } else if (channel.owner == timing::kNoTrack) {
            channelsInUse &= ~(1u << number);
            continue;
        }
        if ((stepped || changed) && channel.owner != timing::kNoTrack) {
            if (tracks[channel.owner & (timing::kTrackSlots - 1)].updateFlags != 0)
                ApplyTrackChanges(channel, ranFlag);
            else if (stepped)
                countOwnerStep(channel);
        }
        channel.Update();
    }
    if (changed)
        ClearTrackChanges();
    CountSilence(left, right);
}
