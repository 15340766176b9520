// The simulated channels: control word, envelope, modulation, sweep and timer per tick.
#include "timing/TimerChannel.h"

#include <algorithm>

#include "sdat/SWAV.h"
#include "timing/TimingConstants.h"
#include "timing/TimingTables.h"

// Advances a channel by one tick when more than its envelope may change, and keeps the control
// word and its field copies in step. UpdateFully moves the envelope first, then works out
// modulation, then the timer, and last the volume and pan, since the later stages use the
// amplitude and modulation found before them. Volume and pan go back through SetControlWord, so
// that the copies match the word again. A note that ends goes through Kill, which clears the
// copies but leaves the word.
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

namespace {

// Builds a full wave of 128 steps from a quarter-wave table read up to entry 32: index 40 gives
// entry 24, index 96 gives minus entry 32.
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
    // Judged by the state on entry, so the tick in which a decay reaches its sustain level still
    // writes that last volume.
    bool volumeFlag = (pending & kPendingVolume) || state != kSustain;
    bool panFlag = (pending & kPendingPan) || state == kStart;
    bool sweeping = sweepPitch != 0 && sweepLength != 0 && sweepCounter <= sweepLength;
    bool modulating = modulationDepth != 0;
    bool timerFlag = (pending & kPendingTimer) || state == kStart || sweeping;

    switch (state) {
        case kIdle:
            return;
        case kStart:
            // The control word is untouched, and a start sets both the volume and pan flags, so
            // SetControlWord below restores the copies in this same update. Otherwise the next
            // tick would take the note as ended.
            volume = divider = pan = duty = repeatMode = format = started = 0;
            if (wave == nullptr) {
                playingWave = nullptr;
                playingSamples_ = nullptr;
                playingSampleCount_ = 0;
            } else if (wave != playingWave) {
                // Decoded now, the first time a note plays the wave; decoded samples stay put, so
                // the wave this channel played last keeps its.
                playingWave = wave;
                const std::vector<int16_t>& samples = wave->Samples();
                playingSamples_ = samples.data();
                playingSampleCount_ = samples.size();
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
        // A delay of 2 leaves two updates unmodulated; the phase does not move meanwhile.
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
            // Speed 4 adds 256, one phase index per update. The index wraps from 127 to 0 and the
            // fraction is kept.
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
            // Falls linearly to zero: pitch 64 over length 4 adds 64, 48, 32, 16, 0. The last of
            // these ticks sets the unswept timer, then the counter passes the length and the sweep
            // is over.
            int64_t remaining = int64_t{sweepLength} - sweepCounter;
            effectivePitch += static_cast<int32_t>(remaining * sweepPitch / int64_t{sweepLength});
            if (!manualSweep)
                ++sweepCounter;
        }
        uint16_t effectiveTimer =
            effectivePitch != 0 ? adjustTimer(baseTimer, effectivePitch) : baseTimer;
        // Stored as the distance to 65536, so 1000 becomes 64536 and the divisor below is 1000
        // again. A timer of 0 wraps to 0 and divides by 65536.
        timer = static_cast<uint16_t>(65536 - effectiveTimer);
        increment = timing::kTimerIncrementBase / (65536 - timer);
        pending &= ~kPendingTimer;
    }

    if (volumeFlag || panFlag) {
        uint32_t word = control;
        if (volumeFlag) {
            // The shift drops the amplitude's factor of 128, leaving tenths of a decibel like the
            // other terms.
            int32_t level = (amplitude >> 7) + velocityVolume + trackVolume;
            if (modulating && modulationType == 1)
                level += modulation;
            const MixerLevel& mixer = mixerLevel(level - timing::kMinimumVolumeDb);
            word = (word & ~(kVolumeMask | (3u << kDividerShift))) | mixer.controlBits;
            loudness = mixer.loudness;
            pending &= ~kPendingVolume;
        }
        if (panFlag) {
            int32_t panValue = trackPan + instrumentPan;
            if (modulating && modulationType == 2)
                panValue += modulation;
            // Pan offsets are centred on 64, so a sum of 80 is held at 127 and cannot spill into
            // neighbouring fields.
            panValue = std::clamp(panValue + 64, 0, 127);
            word = (word & ~(0x7Fu << kPanShift)) | (static_cast<uint32_t>(panValue) << kPanShift);
            pending &= ~kPendingPan;
        }
        SetControlWord(word);
    }
}
