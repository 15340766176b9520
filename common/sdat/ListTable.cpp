// Layout and writing of the list table shared by the SYMB and INFO blocks.
#include "sdat/ListTable.h"

#include <stdexcept>

namespace {

constexpr uint32_t kFirstListOffset = 0x40;
constexpr size_t kReservedBytes = 24;
// Type, size, the eight list offsets, the reserved bytes and the counts of the four empty lists.
constexpr uint32_t kFixedBytes = 8 + 4 * 8 + kReservedBytes + 4 * 4;

}  // namespace

ListOffsets canonicalListOffsets(uint32_t sequences, uint32_t banks, uint32_t waveArchives,
                                 uint32_t players) {
    ListOffsets offsets{};
    offsets[0] = kFirstListOffset;
    offsets[1] = offsets[0] + 4 + 4 * sequences;
    offsets[2] = offsets[1] + 4;
    offsets[3] = offsets[2] + 4 + 4 * banks;
    offsets[4] = offsets[3] + 4 + 4 * waveArchives;
    offsets[5] = offsets[4] + 4 + 4 * players;
    offsets[6] = offsets[5] + 4;
    offsets[7] = offsets[6] + 4;
    return offsets;
}

void writeListOffsets(PseudoWrite& out, const KeptCounts& counts) {
    out.WriteArray(canonicalListOffsets(counts[0], counts[1], counts[2], counts[3]));
    for (size_t i = 0; i < kReservedBytes; ++i)
        out.Write8(0);
}

uint32_t listBlockSize(uint64_t listBytes, const std::string& blockName) {
    uint64_t total = kFixedBytes + listBytes;
    if (total > 0xFFFFFFFFu)
        throw std::length_error("SDAT " + blockName + " Section too large");
    return static_cast<uint32_t>(total);
}
