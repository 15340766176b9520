// Stripping: duplicate detection (and SequenceKeepers, which tells it beforehand), exclusions,
// selection of what the kept sequences use, the report, and the gap-free rebuilding of the
// archive.
#include "edit/Strip.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "EditFixtures.h"
#include "support/TestNames.h"

namespace {

using Strings = std::vector<std::string>;

// Strip changes sdat in place, so callers check both the returned report and sdat afterwards.
// Reporting is switched on here because the default options print nothing.
std::string strip(SDAT& sdat, const FilterList& filters = {}, bool applyExclusions = true) {
    std::ostringstream report;
    Strip(sdat, filters, {.reportStripping = true, .applyExclusions = applyExclusions}, report);
    return report.str();
}

// One wave archive, one bank using it, and one player, for sequences to be added to.
SdatBuilder basicArchive() {
    SdatBuilder builder;
    builder.AddWaveArchive("WAVE", oneWaveArchive(1));
    // Slot 0 refers to wave archive 0, the one added above; kNone marks the three slots without an
    // archive. Strip rejects a bank whose slot names an archive that is not there, so the order of
    // adding matters to these indices.
    builder.AddBank("BANK", oneWaveBank(0), {0, kNone, kNone, kNone});
    builder.AddPlayer("PLAYER");
    return builder;
}

// The copies are interleaved, A at 0, 2 and 4 and B at 1 and 3, so equal sequences have to be
// found across others lying between them. Each group keeps its lowest index.
TEST(Strip, IdenticalSequencesWithTheSameBankKeepTheLowest) {
    SdatBuilder builder = basicArchive();
    builder.AddSequence("A", noteSequence(60));
    builder.AddSequence("B", noteSequence(62));
    builder.AddSequence("A2", noteSequence(60));
    builder.AddSequence("B2", noteSequence(62));
    builder.AddSequence("A3", noteSequence(60));
    SDAT sdat = readSdat(builder.Build());

    // The heading is plural because two kept sequences have copies. It counts the keepers and not
    // the copies: one keeper with two copies gets the singular in
    // DuplicateListsWrapLikeExcludedOnes.
    EXPECT_EQ(strip(sdat),
              "The following SSEQs had duplicates, the duplicates will be removed:\n"
              "  A: A2, A3\n"
              "  B: B2\n"
              "\n");
    EXPECT_EQ(sequenceLabels(sdat), (Strings{"A", "B"}));
    ASSERT_EQ(sdat.SSEQs.size(), 2u);
    EXPECT_EQ(sdat.SSEQs[1]->entryNumber, 1);
    // The info record points at the object that the SSEQs list owns. Both have to be closed up
    // together, or the record would be left pointing at a removed sequence.
    EXPECT_EQ(sdat.infoSection.SEQrecord.entries[1].sseq, sdat.SSEQs[1].get());
    // The first byte is the note given to noteSequence, so 62 shows that entry 1 holds B's data
    // and not one of the copies of A with 60.
    EXPECT_EQ(sdat.SSEQs[1]->data, (std::vector<uint8_t>{62, 100, 48, 0xFF}));
}

// The bank files are equal, but their records name archives 0 and 1, and the sequences name banks
// 0 and 1. They match only once W1 counts as W0: that makes B1 equal to B0, which in turn makes S1
// equal to S0. Comparing raw indices would find just the archives equal.
TEST(Strip, SequencesOnIdenticalBanksOfIdenticalWaveArchivesAreDuplicates) {
    SdatBuilder builder;
    builder.AddWaveArchive("W0", oneWaveArchive(1));
    builder.AddWaveArchive("W1", oneWaveArchive(1));
    builder.AddBank("B0", oneWaveBank(0), {0, kNone, kNone, kNone});
    builder.AddBank("B1", oneWaveBank(0), {1, kNone, kNone, kNone});
    builder.AddPlayer("P");
    builder.AddSequence("S0", noteSequence(60), 0);
    builder.AddSequence("S1", noteSequence(60), 1);
    SDAT sdat = readSdat(builder.Build());

    // This has to come before strip, which removes S1. The result holds, for each sequence of the
    // unstripped archive, the index of the one kept in its place; S1 at index 1 maps to 0.
    EXPECT_EQ(SequenceKeepers(sdat, {}), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(strip(sdat),
              "The following SSEQ had duplicates, the duplicates will be removed:\n"
              "  S0: S1\n\n"
              "The following SBNK had duplicates, the duplicates will be removed:\n"
              "  B0: B1\n\n"
              "The following SWAR had duplicates, the duplicates will be removed:\n"
              "  W0: W1\n\n");
    EXPECT_EQ(sequenceLabels(sdat), (Strings{"S0"}));
    EXPECT_EQ(bankLabels(sdat), (Strings{"B0"}));
    EXPECT_EQ(waveArchiveLabels(sdat), (Strings{"W0"}));
}

// Counterpart of the test above: the bank files are byte for byte the same, but the archives
// behind them differ. Merging the banks would make S1 play with the waves of W0, so nothing is
// merged at any level.
TEST(Strip, BanksReferringToDifferentWaveArchivesStayApart) {
    SdatBuilder builder;
    builder.AddWaveArchive("W0", oneWaveArchive(1));
    builder.AddWaveArchive("W1", oneWaveArchive(2));
    builder.AddBank("B0", oneWaveBank(0), {0, kNone, kNone, kNone});
    builder.AddBank("B1", oneWaveBank(0), {1, kNone, kNone, kNone});
    builder.AddPlayer("P");
    builder.AddSequence("S0", noteSequence(60), 0);
    builder.AddSequence("S1", noteSequence(60), 1);
    SDAT sdat = readSdat(builder.Build());

    EXPECT_EQ(strip(sdat), "");
    EXPECT_EQ(sequenceLabels(sdat), (Strings{"S0", "S1"}));
    EXPECT_EQ(bankLabels(sdat), (Strings{"B0", "B1"}));
    EXPECT_EQ(sdat.infoSection.BANKrecord.entries[1].waveArcs,
              (std::array<uint16_t, 4>{1, kNone, kNone, kNone}));
}

// Each row runs on the same two equal sequences, FIRST at index 0 and SECOND at index 1, and
// varies only the filter and whether exclusions are applied.
struct ExclusionCase {
    const char* description;
    const char* excludedName;
    bool applyExclusions;
    Strings kept;
    const char* report;
    // What SequenceKeepers tells of FIRST and SECOND beforehand.
    std::vector<uint32_t> keepers;
};

class StripExclusions : public testing::TestWithParam<ExclusionCase> {};

TEST_P(StripExclusions, InteractWithDuplicates) {
    const ExclusionCase& c = GetParam();
    SdatBuilder builder = basicArchive();
    builder.AddSequence("FIRST", noteSequence(60));
    builder.AddSequence("SECOND", noteSequence(60));
    SDAT sdat = readSdat(builder.Build());
    FilterList filters;
    // An empty name stands for no filter at all. The false in the filter entry makes it an
    // exclusion, as the expected reports show.
    if (*c.excludedName)
        filters.push_back({c.excludedName, false});

    // SequenceKeepers gets the filters but not applyExclusions, so its answer is the same {0, 1}
    // whether the exclusions are later applied or not.
    EXPECT_EQ(SequenceKeepers(sdat, filters), c.keepers) << c.description;
    EXPECT_EQ(strip(sdat, filters, c.applyExclusions), c.report) << c.description;
    EXPECT_EQ(sequenceLabels(sdat), c.kept) << c.description;
}

// A sequence matching an exclusion is kept out of the duplicate search even when exclusions are
// off. In the row "exclusions off: the excluded duplicate survives" SECOND equals FIRST, yet both
// stay and the report is empty. With exclusions on, removing FIRST leaves SECOND as its own
// keeper, hence {0, 1} and no duplicate list.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripExclusions,
    testing::Values(
        ExclusionCase{"no filters",
                      "",
                      true,
                      {"FIRST"},
                      "The following SSEQ had duplicates, the duplicates will be removed:\n"
                      "  FIRST: SECOND\n\n",
                      {0, 0}},
        ExclusionCase{"first excluded: the second survives, not as a duplicate",
                      "FIRST",
                      true,
                      {"SECOND"},
                      "The following SSEQ were excluded by request:\n  FIRST\n\n",
                      {0, 1}},
        ExclusionCase{"second excluded: reported only as excluded",
                      "SECOND",
                      true,
                      {"FIRST"},
                      "The following SSEQ were excluded by request:\n  SECOND\n\n",
                      {0, 1}},
        ExclusionCase{"exclusions off: the excluded duplicate survives",
                      "SECOND",
                      false,
                      {"FIRST", "SECOND"},
                      "",
                      {0, 1}},
        ExclusionCase{
            "exclusions off, first excluded", "FIRST", false, {"FIRST", "SECOND"}, "", {0, 1}}),
    NameFromDescription());

// W0 is used by the bank UNUSED alone, W1 by both banks and W2 by USED alone. Only W0 may go with
// the unused bank. Dropping what no kept sequence needs is silent: the report stays empty.
TEST(Strip, UnusedBankAndTheWaveArchivesOnlyItUsesDisappear) {
    SdatBuilder builder;
    builder.AddWaveArchive("W0", oneWaveArchive(1));
    builder.AddWaveArchive("W1", oneWaveArchive(2));
    builder.AddWaveArchive("W2", oneWaveArchive(3));
    builder.AddBank("UNUSED", oneWaveBank(0), {0, 1, kNone, kNone});
    builder.AddBank("USED", oneWaveBank(1), {2, kNone, 1, kNone});
    builder.AddPlayer("P");
    builder.AddSequence("S", noteSequence(60), 1);
    SDAT sdat = readSdat(builder.Build());

    EXPECT_EQ(strip(sdat), "");
    EXPECT_EQ(bankLabels(sdat), (Strings{"USED"}));
    EXPECT_EQ(waveArchiveLabels(sdat), (Strings{"W1", "W2"}));
    const INFOSection& info = sdat.infoSection;
    EXPECT_EQ(info.SEQrecord.entries[0].bank, 0);
    // With W0 gone, archive 2 becomes 1 and archive 1 becomes 0, so {2, kNone, 1, kNone} turns
    // into {1, kNone, 0, kNone}. The slots keep their places and the kNone between them is not
    // closed up.
    EXPECT_EQ(info.BANKrecord.entries[0].waveArcs, (std::array<uint16_t, 4>{1, kNone, 0, kNone}));
    EXPECT_EQ(info.BANKrecord.entries[0].fileData, oneWaveBank(1));
    EXPECT_EQ(info.WAVEARCrecord.entries[1].fileData, oneWaveArchive(3));

    // File IDs run through sequences, banks, then wave archives; the FAT follows.
    EXPECT_EQ(info.SEQrecord.entries[0].fileID, 0);
    EXPECT_EQ(info.BANKrecord.entries[0].fileID, 1);
    EXPECT_EQ(info.WAVEARCrecord.entries[0].fileID, 2);
    EXPECT_EQ(info.WAVEARCrecord.entries[1].fileID, 3);
    // One sequence, one bank and two wave archives make four files, so the last FAT record, number
    // 3, belongs to W2.
    ASSERT_EQ(sdat.fatSection.records.size(), 4u);
    EXPECT_EQ(sdat.fatSection.records[3].size, oneWaveArchive(3).size());
    EXPECT_EQ(sdat.symbSection.WAVEARCrecord.entries, (Strings{"W1", "W2"}));
}

// Players are compared by their settings and not by name. Of the four, PLAYER_COPY merges into
// player 0, PLAYER_BIG moves from 2 to 1, and PLAYER_UNUSED goes without a line in the report.
TEST(Strip, PlayersAreDeduplicatedAndOutOfRangeOnesBecomePlayerZero) {
    SdatBuilder builder = basicArchive();  // player 0 "PLAYER" with the defaults
    builder.AddPlayer("PLAYER_COPY");
    builder.AddPlayer("PLAYER_BIG", 4, 0x0FFF, 0x2000);
    builder.AddPlayer("PLAYER_UNUSED", 8);
    builder.AddSequence("ON_COPY", noteSequence(60), 0, 127, 1);
    builder.AddSequence("ON_BIG", noteSequence(61), 0, 127, 2);
    // Players run from 0 to 3 here, so 9 names none of them. This falls back to player 0, whereas
    // a bank that does not exist makes Strip throw.
    builder.AddSequence("OUT_OF_RANGE", noteSequence(62), 0, 127, 9);
    SDAT sdat = readSdat(builder.Build());

    EXPECT_EQ(strip(sdat),
              "The following PLAYER had duplicates, the duplicates will be removed:\n"
              "  PLAYER: PLAYER_COPY\n\n");
    const auto& players = sdat.infoSection.PLAYERrecord.entries;
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[1].heapSize, 0x2000u);
    EXPECT_EQ(sdat.symbSection.PLAYERrecord.entries, (Strings{"PLAYER", "PLAYER_BIG"}));
    const auto& seqs = sdat.infoSection.SEQrecord.entries;
    EXPECT_EQ(seqs[0].player, 0);
    EXPECT_EQ(seqs[1].player, 1);
    EXPECT_EQ(seqs[2].player, 0);
}

// An absent record takes up an index without holding anything. Closing these holes moves bank 1,
// player 1 and wave archive 1 to 0 and THIRD from 2 to 1, and each reference has to move along.
TEST(Strip, AbsentRecordsCloseUpAndReferencesFollow) {
    SdatBuilder builder;
    builder.AddAbsentWaveArchive();
    builder.AddWaveArchive("W", oneWaveArchive(1));
    builder.AddAbsentBank();
    builder.AddBank("B", oneWaveBank(0), {1, kNone, kNone, kNone});
    builder.AddAbsentPlayer();
    builder.AddPlayer("P");
    builder.AddSequence("FIRST", noteSequence(60), 1, 100, 1);
    builder.AddAbsentSequence();
    builder.AddSequence("THIRD", noteSequence(61), 1, 90, 1);
    SDAT sdat = readSdat(builder.Build());
    strip(sdat);

    // Writing and reading back checks that the rebuilt archive is consistent as bytes, and not
    // just in the structures Strip left in memory.
    SDAT written = writeAndReread(sdat);
    const INFOSection& info = written.infoSection;
    EXPECT_EQ(info.SEQrecord.entries.size(), 2u);
    EXPECT_EQ(sequenceLabels(written), (Strings{"FIRST", "THIRD"}));
    // Volume 90 is THIRD's own, 100 is FIRST's: the whole record moved to index 1 and not just its
    // name.
    EXPECT_EQ(info.SEQrecord.entries[1].volume, 90);
    EXPECT_EQ(info.SEQrecord.entries[1].bank, 0);
    EXPECT_EQ(info.SEQrecord.entries[1].player, 0);
    EXPECT_EQ(info.BANKrecord.entries[0].waveArcs[0], 0);
    EXPECT_EQ(bankLabels(written), (Strings{"B"}));
    EXPECT_EQ(waveArchiveLabels(written), (Strings{"W"}));
    EXPECT_EQ(written.symbSection.PLAYERrecord.entries, (Strings{"P"}));
    EXPECT_EQ(written.SSEQs[1]->filename, "0001 - THIRD");
    EXPECT_EQ(info.SEQrecord.entries[1].fileData, noteSequence(61));
}

TEST(Strip, ReportWrapsListsAfterEightyColumns) {
    SdatBuilder builder = basicArchive();
    builder.AddSequence("KEPT", noteSequence(40));
    // The notes 61 to 68 differ from each other and from KEPT's 40, so no sequence here is a
    // duplicate. One digit is enough for i, which makes all the names 18 characters long.
    for (int i = 1; i <= 8; ++i)
        builder.AddSequence("SEQUENCE_NUMBER_0" + std::to_string(i), noteSequence(60 + i));
    SDAT sdat = readSdat(builder.Build());

    // A name goes on the line if the length so far, comma included, plus the name is at most 80;
    // the space between is not counted. The fourth name fits with 61 + 18 = 79. On the next line,
    // indented by 4, a fourth would give 63 + 18 = 81 and wraps.
    EXPECT_EQ(strip(sdat, {{"SEQUENCE_*", false}}),
              "The following SSEQs were excluded by request:\n"
              "  SEQUENCE_NUMBER_01, SEQUENCE_NUMBER_02, SEQUENCE_NUMBER_03, SEQUENCE_NUMBER_04,\n"
              "    SEQUENCE_NUMBER_05, SEQUENCE_NUMBER_06, SEQUENCE_NUMBER_07,\n"
              "    SEQUENCE_NUMBER_08\n"
              "\n");
    EXPECT_EQ(sequenceLabels(sdat), (Strings{"KEPT"}));
}

TEST(Strip, DuplicateListsWrapLikeExcludedOnes) {
    SdatBuilder builder = basicArchive();
    // The keeper's name shares the line with its copies, so a long one leaves room for a single
    // copy.
    std::string keeper(70, 'K');
    builder.AddSequence(keeper, noteSequence(60));
    builder.AddSequence("COPY_1", noteSequence(60));
    builder.AddSequence("COPY_2", noteSequence(60));
    SDAT sdat = readSdat(builder.Build());

    // "  " + 70 + ":" is 73 long: COPY_1 still fits the test (73 + 6 <= 80), COPY_2 does not.
    EXPECT_EQ(strip(sdat),
              "The following SSEQ had duplicates, the duplicates will be removed:\n"
              "  " +
                  keeper + ": COPY_1,\n    COPY_2\n\n");
}

TEST(Strip, NothingIsReportedWithoutVerbose) {
    SdatBuilder builder = basicArchive();
    builder.AddSequence("A", noteSequence(60));
    builder.AddSequence("B", noteSequence(60));
    SDAT sdat = readSdat(builder.Build());
    std::ostringstream report;
    // Default options keep quiet but still apply the exclusions: with them off, B would survive as
    // a sequence matching a filter does in StripExclusions.
    Strip(sdat, {{"B", false}}, {}, report);
    EXPECT_EQ(report.str(), "");
    EXPECT_EQ(sequenceLabels(sdat), (Strings{"A"}));
}

// Each row spoils one reference; message is the exact text expected, which names both the
// referring item and the index it asks for.
struct BrokenReferenceCase {
    const char* description;
    uint16_t bank;
    std::array<uint16_t, 4> waveArcs;
    bool absentBank;
    const char* message;
};

class StripBrokenReferences : public testing::TestWithParam<BrokenReferenceCase> {};

// S and S_COPY are duplicates, so a Strip that removed anything before finding the broken
// reference would leave one sequence. Counting two afterwards shows that the references are
// checked before the archive is changed.
TEST_P(StripBrokenReferences, AreRejectedAndLeaveTheArchiveUnchanged) {
    const BrokenReferenceCase& c = GetParam();
    SdatBuilder builder;
    builder.AddWaveArchive("W", oneWaveArchive(1));
    // The absent bank takes index 0 and pushes B to 1, so a sequence asking for bank 0 meets a
    // record that exists but is empty.
    if (c.absentBank)
        builder.AddAbsentBank();
    builder.AddBank("B", oneWaveBank(0), c.waveArcs);
    builder.AddPlayer("P");
    builder.AddSequence("S", noteSequence(60), c.bank);
    builder.AddSequence("S_COPY", noteSequence(60), c.bank);
    SDAT sdat = readSdat(builder.Build());

    try {
        strip(sdat);
        ADD_FAILURE() << c.description << ": no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), c.message) << c.description;
    }
    EXPECT_EQ(sdat.infoSection.SEQrecord.entries.size(), 2u) << c.description;
    EXPECT_EQ(sdat.SSEQs.size(), 2u) << c.description;
}

// The archive holds one wave archive, so index 3 is beyond the list. It sits in the last slot
// behind a valid first one, which requires all four slots to be checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripBrokenReferences,
    testing::Values(BrokenReferenceCase{"bank beyond the list",
                                        4,
                                        {0, kNone, kNone, kNone},
                                        false,
                                        "SSEQ S uses bank 4, which the SDAT does not hold"},
                    BrokenReferenceCase{"absent bank record",
                                        0,
                                        {0, kNone, kNone, kNone},
                                        true,
                                        "SSEQ S uses bank 0, which the SDAT does not hold"},
                    BrokenReferenceCase{
                        "wave archive beyond the list",
                        0,
                        {0, kNone, kNone, 3},
                        false,
                        "SBNK B uses wave archive 3, which the SDAT does not hold"}),
    NameFromDescription());

}  // namespace
