// Merging: appended records keep their files, labels and references, renumbered past this
// archive's own; labels missing on either side are generated when the merge is stripped.
#include "edit/Append.h"

#include <gtest/gtest.h>

#include <sstream>

#include "EditFixtures.h"
#include "edit/Strip.h"
#include "support/TestNames.h"

namespace {

using Strings = std::vector<std::string>;
using Slots = std::array<uint16_t, 4>;

// Builds small archives in memory, reads them back, merges them with Append and checks the
// records, file objects and labels that result. A merge starts from an empty or a freshly read
// SDAT, and each appended archive has its numbers shifted by what is already there. Append marks
// the labels of a merge with a SYMB as pending; Strip then generates the missing ones, removes
// duplicates and clears the mark, so the tests strip before they write. An archive passed as a
// constant or a plain variable is copied, while one passed with std::move hands over its file
// objects.
std::string numbered(const std::string& prefix, int number) {
    std::string label = prefix;
    label += std::to_string(number);
    return label;
}

// One sequence on one bank of one wave archive, and one player.
SdatBuilder smallArchive(const std::string& prefix, uint8_t note, bool symb = true) {
    SdatBuilder builder;
    // Without a SYMB the labels given below do not reach the built file, and the archive is read
    // back unlabelled.
    builder.layout.symb = symb;
    builder.AddWaveArchive(prefix + "_WAVE", oneWaveArchive(note));
    // The bank uses wave archive 0 and leaves its other three places empty. Two such banks hold
    // the same data, and differ after a merge only through the wave archives they name.
    builder.AddBank(prefix + "_BANK", oneWaveBank(0), {0, kNone, kNone, kNone});
    builder.AddPlayer(prefix + "_PLAYER");
    builder.AddSequence(prefix + "_SEQ", noteSequence(note));
    return builder;
}

TEST(Append, IntoAnEmptyArchiveCopiesWithUnchangedNumbers) {
    SdatBuilder builder = smallArchive("X", 60);
    // The trailing numbers are bank 0, volume 100 and player 0.
    builder.AddSequence("X_SEQ2", noteSequence(61), 0, 100, 0);
    SDAT other = readSdat(builder.Build(), "x.sdat");
    SDAT merged;

    EXPECT_EQ(&Append(merged, other), &merged);

    EXPECT_EQ(merged.sdatCount, 1);
    // The mark is set although both sequences already have labels, since it is Strip that settles
    // the labels of a merge.
    EXPECT_TRUE(merged.labelsPending);
    EXPECT_EQ(merged.symbOffset, 0x40u);
    const auto& seqs = merged.infoSection.SEQrecord;
    ASSERT_EQ(seqs.entries.size(), 2u);
    // The empty archive has no files or banks to shift by, so file IDs and bank numbers must come
    // through unchanged.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(seqs.entries[i].fileID, other.infoSection.SEQrecord.entries[i].fileID);
        EXPECT_EQ(seqs.entries[i].bank, 0);
        EXPECT_EQ(seqs.entries[i].sdatName, "x.sdat");
    }
    EXPECT_EQ(seqs.entries[1].volume, 100);
    EXPECT_EQ(merged.symbSection.SEQrecord.entries, (Strings{"X_SEQ", "X_SEQ2"}));
    EXPECT_EQ(merged.fatSection.count, other.fatSection.count);

    // The file objects are copies, linked from the merged entries; the other archive keeps its
    // own.
    ASSERT_EQ(merged.SSEQs.size(), 2u);
    EXPECT_EQ(seqs.entries[1].sseq, merged.SSEQs[1].get());
    // Different addresses with equal data show a real copy, so the merged archive does not depend
    // on the lifetime of the other one.
    EXPECT_NE(merged.SSEQs[1].get(), other.SSEQs[1].get());
    EXPECT_EQ(merged.SSEQs[1]->data, other.SSEQs[1]->data);
    EXPECT_EQ(merged.infoSection.BANKrecord.entries[0].sbnk, merged.SBNKs[0].get());
    EXPECT_EQ(merged.infoSection.WAVEARCrecord.entries[0].swar, merged.SWARs[0].get());
    EXPECT_EQ(other.SSEQs.size(), 2u);
    EXPECT_EQ(other.infoSection.SEQrecord.entries[0].sseq, other.SSEQs[0].get());
}

TEST(Append, RenumbersFileIDsAndReferencesPastThisArchive) {
    SdatBuilder first;
    for (int i = 0; i < 5; ++i)
        first.AddWaveArchive(numbered("W", i), oneWaveArchive(static_cast<uint8_t>(i)));
    first.AddBank("B0", oneWaveBank(0), {0, kNone, kNone, kNone});
    first.AddBank("B1", oneWaveBank(1), {1, kNone, kNone, kNone});
    // With 255 players in place, a player number of 2 from the second archive becomes 257, which
    // no longer fits in 8 bits.
    for (int i = 0; i < 255; ++i)
        first.AddPlayer(numbered("P", i));
    first.AddSequence("S0", noteSequence(60));
    first.AddAbsentSequence();

    SdatBuilder second;
    for (int i = 0; i < 4; ++i)
        second.AddWaveArchive(numbered("V", i), oneWaveArchive(static_cast<uint8_t>(i)));
    // Places 0 and 3 are used, with a gap between them, to show that kNone is not shifted along
    // with the real numbers.
    second.AddBank("C0", oneWaveBank(0), {0, kNone, 3, kNone});
    second.AddPlayer("Q0");
    second.AddAbsentSequence();
    // This sequence uses bank 0 and player 2. The player number is past the one player of its
    // archive, and is shifted all the same.
    second.AddSequence("T1", noteSequence(61), 0, 127, 2);

    SDAT merged = readSdat(first.Build(), "first");
    SDAT other = readSdat(second.Build(), "second");
    // Both numbers are taken before the merge, because Append extends the FAT of the first
    // archive.
    const uint16_t firstFiles = static_cast<uint16_t>(merged.fatSection.records.size());
    const uint16_t otherFileID = other.infoSection.SEQrecord.entries[1].fileID;
    Append(merged, other);

    const INFOSection& info = merged.infoSection;
    ASSERT_EQ(info.SEQrecord.entries.size(), 4u);
    // The other archive's absent first sequence stays absent at its shifted position.
    EXPECT_FALSE(info.SEQrecord.IsPresent(2));
    EXPECT_TRUE(info.SEQrecord.IsPresent(3));
    const INFOEntrySEQ& appended = info.SEQrecord.entries[3];
    EXPECT_EQ(appended.fileID, firstFiles + otherFileID);
    // Bank 0 of the second archive follows the two banks of the first, so it is now 2.
    EXPECT_EQ(appended.bank, 2);
    EXPECT_EQ(appended.player, 1);  // 255 + 2, wrapped at 8 bits
    EXPECT_EQ(appended.sdatName, "second");
    // Absent sequences have a record but no file object. The four records therefore give two
    // objects, and the object at position 1 has entry number 3.
    ASSERT_EQ(merged.SSEQs.size(), 2u);
    EXPECT_EQ(merged.SSEQs[1]->entryNumber, 3);
    EXPECT_EQ(appended.sseq, merged.SSEQs[1].get());

    ASSERT_EQ(info.BANKrecord.entries.size(), 3u);
    // The first archive has five wave archives, so 0 becomes 5 and 3 becomes 8.
    EXPECT_EQ(info.BANKrecord.entries[2].waveArcs, (Slots{5, kNone, 8, kNone}));
    EXPECT_EQ(merged.SBNKs[2]->entryNumber, 2);
    ASSERT_EQ(info.WAVEARCrecord.entries.size(), 9u);
    EXPECT_EQ(info.WAVEARCrecord.entries[8].fileID,
              firstFiles + other.infoSection.WAVEARCrecord.entries[3].fileID);
    EXPECT_EQ(merged.SWARs[8]->entryNumber, 8);
    EXPECT_EQ(info.PLAYERrecord.entries.size(), 256u);
    EXPECT_EQ(merged.fatSection.count, firstFiles + other.fatSection.records.size());
    EXPECT_EQ(merged.fatSection.records.size(), merged.fatSection.count);
    EXPECT_EQ(merged.sdatCount, 1);  // the first archive was read with a count of 0
}

// Not even sdatCount and labelsPending change, though appending another labelled archive would
// alter both.
TEST(Append, ToItselfDoesNothing) {
    SDAT sdat = readSdat(smallArchive("X", 60).Build());
    Append(sdat, sdat);
    EXPECT_EQ(sdat.infoSection.SEQrecord.entries.size(), 1u);
    EXPECT_EQ(sdat.SSEQs.size(), 1u);
    EXPECT_EQ(sdat.sdatCount, 0);
    EXPECT_FALSE(sdat.labelsPending);
}

// Archives whose records share files, lack labels or have gaps: merged by moving or by copying,
// the stripped result is written byte for byte alike.
SdatBuilder sharingArchive(const std::string& prefix, uint8_t note, bool symb) {
    // The result has four sequence records, the second sharing the file of the first and the third
    // absent, so record positions and file numbers drift apart.
    SdatBuilder builder = smallArchive(prefix, note, symb);
    builder.AddSequenceSharingFile(prefix + "_SHARED", 0, 0, 90);
    builder.AddAbsentSequence();
    builder.AddSequence(prefix + "_OTHER", noteSequence(static_cast<uint8_t>(note + 1)));
    // This record is pointed at the file of the first wave archive below, so that two records
    // share one file.
    builder.AddWaveArchive(prefix + "_WAVE2", oneWaveArchive(note));
    // The FAT lists the two sequence files, the two bank files, then the wave archives.
    builder.WaveArchiveAt(1).fileID = 4;
    builder.AddBank(prefix + "_BANK2", oneWaveBank(0), {1, 0, kNone, kNone});
    // Gives the second bank a sequence that uses it, and through that bank the second wave
    // archive.
    builder.SequenceAt(3).bank = 1;
    return builder;
}

// Strips the given archive itself before writing it, so the caller's object is changed. The report
// is thrown away; only the bytes are compared.
std::vector<uint8_t> strippedBytes(SDAT& merged) {
    std::ostringstream report;
    Strip(merged, {}, {.reportStripping = true}, report);
    std::vector<uint8_t> bytes;
    PseudoWrite out(&bytes);
    merged.Write(out);
    return bytes;
}

TEST(Append, MovingADroppedArchiveWritesWhatCopyingWrites) {
    // One archive has a SYMB and the other has none in both rounds, so missing labels are
    // generated once for the first and once for the second.
    for (bool symb : {true, false}) {
        SCOPED_TRACE(symb ? "with SYMB" : "without SYMB");
        // Each archive is built once and read separately for the two merges, so both start from
        // equal contents in distinct objects.
        const std::vector<uint8_t> first = sharingArchive("A", 60, symb).Build();
        const std::vector<uint8_t> second = sharingArchive("B", 70, !symb).Build();

        SDAT copied;
        Append(copied, readSdat(first, "a.sdat"));
        const SDAT secondCopy = readSdat(second, "b.sdat");
        // Being constant, secondCopy cannot give up its objects, so this append has to copy. It
        // also stays whole for the record counts taken from it below.
        Append(copied, secondCopy);

        SDAT moved;
        SDAT firstMove = readSdat(first, "a.sdat");
        SDAT secondMove = readSdat(second, "b.sdat");
        // The addresses are noted before the move, after which secondMove no longer owns the
        // objects.
        std::vector<const SSEQ*> sequences;
        for (const auto& sequence : secondMove.SSEQs)
            sequences.push_back(sequence.get());
        const SWAR* sharedWaves = secondMove.SWARs.front().get();
        Append(moved, std::move(firstMove));
        Append(moved, std::move(secondMove));

        // The objects changed owner: the merged archive holds the very ones read, renumbered.
        const size_t firstSequences = moved.SSEQs.size() - sequences.size();
        for (size_t i = 0; i < sequences.size(); ++i)
            EXPECT_EQ(moved.SSEQs[firstSequences + i].get(), sequences[i]);
        // Each archive brings four sequence records, absent one included, so the second begins at
        // 8 - 4 = 4, and its first object must carry that number.
        const size_t seqStart = moved.infoSection.SEQrecord.entries.size() -
                                secondCopy.infoSection.SEQrecord.entries.size();
        EXPECT_EQ(moved.infoSection.SEQrecord.entries[seqStart].sseq->entryNumber, seqStart);
        // The last two wave archive records come from the second archive, and both must still lead
        // to their one shared object.
        const size_t waveStart = moved.infoSection.WAVEARCrecord.entries.size() - 2;
        EXPECT_EQ(moved.infoSection.WAVEARCrecord.entries[waveStart].swar, sharedWaves);
        EXPECT_EQ(moved.infoSection.WAVEARCrecord.entries[waveStart + 1].swar, sharedWaves);
        EXPECT_EQ(moved.sdatCount, copied.sdatCount);

        // This comes last because stripping changes both archives, while the checks above need the
        // records as merged.
        EXPECT_EQ(strippedBytes(moved), strippedBytes(copied));
    }
}

TEST(Append, CopyingGivesASharedObjectOneCopy) {
    SDAT other = readSdat(sharingArchive("A", 60, true).Build());
    // The reader has to link both records to one object first, or the single copy expected below
    // would prove nothing.
    ASSERT_EQ(other.infoSection.WAVEARCrecord.entries[0].swar,
              other.infoSection.WAVEARCrecord.entries[1].swar);
    SDAT merged;
    Append(merged, other);
    const auto& waveArcs = merged.infoSection.WAVEARCrecord.entries;
    ASSERT_EQ(merged.SWARs.size(), 1u);
    EXPECT_EQ(waveArcs[0].swar, merged.SWARs[0].get());
    EXPECT_EQ(waveArcs[1].swar, merged.SWARs[0].get());
    // The shared object must be a copy, not a link back into the other archive.
    EXPECT_NE(waveArcs[0].swar, other.SWARs[0].get());
}

struct LabelCase {
    const char* description;
    bool firstSymb;
    bool secondSymb;
    Strings sequenceLabels;  // after merging and stripping; empty when there is no SYMB
    // Both banks remain although their data is equal, because their wave archives were built from
    // different notes.
    Strings bankLabels;
    // The two players are duplicates, so one label is left. It belongs to the first archive even
    // when it had to be generated: PLAYER00 stays rather than B_PLAYER.
    Strings playerLabels;
};

class AppendLabels : public testing::TestWithParam<LabelCase> {};

// A generated label is the file type followed by the file ID in four digits, such as SBNK0003 for
// the second bank. A player gets two digits, as in PLAYER00.
TEST_P(AppendLabels, AreMergedAndMissingOnesGeneratedByStripping) {
    const LabelCase& c = GetParam();
    SDAT merged;
    Append(merged, readSdat(smallArchive("A", 60, c.firstSymb).Build(), "a.sdat"));
    Append(merged, readSdat(smallArchive("B", 61, c.secondSymb).Build(), "b.sdat"));
    // One labelled archive is enough to give the merge a SYMB.
    const bool symb = c.firstSymb || c.secondSymb;
    EXPECT_EQ(merged.labelsPending, symb) << c.description;
    EXPECT_EQ(merged.symbOffset, symb ? 0x40u : 0u) << c.description;
    EXPECT_EQ(merged.sdatCount, 2) << c.description;

    std::ostringstream report;
    Strip(merged, {}, {}, report);
    EXPECT_FALSE(merged.labelsPending);
    // The labels are checked on an archive that was written and read again, so they must have
    // reached the file and not just the object in memory.
    SDAT written = writeAndReread(merged);
    EXPECT_EQ(written.sdatCount, 2) << c.description;
    EXPECT_EQ(written.symbOffset != 0, symb) << c.description;
    EXPECT_EQ(written.symbSection.SEQrecord.entries, c.sequenceLabels) << c.description;
    EXPECT_EQ(written.symbSection.BANKrecord.entries, c.bankLabels) << c.description;
    EXPECT_EQ(written.symbSection.PLAYERrecord.entries, c.playerLabels) << c.description;
    // Without a SYMB the expected lists are empty, so there would be nothing to index.
    if (symb) {
        ASSERT_EQ(merged.SSEQs.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(merged.SSEQs[i]->origFilename, c.sequenceLabels[i]) << c.description;
    }
}

// File IDs after stripping: sequences 0 and 1, banks 2 and 3, wave archives 4 and 5.
INSTANTIATE_TEST_SUITE_P(Cases, AppendLabels,
                         testing::Values(LabelCase{"both labelled",
                                                   true,
                                                   true,
                                                   {"A_SEQ", "B_SEQ"},
                                                   {"A_BANK", "B_BANK"},
                                                   {"A_PLAYER"}},
                                         LabelCase{"only the second labelled",
                                                   false,
                                                   true,
                                                   {"SSEQ0000", "B_SEQ"},
                                                   {"SBNK0002", "B_BANK"},
                                                   {"PLAYER00"}},
                                         LabelCase{"only the first labelled",
                                                   true,
                                                   false,
                                                   {"A_SEQ", "SSEQ0001"},
                                                   {"A_BANK", "SBNK0003"},
                                                   {"A_PLAYER"}},
                                         LabelCase{"neither labelled", false, false, {}, {}, {}}),
                         NameFromDescription());

TEST(Append, StrippedMergeNamesDisplayNamesAfterTheNewNumbers) {
    SDAT merged;
    SdatBuilder first = smallArchive("A", 60, false);
    // The extra sequence moves B_SEQ to number 2. Its own label is lost, since this archive is
    // built without a SYMB.
    first.AddSequence("UNUSED", noteSequence(70));
    Append(merged, readSdat(first.Build(), "a.sdat"));
    Append(merged, readSdat(smallArchive("B", 61).Build(), "b.sdat"));
    std::ostringstream report;
    Strip(merged, {}, {}, report);

    ASSERT_EQ(merged.SSEQs.size(), 3u);
    EXPECT_EQ(merged.SSEQs[2]->origFilename, "B_SEQ");
    // The display name starts with the number in the merged archive; in its own archive this
    // sequence was number 0.
    EXPECT_EQ(merged.SSEQs[2]->filename, "0002 - B_SEQ");
    EXPECT_EQ(merged.SSEQs[1]->origFilename, "SSEQ0001");
}

// Both archives are built from the same arguments, so the names given to readSdat are all that
// tells them apart in the report.
TEST(Append, MergedDuplicatesAreReportedWithTheirSdatNames) {
    SDAT merged;
    Append(merged, readSdat(smallArchive("A", 60).Build(), "a.sdat"));
    Append(merged, readSdat(smallArchive("A", 60).Build(), "b.sdat"));
    std::ostringstream report;
    Strip(merged, {}, {.reportStripping = true}, report);
    // Each line names the kept record, then the removed one. The second bank and sequence refer to
    // wave archive 1 and bank 1 after the merge, yet count as duplicates, because what they refer
    // to is a duplicate as well.
    EXPECT_EQ(report.str(),
              "The following SSEQ had duplicates, the duplicates will be removed:\n"
              "  a.sdat/A_SEQ: b.sdat/A_SEQ\n\n"
              "The following SBNK had duplicates, the duplicates will be removed:\n"
              "  a.sdat/A_BANK: b.sdat/A_BANK\n\n"
              "The following SWAR had duplicates, the duplicates will be removed:\n"
              "  a.sdat/A_WAVE: b.sdat/A_WAVE\n\n"
              "The following PLAYER had duplicates, the duplicates will be removed:\n"
              "  a.sdat/A_PLAYER: b.sdat/A_PLAYER\n\n");
    EXPECT_EQ(merged.infoSection.SEQrecord.entries.size(), 1u);
}

}  // namespace
