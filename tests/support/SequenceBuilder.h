// SequenceBuilder: sequence command bytes for timing tests, laid out by hand. Offsets of jumps,
// calls and opened tracks may name labels placed before or after them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/ByteBuilder.h"

class SequenceBuilder {
  public:
    // Marks the current offset under a name.
    SequenceBuilder& Label(const std::string& name);

    SequenceBuilder& Note(uint8_t key, uint8_t velocity, uint32_t length);
    SequenceBuilder& Rest(uint32_t length);
    SequenceBuilder& Program(uint32_t number);
    SequenceBuilder& OpenTrack(uint8_t number, const std::string& target);
    SequenceBuilder& Jump(const std::string& target);
    SequenceBuilder& Call(const std::string& target);
    SequenceBuilder& LoopStart(uint8_t count);
    SequenceBuilder& LoopEnd();
    SequenceBuilder& Ret();
    SequenceBuilder& End();
    SequenceBuilder& Tempo(uint16_t value);
    // Note-wait mode (0xC7) and tie mode (0xC8).
    SequenceBuilder& NoteWait(bool on);
    SequenceBuilder& Tie(bool on);
    // 0xA0: command, extra argument when given, then the signed 16-bit range.
    SequenceBuilder& Random(uint8_t command, int16_t minimum, int16_t maximum);
    SequenceBuilder& Random(uint8_t command, uint8_t extra, int16_t minimum, int16_t maximum);
    // 0xA1: command, extra argument when given, then the variable index.
    SequenceBuilder& Variable(uint8_t command, uint8_t index);
    SequenceBuilder& Variable(uint8_t command, uint8_t extra, uint8_t index);
    // 0xA2.
    SequenceBuilder& IfPrefix();
    // 0xB0..0xBD: variable index and signed 16-bit value.
    SequenceBuilder& VariableCommand(uint8_t command, int8_t index, int16_t value);
    // Any command byte followed by the argument bytes given.
    SequenceBuilder& Command(uint8_t byte, std::initializer_list<uint8_t> arguments = {});

    // The bytes, with every label reference filled in; throws for a label never placed.
    std::vector<uint8_t> Bytes() const;
    // A whole SSEQ file holding them.
    std::vector<uint8_t> Sseq() const;

    // Variable-length encoding: 7-bit groups, most significant first, top bit on all but last.
    static std::vector<uint8_t> VarLength(uint32_t value);

  private:
    SequenceBuilder& OffsetCommand(uint8_t byte, const std::string& target);

    ByteBuilder bytes_;
    std::map<std::string, uint32_t> labels_;
    // Positions of 24-bit offsets and the labels they name.
    std::vector<std::pair<size_t, std::string>> references_;
};

// A loop of `steps` steps, each running 255 x 255 passes of two commands before it waits a tick:
// some 260,000 units of the player's work per step, for the tests of the timing bounds.
SequenceBuilder commandHeavyLoop(int steps);
