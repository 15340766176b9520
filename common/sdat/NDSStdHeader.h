// NDSStdHeader: the 16-byte standard header opening an SDAT archive and each SSEQ, SBNK and SWAR.
//
//   offset size field
//   0      4    type      "SDAT", "SSEQ", "SBNK" or "SWAR"
//   4      4    magic     0x0100FEFF (byte-order mark FF FE, version 0x0100)
//   8      4    fileSize  size of the whole file or archive
//   12     2    size      size of this header: 0x40 for an SDAT, 0x10 otherwise
//   14     2    blocks    number of blocks that follow
#pragma once

#include <cstdint>
#include <string>

#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

struct NDSStdHeader {
    // Bytes the header takes in a file.
    static constexpr uint32_t kSize = 16;
    static constexpr uint32_t kMagic = 0x0100FEFF;

    std::string type = "    ";
    uint32_t magic = kMagic;
    uint32_t fileSize = 0;
    uint16_t size = 0;
    uint16_t blocks = 0;

    void Read(PseudoReadFile& file);
    // Throws std::runtime_error unless the type tag is typeText and the magic is right.
    void Verify(const std::string& typeText) const;
    void Write(PseudoWrite& out) const;
};
