// Finding archive signatures in raw bytes.
#include "sdat/FindArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Searches byte buffers for archive signatures and compares the offsets found. The helper resumes
// one byte behind each hit until nothing is returned, so a search that ignored its start would
// never end.
std::vector<size_t> everyArchive(const std::vector<uint8_t>& bytes, size_t from = 0) {
    std::vector<size_t> found;
    for (std::optional<size_t> at = findArchive(bytes, from); at; at = findArchive(bytes, *at + 1))
        found.push_back(*at);
    return found;
}

// The signature has to fit at the given offset, as nothing here checks the bounds. A different
// last byte turns it into a near miss.
void put(std::vector<uint8_t>& bytes, size_t at, uint8_t lastByte = 0x01) {
    std::copy(kSdatSignature.begin(), kSdatSignature.end(), bytes.begin() + at);
    bytes[at + kSdatSignature.size() - 1] = lastByte;
}

TEST(FindArchive, FindsEverySignatureInTurnAndNoNearMiss) {
    std::vector<uint8_t> bytes(0x400, 'S');
    put(bytes, 3);
    put(bytes, 0x40, 0x02);  // another version: not an archive
    put(bytes, 0x101);
    // The last one runs past the end.
    put(bytes, bytes.size() - kSdatSignature.size());
    // Takes the last byte off the signature that ended the buffer.
    bytes.pop_back();
    EXPECT_EQ(everyArchive(bytes), (std::vector<size_t>{3, 0x101}));
    EXPECT_EQ(everyArchive(bytes, 4), (std::vector<size_t>{0x101}));
    EXPECT_EQ(findArchive(bytes, 0x102), std::nullopt);
    EXPECT_EQ(findArchive(bytes, bytes.size() + 5), std::nullopt);
    EXPECT_EQ(findArchive({}), std::nullopt);
}

}  // namespace
