// Piecewise compression of program sections: one valid zlib stream that inflates to the exact
// input at piece boundaries and odd sizes, with either compressor, the same bytes on any number of
// threads, and a size next to zlib's level 9.
#include "psf/PackProgram.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/BenchArchive.h"
#include "util/WorkerPool.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Sizes below are built from the packer's own piece size, so the boundary cases stay on the
// boundaries if that size changes.
constexpr size_t kPiece = ProgramPacking::kPieceSize;

// Text-like bytes with repeats that reach across piece boundaries, and a stretch of noise.
Bytes programOf(size_t size) {
    Bytes bytes(size);
    uint32_t noise = 7;
    for (size_t i = 0; i < size; ++i) {
        noise = noise * 1664525 + 1013904223;
        // Of every three 4096-byte blocks the third is noise. The phrase has 20 characters, so i %
        // 20 never reaches its terminator, and its letters move up by one every 50000 bytes: at i
        // = 50000 the block number is 12, which is text, and 'q' is written as 'r'.
        bytes[i] = (i / 4096) % 3 == 2
                       ? static_cast<uint8_t>(noise >> 24)
                       : static_cast<uint8_t>("quill sequence data "[i % 20] + (i / 50000) % 7);
    }
    return bytes;
}

Bytes noiseOf(size_t size) {
    Bytes bytes(size);
    uint32_t noise = 12345;
    for (uint8_t& byte : bytes) {
        noise = noise * 1103515245 + 12345;
        // The byte comes from bits 16 to 23, because the low bits of a generator modulo a power of
        // two repeat after short periods.
        byte = static_cast<uint8_t>(noise >> 16);
    }
    return bytes;
}

// Words drawn at random from a few, so that the deflate data of each piece end on another bit of
// a byte.
void fillWithWords(uint8_t* begin, uint8_t* end, uint32_t& draw) {
    static const char* const words[] = {"sequence ", "bank ",  "wave ", "archive ", "player ",
                                        "note ",     "tempo ", "loop ", "fade ",    "track "};
    while (begin != end) {
        draw = draw * 1664525 + 1013904223;
        for (const char* c = words[(draw >> 16) % 10]; *c != 0 && begin != end; ++c)
            *begin++ = static_cast<uint8_t>(*c);
        // A number after each word keeps the repeats short, and compressing quick.
        for (int digit = 0; digit < 3 && begin != end; ++digit)
            *begin++ = static_cast<uint8_t>('0' + (draw >> (4 * digit + 4)) % 10);
    }
}

Bytes wordsOf(size_t size) {
    Bytes bytes(size);
    uint32_t draw = 99;
    fillWithWords(bytes.data(), bytes.data() + size, draw);
    return bytes;
}

// Pieces of noise, zeros and words in turn.
Bytes mixedPiecesOf(size_t size) {
    // Noise fills everything first, so pieces 0, 3, 6 and so on need no branch below. With 12 *
    // kPiece + 3 bytes the last piece is number 12, three bytes of noise.
    Bytes bytes = noiseOf(size);
    uint32_t draw = 5;
    for (size_t begin = 0; begin < size; begin += kPiece) {
        uint8_t* first = bytes.data() + begin;
        uint8_t* last = bytes.data() + std::min(size, begin + kPiece);
        if (begin / kPiece % 3 == 1)
            std::fill(first, last, 0);
        else if (begin / kPiece % 3 == 2)
            fillWithWords(first, last, draw);
    }
    return bytes;
}

Bytes inflateAll(const Bytes& stream, size_t expectedSize) {
    // The spare byte lets a stream that gives one byte too many show up as a wrong size; a longer
    // one fails with an error from uncompress. It also keeps the buffer from being empty for an
    // empty program.
    Bytes out(expectedSize + 1);
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())),
              Z_OK);
    out.resize(size);
    return out;
}

// The caller must make sure that four bytes exist from offset on. Each byte is widened to unsigned
// before the shift, so a high first byte doesn't reach a sign bit.
uint32_t be32At(const Bytes& bytes, size_t offset) {
    return uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 |
           uint32_t{bytes[offset + 2]} << 8 | uint32_t{bytes[offset + 3]};
}

// A zlib header (deflate, 32 KiB window, check bits), deflate data that give the program and
// nothing after them, and the program's Adler-32.
void expectZlibStreamOf(const Bytes& stream, const Bytes& program) {
    // Two header bytes and four of checksum are the least possible. Stopping here also keeps
    // stream.size() - 4 from wrapping below zero.
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[0], 0x78);
    // The two bytes read as one big-endian number must divide by 31: 0x78 0xDA gives 30938, which
    // is 31 * 998.
    EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
    EXPECT_EQ(stream[1] & 0x20, 0) << "no preset dictionary";
    // The inner call gives Adler-32's starting value, 1, which is also the checksum expected for
    // an empty program.
    EXPECT_EQ(be32At(stream, stream.size() - 4),
              adler32(adler32(0, nullptr, 0), program.data(), static_cast<uInt>(program.size())));
    EXPECT_TRUE(inflateAll(stream, program.size()) == program);

    // A second pass through the streaming interface, since uncompress doesn't report input left
    // over after the stream. The zeroed structure selects zlib's default allocators.
    z_stream inflating{};
    ASSERT_EQ(inflateInit(&inflating), Z_OK);
    Bytes out(program.size() + 1);
    inflating.next_in = const_cast<Bytef*>(stream.data());
    inflating.avail_in = static_cast<uInt>(stream.size());
    inflating.next_out = out.data();
    inflating.avail_out = static_cast<uInt>(out.size());
    // The whole input and enough room for output are given at once, so a single call must reach
    // the end. The checks after inflateInit don't return early, so inflateEnd always runs.
    EXPECT_EQ(inflate(&inflating, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(inflating.avail_in, 0u) << "bytes after the stream's end";
    inflateEnd(&inflating);
}

enum class Content { TextLike, Noise, Words, MixedPieces };

struct SizeCase {
    const char* name;
    size_t size;
    Content content;
};

Bytes contentOf(const SizeCase& c) {
    switch (c.content) {
        case Content::Noise:
            return noiseOf(c.size);
        case Content::Words:
            return wordsOf(c.size);
        case Content::MixedPieces:
            return mixedPiecesOf(c.size);
        case Content::TextLike:
            break;
    }
    return programOf(c.size);
}

// The result becomes part of a test name, so it must differ for each engine and hold only letters,
// digits or underscores.
const char* engineName(PieceEngine engine) {
    switch (engine) {
        case PieceEngine::Zlib:
            return "Zlib";
        case PieceEngine::Libdeflate:
            return "Libdeflate";
        case PieceEngine::ByContent:
            break;
    }
    return "ByContent";
}

class PackProgramSizes : public testing::TestWithParam<std::tuple<SizeCase, PieceEngine>> {};

TEST_P(PackProgramSizes, InflatesToTheExactInputOnAnyNumberOfThreads) {
    const auto& [sizeCase, engine] = GetParam();
    Bytes program = contentOf(sizeCase);
    // Packing without a pool gives the reference that the pooled runs must match byte for byte.
    Bytes alone = ProgramPacking(program, nullptr, engine).Take();
    expectZlibStreamOf(alone, program);
    for (unsigned threads : {1u, 3u, 8u}) {
        // Declared before the packing that uses it, so the pool is destroyed after it.
        WorkerPool pool(threads);
        ProgramPacking packing(program, &pool, engine);
        EXPECT_TRUE(packing.Take() == alone) << threads << " threads";
    }
    // packProgram is called without an engine, so its output is compared only with that of
    // ByContent.
    if (engine == PieceEngine::ByContent) {
        EXPECT_TRUE(packProgram(program) == alone);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PackProgramSizes,
    testing::Combine(
        testing::Values(SizeCase{"Empty", 0, Content::TextLike},
                        SizeCase{"OneByte", 1, Content::TextLike},
                        SizeCase{"OnePieceLessOne", kPiece - 1, Content::TextLike},
                        SizeCase{"OnePiece", kPiece, Content::TextLike},
                        SizeCase{"OnePieceAndOneByte", kPiece + 1, Content::TextLike},
                        SizeCase{"ThreePiecesAndSome", 3 * kPiece + 17, Content::TextLike},
                        SizeCase{"NoiseOfTwoPiecesAndSome", 2 * kPiece + 5, Content::Noise},
                        SizeCase{"TwelveMixedPieces", 12 * kPiece + 3, Content::MixedPieces}),
        testing::Values(PieceEngine::ByContent, PieceEngine::Zlib, PieceEngine::Libdeflate)),
    [](const testing::TestParamInfo<std::tuple<SizeCase, PieceEngine>>& info) {
        // Gives names such as Empty_Zlib, one for each of the 24 pairs of size and engine.
        return std::string(std::get<0>(info.param).name) + "_" +
               engineName(std::get<1>(info.param));
    });

TEST(PackProgramJoining, PiecesEndingOnEveryBitOfAByteJoin) {
    // libdeflate's pieces end anywhere in their last byte; 32 pieces of words end on each bit.
    Bytes program = wordsOf(32 * kPiece);
    expectZlibStreamOf(ProgramPacking(program, nullptr, PieceEngine::Libdeflate).Take(), program);
}

struct ArchiveCase {
    const char* name;
    // A function instead of the bytes, so that an archive is built when its test runs and not when
    // the tests are registered.
    std::function<Bytes()> program;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const ArchiveCase& c, std::ostream* out) {
    *out << c.name;
}

class PackProgramSize : public testing::TestWithParam<ArchiveCase> {};

TEST_P(PackProgramSize, StaysWithinHalfAPercentOfZlibLevel9) {
    Bytes program = GetParam().program();
    // compressBound is the most that compress2 can need, so the buffer can't be too small. The
    // call then replaces size with the compressed length.
    uLongf size = compressBound(static_cast<uLong>(program.size()));
    Bytes reference(size);
    ASSERT_EQ(
        compress2(reference.data(), &size, program.data(), static_cast<uLong>(program.size()), 9),
        Z_OK);
    Bytes packed = packProgram(program);
    // Only growth is limited: against a reference of 1000000 bytes, 1005000 pass, and any smaller
    // result passes too.
    EXPECT_LE(static_cast<double>(packed.size()), 1.005 * static_cast<double>(size))
        << packed.size() << " against " << size;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, PackProgramSize,
    testing::Values(ArchiveCase{"TextLike", [] { return programOf(5 * kPiece + 1000); }},
                    // About 1.6 MB of sequences on a little wave data.
                    ArchiveCase{"SequenceHeavyArchive", [] { return benchArchive(400, 1); }},
                    // About 3 MB of PCM and ADPCM samples.
                    ArchiveCase{"WaveHeavyArchive", [] { return benchArchive(4, 3); }}),
    [](const testing::TestParamInfo<ArchiveCase>& info) { return std::string(info.param.name); });

}  // namespace
