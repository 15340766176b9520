// Little-endian writes to a byte vector or an output stream.
#include "util/PseudoWrite.h"

PseudoWrite::PseudoWrite(std::vector<uint8_t>* vector) : vector_(vector), toVector_(true) {}

PseudoWrite::PseudoWrite(std::ostream* stream) : stream_(stream) {}

void PseudoWrite::reserve(size_t count) {
    if (toVector_)
        vector_->reserve(vector_->size() + count);
}

void PseudoWrite::writeBytes(const uint8_t* bytes, size_t count) {
    if (count == 0)
        return;
    if (toVector_)
        vector_->insert(vector_->end(), bytes, bytes + count);
    else
        stream_->write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

void PseudoWrite::writeInteger(uint32_t value, size_t width) {
    uint8_t bytes[4];
    for (size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    writeBytes(bytes, width);
}

void PseudoWrite::write8(uint8_t value) {
    writeInteger(value, 1);
}
void PseudoWrite::write16(uint16_t value) {
    writeInteger(value, 2);
}
void PseudoWrite::write32(uint32_t value) {
    writeInteger(value, 4);
}

void PseudoWrite::writeText(const std::string& text) {
    writeBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    write8(0);
}

void PseudoWrite::writeChars(const std::string& tag) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < tag.size(); ++i)
        bytes[i] = static_cast<uint8_t>(tag[i]);
    writeBytes(bytes, 4);
}
