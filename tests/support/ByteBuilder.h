// ByteBuilder: lays out little-endian fixture bytes by hand, independently of the code under test.
// Fixture builders for archives, sequences and containers grow on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class ByteBuilder {
  public:
    ByteBuilder& U8(uint32_t value);
    ByteBuilder& U16(uint32_t value);
    ByteBuilder& U24(uint32_t value);
    ByteBuilder& U32(uint32_t value);
    ByteBuilder& Bytes(std::initializer_list<uint8_t> values);
    ByteBuilder& Bytes(const std::vector<uint8_t>& values);
    // The text's characters without a terminator.
    ByteBuilder& Chars(const std::string& text);
    // The text's characters followed by one zero byte.
    ByteBuilder& Text(const std::string& text);
    ByteBuilder& Zeros(size_t count);
    // Appends zeros until the size is a multiple of alignment.
    ByteBuilder& Align(size_t alignment);

    // Overwrites an already laid-out field, for offsets and sizes known only later.
    ByteBuilder& Put16(size_t offset, uint32_t value);
    ByteBuilder& Put32(size_t offset, uint32_t value);

    size_t Size() const { return data_.size(); }
    const std::vector<uint8_t>& Data() const { return data_; }
    std::vector<uint8_t> Take() { return std::move(data_); }

  private:
    std::vector<uint8_t> data_;
};
