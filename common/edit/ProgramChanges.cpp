// Program-change scanning of sequence command bytes, and equality apart from program numbers.
#include "edit/ProgramChanges.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "sdat/ArgSizeTable.h"
#include "util/PseudoReadFile.h"

namespace {

constexpr uint8_t kProgramChange = 0x81;
constexpr uint8_t kOpenTrack = 0x93;
constexpr uint8_t kJump = 0x94;
constexpr uint8_t kCall = 0x95;
constexpr uint8_t kRandomPrefix = 0xA0;
constexpr uint8_t kVariablePrefix = 0xA1;
constexpr uint8_t kIfPrefix = 0xA2;
constexpr uint8_t kReturn = 0xFD;
constexpr uint8_t kEndOfTrack = 0xFF;

bool isNote(uint8_t command) {
    return command < 0x80;
}

uint32_t read24At(const std::vector<uint8_t>& data, size_t offset) {
    return uint32_t{data[offset]} | uint32_t{data[offset + 1]} << 8 |
           uint32_t{data[offset + 2]} << 16;
}

// Notes and prefixed program changes met by a walk: whether a track plays before choosing a
// program, and whether one chooses it while playing.
void notePrefixedUse(const std::vector<uint8_t>& data, uint32_t argumentsAt, uint8_t command,
                     bool& programSet, ProgramUse& use) {
    if ((command == kRandomPrefix || command == kVariablePrefix) && argumentsAt < data.size()) {
        uint8_t prefixed = data[argumentsAt];
        if (prefixed == kProgramChange) {
            use.choosesProgramWhilePlaying = true;
            programSet = true;
        } else if (isNote(prefixed) && !programSet) {
            use.playsProgramZero = true;
        }
    } else if (isNote(command) && !programSet) {
        use.playsProgramZero = true;
    }
}

// Lists the program change whose argument the reader is at, and steps over it.
void readProgramChange(PseudoReadFile& reader, ProgramUse& use) {
    ProgramChange change;
    change.offset = reader.pos;
    change.program = static_cast<uint16_t>(reader.ReadVarLength());
    use.changes.push_back(change);
}

// The linear walk: from offset 0 until the opened tracks have all ended or the data ends.
ProgramUse linearWalk(const std::vector<uint8_t>& data) {
    ProgramUse use;
    PseudoReadFile reader(data);
    uint32_t openTracks = 1;
    uint32_t endedTracks = 0;
    std::set<uint32_t> trackStarts{0};
    bool programSet = false;
    try {
        while (openTracks != endedTracks && reader.Remaining() > 0) {
            if (trackStarts.count(reader.pos) != 0)
                programSet = false;
            uint8_t command = reader.Read8();
            if (command == kProgramChange) {
                readProgramChange(reader, use);
                programSet = true;
            } else if (command == kOpenTrack) {
                // Track number, then the 24-bit offset of the track's body.
                reader.CheckRange(4);
                trackStarts.insert(read24At(data, reader.pos + 1));
                reader.pos += 4;
                ++openTracks;
            } else if (command == kEndOfTrack) {
                ++endedTracks;
            } else {
                uint32_t argumentsAt = reader.pos;
                skipCommandArguments(reader, command);
                notePrefixedUse(data, argumentsAt, command, programSet, use);
            }
        }
    } catch (const std::range_error&) {
        // Data that ends inside a command ends the walk; the command never runs.
    }
    return use;
}

// The walk that follows control flow. Each path carries whether its track has chosen a program;
// an offset is visited at most once with each of the two states, so the walk ends after at most
// twice the data's length of commands. A call's continuation keeps the state from before the
// call, which may report program 0 where the subroutine chose one, never the other way.
ProgramUse followingWalk(const std::vector<uint8_t>& data) {
    ProgramUse use;
    std::vector<bool> visited(2 * data.size(), false);
    std::vector<std::pair<uint32_t, bool>> pending{{0, false}};
    PseudoReadFile reader(data);
    while (!pending.empty()) {
        auto [start, programSet] = pending.back();
        pending.pop_back();
        reader.pos = start;
        bool conditional = false;
        try {
            while (reader.Remaining() > 0) {
                size_t slot = 2 * size_t{reader.pos} + (programSet ? 1 : 0);
                if (visited[slot])
                    break;
                visited[slot] = true;
                uint8_t command = reader.Read8();
                bool mayBeSkipped = conditional;
                conditional = false;
                if (command == kProgramChange) {
                    readProgramChange(reader, use);
                    programSet = true;
                } else if (command == kOpenTrack) {
                    reader.CheckRange(4);
                    pending.emplace_back(read24At(data, reader.pos + 1), false);
                    reader.pos += 4;
                } else if (command == kJump || command == kCall) {
                    reader.CheckRange(3);
                    pending.emplace_back(read24At(data, reader.pos), programSet);
                    reader.pos += 3;
                    if (command == kJump && !mayBeSkipped)
                        break;
                } else if (command == kReturn || command == kEndOfTrack) {
                    // A return goes back after its call, whose continuation is walked already.
                    if (!mayBeSkipped)
                        break;
                } else if (command == kIfPrefix) {
                    conditional = true;
                } else {
                    uint32_t argumentsAt = reader.pos;
                    skipCommandArguments(reader, command);
                    notePrefixedUse(data, argumentsAt, command, programSet, use);
                }
            }
        } catch (const std::range_error&) {
            // A path that runs off the data ends there.
        }
    }
    std::sort(use.changes.begin(), use.changes.end(),
              [](const ProgramChange& a, const ProgramChange& b) { return a.offset < b.offset; });
    return use;
}

}  // namespace

size_t encodedArgumentLength(const std::vector<uint8_t>& data, size_t offset) {
    size_t length = 0;
    while (offset + length < data.size() && (data[offset + length] & 0x80))
        ++length;
    return length + 1;
}

std::vector<ProgramChange> ScanProgramChanges(const std::vector<uint8_t>& data) {
    return ScanProgramUse(data).changes;
}

ProgramUse ScanProgramUse(const std::vector<uint8_t>& data) {
    ProgramUse use = linearWalk(data);
    ProgramUse followed = followingWalk(data);
    use.playsProgramZero = use.playsProgramZero || followed.playsProgramZero;
    use.choosesProgramWhilePlaying =
        use.choosesProgramWhilePlaying || followed.choosesProgramWhilePlaying;

    // Each change occupies its command byte and its argument. A change only the following walk
    // found is added unless it overlaps one already listed: two walks that read the same bytes
    // differently cannot both be right, and renumbering both would damage the data.
    std::map<uint32_t, ProgramChange> byOffset;
    auto span = [&](const ProgramChange& change) {
        return std::make_pair(change.offset - 1,
                              change.offset + encodedArgumentLength(data, change.offset));
    };
    for (const ProgramChange& change : use.changes)
        byOffset.emplace(change.offset, change);
    for (const ProgramChange& change : followed.changes) {
        if (byOffset.count(change.offset) != 0)
            continue;
        auto [first, end] = span(change);
        auto next = byOffset.lower_bound(change.offset);
        if (next != byOffset.end() && span(next->second).first < end)
            continue;
        if (next != byOffset.begin() && span(std::prev(next)->second).second > first)
            continue;
        byOffset.emplace(change.offset, change);
    }
    use.changes.clear();
    for (const auto& [offset, change] : byOffset)
        use.changes.push_back(change);
    return use;
}

bool SameApartFromProgramChanges(const std::vector<uint8_t>& a,
                                 const std::vector<ProgramChange>& changesOfA,
                                 const std::vector<uint8_t>& b,
                                 const std::vector<ProgramChange>& changesOfB) {
    if (changesOfA.size() != changesOfB.size())
        return false;
    size_t positionA = 0;
    size_t positionB = 0;
    // The bytes from each position up to the given offsets, equal in length and content.
    auto sameRun = [&](size_t endA, size_t endB) {
        if (endA < positionA || endB < positionB || endA > a.size() || endB > b.size())
            return false;
        return endA - positionA == endB - positionB &&
               std::equal(a.begin() + static_cast<std::ptrdiff_t>(positionA),
                          a.begin() + static_cast<std::ptrdiff_t>(endA),
                          b.begin() + static_cast<std::ptrdiff_t>(positionB));
    };
    for (size_t k = 0; k < changesOfA.size(); ++k) {
        size_t offsetA = changesOfA[k].offset;
        size_t offsetB = changesOfB[k].offset;
        if (!sameRun(offsetA, offsetB))
            return false;
        // Past each argument as it is encoded: pruning keeps an argument's length, so a program
        // renumbered from 130 to 1 may stand as the two bytes 80 01.
        positionA = offsetA + encodedArgumentLength(a, offsetA);
        positionB = offsetB + encodedArgumentLength(b, offsetB);
    }
    return sameRun(a.size(), b.size());
}

uint64_t HashApartFromProgramChanges(const std::vector<uint8_t>& data,
                                     const std::vector<ProgramChange>& changes) {
    // FNV-1a over the bytes between the arguments, with the length of each such run mixed in.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
    size_t position = 0;
    auto addRun = [&](size_t end) {
        mix(end > position ? end - position : 0);
        for (; position < end; ++position)
            mix(data[position]);
    };
    mix(changes.size());
    for (const ProgramChange& change : changes) {
        const size_t offset = std::min<size_t>(change.offset, data.size());
        addRun(offset);
        position =
            std::min(data.size(), std::max(position, offset + encodedArgumentLength(data, offset)));
    }
    addRun(data.size());
    return hash;
}
