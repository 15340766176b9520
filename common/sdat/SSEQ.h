// SSEQ: one sequence file of an SDAT, kept as the command bytes of its DATA block.
//
//   offset size content
//   0      16   standard header, type "SSEQ"
//   16     4    "DATA"
//   20     4    size of the DATA block, its 12 header bytes included
//   24     4    offset of the command bytes from the start of the file
//
// A sequence has no writer: the archive writes the file bytes its INFO entry holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/PseudoReadFile.h"

struct SSEQ {
    // Display name, used for the names of output files.
    std::string filename;
    // The label of its INFO entry.
    std::string origFilename;
    // The command bytes.
    std::vector<uint8_t> data;
    // Index of its INFO sequence entry; -1 until set.
    int32_t entryNumber = -1;

    // Reads the file whose first byte is at the reader's position. A bad standard header throws
    // when failOnMissingFiles is set; otherwise the read ends there and data stays empty.
    void Read(PseudoReadFile& file, bool failOnMissingFiles = true);
};
