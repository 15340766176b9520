// NDS ROM image fixtures laid out byte by byte.
#include "support/RomBuilder.h"

#include "support/ByteBuilder.h"

RomBuilder& RomBuilder::gameCode(const std::string& code) {
    gameCode_ = code;
    return *this;
}

RomBuilder& RomBuilder::dsi(bool marker) {
    dsi_ = marker;
    return *this;
}

RomBuilder& RomBuilder::dsiSecondMarker(bool marker) {
    dsiSecond_ = marker;
    return *this;
}

size_t RomBuilder::add(const std::vector<uint8_t>& piece, size_t gap) {
    body_.insert(body_.end(), gap, 0xA5);
    size_t offset = kHeaderSize + body_.size();
    body_.insert(body_.end(), piece.begin(), piece.end());
    return offset;
}

size_t RomBuilder::addFalseSignature(size_t gap) {
    ByteBuilder piece;
    // Signature, then a file size and header size that claim far more than the image holds.
    piece.bytes({'S', 'D', 'A', 'T', 0xFF, 0xFE, 0x00, 0x01}).u32(0x7FFFFFFF).u16(0x40).u16(4);
    piece.u32(0x40).u32(0x10000000).zeros(8);
    return add(piece.data(), gap);
}

size_t RomBuilder::addBackToBackSignatures(size_t count, size_t gap) {
    ByteBuilder piece;
    for (size_t i = 0; i < count; ++i)
        piece.bytes({'S', 'D', 'A', 'T', 0xFF, 0xFE, 0x00, 0x01});
    return add(piece.data(), gap);
}

size_t RomBuilder::addSharedInfoCandidates(size_t count, uint32_t entries, size_t gap,
                                           bool emptyFat) {
    constexpr uint32_t kHeaderBytes = 0x40;
    constexpr uint32_t kListOffset = 0x40;
    const uint32_t infoSize = kListOffset + 4 + 16 * entries;
    const uint32_t fatSize = 12;
    const uint32_t infoStart = static_cast<uint32_t>(count) * kHeaderBytes;
    const uint32_t fatStart = infoStart + infoSize;
    const uint32_t fileBlockStart = fatStart + fatSize;
    const uint32_t fileBlockSize = 16;
    const uint32_t end = fileBlockStart + fileBlockSize;
    ByteBuilder piece;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = i * kHeaderBytes;
        piece.bytes({'S', 'D', 'A', 'T', 0xFF, 0xFE, 0x00, 0x01}).u32(end - at).u16(0x40).u16(3);
        piece.u32(0).u32(0).u32(infoStart - at).u32(infoSize).u32(fatStart - at).u32(fatSize);
        piece.u32(fileBlockStart - at).u32(fileBlockSize).zeros(16);
    }
    // The INFO block: the sequence list, then one distinct record per entry.
    piece.chars("INFO").u32(infoSize).u32(kListOffset);
    for (int list = 1; list < 8; ++list)
        piece.u32(0);
    piece.zeros(24);
    piece.u32(entries);
    const uint32_t firstRecord = kListOffset + 4 + 4 * entries;
    for (uint32_t i = 0; i < entries; ++i)
        piece.u32(firstRecord + 12 * i);
    for (uint32_t i = 0; i < entries; ++i)
        piece.u16(static_cast<uint16_t>(i)).u16(0).u16(0).u8(100).u8(64).u8(64).u8(0).u16(0);
    piece.chars("FAT ").u32(fatSize).u32(emptyFat ? 0 : 0x00FFFFFF);
    // An empty FILE block.
    piece.chars("FILE").u32(fileBlockSize).u32(0).u32(0);
    return add(piece.data(), gap);
}

std::vector<uint8_t> RomBuilder::build() const {
    ByteBuilder header;
    header.chars("QUILLTEST   ");
    std::string code = gameCode_;
    code.resize(4, ' ');
    header.chars(code);
    header.zeros(0x180 - header.size());
    header.u32(dsi_ ? 0x8D898581 : 0).u32(dsiSecond_ ? 0x8C888480 : 0);
    header.zeros(kHeaderSize - header.size());
    std::vector<uint8_t> bytes = header.take();
    bytes.insert(bytes.end(), body_.begin(), body_.end());
    return bytes;
}
