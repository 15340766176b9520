// TwoSFBuilder: lays out the files of a 2SF set for fixtures: ROM images with a game title and an
// SDAT inside, libraries carrying them, minis that name a library and a sequence number, and
// standalone files patched with their sequence number, each a PSF file of version 0x24.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using TagLines = std::vector<std::pair<std::string, std::string>>;

// Where a standalone file's sequence number sits in its program section.
constexpr uint32_t kTwoSFStandaloneOffset = 0xD0FC8;

// A ROM image of size bytes (at least large enough for title and SDAT): the title's bytes in the
// first 12 (NUL-padded, or cut), filler bytes that hold no SDAT signature, the SDAT at sdatOffset.
std::vector<uint8_t> romImage(const std::string& title, const std::vector<uint8_t>& sdat,
                              size_t sdatOffset, size_t size);

// The program section of a 2SF file: load offset, length of the ROM bytes, then the bytes.
std::vector<uint8_t> twoSFProgram(const std::vector<uint8_t>& romBytes, uint32_t loadOffset = 0);

// A 2SF file: version 0x24, the program packed with zlib, and a tag block when tags are given.
std::vector<uint8_t> twoSFFile(const std::vector<uint8_t>& program, const TagLines& tags = {});

// A library: the ROM image, no tags.
std::vector<uint8_t> twoSFLibrary(const std::vector<uint8_t>& rom);
// A mini: "_lib" naming the library, then the other tags; its ROM bytes are the sequence number.
std::vector<uint8_t> twoSFMini(const std::string& library, uint16_t sequenceNumber,
                               const TagLines& tags = {});
// A standalone file: the ROM image patched at kTwoSFStandaloneOffset of the program section with
// the sequence number (the image must reach that far), with tags and no "_lib".
std::vector<uint8_t> twoSFStandalone(std::vector<uint8_t> rom, uint16_t sequenceNumber,
                                     const TagLines& tags);
