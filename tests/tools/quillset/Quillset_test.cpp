// quillset end to end: 2SF sets laid out in a temporary directory, converted by the real program,
// and the TRAX sets it writes read back: names, tags, the rebuilt SDAT, errors and reruns.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "psf/PSFFile.h"
#include "sdat/SDAT.h"
#include "support/ByteBuilder.h"
#include "support/FileSizeLimit.h"
#include "support/PsfBuilder.h"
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
// A bank has four wave archive slots; this value fills the ones it does not use.
constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;

// Builds an SSEQ of a single note that either jumps back to its start or ends. The choice decides
// whether the program treats it as looping or one-shot, and the note number keeps the data of
// different sequences apart, so that they are not taken for duplicates.
Bytes oneNote(uint8_t note, bool loop) {
    SequenceBuilder sequence;
    sequence.Label("top").Note(note, 100, 48);
    if (loop)
        sequence.Jump("top");
    else
        sequence.End();
    return buildSSEQ(sequence.Bytes());
}

// The game's archive: SEQ_LOOP (looping), SEQ_ONCE (one-shot) and SEQ_OTHER, each on its own
// bank and wave archive; record 3 is absent.
Bytes gameSdat() {
    SdatBuilder sdat;
    // Bytes(8, i) is eight bytes of value i, so the three wave archives differ in content. Bank i
    // uses wave archive i in its first slot, which lets a test see from the counts what stripping
    // removed.
    for (uint8_t i = 0; i < 3; ++i) {
        RegionBody body;
        sdat.AddWaveArchive("WAVE_" + std::to_string(i),
                            buildSWAR({WaveDescription::Make(0, Bytes(8, i))}));
        sdat.AddBank("BANK_" + std::to_string(i),
                     buildSBNK({InstrumentDescription::Plain(1, body)}), {i, kNone, kNone, kNone});
    }
    // The order of these calls fixes the record numbers that the 2SF files refer to: 0, 1 and 2,
    // and 3 for the absent one. The last argument is the bank, equal to the record number here.
    sdat.AddSequence("SEQ_LOOP", oneNote(60, true), 0);
    sdat.AddSequence("SEQ_ONCE", oneNote(62, false), 1);
    sdat.AddSequence("SEQ_OTHER", oneNote(64, true), 2);
    sdat.AddAbsentSequence();
    sdat.AddPlayer("PLAYER_BGM");
    return sdat.Build();
}

// The SDAT at an odd offset; large enough to hold a standalone file's patched number.
Bytes gameRom(const std::string& title = "LEGACY OF YS") {
    return romImage(title, gameSdat(), 0x2001, kTwoSFStandaloneOffset);
}

// The three parts of a written TRAX file. Tags are kept as lines in file order, so comparing them
// checks their order as well as their values.
struct Member {
    Bytes reserved;
    Bytes program;
    Lines tags;
};

Member readMember(const std::string& path) {
    // A braced list is evaluated from left to right, so the reserved section is read first, then
    // the program, then the tags.
    PSFFile file(path);
    return {file.ReadReserved(PSFFile::TRAXVersion), file.ReadProgram(ProgramLayout::TRAX),
            file.ReadTags(PSFFile::TRAXVersion).ToLines()};
}

// Parses an SDAT straight from memory, so the same function serves for a program section read back
// and for the archive the test built, and the two can be compared.
SDAT readSdat(const Bytes& bytes) {
    PseudoReadFile file(bytes, "program");
    SDAT sdat;
    sdat.Read("program", file, true);
    return sdat;
}

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// list. Subdirectories are listed like files.
Lines namesIn(const fs::path& directory) {
    Lines names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every test gets its own temporary directory with an empty input directory "ys". The program
// derives its output directory from the input's name, so for "ys" the results appear beside it in
// "ys_quillset". A test puts 2SF files in, runs the program and reads the output back.
class Quillset : public ::testing::Test {
  protected:
    Quillset() : input(directory.File("ys")), output(input + "_quillset") {
        // The output directory is not created here: several tests check whether the program made
        // it.
        fs::create_directory(input);
    }
    void Put(const std::string& name, const Bytes& bytes) {
        writeFileBytes(input + "/" + name, bytes);
    }
    // A library, three minis (the third plays the first one's sequence) and a stray file.
    void PutLibrarySet() {
        // The number after the library's name is the sequence to play. The first and third minis
        // both use 0, which makes them duplicates, and no mini uses 2, so SEQ_OTHER should be
        // stripped. The first mini's tags mix ones to copy with ones that are always left out,
        // some of them in other letter case.
        Put("ys.2sflib", twoSFLibrary(gameRom()));
        Put("01 Loop.mini2sf", twoSFMini("ys.2sflib", 0,
                                         {{"title", "Loop"},
                                          {"artist", "Someone"},
                                          {"2sfby", "Ripper"},
                                          {"Length", "1:00"},
                                          {"FADE", "5"},
                                          {"comment", "kept"}}));
        Put("02 Once.mini2sf", twoSFMini("ys.2sflib", 1, {{"title", "Once"}}));
        Put("03 Again.mini2sf", twoSFMini("ys.2sflib", 0, {{"title", "Again"}}));
        Put("readme.txt", {'h', 'i'});
    }
    ProgramRun Run(std::vector<std::string> arguments) const {
        return runProgram("quillset", arguments);
    }
    std::string Out(const std::string& name) const { return output + "/" + name; }

    // Members are initialised in the order they are declared, so directory must stay before input,
    // and input before output, since each is built from the one above it.
    TempDirectory directory;
    const std::string input;
    const std::string output;
};

// Follows a whole conversion: the lines printed, the files written, the stripped SDAT in the
// library and the tags of each mini. With -t 0 no length or fade tag is added, so the tag lists
// stay short.
TEST_F(Quillset, LibrarySetBecomesLibraryAndMinisNamedAfterThe2SFs) {
    PutLibrarySet();
    ProgramRun result = Run({"-t", "0", "-v", input});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Files are processed in name order, so the library comes after the minis that need it and
    // must still be found. readme.txt is passed over without a line.
    EXPECT_EQ(result.out, "Processing " + input + "/01 Loop.mini2sf\nProcessing " + input +
                              "/02 Once.mini2sf\nProcessing " + input +
                              "/03 Again.mini2sf\nProcessing " + input +
                              "/ys.2sflib\n"
                              "Building merged SDAT...\n"
                              "Output will go to " +
                              output +
                              "\n"
                              "Created ys.traxlib\n"
                              "Created 01 Loop.minitrax\n"
                              "Created 02 Once.minitrax\n");
    // The third mini plays a duplicate of the first one's sequence: stripping drops it.
    EXPECT_EQ(namesIn(output), (Lines{"01 Loop.minitrax", "02 Once.minitrax", "ys.traxlib"}));

    // The library carries the shared SDAT and nothing else, while the minis below carry the
    // reserved section and the tags but an empty program.
    Member library = readMember(Out("ys.traxlib"));
    EXPECT_TRUE(library.reserved.empty());
    EXPECT_TRUE(library.tags.empty());
    SDAT sdat = readSdat(library.program);
    // Sequences 0 and 1 remain of the three. SEQ_OTHER goes together with bank 2 and wave archive
    // 2, so two of each are left, and the second sequence still points at bank 1.
    ASSERT_EQ(sdat.infoSection.SEQrecord.entries.size(), 2u);
    EXPECT_EQ(sdat.SSEQs[0]->data, readSdat(gameSdat()).SSEQs[0]->data);
    EXPECT_EQ(sdat.infoSection.BANKrecord.entries.size(), 2u);
    EXPECT_EQ(sdat.infoSection.WAVEARCrecord.entries.size(), 2u);
    EXPECT_EQ(sdat.infoSection.SEQrecord.entries[1].bank, 1);

    Member loop = readMember(Out("01 Loop.minitrax"));
    // The reserved section is the sequence's number in the stripped SDAT as four bytes, lowest
    // first: 0 here and 1 for the second mini.
    EXPECT_EQ(loop.reserved, (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(loop.program.empty());
    // The copied tags, then "traxby", "origFilename" and "_lib".
    EXPECT_EQ(loop.tags, (Lines{"title=Loop", "artist=Someone", "comment=kept", "traxby=Quill Set",
                                "origFilename=SEQ_LOOP", "_lib=ys.traxlib"}));
    Member once = readMember(Out("02 Once.minitrax"));
    EXPECT_EQ(once.reserved, (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(once.tags, (Lines{"title=Once", "traxby=Quill Set", "origFilename=SEQ_ONCE",
                                "_lib=ys.traxlib"}));
}

// Words the parse passes over are told on standard error; the run and its output stay the same.
TEST_F(Quillset, WordsPassedOverAreWarnedOfOnStandardErrorOnly) {
    PutLibrarySet();
    // This run is the reference: the later ones must print the same on standard output and leave
    // the same file names.
    ProgramRun plain = Run({"-t", "0", "-v", input});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    const Lines written = namesIn(output);

    // The unknown q shares a word with v, yet v still takes effect, as the output equals that of
    // the plain -v run.
    ProgramRun unknown = Run({"-t", "0", "-vq", "--colour", input});
    EXPECT_EQ(unknown.exitStatus, 0);
    EXPECT_EQ(unknown.err,
              "Warning: unknown option -q ignored\n"
              "Warning: unknown option --colour ignored\n");
    EXPECT_EQ(unknown.out, plain.out);

    // The second file name is the library's name; what follows it is ignored.
    ProgramRun after = Run({"-t", "0", "-v", input, "ys.traxlib", "-x", "title"});
    EXPECT_EQ(after.exitStatus, 0);
    EXPECT_EQ(after.err, "Warning: -x after the file name is ignored; options go first\n");
    EXPECT_EQ(after.out, plain.out);
    EXPECT_EQ(namesIn(output), written);
    // The title is still copied, so "-x title" after the file names excluded nothing.
    EXPECT_EQ(
        readMember(Out("02 Once.minitrax")).tags,
        (Lines{"title=Once", "traxby=Quill Set", "origFilename=SEQ_ONCE", "_lib=ys.traxlib"}));
}

// Tag names are matched without regard to case: COMMENT removes "comment" and Artist removes
// "artist". The given library name is used both for the file and in each mini's _lib tag. Without
// -v nothing is printed.
TEST_F(Quillset, GivenTraxlibNameAndExcludedTagsInAnyCase) {
    PutLibrarySet();
    ProgramRun result =
        Run({"-t", "0", "-x", "COMMENT", "--exclude=Artist", input, "ys set.traxlib"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(namesIn(output), (Lines{"01 Loop.minitrax", "02 Once.minitrax", "ys set.traxlib"}));
    EXPECT_EQ(
        readMember(Out("01 Loop.minitrax")).tags,
        (Lines{"title=Loop", "traxby=Quill Set", "origFilename=SEQ_LOOP", "_lib=ys set.traxlib"}));
}

TEST_F(Quillset, OneMiniGivesOneTimedTraxFileCarryingTheSdat) {
    // Typed with backslashes and a trailing one.
    Put("ys.2sflib", twoSFLibrary(gameRom()));
    // Sequence 2 is the only one used, and the length given here must not reach the result.
    Put("Theme.mini2sf", twoSFMini("ys.2sflib", 2, {{"title", "Theme"}, {"length", "9:99"}}));
    std::string typed = input + "\\";
    std::replace(typed.begin(), typed.end(), '/', '\\');
    ProgramRun result = Run({typed});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(namesIn(output), (Lines{"Theme.trax"}));
    Member single = readMember(Out("Theme.trax"));
    // The number is 0 although the mini asked for 2: the SDAT is stripped to that one sequence,
    // which then becomes the first. The data comparison at the end shows that it is the right one.
    EXPECT_EQ(single.reserved, (Bytes{0, 0, 0, 0}));
    // Fresh timing tags, never the 2SF's own; no "_lib".
    EXPECT_EQ(single.tags, (Lines{"title=Theme", "traxby=Quill Set", "origFilename=SEQ_OTHER",
                                  "fade=10", "length=00:02"}));
    SDAT sdat = readSdat(single.program);
    ASSERT_EQ(sdat.SSEQs.size(), 1u);
    EXPECT_EQ(sdat.SSEQs[0]->data, readSdat(gameSdat()).SSEQs[2]->data);
}

// A standalone 2SF has no library to refer to, so its sequence number is read from its own ROM
// image. The number 1 is confirmed by the original name SEQ_ONCE in the tags.
TEST_F(Quillset, StandaloneFilePlaysTheNumberPatchedIntoItsImage) {
    Put("Solo.2sf", twoSFStandalone(gameRom(), 1, {{"title", "Solo"}}));
    ProgramRun result = Run({"-t", "0", input});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(namesIn(output), (Lines{"Solo.trax"}));
    Member single = readMember(Out("Solo.trax"));
    EXPECT_EQ(single.tags, (Lines{"title=Solo", "traxby=Quill Set", "origFilename=SEQ_ONCE"}));
}

// Six bad files are added to a good set, each failing for a different reason. The run must name
// each of them, still exit with 0 and write the good set as if they were not there.
TEST_F(Quillset, FilesThatFailAreReportedAndSkipped) {
    PutLibrarySet();
    Bytes title = gameRom();
    // The title takes 12 bytes. Clearing them before copying the four letters of YSDS leaves eight
    // zero bytes, which the message prints as they are; hence the std::string(8, '\0') in the
    // expected text.
    std::fill(title.begin(), title.begin() + 12, 0);
    std::copy_n("YSDS", 4, title.begin());
    Put("other.2sflib", twoSFLibrary(title));
    // An archive with a bank but no sequence is a valid SDAT that offers nothing to convert.
    SdatBuilder banksOnly;
    banksOnly.AddBank("BANK", buildSBNK({}));
    Put("banks.2sflib", twoSFLibrary(romImage("LEGACY OF YS", banksOnly.Build(), 0x40, 0x400)));
    Put("broken.mini2sf", {'n', 'o', 't', ' ', 'a', ' ', 'p', 's', 'f'});
    Put("lost.mini2sf", twoSFMini("gone.2sflib", 0, {{"title", "Lost"}}));
    // Record 3 exists in the archive but is absent, so the number is within the table and must
    // still be refused.
    Put("past.mini2sf", twoSFMini("ys.2sflib", 3, {{"title", "Absent"}}));
    // The image is 64 bytes and the program section puts 8 bytes in front of it, which gives the
    // 72 bytes in the message, far too short to reach the sequence number.
    Put("short.2sf",
        twoSFFile(twoSFProgram(romImage("LEGACY OF YS", {}, 16, 64)), {{"title", "Short"}}));
    ProgramRun result = Run({"-t", "0", input});
    // The errors come in two groups. Those found while reading the files follow name order: banks,
    // broken, other, short. The minis are matched with their libraries after that, so lost and
    // past are reported last.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Each line names its file.
    EXPECT_EQ(result.err,
              "ERROR: " + input + "/banks.2sflib: No SSEQ records found in SDAT\nERROR: " + input +
                  "/broken.mini2sf: Not a PSF file.\nERROR: " + input +
                  "/other.2sflib: This tool only works on the Legacy of Ys ROM, but I got 'YSDS" +
                  std::string(8, '\0') + "' instead.\nERROR: " + input +
                  "/short.2sf: This 2SF has tags but no \"_lib\", so it should carry its "
                  "sequence number at offset 0xD0FC8 of its program section, which is only 72 "
                  "bytes long.\n"
                  "ERROR: " +
                  input +
                  "/lost.mini2sf: its library gone.2sflib is not among the 2SF libraries read.\n"
                  "ERROR: " +
                  input + "/past.mini2sf: Its SDAT holds no sequence 3.\n");
    EXPECT_EQ(namesIn(output), (Lines{"01 Loop.minitrax", "02 Once.minitrax", "ys.traxlib"}));
}

TEST_F(Quillset, BombsAndLongTailsAreRefusedAndSkipped) {
    PutLibrarySet();
    // A library announcing 1 MiB of ROM in a stream of 1 GiB, and a mini whose program is
    // followed by 4 GiB of zeros.
    Bytes bombHead = ByteBuilder().U32(0).U32(1 << 20).Chars("LEGACY OF YS").Take();
    Put("bomb.2sflib", PsfBuilder()
                           .Version(PSFFile::TwoSFVersion)
                           .RawProgram(zlibStreamWithZeros(bombHead, uint64_t{1} << 30))
                           .Build());
    // Two bytes of ROM behind the 8-byte head announce 10 bytes. The cast to uint64_t is needed
    // because 4 << 30 does not fit in a 32-bit int.
    Put("tail.mini2sf",
        PsfBuilder()
            .Version(PSFFile::TwoSFVersion)
            .RawProgram(zlibStreamWithZeros(twoSFProgram({0, 0}), uint64_t{4} << 30))
            .Tags("_lib=ys.2sflib\ntitle=Tail\n")
            .Build());
    ProgramRun result = Run({"-t", "0", input});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "ERROR: " + input +
                              "/bomb.2sflib: Program section is longer than its announced length "
                              "of 1048584 bytes.\nERROR: " +
                              input +
                              "/tail.mini2sf: Program section is longer than its announced "
                              "length of 10 bytes.\n");
    // The tail mini names a good library and a valid sequence, so the excess data alone keeps it
    // out of the set.
    EXPECT_EQ(namesIn(output), (Lines{"01 Loop.minitrax", "02 Once.minitrax", "ys.traxlib"}));
}

// Unlike a single bad file, these conditions leave no set to write: the run exits with 1 and must
// not even create the output directory.
TEST_F(Quillset, SetLevelErrorsEndTheRunBeforeWriting) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, Bytes>> files;
        std::string err;
    };
    // This title has 9 characters, so three zero bytes fill it up to 12 and appear in the expected
    // message.
    Bytes wrongTitle = gameRom("YS ORIGIN");
    // In "no name" two different sequences need a shared library, but no .2sflib is present to
    // name it after. In "every mini left out" the one mini asks for sequence 7 of a four-record
    // archive, so the error for that file is followed by the one for the empty set.
    const std::vector<Case> cases = {
        {"no library",
         {{"a.2sflib", twoSFLibrary(wrongTitle)}, {"a.mini2sf", twoSFMini("a.2sflib", 0)}},
         "ERROR: " + input +
             "/a.2sflib: This tool only works on the Legacy of Ys ROM, but I got 'YS ORIGIN" +
             std::string(3, '\0') +
             "' instead.\nERROR: No SDAT found in the 2SFs, for some reason...\n"},
        {"no minis",
         {{"ys.2sflib", twoSFLibrary(gameRom())}},
         "ERROR: No SSEQs were found to convert.\n"},
        {"no name",
         {{"solo.2sf", twoSFStandalone(gameRom(), 0, {{"title", "A"}})},
          {"b.mini2sf", twoSFMini("solo.2sf", 1)}},
         "ERROR: Unable to infer filename to use for TRAXLIB. Specify it on the command line.\n"},
        {"every mini left out",
         {{"ys.2sflib", twoSFLibrary(gameRom())}, {"a.mini2sf", twoSFMini("ys.2sflib", 7)}},
         "ERROR: " + input +
             "/a.mini2sf: Its SDAT holds no sequence 7.\n"
             "ERROR: No SSEQs were found to convert.\n"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty input directory, so files of the case before cannot take
        // part. The output directory needs no clearing, as its absence is what each case checks.
        fs::remove_all(input);
        fs::create_directory(input);
        for (const auto& [name, bytes] : c.files)
            Put(name, bytes);
        ProgramRun result = Run({"-t", "0", input});
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_FALSE(fs::exists(output)) << c.name;
    }
}

TEST_F(Quillset, RerunReplacesTheFirstRunsTraxFilesOnly) {
    PutLibrarySet();
    ASSERT_EQ(Run({"-t", "0", input}).exitStatus, 0);
    // Two files the first run did not write: one with a TRAX extension and one without.
    writeFileBytes(Out("notes.txt"), {'k'});
    writeFileBytes(Out("old.trax"), {'o'});
    fs::remove(input + "/02 Once.mini2sf");
    Put("04 New.mini2sf", twoSFMini("ys.2sflib", 2, {{"title", "New"}}));
    ProgramRun result = Run({"-t", "0", input});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The new set takes the place of the old one. "02 Once.minitrax" goes because its 2SF is gone,
    // and old.trax goes too although the program did not write it; notes.txt is left alone.
    EXPECT_EQ(namesIn(output),
              (Lines{"01 Loop.minitrax", "04 New.minitrax", "notes.txt", "ys.traxlib"}));
    // The mini asked for sequence 2, but the archive now keeps only 0 and 2, so it is renumbered
    // to 1.
    EXPECT_EQ(readMember(Out("04 New.minitrax")).reserved, (Bytes{1, 0, 0, 0}));
}

TEST_F(Quillset, AFailedWriteIsAnErrorAndKeepsTheOldSet) {
    PutLibrarySet();
    ASSERT_EQ(Run({"-t", "0", input}).exitStatus, 0);
    // A leftover that a successful run would remove; here it shows whether the clean-up was held
    // back.
    writeFileBytes(Out("old.minitrax"), {'o'});
    // A directory where the second mini should go: its file cannot be written.
    fs::remove(Out("02 Once.minitrax"));
    // The file inside matters: a directory that is not empty cannot be replaced by renaming a file
    // onto it or removed by a plain delete.
    fs::create_directory(Out("02 Once.minitrax"));
    writeFileBytes(Out("02 Once.minitrax/keep"), {'k'});
    ProgramRun result = Run({"-t", "0", input});
    EXPECT_EQ(result.exitStatus, 1);
    // rfind with position 0 can match only at the very start, so this checks the beginning of the
    // message and leaves the system's wording open.
    EXPECT_EQ(result.err.rfind("Error: ", 0), 0u) << result.err;
    EXPECT_TRUE(fs::exists(Out("01 Loop.minitrax")));
    EXPECT_TRUE(fs::exists(Out("ys.traxlib")));
    // Old files are given up only once the whole new set stands.
    EXPECT_TRUE(fs::exists(Out("old.minitrax")));
}

TEST_F(Quillset, TimedMinisEndWithTheirLibAndTimingTags) {
    // No -t is given here, so the default timing applies. The 2SF's own fade of 3 is dropped for
    // the default of 10 for looping tracks, and the timing tags come after _lib.
    Put("ys.2sflib", twoSFLibrary(gameRom()));
    Put("01 Loop.mini2sf", twoSFMini("ys.2sflib", 0, {{"title", "Loop"}, {"fade", "3"}}));
    Put("02 Once.mini2sf", twoSFMini("ys.2sflib", 1, {{"TRAXBY", "Ripper"}}));
    ProgramRun result = Run({input});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readMember(Out("01 Loop.minitrax")).tags,
              (Lines{"title=Loop", "traxby=Quill Set", "origFilename=SEQ_LOOP", "_lib=ys.traxlib",
                     "fade=10", "length=00:02"}));
    // A copied tag of the same name keeps its place and takes the program's value.
    Lines once = readMember(Out("02 Once.minitrax")).tags;
    // The size is asserted first because the next lines take the first three elements. The
    // remaining two are counted but their values are not compared.
    ASSERT_EQ(once.size(), 5u);
    EXPECT_EQ(Lines(once.begin(), once.begin() + 3),
              (Lines{"TRAXBY=Quill Set", "origFilename=SEQ_ONCE", "_lib=ys.traxlib"}));
}

TEST_F(Quillset, TraxlibNameThatIsNoFileOfItsOwnInTheSetIsRefused) {
    // A mini whose name is as long as a 2SF name can be: its TRAX name is cut by one byte.
    const std::string longBase(247, 'x');
    const std::string notPlain =
        "is not a plain file name: the library is written into the "
        "output directory, so give its file name only.\n";
    auto sharedWith = [&](const std::string& mini) {
        return "is also the file name of the mini made from " + input + "/" + mini + ".\n";
    };
    // What is typed and what the message shows are kept apart because a backslash is shown as a
    // slash, as in the "sub\ys.traxlib" case.
    struct Case {
        std::string traxlib;
        std::string shown;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"/abs/elsewhere.traxlib", "/abs/elsewhere.traxlib", notPlain},
        {"../escaped.traxlib", "../escaped.traxlib", notPlain},
        {"sub\\ys.traxlib", "sub/ys.traxlib", notPlain},
        {".", ".", notPlain},
        {"..", "..", notPlain},
        {"01 Loop.minitrax", "01 Loop.minitrax", sharedWith("01 Loop.mini2sf")},
        {longBase + ".minitrax", longBase + ".minitrax", sharedWith(longBase + ".mini2sf")},
    };
    PutLibrarySet();
    Put(longBase + ".mini2sf", twoSFMini("ys.2sflib", 2, {{"title", "Long"}}));
    // Takes a snapshot of the output directory as names with contents, so that a file changed in
    // place is noticed as well as one added or removed.
    auto filesOfOutput = [&] {
        std::map<std::string, Bytes> files;
        for (const std::string& name : namesIn(output))
            files[name] = readFileBytes(Out(name));
        return files;
    };
    // The first pass has no output directory, the second one a complete earlier set. A refused
    // name must leave either state as it was.
    for (bool earlierSet : {false, true}) {
        fs::remove_all(output);
        std::map<std::string, Bytes> before;
        if (earlierSet) {
            ASSERT_EQ(Run({"-t", "0", input}).exitStatus, 0);
            before = filesOfOutput();
        }
        for (const Case& c : cases) {
            ProgramRun result = Run({"-t", "0", "-v", input, c.traxlib});
            EXPECT_EQ(result.exitStatus, 1) << c.traxlib;
            EXPECT_EQ(result.err,
                      "Error: " + input + ": The TRAXLIB name " + c.shown + " " + c.reason)
                << c.traxlib;
            // Even with -v no "Created" line may appear, so the name has to be refused before the
            // first file is written.
            EXPECT_EQ(result.out.find("Created"), std::string::npos) << c.traxlib;
            // Nothing is written: no directory, or the earlier set exactly as it was.
            if (!earlierSet) {
                EXPECT_FALSE(fs::exists(output)) << c.traxlib;
                // Without an output directory there is nothing to list, and taking the snapshot
                // would throw.
                continue;
            }
            EXPECT_EQ(filesOfOutput(), before) << c.traxlib;
        }
    }
}

TEST_F(Quillset, TraxlibNameOfAOneTuneSetClashesWithNothing) {
    // A set of one tune has no library, so the name cannot clash with anything.
    Put("ys.2sflib", twoSFLibrary(gameRom()));
    Put("Theme.mini2sf", twoSFMini("ys.2sflib", 2, {{"title", "Theme"}}));
    // The name given is exactly that of the file the one tune produces. If it were checked as a
    // library name, this run would be refused.
    ProgramRun result = Run({"-t", "0", input, "Theme.trax"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(namesIn(output), (Lines{"Theme.trax"}));
}

// Different 2SF names can lead to the same TRAX name. As the sequences differ, neither file may be
// dropped: the first keeps the name and the next gets "_Duplicate1" before its extension.
TEST_F(Quillset, MinisOfOtherSequencesGivingOneNameTakeDuplicateNames) {
    // With one letter and ".mini2sf" these names are 255 bytes long. ".minitrax" is one byte
    // longer, so the cut removes the very letter that tells them apart. The second name needs 11
    // bytes for "_Duplicate1", which leaves 255 - 9 - 11 = 235 for the base.
    const std::string longName(246, 'L');
    struct Case {
        const char* description;
        std::vector<std::pair<std::string, bool>> files;  // name, standalone
        Lines expected;                                   // in the order written
    };
    const Case cases[] = {
        {"separators made safe",
         {{"back\\slash.mini2sf", false}, {"back_slash.mini2sf", false}},
         {"back_slash.minitrax", "back_slash_Duplicate1.minitrax"}},
        {"names cut at 255 bytes",
         {{longName + "a.mini2sf", false}, {longName + "b.mini2sf", false}},
         {longName + ".minitrax", std::string(235, 'L') + "_Duplicate1.minitrax"}},
        {"a mini beside a standalone file",
         {{"x.2sf", true}, {"x.mini2sf", false}},
         {"x.minitrax", "x_Duplicate1.minitrax"}},
    };
    for (const Case& c : cases) {
        // A 2SF named with a backslash cannot be stored on Windows.
        if (c.files.front().first.find('\\') != std::string::npos &&
            !systemHas(SystemFeature::BackslashInNames))
            continue;
        fs::remove_all(input);
        fs::remove_all(output);
        fs::create_directory(input);
        Put("ys.2sflib", twoSFLibrary(gameRom()));
        // The files of a case get sequences 0 and 1. With the same number the second would count
        // as a duplicate and be stripped, and no name clash would arise.
        uint16_t sequence = 0;
        for (const auto& [name, standalone] : c.files) {
            Put(name, standalone ? twoSFStandalone(gameRom(), sequence, {{"title", name}})
                                 : twoSFMini("ys.2sflib", sequence, {{"title", name}}));
            ++sequence;
        }
        // The library is named explicitly so that each case expects the same library name,
        // whatever 2SF files it holds.
        ProgramRun result = Run({"-t", "0", "-v", input, "ys.traxlib"});
        ASSERT_EQ(result.exitStatus, 0) << c.description << ": " << result.err;
        // The lines are searched for as one block, which fixes the order: the library first, then
        // the minis in the order of their sources.
        std::string created = "Created ys.traxlib\n";
        for (const std::string& name : c.expected)
            created += "Created " + name + "\n";
        EXPECT_NE(result.out.find(created), std::string::npos) << c.description << result.out;
        Lines expectedFiles = c.expected;
        expectedFiles.push_back("ys.traxlib");
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(namesIn(output), expectedFiles) << c.description;
        // The number and the title together show that each name went to the right source: file i
        // holds sequence i, and its title is the 2SF name it was made from.
        for (size_t i = 0; i < c.expected.size(); ++i) {
            Member member = readMember(Out(c.expected[i]));
            EXPECT_EQ(member.reserved, (Bytes{static_cast<uint8_t>(i), 0, 0, 0})) << c.description;
            EXPECT_EQ(member.tags.front(), "title=" + c.files[i].first) << c.description;
        }
    }
}

// A second -v adds the list of duplicates to the output. The sequence that is kept heads the
// group, and those that will be removed are indented below it, each shown as its 2SF path and
// label.
TEST_F(Quillset, VerboseTwiceListsTheDuplicateMinis) {
    PutLibrarySet();
    ProgramRun result = Run({"-t", "0", "-v", "-v", input});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Building merged SDAT...\n"
                              "The following SSEQ had duplicates, the duplicates will be removed:\n"
                              "  " +
                              input + "/01 Loop.mini2sf/SEQ_LOOP:\n    " + input +
                              "/03 Again.mini2sf/SEQ_LOOP\n\nOutput will go to"),
              std::string::npos)
        << result.out;
}

// A set that fails to be written leaves no new output directory behind; one that was there
// before stays.
TEST_F(Quillset, FailedWriteLeavesNoNewDirectory) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
    PutLibrarySet();
    for (bool existed : {false, true}) {
        // The trace is added to any failure in this pass and tells which of the two starting
        // states it belongs to.
        SCOPED_TRACE(existed ? "directory there before" : "no directory");
        fs::remove_all(output);
        if (existed)
            fs::create_directory(output);
        ProgramRun result;
        {
            // No file may grow past 64 bytes, which makes writing the set fail. Going over the
            // limit would normally kill the process with a signal; with the signal ignored the
            // write returns an error that the program can report. The inner block lifts the limit
            // before the results are checked.
            FileSizeLimit limit(64, FileSizeLimit::Signal::Ignored);
            ASSERT_TRUE(limit.Active());
            result = Run({"-t", "0", input});
        }
        EXPECT_EQ(result.exitStatus, 1);
        // Standard error is cut by the limit too.
        EXPECT_EQ(result.err.rfind("Error: " + input + ": Cannot write ", 0), 0u) << result.err;
        // The directory must be there exactly if it was there before; in that case no partly
        // written file may remain in it.
        EXPECT_EQ(fs::is_directory(output), existed);
        if (existed) {
            EXPECT_TRUE(fs::is_empty(output));
        }
    }
}

// The page of --report: a row per member with the 2SF mini it came from and its timing, the
// ERROR lines printed, in the current directory; what is printed and written stays the same.
TEST_F(Quillset, ReportPageHoldsEveryMemberWithItsSource) {
    // The broken file is there to produce an ERROR line, which must appear both on standard error
    // and among the page's warnings.
    PutLibrarySet();
    Put("broken.mini2sf", {'n', 'o', 't', ' ', 'a', ' ', 'p', 's', 'f'});
    // A run without the report gives the output and the mini's bytes that the run with it must
    // reproduce.
    ProgramRun plain = Run({"-v", input});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    const Bytes loop = readFileBytes(Out("01 Loop.minitrax"));
    const std::string work = directory.Path().string();
    // The report's name is relative and the program is started in the work directory, so the page
    // must appear there and not in the output directory, as the two exists checks confirm.
    ProgramRun result = runProgram("quillset", {"-v", "-R", "set.html", input}, work);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, plain.out);
    EXPECT_EQ(result.err, "ERROR: " + input + "/broken.mini2sf: Not a PSF file.\n");
    EXPECT_EQ(readFileBytes(Out("01 Loop.minitrax")), loop);
    ASSERT_TRUE(fs::exists(directory.File("set.html")));
    EXPECT_FALSE(fs::exists(Out("set.html")));

    const std::string page = readFileText(directory.File("set.html"));
    // One row per member of the stripped set: two, not three. Record 0 loops and record 1 is
    // one-shot, matching the sequences the first two minis play.
    EXPECT_EQ(occurrencesOf(page, " data-record=\""), 2u);
    for (const char* row : {"data-record=\"0\" data-outcome=\"looped\"",
                            "data-record=\"1\" data-outcome=\"one-shot\""})
        EXPECT_NE(page.find(row), std::string::npos) << row;
    EXPECT_NE(page.find("\"program\":\"quillset\""), std::string::npos);
    for (const std::string& source : {input + "/01 Loop.mini2sf", input + "/02 Once.mini2sf"})
        EXPECT_NE(page.find("\"sourceTwoSf\":\"" + source + "\""), std::string::npos) << source;
    // The third mini is a duplicate that stripping dropped before the set was planned.
    EXPECT_EQ(page.find("03 Again"), std::string::npos);
    EXPECT_NE(page.find(">01 Loop.minitrax<"), std::string::npos);
    EXPECT_NE(page.find("\"library\":{\"fileName\":\"ys.traxlib\""), std::string::npos);
    EXPECT_NE(page.find("\"warnings\":[\"ERROR: " + input + "/broken.mini2sf: Not a PSF file.\"]"),
              std::string::npos);

    // Running again must replace the page with identical text, so the page may hold nothing that
    // differs between runs, such as the time.
    ProgramRun again = runProgram("quillset", {"-v", "-R", "set.html", input}, work);
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(readFileText(directory.File("set.html")), page);
}

// A run that fails writes no page and leaves an old one; a page that cannot be written is an
// error with the set in place.
TEST_F(Quillset, FailedRunWritesNoPageAndAnUnwritablePageIsAnError) {
    const std::string old = directory.File("old.html");
    writeFileBytes(old, {'o', 'l', 'd'});
    // Three runs that fail: the input directory is still empty in the first and third, and does
    // not exist in the second. The old page must keep its content and the new one must not appear.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--report=" + old, input},
          {"--report=" + old, directory.File("nothing")},
          {"--report=" + directory.File("new.html"), input}}) {
        ProgramRun failed = Run(arguments);
        EXPECT_EQ(failed.exitStatus, 1) << arguments.back();
    }
    EXPECT_EQ(readFileText(old), "old");
    EXPECT_FALSE(fs::exists(directory.File("new.html")));
    EXPECT_FALSE(fs::exists(output));

    PutLibrarySet();
    // The page's directory does not exist, so the page fails although the set itself is good. The
    // status is 1, yet all files of the set are in place.
    ProgramRun unwritable =
        Run({"-t", "0", "--report=" + directory.File("missing/page.html"), input});
    EXPECT_EQ(unwritable.exitStatus, 1);
    EXPECT_EQ(unwritable.err.rfind("Error: ", 0), 0u) << unwritable.err;
    EXPECT_NE(unwritable.err.find("missing/page.html"), std::string::npos) << unwritable.err;
    EXPECT_EQ(namesIn(output), (Lines{"01 Loop.minitrax", "02 Once.minitrax", "ys.traxlib"}));

    // The library's name given as the second argument is part of the one set.
    ProgramRun named =
        Run({"-t", "0", "--report=" + directory.File("named.html"), input, "ys set.traxlib"});
    ASSERT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_NE(readFileText(directory.File("named.html"))
                  .find("\"library\":{\"fileName\":\"ys set.traxlib\""),
              std::string::npos);
}

}  // namespace
