// The simulated channels: envelope and modulation per tick, sample output and wave movement.
#include "timing/TimerChannel.h"

#include <algorithm>
#include <cmath>

#include "sdat/SWAV.h"
#include "timing/TimerPlayer.h"
#include "timing/TimerTrack.h"
#include "timing/TimingConstants.h"
#include "timing/TimingTables.h"

uint16_t adjustTimer(uint16_t timer, int32_t pitch) {
    // -pitch = 768 k + f with 0 <= f < 768; every 768 steps double or halve the timer.
    int64_t negated = -int64_t{pitch};
    int64_t octaves = negated >= 0 ? negated / 768 : -((-negated + 767) / 768);
    int64_t fraction = negated - octaves * 768;
    uint64_t scaled = uint64_t{timer} * (65536u + PitchTable[static_cast<size_t>(fraction)]);
    uint64_t result;
    if (octaves <= 16) {
        int64_t shift = 16 - octaves;
        result = shift >= 64 ? 0 : scaled >> shift;
    } else {
        int64_t shift = octaves - 16;
        if (shift >= 32 || scaled > (uint64_t{0xFFFFFFFF} >> shift))
            return 65535;
        result = scaled << shift;
    }
    if (result < 16)
        return 16;
    if (result > 65535)
        return 65535;
    return static_cast<uint16_t>(result);
}

uint16_t convertRate(int value) {
    if (value >= 128)
        return 1;
    if (value == 127)
        return 65535;
    if (value == 126)
        return 15360;
    if (value < 50)
        return static_cast<uint16_t>(value * 2 + 1);
    return static_cast<uint16_t>(7680 / (126 - value));
}

uint8_t attackRate(int value) {
    if (value >= 128)
        return 255;
    if (value < 109)
        return static_cast<uint8_t>(255 - value);
    return AttackTable[127 - value];
}

void TimerChannel::SetControlWord(uint32_t word) {
    control = word;
    volume = word & kVolumeMask;
    divider = (word >> kDividerShift) & 3;
    pan = (word >> kPanShift) & 0x7F;
    duty = (word >> kDutyShift) & 7;
    repeatMode = (word >> kRepeatShift) & 3;
    format = (word >> kFormatShift) & 3;
    started = (word >> kStartedShift) & 1;
}

void TimerChannel::Kill() {
    state = kIdle;
    owner = timing::kNoTrack;
    priority = 0;
    volume = divider = pan = duty = repeatMode = format = started = 0;
    loudness = 0;
    noteLength = -1;
}

void TimerChannel::SetTrackVolume(const TimerTrack& track) {
    int32_t level = int32_t{player->sequenceVolume} + player->masterVolume +
                    squaredVolumeDb(track.volume) + squaredVolumeDb(track.expression);
    trackVolume = static_cast<int16_t>(std::max(level, timing::kMinimumVolumeDb));
}

void TimerChannel::SetPitch(const TimerTrack& track) {
    pitch = (int32_t{key} - baseKey) * 64 + ((track.pitchBend * track.pitchBendRange) >> 1);
}

void TimerChannel::CopyModulation(const TimerTrack& track) {
    modulationType = track.modulationType;
    modulationSpeed = track.modulationSpeed;
    modulationDepth = track.modulationDepth;
    modulationRange = track.modulationRange;
    modulationDelay = track.modulationDelay;
}

namespace {

int sine(int index) {
    if (index < 32)
        return SineTable[index];
    if (index < 64)
        return SineTable[64 - index];
    if (index < 96)
        return -SineTable[index - 64];
    return -SineTable[128 - index];
}

}  // namespace

void TimerChannel::UpdateFully() {
    if (state > kStart && started == 0) {
        Kill();
        return;
    }
    bool volumeFlag = (pending & kPendingVolume) || state != kSustain;
    bool panFlag = (pending & kPendingPan) || state == kStart;
    bool sweeping = sweepPitch != 0 && sweepLength != 0 && sweepCounter <= sweepLength;
    bool modulating = modulationDepth != 0;
    bool timerFlag = (pending & kPendingTimer) || state == kStart || sweeping;

    switch (state) {
        case kIdle:
            return;
        case kStart:
            volume = divider = pan = duty = repeatMode = format = started = 0;
            playingWave = wave;
            if (wave != nullptr) {
                // Decoded now, the first time a note plays the wave.
                const std::vector<int16_t>& samples = wave->Samples();
                playingSamples_ = samples.data();
                playingSampleCount_ = samples.size();
            } else {
                playingSamples_ = nullptr;
                playingSampleCount_ = 0;
            }
            playingLoopStart = loopStart;
            playingLoopLength = loopLength;
            playingTotalLength = loopStart + loopLength;
            amplitude = timing::kSilentAmplitude;
            state = kAttack;
            [[fallthrough]];
        case kAttack:
            Attack();
            break;
        case kDecay: {
            amplitude -= decay;
            int32_t sustainLevel = int32_t{squaredVolumeDb(sustain)} * 128;
            if (amplitude <= sustainLevel) {
                amplitude = sustainLevel;
                state = kSustain;
            }
            break;
        }
        case kSustain:
            break;
        case kRelease:
            amplitude -= release;
            if (amplitude < timing::kSilentAmplitude + 1) {
                Kill();
                return;
            }
            break;
        default:
            break;
    }

    int32_t modulation = 0;
    if (modulating) {
        if (modulationDelayCounter < modulationDelay) {
            ++modulationDelayCounter;
            modulating = false;
        } else {
            if (modulationType == 0)
                timerFlag = true;
            else if (modulationType == 1)
                volumeFlag = true;
            else if (modulationType == 2)
                panFlag = true;
            int32_t value = int32_t{modulationRange} * modulationDepth * sine(modulationPhase >> 8);
            modulation = modulationType == 0 ? (value * 60) >> 14 : value >> 8;
            int32_t advanced = modulationPhase + modulationSpeed * 64;
            modulationPhase =
                static_cast<uint16_t>((((advanced >> 8) % 128) << 8) | (advanced & 0xFF));
        }
    }

    if (timerFlag) {
        int32_t effectivePitch = pitch;
        if (modulating && modulationType == 0)
            effectivePitch += modulation;
        if (sweeping) {
            int64_t remaining = int64_t{sweepLength} - sweepCounter;
            effectivePitch += static_cast<int32_t>(remaining * sweepPitch / int64_t{sweepLength});
            if (!manualSweep)
                ++sweepCounter;
        }
        uint16_t effectiveTimer =
            effectivePitch != 0 ? adjustTimer(baseTimer, effectivePitch) : baseTimer;
        timer = static_cast<uint16_t>(65536 - effectiveTimer);
        increment = timing::kTimerIncrementBase / (65536 - timer);
        pending &= ~kPendingTimer;
    }

    if (volumeFlag || panFlag) {
        uint32_t word = control;
        if (volumeFlag) {
            int32_t level = (amplitude >> 7) + velocityVolume + trackVolume;
            if (modulating && modulationType == 1)
                level += modulation;
            const MixerLevel& mixer =
                MixerLevelTable[std::clamp(level - timing::kMinimumVolumeDb, 0, 723)];
            word = (word & ~(kVolumeMask | (3u << kDividerShift))) | mixer.controlBits;
            loudness = mixer.loudness;
            pending &= ~kPendingVolume;
        }
        if (panFlag) {
            int32_t panValue = trackPan + instrumentPan;
            if (modulating && modulationType == 2)
                panValue += modulation;
            panValue = std::clamp(panValue + 64, 0, 127);
            word = (word & ~(0x7Fu << kPanShift)) | (static_cast<uint32_t>(panValue) << kPanShift);
            pending &= ~kPendingPan;
        }
        SetControlWord(word);
    }
}

void TimerChannel::StepNoise(uint32_t steps) {
    // One step shifts the register right and, when the bit shifted out is 1, flips bits 13 and
    // 14; that bit decides the output. Within 14 steps no flipped bit reaches bit 0, so the bits
    // shifted out are the register's low bits as they are, and the flips they cause add up.
    constexpr uint32_t kStepsAtOnce = 14;
    uint32_t reg = noiseRegister;
    while (steps > 0) {
        const uint32_t count = std::min(steps, kStepsAtOnce);
        const uint32_t out = reg & ((1u << count) - 1);
        const bool lastOut = (out >> (count - 1)) & 1;
        reg = (reg >> count) ^ (((out << 13) ^ (out << 14)) >> (count - 1));
        noiseOutput = lastOut ? -timing::kPsgLevel : timing::kPsgLevel;
        steps -= count;
    }
    noiseRegister = static_cast<uint16_t>(reg);
}

void TimerChannel::PassEndOfWave() {
    // A loop without length cannot repeat; the wave ends as a one-shot would.
    if (repeatMode != kRepeatLoop || playingLoopLength == 0) {
        Kill();
        return;
    }
    // Subtracting the loop length k times at once; every intermediate value and the result are
    // exact multiples of the position's unit, so this equals k single subtractions.
    double loop = playingLoopLength;
    double times = std::floor((position - playingTotalLength) / loop) + 1.0;
    double moved = position - times * loop;
    while (moved >= playingTotalLength)
        moved -= loop;
    while (times > 1.0 && moved + loop < playingTotalLength) {
        moved += loop;
        times -= 1.0;
    }
    position = moved;
}
