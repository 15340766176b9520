// Shared byte runs over vectors and over uninitialised buffers.
#include "sdat/SharedBytes.h"

#include <algorithm>
#include <stdexcept>

#include <sys/mman.h>

namespace {

// Buffers from this size on are mapped on their own and may use huge pages: a whole ROM image
// would otherwise cost one page fault per 4 KiB when it is read in.
constexpr size_t kMappedBufferSize = size_t{8} << 20;
constexpr size_t kHugePageSize = size_t{2} << 20;

// An anonymous mapping, unmapped with its last share.
class MappedBuffer {
  public:
    MappedBuffer(void* address, size_t length) : address_(address), length_(length) {}
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;
    ~MappedBuffer() { munmap(address_, length_); }

  private:
    void* address_;
    size_t length_;
};

}  // namespace

SharedBytes::SharedBytes(std::vector<uint8_t> bytes) : size_(bytes.size()) {
    if (bytes.empty())
        return;
    auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    start_ = std::shared_ptr<const uint8_t>(owner, owner->data());
}

SharedBytes SharedBytes::uninitialised(size_t count, uint8_t*& writable) {
    SharedBytes bytes;
    writable = nullptr;
    if (count == 0)
        return bytes;
    if (count >= kMappedBufferSize) {
        // One huge page more than needed, so that the buffer can start on a huge-page boundary.
        size_t length = (count + 2 * kHugePageSize - 1) / kHugePageSize * kHugePageSize;
        void* address =
            mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (address == MAP_FAILED)
            throw std::bad_alloc();
        auto owner = std::make_shared<const MappedBuffer>(address, length);
        uintptr_t start = (reinterpret_cast<uintptr_t>(address) + kHugePageSize - 1) &
                          ~uintptr_t{kHugePageSize - 1};
        writable = reinterpret_cast<uint8_t*>(start);
        // Advice only: without huge pages the buffer works the same, at more faults.
        madvise(writable, length - (start - reinterpret_cast<uintptr_t>(address)), MADV_HUGEPAGE);
        bytes.start_ = std::shared_ptr<const uint8_t>(owner, writable);
    } else {
        std::shared_ptr<uint8_t[]> owner(new uint8_t[count]);
        writable = owner.get();
        bytes.start_ = std::shared_ptr<const uint8_t>(owner, writable);
    }
    bytes.size_ = count;
    return bytes;
}

SharedBytes SharedBytes::slice(size_t offset, size_t count) const {
    if (offset > size_ || count > size_ - offset)
        throw std::out_of_range("SharedBytes slice outside its buffer");
    SharedBytes part;
    if (count == 0)
        return part;
    part.start_ = std::shared_ptr<const uint8_t>(start_, data() + offset);
    part.size_ = count;
    return part;
}

uint8_t SharedBytes::at(size_t index) const {
    if (index >= size_)
        throw std::out_of_range("SharedBytes index past the end");
    return data()[index];
}

bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return a.size() == b.size() &&
           (a.data() == b.data() || std::equal(a.begin(), a.end(), b.begin()));
}

bool operator==(const SharedBytes& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
