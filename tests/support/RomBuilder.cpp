// NDS ROM image fixtures laid out byte by byte.
#include "support/RomBuilder.h"

#include "support/ByteBuilder.h"

// Collects pieces in body_ and has Build put a header of fixed size in front of them. Because that
// size never changes, Add can already return offsets into the finished image, and the header
// setters may be called before or after the pieces are added. The other Add methods each assemble
// one piece and pass it to Add, so gaps and offsets work alike for them.
RomBuilder& RomBuilder::GameCode(const std::string& code) {
    gameCode_ = code;
    return *this;
}

RomBuilder& RomBuilder::Dsi(bool marker) {
    dsi_ = marker;
    return *this;
}

RomBuilder& RomBuilder::DsiSecondMarker(bool marker) {
    dsiSecond_ = marker;
    return *this;
}

size_t RomBuilder::Add(const std::vector<uint8_t>& piece, size_t gap) {
    body_.insert(body_.end(), gap, 0xA5);
    // Taken after the filler and before the piece: a first piece with gap 3 lands at 0x200 + 3 =
    // 0x203.
    size_t offset = kHeaderSize + body_.size();
    body_.insert(body_.end(), piece.begin(), piece.end());
    return offset;
}

size_t RomBuilder::AddFalseSignature(size_t gap) {
    ByteBuilder piece;
    // Signature, then a file size and header size that claim far more than the image holds.
    piece.Bytes({'S', 'D', 'A', 'T', 0xFF, 0xFE, 0x00, 0x01}).U32(0x7FFFFFFF).U16(0x40).U16(4);
    piece.U32(0x40).U32(0x10000000).Zeros(8);
    return Add(piece.Data(), gap);
}

// A signature takes 8 bytes and the size field sits at offset 8, so the next signature fills it.
// The last one reads whatever is added after it.
size_t RomBuilder::AddBackToBackSignatures(size_t count, size_t gap) {
    ByteBuilder piece;
    for (size_t i = 0; i < count; ++i)
        piece.Bytes({'S', 'D', 'A', 'T', 0xFF, 0xFE, 0x00, 0x01});
    return Add(piece.Data(), gap);
}

size_t RomBuilder::AddSharedInfoCandidates(size_t count, uint32_t entries, size_t gap,
                                           bool emptyFat) {
    constexpr uint32_t kHeaderBytes = 0x40;
    constexpr uint32_t kListOffset = 0x40;
    // Each entry costs 16 bytes: a 4-byte offset in the list and a 12-byte record.
    const uint32_t infoSize = kListOffset + 4 + 16 * entries;
    const uint32_t fatSize = 12;
    const uint32_t infoStart = static_cast<uint32_t>(count) * kHeaderBytes;
    const uint32_t fatStart = infoStart + infoSize;
    const uint32_t fileBlockStart = fatStart + fatSize;
    const uint32_t fileBlockSize = 16;
    const uint32_t end = fileBlockStart + fileBlockSize;
    ByteBuilder piece;
    for (uint32_t i = 0; i < count; ++i) {
        // Header fields count from their own header, so each subtracts its position to reach the
        // shared blocks. With count 2 and entries 1, INFO starts at 0x80: the first header stores
        // 0x80, the second 0x40.
        const uint32_t at = i * kHeaderBytes;
        piece.Bytes({'S', 'D', 'A', 'T', 0xFF, 0xFE, 0x00, 0x01}).U32(end - at).U16(0x40).U16(3);
        piece.U32(0).U32(0).U32(infoStart - at).U32(infoSize).U32(fatStart - at).U32(fatSize);
        piece.U32(fileBlockStart - at).U32(fileBlockSize).Zeros(16);
    }
    // The INFO block: the sequence list, then one distinct record per entry.
    piece.Chars("INFO").U32(infoSize).U32(kListOffset);
    for (int list = 1; list < 8; ++list)
        piece.U32(0);
    piece.Zeros(24);
    piece.U32(entries);
    const uint32_t firstRecord = kListOffset + 4 + 4 * entries;
    for (uint32_t i = 0; i < entries; ++i)
        piece.U32(firstRecord + 12 * i);
    for (uint32_t i = 0; i < entries; ++i)
        piece.U16(static_cast<uint16_t>(i)).U16(0).U16(0).U8(100).U8(64).U8(64).U8(0).U16(0);
    piece.Chars("FAT ").U32(fatSize).U32(emptyFat ? 0 : 0x00FFFFFF);
    // An empty FILE block.
    piece.Chars("FILE").U32(fileBlockSize).U32(0).U32(0);
    return Add(piece.Data(), gap);
}

std::vector<uint8_t> RomBuilder::Build() const {
    ByteBuilder header;
    header.Chars("QUILLTEST   ");
    std::string code = gameCode_;
    // Pads a short code with spaces and cuts a long one, which keeps the code at exactly four
    // bytes.
    code.resize(4, ' ');
    header.Chars(code);
    header.Zeros(0x180 - header.Size());
    header.U32(dsi_ ? 0x8D898581 : 0).U32(dsiSecond_ ? 0x8C888480 : 0);
    header.Zeros(kHeaderSize - header.Size());
    std::vector<uint8_t> bytes = header.Take();
    bytes.insert(bytes.end(), body_.begin(), body_.end());
    return bytes;
}
