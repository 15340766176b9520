// PseudoWrite: little-endian byte sink that appends to a byte vector or writes to an output stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class PseudoWrite {
  public:
    // Appends every byte to the end of the vector, which the caller owns.
    explicit PseudoWrite(std::vector<uint8_t>* vector);
    // Writes every byte to the stream.
    explicit PseudoWrite(std::ostream* stream);

    // Makes room for count more bytes at once when writing to a vector; a stream needs none.
    void reserve(size_t count);

    void write8(uint8_t value);
    void write16(uint16_t value);
    void write32(uint32_t value);
    void writeBytes(const uint8_t* bytes, size_t count);
    void writeBytes(const std::vector<uint8_t>& bytes) { writeBytes(bytes.data(), bytes.size()); }
    // Writes the text's bytes followed by one zero byte.
    void writeText(const std::string& text);
    // Writes the first four characters of a type tag.
    void writeChars(const std::string& tag);

    template <typename T, size_t N>
    void writeArray(const std::array<T, N>& values) {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
        for (T value : values)
            writeInteger(static_cast<uint32_t>(value), sizeof(T));
    }

  private:
    void writeInteger(uint32_t value, size_t width);

    std::ostream* stream_ = nullptr;
    std::vector<uint8_t>* vector_ = nullptr;
    bool toVector_ = false;
};
