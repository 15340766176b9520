// The SDAT search of quillrom: real archives, nested ones included, are found and numbered beside
// false signatures that are refused before any full read.
#include "quillrom/RomImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "support/RomBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;

// An archive of `sequences` one-note sequences, whose single wave holds `waveData`.
Bytes archive(size_t sequences, Bytes waveData = {1, 2, 3, 4}) {
    waveData.resize((waveData.size() + 3) / 4 * 4, 0);
    SdatBuilder builder;
    builder.addWaveArchive("WAVE", buildSWAR({WaveDescription::make(0, waveData)}));
    RegionBody body;
    builder.addBank("BANK", buildSBNK({InstrumentDescription::plain(1, body)}),
                    {0, kNone, kNone, kNone});
    builder.addPlayer("PLAYER");
    for (size_t i = 0; i < sequences; ++i)
        builder.addSequence("SEQ_" + std::to_string(i),
                            buildSSEQ({static_cast<uint8_t>(60 + i), 100, 48, 0xFF}));
    return builder.build();
}

// An archive of two sequences whose wave data carry an archive of one sequence, three bytes in.
Bytes nestingArchive() {
    Bytes inner = archive(1);
    Bytes waveData{0xA5, 0xA5, 0xA5};
    waveData.insert(waveData.end(), inner.begin(), inner.end());
    return archive(2, waveData);
}

struct SearchCase {
    const char* name;
    std::function<void(RomBuilder&)> addFalseCandidates;
};

class RomSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(RomSearch, FindsAndNumbersTheRealArchivesBesideFalseCandidates) {
    RomBuilder rom;
    rom.add(archive(3), 5);
    GetParam().addFalseCandidates(rom);
    rom.add(nestingArchive(), 1);
    GetParam().addFalseCandidates(rom);
    PseudoReadFile image(rom.build(), "game.nds");

    SDAT combined;
    std::ostringstream progress;
    EXPECT_EQ(findSdats(image, combined, true, progress), 3u);
    EXPECT_EQ(progress.str(),
              "Found SDAT with 3 SSEQs.\n"
              "Found SDAT with 2 SSEQs.\n"
              "Found SDAT with 1 SSEQ.\n");
    std::vector<std::string> origins;
    for (const INFOEntrySEQ& entry : combined.infoSection.SEQrecord.entries)
        origins.push_back(entry.sdatName + "/" + entry.origFilename);
    EXPECT_EQ(origins, (std::vector<std::string>{"1/SEQ_0", "1/SEQ_1", "1/SEQ_2", "2/SEQ_0",
                                                 "2/SEQ_1", "3/SEQ_0"}));
    EXPECT_EQ(image.startOffset, 0u);
    EXPECT_EQ(image.pos, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    FalseCandidates, RomSearch,
    testing::Values(SearchCase{"None", [](RomBuilder&) {}},
                    SearchCase{"BackToBackSignatures",
                               [](RomBuilder& rom) { rom.addBackToBackSignatures(5000, 2); }},
                    SearchCase{"HeadersSharingOneInfoBlock",
                               [](RomBuilder& rom) { rom.addSharedInfoCandidates(200, 3000, 7); }},
                    SearchCase{
                        "HeadersSharingOneInfoBlockWithAnEmptyFat",
                        [](RomBuilder& rom) { rom.addSharedInfoCandidates(200, 3000, 7, true); }}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// Archives that read only because the ROM goes on past their size are not archives a ROM holds:
// each header field that says where a block lies is checked against the archive's own size.
TEST(RomSearchCandidates, BlocksOutsideTheArchiveSizeAreRefused) {
    struct Field {
        const char* name;
        size_t offset;
    };
    const Bytes real = archive(1);
    for (Field field : {Field{"file size", 8}, Field{"INFO size", 0x1C}, Field{"FAT size", 0x24},
                        Field{"FILE size", 0x2C}}) {
        Bytes broken = real;
        // One byte too far: the archive's size one short, or a block one byte longer.
        uint32_t value = broken[field.offset] | broken[field.offset + 1] << 8 |
                         broken[field.offset + 2] << 16 | uint32_t{broken[field.offset + 3]} << 24;
        value = field.offset == 8 ? value - 1 : value + static_cast<uint32_t>(real.size());
        for (int i = 0; i < 4; ++i)
            broken[field.offset + i] = static_cast<uint8_t>(value >> (8 * i));
        RomBuilder rom;
        rom.add(broken, 4);
        rom.add(Bytes(64, 0));
        PseudoReadFile image(rom.build());
        SDAT combined;
        std::ostringstream progress;
        EXPECT_EQ(findSdats(image, combined, true, progress), 0u) << field.name;
        EXPECT_EQ(progress.str(), "") << field.name;
    }
}

}  // namespace
