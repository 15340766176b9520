// INFOSection: the INFO block of an SDAT, with the record lists of sequences, banks, wave archives
// and players. Sequence-archive, group, stream-player and stream lists are not kept.
//
//   0   "INFO", size, 8 list offsets, 24 reserved bytes
//   64  sequence list, a count-0 sequence-archive list, bank, wave-archive and player lists
//       (each a u32 count and count u32 record offsets), three count-0 lists (groups, streams)
//   ... the records: sequences (12 bytes each), banks (12), wave archives (4), players (8)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sdat/INFOEntry.h"
#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

// One record list. An absent entry (offset 0 in the list as read) is kept as a default entry so
// that record numbers stay as they were; it reads as absent until the list is rebuilt. Writing
// gives every entry a record, absent ones included.
template <typename Entry>
struct INFORecord {
    std::vector<Entry> entries;
    // One flag per entry; an entry past the end of the flags is absent.
    std::vector<bool> present;

    bool IsPresent(size_t index) const {
        return index < entries.size() && index < present.size() && present[index];
    }
    // Appends an entry and gives its record number.
    size_t Add(Entry entry, bool isPresentEntry) {
        present.resize(entries.size(), false);
        entries.push_back(std::move(entry));
        present.push_back(isPresentEntry);
        return entries.size() - 1;
    }
    // Replaces the whole list; every new entry is present.
    void Assign(std::vector<Entry> newEntries) {
        entries = std::move(newEntries);
        present.assign(entries.size(), true);
    }
};

class INFOSection {
  public:
    std::string type = "INFO";
    // As read, then as SDAT::FixOffsets last laid it out; Write writes Size().
    uint32_t size = 0;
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
    // Writes the block in the canonical layout, working out each list's count and offset and each
    // record's offset from the entries as it goes.
    void Write(PseudoWrite& out) const;
};
