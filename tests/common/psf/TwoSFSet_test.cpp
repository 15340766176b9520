// 2SF set reading: classifying minis, libraries and standalone files, the SDAT inside a ROM
// image, the extraction of one sequence, and the merged SDAT rebuilt from a set's minis.
#include "psf/TwoSFSet.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/edit/EditFixtures.h"
#include "edit/Append.h"
#include "edit/Strip.h"
#include "support/Expect.h"
#include "support/PsfBuilder.h"
#include "support/TestFiles.h"
#include "support/TwoSFBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sequences 0 to 2 over two banks and three wave archives; sequence 1 uses player 3, which is
// not below the player count of 2; sequence 3 is absent.
Bytes librarySdat(bool symb = true) {
    SdatBuilder sdat;
    sdat.layout.symb = symb;
    sdat.AddWaveArchive("WAVE_A", oneWaveArchive(1));
    sdat.AddWaveArchive("WAVE_B", oneWaveArchive(2));
    sdat.AddWaveArchive("WAVE_C", oneWaveArchive(3));
    // The four slots hold wave archive numbers, with kNone for an empty slot. Bank 0 draws on
    // archives 0 and 2 and bank 1 on archive 1 alone, so taking out one sequence leaves some
    // archive behind and makes the remaining numbers move.
    sdat.AddBank("BANK_A", oneWaveBank(0), {0, kNone, 2, kNone});
    sdat.AddBank("BANK_B", oneWaveBank(0), {1, kNone, kNone, kNone});
    sdat.AddSequence("SEQ_A", noteSequence(60), 0, 100, 0);
    sdat.AddSequence("SEQ_B", noteSequence(62), 1, 100, 3);
    sdat.AddSequence("SEQ_C", noteSequence(64), 0, 100, 1);
    sdat.AddAbsentSequence();
    sdat.AddPlayer("PLAYER_A", 1);
    sdat.AddPlayer("PLAYER_B", 2);
    return sdat.Build();
}

// An odd offset: the SDAT need not be aligned inside the image.
constexpr size_t kSdatOffset = 0x1235;

// The title fills the first 12 bytes of the image, which is where the reader checks which game it
// has. A standalone file needs a larger size than the default.
Bytes ysRom(const Bytes& sdat, size_t size = 0x4000) {
    return romImage("LEGACY OF YS", sdat, kSdatOffset, size);
}

// Serialises the whole SDAT, so that two of them can be compared byte for byte instead of field by
// field.
Bytes written(SDAT& sdat) {
    Bytes bytes;
    PseudoWrite out(&bytes);
    sdat.Write(out);
    return bytes;
}

// Each test gets a new directory and an empty state, while the Read calls within one test add to
// the same state, as reading a whole set does.
class TwoSFReading : public ::testing::Test {
  protected:
    // Returns the full path, which is the key a mini is recorded under. Libraries are keyed by the
    // bare file name instead, because that is what a "_lib" tag holds.
    std::string Put(const std::string& name, const Bytes& bytes) {
        std::string path = directory.File(name);
        writeFileBytes(path, bytes);
        return path;
    }
    // Errors from the reader pass straight through to the test.
    void Read(const std::string& path, bool verbose = false) {
        ReadTwoSFFile(path, state, verbose, out);
    }

    TempDirectory directory;
    TwoSFSetState state;
    std::ostringstream out;
};

TEST_F(TwoSFReading, MiniLibraryAndStandaloneAreToldApartByTheirTags) {
    std::string mini = Put("a.mini2sf", twoSFMini("ys.2sflib", 0x12, {{"title", "A"}}));
    std::string library = Put("ys.2sflib", twoSFLibrary(ysRom(librarySdat())));
    // A standalone file carries its sequence number at a fixed place far into its program section,
    // so the image is stretched to kTwoSFStandaloneOffset bytes to reach it.
    std::string standalone =
        Put("solo.2sf",
            twoSFStandalone(ysRom(librarySdat(), kTwoSFStandaloneOffset), 2, {{"title", "Solo"}}));
    // Only this read is verbose, so the expected output has one "Processing" line although three
    // files are read.
    Read(mini, true);
    Read(library);
    Read(standalone);
    EXPECT_EQ(out.str(), "Processing " + mini + "\n");

    // Three files give two minis and two libraries, because the standalone file counts as both: it
    // holds a sequence number and also the image to play it from.
    ASSERT_EQ(state.minis.size(), 2u);
    EXPECT_EQ(state.minis.at(mini).sequenceNumber, 18);
    EXPECT_EQ(state.minis.at(mini).tags.Get("title"), "A");
    EXPECT_EQ(state.minis.at(standalone).sequenceNumber, 2);
    EXPECT_EQ(state.minis.at(standalone).tags.Get("title"), "Solo");
    // Both carry the SDAT found inside their image, under their file names.
    ASSERT_EQ(state.libraries.size(), 2u);
    for (const char* name : {"ys.2sflib", "solo.2sf"}) {
        const SDAT& sdat = state.libraries.at(name);
        // The empty fourth label is the absent sequence. It keeps its place, so the numbers stored
        // in minis still point at the right entries.
        EXPECT_EQ(sequenceLabels(sdat), (std::vector<std::string>{"SEQ_A", "SEQ_B", "SEQ_C", ""}))
            << name;
    }
    // Only a tagless library names the TRAX library.
    EXPECT_EQ(state.traxlibName, "ys.traxlib");
}

TEST_F(TwoSFReading, FirstTaglessLibraryNamesTheTraxLibraryUnlessGiven) {
    // Only the last extension is replaced: "b.first.2sflib" gives "b.first.traxlib", with the
    // inner dot kept.
    Read(Put("b.first.2sflib", twoSFLibrary(ysRom(librarySdat()))));
    Read(Put("c.2sflib", twoSFLibrary(ysRom(librarySdat()))));
    EXPECT_EQ(state.traxlibName, "b.first.traxlib");

    // A name set before reading wins over the one a tagless library would supply. The file is
    // still in the directory from the read above.
    TwoSFSetState given;
    given.traxlibName = "mine.traxlib";
    ReadTwoSFFile(directory.File("c.2sflib"), given, false, out);
    EXPECT_EQ(given.traxlibName, "mine.traxlib");
}

TEST_F(TwoSFReading, FilesThatCannotBeUsedAreRejectedAndNothingIsRecorded) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    Bytes shortTitle = ysRom(librarySdat());
    // Clears all 12 title bytes before writing the 5 of "YS DS", which leaves 7 zero bytes. The
    // expected message contains those 7 zeros too, as the title is reported at its full length and
    // not cut at the first zero.
    std::fill(shortTitle.begin(), shortTitle.begin() + 12, 0);
    std::copy_n("YS DS", 5, shortTitle.begin());
    // The cases fail at different stages: no program section, a wrong title, an image in which the
    // search for an SDAT runs off the end, a standalone too short for its number, and a wrong
    // version byte. In the short one, the 0x4000 byte image and 8 bytes in front of it make the
    // 16392 bytes named in the message.
    const std::vector<Case> cases = {
        {"empty.mini2sf", PsfBuilder().Version(0x24).Tags("_lib=ys.2sflib\n").Build(),
         "This 2SF had no program section!"},
        {"title.2sflib", twoSFLibrary(shortTitle),
         std::string("This tool only works on the Legacy of Ys ROM, but I got 'YS DS") +
             std::string(7, '\0') + "' instead."},
        {"nosdat.2sflib", twoSFLibrary(romImage("LEGACY OF YS", {}, 16, 0x100)), kPastEnd},
        {"short.2sf", twoSFFile(twoSFProgram(ysRom(librarySdat())), {{"title", "Short"}}),
         "This 2SF has tags but no \"_lib\", so it should carry its sequence number at offset "
         "0xD0FC8 of its program section, which is only 16392 bytes long."},
        {"trax.2sf", PsfBuilder().Version(0x25).Build(),
         "Version byte of 0x25 does not equal what we were looking for (0x24)."},
    };
    for (const Case& c : cases) {
        std::string path = Put(c.name, c.bytes);
        try {
            Read(path);
            // This does not end the test, so the remaining cases still run after one that fails to
            // throw.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(errorMessage(error), c.message) << c.name;
        }
    }
    // All cases share one state, so a single check after the loop shows that none of them left
    // anything behind. The two tagless libraries among them must not have set the TRAX library
    // name either.
    EXPECT_TRUE(state.minis.empty());
    EXPECT_TRUE(state.libraries.empty());
    EXPECT_EQ(state.traxlibName, "");
}

TEST(ExtractSequenceSDAT, BankSlotsRenumberInSlotOrder) {
    SdatBuilder builder;
    // Every archive is built from a different argument, so the comparison of file data below can
    // tell archive 7 from its neighbours.
    for (uint8_t i = 0; i < 8; ++i)
        builder.AddWaveArchive("WAVE_" + std::to_string(i), oneWaveArchive(i));
    builder.AddBank("BANK", oneWaveBank(0), {5, kNone, 7, kNone});
    builder.AddSequence("SEQ", noteSequence(60), 0, 100, 0);
    builder.AddPlayer("PLAYER");
    SDAT library = readSdat(builder.Build(), "ys.2sflib");

    SDAT extracted = ExtractSequenceSDAT(library, 0);
    const INFOSection& info = extracted.infoSection;
    ASSERT_EQ(info.BANKrecord.entries.size(), 1u);
    // Used slots are numbered from 0 in slot order and empty slots stay empty: 5 becomes 0 and 7
    // becomes 1.
    EXPECT_EQ(info.BANKrecord.entries[0].waveArcs, (std::array<uint16_t, 4>{0, kNone, 1, kNone}));
    EXPECT_EQ(waveArchiveLabels(extracted), (std::vector<std::string>{"WAVE_5", "WAVE_7"}));
    EXPECT_EQ(info.WAVEARCrecord.entries[1].fileData,
              library.infoSection.WAVEARCrecord.entries[7].fileData);
    // The extracted SDAT holds four files, one sequence, one bank and two archives, so the second
    // archive has the last file ID, 3.
    EXPECT_EQ(info.WAVEARCrecord.entries[1].fileID, 3);
    EXPECT_EQ(info.PLAYERrecord.entries.size(), 1u);
    EXPECT_EQ(extracted.fatSection.count, 4u);
    EXPECT_EQ(extracted.symbSection.SEQrecord.entries, (std::vector<std::string>{"SEQ"}));
    EXPECT_EQ(extracted.symbSection.PLAYERrecord.entries, (std::vector<std::string>{"PLAYER"}));
}

TEST(ExtractSequenceSDAT, PlayerBeyondTheCountAndMissingRecords) {
    SDAT library = readSdat(librarySdat(), "ys.2sflib");
    SDAT extracted = ExtractSequenceSDAT(library, 1);
    EXPECT_TRUE(extracted.infoSection.PLAYERrecord.entries.empty());
    // The library's player 3 is reset to 0. With no player records at all, 0 is still not below
    // the count, so the sequence still has no player.
    EXPECT_EQ(extracted.infoSection.SEQrecord.entries[0].player, 0);
    EXPECT_EQ(extracted.symbSection.PLAYERrecord.entries.size(), 0u);

    // Number 3 is inside the table but its entry is absent, and 40 is past the end of the table.
    // Both must give the same kind of error.
    expectError<std::runtime_error>([&] { ExtractSequenceSDAT(library, 3); },
                                    "Its SDAT holds no sequence 3.");
    expectError<std::runtime_error>([&] { ExtractSequenceSDAT(library, 40); },
                                    "Its SDAT holds no sequence 40.");
    // Reading accepts references that lead nowhere, and only extraction reports them. Sequence 0
    // finds its bank but not archive 4, while sequence 1 already fails at bank 2, as there is only
    // bank 0.
    SdatBuilder builder;
    builder.AddBank("BANK", oneWaveBank(0), {4, kNone, kNone, kNone});
    builder.AddSequence("SEQ", noteSequence(60), 0);
    builder.AddSequence("LOST", noteSequence(60), 2);
    SDAT broken = readSdat(builder.Build());
    expectError<std::runtime_error>([&] { ExtractSequenceSDAT(broken, 0); },
                                    "Bank 0 uses wave archive 4, which its SDAT does not hold.");
    expectError<std::runtime_error>([&] { ExtractSequenceSDAT(broken, 1); },
                                    "Sequence 1 uses bank 2, which its SDAT does not hold.");
}

// Appending each mini's own extracted SDAT, the plain way of rebuilding, then stripping.
SDAT appendedOneByOne(const TwoSFSetState& state) {
    SDAT merged;
    for (const auto& [path, mini] : state.minis) {
        // Every mini in the state must name a library that is present and a sequence it holds,
        // since a failure here is not caught as it is in BuildMergedSDAT.
        const SDAT& library = state.libraries.at(mini.tags.Get("_lib"));
        SDAT extracted = ExtractSequenceSDAT(library, mini.sequenceNumber);
        // An extracted SDAT has exactly one sequence, at entry 0. It is marked with the mini's
        // path before appending, so the merged SDAT still tells which mini each sequence came
        // from.
        extracted.infoSection.SEQrecord.entries[0].sdatName = path;
        Append(merged, extracted);
    }
    return merged;
}

// Builds in memory the state that reading a set would leave, so the merging tests need no files.
TwoSFSetState setOf(const std::vector<std::pair<std::string, uint16_t>>& minis, bool symb) {
    TwoSFSetState state;
    state.libraries.emplace("ys.2sflib", readSdat(librarySdat(symb), "dir/ys.2sflib"));
    // A second library with the same content: its records are copies of the first one's.
    state.libraries.emplace("ys2.2sflib", readSdat(librarySdat(symb), "dir/ys2.2sflib"));
    for (const auto& [path, number] : minis) {
        MiniEntry entry{path, number, {}};
        // A path with "two" anywhere in it belongs to the copy library, and every other path to
        // the first one.
        entry.tags["_lib"] = path.find("two") != std::string::npos ? "ys2.2sflib" : "ys.2sflib";
        state.minis.emplace(path, entry);
    }
    return state;
}

TEST(BuildMergedSDAT, StripsToWhatAppendingEveryMiniGives) {
    // Sequence 2 twice (a duplicate) and from the copy library, sequence 0 from both.
    const std::vector<std::pair<std::string, uint16_t>> minis = {{"dir/a.mini2sf", 2},
                                                                 {"dir/b.mini2sf", 0},
                                                                 {"dir/c.mini2sf", 2},
                                                                 {"dir/two_d.mini2sf", 0},
                                                                 {"dir/two_e.mini2sf", 2}};
    // Without a SYMB section there are no names, so the merge has to match records by their
    // content alone.
    for (bool symb : {true, false}) {
        TwoSFSetState state = setOf(minis, symb);
        std::ostringstream errors;
        BuildMergedSDAT(state, errors);
        EXPECT_EQ(errors.str(), "");
        // Counts the minis served, duplicates included, and not the sequences left after
        // stripping.
        EXPECT_EQ(state.rebuiltCount, 5u);
        // Uses the same state after the merge, so BuildMergedSDAT has to leave the minis and
        // libraries as they were.
        SDAT plain = appendedOneByOne(state);
        std::ostringstream report, plainReport;
        // Both results are stripped before comparing, because the two ways only have to agree once
        // duplicates and unused records are gone.
        Strip(state.merged, FilterList(), {}, report);
        Strip(plain, FilterList(), {}, plainReport);
        EXPECT_EQ(written(state.merged), written(plain)) << "symb " << symb;
        // The duplicates leave one sequence each, named after the first mini that plays it.
        std::vector<std::string> sources;
        for (const INFOEntrySEQ& entry : state.merged.infoSection.SEQrecord.entries)
            sources.push_back(entry.sdatName);
        // Minis c and e repeat sequence 2 of a, and d repeats sequence 0 of b. It makes no
        // difference that d and e come from the copy library.
        EXPECT_EQ(sources, (std::vector<std::string>{"dir/a.mini2sf", "dir/b.mini2sf"}));
    }
}

TEST(BuildMergedSDAT, MinisTheLibraryCannotServeAreReportedAndLeftOut) {
    TwoSFSetState state =
        setOf({{"dir/a.mini2sf", 0}, {"dir/b.mini2sf", 3}, {"dir/c.mini2sf", 9}}, true);
    // Library names are matched with their letter case, so this one is not found. The lookup comes
    // before extraction, which is why the missing sequence 9 is not mentioned in the error.
    state.minis.at("dir/c.mini2sf").tags["_lib"] = "YS.2SFLIB";
    std::ostringstream errors;
    BuildMergedSDAT(state, errors);
    EXPECT_EQ(errors.str(),
              "ERROR: dir/b.mini2sf: Its SDAT holds no sequence 3.\n"
              "ERROR: dir/c.mini2sf: its library YS.2SFLIB is not among the 2SF libraries read.\n");
    // A failed mini is reported and skipped without stopping the rest, and it adds to none of the
    // counts.
    EXPECT_EQ(state.rebuiltCount, 1u);
    EXPECT_EQ(state.merged.infoSection.SEQrecord.entries.size(), 1u);
    EXPECT_EQ(state.merged.sdatCount, 1u);
}

TEST(BuildMergedSDAT, ASequenceWithoutPlayerTakesNoOtherMinisPlayer) {
    // Sequence 1 names player 3 of two; the next mini's player must not become its own.
    TwoSFSetState state = setOf({{"dir/a.mini2sf", 1}, {"dir/b.mini2sf", 2}}, true);
    std::ostringstream errors;
    BuildMergedSDAT(state, errors);
    const auto& sequences = state.merged.infoSection.SEQrecord.entries;
    // Mini a brings no player, and mini b brings the library's player 1, which becomes entry 0
    // here. Had a's sequence kept the 0 that extraction gives it, it would now point at b's
    // player, so it gets 1, which is not below the count of 1.
    ASSERT_EQ(state.merged.infoSection.PLAYERrecord.entries.size(), 1u);
    EXPECT_EQ(sequences[0].player, 1);  // past the only player: none
    EXPECT_EQ(sequences[1].player, 0);
}

// The never-copied names and the excluded ones go in any letter case; the rest keep their order,
// letter case and multi-line values.
TEST(TwoSFTagsToCopy, DropTheNeverCopiedAndTheExcludedNamesInAnyCase) {
    TagList tags;
    tags["title"] = "Song";
    tags["_LIB"] = "ys.2sflib";
    tags["2SFby"] = "Ripper";
    tags["Comment"] = "one\ntwo";
    tags["Length"] = "1:00";
    tags["artist"] = "Someone";
    tags["FADE"] = "10";
    tags["year"] = "1989";
    struct Case {
        std::vector<std::string> excluded;
        std::vector<std::string> lines;
    };
    // With nothing excluded, "_LIB", "2SFby", "Length" and "FADE" still go. The last case shows
    // that an excluded name may be missing from the tags or be given twice without harm.
    const std::vector<Case> cases = {
        {{}, {"title=Song", "Comment=one", "Comment=two", "artist=Someone", "year=1989"}},
        {{"COMMENT", "Year"}, {"title=Song", "artist=Someone"}},
        {{"missing", "title", "title"},
         {"Comment=one", "Comment=two", "artist=Someone", "year=1989"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(twoSfTagsToCopy(tags, c.excluded).ToLines(), c.lines)
            << ::testing::PrintToString(c.excluded);
    }
    // The 2SF file's own list is left whole.
    EXPECT_EQ(tags.ToLines().size(), 9u);
}

}  // namespace
