// The player clock, loop analysis, the worker's run loop, channel allocation and the mixer.
#include "timing/TimerPlayer.h"

#include <algorithm>

#include "sdat/SSEQ.h"

namespace {

// Order in which each kind of note looks for a channel.
constexpr std::array<uint8_t, 16> kPcmChannelOrder = {4, 5, 6,  7,  2,  0,  3,  1,
                                                      8, 9, 10, 11, 14, 12, 15, 13};
constexpr std::array<uint8_t, 6> kSquareChannelOrder = {8, 9, 10, 11, 12, 13};
constexpr std::array<uint8_t, 2> kNoiseChannelOrder = {14, 15};

// Pending bit of the value that a modulation type changes.
uint32_t modulationTarget(uint8_t type) {
    if (type == 0)
        return TimerChannel::kPendingTimer;
    if (type == 2)
        return TimerChannel::kPendingPan;
    return TimerChannel::kPendingVolume;
}

}  // namespace

TimerPlayer::TimerPlayer() {
    variables.fill(timing::kInitialVariableValue);
    for (int i = 0; i < timing::kChannelCount; ++i) {
        channels[i].number = static_cast<uint8_t>(i);
        channels[i].player = this;
    }
}

TimerPlayer::~TimerPlayer() {
    if (worker.joinable()) {
        running.store(false, std::memory_order_release);
        worker.join();
    }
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
        // The count is re-read on every pass: tracks opened in this step also run in it.
        for (int i = 0; i < trackCount; ++i) {
            TimerTrack& track = tracks[i];
            track.Run();
            if (track.loopMarker) {
                eventLogs[i].Append(elapsed, TrackEvent::kLoop);
                track.loopMarker = false;
            }
            if (track.endMarker) {
                eventLogs[i].Append(elapsed, TrackEvent::kEnd);
                track.endMarker = false;
            }
        }
    }
    elapsed += timing::kTickSeconds;
    tempoCounter = static_cast<uint16_t>(tempoCounter + ((uint32_t{tempo} * tempoRate) >> 8));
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

void TimerPlayer::Run() {
    result = {0.0, 0};
    bool done = false;
    try {
        for (;;) {
            if (!IsRunning()) {
                result = {-1.0, 0};
                return;
            }
            if (silenceMode)
                PlaybackStep();
            Tick();
            if (silenceMode) {
                if (silentTime >= timing::kSilenceSeconds) {
                    result = {std::max(elapsed - silentTime, 0.0), 1};
                    done = true;
                    break;
                }
            } else {
                result = AnalyseLoops();
                if (static_cast<int>(result.seconds) != -1) {
                    done = true;
                    break;
                }
            }
            if (elapsed > timeLimit)
                break;
        }
    } catch (...) {
        // A read past the end of the sequence or a failed allocation: no time. The flag is
        // cleared as on a normal end, so that nobody waits for a run that is over.
        done = false;
    }
    running.store(false, std::memory_order_release);
    if (!done)
        result = {-1.0, 0};
}

int TimerPlayer::AllocateChannel(ChannelKind kind, uint8_t trackPriority) {
    const uint8_t* order = kPcmChannelOrder.data();
    size_t count = kPcmChannelOrder.size();
    if (kind == ChannelKind::Square) {
        order = kSquareChannelOrder.data();
        count = kSquareChannelOrder.size();
    } else if (kind == ChannelKind::Noise) {
        order = kNoiseChannelOrder.data();
        count = kNoiseChannelOrder.size();
    }
    TimerChannel* best = &channels[order[0]];
    for (size_t i = 1; i < count; ++i) {
        TimerChannel& candidate = channels[order[i]];
        if (candidate.priority < best->priority ||
            (candidate.priority == best->priority && candidate.loudness < best->loudness))
            best = &candidate;
    }
    if (best->priority > trackPriority)
        return -1;
    best->noteLength = -1;
    best->loudness = timing::kAllocatedLoudness;
    return best->number;
}

void TimerPlayer::ApplyTrackChanges() {
    for (TimerChannel& channel : channels) {
        if (channel.owner == timing::kNoTrack)
            continue;
        const TimerTrack& track = tracks[channel.owner & (timing::kTrackSlots - 1)];
        uint32_t flags = track.updateFlags;
        if (flags == 0)
            continue;
        if ((flags & TimerTrack::kUpdateRan) && channel.state > TimerChannel::kStart) {
            if (channel.state < TimerChannel::kRelease) {
                // Counted in unsigned arithmetic: a note without length only counts down.
                channel.noteLength =
                    static_cast<int32_t>(static_cast<uint32_t>(channel.noteLength) - 1);
                if (channel.noteLength == 0) {
                    channel.noteLength = -1;
                    channel.priority = timing::kReleasePriority;
                    channel.state = TimerChannel::kRelease;
                }
            }
            if (channel.manualSweep && channel.sweepCounter < channel.sweepLength)
                ++channel.sweepCounter;
        }
        if (flags & TimerTrack::kUpdateVolume) {
            channel.SetTrackVolume(track);
            channel.pending |= TimerChannel::kPendingVolume;
        }
        if (flags & TimerTrack::kUpdatePan) {
            channel.trackPan = track.pan;
            channel.pending |= TimerChannel::kPendingPan;
        }
        if (flags & TimerTrack::kUpdatePitch) {
            channel.SetPitch(track);
            channel.pending |= TimerChannel::kPendingTimer;
        }
        if (flags & TimerTrack::kUpdateModulation) {
            uint8_t oldType = channel.modulationType;
            channel.CopyModulation(track);
            if (channel.modulationType != oldType)
                channel.pending |=
                    modulationTarget(oldType) | modulationTarget(channel.modulationType);
        }
    }
    for (TimerTrack& track : tracks)
        track.updateFlags = 0;
}

void TimerPlayer::PlaybackStep() {
    int32_t left = 0, right = 0;
    for (TimerChannel& channel : channels) {
        if (channel.state == TimerChannel::kIdle)
            continue;
        int32_t sample = channel.GetSample();
        channel.Advance();
        int shift = channel.divider == 3 ? 4 : channel.divider;
        int32_t value = channel.volume == 127 ? sample : (channel.volume * sample) >> 7;
        value >>= shift;
        int32_t leftPan = 127 - channel.pan;
        left += leftPan == 127 ? value : (leftPan * value) >> 7;
        right += channel.pan == 127 ? value : (channel.pan * value) >> 7;
    }
    left = std::clamp(left, -32768, 32767);
    right = std::clamp(right, -32768, 32767);
    if (left == 0 && right == 0)
        silentTime += timing::kTickSeconds;
    else if (silentTime > 0.0)
        silentTime = 0.0;
    ApplyTrackChanges();
    for (TimerChannel& channel : channels)
        channel.Update();
}
