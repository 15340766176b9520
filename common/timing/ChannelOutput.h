// Sample output of the simulated channels, the movement through their waves, and their mix:
// one tick at a time, or a run of ticks for a note that plays on by itself.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "timing/TimerChannel.h"
#include "timing/TimingConstants.h"
#include "timing/TimingTables.h"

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

inline int TimerChannel::RunRelease(int32_t* left, int32_t* right, int first, int count,
                                    int mixFrom) {
    if (state != kRelease || OffShortPathInRun())
        return first;
    if (format != kFormatPsg)
        return RunReleaseOf<SampleSource::Wave>(left, right, first, count, mixFrom);
    if (number < 8)
        return RunReleaseOf<SampleSource::Silent>(left, right, first, count, mixFrom);
    if (number < 14)
        return RunReleaseOf<SampleSource::Square>(left, right, first, count, mixFrom);
    return RunReleaseOf<SampleSource::Noise>(left, right, first, count, mixFrom);
}

inline bool TimerChannel::RunShortRelease(int32_t& left, int32_t& right, int count) {
    if (state != kRelease || OffShortPathInRun())
        return false;
    if (format != kFormatPsg)
        return RunShortReleaseOf<SampleSource::Wave>(left, right, count);
    if (number < 8)
        return RunShortReleaseOf<SampleSource::Silent>(left, right, count);
    if (number < 14)
        return RunShortReleaseOf<SampleSource::Square>(left, right, count);
    return RunShortReleaseOf<SampleSource::Noise>(left, right, count);
}

template <TimerChannel::SampleSource kSource>
inline bool TimerChannel::RunShortReleaseOf(int32_t& left, int32_t& right, int count) {
    const int32_t releaseRate = release;
    // The level only falls, so above silence after the last tick it is above it in all.
    const int32_t finalLevel = amplitude - count * releaseRate;
    if (finalLevel < timing::kSilentAmplitude + 1)
        return false;
    const double step = increment;
    double at = position;
    double sampled;
    if (kSource == SampleSource::Wave && repeatMode == kRepeatLoop && playingLoopLength != 0) {
        // Nothing below can fail now, and passing the end only moves the position back.
        const double end = playingTotalLength;
        const auto advance = [this, &at, step, end] {
            at += step;
            if (at >= end) {
                position = at;
                PassEndOfWave();
                at = position;
            }
        };
        for (int t = 1; t < count; ++t)
            advance();
        sampled = at;
        advance();
    } else {
        for (int t = 1; t < count; ++t)
            at += step;
        sampled = at;
        at += step;
        // The position never falls, so short of the end after the last tick it is short in all.
        if (kSource == SampleSource::Wave && at >= playingTotalLength)
            return false;
    }
    if constexpr (kSource == SampleSource::Noise) {
        // The register steps from the noise position to each tick's sample in turn; as long as
        // none of them lies behind it nor past a wrap of the 32-bit counter, that is as many
        // steps as going to the last one at once.
        if (!(position >= 0.0))
            return false;
        const int64_t from = static_cast<int64_t>(position), to = static_cast<int64_t>(sampled);
        if ((from >> 32) != (to >> 32) || noisePosition > static_cast<uint32_t>(from))
            return false;
    }
    const int32_t levelOffset = int32_t{velocityVolume} + trackVolume - timing::kMinimumVolumeDb;
    int32_t volumeFactor = kMixFactor[volume], shift = kMixShift[divider & 3];
    if (count > 1) {
        const MixerLevel& mixer =
            mixerLevel(((amplitude - (count - 1) * releaseRate) >> 7) + levelOffset);
        volumeFactor = mixer.mixFactor;
        shift = mixer.mixShift;
    }
    const int32_t sample =
        SampleAt<kSource>(sampled, playingSamples_, playingSampleCount_, PsgWaveTable[duty].data());
    const int32_t value = ((volumeFactor * sample) >> 7) >> shift;
    left += (int32_t{kMixFactor[127 - pan]} * value) >> 7;
    right += (int32_t{kMixFactor[pan]} * value) >> 7;
    const MixerLevel& mixer = mixerLevel((finalLevel >> 7) + levelOffset);
    position = at;
    amplitude = finalLevel;
    control = (control & ~(kVolumeMask | (3u << kDividerShift))) | mixer.controlBits;
    loudness = mixer.loudness;
    volume = static_cast<uint8_t>(mixer.controlBits & kVolumeMask);
    divider = static_cast<uint8_t>((mixer.controlBits >> kDividerShift) & 3);
    return true;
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
int TimerChannel::RunReleaseOf(int32_t* left, int32_t* right, int first, int count, int mixFrom) {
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
    const auto levelAt = [levelOffset](int32_t envelope) {
        return &mixerLevel((envelope >> 7) + levelOffset);
    };
    int t = first;
    if (first < mixFrom) {
        // Ticks whose mix nobody reads, up to the one in which the note ends: the position and
        // the noise move, and the level falls by the release rate in each.
        // At most 64 ticks of a rate of at most 65535 from a level above -2^23: no overflow.
        int stop = std::min(mixFrom, count);
        const int32_t aboveSilence = level - (timing::kSilentAmplitude + 1);
        if (aboveSilence - (stop - first) * releaseRate < 0) {
            // The note ends in the tick in which the level falls below silence.
            stop = aboveSilence < 0 ? first : std::min(stop, first + aboveSilence / releaseRate);
        }
        for (; t < stop; ++t) {
            if constexpr (kSource == SampleSource::Noise)
                SampleAt<kSource>(at, samples, sampleCount, squareWave);
            at += step;
            if constexpr (kSource == SampleSource::Wave) {
                if (at >= end) {
                    position = at;
                    if (t > first)
                        mixer = levelAt(level - (t - first) * releaseRate);
                    storeLevel();
                    PassEndOfWave();
                    if (state == kIdle)
                        return count;
                    at = position;
                }
            }
        }
        if (t > first) {
            level -= (t - first) * releaseRate;
            mixer = levelAt(level);
            volumeFactor = mixer->mixFactor;
            shift = mixer->mixShift;
        }
    }
    for (; t < count; ++t) {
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
        mixer = levelAt(level);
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
                                 const bool* stepped, int mixFrom) {
    if (state < kAttack || state > kSustain || OffShortPathInRun())
        return first;
    if (format != kFormatPsg)
        return RunNoteOf<SampleSource::Wave>(left, right, first, count, stepped, mixFrom);
    if (number < 8)
        return RunNoteOf<SampleSource::Silent>(left, right, first, count, stepped, mixFrom);
    if (number < 14)
        return RunNoteOf<SampleSource::Square>(left, right, first, count, stepped, mixFrom);
    return RunNoteOf<SampleSource::Noise>(left, right, first, count, stepped, mixFrom);
}

template <TimerChannel::SampleSource kSource>
int TimerChannel::RunNoteOf(int32_t* left, int32_t* right, int first, int count,
                            const bool* stepped, int mixFrom) {
    const int32_t leftFactor = kMixFactor[127 - pan], rightFactor = kMixFactor[pan];
    const double step = increment;
    const double end = playingTotalLength;
    int t = first;
    if (first < mixFrom) {
        // Ticks whose mix nobody reads: the volume of their updates is set once, before
        // anything reads it.
        bool levelPending = false;
        int32_t pendingLevel = 0;
        const auto setPendingLevel = [this, &levelPending, &pendingLevel] {
            if (levelPending)
                SetVolumeFromLevel(pendingLevel);
            levelPending = false;
        };
        for (const int unmixedEnd = std::min(mixFrom, count); t < unmixedEnd; ++t) {
            if constexpr (kSource == SampleSource::Noise)
                SampleAt<kSource>(position, playingSamples_, playingSampleCount_, nullptr);
            position += step;
            if constexpr (kSource == SampleSource::Wave) {
                if (position >= end) {
                    setPendingLevel();
                    PassEndOfWave();
                    if (state == kIdle)
                        return t + 1;
                }
            }
            if (stepped[t] && owner != timing::kNoTrack && CountNoteLength()) {
                setPendingLevel();
                Update();
                return t + 1;
            }
            if (state == kSustain)
                continue;
            const int32_t level = StepAttackOrDecay();
            pendingLevel = (level >> 7) + velocityVolume + trackVolume;
            levelPending = true;
        }
        setPendingLevel();
    }
    for (; t < count; ++t) {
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
        if (stepped[t] && owner != timing::kNoTrack && CountNoteLength()) {
            Update();
            return t + 1;
        }
        // Update, as its short path does it.
        if (state == kSustain)
            continue;
        SetVolumeFromLevel((StepAttackOrDecay() >> 7) + velocityVolume + trackVolume);
    }
    return count;
}
