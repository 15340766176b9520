// The player's side of the tracks' commands: opened tracks, master volume, and notes started
// on the channels with the bank's instruments, tied and released.
#include <cstdlib>

#include "sdat/SBNK.h"
#include "sdat/SWAR.h"
#include "timing/TimerPlayer.h"

namespace {

// Order in which each kind of note looks for a channel.
constexpr std::array<uint8_t, 16> kPcmChannelOrder = {4, 5, 6,  7,  2,  0,  3,  1,
                                                      8, 9, 10, 11, 14, 12, 15, 13};
// These channels also sit in the second half of kPcmChannelOrder, as do the two noise channels, so
// a PCM note competes for them too, but at equal priority and loudness it prefers channels 0 to 7.
constexpr std::array<uint8_t, 6> kSquareChannelOrder = {8, 9, 10, 11, 12, 13};
constexpr std::array<uint8_t, 2> kNoiseChannelOrder = {14, 15};

}  // namespace

// Slots are handed out in rising order and none is given back here. Once all are taken, further
// requests are ignored without an error.
void TimerPlayer::OpenTrack(const SequenceCursor& reader, uint32_t offset) {
    if (trackCount >= timing::kTrackSlots)
        return;
    const uint8_t slot = trackCount;
    tracks[slot].Init(slot, this, reader, offset);
    ++trackCount;
}

void TimerPlayer::SetMasterVolume(uint8_t value) {
    masterVolume = squaredVolumeDb(value);
    // Notes already sounding learn of the new volume through this flag; a note started later reads
    // masterVolume directly in TakeTrackVolume.
    for (int i = 0; i < trackCount; ++i)
        tracks[i].updateFlags |= TimerTrack::kUpdateVolume;
}

// Finds the channel with the lowest priority, and among equals the one with the lowest loudness.
// Both comparisons are strict, so on a full tie the channel listed earlier in the order stays. The
// channel may still be sounding: the caller then overwrites its note.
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
    // The best candidate has the lowest priority of its kind, so if it outranks the track, all
    // others do too. Equal priority is enough to take a channel: a track at 64 takes one at 64, a
    // track at 63 does not.
    if (best->priority > trackPriority)
        return -1;
    best->noteLength = -1;
    best->loudness = timing::kAllocatedLoudness;
    return best->number;
}

void TimerPlayer::SetSweep(TimerChannel& channel, const TimerTrack& track, int key,
                           int32_t noteLength) {
    channel.manualSweep = false;
    channel.sweepPitch = track.sweepPitch;
    channel.sweepCounter = 0;
    if (!(track.modeFlags & TimerTrack::kPortamento)) {
        channel.sweepLength = 0;
        return;
    }
    // One key is 64 pitch units, and the offset leads back to the previous key: from key 60 to key
    // 64 it adds -256 to the track's own sweep.
    channel.sweepPitch = static_cast<int16_t>(channel.sweepPitch + (track.lastKey - key) * 64);
    // Without a portamento time the sweep spans the note itself. A length of -1 becomes the
    // largest unsigned value here.
    if (track.portamentoTime == 0) {
        channel.manualSweep = true;
        channel.sweepLength = static_cast<uint32_t>(noteLength);
    } else {
        // The length grows with the distance and the square of the time: a sweep of -256 with time
        // 16 gives 256 * 16 * 16 >> 11 = 32.
        int64_t time = track.portamentoTime;
        channel.sweepLength =
            static_cast<uint32_t>((std::abs(int64_t{channel.sweepPitch}) * time * time) >> 11);
    }
}

// Picks the instrument's region for the key, claims a channel of the matching kind, then fills it
// from region and track. Returns the channel number or -1. Every check of bank and wave data comes
// before AllocateChannel, so a refused note changes neither a channel nor lastKey.
int TimerPlayer::NoteOn(TimerTrack& track, int key, int velocity, int32_t length) {
    if (bank == nullptr || track.program >= bank->instruments.size())
        return -1;
    const SBNKInstrument& instrument = bank->instruments[track.program];
    const std::vector<SBNKInstrumentRange>& ranges = instrument.ranges;
    const SBNKInstrumentRange* region = nullptr;
    int type;
    if (instrument.record == SBNKInstrument::kDrumSet) {
        if (ranges.empty() || key < ranges.front().lowNote || key > ranges.back().highNote)
            return -1;
        // A drum set has one range per key, counted from the first low note: with a first low note
        // of 36, key 38 uses range 2. The size check is still needed, because the last high note
        // may reach beyond the number of ranges.
        size_t regionIndex = static_cast<size_t>(key - ranges.front().lowNote);
        if (regionIndex >= ranges.size())
            return -1;
        region = &ranges[regionIndex];
        type = region->record;
    } else if (instrument.record == SBNKInstrument::kKeySplit) {
        // The first range whose high note reaches the key wins, which relies on ascending high
        // notes: with 47, 59 and 127, key 50 gets the second. Low notes are not consulted.
        for (const SBNKInstrumentRange& candidate : ranges) {
            if (candidate.highNote >= key) {
                region = &candidate;
                break;
            }
        }
        if (region == nullptr)
            return -1;
        type = region->record;
    } else {
        if (ranges.empty())
            return -1;
        region = &ranges.front();
        type = instrument.record;
    }

    int channelNumber;
    if (type == 1) {  // PCM: the wave must exist and hold decoded samples
        if (region->swar > 3)
            return -1;
        const SWAR* archive = waveArchives[region->swar];
        if (archive == nullptr)
            return -1;
        auto found = archive->swavs.find(region->swav);
        if (found == archive->swavs.end() || found->second.waveType > SWAV::kAdpcm)
            return -1;
        const SWAV& wave = found->second;
        channelNumber = AllocateChannel(ChannelKind::Pcm, track.priority);
        if (channelNumber < 0)
            return -1;
        TimerChannel& channel = channels[channelNumber];
        channel.SetControlWord(TimerChannel::ControlWord(
            wave.waveType, wave.loop ? TimerChannel::kRepeatLoop : TimerChannel::kRepeatOneShot,
            0));
        // The channel keeps a pointer into the archive's map, so the archive must stay loaded and
        // this entry in place while the channel can use it.
        channel.wave = &wave;
        channel.baseTimer = wave.time;
        channel.loopStart = wave.loopStartSamples;
        channel.loopLength = wave.loopLengthSamples;
        channel.position = timing::kPcmStartPosition;
        channel.baseKey = region->noteNumber;
    } else if (type == 2 || type == 3) {  // square wave or noise
        bool square = type == 2;
        channelNumber =
            AllocateChannel(square ? ChannelKind::Square : ChannelKind::Noise, track.priority);
        if (channelNumber < 0)
            return -1;
        TimerChannel& channel = channels[channelNumber];
        // For a square wave region->swav is not a wave index: its low three bits go into the
        // control word, so 10 gives 2.
        channel.SetControlWord(TimerChannel::ControlWord(
            TimerChannel::kFormatPsg, 0, square ? static_cast<uint8_t>(region->swav & 7) : 0));
        channel.baseTimer = timing::kPsgBaseTimer;
        channel.noiseRegister = timing::kNoiseRegisterStart;
        channel.position = timing::kPsgStartPosition;
        channel.baseKey = timing::kPsgBaseKey;
    } else {
        // Empty, or a sound type this player cannot produce.
        return -1;
    }

    TimerChannel& channel = channels[channelNumber];
    channelsInUse |= 1u << channelNumber;
    channel.state = TimerChannel::kStart;
    channel.owner = track.index;
    channel.pending = 0;
    channel.priority = track.priority;
    channel.key = static_cast<uint8_t>(key);
    channel.velocityVolume = squaredVolumeDb(static_cast<uint32_t>(velocity));
    channel.increment = 0.0;
    channel.instrumentPan = static_cast<int8_t>(region->pan - 64);
    channel.modulationDelayCounter = 0;
    channel.modulationPhase = 0;
    channel.noteLength = length;

    // Each envelope stage is overridden separately: a track value other than
    // kUseInstrumentEnvelope replaces that of the region. Sustain is a level and is stored
    // unconverted, unlike the rates.
    channel.attack = attackRate(
        track.attack != timing::kUseInstrumentEnvelope ? track.attack : region->attackRate);
    channel.decay = convertRate(track.decay != timing::kUseInstrumentEnvelope ? track.decay
                                                                              : region->decayRate);
    channel.sustain =
        track.sustain != timing::kUseInstrumentEnvelope ? track.sustain : region->sustainLevel;
    channel.release = convertRate(
        track.release != timing::kUseInstrumentEnvelope ? track.release : region->releaseRate);

    // A new note takes the track's current values at once instead of waiting for the next
    // ApplyTrackChanges.
    TakeTrackVolume(channel, track);
    TakeTrackPitch(channel, track);
    channel.trackPan = track.pan;
    TakeTrackModulation(channel, track);
    // Must run before lastKey is updated; otherwise the portamento distance would be zero.
    SetSweep(channel, track, key, length);
    track.lastKey = static_cast<uint8_t>(key);
    return channelNumber;
}

// Changes the key and velocity of the track's sounding note without restarting it: state, wave,
// envelope and pan stay, so a program change since the note began has no effect on it.
void TimerPlayer::NoteOnTie(TimerTrack& track, int key, int velocity) {
    TimerChannel* tied = nullptr;
    for (TimerChannel& channel : channels) {
        // A channel in release does not count, so a tie after a released note starts a new one,
        // with length -1.
        if (channel.state != TimerChannel::kIdle && channel.owner == track.index &&
            channel.state != TimerChannel::kRelease) {
            tied = &channel;
            break;
        }
    }
    if (tied == nullptr) {
        NoteOn(track, key, velocity, -1);
        return;
    }
    TimerChannel& channel = *tied;
    channel.pending = 0;
    channel.priority = track.priority;
    channel.key = static_cast<uint8_t>(key);
    channel.velocityVolume = squaredVolumeDb(static_cast<uint32_t>(velocity));
    channel.modulationDelayCounter = 0;
    channel.modulationPhase = 0;
    TakeTrackVolume(channel, track);
    TakeTrackPitch(channel, track);
    TakeTrackModulation(channel, track);
    SetSweep(channel, track, key, channel.noteLength);
    track.lastKey = static_cast<uint8_t>(key);
    channel.pending |= TimerChannel::kPendingTimer;
}

// Lets the notes fade instead of cutting them off: the owner and the channelsInUse bit stay, while
// the new priority is what later allocations compare. Channels already in release are left alone.
void TimerPlayer::ReleaseChannels(const TimerTrack& track) {
    for (TimerChannel& channel : channels) {
        if (channel.state != TimerChannel::kIdle && channel.owner == track.index &&
            channel.state != TimerChannel::kRelease) {
            channel.noteLength = -1;
            channel.priority = timing::kReleasePriority;
            channel.state = TimerChannel::kRelease;
        }
    }
}
