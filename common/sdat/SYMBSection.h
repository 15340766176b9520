// SYMBSection: the SYMB block of an SDAT, the labels of its sequences, banks, wave archives and
// players, list by list in the order of the INFO entries. The other four lists are not kept.
//
//   0   "SYMB", size (without the final padding), 8 list offsets, 24 reserved bytes
//   64  sequence list, a count-0 sequence-archive list, bank, wave-archive and player lists
//       (each a u32 count and count u32 name offsets), three count-0 lists (groups, streams)
//   ... the names, zero-terminated, then zeros up to a multiple of 4
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

// One name list; an entry the block gave no name (offset 0) reads as an empty text.
struct SYMBRecord {
    std::vector<std::string> entries;
};

class SYMBSection {
  public:
    std::string type = "SYMB";
    // As read, then as SDAT::FixOffsets last laid it out; Write writes Size().
    uint32_t size = 0;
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
    // Writes the block in the canonical layout, working out each list's count and offset and each
    // name's offset from the names as it goes.
    void Write(PseudoWrite& out) const;
};
