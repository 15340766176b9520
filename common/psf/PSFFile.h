// PSFFile: one PSF-family file (TRAX or 2SF) held in memory: header checks, the zlib-packed
// program section, the tag block, and the safe writing of TRAX files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "psf/TagList.h"
#include "util/PseudoReadFile.h"

// How a format's program section announces its own length: the first prefixLength bytes of the
// unpacked program hold a u32 at sizeFieldOffset; the program is that value plus sizeAddend long,
// and never longer than maxLength, what the largest DS ROM image can hold.
struct ProgramLayout {
    uint8_t versionByte;
    uint32_t prefixLength;
    uint32_t sizeFieldOffset;
    uint32_t sizeAddend;
    uint64_t maxLength;
    // Whether bytes past the announced length are padding that ends the program unread: an SDAT
    // file is often padded beyond the size its header gives, and a library packs its file whole.
    // Otherwise they are refused.
    bool tailIsPadding;

    // The capacity of the largest DS or DSi game card.
    static constexpr uint64_t kLargestRomImage = uint64_t{512} << 20;

    // A whole SDAT, whose standard header holds its file size.
    static const ProgramLayout TRAX;
    // Load offset and length L of a ROM piece, then its L bytes.
    static const ProgramLayout TwoSF;
};

class PSFFile {
  public:
    static constexpr uint8_t TRAXVersion = 0x25;
    static constexpr uint8_t TwoSFVersion = 0x24;

    // Loads the whole file; a file that cannot be read raises the stream failure.
    explicit PSFFile(const std::string& path);
    explicit PSFFile(std::vector<uint8_t> bytes, std::string name = "");

    // Checks the header against the expected version byte; throws std::range_error or
    // std::runtime_error naming the fault.
    void Validate(uint8_t version);
    // The unpacked program section (empty when the file has none). Throws std::runtime_error
    // when the packed data are damaged, or hold less or more than the program's announced length,
    // or announce more than the layout's maxLength; inflating stops there, so memory stays within
    // the announced length.
    std::vector<uint8_t> ReadProgram(const ProgramLayout& layout);
    // The reserved area's bytes.
    std::vector<uint8_t> ReadReserved(uint8_t version);
    // The tag block after the program section; empty when there is none.
    TagList ReadTags(uint8_t version);

    // The bytes of a TRAX file: header, reserved area, the packed program (empty: none), then
    // "[TAG]" and one line per tag line when there are any.
    static std::vector<uint8_t> Build(const std::vector<uint8_t>& reserved,
                                      const std::vector<uint8_t>& packedProgram,
                                      const std::vector<std::string>& tagLines);
    // The same bytes, built in the packed program's own storage when its capacity takes the
    // whole file, so that a large program is not held twice.
    static std::vector<uint8_t> BuildInPlace(const std::vector<uint8_t>& reserved,
                                             std::vector<uint8_t>&& packedProgram,
                                             const std::vector<std::string>& tagLines);
    // The file's bytes up to the end of its program section as they stand (header and its CRC
    // field, reserved area, packed program), then "[TAG]" and one line per tag line when there
    // are any: the file with its tag block replaced. Validates the header first.
    std::vector<uint8_t> BuildWithTags(uint8_t version, const std::vector<std::string>& tagLines);
    // Writes a TRAX file: the program packed with packProgram, then "[TAG]" and one line per tag
    // line when there are any. The file is written beside the target and renamed over it, so a
    // failed write (std::ios_base::failure) leaves an existing file as it was.
    static void Write(const std::string& path, const std::vector<uint8_t>& reserved,
                      const std::vector<uint8_t>& program,
                      const std::vector<std::string>& tagLines);

    PseudoReadFile file;
};

// Throws std::length_error unless a TRAX file carrying this SDAT as its program reads back with
// ReadProgram and the layout: the length its header gives must hold the header, lie within the
// SDAT's bytes and stay within the layout's maxLength. Writers call it before writing anything.
// The readers' bound is what stops unpacking bombs, so the writers keep to it rather than the
// readers widening it.
void checkTraxProgram(std::span<const uint8_t> sdat,
                      const ProgramLayout& layout = ProgramLayout::TRAX);
