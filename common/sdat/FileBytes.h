// FileBytes: the bytes of one file an SDAT holds, shared by every INFO entry that names the file
// and never changed in place, so that many entries on one file cost one copy of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class FileBytes {
  public:
    using value_type = uint8_t;
    using const_iterator = std::vector<uint8_t>::const_iterator;
    using iterator = const_iterator;

    FileBytes() = default;
    // Takes the bytes over; entries are given new file bytes by assignment.
    FileBytes(std::vector<uint8_t> bytes)
        : bytes_(bytes.empty() ? nullptr
                               : std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}

    const std::vector<uint8_t>& bytes() const { return bytes_ ? *bytes_ : empty_(); }
    operator const std::vector<uint8_t>&() const { return bytes(); }
    size_t size() const { return bytes().size(); }
    bool empty() const { return bytes().empty(); }
    const uint8_t* data() const { return bytes().data(); }
    const_iterator begin() const { return bytes().begin(); }
    const_iterator end() const { return bytes().end(); }
    uint8_t operator[](size_t index) const { return bytes()[index]; }
    // Whether both hold the very same bytes, not only equal ones.
    bool sharesWith(const FileBytes& other) const { return bytes_ && bytes_ == other.bytes_; }

    friend bool operator==(const FileBytes& a, const FileBytes& b) {
        return a.sharesWith(b) || a.bytes() == b.bytes();
    }
    friend bool operator==(const FileBytes& a, const std::vector<uint8_t>& b) {
        return a.bytes() == b;
    }

  private:
    static const std::vector<uint8_t>& empty_() {
        static const std::vector<uint8_t> none;
        return none;
    }

    std::shared_ptr<const std::vector<uint8_t>> bytes_;
};
