// Linear scan of sequence command bytes for program changes.
#include "edit/ProgramChanges.h"

#include "sdat/PseudoReadFile.h"
#include "timing/ArgSizeTable.h"

std::vector<ProgramChange> ScanProgramChanges(const std::vector<uint8_t>& data) {
    std::vector<ProgramChange> changes;
    PseudoReadFile reader(data);
    uint32_t openTracks = 1;
    uint32_t endedTracks = 0;
    while (openTracks != endedTracks && reader.remaining() > 0) {
        uint8_t command = reader.read8();
        if (command == 0x81) {
            ProgramChange change;
            change.offset = reader.pos;
            change.program = static_cast<uint16_t>(reader.readVarLength());
            changes.push_back(change);
        } else if (command == 0x93) {
            skipCommandArguments(reader, command);
            ++openTracks;
        } else if (command == 0xFF) {
            ++endedTracks;
        } else {
            skipCommandArguments(reader, command);
        }
    }
    return changes;
}
