// ArgSizeTable: how many argument bytes follow each SSEQ command byte, so that a command can be
// stepped over without executing it. Shared by the timing interpreter and by editing.
#pragma once

#include <array>
#include <cstdint>

class PseudoReadFile;

// Size codes: bits 0..5 count argument bytes; bit 6 marks a prefix whose own command byte follows
// (one byte more when that command takes an extra argument); bit 7 means a variable-length value
// follows the counted bytes.
inline constexpr uint8_t kArgByteCountMask = 0x3F;
inline constexpr uint8_t kArgPrefixFlag = 0x40;
inline constexpr uint8_t kArgVarLengthFlag = 0x80;

constexpr std::array<uint8_t, 256> makeArgSizeTable() {
    std::array<uint8_t, 256> table{};
    for (int command = 0x00; command <= 0x7F; ++command)
        table[command] = 0x81;         // notes
    table[0x80] = table[0x81] = 0x80;  // rest, program
    table[0x93] = 4;                   // open track
    table[0x94] = table[0x95] = 3;     // jump, call
    for (int command = 0xB0; command <= 0xBD; ++command)
        if (command != 0xB7)
            table[command] = 3;  // variable operations and comparisons
    table[0xA0] = 0x44;          // random prefix
    table[0xA1] = 0x41;          // variable prefix
    for (int command = 0xC0; command <= 0xD7; ++command)
        table[command] = 1;
    table[0xE0] = table[0xE1] = table[0xE3] = table[0xFE] = 2;
    return table;
}

// Size code of every command byte.
inline constexpr std::array<uint8_t, 256> ArgSizeTable = makeArgSizeTable();

// Notes (velocity) and the variable commands 0xB0..0xBD (variable index) take one argument more
// when they follow a prefix.
constexpr bool takesExtraArgument(uint8_t command) {
    return command < 0x80 || (command >= 0xB0 && command <= 0xBD);
}

// Steps a reader over the arguments of a command whose byte has just been read: for a prefix
// first its command byte (and that command's extra argument), then the counted bytes, then a
// variable-length value when the code says so. Reader offers Read8(), ReadVarLength() and
// SkipBytes(count), each throwing its range error past the end of the data.
template <typename Reader>
void skipCommandArguments(Reader& reader, uint8_t command) {
    uint8_t code = ArgSizeTable[command];
    uint32_t count = code & kArgByteCountMask;
    if ((code & kArgPrefixFlag) && takesExtraArgument(reader.Read8()))
        ++count;
    reader.SkipBytes(count);
    if (code & kArgVarLengthFlag)
        reader.ReadVarLength();
}

// The same for the archive reader.
void skipCommandArguments(PseudoReadFile& reader, uint8_t command);
