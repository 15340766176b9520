// The list table that opens both the SYMB and the INFO block, right after the block's type and
// size:
//
//   offset size    field
//   0x08   8 × 4   offset of each list from the block's start, in the order sequences, sequence
//                  archives, banks, wave archives, players, groups, stream players, streams
//   0x28   24      reserved, zero
//   0x40           the lists: each a u32 count followed by count u32 entry offsets
//
// The model keeps the sequence, bank, wave-archive and player lists; the other four are written
// as empty lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sdat/PseudoWrite.h"

using ListOffsets = std::array<uint32_t, 8>;

// The size of a block whose four kept lists (their counts, entry offsets and whatever entries
// the block stores) take listBytes: the block's type and size, the list table with its reserved
// bytes, and the four empty lists come on top. Throws std::length_error naming the block when the
// size does not fit 32 bits.
uint32_t listBlockSize(uint64_t listBytes, const std::string& blockName);

// One kept list as it is written: its stored count and entry offsets.
struct KeptList {
    uint32_t count;
    const std::vector<uint32_t>& entryOffsets;
};

// The offsets of the eight lists in the canonical layout, for the kept lists' entry counts.
ListOffsets canonicalListOffsets(uint32_t sequences, uint32_t banks, uint32_t waveArchives,
                                 uint32_t players);

// The first byte after the lists in the canonical layout, where the entries begin.
inline uint32_t listTableEnd(const ListOffsets& offsets) {
    return offsets[7] + 4;
}

// Writes the eight offsets, the reserved bytes and the eight lists.
void writeListTable(PseudoWrite& out, const ListOffsets& offsets, const KeptList& sequences,
                    const KeptList& banks, const KeptList& waveArchives, const KeptList& players);
