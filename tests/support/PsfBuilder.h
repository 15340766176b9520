// PsfBuilder: lays out PSF-family files byte by byte for fixtures (header fields, reserved area,
// program section raw or packed with zlib, tag text), independently of the code under test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes packed by zlib's compress() at its default level.
std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& plain);
// One zlib stream of the program followed by zeroBytes zeros, laid out from one block of 1 MiB of
// zeros repeated, so that gigabytes of zeros take a few megabytes and no time to build.
std::vector<uint8_t> zlibStreamWithZeros(const std::vector<uint8_t>& program, uint64_t zeroBytes);

class PsfBuilder {
  public:
    // Three signature characters (any length is laid out as given).
    PsfBuilder& Signature(const std::string& text);
    PsfBuilder& Version(uint8_t value);
    PsfBuilder& Reserved(const std::vector<uint8_t>& bytes);
    // The program section as stored: bytes taken as they are.
    PsfBuilder& RawProgram(const std::vector<uint8_t>& bytes);
    // The program section as stored: the given program packed with zlibCompress.
    PsfBuilder& CompressedProgram(const std::vector<uint8_t>& plain);
    // Header fields that differ from the laid-out areas; by default R and P are their sizes and
    // the CRC is zlib's crc32 of the program bytes (0 when there are none).
    PsfBuilder& ReservedSizeField(uint32_t value);
    PsfBuilder& ProgramSizeField(uint32_t value);
    PsfBuilder& CrcField(uint32_t value);
    // Bytes between the program section and the tag block.
    PsfBuilder& Gap(const std::vector<uint8_t>& bytes);
    // "[TAG]" followed by this text; without a call there is no tag block.
    PsfBuilder& Tags(const std::string& text);

    std::vector<uint8_t> Build() const;

  private:
    std::string signature_ = "PSF";
    uint8_t version_ = 0x25;
    std::vector<uint8_t> reserved_, program_, gap_;
    std::optional<uint32_t> reservedSizeField_, programSizeField_, crcField_;
    std::optional<std::string> tags_;
};
