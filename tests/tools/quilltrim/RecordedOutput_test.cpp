// quilltrim's output on generated archives stays byte for byte what it was when recorded: faster
// reading, stripping and writing must not change a single byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include "support/BenchArchive.h"
#include "support/TestFiles.h"

namespace {

uint32_t crcOf(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(QuilltrimRecordedOutput, MergedGeneratedArchivesGiveTheRecordedBytes) {
    TempDirectory directory;
    const std::vector<uint8_t> first = benchArchive(150, 3);
    const std::vector<uint8_t> second = benchArchive(100, 2);
    writeFileBytes(directory.File("first.sdat"), first);
    writeFileBytes(directory.File("second.sdat"), second);
    ProgramRun run = runProgram(
        "quilltrim",
        {directory.File("first.sdat"), directory.File("second.sdat"), directory.File("out.sdat")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<uint8_t> output = readFileBytes(directory.File("out.sdat"));
    EXPECT_EQ(output.size(), 5226917u);
    EXPECT_EQ(crcOf(output), 943421457u);
}

}  // namespace
