// Reading sequence files: the command bytes, their offset, and the failures.
#include "sdat/SSEQ.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/ByteBuilder.h"
#include "support/Expect.h"
#include "support/SoundFileBuilders.h"

namespace {

// The sequence starts three bytes into the image, at startOffset + pos = 1 + 2, so its offsets
// must be counted from there and not from the image's first byte.
TEST(SSEQ, ReadsCommandBytesRelativeToTheFileStart) {
    const std::vector<uint8_t> commands = {0xFE, 0x01, 0x00, 0x93, 0xFF};
    ByteBuilder image;
    // The 0xDD after the sequence must stay out of data: the block size ends the read, not the end
    // of the image.
    image.Bytes({0xAA, 0xBB, 0xCC}).Bytes(buildSSEQ(commands)).U8(0xDD);
    PseudoReadFile file(image.Take());
    file.startOffset = 1;
    file.pos = 2;

    SSEQ sequence;
    sequence.Read(file);
    EXPECT_EQ(sequence.data, commands);
    // Read alone does not tie a sequence to an archive record, so the number is -1 after it.
    EXPECT_EQ(sequence.entryNumber, -1);
}

TEST(SSEQ, FollowsTheDataOffsetAndAllowsEmptyData) {
    // Command bytes after four filler bytes, at offset 32.
    ByteBuilder moved;
    moved.Bytes(buildSSEQ({}));
    // The size is the 12 header bytes plus the two command bytes, without the filler, so a reader
    // going on from byte 28 would return zeros.
    moved.Put32(20, 12 + 2).Put32(24, 32).Zeros(4).Bytes({0x11, 0x22});
    PseudoReadFile movedFile(moved.Take());
    SSEQ sequence;
    sequence.Read(movedFile);
    EXPECT_EQ(sequence.data, (std::vector<uint8_t>{0x11, 0x22}));

    PseudoReadFile emptyFile(buildSSEQ({}));
    SSEQ empty;
    empty.Read(emptyFile);
    EXPECT_TRUE(empty.data.empty());
}

TEST(SSEQ, BadHeaderFailsOnlyWhenFilesMustBePresent) {
    std::vector<uint8_t> bytes = buildSSEQ({1, 2, 3});
    bytes[0] = 'X';
    PseudoReadFile strictFile(bytes);
    SSEQ strict;
    expectError<std::runtime_error>([&] { strict.Read(strictFile, true); },
                                    "NDS Standard Header for SSEQ invalid");

    PseudoReadFile lenientFile(bytes);
    SSEQ lenient;
    lenient.Read(lenientFile, false);
    EXPECT_TRUE(lenient.data.empty());
}

TEST(SSEQ, MalformedDataBlockFails) {
    std::vector<uint8_t> badTag = buildSSEQ({1, 2, 3});
    badTag[16] = 'd';
    // A size below the 12 header bytes leaves size - 12 far beyond the data.
    std::vector<uint8_t> tooShortSize = ByteBuilder().Bytes(buildSSEQ({1})).Put32(20, 11).Take();
    // One command byte needs a size of 13, so 14 asks for a byte the file does not hold.
    std::vector<uint8_t> pastEnd = ByteBuilder().Bytes(buildSSEQ({1})).Put32(20, 14).Take();
    std::vector<uint8_t> offsetPastEnd =
        ByteBuilder().Bytes(buildSSEQ({1})).Put32(24, 0xFFFFFFFF).Take();

    PseudoReadFile tagFile(badTag);
    SSEQ tagged;
    expectError<std::runtime_error>([&] { tagged.Read(tagFile); }, "SSEQ DATA structure invalid");
    // The tags are intact here, so Read gets past its own check and the reader's position check
    // raises the error.
    for (const auto& bytes : {tooShortSize, pastEnd, offsetPastEnd}) {
        PseudoReadFile file(bytes);
        file.pos = 0;
        file.startOffset = 0;
        SSEQ sequence;
        expectError<std::range_error>([&] { sequence.Read(file); },
                                      "PseudoReadFile position was set past the end of the data.");
    }
}

}  // namespace
