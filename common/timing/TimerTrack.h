// TimerTrack: one track of the simulated sequence player, a cursor into the sequence's command
// bytes plus the musical state its commands change. Runs one sequencer step at a time.
#pragma once

#include <array>
#include <cstdint>

#include "timing/SequenceCursor.h"
#include "timing/TimingConstants.h"
#include "timing/TrackHost.h"

struct TrackStackEntry {
    static constexpr uint32_t kCall = 0, kLoop = 1;
    uint32_t kind = kCall;
    // Where to return to (call) or repeat from (loop).
    uint32_t position = 0;
    bool operator==(const TrackStackEntry&) const = default;
};

class TimerTrack {
  public:
    // Bits of modeFlags.
    static constexpr uint32_t kNoteWait = 1, kPortamento = 2, kTie = 4, kEnded = 8;
    // Bits of updateFlags.
    static constexpr uint32_t kUpdateVolume = 1, kUpdatePan = 2, kUpdatePitch = 4,
                              kUpdateModulation = 8, kUpdateRan = 16;

    // The argument readers.
    enum class Arg { Byte, Bits16, Bits24, VarLength };

    // Makes the slot a live track reading the same bytes as reader, from startOffset.
    void Init(uint8_t slot, TrackHost* owner, const SequenceCursor& sequence, uint32_t start);
    // One sequencer step: executes commands until the track waits, ends or is stopped.
    void Run();
    // Run for a track of a loop run that is due in this step, done here when the step is a few
    // settings of pan, volume, pitch bend or expression and a note that makes it wait; false,
    // having changed nothing, for any other step.
    bool RunWaitingNote();
    // An argument, or the pending prefix's value (extra for a note's velocity or a variable
    // command's index) without reading.
    int ReadArg(Arg reader, bool first);

    // Note playing in silence detection, done by the player. NoteOn returns the channel number
    // or -1.
    int NoteOn(int key, int velocity, int32_t length) {
        return host->NoteOn(*this, key, velocity, length);
    }
    void NoteOnTie(int key, int velocity) { host->NoteOnTie(*this, key, velocity); }
    // Puts every sounding channel of this track that is not releasing into release.
    void ReleaseChannels() { host->ReleaseChannels(*this); }

    uint8_t index = 255;
    uint32_t modeFlags = 0;
    uint8_t priority = 0;
    TrackHost* host = nullptr;
    uint32_t startOffset = 0;
    SequenceCursor reader;
    std::array<TrackStackEntry, 3> stack{};
    uint8_t stackDepth = 0;
    std::array<uint8_t, 3> loopCounts{};
    bool overridePending = false;
    int overrideCommand = 0;
    // Replaces the command's last argument.
    int overrideValue = 0;
    // Replaces the first argument of a two-argument command.
    int overrideExtra = 0;
    // Result of the last comparison; read by the if prefix.
    bool condition = false;
    uint32_t wait = 0;
    uint16_t program = 0;
    uint8_t lastKey = 0;
    uint8_t portamentoTime = 0;
    int16_t sweepPitch = 0;
    uint8_t volume = 0;
    uint8_t expression = 0;
    // Command value minus 64.
    int8_t pan = 0;
    uint8_t pitchBendRange = 0;
    int8_t pitchBend = 0;
    int8_t transpose = 0;
    // 255 = the instrument's own value.
    uint8_t attack = 0, decay = 0, sustain = 0, release = 0;
    uint8_t modulationType = 0;
    uint8_t modulationSpeed = 0;
    uint8_t modulationDepth = 0;
    uint8_t modulationRange = 0;
    uint16_t modulationDelay = 0;
    uint32_t updateFlags = 0;
    // Raised by a jump or an endless loop end, and by the end of the track; taken by the player.
    bool loopMarker = false;
    bool endMarker = false;

  private:
    // Everything that decides which commands a track runs next and whether it waits: when it
    // comes back within one step, the step loops forever without waiting.
    struct ControlState {
        uint32_t position = 0;
        std::array<TrackStackEntry, 3> stack{};
        uint8_t stackDepth = 0;
        std::array<uint8_t, 3> loopCounts{};
        bool overridePending = false;
        int overrideCommand = 0, overrideValue = 0, overrideExtra = 0;
        bool condition = false;
        uint32_t modeFlags = 0;
        uint8_t trackCount = 0;
        uint32_t randomState = 0;
        std::array<int16_t, timing::kVariableCount> variables{};
        bool operator==(const ControlState&) const = default;
    };
    ControlState CurrentControlState() const;
    // Called after each command from the kLoopWatchCommands-th of a step on: true when the step
    // can never end by waiting. A state is remembered at every power of two of the count and
    // compared with each later one, which finds any cycle within a few times its length.
    bool LoopsWithoutWaiting(uint32_t commands);

    // Applies a setting of one byte with its argument: pan (0xC0), volume (0xC1), pitch bend
    // (0xC4) or expression (0xD5), the commands that RunWaitingNote runs itself.
    void SetByteSetting(uint8_t command, uint8_t value);

    // Executes one command; false after the end of the track.
    bool Execute(uint8_t command);
    void PlayNote(uint8_t command);
    void RandomPrefix();
    void VariablePrefix();
    void VariableCommand(uint8_t command);
    void LoopEnd();

    // The state remembered by LoopsWithoutWaiting.
    ControlState remembered_;
};

inline void TimerTrack::SetByteSetting(uint8_t command, uint8_t value) {
    switch (command) {
        case 0xC0:
            pan = static_cast<int8_t>(value - 64);
            updateFlags |= kUpdatePan;
            break;
        case 0xC1:
            volume = value;
            updateFlags |= kUpdateVolume;
            break;
        case 0xC4:
            pitchBend = static_cast<int8_t>(value);
            updateFlags |= kUpdatePitch;
            break;
        default:  // 0xD5
            expression = value;
            updateFlags |= kUpdateVolume;
            break;
    }
}

inline bool TimerTrack::RunWaitingNote() {
    if (overridePending || !(modeFlags & kNoteWait) || host->silenceMode)
        return false;
    // The step's bytes, read ahead: up to a few settings of one byte (pan, volume, pitch bend,
    // expression), then the note's key, velocity and length in groups of 7 bits.
    constexpr int kMostSettings = 4;
    const uint8_t* const data = reader.Data();
    const size_t size = reader.Size();
    const size_t from = reader.pos;
    size_t at = from;
    int settings = 0;
    for (;; ++settings) {
        if (at >= size)
            return false;
        const uint8_t command = data[at];
        if (command < 0x80)
            break;
        // Only the settings that SetByteSetting applies.
        if (settings == kMostSettings ||
            (command != 0xC0 && command != 0xC1 && command != 0xC4 && command != 0xD5))
            return false;
        at += 2;
    }
    if (at + 1 >= size)
        return false;
    at += 2;
    uint32_t length = 0;
    uint8_t byte;
    do {
        if (at >= size)
            return false;
        byte = data[at++];
        length = (length << 7) | (byte & 0x7F);
    } while (byte & 0x80);
    if (length == 0)
        return false;
    updateFlags |= kUpdateRan;
    wait = 0;
    // The running flag is looked at before every command, as Run does.
    size_t next = from;
    for (int i = 0; i < settings; ++i, next += 2) {
        if (!host->IsRunning()) {
            reader.pos = static_cast<uint32_t>(next);
            return true;
        }
        SetByteSetting(data[next], data[next + 1]);
    }
    reader.pos = static_cast<uint32_t>(next);
    if (!host->IsRunning())
        return true;
    reader.pos = static_cast<uint32_t>(at);
    wait = length;
    return true;
}
