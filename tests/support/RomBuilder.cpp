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
