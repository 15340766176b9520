// Hand layout of PSF-family fixture files.
#include "support/PsfBuilder.h"

#include <zlib.h>

#include <stdexcept>

#include "support/ByteBuilder.h"

std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> packed(size);
    if (compress(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size())) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    packed.resize(size);
    return packed;
}

PsfBuilder& PsfBuilder::signature(const std::string& text) {
    signature_ = text;
    return *this;
}

PsfBuilder& PsfBuilder::version(uint8_t value) {
    version_ = value;
    return *this;
}

PsfBuilder& PsfBuilder::reserved(const std::vector<uint8_t>& bytes) {
    reserved_ = bytes;
    return *this;
}

PsfBuilder& PsfBuilder::rawProgram(const std::vector<uint8_t>& bytes) {
    program_ = bytes;
    return *this;
}

PsfBuilder& PsfBuilder::compressedProgram(const std::vector<uint8_t>& plain) {
    program_ = zlibCompress(plain);
    return *this;
}

PsfBuilder& PsfBuilder::reservedSizeField(uint32_t value) {
    reservedSizeField_ = value;
    return *this;
}

PsfBuilder& PsfBuilder::programSizeField(uint32_t value) {
    programSizeField_ = value;
    return *this;
}

PsfBuilder& PsfBuilder::crcField(uint32_t value) {
    crcField_ = value;
    return *this;
}

PsfBuilder& PsfBuilder::gap(const std::vector<uint8_t>& bytes) {
    gap_ = bytes;
    return *this;
}

PsfBuilder& PsfBuilder::tags(const std::string& text) {
    tags_ = text;
    return *this;
}

std::vector<uint8_t> PsfBuilder::build() const {
    uint32_t crc = 0;
    if (!program_.empty())
        crc = static_cast<uint32_t>(
            crc32(crc32(0, nullptr, 0), program_.data(), static_cast<uInt>(program_.size())));
    ByteBuilder file;
    file.chars(signature_)
        .u8(version_)
        .u32(reservedSizeField_.value_or(static_cast<uint32_t>(reserved_.size())))
        .u32(programSizeField_.value_or(static_cast<uint32_t>(program_.size())))
        .u32(crcField_.value_or(crc))
        .bytes(reserved_)
        .bytes(program_)
        .bytes(gap_);
    if (tags_)
        file.chars("[TAG]").chars(*tags_);
    return file.take();
}
