// RomBuilder: lays out NDS ROM images for fixtures: a header with its game code and DSi markers,
// then pieces (SDATs, false signatures, filler) at chosen, unaligned offsets.
//
//   RomBuilder rom;
//   rom.GameCode("ABCE").Dsi(true);
//   rom.Add(sdatBytes, 3);  // three filler bytes, then the archive
//   std::vector<uint8_t> bytes = rom.Build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class RomBuilder {
  public:
    // Size of the laid-out header; pieces start after it.
    static constexpr size_t kHeaderSize = 0x200;

    // The four bytes at offset 12.
    RomBuilder& GameCode(const std::string& code);
    // 0x8D898581 at 0x180.
    RomBuilder& Dsi(bool marker);
    // 0x8C888480 at 0x184, the second DSi marker.
    RomBuilder& DsiSecondMarker(bool marker);
    // Appends gap filler bytes (0xA5), then the piece; returns the piece's offset.
    size_t Add(const std::vector<uint8_t>& piece, size_t gap = 0);
    // The SDAT signature followed by bytes that make no valid archive header.
    size_t AddFalseSignature(size_t gap = 0);
    // count signatures back to back, each one's "file size" the next one's "SDAT".
    size_t AddBackToBackSignatures(size_t count, size_t gap = 0);
    // count false archive headers, one after the other, that all name one INFO block of
    // `entries` sequence records lying after them, and one FAT block whose record count claims
    // more bytes than the block holds, or with emptyFat a FAT of no records, which the block holds
    // but the records' file IDs do not find; then an empty FILE block, where every header's sizes
    // end.
    size_t AddSharedInfoCandidates(size_t count, uint32_t entries, size_t gap = 0,
                                   bool emptyFat = false);

    std::vector<uint8_t> Build() const;

  private:
    std::string gameCode_ = "QUIL";
    bool dsi_ = false;
    bool dsiSecond_ = false;
    std::vector<uint8_t> body_;
};
