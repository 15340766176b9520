// quillrom's set from a generated ROM stays byte for byte what it was when recorded: a faster
// search, reading and writing must not change a single byte of any member, nor of the library
// apart from how its program is packed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>

#include "psf/PSFFile.h"
#include "support/BenchArchive.h"
#include "support/RomBuilder.h"
#include "support/TestFiles.h"

namespace {

uint32_t crcOf(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// Two generated archives behind false signatures, at unaligned offsets.
std::vector<uint8_t> generatedRom() {
    RomBuilder rom;
    rom.GameCode("QRCE");
    rom.AddFalseSignature(3);
    rom.Add(benchArchive(150, 3), 1);
    rom.AddBackToBackSignatures(100, 5);
    rom.Add(benchArchive(100, 2), 2);
    return rom.Build();
}

TEST(QuillromRecordedOutput, GeneratedRomGivesTheRecordedSet) {
    TempDirectory directory;
    writeFileBytes(directory.File("game.nds"), generatedRom());
    ProgramRun run = runProgram("quillrom", {"-a", "-t", "0", directory.File("game.nds")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    size_t members = 0;
    uint32_t membersCrc = 0;
    std::map<std::string, std::pair<size_t, uint32_t>> library;
    for (const auto& entry : std::filesystem::directory_iterator(directory.File("game_quillrom"))) {
        const std::string name = entry.path().filename().string();
        const std::vector<uint8_t> bytes = readFileBytes(entry.path().string());
        if (entry.path().extension() == ".minitrax") {
            ++members;
            // Names and bytes of every member, in an order of their own.
            membersCrc ^= crcOf(bytes) ^ crcOf(std::vector<uint8_t>(name.begin(), name.end()));
        } else {
            // The library's packed bytes may differ; what it unpacks to, and its tags, may not.
            PSFFile file(bytes, name);
            const std::vector<uint8_t> program = file.ReadProgram(ProgramLayout::TRAX);
            const std::vector<std::string> tags = file.ReadTags(PSFFile::TRAXVersion).ToLines();
            uint32_t crc = crcOf(program);
            for (const std::string& line : tags)
                crc ^= crcOf(std::vector<uint8_t>(line.begin(), line.end()));
            library[name] = {program.size(), crc};
        }
    }
    EXPECT_EQ(members, 250u);
    EXPECT_EQ(membersCrc, 1538460995u);
    EXPECT_EQ(library, (std::map<std::string, std::pair<size_t, uint32_t>>{
                           {"NTR-QRCE-USA.traxlib", {4171173, 3723455491u}}}));
}

}  // namespace
