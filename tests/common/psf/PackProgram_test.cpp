// Piecewise compression of program sections: one valid zlib stream that inflates to the exact
// input at piece boundaries and odd sizes, the same bytes on any number of threads, and a size
// next to zlib's level 9.
#include "psf/PackProgram.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "util/WorkerPool.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPiece = ProgramPacking::kPieceSize;

// Text-like bytes with repeats that reach across piece boundaries, and a stretch of noise.
Bytes programOf(size_t size) {
    Bytes bytes(size);
    uint32_t noise = 7;
    for (size_t i = 0; i < size; ++i) {
        noise = noise * 1664525 + 1013904223;
        bytes[i] = (i / 4096) % 3 == 2
                       ? static_cast<uint8_t>(noise >> 24)
                       : static_cast<uint8_t>("quill sequence data "[i % 20] + (i / 50000) % 7);
    }
    return bytes;
}

Bytes inflateAll(const Bytes& stream, size_t expectedSize) {
    Bytes out(expectedSize + 1);
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())),
              Z_OK);
    out.resize(size);
    return out;
}

struct SizeCase {
    const char* name;
    size_t size;
};

// Test listings show the case's name rather than its bytes.
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class PackProgramSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(PackProgramSizes, InflatesToTheExactInputOnAnyNumberOfThreads) {
    Bytes program = programOf(GetParam().size);
    Bytes alone = packProgram(program);
    ASSERT_GE(alone.size(), 6u);
    EXPECT_EQ(alone[0], 0x78);
    EXPECT_EQ(alone[1], 0xDA);
    EXPECT_EQ(inflateAll(alone, program.size()), program);

    WorkerPool pool(4);
    ProgramPacking packing(program, &pool);
    EXPECT_EQ(packing.Take(), alone);
    EXPECT_EQ(ProgramPacking(program, nullptr).Take(), alone);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PackProgramSizes,
                         testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                                         SizeCase{"OnePieceLessOne", kPiece - 1},
                                         SizeCase{"OnePiece", kPiece},
                                         SizeCase{"OnePieceAndOneByte", kPiece + 1},
                                         SizeCase{"ThreePiecesAndSome", 3 * kPiece + 17}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PackProgram, StaysWithinHalfAPercentOfZlibLevel9) {
    Bytes program = programOf(5 * kPiece + 1000);
    uLongf size = compressBound(static_cast<uLong>(program.size()));
    Bytes reference(size);
    ASSERT_EQ(
        compress2(reference.data(), &size, program.data(), static_cast<uLong>(program.size()), 9),
        Z_OK);
    Bytes packed = packProgram(program);
    EXPECT_LE(static_cast<double>(packed.size()), 1.005 * static_cast<double>(size))
        << packed.size() << " against " << size;
}

}  // namespace
