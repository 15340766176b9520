// quilltags end to end: a 2SF set and a TRAX set laid out in temporary directories, the real
// program run on them, and the TRAX files read back: merged tags, renaming, single files that
// keep their SDAT, failures, and files left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "PosixCalls.h"
#include "psf/PSFFile.h"
#include "sdat/SDAT.h"
#include "support/DenyRemoval.h"
#include "support/FileSizeLimit.h"
#include "support/PsfBuilder.h"
#include "support/RomBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "support/TwoSFBuilder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;

Bytes noteSequence(uint8_t note) {
    return buildSSEQ({note, 100, 48, 0xFF});
}

// An archive whose sequences play the given notes, in order, on one empty bank.
Bytes archive(const std::vector<uint8_t>& notes) {
    SdatBuilder sdat;
    sdat.AddBank("BANK", buildSBNK({}));
    for (uint8_t note : notes)
        sdat.AddSequence("SEQ_" + std::to_string(note), noteSequence(note));
    return sdat.Build();
}

// A sequence selecting the given program (none: it plays program 0) before its note.
Bytes programSequence(std::optional<uint32_t> program, uint8_t note = 60) {
    SequenceBuilder sequence;
    if (program)
        sequence.Program(*program);
    return buildSSEQ(sequence.Note(note, 100, 48).End().Bytes());
}

// An archive of the given sequences on one bank of count instruments over one wave archive.
Bytes programArchive(const std::vector<std::pair<std::string, Bytes>>& sequences, size_t count) {
    SdatBuilder sdat;
    sdat.AddWaveArchive("WAVE", buildSWAR({WaveDescription::Make(0, {1, 2, 3, 4})}));
    std::vector<InstrumentDescription> instruments;
    for (size_t i = 0; i < count; ++i) {
        RegionBody body;
        body.noteNumber = static_cast<uint8_t>(40 + i);
        instruments.push_back(InstrumentDescription::Plain(1, body));
    }
    sdat.AddBank("BANK", buildSBNK(instruments), {0, kNone, kNone, kNone});
    sdat.AddPlayer("PLAYER");
    for (const auto& [label, sseq] : sequences)
        sdat.AddSequence(label, sseq);
    return sdat.Build();
}

Bytes traxFile(const Bytes& reserved, const Bytes& program, const std::string& tags) {
    PsfBuilder file;
    file.Reserved(reserved);
    if (!program.empty())
        file.CompressedProgram(program);
    if (!tags.empty())
        file.Tags(tags);
    return file.Build();
}

Bytes traxMini(uint8_t number, const std::string& library, const std::string& more = "") {
    return traxFile({number, 0, 0, 0}, {},
                    "_lib=" + library + "\ntraxby=Quill Rom\nlength=0:30\nfade=10\n" + more);
}

Lines tagsOf(const std::string& path) {
    PSFFile file(path);
    return file.ReadTags(PSFFile::TRAXVersion).ToLines();
}

Lines sortedLines(const std::string& text) {
    Lines lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

Lines namesIn(const fs::path& directory) {
    Lines names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Quilltags : public ::testing::Test {
  protected:
    Quilltags() : twoSf(directory.File("2sf")), trax(directory.File("trax")) {
        fs::create_directory(twoSf);
        fs::create_directory(trax);
        // The 2SF rip of the game plays notes 60, 62 and 64.
        PutTwoSF("ys.2sflib",
                 twoSFLibrary(romImage("LEGACY OF YS", archive({60, 62, 64}), 0x777, 0x2000)));
        PutTwoSF("01 Loop.mini2sf", twoSFMini("ys.2sflib", 0,
                                              {{"title", "Loop"},
                                               {"artist", "Someone"},
                                               {"2sfby", "Ripper"},
                                               {"length", "9:00"},
                                               {"fade", "1"},
                                               {"TRAXBY", "copied"}}));
        PutTwoSF("02 Once.mini2sf", twoSFMini("ys.2sflib", 1, {{"title", "Once"}}));
        // Its library is not there: it matches nothing.
        PutTwoSF("03 Lost.mini2sf", twoSFMini("gone.2sflib", 2, {{"title", "Lost"}}));
    }
    void PutTwoSF(const std::string& name, const Bytes& bytes) {
        writeFileBytes(twoSf + "/" + name, bytes);
    }
    std::string PutTrax(const std::string& name, const Bytes& bytes) {
        writeFileBytes(trax + "/" + name, bytes);
        return trax + "/" + name;
    }
    // The TRAX rip of the game: notes 60, 64 and 62, so its record numbers differ.
    void PutTraxSet() {
        PutTrax("game.traxlib", traxFile({}, archive({60, 64, 62}), ""));
        PutTrax("a.minitrax", traxMini(0, "game.traxlib", "title=old\n"));
        PutTrax("b.minitrax", traxMini(2, "game.traxlib"));
        PutTrax("c.minitrax", traxMini(1, "game.traxlib"));
    }
    ProgramRun Run(std::vector<std::string> options) const {
        options.push_back(twoSf);
        options.push_back(trax);
        return runProgram("quilltags", options);
    }
    std::string At(const std::string& name) const { return trax + "/" + name; }

    TempDirectory directory;
    const std::string twoSf;
    const std::string trax;
};

TEST_F(Quilltags, MatchingMinisTakeThe2SFTagsInPlace) {
    PutTraxSet();
    Bytes library = readFileBytes(At("game.traxlib"));
    Bytes unmatched = readFileBytes(At("c.minitrax"));
    ProgramRun result = Run({"-v", "-x", "ARTIST"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Copying tags from " + twoSf + "/01 Loop.mini2sf\n  to " +
                              At("a.minitrax") + "\nCopying tags from " + twoSf +
                              "/02 Once.mini2sf\n  to " + At("b.minitrax") + "\n");
    // Own tags keep their order and case; shared names take the 2SF value; length and fade stay.
    EXPECT_EQ(tagsOf(At("a.minitrax")), (Lines{"_lib=game.traxlib", "traxby=copied", "length=0:30",
                                               "fade=10", "title=Loop"}));
    EXPECT_EQ(tagsOf(At("b.minitrax")), (Lines{"_lib=game.traxlib", "traxby=Quill Rom",
                                               "length=0:30", "fade=10", "title=Once"}));
    PSFFile mini(At("b.minitrax"));
    EXPECT_EQ(mini.ReadReserved(PSFFile::TRAXVersion), (Bytes{2, 0, 0, 0}));
    EXPECT_TRUE(mini.ReadProgram(ProgramLayout::TRAX).empty());
    // Note 64 is played only by the mini whose library is missing.
    EXPECT_EQ(readFileBytes(At("c.minitrax")), unmatched);
    EXPECT_EQ(readFileBytes(At("game.traxlib")), library);
}

// Words the parse passes over are told on standard error; the run and its output stay the same.
TEST_F(Quilltags, WordsPassedOverAreWarnedOfOnStandardErrorOnly) {
    PutTraxSet();
    ProgramRun plain = Run({"-v"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    const Lines names = namesIn(trax);

    ProgramRun unknown = Run({"--bogus", "-v"});
    EXPECT_EQ(unknown.exitStatus, 0);
    EXPECT_EQ(unknown.err, "Warning: unknown option --bogus ignored\n");
    EXPECT_EQ(unknown.out, plain.out);

    // -r after the directories renames nothing.
    ProgramRun after = runProgram("quilltags", {"-v", twoSf, trax, "-r"});
    EXPECT_EQ(after.exitStatus, 0);
    EXPECT_EQ(after.err, "Warning: -r after the file name is ignored; options go first\n");
    EXPECT_EQ(after.out, plain.out);
    EXPECT_EQ(namesIn(trax), names);
}

TEST_F(Quilltags, RenameGivesDuplicatesNumberedNames) {
    PutTraxSet();
    // Two more minis playing note 60, one of them already carrying the target name.
    PutTrax("01 Loop.minitrax", traxMini(0, "game.traxlib", "note=own\n"));
    PutTrax("d.minitrax", traxMini(0, "game.traxlib"));
    ProgramRun result = Run({"--rename"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // In path order: "01 Loop" stands at its own name and keeps it; a and d take the next free
    // numbers.
    EXPECT_EQ(namesIn(trax), (Lines{"01 Loop.minitrax", "01 Loop_Duplicate1.minitrax",
                                    "01 Loop_Duplicate2.minitrax", "02 Once.minitrax", "c.minitrax",
                                    "game.traxlib"}));
    EXPECT_EQ(tagsOf(At("01 Loop.minitrax")),
              (Lines{"_lib=game.traxlib", "traxby=copied", "length=0:30", "fade=10", "note=own",
                     "title=Loop", "artist=Someone"}));
    EXPECT_EQ(tagsOf(At("01 Loop_Duplicate2.minitrax")),
              (Lines{"_lib=game.traxlib", "traxby=copied", "length=0:30", "fade=10", "title=Loop",
                     "artist=Someone"}));
}

// Every file the first run renames then stands at its own name: later runs rename nothing and
// write the very same bytes.
TEST_F(Quilltags, RepeatedRenameChangesNoName) {
    PutTrax("game.traxlib", traxFile({}, archive({60, 64, 62}), ""));
    // 00 wants "02 Once", which 02 Once.minitrax holds until it moves to "01 Loop" itself; d
    // wants "01 Loop" too; c plays what no 2SF mini plays; the single file wants "02 Once".
    PutTrax("00.minitrax", traxMini(2, "game.traxlib"));
    PutTrax("02 Once.minitrax", traxMini(0, "game.traxlib"));
    PutTrax("c.minitrax", traxMini(1, "game.traxlib"));
    PutTrax("d.minitrax", traxMini(0, "game.traxlib"));
    PutTrax("single.trax", traxFile({0, 0, 0, 0}, archive({62}), "traxby=Quill Arc\n"));
    auto filesOfSet = [&] {
        std::map<std::string, Bytes> files;
        for (const std::string& name : namesIn(trax))
            files[name] = readFileBytes(At(name));
        return files;
    };
    ProgramRun first = Run({"-r"});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(namesIn(trax),
              (Lines{"01 Loop.minitrax", "01 Loop_Duplicate1.minitrax", "02 Once.trax",
                     "02 Once_Duplicate1.minitrax", "c.minitrax", "game.traxlib"}));
    const std::map<std::string, Bytes> renamed = filesOfSet();
    for (int again = 2; again <= 3; ++again) {
        ProgramRun rerun = Run({"-r", "-v"});
        ASSERT_EQ(rerun.exitStatus, 0) << again << ": " << rerun.err;
        EXPECT_EQ(rerun.err, "") << again;
        EXPECT_EQ(filesOfSet(), renamed) << again;
        EXPECT_NE(
            rerun.out.find("/02 Once.mini2sf\n  to " + At("02 Once_Duplicate1.minitrax") + "\n"),
            std::string::npos)
            << again << ": " << rerun.out;
    }
}

TEST_F(Quilltags, RenameThatCannotRemoveTheOldNameIsAnError) {
    PutTraxSet();
    const Bytes oldB = readFileBytes(At("b.minitrax"));
    // Every removal fails, root or not; writing a file removes nothing, so only the old name's
    // removal fails.
    ProgramRun result = runProgramPrepared("quilltags", {"-r", twoSf, trax}, denyFileRemoval);
    if (result.exitStatus == kNotPrepared)
        GTEST_SKIP() << "this system cannot deny a program the removal of files";
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Error: Cannot remove " + At("a.minitrax") +
                              " after writing its tags to " + At("01 Loop.minitrax") +
                              ": Operation not permitted\n");
    // a's tags stand under the new name; the run went no further.
    EXPECT_EQ(namesIn(trax), (Lines{"01 Loop.minitrax", "a.minitrax", "b.minitrax", "c.minitrax",
                                    "game.traxlib"}));
    EXPECT_EQ(tagsOf(At("01 Loop.minitrax")).back(), "artist=Someone");
    EXPECT_EQ(readFileBytes(At("b.minitrax")), oldB);
}

TEST_F(Quilltags, SingleFileKeepsItsSdatByteForByte) {
    // A single file written by another tool: reserved area of 8 bytes, a gap before its tags.
    Bytes sdat = archive({62});
    PsfBuilder single;
    single.Reserved({0, 0, 0, 0, 9, 9, 9, 9})
        .CompressedProgram(sdat)
        .Gap({0, 0})
        .Tags("traxby=Quill Arc\n");
    Bytes before = single.Build();
    const size_t programEnd = 16 + 8 + (before[8] | before[9] << 8);
    PutTrax("Theme.trax", before);

    ASSERT_EQ(Run({}).exitStatus, 0);
    Bytes after = readFileBytes(At("Theme.trax"));
    ASSERT_GT(after.size(), programEnd);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + programEnd, after.begin()));
    EXPECT_EQ(std::string(after.begin() + programEnd, after.end()),
              "[TAG]traxby=Quill Arc\ntitle=Once\n");
    PSFFile reread(At("Theme.trax"));
    EXPECT_EQ(reread.ReadProgram(ProgramLayout::TRAX), sdat);

    ProgramRun renamed = Run({"-r"});
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.err;
    EXPECT_EQ(namesIn(trax), (Lines{"02 Once.trax"}));
    Bytes moved = readFileBytes(At("02 Once.trax"));
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + programEnd, moved.begin()));
}

TEST_F(Quilltags, EachMiniReadsTheLibraryItsLibTagNames) {
    // Two libraries whose record 0 plays different notes, and a single file of its own.
    PutTrax("first.traxlib", traxFile({}, archive({60, 70}), ""));
    PutTrax("second.traxlib", traxFile({}, archive({62, 71}), ""));
    PutTrax("single.trax", traxFile({0, 0, 0, 0}, archive({64}), "traxby=Quill Arc\n"));
    PutTrax("x.minitrax", traxMini(0, "first.traxlib"));
    PutTrax("y.minitrax", traxMini(0, "second.traxlib"));
    PutTrax("z.minitrax", traxMini(0, "missing.traxlib"));
    Bytes orphan = readFileBytes(At("z.minitrax"));
    PutTwoSF("04 Third.mini2sf", twoSFMini("ys.2sflib", 2, {{"title", "Third"}}));
    ASSERT_EQ(Run({}).exitStatus, 0);
    EXPECT_EQ(tagsOf(At("x.minitrax")).back(), "artist=Someone");
    EXPECT_EQ(tagsOf(At("y.minitrax")).back(), "title=Once");
    EXPECT_EQ(tagsOf(At("single.trax")), (Lines{"traxby=Quill Arc", "title=Third"}));
    EXPECT_EQ(readFileBytes(At("z.minitrax")), orphan);
}

TEST_F(Quilltags, FailedRenamedWriteKeepsTheOldFile) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
    PutTraxSet();
    // b's rewritten file outgrows the file-size limit, a's does not.
    PutTwoSF("02 Once.mini2sf",
             twoSFMini("ys.2sflib", 1, {{"title", "Once"}, {"comment", std::string(400, 'c')}}));
    Bytes oldB = readFileBytes(At("b.minitrax"));
    ProgramRun result;
    {
        FileSizeLimit limit(300, FileSizeLimit::Signal::Ignored);
        ASSERT_TRUE(limit.Active());
        result = Run({"-r"});
    }
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.rfind("Error: Cannot write " + At("02 Once.minitrax"), 0), 0u)
        << result.err;
    // a was done before; b is as it was.
    EXPECT_EQ(namesIn(trax),
              (Lines{"01 Loop.minitrax", "b.minitrax", "c.minitrax", "game.traxlib"}));
    EXPECT_EQ(readFileBytes(At("b.minitrax")), oldB);
}

TEST_F(Quilltags, RenameFitsNamesTooLongForADirectoryEntry) {
    PutTraxSet();
    // The longest 2SF name there can be: its TRAX name is a byte longer than an entry holds.
    const std::string longBase(247, 'x');
    PutTwoSF(longBase + ".mini2sf", twoSFMini("ys.2sflib", 2, {{"title", "Long"}}));
    PutTrax("d.minitrax", traxMini(1, "game.traxlib"));
    ProgramRun result = Run({"-r"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string fitted = std::string(246, 'x') + ".minitrax";
    const std::string duplicate = std::string(235, 'x') + "_Duplicate1.minitrax";
    EXPECT_EQ(namesIn(trax),
              (Lines{"01 Loop.minitrax", "02 Once.minitrax", "game.traxlib", duplicate, fitted}));
    for (const std::string& name : {fitted, duplicate})
        EXPECT_EQ(tagsOf(At(name)).back(), "title=Long");
}

TEST_F(Quilltags, RenameCountsWhateverStandsAtANameAsTaken) {
    SKIP_WITHOUT(Fifos, "FIFOs are POSIX-only");
    struct Case {
        std::string name;
        std::function<void(const std::string&)> make;
        fs::file_type type;
    };
    const std::vector<Case> cases = {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         fs::file_type::fifo},
        {"dangling link",
         [](const std::string& path) { fs::create_symlink("gone.minitrax", path); },
         fs::file_type::symlink},
        {"directory", [](const std::string& path) { fs::create_directory(path); },
         fs::file_type::directory},
    };
    for (const Case& c : cases) {
        fs::remove_all(trax);
        fs::create_directory(trax);
        PutTraxSet();
        c.make(At("01 Loop.minitrax"));
        ProgramRun result = Run({"-r"});
        EXPECT_EQ(result.exitStatus, 0) << c.name << ": " << result.err;
        EXPECT_EQ(namesIn(trax), (Lines{"01 Loop.minitrax", "01 Loop_Duplicate1.minitrax",
                                        "02 Once.minitrax", "c.minitrax", "game.traxlib"}))
            << c.name;
        EXPECT_EQ(fs::symlink_status(At("01 Loop.minitrax")).type(), c.type) << c.name;
        EXPECT_EQ(tagsOf(At("01 Loop_Duplicate1.minitrax")).back(), "artist=Someone") << c.name;
    }
}

TEST_F(Quilltags, PrunedQuillromSetTakesTheTagsOfSequencesEqualApartFromProgramChanges) {
    // The game's bank holds four instruments; its sequences play 0, 1 and 3, so quillrom keeps
    // three and SEQ_HIGH's program 3 becomes 2. SEQ_ODD differs in a note as well.
    const Bytes game = programArchive({{"SEQ_PLAIN", programSequence(std::nullopt, 60)},
                                       {"SEQ_LOW", programSequence(1, 62)},
                                       {"SEQ_HIGH", programSequence(3, 64)},
                                       {"SEQ_ODD", programSequence(3, 65)}},
                                      4);
    fs::remove_all(twoSf);
    fs::create_directory(twoSf);
    PutTwoSF("ys.2sflib", twoSFLibrary(romImage("LEGACY OF YS", game, 0x400, 0x2000)));
    PutTwoSF("01 Plain.mini2sf", twoSFMini("ys.2sflib", 0, {{"title", "Plain"}}));
    PutTwoSF("02 Low.mini2sf", twoSFMini("ys.2sflib", 1, {{"title", "Low"}}));
    PutTwoSF("03 High.mini2sf", twoSFMini("ys.2sflib", 2, {{"title", "High"}}));
    const Bytes changed = programArchive({{"SEQ_ODD", programSequence(3, 66)}}, 4);
    PutTwoSF("game.2sflib", twoSFLibrary(romImage("LEGACY OF YS", changed, 0x400, 0x2000)));
    PutTwoSF("04 Odd.mini2sf", twoSFMini("game.2sflib", 0, {{"title", "Odd"}}));

    RomBuilder rom;
    rom.Add(game, 3);
    const std::string romPath = directory.File("game.nds");
    writeFileBytes(romPath, rom.Build());
    ProgramRun ripped = runProgram("quillrom", {"-a", "-t", "0", romPath});
    ASSERT_EQ(ripped.exitStatus, 0) << ripped.err;
    const std::string set = directory.File("game_quillrom");
    PSFFile library(set + "/game.traxlib");
    PseudoReadFile program(library.ReadProgram(ProgramLayout::TRAX), "game.traxlib");
    SDAT pruned;
    pruned.Read("game.traxlib", program, true);
    ASSERT_EQ(pruned.infoSection.BANKrecord.entries[0].sbnk->instruments.size(), 3u);

    ProgramRun result = runProgram("quilltags", {"-v", twoSf, set});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Copying tags from " + twoSf + "/01 Plain.mini2sf\n  to " + set +
                              "/0000 - SEQ_PLAIN.minitrax\nCopying tags from " + twoSf +
                              "/02 Low.mini2sf\n  to " + set +
                              "/0001 - SEQ_LOW.minitrax\nCopying tags from " + twoSf +
                              "/03 High.mini2sf\n  to " + set + "/0002 - SEQ_HIGH.minitrax\n");
    EXPECT_EQ(
        tagsOf(set + "/0002 - SEQ_HIGH.minitrax"),
        (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_HIGH", "title=High"}));
    EXPECT_EQ(tagsOf(set + "/0003 - SEQ_ODD.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_ODD"}));
}

TEST_F(Quilltags, ExactMatchesComeFirstAndAmbiguousProgramMatchesAreShown) {
    // Every 2SF sequence plays note 60; they differ in their programs only.
    fs::remove_all(twoSf);
    fs::create_directory(twoSf);
    const Bytes rip = programArchive({{"SEQ_FIVE", programSequence(5)},
                                      {"SEQ_SIX", programSequence(6)},
                                      {"SEQ_ZERO", programSequence(0)},
                                      {"SEQ_SEVEN", programSequence(7, 64)},
                                      {"SEQ_EIGHT", programSequence(8, 64)}},
                                     9);
    PutTwoSF("ys.2sflib", twoSFLibrary(romImage("LEGACY OF YS", rip, 0x400, 0x2000)));
    PutTwoSF("01 Five.mini2sf", twoSFMini("ys.2sflib", 0, {{"title", "Five"}}));
    PutTwoSF("02 Six.mini2sf", twoSFMini("ys.2sflib", 1, {{"title", "Six"}}));
    PutTwoSF("03 Zero.mini2sf", twoSFMini("ys.2sflib", 2, {{"title", "Zero"}}));
    // Tags that differ only in ones never copied count as the same.
    PutTwoSF("04 Seven.mini2sf",
             twoSFMini("ys.2sflib", 3, {{"title", "High"}, {"2sfby", "One"}, {"length", "1"}}));
    PutTwoSF("05 Eight.mini2sf",
             twoSFMini("ys.2sflib", 4, {{"title", "High"}, {"2sfby", "Two"}, {"fade", "2"}}));

    PutTrax("game.traxlib", traxFile({},
                                     programArchive({{"SEQ_A", programSequence(0)},
                                                     {"SEQ_B", programSequence(1)},
                                                     {"SEQ_C", programSequence(1, 64)}},
                                                    2),
                                     ""));
    PutTrax("a.minitrax", traxMini(0, "game.traxlib"));
    PutTrax("b.minitrax", traxMini(1, "game.traxlib"));
    PutTrax("c.minitrax", traxMini(2, "game.traxlib"));
    ProgramRun result = Run({"-v"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // a plays 03 Zero's bytes exactly, though 01 Five and 02 Six come first; b matches all three
    // apart from its program and takes the first; c matches two minis whose tags to copy are the
    // same.
    EXPECT_EQ(result.out,
              "Copying tags from " + twoSf + "/03 Zero.mini2sf\n  to " + At("a.minitrax") +
                  "\nThe sequence of " + At("b.minitrax") +
                  " matches several 2SF minis with different tags apart from its program changes; "
                  "the first is taken:\n  " +
                  twoSf + "/01 Five.mini2sf\n  " + twoSf + "/02 Six.mini2sf\n  " + twoSf +
                  "/03 Zero.mini2sf\nCopying tags from " + twoSf + "/01 Five.mini2sf\n  to " +
                  At("b.minitrax") + "\nCopying tags from " + twoSf + "/04 Seven.mini2sf\n  to " +
                  At("c.minitrax") + "\n");
    EXPECT_EQ(tagsOf(At("a.minitrax")).back(), "title=Zero");
    EXPECT_EQ(tagsOf(At("b.minitrax")).back(), "title=Five");
    EXPECT_EQ(tagsOf(At("c.minitrax")).back(), "title=High");
    // Without -v the choice is made in silence.
    ProgramRun quiet = Run({});
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

TEST_F(Quilltags, TwoSFErrorsAndMissingDirectories) {
    PutTwoSF("bad.mini2sf", {'P', 'S', 'F', 0x25});
    PutTwoSF("bad.2sflib", twoSFLibrary(Bytes(64, 0)));
    // Archives without sequence records.
    PutTwoSF("banks.2sflib", twoSFLibrary(romImage("LEGACY OF YS", archive({}), 0x40, 0x400)));
    PutTraxSet();
    PutTrax("banks.traxlib", traxFile({}, archive({}), ""));
    PutTrax("junk.minitrax", {'j'});
    PutTrax("short.minitrax", traxFile({1, 0}, {}, "_lib=game.traxlib\n"));
    ProgramRun result = Run({});
    EXPECT_EQ(result.exitStatus, 0);
    // Each line names its file. Listing order is the platform's: compare the lines as a set.
    EXPECT_EQ(sortedLines(result.err),
              (Lines{"ERROR: " + twoSf +
                         "/bad.2sflib: PseudoReadFile position was set past the end of the data.",
                     "ERROR: " + twoSf +
                         "/bad.mini2sf: Version byte of 0x25 does not equal what we were looking "
                         "for (0x24).",
                     "ERROR: " + twoSf + "/banks.2sflib: No SSEQ records found in SDAT",
                     "Warning: skipping " + At("banks.traxlib") + ": No SSEQ records found in SDAT",
                     "Warning: skipping " + At("junk.minitrax") + ": File is too small.",
                     "Warning: skipping " + At("short.minitrax") +
                         ": Its reserved area holds no sequence number."}));
    EXPECT_EQ(tagsOf(At("a.minitrax")).back(), "artist=Someone");

    // A TRAX directory that is not there, or not a directory, is an error; nothing is made.
    writeFileBytes(directory.File("plain"), {'p'});
    for (const auto& [name, problem] :
         {std::pair{"nothing", "no such directory"}, std::pair{"plain", "is not a directory"},
          std::pair{"nothing/deeper", "no such directory"}}) {
        ProgramRun noTrax = runProgram("quilltags", {"-r", twoSf, directory.File(name)});
        EXPECT_EQ(noTrax.exitStatus, 1) << name;
        EXPECT_EQ(noTrax.out, "") << name;
        EXPECT_EQ(noTrax.err, "Error: " + directory.File(name) + ": " + problem + "\n") << name;
    }
    EXPECT_EQ(namesIn(directory.Path()), (Lines{"2sf", "plain", "trax"}));

    fs::remove(twoSf + "/ys.2sflib");
    ProgramRun noLibrary = Run({});
    EXPECT_EQ(noLibrary.exitStatus, 1);
    EXPECT_NE(noLibrary.err.find("ERROR: No SDAT found in the 2SFs, for some reason...\n"),
              std::string::npos);
}

// The page of --report: each TRAX file with the 2SF mini it took tags from and how, its names
// under --rename, the minis and files without a match, and the lines the run printed; the same
// page again for the same run, and no report work without the option.
TEST_F(Quilltags, ReportPageListsEveryMatchAndWhatMatchedNothing) {
    PutTraxSet();
    PutTwoSF("bad.mini2sf", {'P', 'S', 'F', 0x25});
    PutTrax("junk.minitrax", {'j'});
    const std::string work = directory.Path().string();
    ProgramRun result = runProgram("quilltags", {"-r", "-R", "tags.html", twoSf, trax}, work);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // What the run prints is the same as without the page.
    EXPECT_EQ(sortedLines(result.err),
              (Lines{"ERROR: " + twoSf +
                         "/bad.mini2sf: Version byte of 0x25 does not equal what we were looking "
                         "for (0x24).",
                     "Warning: skipping " + At("junk.minitrax") + ": File is too small."}));
    // In the current directory, not the TRAX directory.
    ASSERT_TRUE(fs::exists(directory.File("tags.html")));
    EXPECT_FALSE(fs::exists(At("tags.html")));
    const std::string page = readFileText(directory.File("tags.html"));
    EXPECT_NE(page.find("\"program\":\"quilltags\""), std::string::npos);
    for (const std::string& match :
         {"{\"traxFile\":\"" + At("01 Loop.minitrax") + "\",\"twoSfFile\":\"" + twoSf +
              "/01 Loop.mini2sf\",\"how\":\"same-bytes\",\"otherCandidates\":[],\"oldName\":"
              "\"a.minitrax\",\"newName\":\"01 Loop.minitrax\"}",
          "{\"traxFile\":\"" + At("02 Once.minitrax") + "\",\"twoSfFile\":\"" + twoSf +
              "/02 Once.mini2sf\",\"how\":\"same-bytes\",\"otherCandidates\":[],\"oldName\":"
              "\"b.minitrax\",\"newName\":\"02 Once.minitrax\"}"})
        EXPECT_NE(page.find(match), std::string::npos) << match << "\n" << page;
    EXPECT_NE(page.find("\"unmatchedTwoSfMinis\":[\"" + twoSf + "/03 Lost.mini2sf\"]"),
              std::string::npos);
    EXPECT_NE(page.find("\"untaggedTraxFiles\":[\"" + At("c.minitrax") + "\"]"), std::string::npos);
    EXPECT_NE(page.find("\"warnings\":[\"ERROR: " + twoSf + "/bad.mini2sf: "), std::string::npos);
    EXPECT_NE(page.find("\"Warning: skipping " + At("junk.minitrax") + ": File is too small.\"]"),
              std::string::npos);
    EXPECT_NE(page.find("\"options\":[{\"name\":\"--rename\",\"value\":\"\"},{\"name\":"
                        "\"--report\",\"value\":\"tags.html\"}]"),
              std::string::npos);

    // A repeated run renames nothing: each file keeps its name. The same run again gives the
    // same page.
    std::string second;
    for (int round = 0; round < 2; ++round) {
        ProgramRun again = runProgram("quilltags", {"-r", "-R", "tags.html", twoSf, trax}, work);
        ASSERT_EQ(again.exitStatus, 0) << again.err;
        const std::string now = readFileText(directory.File("tags.html"));
        EXPECT_NE(now.find("\"oldName\":\"01 Loop.minitrax\",\"newName\":\"01 Loop.minitrax\""),
                  std::string::npos);
        if (round == 1) {
            EXPECT_EQ(now, second);
        }
        second = now;
    }
}

TEST_F(Quilltags, ReportPageShowsTheOtherCandidatesOfAnAmbiguousMatch) {
    fs::remove_all(twoSf);
    fs::create_directory(twoSf);
    const Bytes rip =
        programArchive({{"SEQ_FIVE", programSequence(5)}, {"SEQ_SIX", programSequence(6)}}, 9);
    PutTwoSF("ys.2sflib", twoSFLibrary(romImage("LEGACY OF YS", rip, 0x400, 0x2000)));
    PutTwoSF("01 Five.mini2sf", twoSFMini("ys.2sflib", 0, {{"title", "Five"}}));
    PutTwoSF("02 Six.mini2sf", twoSFMini("ys.2sflib", 1, {{"title", "Six"}}));
    PutTrax("game.traxlib", traxFile({}, programArchive({{"SEQ_B", programSequence(1)}}, 2), ""));
    PutTrax("b.minitrax", traxMini(0, "game.traxlib"));
    ProgramRun result = Run({"--report=" + directory.File("page.html")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const std::string page = readFileText(directory.File("page.html"));
    EXPECT_NE(page.find("{\"traxFile\":\"" + At("b.minitrax") + "\",\"twoSfFile\":\"" + twoSf +
                        "/01 Five.mini2sf\",\"how\":\"apart-from-program-changes\","
                        "\"otherCandidates\":[\"" +
                        twoSf + "/02 Six.mini2sf\"],\"oldName\":null,\"newName\":null}"),
              std::string::npos)
        << page;
    // A candidate matched: it is not among the minis that matched nothing.
    EXPECT_NE(page.find("\"unmatchedTwoSfMinis\":[]"), std::string::npos);
}

// A run that fails writes no page and leaves an old one; a page that cannot be written is an
// error once the files are rewritten.
TEST_F(Quilltags, FailedRunWritesNoPageAndAnUnwritablePageIsAnError) {
    PutTraxSet();
    writeFileBytes(directory.File("old.html"), {'o', 'l', 'd'});
    ProgramRun missing = runProgram(
        "quilltags", {"--report=" + directory.File("old.html"), twoSf, directory.File("none")});
    EXPECT_EQ(missing.exitStatus, 1);
    fs::remove(twoSf + "/ys.2sflib");
    ProgramRun noLibrary = Run({"--report=" + directory.File("old.html")});
    EXPECT_EQ(noLibrary.exitStatus, 1);
    ProgramRun fresh = Run({"--report=" + directory.File("new.html")});
    EXPECT_EQ(fresh.exitStatus, 1);
    EXPECT_EQ(readFileText(directory.File("old.html")), "old");
    EXPECT_FALSE(fs::exists(directory.File("new.html")));

    PutTwoSF("ys.2sflib",
             twoSFLibrary(romImage("LEGACY OF YS", archive({60, 62, 64}), 0x777, 0x2000)));
    ProgramRun unwritable = Run({"--report=" + directory.File("missing/page.html")});
    EXPECT_EQ(unwritable.exitStatus, 1);
    EXPECT_EQ(unwritable.err.rfind("Error: ", 0), 0u) << unwritable.err;
    EXPECT_NE(unwritable.err.find("missing/page.html"), std::string::npos) << unwritable.err;
    const Lines written = tagsOf(At("a.minitrax"));
    EXPECT_NE(std::find(written.begin(), written.end(), "title=Loop"), written.end());
}

}  // namespace
