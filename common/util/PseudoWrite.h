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
    void Reserve(size_t count);

    void Write8(uint8_t value);
    void Write16(uint16_t value);
    void Write32(uint32_t value);
    void WriteBytes(const uint8_t* bytes, size_t count);
    void WriteBytes(const std::vector<uint8_t>& bytes) { WriteBytes(bytes.data(), bytes.size()); }
    // Writes the text's bytes followed by one zero byte.
    void WriteText(const std::string& text);
    // Writes the first four characters of a type tag.
    void WriteChars(const std::string& tag);

    template <typename T, size_t N>
    void WriteArray(const std::array<T, N>& values) {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
        for (T value : values)
            WriteInteger(static_cast<uint32_t>(value), sizeof(T));
    }

  private:
    void WriteInteger(uint32_t value, size_t width);

    std::ostream* stream_ = nullptr;
    std::vector<uint8_t>* vector_ = nullptr;
    bool toVector_ = false;
};
