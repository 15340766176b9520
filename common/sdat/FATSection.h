// FATSection: the FAT block of an SDAT, the offset (from the archive's first byte) and size of
// every contained file, indexed by file ID. The FILE block that holds the bytes is written by SDAT.
//
//   0   "FAT ", size (12 + 16 * count), count
//   12  per record: offset, size, 8 reserved bytes (ignored on reading, zeros on writing)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

struct FATRecord {
    uint32_t offset = 0;
    uint32_t size = 0;
};

class FATSection {
  public:
    static constexpr uint32_t kRecordSize = 16;

    std::string type = "FAT ";
    uint32_t size = 0;
    uint32_t count = 0;
    std::vector<FATRecord> records;

    // The reader stands at the block's first byte.
    void Read(PseudoReadFile& file);
    void Write(PseudoWrite& out) const;
};
