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

    const SharedBytes& Bytes() const { return file_ ? *file_ : None(); }
    std::span<const uint8_t> Span() const { return Bytes().Span(); }
    operator std::span<const uint8_t>() const { return Span(); }
    size_t size() const { return Bytes().size(); }
    bool empty() const { return Bytes().empty(); }
    const uint8_t* data() const { return Bytes().data(); }
    const_iterator begin() const { return Bytes().begin(); }
    const_iterator end() const { return Bytes().end(); }
    uint8_t operator[](size_t index) const { return Bytes()[index]; }
    std::vector<uint8_t> ToVector() const { return Bytes().ToVector(); }
    // Whether both hold the very same file, not only equal bytes.
    bool SharesWith(const FileBytes& other) const { return file_ && file_ == other.file_; }
    // The same for every entry that shares the file, and for no other file; null when empty.
    const void* Identity() const { return file_.get(); }

    friend bool operator==(const FileBytes& a, const FileBytes& b) {
        return a.SharesWith(b) || a.Bytes() == b.Bytes();
    }
    friend bool operator==(const FileBytes& a, const std::vector<uint8_t>& b) {
        return a.Bytes() == b;
    }

  private:
    static const SharedBytes& None() {
        static const SharedBytes none;
        return none;
    }

    std::shared_ptr<const SharedBytes> file_;
};
