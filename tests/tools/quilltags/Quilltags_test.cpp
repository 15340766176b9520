// quilltags end to end: a 2SF set and a TRAX set laid out in temporary directories, the real
// program run on them, and the TRAX files read back: merged tags, renaming, single files that
// keep their SDAT, failures, and files left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "psf/PSFFile.h"
#include "sdat/SDAT.h"
#include "support/PsfBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"
#include "support/TwoSFBuilder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

Bytes noteSequence(uint8_t note) {
    return buildSSEQ({note, 100, 48, 0xFF});
}

// An archive whose sequences play the given notes, in order, on one empty bank.
Bytes archive(const std::vector<uint8_t>& notes) {
    SdatBuilder sdat;
    sdat.addBank("BANK", buildSBNK({}));
    for (uint8_t note : notes)
        sdat.addSequence("SEQ_" + std::to_string(note), noteSequence(note));
    return sdat.build();
}

Bytes traxFile(const Bytes& reserved, const Bytes& program, const std::string& tags) {
    PsfBuilder file;
    file.reserved(reserved);
    if (!program.empty())
        file.compressedProgram(program);
    if (!tags.empty())
        file.tags(tags);
    return file.build();
}

Bytes traxMini(uint8_t number, const std::string& library, const std::string& more = "") {
    return traxFile({number, 0, 0, 0}, {},
                    "_lib=" + library + "\ntraxby=Quill Rom\nlength=0:30\nfade=10\n" + more);
}

Lines tagsOf(const std::string& path) {
    PSFFile file(path);
    return file.ReadTags(PSFFile::TRAXVersion).ToLines();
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
    Quilltags() : twoSf(directory.file("2sf")), trax(directory.file("trax")) {
        fs::create_directory(twoSf);
        fs::create_directory(trax);
        // The 2SF rip of the game plays notes 60, 62 and 64.
        putTwoSF("ys.2sflib",
                 twoSFLibrary(romImage("LEGACY OF YS", archive({60, 62, 64}), 0x777, 0x2000)));
        putTwoSF("01 Loop.mini2sf", twoSFMini("ys.2sflib", 0,
                                              {{"title", "Loop"},
                                               {"artist", "Someone"},
                                               {"2sfby", "Ripper"},
                                               {"length", "9:00"},
                                               {"fade", "1"},
                                               {"TRAXBY", "copied"}}));
        putTwoSF("02 Once.mini2sf", twoSFMini("ys.2sflib", 1, {{"title", "Once"}}));
        // Its library is not there: it matches nothing.
        putTwoSF("03 Lost.mini2sf", twoSFMini("gone.2sflib", 2, {{"title", "Lost"}}));
    }
    void putTwoSF(const std::string& name, const Bytes& bytes) {
        writeFileBytes(twoSf + "/" + name, bytes);
    }
    std::string putTrax(const std::string& name, const Bytes& bytes) {
        writeFileBytes(trax + "/" + name, bytes);
        return trax + "/" + name;
    }
    // The TRAX rip of the game: notes 60, 64 and 62, so its record numbers differ.
    void putTraxSet() {
        putTrax("game.traxlib", traxFile({}, archive({60, 64, 62}), ""));
        putTrax("a.minitrax", traxMini(0, "game.traxlib", "title=old\n"));
        putTrax("b.minitrax", traxMini(2, "game.traxlib"));
        putTrax("c.minitrax", traxMini(1, "game.traxlib"));
    }
    ProgramRun run(std::vector<std::string> options) const {
        options.push_back(twoSf);
        options.push_back(trax);
        return runProgram("quilltags", options);
    }
    std::string at(const std::string& name) const { return trax + "/" + name; }

    TempDirectory directory;
    const std::string twoSf;
    const std::string trax;
};

TEST_F(Quilltags, MatchingMinisTakeThe2SFTagsInPlace) {
    putTraxSet();
    Bytes library = readFileBytes(at("game.traxlib"));
    Bytes unmatched = readFileBytes(at("c.minitrax"));
    ProgramRun result = run({"-v", "-x", "ARTIST"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Copying tags from " + twoSf + "/01 Loop.mini2sf\n  to " +
                              at("a.minitrax") + "\nCopying tags from " + twoSf +
                              "/02 Once.mini2sf\n  to " + at("b.minitrax") + "\n");
    // Own tags keep their order and case; shared names take the 2SF value; length and fade stay.
    EXPECT_EQ(tagsOf(at("a.minitrax")), (Lines{"_lib=game.traxlib", "traxby=copied", "length=0:30",
                                               "fade=10", "title=Loop"}));
    EXPECT_EQ(tagsOf(at("b.minitrax")), (Lines{"_lib=game.traxlib", "traxby=Quill Rom",
                                               "length=0:30", "fade=10", "title=Once"}));
    PSFFile mini(at("b.minitrax"));
    EXPECT_EQ(mini.ReadReserved(PSFFile::TRAXVersion), (Bytes{2, 0, 0, 0}));
    EXPECT_TRUE(mini.ReadProgram(ProgramLayout::TRAX).empty());
    // Note 64 is played only by the mini whose library is missing.
    EXPECT_EQ(readFileBytes(at("c.minitrax")), unmatched);
    EXPECT_EQ(readFileBytes(at("game.traxlib")), library);
}

// Words the parse passes over are told on standard error; the run and its output stay the same.
TEST_F(Quilltags, WordsPassedOverAreWarnedOfOnStandardErrorOnly) {
    putTraxSet();
    ProgramRun plain = run({"-v"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    const Lines names = namesIn(trax);

    ProgramRun unknown = run({"--bogus", "-v"});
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
    putTraxSet();
    // Two more minis playing note 60, one of them already carrying the target name.
    putTrax("01 Loop.minitrax", traxMini(0, "game.traxlib"));
    putTrax("d.minitrax", traxMini(0, "game.traxlib"));
    ProgramRun result = run({"--rename"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // In path order: "01 Loop" finds its own name taken and moves on; a then takes the freed
    // name, and d the next free number.
    EXPECT_EQ(namesIn(trax), (Lines{"01 Loop.minitrax", "01 Loop_Duplicate1.minitrax",
                                    "01 Loop_Duplicate2.minitrax", "02 Once.minitrax", "c.minitrax",
                                    "game.traxlib"}));
    EXPECT_EQ(tagsOf(at("01 Loop.minitrax")),
              (Lines{"_lib=game.traxlib", "traxby=copied", "length=0:30", "fade=10", "title=Loop",
                     "artist=Someone"}));
    EXPECT_EQ(tagsOf(at("01 Loop_Duplicate2.minitrax")),
              (Lines{"_lib=game.traxlib", "traxby=copied", "length=0:30", "fade=10", "title=Loop",
                     "artist=Someone"}));
}

TEST_F(Quilltags, SingleFileKeepsItsSdatByteForByte) {
    // A single file written by another tool: reserved area of 8 bytes, a gap before its tags.
    Bytes sdat = archive({62});
    PsfBuilder single;
    single.reserved({0, 0, 0, 0, 9, 9, 9, 9})
        .compressedProgram(sdat)
        .gap({0, 0})
        .tags("traxby=Quill Arc\n");
    Bytes before = single.build();
    const size_t programEnd = 16 + 8 + (before[8] | before[9] << 8);
    putTrax("Theme.trax", before);

    ASSERT_EQ(run({}).exitStatus, 0);
    Bytes after = readFileBytes(at("Theme.trax"));
    ASSERT_GT(after.size(), programEnd);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + programEnd, after.begin()));
    EXPECT_EQ(std::string(after.begin() + programEnd, after.end()),
              "[TAG]traxby=Quill Arc\ntitle=Once\n");
    PSFFile reread(at("Theme.trax"));
    EXPECT_EQ(reread.ReadProgram(ProgramLayout::TRAX), sdat);

    ProgramRun renamed = run({"-r"});
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.err;
    EXPECT_EQ(namesIn(trax), (Lines{"02 Once.trax"}));
    Bytes moved = readFileBytes(at("02 Once.trax"));
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + programEnd, moved.begin()));
}

TEST_F(Quilltags, EachMiniReadsTheLibraryItsLibTagNames) {
    // Two libraries whose record 0 plays different notes, and a single file of its own.
    putTrax("first.traxlib", traxFile({}, archive({60, 70}), ""));
    putTrax("second.traxlib", traxFile({}, archive({62, 71}), ""));
    putTrax("single.trax", traxFile({0, 0, 0, 0}, archive({64}), "traxby=Quill Arc\n"));
    putTrax("x.minitrax", traxMini(0, "first.traxlib"));
    putTrax("y.minitrax", traxMini(0, "second.traxlib"));
    putTrax("z.minitrax", traxMini(0, "missing.traxlib"));
    Bytes orphan = readFileBytes(at("z.minitrax"));
    putTwoSF("04 Third.mini2sf", twoSFMini("ys.2sflib", 2, {{"title", "Third"}}));
    ASSERT_EQ(run({}).exitStatus, 0);
    EXPECT_EQ(tagsOf(at("x.minitrax")).back(), "artist=Someone");
    EXPECT_EQ(tagsOf(at("y.minitrax")).back(), "title=Once");
    EXPECT_EQ(tagsOf(at("single.trax")), (Lines{"traxby=Quill Arc", "title=Third"}));
    EXPECT_EQ(readFileBytes(at("z.minitrax")), orphan);
}

TEST_F(Quilltags, FailedRenamedWriteKeepsTheOldFile) {
    putTraxSet();
    // The renamed file of b cannot be written: a directory stands at its name.
    fs::create_directory(at("02 Once.minitrax"));
    writeFileBytes(at("02 Once.minitrax/keep"), {'k'});
    Bytes oldB = readFileBytes(at("b.minitrax"));
    ProgramRun result = run({"-r"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.rfind("Error: Cannot write " + at("02 Once.minitrax"), 0), 0u)
        << result.err;
    // a was done before; b is as it was.
    EXPECT_EQ(namesIn(trax), (Lines{"01 Loop.minitrax", "02 Once.minitrax", "b.minitrax",
                                    "c.minitrax", "game.traxlib"}));
    EXPECT_EQ(readFileBytes(at("b.minitrax")), oldB);
}

TEST_F(Quilltags, TwoSFErrorsAndMissingDirectories) {
    putTwoSF("bad.mini2sf", {'P', 'S', 'F', 0x25});
    putTwoSF("bad.2sflib", twoSFLibrary(Bytes(64, 0)));
    putTraxSet();
    putTrax("junk.minitrax", {'j'});
    ProgramRun result = run({});
    EXPECT_EQ(result.exitStatus, 0);
    // Listing order is the platform's: compare the lines as a set.
    Lines lines;
    for (size_t start = 0, end; (end = result.err.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(result.err.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Lines{"ERROR: PseudoReadFile position was set past the end of the data.",
                            "ERROR: Version byte of 0x25 does not equal what we were looking for "
                            "(0x24)."}));
    EXPECT_EQ(tagsOf(at("a.minitrax")).back(), "artist=Someone");

    ProgramRun noTrax = runProgram("quilltags", {twoSf, directory.file("nothing")});
    EXPECT_EQ(noTrax.exitStatus, 0);
    EXPECT_EQ(noTrax.out, "");

    fs::remove(twoSf + "/ys.2sflib");
    ProgramRun noLibrary = run({});
    EXPECT_EQ(noLibrary.exitStatus, 1);
    EXPECT_NE(noLibrary.err.find("ERROR: No SDAT found in the 2SFs, for some reason...\n"),
              std::string::npos);
}

}  // namespace
