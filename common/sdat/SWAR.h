// SWAR: a wave archive, the waves that the regions of a bank play.
//
//   offset size  content
//   0      16    standard header, type "SWAR"
//   16     4     "DATA"
//   20     4     size of the DATA block: file size - 16
//   24     32    reserved (zeros when written)
//   56     4     number of waves n
//   60     4*n   offset of each wave from the file start; 0 means no wave at that index
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "sdat/NDSStdHeader.h"
#include "sdat/SWAV.h"
#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

struct SWAR {
    // The label of its INFO entry.
    std::string filename;
    NDSStdHeader header;
    // The waves present in the file, keyed by their position in its offset table.
    std::map<uint32_t, SWAV> swavs;
    // Index of its INFO wave-archive entry; -1 until set.
    int32_t entryNumber = -1;

    // Reads the file whose first byte is at the reader's position. A bad standard header throws
    // when failOnMissingFiles is set; otherwise the read ends there with no waves. Waves that
    // together claim more bytes than the data hold from the archive's start throw.
    void Read(PseudoReadFile& file, bool failOnMissingFiles = true);
    // The file size the archive would be written with now: 60 + 4 per wave + every wave's Size().
    uint32_t FileSize() const;
    // Writes the archive, its waves numbered by their order in swavs; the owner first sets
    // header.fileSize (to FileSize()).
    void Write(PseudoWrite& out) const;
};
