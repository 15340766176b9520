// SYMBSection: the SYMB block of an SDAT, the labels of its sequences, banks, wave archives and
// players, list by list in the order of the INFO entries. The other four lists are not kept.
//
//   0   "SYMB", size (without the final padding), 8 list offsets, 24 reserved bytes
//   64  sequence list, a count-0 sequence-archive list, bank, wave-archive and player lists
//       (each a u32 count and count u32 name offsets), three count-0 lists (groups, streams)
//   ... the names, zero-terminated, then zeros up to a multiple of 4
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sdat/PseudoReadFile.h"
#include "sdat/PseudoWrite.h"

struct SYMBRecord {
    uint32_t count = 0;
    // From the start of the block; 0 marks an entry without a name.
    std::vector<uint32_t> entryOffsets;
    std::vector<std::string> entries;
};

class SYMBSection {
  public:
    std::string type = "SYMB";
    uint32_t size = 0;
    // Lists 0 sequences, 1 sequence archives, 2 banks, 3 wave archives, 4 players, 5 groups,
    // 6 stream players, 7 streams.
    std::array<uint32_t, 8> recordOffsets{};
    SYMBRecord SEQrecord;
    SYMBRecord BANKrecord;
    SYMBRecord WAVEARCrecord;
    SYMBRecord PLAYERrecord;

    // The reader stands at the block's first byte. Names that together outgrow the data, and lists
    // whose entries would take more memory than a small multiple of the data, fail with
    // std::runtime_error ("SDAT SYMB Section invalid", "SDAT SYMB Section lists too many names for
    // its size").
    void Read(PseudoReadFile& file);
    // The block's size as it would be written now, without the final padding.
    uint32_t Size() const;
    // Recomputes the list offsets and gives every name an offset; each count follows its names.
    void FixOffsets();
    // Writes the stored values; FixOffsets must have run after the last change.
    void Write(PseudoWrite& out) const;
};
