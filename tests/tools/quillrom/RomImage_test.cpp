// The SDAT search of quillrom: real archives, nested ones included, are found and numbered beside
// false signatures that are refused before any full read, whatever pieces the ROM is read in.
#include "quillrom/RomImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "support/RomBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"
#include "util/Files.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;

// An archive of `sequences` one-note sequences, whose single wave holds `waveData`.
Bytes archive(size_t sequences, Bytes waveData = {1, 2, 3, 4}) {
    waveData.resize((waveData.size() + 3) / 4 * 4, 0);
    SdatBuilder builder;
    builder.AddWaveArchive("WAVE", buildSWAR({WaveDescription::Make(0, waveData)}));
    RegionBody body;
    builder.AddBank("BANK", buildSBNK({InstrumentDescription::Plain(1, body)}),
                    {0, kNone, kNone, kNone});
    builder.AddPlayer("PLAYER");
    for (size_t i = 0; i < sequences; ++i)
        builder.AddSequence("SEQ_" + std::to_string(i),
                            buildSSEQ({static_cast<uint8_t>(60 + i), 100, 48, 0xFF}));
    return builder.Build();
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
    rom.Add(archive(3), 5);
    GetParam().addFalseCandidates(rom);
    rom.Add(nestingArchive(), 1);
    GetParam().addFalseCandidates(rom);
    PseudoReadFile image(rom.Build(), "game.nds");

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
                               [](RomBuilder& rom) { rom.AddBackToBackSignatures(5000, 2); }},
                    SearchCase{"HeadersSharingOneInfoBlock",
                               [](RomBuilder& rom) { rom.AddSharedInfoCandidates(200, 3000, 7); }},
                    SearchCase{
                        "HeadersSharingOneInfoBlockWithAnEmptyFat",
                        [](RomBuilder& rom) { rom.AddSharedInfoCandidates(200, 3000, 7, true); }}),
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
        rom.Add(broken, 4);
        rom.Add(Bytes(64, 0));
        PseudoReadFile image(rom.Build());
        SDAT combined;
        std::ostringstream progress;
        EXPECT_EQ(findSdats(image, combined, true, progress), 0u) << field.name;
        EXPECT_EQ(progress.str(), "") << field.name;
    }
}

// What a search reports: its count, its progress lines, and where each sequence came from.
struct SearchResult {
    uint16_t count = 0;
    std::string progress;
    std::vector<std::string> origins;

    bool operator==(const SearchResult&) const = default;
};

SearchResult search(RomSource& source, const RomSearchLimits& limits = {}) {
    SDAT combined;
    std::ostringstream progress;
    SearchResult result;
    result.count = findSdats(source, combined, true, progress, limits);
    result.progress = progress.str();
    for (const INFOEntrySEQ& entry : combined.infoSection.SEQrecord.entries)
        result.origins.push_back(entry.sdatName + "/" + entry.origFilename);
    return result;
}

SearchResult search(const Bytes& rom, const RomSearchLimits& limits = {}) {
    RomBytes source(SharedBytes(rom), "game.nds");
    return search(source, limits);
}

// The search as it reads the whole ROM at once, from the first candidate on.
SearchResult searchWhole(const Bytes& rom) {
    return search(rom, RomSearchLimits{size_t{1} << 20, 0});
}

// Counts what the search asks of the ROM's bytes.
class CountingSource : public RomBytes {
  public:
    using RomBytes::RomBytes;
    void Read(uint64_t offset, std::span<uint8_t> into) override {
        bytesRead += into.size();
        RomBytes::Read(offset, into);
    }
    SharedBytes ReadAll() override {
        ++wholeReads;
        return RomBytes::ReadAll();
    }

    uint64_t bytesRead = 0;
    size_t wholeReads = 0;
};

struct LimitsCase {
    const char* name;
    size_t chunkBytes;
    std::optional<uint64_t> readBudget;
};

class RomSearchPieces : public testing::TestWithParam<LimitsCase> {};

// The first search's ROM, each kind of false candidate after each real archive.
Bytes crowdedRom() {
    RomBuilder rom;
    rom.Add(archive(3), 5);
    rom.AddBackToBackSignatures(300, 2);
    rom.Add(nestingArchive(), 1);
    rom.AddSharedInfoCandidates(50, 300, 7);
    rom.Add(archive(2), 3);
    rom.AddSharedInfoCandidates(50, 300, 7, true);
    rom.AddFalseSignature(1);
    return rom.Build();
}

TEST_P(RomSearchPieces, FindTheSameArchivesAsTheWholeRom) {
    const Bytes rom = crowdedRom();
    const LimitsCase& limits = GetParam();
    SearchResult pieces = search(rom, {limits.chunkBytes, limits.readBudget});
    EXPECT_EQ(pieces, searchWhole(rom));
    EXPECT_EQ(pieces.count, 4u);
    EXPECT_EQ(pieces.progress,
              "Found SDAT with 3 SSEQs.\n"
              "Found SDAT with 2 SSEQs.\n"
              "Found SDAT with 1 SSEQ.\n"
              "Found SDAT with 2 SSEQs.\n");
}

INSTANTIATE_TEST_SUITE_P(ChunksAndBudgets, RomSearchPieces,
                         testing::Values(LimitsCase{"OneByteChunks", 1, std::nullopt},
                                         LimitsCase{"SevenByteChunks", 7, std::nullopt},
                                         LimitsCase{"OddChunks", 61, std::nullopt},
                                         LimitsCase{"PageChunks", 4096, std::nullopt},
                                         LimitsCase{"DefaultChunks", size_t{1} << 20, std::nullopt},
                                         LimitsCase{"BudgetSpentAfterAFewCandidates", 61, 20000},
                                         LimitsCase{"BudgetSpentAtTheFirstArchive", 4096, 100}),
                         [](const testing::TestParamInfo<LimitsCase>& info) {
                             return info.param.name;
                         });

// Where one archive lies against the chunk boundaries: the chunk size is the archive's offset plus
// a shift, so that the boundary falls inside its signature, inside its header, just before it, or
// the archive is the ROM's last byte on.
struct BoundaryCase {
    const char* name;
    int64_t boundaryShift;
    bool filledAfter;
};

class RomSearchBoundary : public testing::TestWithParam<BoundaryCase> {};

TEST_P(RomSearchBoundary, FindsTheArchiveAcrossTheBoundary) {
    RomBuilder builder;
    const size_t offset = builder.Add(archive(2), 9);
    if (GetParam().filledAfter)
        builder.Add(Bytes(300, 0));
    const Bytes rom = builder.Build();
    const size_t chunk =
        static_cast<size_t>(static_cast<int64_t>(offset) + GetParam().boundaryShift);
    SearchResult result = search(rom, {chunk, std::nullopt});
    EXPECT_EQ(result.count, 1u);
    EXPECT_EQ(result.progress, "Found SDAT with 2 SSEQs.\n");
    EXPECT_EQ(result, searchWhole(rom));
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, RomSearchBoundary,
    testing::Values(
        BoundaryCase{"InsideTheSignature", 3, true}, BoundaryCase{"AfterTheSignature", 8, true},
        BoundaryCase{"InsideTheHeader", 0x21, true}, BoundaryCase{"JustAfterTheHeader", 0x32, true},
        BoundaryCase{"AtTheArchive", 0, true}, BoundaryCase{"JustBeforeTheArchive", -1, true},
        BoundaryCase{"InsideTheSignatureOfTheLastArchive", 5, false},
        BoundaryCase{"InsideTheHeaderOfTheLastArchive", 0x30, false}),
    [](const testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

// Without spending the budget, the ROM is read once in pieces and each archive once more: never
// into one ROM-sized buffer.
TEST(RomSearchReads, ReadTheRomInPiecesAndEachArchiveOnce) {
    const Bytes outer = nestingArchive();
    RomBuilder builder;
    builder.Add(outer, 4);
    builder.Add(Bytes(5000, 0));
    const Bytes rom = builder.Build();
    CountingSource source(SharedBytes(rom), "game.nds");
    SearchResult result = search(source, {512, std::nullopt});
    EXPECT_EQ(result.count, 2u);
    EXPECT_EQ(source.wholeReads, 0u);
    const uint64_t overlapReads = (rom.size() / 512 + 1) * 0x32;
    EXPECT_LE(source.bytesRead, rom.size() + overlapReads + outer.size() + archive(1).size());
}

// Once the budget is spent, the rest of the search has the whole ROM in memory, read once.
TEST(RomSearchReads, ASpentBudgetReadsTheWholeRomOnce) {
    const Bytes rom = crowdedRom();
    CountingSource source(SharedBytes(rom), "game.nds");
    SearchResult result = search(source, {64, 5000});
    EXPECT_EQ(source.wholeReads, 1u);
    EXPECT_EQ(result, searchWhole(rom));
}

// An archive whose files lie past its declared size still reads from the ROM at its offset, as
// when the whole ROM is searched: reading it in a buffer of its size fails, so it is read again
// from the whole ROM.
TEST(RomSearchReads, AnArchiveReadingPastItsSizeIsReadFromTheWholeRom) {
    Bytes shortened = archive(1);
    auto field = [&shortened](size_t at) {
        return uint32_t{shortened[at]} | uint32_t{shortened[at + 1]} << 8 |
               uint32_t{shortened[at + 2]} << 16 | uint32_t{shortened[at + 3]} << 24;
    };
    auto set = [&shortened](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            shortened[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    // The archive's size and its FILE block end eight bytes into that block.
    set(0x2C, 8);
    set(8, field(0x28) + 8);
    RomBuilder builder;
    builder.Add(shortened, 2);
    const Bytes rom = builder.Build();
    CountingSource source(SharedBytes(rom), "game.nds");
    SearchResult result = search(source);
    EXPECT_EQ(result.count, 1u);
    EXPECT_EQ(source.wholeReads, 1u);
    EXPECT_EQ(result, searchWhole(rom));
}

TEST(RomSearchReads, TheHeaderComesFromTheFirstBytes) {
    RomBuilder builder;
    builder.GameCode("ABCE").DsiSecondMarker(true);
    builder.Add(archive(1));
    const Bytes rom = builder.Build();
    RomBytes source(SharedBytes(rom), "game.nds");
    RomHeader header = readRomHeader(source);
    EXPECT_EQ(header.gameCode, "ABCE");
    EXPECT_TRUE(header.dsi);
    RomBytes tooShort(SharedBytes(Bytes(rom.begin(), rom.begin() + 0x183)), "short.nds");
    EXPECT_THROW(readRomHeader(tooShort), std::range_error);
}

// A ROM file cut short by another process while it is searched: before anything is read, after
// its first piece is, or between the scan and the read of the archive it found.
struct TruncationCase {
    const char* name;
    size_t readsBeforeTheCut;
    // The cut comes at the first read of at least this many bytes.
    size_t cutReadBytes;
};

class RomFileTruncated : public testing::TestWithParam<TruncationCase> {};

// Smaller than the archive, which is then read on its own after the scan found it.
constexpr size_t kCutChunkBytes = 64;

// Cuts the file to its header just before the read the case names.
class CuttingSource : public RomFile {
  public:
    CuttingSource(const std::string& path, const TruncationCase& cut)
        : RomFile(path), path_(path), cut_(cut) {}
    void Read(uint64_t offset, std::span<uint8_t> into) override {
        if (reads_++ >= cut_.readsBeforeTheCut && into.size() >= cut_.cutReadBytes)
            std::filesystem::resize_file(path_, RomBuilder::kHeaderSize);
        RomFile::Read(offset, into);
    }

  private:
    std::string path_;
    TruncationCase cut_;
    size_t reads_ = 0;
};

TEST_P(RomFileTruncated, IsAnErrorNamingTheFile) {
    TempDirectory directory;
    const std::string path = directory.File("game.nds");
    RomBuilder builder;
    builder.Add(Bytes(3000, 0));
    builder.Add(archive(2), 3);
    writeFileBytes(path, builder.Build());
    CuttingSource source(path, GetParam());
    try {
        search(source, {kCutChunkBytes, std::nullopt});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot read " + path + ": it became shorter than " +
                                                 std::to_string(builder.Build().size()) +
                                                 " bytes while it was read");
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, RomFileTruncated,
                         testing::Values(TruncationCase{"BeforeTheScan", 0, 0},
                                         TruncationCase{"AfterTheFirstPiece", 1, 0},
                                         TruncationCase{"BetweenTheScanAndTheArchive", 0, 200}),
                         [](const testing::TestParamInfo<TruncationCase>& info) {
                             return info.param.name;
                         });

// A whole file searched in pieces finds what the same bytes in memory give.
TEST(RomFileSearch, FindsWhatTheBytesInMemoryGive) {
    TempDirectory directory;
    const std::string path = directory.File("game.nds");
    const Bytes rom = crowdedRom();
    writeFileBytes(path, rom);
    RomFile file(path);
    EXPECT_EQ(file.Size(), rom.size());
    EXPECT_EQ(search(file, {100, std::nullopt}), searchWhole(rom));
}

}  // namespace
