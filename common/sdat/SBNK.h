// SBNK: an instrument bank, the instruments a sequence's program numbers select and the note
// regions that say which wave plays for which note.
//
//   offset  size     content
//   0       16       standard header, type "SBNK"
//   16      4        "DATA"
//   20      4        size of the DATA block, from the tag to the end of the file
//   24      32       reserved (zeros when written)
//   56      4        instrument count
//   60      4*count  per instrument: record (u8), offset (u16, from the file start), reserved (u8)
//   ...              instrument data at those offsets, then zeros up to a multiple of 4
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdat/NDSStdHeader.h"
#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

// One note region. Its 10-byte body on file is swav, swar, then the six one-byte fields.
struct SBNKInstrumentRange {
    uint8_t lowNote = 0;
    uint8_t highNote = 0;
    // Sound type of the region (1 PCM, 2 square wave, 3 noise).
    uint16_t record = 0;
    // Wave index inside the wave archive (the duty value for a square wave).
    uint16_t swav = 0;
    // Slot 0 to 3 of the bank entry's wave archives.
    uint16_t swar = 0;
    // The note at which the wave plays at its own rate.
    uint8_t noteNumber = 0;
    uint8_t attackRate = 0;
    uint8_t decayRate = 0;
    uint8_t sustainLevel = 0;
    uint8_t releaseRate = 0;
    uint8_t pan = 0;
};

struct SBNKInstrument {
    static constexpr uint8_t kEmpty = 0;
    static constexpr uint8_t kDrumSet = 16;
    static constexpr uint8_t kKeySplit = 17;

    // 0 empty, 16 drum set, 17 key split; any other value is one region over all notes whose
    // sound type it gives.
    uint8_t record = kEmpty;
    // Offset of the instrument's data from the start of the bank file.
    uint16_t offset = 0;
    // Fourth byte of the table entry, carried unchanged.
    uint8_t reserved = 0;
    std::vector<SBNKInstrumentRange> ranges;
    // A drum set whose high note is one below its low note has no regions; its low note byte is
    // kept here so that it is written back as read.
    uint8_t emptyDrumSetLowNote = 0;
};

struct SBNK {
    // The label of its INFO entry.
    std::string filename;
    NDSStdHeader header;
    uint32_t count = 0;
    // Indexed by program number; count long.
    std::vector<SBNKInstrument> instruments;
    // Index of its INFO bank entry; -1 until set.
    int32_t entryNumber = -1;

    // Reads the file whose first byte is at the reader's position. A bad standard header throws
    // when failOnMissingFiles is set; otherwise the read ends there with no instruments.
    // Instrument data that together claim more bytes than the data hold from the bank's start
    // throw.
    void Read(PseudoReadFile& file, bool failOnMissingFiles = true);
    // Size of the DATA block as it would be written now, before padding.
    uint32_t Size() const;
    // Lays the instrument data out after the table and sets every instrument's offset.
    // Throws std::runtime_error, changing nothing, when an offset would not fit 16 bits.
    void FixOffsets();
    // Writes the bank; the owner first calls FixOffsets and sets header.fileSize to 16 + Size()
    // rounded up to a multiple of 4. Throws std::runtime_error before writing anything when the
    // bank cannot be written as it stands (offsets beyond 16 bits, count not matching the
    // instruments, regions that the instrument's kind cannot encode).
    void Write(PseudoWrite& out) const;
};
