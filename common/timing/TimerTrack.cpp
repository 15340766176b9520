// The track interpreter: the sequence command set and the watch for steps that never wait.
#include "timing/TimerTrack.h"

#include "sdat/ArgSizeTable.h"

namespace {

// A variable index outside 0..31 names no variable: it reads as 0 and ignores writes.
bool validVariable(int variableIndex) {
    return variableIndex >= 0 && variableIndex < timing::kVariableCount;
}

}  // namespace

// The sequence cursor is copied and then moved, so the track reads the same bytes with a position
// of its own. Assigning modeFlags outright also clears kEnded, which makes a slot that had ended
// run again.
void TimerTrack::Init(uint8_t slot, TrackHost* owner, const SequenceCursor& sequence,
                      uint32_t start) {
    index = slot;
    modeFlags = kNoteWait;
    // The sum is cut to eight bits: a player priority of 64 gives 128, while a sum of 256 or more
    // wraps round.
    priority = static_cast<uint8_t>(owner->priority + timing::kTrackPriorityOffset);
    host = owner;
    startOffset = start;
    reader = sequence;
    reader.pos = start;
    stack = {};
    stackDepth = 0;
    loopCounts = {};
    wait = 0;
    program = 0;
    lastKey = timing::kInitialLastKey;
    portamentoTime = 0;
    sweepPitch = 0;
    volume = 127;
    expression = 127;
    pan = 0;
    pitchBendRange = 2;
    pitchBend = 0;
    transpose = 0;
    attack = decay = sustain = release = timing::kUseInstrumentEnvelope;
    modulationType = 0;
    modulationSpeed = 16;
    modulationDepth = 0;
    modulationRange = 1;
    modulationDelay = 0;
    loopMarker = false;
    endMarker = false;
}

// A pending prefix supplies both arguments from the override fields and leaves the cursor where it
// is, because a prefixed command does not carry them in the stream. Nothing is cleared here, so a
// two-argument command can call this twice; Run drops the override afterwards.
int TimerTrack::ReadArg(Arg argReader, bool first) {
    if (overridePending)
        return first ? overrideExtra : overrideValue;
    switch (argReader) {
        case Arg::Byte:
            return reader.Read8();
        case Arg::Bits16:
            return reader.Read16();
        case Arg::Bits24:
            return static_cast<int>(reader.Read24());
        case Arg::VarLength:
            break;
    }
    return static_cast<int>(reader.ReadVarLength());
}

// A wait counts down by one per step, and the step that brings it to 0 goes straight on to
// commands. A rest of 3 read in step n therefore runs the next command in step n + 3. Notes and
// rests of length 0 leave wait at 0, so the same step continues.
void TimerTrack::Run() {
    updateFlags |= kUpdateRan;
    if (modeFlags & kEnded)
        return;
    if (wait != 0) {
        --wait;
        if (wait != 0)
            return;
    }
    uint32_t commands = 0;
    while (wait == 0) {
        // Checked before every command, so that a track looping without waiting can be stopped.
        if (!host->IsRunning())
            return;
        // A prefix command only fills the override fields. The next pass of this loop then takes
        // its command from overrideCommand instead of reading a byte.
        if (!overridePending) {
            const uint8_t command = reader.Read8();
            if (command < 0x80 && !host->silenceMode) {
                // A note in loop detection only reads its velocity and length and may wait.
                reader.Read8();
                const uint32_t length = reader.ReadVarLength();
                if (modeFlags & kNoteWait)
                    wait = length;
            } else if (!Execute(command)) {
                // Execute returns false only for the end of the track, which has set kEnded by
                // then, so later calls of Run stop at the flag test above.
                return;
            }
        } else {
            const uint8_t command = static_cast<uint8_t>(overrideCommand);
            if (!Execute(command))
                return;
            // A prefix that was itself prefixed has just stored a new override for the command
            // after it, and clearing the flag would lose that one.
            if (command != 0xA0 && command != 0xA1)
                overridePending = false;
        }
        // The watch starts at 1024 commands, a power of two, so its first call in a step stores a
        // fresh state. A state left from an earlier step is never compared.
        if (++commands >= timing::kLoopWatchCommands && wait == 0 &&
            LoopsWithoutWaiting(commands)) {
            host->StopStuckTrack();
            return;
        }
    }
}

// Any new field that can change which command comes next or whether the track waits must be added
// here and to ControlState, or a progressing step could be taken for a loop. Purely musical
// settings such as volume stay out, so a loop that changes nothing else is still recognised. The
// host's variables, random state and track count are included because commands change them.
TimerTrack::ControlState TimerTrack::CurrentControlState() const {
    ControlState state;
    state.position = reader.pos;
    state.stack = stack;
    state.stackDepth = stackDepth;
    state.loopCounts = loopCounts;
    state.overridePending = overridePending;
    state.overrideCommand = overrideCommand;
    state.overrideValue = overrideValue;
    state.overrideExtra = overrideExtra;
    state.condition = condition;
    state.modeFlags = modeFlags;
    state.trackCount = host->trackCount;
    state.randomState = host->RandomState();
    state.variables = host->variables;
    return state;
}

bool TimerTrack::LoopsWithoutWaiting(uint32_t commands) {
    // The cap is itself a power of two, so it has to be tested first; the next test would store a
    // state and return false.
    if (commands >= timing::kStepCommandCap)
        return true;
    // True for powers of two only: 1024 & 1023 is 0, but 1025 & 1024 is not. A cycle of 3 commands
    // already running at 1024 is found at 1027. One of 5000 outlasts the gap from 4096 to 8192, so
    // it is found from the state stored at 8192, at command 13192.
    if ((commands & (commands - 1)) == 0) {
        remembered_ = CurrentControlState();
        return false;
    }
    // Comparing the position first avoids building a whole state, with its 32 variables, after
    // nearly every command.
    return reader.pos == remembered_.position && CurrentControlState() == remembered_;
}

// Each case must consume exactly its command's argument bytes, or the next argument byte would be
// run as a command. Cases that call reader directly instead of ReadArg take their bytes from the
// stream even while a prefix is pending.
bool TimerTrack::Execute(uint8_t command) {
    if (command < 0x80) {
        PlayNote(command);
        return true;
    }
    switch (command) {
        case 0x80:  // rest
            wait = static_cast<uint32_t>(ReadArg(Arg::VarLength, false));
            break;
        case 0x81:  // program
            program = static_cast<uint16_t>(ReadArg(Arg::VarLength, false));
            break;
        case 0x93: {  // open track; its number byte is ignored, slots are taken in order
            reader.Read8();
            uint32_t offset = reader.Read24();
            host->OpenTrack(reader, offset);
            break;
        }
        case 0x94:  // jump
            // The target is a position in the sequence's bytes, not a distance from here. The
            // marker is raised for forward jumps as well as backward ones.
            reader.pos = reader.Read24();
            loopMarker = true;
            break;
        case 0x95: {  // call
            // Read before the depth test, so that a call on a full stack is ignored with its three
            // bytes passed and the track goes on behind it. The position pushed below is likewise
            // the one after the argument.
            uint32_t offset = reader.Read24();
            if (stackDepth < timing::kStackDepth) {
                stack[stackDepth] = {TrackStackEntry::kCall, reader.pos};
                ++stackDepth;
                reader.pos = offset;
            }
            break;
        }
        case 0xA0:
            RandomPrefix();
            break;
        case 0xA1:
            VariablePrefix();
            break;
        case 0xA2:  // if: a false condition skips the next command
            // Read8 takes the command byte itself, and its value tells skipCommandArguments what
            // to pass over.
            if (!condition)
                skipCommandArguments(reader, reader.Read8());
            break;
        case 0xB0:
        case 0xB1:
        case 0xB2:
        case 0xB3:
        case 0xB4:
        case 0xB5:
        case 0xB6:
        case 0xB8:
        case 0xB9:
        case 0xBA:
        case 0xBB:
        case 0xBC:
        case 0xBD:
            VariableCommand(command);
            break;
        case 0xC0:  // pan
            SetByteSetting(0xC0, static_cast<uint8_t>(ReadArg(Arg::Byte, false)));
            break;
        case 0xC1:  // volume
            SetByteSetting(0xC1, static_cast<uint8_t>(ReadArg(Arg::Byte, false)));
            break;
        case 0xC4:  // pitch bend
            SetByteSetting(0xC4, static_cast<uint8_t>(ReadArg(Arg::Byte, false)));
            break;
        case 0xD5:  // expression
            SetByteSetting(0xD5, static_cast<uint8_t>(ReadArg(Arg::Byte, false)));
            break;
        case 0xC2: {  // master volume
            // Taken as the byte the command carries, so that a prefixed negative value cannot
            // index outside the table.
            uint8_t value = static_cast<uint8_t>(ReadArg(Arg::Byte, false));
            host->SetMasterVolume(value);
            break;
        }
        case 0xC3:
            transpose = static_cast<int8_t>(ReadArg(Arg::Byte, false));
            break;
        case 0xC5:
            pitchBendRange = reader.Read8();
            updateFlags |= kUpdatePitch;
            break;
        case 0xC6:
            priority = static_cast<uint8_t>(reader.Read8() + host->priority);
            break;
        case 0xC7:
            if (reader.Read8() != 0)
                modeFlags |= kNoteWait;
            else
                modeFlags &= ~kNoteWait;
            break;
        case 0xC8:
            if (reader.Read8() != 0)
                modeFlags |= kTie;
            else
                modeFlags &= ~kTie;
            // Done whether tie is switched on or off.
            ReleaseChannels();
            break;
        case 0xC9:
            // Transposed in the same way as a played key, so that both are on one scale. The
            // command also turns portamento on.
            lastKey = static_cast<uint8_t>(reader.Read8() + transpose);
            modeFlags |= kPortamento;
            break;
        case 0xCA:
            modulationDepth = static_cast<uint8_t>(ReadArg(Arg::Byte, false));
            updateFlags |= kUpdateModulation;
            break;
        case 0xCB:
            modulationSpeed = static_cast<uint8_t>(ReadArg(Arg::Byte, false));
            updateFlags |= kUpdateModulation;
            break;
        case 0xCC:
            modulationType = reader.Read8();
            updateFlags |= kUpdateModulation;
            break;
        case 0xCD:
            modulationRange = reader.Read8();
            updateFlags |= kUpdateModulation;
            break;
        case 0xCE:
            if (reader.Read8() != 0)
                modeFlags |= kPortamento;
            else
                modeFlags &= ~kPortamento;
            break;
        case 0xCF:
            portamentoTime = static_cast<uint8_t>(ReadArg(Arg::Byte, false));
            break;
        case 0xD0:
            attack = static_cast<uint8_t>(ReadArg(Arg::Byte, false));
            break;
        case 0xD1:
            decay = static_cast<uint8_t>(ReadArg(Arg::Byte, false));
            break;
        case 0xD2:
            sustain = static_cast<uint8_t>(ReadArg(Arg::Byte, false));
            break;
        case 0xD3:
            release = static_cast<uint8_t>(ReadArg(Arg::Byte, false));
            break;
        case 0xD4: {  // loop start
            uint8_t count = static_cast<uint8_t>(ReadArg(Arg::Byte, false));
            if (stackDepth < timing::kStackDepth) {
                // loopCounts shares its index with stack, and LoopEnd finds the count there. The
                // stored position lies after the count byte, so repeating the body does not read
                // the count again.
                loopCounts[stackDepth] = count;
                stack[stackDepth] = {TrackStackEntry::kLoop, reader.pos};
                ++stackDepth;
            }
            break;
        }
        case 0xD6:
        case 0xD7:
            reader.SkipBytes(1);
            break;
        case 0xE0:
            modulationDelay = static_cast<uint16_t>(ReadArg(Arg::Bits16, false));
            updateFlags |= kUpdateModulation;
            break;
        case 0xE1:
            host->tempo = reader.Read16();
            break;
        case 0xE3:
            sweepPitch = static_cast<int16_t>(ReadArg(Arg::Bits16, false));
            break;
        case 0xFC:
            LoopEnd();
            break;
        case 0xFD:  // return
            // Only a call on top of the stack can be returned from. With a loop still open above
            // it, the command does nothing and the track goes on with the next byte.
            if (stackDepth > 0 && stack[stackDepth - 1].kind == TrackStackEntry::kCall) {
                --stackDepth;
                reader.pos = stack[stackDepth].position;
            }
            break;
        case 0xFE:
            reader.SkipBytes(2);
            break;
        case 0xFF:  // end of track
            modeFlags |= kEnded;
            endMarker = true;
            return false;
        default:  // ignored, no argument bytes
            break;
    }
    return true;
}

// Reached in silence detection or with a prefix pending, since Run handles other notes itself.
// With a prefix, the velocity comes from overrideExtra and the length from overrideValue.
void TimerTrack::PlayNote(uint8_t command) {
    int key = command + transpose;
    int velocity = ReadArg(Arg::Byte, true);
    int length = ReadArg(Arg::VarLength, false);
    // Set before the mode test, so that a note takes the same time in loop detection as in silence
    // detection.
    if (modeFlags & kNoteWait)
        wait = static_cast<uint32_t>(length);
    if (!host->silenceMode)
        return;
    if (modeFlags & kTie)
        NoteOnTie(key, velocity);
    else
        NoteOn(key, velocity, length);
}

// Reads the prefixed command's byte, its first argument if it takes two, then both limits as
// signed 16-bit numbers. The prefixed command runs on the next pass of Run.
void TimerTrack::RandomPrefix() {
    uint8_t prefixed = reader.Read8();
    if (takesExtraArgument(prefixed))
        overrideExtra = reader.Read8();
    int minimum = static_cast<int16_t>(reader.Read16());
    int maximum = static_cast<int16_t>(reader.Read16());
    overridePending = true;
    overrideCommand = prefixed;
    if (prefixed < 0x80) {
        // A note takes the maximum as its length.
        overrideValue = maximum;
        return;
    }
    // Drawn only after the note case has returned, so a prefixed note does not advance the random
    // generator.
    int drawn = host->NextRandom();
    // Both limits are included: -10 to 10 is a range of 21, and a draw of 100 leaves 16, which
    // gives 6.
    int rangeSize = maximum - minimum + 1;
    // An empty range (maximum one below minimum) gives the minimum.
    overrideValue = rangeSize == 0 ? minimum : minimum + drawn % rangeSize;
}

void TimerTrack::VariablePrefix() {
    uint8_t prefixed = reader.Read8();
    if (takesExtraArgument(prefixed))
        overrideExtra = reader.Read8();
    int variableIndex = reader.Read8();
    overridePending = true;
    overrideCommand = prefixed;
    // The variable is read now, not when the prefixed command runs. An index that names no
    // variable still leaves an override pending, with the value 0.
    overrideValue = validVariable(variableIndex) ? host->variables[variableIndex] : 0;
}

// Commands from 0xB8 up compare and set only condition, while the lower ones store a result. With
// an index that names no variable, a comparison still takes place, against 0.
void TimerTrack::VariableCommand(uint8_t command) {
    int variableIndex = static_cast<int8_t>(ReadArg(Arg::Byte, true));
    int value = static_cast<int16_t>(ReadArg(Arg::Bits16, false));
    bool valid = validVariable(variableIndex);
    int current = valid ? host->variables[variableIndex] : 0;
    if (command >= 0xB8) {
        switch (command) {
            case 0xB8:
                condition = current == value;
                break;
            case 0xB9:
                condition = current >= value;
                break;
            case 0xBA:
                condition = current > value;
                break;
            case 0xBB:
                condition = current <= value;
                break;
            case 0xBC:
                condition = current < value;
                break;
            default:
                condition = current != value;
                break;
        }
        return;
    }
    // The random operation draws its value even when the result is stored nowhere.
    int drawn = command == 0xB6 ? host->NextRandom() : 0;
    // Comes after the draw, so the generator advances even for an invalid index. Division by zero
    // leaves the variable as it was.
    if (!valid || (command == 0xB4 && value == 0))
        return;
    int updated = current;
    switch (command) {
        case 0xB0:
            updated = value;
            break;
        case 0xB1:
            updated = current + value;
            break;
        case 0xB2:
            updated = current - value;
            break;
        case 0xB3:
            updated = current * value;
            break;
        case 0xB4:
            updated = current / value;
            break;
        case 0xB5:
            // The sign picks the direction: 40 shifted by -3 gives 5, and 5 shifted by 3 gives 40.
            // The remainder keeps the count below 32, and the unsigned cast keeps a left shift of
            // a negative number defined.
            if (value < 0)
                updated = current >> ((-value) % 32);
            else
                updated = static_cast<int>(static_cast<uint32_t>(current) << (value % 32));
            break;
        default:  // 0xB6, a random value of the value's range
            // The divisor is at least 1 in both branches. A draw of 25 gives 5 for a value of 9
            // and -5 for a value of -9; a value of 0 gives 0.
            updated = value < 0 ? -(drawn % (1 - value)) : drawn % (value + 1);
            break;
    }
    // 16-bit two's-complement wrap.
    host->variables[variableIndex] = static_cast<int16_t>(updated);
}

void TimerTrack::LoopEnd() {
    // A loop end whose loop is not on top of the stack is ignored, as when a call was made inside
    // the loop and has not returned.
    if (stackDepth == 0 || stack[stackDepth - 1].kind != TrackStackEntry::kLoop)
        return;
    uint8_t& count = loopCounts[stackDepth - 1];
    if (count == 0) {
        // Endless loop.
        reader.pos = stack[stackDepth - 1].position;
        loopMarker = true;
        return;
    }
    // A count of 2 plays the body twice: the first end leaves 1 and goes back, the second leaves 0
    // and drops the entry. Since an entry is dropped on reaching 0, a 0 found above can only be
    // the endless count set at the loop start. Counted repeats do not raise loopMarker.
    --count;
    if (count != 0)
        reader.pos = stack[stackDepth - 1].position;
    else
        --stackDepth;
}
