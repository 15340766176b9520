// seekInBlock: moves a reader to an offset counted from the start of a block or file.
#pragma once

#include <cstdint>
#include <limits>

#include "util/PseudoReadFile.h"

// An offset that would carry the position past 32 bits leaves it at the largest value, so the next
// read fails with the reader's range error instead of wrapping round to unrelated data.
inline void seekInBlock(PseudoReadFile& file, uint32_t blockStart, uint32_t offset) {
    uint64_t target = uint64_t{blockStart} + offset;
    constexpr uint64_t kLast = std::numeric_limits<uint32_t>::max();
    file.pos = static_cast<uint32_t>(target > kLast ? kLast : target);
}
