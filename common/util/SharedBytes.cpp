// Shared byte runs over vectors and over uninitialised buffers.
#include "util/SharedBytes.h"

#include <algorithm>
#include <stdexcept>

// Runs are aliasing shared pointers: start_ points at a run's first byte, while its reference
// count belongs to the whole buffer. The vector constructor and Uninitialised create buffers;
// Slice makes further runs over one without copying. Empty runs made here hold a null pointer and
// keep no buffer alive.
SharedBytes::SharedBytes(std::vector<uint8_t> bytes) : size_(bytes.size()) {
    if (bytes.empty())
        return;
    auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    start_ = std::shared_ptr<const uint8_t>(owner, owner->data());
}

SharedBytes SharedBytes::Uninitialised(size_t count, uint8_t*& writable) {
    SharedBytes bytes;
    writable = nullptr;
    if (count == 0)
        return bytes;
    // Not value-initialised: the caller fills every byte, and zeros first would cost a pass over
    // fresh pages.
    std::shared_ptr<uint8_t[]> owner(new uint8_t[count]);
    writable = owner.get();
    bytes.start_ = std::shared_ptr<const uint8_t>(owner, writable);
    bytes.size_ = count;
    return bytes;
}

SharedBytes SharedBytes::Slice(size_t offset, size_t count) const {
    // Subtracting instead of adding offset and count rules out overflow: in a run of 10 bytes,
    // offset 8 with count 3 fails because 3 > 2.
    if (offset > size_ || count > size_ - offset)
        throw std::out_of_range("SharedBytes slice outside its buffer");
    SharedBytes part;
    if (count == 0)
        return part;
    part.start_ = std::shared_ptr<const uint8_t>(start_, data() + offset);
    part.size_ = count;
    return part;
}

uint8_t SharedBytes::At(size_t index) const {
    if (index >= size_)
        throw std::out_of_range("SharedBytes index past the end");
    return data()[index];
}

bool operator==(const SharedBytes& a, const SharedBytes& b) {
    // Runs of equal length at the same address are equal without looking at their bytes.
    return a.size() == b.size() &&
           (a.data() == b.data() || std::equal(a.begin(), a.end(), b.begin()));
}

bool operator==(const SharedBytes& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
