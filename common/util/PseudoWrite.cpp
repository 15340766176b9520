// Little-endian writes to a byte vector or an output stream.
#include "util/PseudoWrite.h"

// Output passes through WriteBytes, which picks vector or stream by toVector_, fixed by the
// constructor used. WriteInteger first splits integers into bytes, so the result does not depend
// on the machine's byte order. Only a bare pointer is held, so the target must outlive this
// object.
PseudoWrite::PseudoWrite(std::vector<uint8_t>* vector) : vector_(vector), toVector_(true) {}

PseudoWrite::PseudoWrite(std::ostream* stream) : stream_(stream) {}

void PseudoWrite::Reserve(size_t count) {
    if (toVector_)
        vector_->reserve(vector_->size() + count);
}

void PseudoWrite::WriteBytes(const uint8_t* bytes, size_t count) {
    if (count == 0)
        return;
    if (toVector_)
        vector_->insert(vector_->end(), bytes, bytes + count);
    else
        stream_->write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

void PseudoWrite::WriteInteger(uint32_t value, size_t width) {
    uint8_t bytes[4];
    // 0x1234 with width 2 gives 34 12; width must not exceed the 4 bytes of the buffer.
    for (size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    WriteBytes(bytes, width);
}

void PseudoWrite::Write8(uint8_t value) {
    WriteInteger(value, 1);
}
void PseudoWrite::Write16(uint16_t value) {
    WriteInteger(value, 2);
}
void PseudoWrite::Write32(uint32_t value) {
    WriteInteger(value, 4);
}

void PseudoWrite::WriteText(const std::string& text) {
    WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Write8(0);
}

void PseudoWrite::WriteChars(const std::string& tag) {
    // A tag shorter than four characters is padded with these zeros.
    uint8_t bytes[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < tag.size(); ++i)
        bytes[i] = static_cast<uint8_t>(tag[i]);
    WriteBytes(bytes, 4);
}
