// FileBytes: the bytes of one file an SDAT holds, shared by every INFO entry that names the file
// and never changed in place, so that many entries on one file cost one copy of it. The bytes
// may be a run of the archive's own buffer rather than a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "util/SharedBytes.h"

class FileBytes {
  public:
    using value_type = uint8_t;
    using const_iterator = SharedBytes::const_iterator;
    using iterator = const_iterator;

    FileBytes() = default;
    // Takes the bytes over; entries are given new file bytes by assignment.
    FileBytes(std::vector<uint8_t> bytes) : FileBytes(SharedBytes(std::move(bytes))) {}
    FileBytes(SharedBytes bytes)
        : file_(bytes.empty() ? nullptr : std::make_shared<const SharedBytes>(std::move(bytes))) {}

    const SharedBytes& bytes() const { return file_ ? *file_ : none_(); }
    std::span<const uint8_t> span() const { return bytes().Span(); }
    operator std::span<const uint8_t>() const { return span(); }
    size_t size() const { return bytes().size(); }
    bool empty() const { return bytes().empty(); }
    const uint8_t* data() const { return bytes().data(); }
    const_iterator begin() const { return bytes().begin(); }
    const_iterator end() const { return bytes().end(); }
    uint8_t operator[](size_t index) const { return bytes()[index]; }
    std::vector<uint8_t> toVector() const { return bytes().ToVector(); }
    // Whether both hold the very same file, not only equal bytes.
    bool sharesWith(const FileBytes& other) const { return file_ && file_ == other.file_; }
    // The same for every entry that shares the file, and for no other file; null when empty.
    const void* identity() const { return file_.get(); }

    friend bool operator==(const FileBytes& a, const FileBytes& b) {
        return a.sharesWith(b) || a.bytes() == b.bytes();
    }
    friend bool operator==(const FileBytes& a, const std::vector<uint8_t>& b) {
        return a.bytes() == b;
    }

  private:
    static const SharedBytes& none_() {
        static const SharedBytes none;
        return none;
    }

    std::shared_ptr<const SharedBytes> file_;
};
