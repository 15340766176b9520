// Bounds-checked little-endian reads over an in-memory file.
#include "util/PseudoReadFile.h"

#include <stdexcept>
#include <utility>

namespace {
// Reads move one cursor, pos, which counts from startOffset; their sum indexes data. Integer reads
// go through ReadInteger, and text and variable-length numbers are built from Read8, so CheckRange
// guards them byte by byte. Block reads check the whole run first, then copy or share it. Overruns
// raise std::range_error with this message.
const char* const kPastEndMessage = "PseudoReadFile position was set past the end of the data.";
}

PseudoReadFile::PseudoReadFile(SharedBytes bytes, std::string fileName)
    : name(std::move(fileName)), data(std::move(bytes)) {}

size_t PseudoReadFile::Remaining() const {
    // Widened to 64 bits before adding: in 32 bits, 0xFFFFFFFF plus 1 would wrap to 0 and look in
    // range.
    uint64_t absolute = uint64_t{startOffset} + pos;
    return absolute >= data.size() ? 0 : static_cast<size_t>(data.size() - absolute);
}

// The first test keeps the subtraction in the second from wrapping below zero, and comparing count
// with what is left avoids a sum that a huge count could overflow.
void PseudoReadFile::CheckRange(size_t count) const {
    uint64_t absolute = uint64_t{startOffset} + pos;
    // Nothing at the very end is still in range: a file may end with an empty list.
    if (absolute > data.size() || count > data.size() - absolute)
        throw std::range_error(kPastEndMessage);
}

uint32_t PseudoReadFile::ReadInteger(size_t width) {
    CheckRange(width);
    const uint8_t* bytes = data.data() + startOffset + pos;
    uint32_t value = 0;
    // The lowest byte comes first: 34 12 gives 0x34 | 0x12 << 8 = 0x1234. width must not exceed 4,
    // or the shift would reach the 32 bits of value.
    for (size_t i = 0; i < width; ++i)
        value |= uint32_t{bytes[i]} << (8 * i);
    pos += static_cast<uint32_t>(width);
    return value;
}

uint8_t PseudoReadFile::Read8() {
    return static_cast<uint8_t>(ReadInteger(1));
}
uint16_t PseudoReadFile::Read16() {
    return static_cast<uint16_t>(ReadInteger(2));
}
uint32_t PseudoReadFile::Read32() {
    return ReadInteger(4);
}

std::string PseudoReadFile::ReadChars() {
    CheckRange(4);
    const char* bytes = reinterpret_cast<const char*>(data.data() + startOffset + pos);
    pos += 4;
    return std::string(bytes, 4);
}

std::string PseudoReadFile::ReadText() {
    std::string text;
    for (;;) {
        uint8_t byte = Read8();
        if (byte == 0)
            return text;
        text.push_back(static_cast<char>(byte));
    }
}

// Seven bits per byte, highest group first; a set bit 7 means another byte follows. 81 48 gives 1,
// then (1 << 7) | 0x48 = 200.
uint32_t PseudoReadFile::ReadVarLength() {
    uint32_t value = 0;
    uint8_t byte;
    do {
        byte = Read8();
        value = (value << 7) | (byte & 0x7F);
    } while (byte & 0x80);
    return value;
}

std::vector<uint8_t> PseudoReadFile::ReadBytes(size_t count) {
    // Returns before the range check, so a zero count succeeds wherever pos stands.
    if (count == 0)
        return {};
    CheckRange(count);
    const uint8_t* first = data.begin() + startOffset + pos;
    std::vector<uint8_t> bytes(first, first + count);
    pos += static_cast<uint32_t>(count);
    return bytes;
}

SharedBytes PseudoReadFile::ReadShared(size_t count) {
    if (count == 0)
        return {};
    CheckRange(count);
    SharedBytes bytes = data.Slice(size_t{startOffset} + pos, count);
    pos += static_cast<uint32_t>(count);
    return bytes;
}

void PseudoReadFile::ReadVector32(std::vector<uint32_t>& values) {
    if (values.empty())
        return;
    // Dividing what remains avoids overflow in size() * 4, and throwing here leaves values and pos
    // unchanged.
    if (values.size() > Remaining() / 4)
        throw std::range_error(kPastEndMessage);
    for (uint32_t& value : values)
        value = Read32();
}

std::vector<uint32_t> PseudoReadFile::ReadVector32(size_t count) {
    if (count > Remaining() / 4)
        throw std::range_error(kPastEndMessage);
    std::vector<uint32_t> values(count);
    for (uint32_t& value : values)
        value = Read32();
    return values;
}
