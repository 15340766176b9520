// Little-endian fixture byte layout.
#include "support/ByteBuilder.h"

#include <stdexcept>

// Keeps the low 8 bits and drops the rest without an error; the wider writers rely on this to pass
// their value unmasked.
ByteBuilder& ByteBuilder::U8(uint32_t value) {
    data_.push_back(static_cast<uint8_t>(value));
    return *this;
}

// Low byte first: 0x1234 is appended as 0x34, 0x12.
ByteBuilder& ByteBuilder::U16(uint32_t value) {
    return U8(value).U8(value >> 8);
}

ByteBuilder& ByteBuilder::U24(uint32_t value) {
    return U16(value).U8(value >> 16);
}

ByteBuilder& ByteBuilder::U32(uint32_t value) {
    return U16(value).U16(value >> 16);
}

ByteBuilder& ByteBuilder::Bytes(std::initializer_list<uint8_t> values) {
    data_.insert(data_.end(), values.begin(), values.end());
    return *this;
}

ByteBuilder& ByteBuilder::Bytes(const std::vector<uint8_t>& values) {
    data_.insert(data_.end(), values.begin(), values.end());
    return *this;
}

ByteBuilder& ByteBuilder::Chars(const std::string& text) {
    data_.insert(data_.end(), text.begin(), text.end());
    return *this;
}

ByteBuilder& ByteBuilder::Text(const std::string& value) {
    return Chars(value).U8(0);
}

ByteBuilder& ByteBuilder::Zeros(size_t count) {
    data_.insert(data_.end(), count, 0);
    return *this;
}

// Counts from the start of this builder's data: at size 5, Align(4) adds three zeros, at size 8
// none. The alignment must not be zero, as it is a divisor.
ByteBuilder& ByteBuilder::Align(size_t alignment) {
    while (data_.size() % alignment != 0)
        data_.push_back(0);
    return *this;
}

// Patches bytes in place and never grows the data. The range check precedes both writes, so a
// throw leaves the data unchanged.
ByteBuilder& ByteBuilder::Put16(size_t offset, uint32_t value) {
    if (offset + 2 > data_.size())
        throw std::out_of_range("ByteBuilder::put16 past the end");
    data_[offset] = static_cast<uint8_t>(value);
    data_[offset + 1] = static_cast<uint8_t>(value >> 8);
    return *this;
}

ByteBuilder& ByteBuilder::Put32(size_t offset, uint32_t value) {
    if (offset + 4 > data_.size())
        throw std::out_of_range("ByteBuilder::put32 past the end");
    // Byte i takes bits 8 * i and up, which matches the order U32 appends.
    for (size_t i = 0; i < 4; ++i)
        data_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return *this;
}
