// TimerChannel: one of the 16 simulated sound channels that play a sequence's notes while the
// player looks for the end of the sound: envelope, modulation, sweep, timer and mixer volume.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "timing/TimingConstants.h"
#include "timing/TimingTables.h"

struct SWAV;
class TimerPlayer;
class TimerTrack;

// Pitch p (1/64 semitones) applied to a hardware timer; higher pitches give smaller timers.
// The result lies in 16..65535.
uint16_t adjustTimer(uint16_t timer, int32_t pitch);
// Decay or release value 0..255 -> amplitude step per tick.
uint16_t convertRate(int value);
// Attack value 0..255 -> multiplier per attack step.
uint8_t attackRate(int value);

class TimerChannel {
  public:
    // Channel states.
    enum State : uint8_t {
        kIdle = 0,
        kStart = 1,
        kAttack = 2,
        kDecay = 3,
        kSustain = 4,
        kRelease = 5
    };
    // Bits of pending.
    static constexpr uint32_t kPendingVolume = 1, kPendingPan = 2, kPendingTimer = 4;
    // Values of the format field.
    static constexpr uint8_t kFormatPsg = 3;
    // Values of the repeat-mode field.
    static constexpr uint8_t kRepeatLoop = 1, kRepeatOneShot = 2;

    // Control word layout.
    static constexpr uint32_t kVolumeMask = 0x7F;
    static constexpr int kDividerShift = 8, kPanShift = 16, kDutyShift = 24, kRepeatShift = 27,
                         kFormatShift = 29, kStartedShift = 31;
    static uint32_t controlWord(uint8_t format, uint8_t repeatMode, uint8_t duty) {
        return (1u << kStartedShift) | (uint32_t{format} << kFormatShift) |
               (uint32_t{repeatMode} << kRepeatShift) | (uint32_t{duty} << kDutyShift);
    }

    // Writes the control word and refreshes its seven copies.
    void SetControlWord(uint32_t word);
    // Makes the channel idle; the control word keeps its value.
    void Kill();
    // Values taken from the owning track: volume from the player's sequence and master volume
    // and the track's volume and expression; pitch from key, base key and bend; modulation.
    void SetTrackVolume(const TimerTrack& track);
    void SetPitch(const TimerTrack& track);
    void CopyModulation(const TimerTrack& track);
    // One tick of envelope, modulation, sweep, timer, volume and pan.
    void Update();
    // The output sample for the current position, then the step to the next one.
    int32_t GetSample();
    void Advance();
    // Adds this tick's output, at the channel's volume and pan, to the two sides of the mix.
    void Mix(int32_t& left, int32_t& right);
    // Mix and Update for ticks first..count-1 of a note in release with nothing else to follow
    // (no changes pending, no modulation, no sweep), adding to left[t] and right[t]: returns
    // the tick it got to, count once the note has ended, first for any other channel.
    int RunRelease(int32_t* left, int32_t* right, int first, int count);
    // The same for a note in attack, decay or sustain, whose owner steps in the ticks t with
    // stepped[t]: returns the tick after the one in which the note went into release or ended,
    // count, or first for any other channel.
    int RunNote(int32_t* left, int32_t* right, int first, int count, const bool* stepped);
    // Steps the noise shift register (at least one step) and sets the output of the last.
    void StepNoise(uint32_t steps);

    uint8_t number = 0;
    TimerPlayer* player = nullptr;
    uint32_t control = 0;
    // The instrument's wave (PCM notes only).
    const SWAV* wave = nullptr;
    uint16_t baseTimer = 0;
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint8_t state = kIdle;
    uint8_t owner = 255;
    uint8_t priority = 0;
    // The sweep counter follows the owner's steps instead of the ticks.
    bool manualSweep = false;
    uint32_t pending = 0;
    int8_t instrumentPan = 0;
    // Tenths of a decibel.
    int16_t trackVolume = 0;
    int16_t velocityVolume = 0;
    int8_t trackPan = 0;
    uint8_t key = 0;
    // Envelope level in tenths of a decibel x 128; 0 is full level.
    int32_t amplitude = 0;
    // Offset from the base key in 1/64 semitones.
    int32_t pitch = 0;
    uint8_t baseKey = 0;
    uint8_t modulationType = 0;
    uint8_t modulationSpeed = 0;
    uint8_t modulationDepth = 0;
    uint8_t modulationRange = 0;
    uint16_t modulationDelay = 0;
    uint16_t modulationDelayCounter = 0;
    // High byte 0..127 is the phase index, low byte the fraction.
    uint16_t modulationPhase = 0;
    uint32_t sweepLength = 0;
    uint32_t sweepCounter = 0;
    int16_t sweepPitch = 0;
    uint8_t attack = 0;
    uint8_t sustain = 127;
    uint16_t decay = 0;
    uint16_t release = 65535;
    // Remaining steps of the owner; -1 = no length.
    int32_t noteLength = -1;
    // Used to choose a channel to take over.
    uint16_t loudness = 0;
    // Copies of the control-word fields.
    uint8_t volume = 0, divider = 0, pan = 0, duty = 0, repeatMode = 0, format = 0, started = 0;
    // The wave and loop fixed at the start state.
    const SWAV* playingWave = nullptr;
    uint16_t timer = 0;
    uint16_t noiseRegister = 0;
    int16_t noiseOutput = 0;
    uint32_t noisePosition = 0;
    double position = 0.0;
    double increment = 0.0;
    uint32_t playingLoopStart = 0;
    uint32_t playingLoopLength = 0;
    uint32_t playingTotalLength = 0;

  private:
    // Where a channel's samples come from: a wave, or for square wave and noise its number.
    enum class SampleSource { Wave, Silent, Square, Noise };
    // The sample at a position, as GetSample gives it, for a source known in advance; the
    // callers pass the wave and the square-wave table from locals or members as suits them.
    template <SampleSource kSource>
    int32_t SampleAt(double at, const int16_t* samples, size_t sampleCount,
                     const int16_t* squareWave);
    template <SampleSource kSource>
    int RunReleaseOf(int32_t* left, int32_t* right, int first, int count);
    template <SampleSource kSource>
    int RunNoteOf(int32_t* left, int32_t* right, int first, int count, const bool* stepped);

    // Volume, divider and loudness for a mixer level in tenths of a decibel (0 = full).
    void SetVolumeFromLevel(int32_t level);
    // One step of the attack envelope.
    void Attack();
    // Update for a channel starting, attacking, modulating, sweeping or with changes pending.
    void UpdateFully();
    // Advance past the wave's end: back by whole loops, or the end of a note that does not loop.
    void PassEndOfWave();

    // The decoded samples of the playing wave (none: a count of 0).
    const int16_t* playingSamples_ = nullptr;
    size_t playingSampleCount_ = 0;
};

// The mixer's factor for a volume or pan side of 0..127: a factor of 127 leaves the value as it
// is, as 128 does in (factor * value) >> 7. And its shift for each divider.
inline constexpr std::array<uint8_t, 128> kMixFactor = [] {
    std::array<uint8_t, 128> factors{};
    for (int i = 0; i < 128; ++i)
        factors[i] = static_cast<uint8_t>(i == 127 ? 128 : i);
    return factors;
}();
inline constexpr std::array<uint8_t, 4> kMixShift = {0, 1, 2, 4};

// The per-tick work of every playing channel, kept inline: the mixer calls it for each channel
// in every tick of a silence run.

inline void TimerChannel::SetVolumeFromLevel(int32_t level) {
    const MixerLevel mixer = MixerLevelTable[std::clamp(level - timing::kMinimumVolumeDb, 0, 723)];
    const uint32_t word = (control & ~(kVolumeMask | (3u << kDividerShift))) | mixer.controlBits;
    control = word;
    loudness = mixer.loudness;
    // Only these two copies change; the others still match the control word.
    volume = static_cast<uint8_t>(mixer.controlBits & kVolumeMask);
    divider = static_cast<uint8_t>(mixer.controlBits >> kDividerShift);
}

inline void TimerChannel::Update() {
    // Most updates change nothing but the envelope: nothing pending, no modulation, no sweep.
    // Then a sustained note stays as it is, and the others only follow their amplitude.
    const uint8_t current = state;
    if ((pending | modulationDepth) != 0 || started == 0 ||
        (sweepPitch != 0 && sweepLength != 0 && sweepCounter <= sweepLength) || current < kAttack) {
        UpdateFully();
        return;
    }
    int32_t level = amplitude;
    if (current == kRelease) {
        level -= release;
        amplitude = level;
        if (level < timing::kSilentAmplitude + 1) {
            Kill();
            return;
        }
    } else if (current == kSustain) {
        return;
    } else if (current == kDecay) {
        level -= decay;
        const int32_t sustainLevel = int32_t{squaredVolumeDb(sustain)} * 128;
        if (level <= sustainLevel) {
            level = sustainLevel;
            state = kSustain;
        }
        amplitude = level;
    } else if (current == kAttack) {
        Attack();
        level = amplitude;
    } else {
        UpdateFully();
        return;
    }
    SetVolumeFromLevel((level >> 7) + velocityVolume + trackVolume);
}

inline void TimerChannel::Attack() {
    // Each step multiplies the level by rate / 256 until its dB value changes; the level is
    // negative, so it strictly shrinks toward 0.
    int32_t before = amplitude >> 7;
    while (amplitude != 0) {
        amplitude = (amplitude * int32_t{attack}) / 256;
        if ((amplitude >> 7) != before)
            break;
    }
    if (amplitude == 0)
        state = kDecay;
}

inline int32_t TimerChannel::GetSample() {
    const double at = position;
    if (at < 0.0)
        return 0;
    // The position only grows without bound for square wave and noise; wrap it like a 32-bit
    // hardware counter.
    const int64_t whole = static_cast<int64_t>(at);
    if (format != kFormatPsg) {
        // Outside the decoded samples (a loop beyond the wave's data) the wave is silent.
        return static_cast<uint64_t>(whole) < playingSampleCount_ ? playingSamples_[whole] : 0;
    }
    if (number < 8)
        return 0;
    if (number < 14)
        return PsgWaveTable[duty][whole & 7];
    uint32_t target = static_cast<uint32_t>(whole);
    if (target != noisePosition) {
        if (noisePosition < target)
            StepNoise(target - noisePosition);
        noisePosition = target;
    }
    return noiseOutput;
}

inline void TimerChannel::Advance() {
    const double at = position + increment;
    position = at;
    if (format != kFormatPsg && at >= playingTotalLength)
        PassEndOfWave();
}

inline void TimerChannel::Mix(int32_t& left, int32_t& right) {
    const int32_t sample = GetSample();
    // Volume, divider and pan as they stand after the step; only the end of the wave can
    // change them there, and a wave that ended adds 0.
    const int32_t volumeCopy = volume, dividerCopy = divider, panCopy = pan;
    const double at = position + increment;
    position = at;
    if (format != kFormatPsg && at >= playingTotalLength) {
        PassEndOfWave();
        if (state == kIdle)
            return;
    }
    const int32_t value =
        ((int32_t{kMixFactor[volumeCopy]} * sample) >> 7) >> kMixShift[dividerCopy & 3];
    left += (int32_t{kMixFactor[127 - panCopy]} * value) >> 7;
    right += (int32_t{kMixFactor[panCopy]} * value) >> 7;
}

inline int TimerChannel::RunRelease(int32_t* left, int32_t* right, int first, int count) {
    if (state != kRelease || (pending | modulationDepth) != 0 || started == 0 || manualSweep ||
        (sweepPitch != 0 && sweepLength != 0 && sweepCounter <= sweepLength))
        return first;
    if (format != kFormatPsg)
        return RunReleaseOf<SampleSource::Wave>(left, right, first, count);
    if (number < 8)
        return RunReleaseOf<SampleSource::Silent>(left, right, first, count);
    if (number < 14)
        return RunReleaseOf<SampleSource::Square>(left, right, first, count);
    return RunReleaseOf<SampleSource::Noise>(left, right, first, count);
}

template <TimerChannel::SampleSource kSource>
inline int32_t TimerChannel::SampleAt(double at, const int16_t* samples, size_t sampleCount,
                                      const int16_t* squareWave) {
    if (at < 0.0)
        return 0;
    const int64_t whole = static_cast<int64_t>(at);
    if constexpr (kSource == SampleSource::Wave) {
        return static_cast<uint64_t>(whole) < sampleCount ? samples[whole] : 0;
    } else if constexpr (kSource == SampleSource::Square) {
        return squareWave[whole & 7];
    } else if constexpr (kSource == SampleSource::Noise) {
        const uint32_t target = static_cast<uint32_t>(whole);
        if (target != noisePosition) {
            if (noisePosition < target)
                StepNoise(target - noisePosition);
            noisePosition = target;
        }
        return noiseOutput;
    } else {
        return 0;
    }
}

template <TimerChannel::SampleSource kSource>
int TimerChannel::RunReleaseOf(int32_t* left, int32_t* right, int first, int count) {
    const int32_t leftFactor = kMixFactor[127 - pan], rightFactor = kMixFactor[pan];
    const int32_t levelOffset = int32_t{velocityVolume} + trackVolume - timing::kMinimumVolumeDb;
    int32_t volumeFactor = kMixFactor[volume], shift = kMixShift[divider & 3];
    int32_t level = amplitude;
    double at = position;
    // The control word and loudness follow the last mixer level; null: they are as they were.
    const MixerLevel* mixer = nullptr;
    const auto storeLevel = [this, &mixer] {
        if (mixer == nullptr)
            return;
        control = (control & ~(kVolumeMask | (3u << kDividerShift))) | mixer->controlBits;
        loudness = mixer->loudness;
    };
    // Locals, as the stores to the mix may alias the members of the same type.
    const double step = increment;
    const double end = playingTotalLength;
    const int16_t* const samples = playingSamples_;
    const size_t sampleCount = playingSampleCount_;
    const int32_t releaseRate = release;
    const int16_t* const squareWave = PsgWaveTable[duty].data();
    for (int t = first; t < count; ++t) {
        // Mix, as GetSample, Advance and Mix do it.
        const int32_t sample = SampleAt<kSource>(at, samples, sampleCount, squareWave);
        at += step;
        if constexpr (kSource == SampleSource::Wave) {
            if (at >= end) {
                position = at;
                storeLevel();
                PassEndOfWave();
                if (state == kIdle)
                    return count;
                at = position;
            }
        }
        const int32_t value = ((volumeFactor * sample) >> 7) >> shift;
        left[t] += (leftFactor * value) >> 7;
        right[t] += (rightFactor * value) >> 7;
        // Update, as its short path does it.
        level -= releaseRate;
        if (level < timing::kSilentAmplitude + 1) {
            position = at;
            amplitude = level;
            storeLevel();
            Kill();
            return count;
        }
        mixer = &MixerLevelTable[std::clamp((level >> 7) + levelOffset, 0, 723)];
        volumeFactor = mixer->mixFactor;
        shift = mixer->mixShift;
    }
    position = at;
    amplitude = level;
    storeLevel();
    volume = static_cast<uint8_t>(control & kVolumeMask);
    divider = static_cast<uint8_t>((control >> kDividerShift) & 3);
    return count;
}

inline int TimerChannel::RunNote(int32_t* left, int32_t* right, int first, int count,
                                 const bool* stepped) {
    if (state < kAttack || state > kSustain || (pending | modulationDepth) != 0 || started == 0 ||
        manualSweep || (sweepPitch != 0 && sweepLength != 0 && sweepCounter <= sweepLength))
        return first;
    if (format != kFormatPsg)
        return RunNoteOf<SampleSource::Wave>(left, right, first, count, stepped);
    if (number < 8)
        return RunNoteOf<SampleSource::Silent>(left, right, first, count, stepped);
    if (number < 14)
        return RunNoteOf<SampleSource::Square>(left, right, first, count, stepped);
    return RunNoteOf<SampleSource::Noise>(left, right, first, count, stepped);
}

template <TimerChannel::SampleSource kSource>
int TimerChannel::RunNoteOf(int32_t* left, int32_t* right, int first, int count,
                            const bool* stepped) {
    const int32_t leftFactor = kMixFactor[127 - pan], rightFactor = kMixFactor[pan];
    const double step = increment;
    const double end = playingTotalLength;
    for (int t = first; t < count; ++t) {
        // Mix, as GetSample, Advance and Mix do it.
        const int32_t sample = SampleAt<kSource>(position, playingSamples_, playingSampleCount_,
                                                 PsgWaveTable[duty].data());
        const int32_t volumeFactor = kMixFactor[volume], shift = kMixShift[divider & 3];
        position += step;
        if constexpr (kSource == SampleSource::Wave) {
            if (position >= end) {
                PassEndOfWave();
                if (state == kIdle)
                    return t + 1;
            }
        }
        const int32_t value = ((volumeFactor * sample) >> 7) >> shift;
        left[t] += (leftFactor * value) >> 7;
        right[t] += (rightFactor * value) >> 7;
        // The owner's step counts the length down, as countOwnerStep does it.
        if (stepped[t] && owner != timing::kNoTrack) {
            noteLength = static_cast<int32_t>(static_cast<uint32_t>(noteLength) - 1);
            if (noteLength == 0) {
                noteLength = -1;
                priority = timing::kReleasePriority;
                state = kRelease;
                Update();
                return t + 1;
            }
        }
        // Update, as its short path does it.
        if (state == kSustain)
            continue;
        int32_t level;
        if (state == kDecay) {
            level = amplitude - decay;
            const int32_t sustainLevel = int32_t{squaredVolumeDb(sustain)} * 128;
            if (level <= sustainLevel) {
                level = sustainLevel;
                state = kSustain;
            }
            amplitude = level;
        } else {
            Attack();
            level = amplitude;
        }
        SetVolumeFromLevel((level >> 7) + velocityVolume + trackVolume);
    }
    return count;
}
