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

#include "util/PseudoWrite.h"

using ListOffsets = std::array<uint32_t, 8>;

// The size of a block whose four kept lists (their counts, entry offsets and whatever entries
// the block stores) take listBytes: the block's type and size, the list table with its reserved
// bytes, and the four empty lists come on top. Throws std::length_error naming the block when the
// size does not fit 32 bits.
uint32_t listBlockSize(uint64_t listBytes, const std::string& blockName);

// What the entries kept for a block's lists may take in memory: a small multiple of the data they
// are read from, plus a fixed allowance that real archives (a few thousand entries) stay far
// below. Lists of millions of entries without names or records would otherwise let a small file
// claim any amount of memory.
class ListMemory {
  public:
    static constexpr uint64_t kBytesPerDataByte = 2;
    static constexpr uint64_t kAllowance = uint64_t{16} << 20;

    explicit ListMemory(size_t dataSize) : limit_(kBytesPerDataByte * dataSize + kAllowance) {}

    // Counts count entries of entrySize bytes each; false once the total passes the limit.
    bool Take(uint64_t count, uint64_t entrySize) {
        used_ += count * entrySize;
        return used_ <= limit_;
    }

  private:
    uint64_t limit_;
    uint64_t used_ = 0;
};

// The offsets of the eight lists in the canonical layout, for the kept lists' entry counts.
ListOffsets canonicalListOffsets(uint32_t sequences, uint32_t banks, uint32_t waveArchives,
                                 uint32_t players);

// The first byte after the lists in the canonical layout, where the entries begin.
inline uint32_t listTableEnd(const ListOffsets& offsets) {
    return offsets[7] + 4;
}

// The entry counts of the kept lists: sequences, banks, wave archives, players.
using KeptCounts = std::array<uint32_t, 4>;

// Writes the eight offsets and the reserved bytes of the canonical layout for counts.
void writeListOffsets(PseudoWrite& out, const KeptCounts& counts);

// Writes the list table of the canonical layout: the eight offsets, the reserved bytes and the
// eight lists. The entries follow the lists, list by list; entry i of kept list k takes
// entryBytes(k, i) bytes.
template <typename EntryBytes>
void writeListTable(PseudoWrite& out, const KeptCounts& counts, EntryBytes entryBytes) {
    writeListOffsets(out, counts);
    uint32_t position =
        listTableEnd(canonicalListOffsets(counts[0], counts[1], counts[2], counts[3]));
    for (size_t list = 0; list < counts.size(); ++list) {
        out.Write32(counts[list]);
        for (uint32_t i = 0; i < counts[list]; ++i) {
            out.Write32(position);
            position += entryBytes(list, i);
        }
        if (list == 0)
            out.Write32(0);  // sequence archives
    }
    for (int i = 0; i < 3; ++i)  // groups, stream players, streams
        out.Write32(0);
}
