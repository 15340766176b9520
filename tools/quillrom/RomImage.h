// An NDS ROM image as quillrom reads it: the game code and DSi marker of its header, the library
// name they give, and the search for every SDAT stored in it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "sdat/PseudoReadFile.h"
#include "sdat/SDAT.h"

// The four header bytes at offset 12, any byte values, and whether the header carries the DSi
// marker (0x8D898581 at 0x180, or else 0x8C888480 at 0x184).
struct RomHeader {
    std::string gameCode;
    bool dsi = false;
};

// Throws the reader's range error for a ROM too short for these reads.
RomHeader readRomHeader(PseudoReadFile& rom);

// The region of the game code's fourth character ("USA" for 'E'), if it names one.
std::optional<std::string> regionOf(const std::string& gameCode);

// "TWL" or "NTR", "-", the game code, "-", the region, when the game code names a region; else the
// input file's name up to its last ".".
std::string libraryBaseName(const RomHeader& header, const std::string& inputPath);

// Every SDAT whose signature (53 44 41 54 FF FE 00 01) starts at some offset of the ROM, at any
// alignment, nested or overlapping, each read under its 1-based number as name and appended to
// combined. A candidate that does not read is dropped without using up a number. With verbose,
// "Found SDAT with N SSEQ(s)." goes to progress for each. Returns the number of SDATs found. The
// ROM's bytes are read in place; its start offset is 0 again afterwards.
uint16_t findSdats(PseudoReadFile& rom, SDAT& combined, bool verbose, std::ostream& progress);

// Makes every present sequence's label one text everywhere: its INFO entry's origFilename, its
// SSEQ's origFilename and display name, and its SYMB name. A sequence that no SYMB block names
// (its archive has none, or gives it an empty name) is labelled "SSEQ" and its file ID in the
// merged archive, so that sequences of different archives never share a generated label; with a
// single archive that is the label the archive's own file IDs give. Stripping keeps these labels.
void settleSequenceLabels(SDAT& combined);
