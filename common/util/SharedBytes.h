// SharedBytes: a read-only run of bytes together with a share in the buffer that holds them. A
// run cut out of a larger one (a file inside an archive, an archive inside a ROM image) keeps that
// buffer alive instead of copying its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class SharedBytes {
  public:
    using value_type = uint8_t;
    using const_iterator = const uint8_t*;
    using iterator = const_iterator;

    SharedBytes() = default;
    // Takes the vector's buffer over without copying it.
    SharedBytes(std::vector<uint8_t> bytes);
    SharedBytes(std::initializer_list<uint8_t> bytes) : SharedBytes(std::vector<uint8_t>(bytes)) {}
    SharedBytes(const SharedBytes&) = default;
    SharedBytes& operator=(const SharedBytes&) = default;
    // What is moved from is left empty.
    SharedBytes(SharedBytes&& other) noexcept
        : start_(std::move(other.start_)), size_(std::exchange(other.size_, 0)) {}
    SharedBytes& operator=(SharedBytes&& other) noexcept {
        start_ = std::move(other.start_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    // A buffer of count bytes whose contents are undefined until the caller fills them through
    // writable, before the bytes are read or shared.
    static SharedBytes Uninitialised(size_t count, uint8_t*& writable);

    // The count bytes from offset on, sharing this buffer; the run must lie inside this one.
    SharedBytes Slice(size_t offset, size_t count) const;

    const uint8_t* data() const { return start_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    uint8_t operator[](size_t index) const { return data()[index]; }
    // Throws std::out_of_range for an index past the end.
    uint8_t At(size_t index) const;
    std::span<const uint8_t> Span() const { return {data(), size_}; }
    operator std::span<const uint8_t>() const { return Span(); }
    std::vector<uint8_t> ToVector() const { return {begin(), end()}; }

    friend bool operator==(const SharedBytes& a, const SharedBytes& b);
    friend bool operator==(const SharedBytes& a, const std::vector<uint8_t>& b);

  private:
    // Points at the run's first byte and owns a share of the whole buffer.
    std::shared_ptr<const uint8_t> start_;
    size_t size_ = 0;
};
