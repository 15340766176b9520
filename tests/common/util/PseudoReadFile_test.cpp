// Bounds checks and little-endian decoding of the read cursor, the writer and the standard header.
#include "util/PseudoReadFile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "sdat/NDSStdHeader.h"
#include "support/ByteBuilder.h"
#include "support/Expect.h"
#include "util/PseudoWrite.h"

namespace {

// Every failing read raises the range error.
template <typename Call>
void expectRangeError(Call call) {
    // The exception type and message are fixed here, so a test supplies just the call that must
    // fail.
    expectError<std::range_error>(call, kPastEnd);
}

TEST(PseudoReadFile, ReadsLittleEndianAndAdvances) {
    PseudoReadFile file(ByteBuilder().U8(0x12).U16(0x3456).U32(0x789ABCDE).Chars("SSEQ").Take());
    EXPECT_EQ(file.Read8(), 0x12);
    EXPECT_EQ(file.Read16(), 0x3456);
    EXPECT_EQ(file.Read32(), 0x789ABCDEu);
    EXPECT_EQ(file.ReadChars(), "SSEQ");
    // The reads took 1 + 2 + 4 + 4 bytes.
    EXPECT_EQ(file.pos, 11u);
}

TEST(PseudoReadFile, StartOffsetIsAddedToEveryPosition) {
    PseudoReadFile file(ByteBuilder().U32(0xFFFFFFFF).U16(0xBEEF).Take());
    file.startOffset = 4;
    EXPECT_EQ(file.Read16(), 0xBEEF);
    // Position 0 means byte 4 of the data, the low byte of 0xBEEF. After that one-byte read, 6 -
    // (4 + 1) = 1 byte remains.
    file.pos = 0;
    EXPECT_EQ(file.Read8(), 0xEF);
    EXPECT_EQ(file.Remaining(), 1u);
}

TEST(PseudoReadFile, ReadEndingExactlyAtTheEndSucceedsOneMoreFails) {
    PseudoReadFile file(std::vector<uint8_t>(6, 0xAA));
    EXPECT_EQ(file.ReadBytes(6).size(), 6u);
    file.pos = 0;
    expectRangeError([&] { file.ReadBytes(7); });
    // A failed read leaves the position alone, so a caller can still tell where it stood.
    EXPECT_EQ(file.pos, 0u);
    // Four bytes from position 3 would end at 7, one past the six available.
    file.pos = 3;
    expectRangeError([&] { file.Read32(); });
    // The position is already past the end here. An unsigned 6 - 100 would wrap to a huge
    // remainder, so the check must not rest on a bare subtraction.
    file.pos = 100;
    expectRangeError([&] { file.Read8(); });
    // An empty range at the very end is in range; one beyond it is not.
    file.pos = 6;
    file.CheckRange(0);
    file.pos = 7;
    expectRangeError([&] { file.CheckRange(0); });
}

// A shared run is checked like a copied one, and keeps its bytes when the reader goes.
TEST(PseudoReadFile, SharedRunsAreCheckedAndOutliveTheReader) {
    // Declared outside the block so that it is still there after the reader has been destroyed.
    SharedBytes run;
    {
        PseudoReadFile file(ByteBuilder().U32(0x04030201).U32(0x08070605).Take());
        file.startOffset = 2;
        file.pos = 1;
        // Start offset 2 plus position 1 is byte 3, so the run holds the values 4 to 7. It ends at
        // byte 7 of 8, which is why two more bytes are refused next while an empty run is still
        // granted.
        run = file.ReadShared(4);
        EXPECT_EQ(file.pos, 5u);
        expectRangeError([&] { file.ReadShared(2); });
        EXPECT_EQ(file.pos, 5u);
        EXPECT_TRUE(file.ReadShared(0).empty());
    }
    EXPECT_EQ(run, (std::vector<uint8_t>{4, 5, 6, 7}));
    EXPECT_EQ(run.Slice(1, 2), (std::vector<uint8_t>{5, 6}));
    // Offset 3 plus length 2 ends at 5, past the run's four bytes, although the reader's buffer
    // was longer: a slice is bounded by its own run.
    EXPECT_THROW(run.Slice(3, 2), std::out_of_range);
    EXPECT_THROW(run.At(4), std::out_of_range);
    // What is moved from is empty, not a size without bytes.
    SharedBytes moved = std::move(run);
    // Reading the moved-from object is deliberate, as its empty state is part of what is tested.
    EXPECT_TRUE(run.empty());
    EXPECT_EQ(run.size(), 0u);
    EXPECT_EQ(moved.size(), 4u);
}

TEST(PseudoReadFile, HugeCountsFailBeforeAllocating) {
    PseudoReadFile file(std::vector<uint8_t>(16, 0));
    // The count is checked against the 16 bytes present before any memory is requested, so a
    // corrupt count raises the range error instead of exhausting memory.
    expectRangeError([&] { file.ReadBytes(0xFFFFFFFFu); });
    expectRangeError([&] { file.ReadVector32(size_t{0xFFFFFFFF}); });
    // Five values need 20 bytes and four need exactly 16. The final position of 16 also shows that
    // the failed calls consumed nothing.
    std::vector<uint32_t> five(5);
    expectRangeError([&] { file.ReadVector32(five); });
    std::vector<uint32_t> four(4);
    file.ReadVector32(four);
    EXPECT_EQ(file.pos, 16u);
}

TEST(PseudoReadFile, TextNeedsItsTerminator) {
    PseudoReadFile file(ByteBuilder().Text("BGM").Chars("END").Take());
    // The terminator is consumed along with the text, so the next read starts at END, which has
    // none, and must stop at the end of the data.
    EXPECT_EQ(file.ReadText(), "BGM");
    expectRangeError([&] { file.ReadText(); });
}

TEST(PseudoReadFile, VarLengthGroupsMostSignificantFirst) {
    // Each byte gives seven bits and its top bit says that another follows: 0x81 0x00 is (1 << 7)
    // + 0 = 128.
    PseudoReadFile twoBytes(ByteBuilder().Bytes({0x81, 0x00}).Take());
    EXPECT_EQ(twoBytes.ReadVarLength(), 128u);
    PseudoReadFile oneByte(ByteBuilder().Bytes({0x7F}).Take());
    EXPECT_EQ(oneByte.ReadVarLength(), 127u);
    // A leading group of zero bits is accepted and adds nothing.
    PseudoReadFile padded(ByteBuilder().Bytes({0x80, 0x02}).Take());
    EXPECT_EQ(padded.ReadVarLength(), 2u);
}

TEST(PseudoReadFile, ArraysOfEachWidth) {
    PseudoReadFile file(ByteBuilder().U16(1).U16(2).U16(3).U16(4).U32(5).U32(6).Take());
    std::array<uint16_t, 4> shorts{};
    std::array<uint32_t, 2> longs{};
    file.ReadArray(shorts);
    file.ReadArray(longs);
    EXPECT_EQ(shorts, (std::array<uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(longs, (std::array<uint32_t, 2>{5, 6}));
    std::array<uint32_t, 8> tooMany{};
    file.pos = 0;
    // Eight 32-bit values need 32 bytes, twice what the data holds.
    expectRangeError([&] { file.ReadArray(tooMany); });
}

TEST(PseudoWrite, VectorAndStreamReceiveTheSameBytes) {
    // The byte already present shows that writing appends to the vector. The stream has no such
    // byte, so it is compared with the expected bytes from the second on.
    std::vector<uint8_t> vector{0xEE};
    std::ostringstream stream;
    // The loop works on copies of the writers, which still reach the same vector and stream
    // because each was built from a pointer.
    for (PseudoWrite out : {PseudoWrite(&vector), PseudoWrite(&stream)}) {
        out.Write8(1);
        out.Write16(0x0302);
        out.Write32(0x07060504);
        out.WriteText("ab");
        out.WriteArray(std::array<uint16_t, 2>{0x0908, 0x0B0A});
    }
    // The numbers are chosen so that little-endian order gives 1 to 7 in sequence, then the text
    // with its terminator, then 8 to 11; a swapped pair breaks the run.
    std::vector<uint8_t> expected = ByteBuilder()
                                        .U8(0xEE)
                                        .U8(1)
                                        .U16(0x0302)
                                        .U32(0x07060504)
                                        .Text("ab")
                                        .U16(0x0908)
                                        .U16(0x0B0A)
                                        .Take();
    EXPECT_EQ(vector, expected);
    std::string streamed = stream.str();
    EXPECT_EQ(std::vector<uint8_t>(streamed.begin(), streamed.end()),
              std::vector<uint8_t>(expected.begin() + 1, expected.end()));
}

TEST(NDSStdHeader, ReadsVerifiesAndWritesBack) {
    std::vector<uint8_t> bytes =
        ByteBuilder().Chars("SBNK").U32(0x0100FEFF).U32(0x1234).U16(0x10).U16(1).Take();
    PseudoReadFile file(bytes);
    NDSStdHeader header;
    header.Read(file);
    EXPECT_NO_THROW(header.Verify("SBNK"));
    EXPECT_EQ(header.fileSize, 0x1234u);
    EXPECT_EQ(header.size, 0x10);
    EXPECT_EQ(header.blocks, 1);
    std::vector<uint8_t> written;
    PseudoWrite out(&written);
    header.Write(out);
    // Comparing the whole 16 bytes covers the type and magic too, which are not compared one by
    // one above.
    EXPECT_EQ(written, bytes);
}

TEST(NDSStdHeader, WrongTypeOrMagicIsRejected) {
    struct Case {
        const char* type;
        // Each case spoils one field and keeps the other right, so neither check can hide the lack
        // of the other.
        uint32_t magic;
    } cases[] = {{"SSEQ", 0x0100FEFF}, {"SDAT", 0x0100FEFE}};
    for (const Case& c : cases) {
        PseudoReadFile file(
            ByteBuilder().Chars(c.type).U32(c.magic).U32(0).U16(0x40).U16(4).Take());
        NDSStdHeader header;
        // Read accepts any type and magic; rejecting them is left to Verify. The message names the
        // type asked for, not the one found, so both cases share one text.
        header.Read(file);
        try {
            header.Verify("SDAT");
            FAIL() << c.type;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "NDS Standard Header for SDAT invalid");
        }
    }
}

TEST(NDSStdHeader, DataEndingInsideTheHeaderIsARangeError) {
    // Only 10 of the header's 16 bytes are there, so the data runs out inside the 32-bit file size
    // at offset 8.
    PseudoReadFile file(ByteBuilder().Chars("SDAT").U32(0x0100FEFF).U16(0).Take());
    NDSStdHeader header;
    expectRangeError([&] { header.Read(file); });
}

}  // namespace
