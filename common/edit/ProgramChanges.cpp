// Linear scan of sequence command bytes for program changes.
#include "edit/ProgramChanges.h"

#include <set>

#include "sdat/PseudoReadFile.h"
#include "sdat/ArgSizeTable.h"

namespace {

constexpr uint8_t kProgramChange = 0x81;
constexpr uint8_t kOpenTrack = 0x93;
constexpr uint8_t kEndOfTrack = 0xFF;
constexpr uint8_t kRandomPrefix = 0xA0;
constexpr uint8_t kVariablePrefix = 0xA1;

bool isNote(uint8_t command) {
    return command < 0x80;
}

}  // namespace

std::vector<ProgramChange> ScanProgramChanges(const std::vector<uint8_t>& data) {
    return ScanProgramUse(data).changes;
}

ProgramUse ScanProgramUse(const std::vector<uint8_t>& data) {
    ProgramUse use;
    PseudoReadFile reader(data);
    uint32_t openTracks = 1;
    uint32_t endedTracks = 0;
    std::set<uint32_t> trackStarts{0};
    bool programSet = false;
    while (openTracks != endedTracks && reader.remaining() > 0) {
        if (trackStarts.count(reader.pos) != 0)
            programSet = false;
        uint8_t command = reader.read8();
        if (command == kProgramChange) {
            ProgramChange change;
            change.offset = reader.pos;
            change.program = static_cast<uint16_t>(reader.readVarLength());
            use.changes.push_back(change);
            programSet = true;
        } else if (command == kOpenTrack) {
            // Track number, then the 24-bit offset of the track's body.
            if (reader.remaining() >= 4)
                trackStarts.insert(uint32_t{data[reader.pos + 1]} |
                                   uint32_t{data[reader.pos + 2]} << 8 |
                                   uint32_t{data[reader.pos + 3]} << 16);
            skipCommandArguments(reader, command);
            ++openTracks;
        } else if (command == kEndOfTrack) {
            ++endedTracks;
        } else {
            if ((command == kRandomPrefix || command == kVariablePrefix) &&
                reader.remaining() > 0) {
                uint8_t prefixed = data[reader.pos];
                if (prefixed == kProgramChange) {
                    use.choosesProgramWhilePlaying = true;
                    programSet = true;
                } else if (isNote(prefixed) && !programSet) {
                    use.playsProgramZero = true;
                }
            } else if (isNote(command) && !programSet) {
                use.playsProgramZero = true;
            }
            skipCommandArguments(reader, command);
        }
    }
    return use;
}
