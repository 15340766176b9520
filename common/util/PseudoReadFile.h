// PseudoReadFile: a bounds-checked little-endian read cursor over a whole file held in memory.
// Every position is relative to startOffset, so an archive inside a larger image reads as if it
// began at 0. A read that would leave the data throws std::range_error before touching anything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/SharedBytes.h"

class PseudoReadFile {
  public:
    PseudoReadFile() = default;
    explicit PseudoReadFile(SharedBytes bytes, std::string fileName = "");

    std::string name;
    // Shared, so that the files read out of it can keep referring to its bytes.
    SharedBytes data;
    uint32_t pos = 0;
    uint32_t startOffset = 0;

    uint8_t Read8();
    uint16_t Read16();
    uint32_t Read32();
    // The four-character type tag of a block or file.
    std::string ReadChars();
    std::string ReadText();
    uint32_t ReadVarLength();
    std::vector<uint8_t> ReadBytes(size_t count);
    // The next count bytes without copying them, sharing the reader's buffer.
    SharedBytes ReadShared(size_t count);
    // Fills every element of a vector that already has its length.
    void ReadVector32(std::vector<uint32_t>& values);
    // Reads count u32 values, checking that they all fit before allocating.
    std::vector<uint32_t> ReadVector32(size_t count);

    template <typename T, size_t N>
    void ReadArray(std::array<T, N>& values) {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
        CheckRange(sizeof(T) * N);
        for (T& value : values)
            value = static_cast<T>(ReadInteger(sizeof(T)));
    }

    // Bytes that remain from the current position to the end of the data.
    size_t Remaining() const;
    // Throws the range error unless count bytes can be read at the current position.
    void CheckRange(size_t count) const;

  private:
    uint32_t ReadInteger(size_t width);
};
