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
    ByteBuilder& u8(uint32_t value);
    ByteBuilder& u16(uint32_t value);
    ByteBuilder& u24(uint32_t value);
    ByteBuilder& u32(uint32_t value);
    ByteBuilder& bytes(std::initializer_list<uint8_t> values);
    ByteBuilder& bytes(const std::vector<uint8_t>& values);
    // The text's characters without a terminator.
    ByteBuilder& chars(const std::string& text);
    // The text's characters followed by one zero byte.
    ByteBuilder& text(const std::string& text);
    ByteBuilder& zeros(size_t count);
    // Appends zeros until the size is a multiple of alignment.
    ByteBuilder& align(size_t alignment);

    // Overwrites an already laid-out field, for offsets and sizes known only later.
    ByteBuilder& put16(size_t offset, uint32_t value);
    ByteBuilder& put32(size_t offset, uint32_t value);

    size_t size() const { return data_.size(); }
    const std::vector<uint8_t>& data() const { return data_; }
    std::vector<uint8_t> take() { return std::move(data_); }

  private:
    std::vector<uint8_t> data_;
};
