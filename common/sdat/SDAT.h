// SDAT: one sound archive, its header and section table, its SYMB, INFO and FAT blocks and the
// SSEQ, SBNK and SWAR files it holds, read whole and written back byte-exactly.
//
//   0x00 standard header "SDAT" (size 0x40)
//   0x10 symbOffset, symbSize, infoOffset, infoSize, fatOffset, fatSize, fileOffset, fileSize
//   0x30 SDAT count (u16), 14 reserved bytes
//   then the blocks SYMB (optional), INFO, FAT, FILE
//
// The archive owns its file objects; its INFO entries link to them without owning them. Entries
// that name one file share its bytes; bank and wave-archive entries on one file also share its
// object, while each sequence entry keeps its own SSEQ (its display name and number are its own).
// The objects sit behind unique_ptr so that their addresses survive rebuilt lists and moves of the
// archive. An SDAT is therefore movable but not copyable.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdat/FATSection.h"
#include "sdat/INFOSection.h"
#include "sdat/NDSStdHeader.h"
#include "sdat/SBNK.h"
#include "sdat/SSEQ.h"
#include "sdat/SWAR.h"
#include "sdat/SYMBSection.h"
#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

// The input holds no sequence to convert: an archive without a sequence record, or a ROM image
// with no archive that has one.
struct NoSequencesError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SDAT {
  public:
    static constexpr uint32_t kHeaderSize = 0x40;
    static constexpr uint32_t kFileBlockHeaderSize = 24;

    // An empty archive: header "SDAT" of size 0x40 and 3 blocks, empty sections, no files.
    SDAT();
    SDAT(const SDAT&) = delete;
    SDAT& operator=(const SDAT&) = delete;
    SDAT(SDAT&&) noexcept = default;
    SDAT& operator=(SDAT&&) noexcept = default;
    ~SDAT() = default;

    // Reads the archive whose first byte is at the reader's position 0 (relative to its
    // startOffset), with every file it lists. name becomes filename and each entry's sdatName.
    // A contained file with a bad standard header ends the read when failOnMissingFiles is set;
    // otherwise its object stays empty and reading goes on. Throws NoSequencesError "No SSEQ
    // records found in SDAT" when the INFO block lists no sequence. Not usable after a failed
    // read.
    void Read(const std::string& name, PseudoReadFile& file, bool failOnMissingFiles);
    // Recomputes every size and offset from the content, in the canonical layout: SYMB (when
    // present) at 0x40, INFO, FAT, FILE, and one FAT record per file, sequences, banks and wave
    // archives in entry order, each entry's fileID set to its record. Write runs it itself; run
    // it alone to read the new file IDs, FAT records or sizes before writing.
    // Throws std::length_error for an archive too large for its fields, or whose entries repeat
    // the files they share so often that it would be written at many times their size.
    void FixOffsets();
    // Lays the archive out (FixOffsets) and writes it. Every INFO entry, absent ones included,
    // is written as a present record.
    void Write(PseudoWrite& out);
    // Copies the bytes of every file, and of the waves read from them, out of the buffer they were
    // read from into one of the archive's own, so that a large buffer (a ROM image) can be
    // released while the archive lives on. Entries that shared a file still share it.
    void OwnFileBytes();
    // Links every entry to the file object whose entryNumber names it, and clears the other
    // links; for lists rebuilt by editing, with one object per entry. Throws std::logic_error for
    // an entryNumber that names no entry.
    void LinkFiles();

    std::string filename;
    NDSStdHeader header;
    uint32_t symbOffset = 0;  // 0: no SYMB block
    uint32_t symbSize = 0;
    uint32_t infoOffset = 0;
    uint32_t infoSize = 0;
    uint32_t fatOffset = 0;
    uint32_t fatSize = 0;
    uint32_t fileOffset = 0;
    uint32_t fileSize = 0;
    SYMBSection symbSection;
    INFOSection infoSection;
    FATSection fatSection;
    // Set by merging; stripping then labels the entries left without a label and clears it.
    bool labelsPending = false;
    // How many archives were merged into this one; stored at 0x30.
    uint16_t sdatCount = 0;
    // In the order of their INFO entries; absent entries have no object.
    std::vector<std::unique_ptr<SSEQ>> SSEQs;
    std::vector<std::unique_ptr<SBNK>> SBNKs;
    std::vector<std::unique_ptr<SWAR>> SWARs;
};
