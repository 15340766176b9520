// INFOSection: the INFO block of an SDAT, with the record lists of sequences, banks, wave archives
// and players. Sequence-archive, group, stream-player and stream lists are not kept.
//
//   0   "INFO", size, 8 list offsets, 24 reserved bytes
//   64  sequence list, a count-0 sequence-archive list, bank, wave-archive and player lists
//       (each a u32 count and count u32 record offsets), three count-0 lists (groups, streams)
//   ... the records: sequences (12 bytes each), banks (12), wave archives (4), players (8)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sdat/INFOEntry.h"
#include "sdat/PseudoReadFile.h"
#include "sdat/PseudoWrite.h"

template <typename Entry>
struct INFORecord {
    uint32_t count = 0;
    // From the start of the block; 0 marks an absent entry, which is kept as a default entry.
    std::vector<uint32_t> entryOffsets;
    std::vector<Entry> entries;
};

class INFOSection {
  public:
    std::string type = "INFO";
    uint32_t size = 0;
    // Lists 0 sequences, 1 sequence archives, 2 banks, 3 wave archives, 4 players, 5 groups,
    // 6 stream players, 7 streams.
    std::array<uint32_t, 8> recordOffsets{};
    INFORecord<INFOEntrySEQ> SEQrecord;
    INFORecord<INFOEntryBANK> BANKrecord;
    INFORecord<INFOEntryWAVEARC> WAVEARCrecord;
    INFORecord<INFOEntryPLAYER> PLAYERrecord;

    // The reader stands at the block's first byte. Lists and present records that together take
    // more bytes than the block (as its size says, within the data) fail with std::runtime_error,
    // and so do lists whose entries would take more memory than a small multiple of the data,
    // before anything is allocated for them.
    void Read(PseudoReadFile& file);
    // The block's size as it would be written now; absent entries take a record like the others.
    uint32_t Size() const;
    // Recomputes the list offsets and gives every entry an offset; each count follows its entries.
    void FixOffsets();
    // Writes the stored values; FixOffsets must have run after the last change.
    void Write(PseudoWrite& out) const;
};
