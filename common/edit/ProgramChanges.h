// ScanProgramChanges: finds the program-change commands (0x81) of a sequence's command bytes.
#pragma once

#include <cstdint>
#include <vector>

struct ProgramChange {
    // The instrument number selected (the low 16 bits of the argument).
    uint16_t program = 0;
    // Offset of the command's variable-length argument within the command bytes.
    uint32_t offset = 0;
};

// Walks the command bytes linearly from offset 0, without following jumps or calls, until as many
// tracks have ended (0xFF) as were opened (the first track plus every 0x93), or the data ends.
// Arguments of other commands are stepped over by ArgSizeTable. A command whose arguments run
// past the end throws the reader's std::range_error.
std::vector<ProgramChange> ScanProgramChanges(const std::vector<uint8_t>& data);
