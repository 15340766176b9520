// Little-endian fixture byte layout.
#include "support/ByteBuilder.h"

#include <stdexcept>

ByteBuilder& ByteBuilder::u8(uint32_t value) {
    data_.push_back(static_cast<uint8_t>(value));
    return *this;
}

ByteBuilder& ByteBuilder::u16(uint32_t value) {
    return u8(value).u8(value >> 8);
}

ByteBuilder& ByteBuilder::u24(uint32_t value) {
    return u16(value).u8(value >> 16);
}

ByteBuilder& ByteBuilder::u32(uint32_t value) {
    return u16(value).u16(value >> 16);
}

ByteBuilder& ByteBuilder::bytes(std::initializer_list<uint8_t> values) {
    data_.insert(data_.end(), values.begin(), values.end());
    return *this;
}

ByteBuilder& ByteBuilder::bytes(const std::vector<uint8_t>& values) {
    data_.insert(data_.end(), values.begin(), values.end());
    return *this;
}

ByteBuilder& ByteBuilder::chars(const std::string& text) {
    data_.insert(data_.end(), text.begin(), text.end());
    return *this;
}

ByteBuilder& ByteBuilder::text(const std::string& value) {
    return chars(value).u8(0);
}

ByteBuilder& ByteBuilder::zeros(size_t count) {
    data_.insert(data_.end(), count, 0);
    return *this;
}

ByteBuilder& ByteBuilder::align(size_t alignment) {
    while (data_.size() % alignment != 0)
        data_.push_back(0);
    return *this;
}

ByteBuilder& ByteBuilder::put16(size_t offset, uint32_t value) {
    if (offset + 2 > data_.size())
        throw std::out_of_range("ByteBuilder::put16 past the end");
    data_[offset] = static_cast<uint8_t>(value);
    data_[offset + 1] = static_cast<uint8_t>(value >> 8);
    return *this;
}

ByteBuilder& ByteBuilder::put32(size_t offset, uint32_t value) {
    if (offset + 4 > data_.size())
        throw std::out_of_range("ByteBuilder::put32 past the end");
    for (size_t i = 0; i < 4; ++i)
        data_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return *this;
}
