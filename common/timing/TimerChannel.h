// TimerChannel: one of the 16 simulated sound channels that play a sequence's notes while the
// player looks for the end of the sound: its state, envelope, modulation, sweep, timer and mixer
// volume. Its sample output and mixing are in ChannelOutput.h.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "timing/ChannelRates.h"
#include "timing/TimingConstants.h"
#include "timing/TimingTables.h"

struct SWAV;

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
    static uint32_t ControlWord(uint8_t format, uint8_t repeatMode, uint8_t duty) {
        return (1u << kStartedShift) | (uint32_t{format} << kFormatShift) |
               (uint32_t{repeatMode} << kRepeatShift) | (uint32_t{duty} << kDutyShift);
    }

    // Writes the control word and refreshes its seven copies.
    void SetControlWord(uint32_t word);
    // Makes the channel idle; the control word keeps its value.
    void Kill();
    // Values that follow the owning track: its volume in tenths of a decibel (the player's
    // sequence and master volume and the track's volume and expression), raised to the lowest
    // level; the pitch from key, base key and the track's bend; the modulation.
    void SetTrackVolume(int32_t levelDb) {
        trackVolume = static_cast<int16_t>(std::max(levelDb, timing::kMinimumVolumeDb));
    }
    void SetPitch(int32_t bendPitch) { pitch = (int32_t{key} - baseKey) * 64 + bendPitch; }
    void CopyModulation(uint8_t type, uint8_t speed, uint8_t depth, uint8_t range, uint16_t delay) {
        modulationType = type;
        modulationSpeed = speed;
        modulationDepth = depth;
        modulationRange = range;
        modulationDelay = delay;
    }
    // One tick of envelope, modulation, sweep, timer, volume and pan.
    void Update();
    // Something pending, modulation or a sweep under way: an update of the note does more than
    // move its envelope, which is all its short path does.
    bool OffShortPath() const {
        return (pending | modulationDepth) != 0 || started == 0 ||
               (sweepPitch != 0 && sweepLength != 0 && sweepCounter <= sweepLength);
    }
    // The same, or a manual sweep, which the owner's steps move: a run of ticks cannot take the
    // short path in each.
    bool OffShortPathInRun() const { return manualSweep || OffShortPath(); }
    // A step of the owner counts the note's length down; true when it reached the end and the
    // note went into release. Counted in unsigned arithmetic: a note without length (-1) only
    // counts down.
    bool CountNoteLength() {
        noteLength = static_cast<int32_t>(static_cast<uint32_t>(noteLength) - 1);
        if (noteLength == 0) [[unlikely]] {
            noteLength = -1;
            priority = timing::kReleasePriority;
            state = kRelease;
            return true;
        }
        return false;
    }
    // Sample output and mixing (ChannelOutput.h).
    // The output sample for the current position, then the step to the next one.
    int32_t GetSample();
    void Advance();
    // Adds this tick's output, at the channel's volume and pan, to the two sides of the mix.
    void Mix(int32_t& left, int32_t& right);
    // Mix and Update for ticks first..count-1 of a note in release with nothing else to follow
    // (no changes pending, no modulation, no sweep), adding to left[t] and right[t] from tick
    // mixFrom on (the ticks before it only play): returns the tick it got to, count once the
    // note has ended, first for any other channel.
    int RunRelease(int32_t* left, int32_t* right, int first, int count, int mixFrom);
    // RunRelease for all of a block's ticks, 0..count-1, of which only the last is mixed, when
    // the note does not end in them, by its envelope or at the end of a wave that does not loop:
    // adds that tick's output to left and right and returns true; false, the channel left as it
    // was, otherwise.
    bool RunShortRelease(int32_t& left, int32_t& right, int count);
    // The same for a note in attack, decay or sustain, whose owner steps in the ticks t with
    // stepped[t]: returns the tick after the one in which the note went into release or ended,
    // count, or first for any other channel.
    int RunNote(int32_t* left, int32_t* right, int first, int count, const bool* stepped,
                int mixFrom);
    // Steps the noise shift register (at least one step) and sets the output of the last.
    void StepNoise(uint32_t steps);

    uint8_t number = 0;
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
    int RunReleaseOf(int32_t* left, int32_t* right, int first, int count, int mixFrom);
    template <SampleSource kSource>
    bool RunShortReleaseOf(int32_t& left, int32_t& right, int count);
    template <SampleSource kSource>
    int RunNoteOf(int32_t* left, int32_t* right, int first, int count, const bool* stepped,
                  int mixFrom);

    // Volume, divider and loudness for a mixer level in tenths of a decibel (0 = full).
    void SetVolumeFromLevel(int32_t level);
    // One step of the attack envelope.
    void Attack();
    // One envelope step of a note in attack or decay (a decay reaching the sustain level holds
    // there); gives the new amplitude.
    int32_t StepAttackOrDecay();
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

// The envelope's per-tick work of every playing channel, kept inline: the mixer calls it for
// each channel in every tick of a silence run.

inline void TimerChannel::SetVolumeFromLevel(int32_t level) {
    const MixerLevel mixer = mixerLevel(level - timing::kMinimumVolumeDb);
    const uint32_t word = (control & ~(kVolumeMask | (3u << kDividerShift))) | mixer.controlBits;
    control = word;
    loudness = mixer.loudness;
    // Only these two copies change; the others still match the control word.
    volume = static_cast<uint8_t>(mixer.controlBits & kVolumeMask);
    divider = static_cast<uint8_t>(mixer.controlBits >> kDividerShift);
}

inline void TimerChannel::Update() {
    // Most updates change nothing but the envelope. Then a sustained note stays as it is, and
    // the others only follow their amplitude.
    const uint8_t current = state;
    if (OffShortPath() || current < kAttack) {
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
    } else if (current == kDecay || current == kAttack) {
        level = StepAttackOrDecay();
    } else {
        UpdateFully();
        return;
    }
    SetVolumeFromLevel((level >> 7) + velocityVolume + trackVolume);
}

inline int32_t TimerChannel::StepAttackOrDecay() {
    if (state == kDecay) {
        int32_t level = amplitude - decay;
        const int32_t sustainLevel = int32_t{squaredVolumeDb(sustain)} * 128;
        if (level <= sustainLevel) {
            level = sustainLevel;
            state = kSustain;
        }
        amplitude = level;
        return level;
    }
    Attack();
    return amplitude;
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
