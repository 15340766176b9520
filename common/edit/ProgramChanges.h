// ScanProgramChanges: finds the program-change commands (0x81) of a sequence's command bytes.
// ScanProgramUse: the same scan, also telling which programs play without such a command.
#pragma once

#include <cstdint>
#include <vector>

struct ProgramChange {
    // The instrument number selected (the low 16 bits of the argument).
    uint16_t program = 0;
    // Offset of the command's variable-length argument within the command bytes.
    uint32_t offset = 0;
};

struct ProgramUse {
    // As ScanProgramChanges gives them.
    std::vector<ProgramChange> changes;
    // A note comes before any program change of its track, so that track plays program 0.
    bool playsProgramZero = false;
    // A program change under a random (0xA0) or variable (0xA1) prefix selects a program that is
    // only known while playing.
    bool choosesProgramWhilePlaying = false;
};

// Walks the command bytes linearly from offset 0, without following jumps or calls, until as many
// tracks have ended (0xFF) as were opened (the first track plus every 0x93), or the data ends.
// Arguments of other commands are stepped over by ArgSizeTable. A command whose arguments run
// past the end throws the reader's std::range_error.
std::vector<ProgramChange> ScanProgramChanges(const std::vector<uint8_t>& data);

// The same walk. A track's body starts at offset 0 or at the target of an open-track command; a
// note (prefixed or not) met after such a start and before the next program change counts as
// playing program 0.
ProgramUse ScanProgramUse(const std::vector<uint8_t>& data);
