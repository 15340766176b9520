// SequenceCursor: a track's read position in sequence command bytes that all tracks of a player
// share read-only. Reads are little-endian and bounds-checked like PseudoReadFile's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

class SequenceCursor {
  public:
    SequenceCursor() = default;
    SequenceCursor(const uint8_t* data, size_t size, uint32_t position)
        : pos(position), data_(data), size_(size) {}

    uint8_t Read8() {
        if (pos >= size_)
            ThrowPastEnd();
        return data_[pos++];
    }
    uint16_t Read16() {
        Need(2);
        uint16_t value = static_cast<uint16_t>(data_[pos] | (data_[pos + 1] << 8));
        pos += 2;
        return value;
    }
    uint32_t Read24() {
        Need(3);
        uint32_t value = data_[pos] | (data_[pos + 1] << 8) | (uint32_t{data_[pos + 2]} << 16);
        pos += 3;
        return value;
    }
    // Big-endian groups of 7 bits; a byte with its top bit set is followed by another.
    uint32_t ReadVarLength() {
        uint32_t value = 0;
        uint8_t byte;
        do {
            byte = Read8();
            value = (value << 7) | (byte & 0x7F);
        } while (byte & 0x80);
        return value;
    }
    void SkipBytes(uint32_t count) {
        if (count == 0)
            return;
        Need(count);
        pos += count;
    }

    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

    // Offset into the command bytes of the next read.
    uint32_t pos = 0;

  private:
    void Need(uint32_t count) const {
        if (pos >= size_ || count > size_ - pos)
            ThrowPastEnd();
    }
    [[noreturn]] static void ThrowPastEnd() {
        throw std::range_error("PseudoReadFile position was set past the end of the data.");
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
