// An NDS ROM image as quillrom reads it: the game code and DSi marker of its header, the library
// name they give, and the search for every SDAT stored in it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sdat/SDAT.h"
#include "util/PseudoReadFile.h"

class PositionedFile;

// Where the search takes a ROM's bytes from: a file read in pieces, or bytes already in memory.
class RomSource {
  public:
    virtual ~RomSource() = default;
    virtual uint64_t Size() const = 0;
    // Fills `into` with the bytes from offset on, which the ROM holds by its size. Throws
    // std::runtime_error when it no longer does (a file cut short meanwhile).
    virtual void Read(uint64_t offset, std::span<uint8_t> into) = 0;
    // The whole ROM in one buffer of its size, not zero-filled first.
    virtual SharedBytes ReadAll();
    // The name readers of the ROM's bytes carry.
    virtual std::string Name() const = 0;
};

// A ROM image file, read with positioned reads, never mapped.
class RomFile : public RomSource {
  public:
    // Throws std::ios_base::failure when the path cannot be opened as a regular file.
    explicit RomFile(const std::string& path);
    ~RomFile() override;
    uint64_t Size() const override;
    void Read(uint64_t offset, std::span<uint8_t> into) override;
    std::string Name() const override;

  private:
    std::unique_ptr<PositionedFile> file_;
};

// ROM bytes already in memory.
class RomBytes : public RomSource {
  public:
    explicit RomBytes(SharedBytes bytes, std::string name = "")
        : bytes_(std::move(bytes)), name_(std::move(name)) {}
    uint64_t Size() const override { return bytes_.size(); }
    void Read(uint64_t offset, std::span<uint8_t> into) override;
    SharedBytes ReadAll() override { return bytes_; }
    std::string Name() const override { return name_; }

  private:
    SharedBytes bytes_;
    std::string name_;
};

// The four header bytes at offset 12, any byte values, and whether the header carries the DSi
// marker (0x8D898581 at 0x180, or else 0x8C888480 at 0x184).
struct RomHeader {
    std::string gameCode;
    bool dsi = false;
};

// Throws the reader's range error for a ROM too short for these reads.
RomHeader readRomHeader(PseudoReadFile& rom);
// The same from the ROM's first bytes alone.
RomHeader readRomHeader(RomSource& rom);

// The region of the game code's fourth character ("USA" for 'E'), if it names one.
std::optional<std::string> regionOf(const std::string& gameCode);

// "TWL" or "NTR", "-", the game code, "-", the region, when the game code names a region; else the
// input file's name up to its last ".".
std::string libraryBaseName(const RomHeader& header, const std::string& inputPath);

// How the search reads: the ROM in pieces of chunkBytes through one buffer, and each candidate
// that passes the quick check into a buffer of its declared size. Once the bytes read for
// candidates would pass readBudget (the ROM's size when unset), the rest of the search reads the
// whole ROM into memory, so that crafted candidates cost no more than that read.
struct RomSearchLimits {
    size_t chunkBytes = size_t{1} << 20;
    std::optional<uint64_t> readBudget;
};

// Every SDAT whose signature (53 44 41 54 FF FE 00 01) starts at some offset of the ROM, at any
// alignment, nested or overlapping, each read under its 1-based number as name and appended to
// combined. A candidate is first checked in constant time (its header, its blocks inside the ROM
// and inside its own size, its INFO and FAT counts against their blocks); one that fails the
// check or does not read is dropped without using up a number. An archive reads as it would from
// the whole ROM at its offset: one that reads in its own buffer reads the same there, and one that
// does not is read again from the whole ROM. Found archives keep copies of their files. With
// verbose, "Found SDAT with N SSEQ(s)." goes to progress for each. Returns the number of SDATs
// found. Throws the source's error when it cannot be read. When found is given, each SDAT is
// appended to it in number order.
struct FoundSdat {
    uint64_t offset = 0;
    // Its present sequences, as the verbose line counts them, and its sequence records, absent
    // ones included.
    uint32_t sequenceCount = 0;
    size_t sequenceRecords = 0;
};
uint16_t findSdats(RomSource& rom, SDAT& combined, bool verbose, std::ostream& progress,
                   const RomSearchLimits& limits = {}, std::vector<FoundSdat>* found = nullptr);
// The same over a ROM in memory; its start offset is 0 again afterwards.
uint16_t findSdats(PseudoReadFile& rom, SDAT& combined, bool verbose, std::ostream& progress);

// Makes every present sequence's label one text everywhere: its INFO entry's origFilename, its
// SSEQ's origFilename and display name, and its SYMB name. A sequence that no SYMB block names
// (its archive has none, or gives it an empty name) is labelled "SSEQ" and its file ID in the
// merged archive, so that sequences of different archives never share a generated label; with a
// single archive that is the label the archive's own file IDs give. Stripping keeps these labels.
void settleSequenceLabels(SDAT& combined);
