// quillarc's input end to end: the input path, the output directory beside it, reading the
// archive, and the errors of a missing or damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/FileSizeLimit.h"
#include "support/RomBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
// Marks a wave archive slot that a bank does not use.
constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;

// Two sequences, so that converting it gives a library and two minis. The builder is returned
// instead of the bytes so that a test can add or spoil a sequence before calling Build.
SdatBuilder validSdat() {
    SdatBuilder sdat;
    sdat.AddWaveArchive("WAVE", buildSWAR({WaveDescription::Make(0, {1, 2, 3, 4})}));
    // The bank uses wave archive 0, added just above, and leaves its other three slots unused.
    sdat.AddBank("BANK", buildSBNK({InstrumentDescription::Plain(1, RegionBody())}),
                 {0, kNone, kNone, kNone});
    sdat.AddSequence("BGM_A", buildSSEQ({0x90, 0xFF}));
    sdat.AddSequence("BGM_B", buildSSEQ({0x91, 0xFF}));
    sdat.AddPlayer("PLAYER");
    return sdat;
}

// Names in the directory, sorted.
std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Checks the printed paths and the files on disk for several spellings of the input. The library
// is called snd.traxlib in every case, whatever the output directory is called.
TEST(QuillarcInput, ReadsTheArchiveIntoADirectoryNamedAfterIt) {
    struct Case {
        const char* typed;      // the input path as typed
        const char* file;       // where the file lies, from the working directory
        const char* directory;  // the output directory as the program names it
    };
    // A backslash counts as a separator and is printed as a slash. The last dot of the whole path
    // is where the name is cut, even when it is in a directory's name: ./a.b/snd gives
    // ./a_quillarc, whereas ./x.y/snd.sdat loses just its extension.
    const Case cases[] = {
        {"snd.sdat", "snd.sdat", "snd_quillarc"},
        {"snd", "snd", "snd_quillarc"},
        {"music\\snd.sdat", "music/snd.sdat", "music/snd_quillarc"},
        {"./a.b/snd", "a.b/snd", "./a_quillarc"},
        {"./x.y/snd.sdat", "x.y/snd.sdat", "./x.y/snd_quillarc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new directory for each case, because the first two write to the same snd_quillarc and
        // one could hide a failure of the other.
        TempDirectory work;
        fs::create_directories(fs::path(work.File(c.file)).parent_path());
        writeFileBytes(work.File(c.file), validSdat().Build());
        // The program runs inside the temporary directory, since the typed path is relative and
        // the expected messages repeat it that way.
        ProgramRun run = runProgram("quillarc", {"-v", "-t", "0", c.typed}, work.Path().string());
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, std::string("Output will go to ") + c.directory +
                               "\nCreated snd.traxlib\nCreated 0000 - BGM_A.minitrax\n"
                               "Created 0001 - BGM_B.minitrax\n");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(entriesOf(work.File(c.directory)),
                  (std::vector<std::string>{"0000 - BGM_A.minitrax", "0001 - BGM_B.minitrax",
                                            "snd.traxlib"}));
    }
}

// The first input is converted although the two words after it fail as inputs, so the set is
// complete while the status is 1.
TEST(QuillarcInput, ExistingDirectoryIsReusedAndLaterOptionsAreInputs) {
    TempDirectory work;
    writeFileBytes(work.File("snd.sdat"), validSdat().Build());
    fs::create_directory(work.File("snd_quillarc"));
    writeFileBytes(work.File("snd_quillarc/keep.txt"), {'k'});
    // Options after the input are inputs themselves: "-t 1.5" is never converted.
    ProgramRun run = runProgram("quillarc", {"snd.sdat", "-t", "1.5"}, work.Path().string());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    // Only -t gets the warning, as it looks like an option. 1.5 is just the name of a file that
    // does not exist, and no number error appears.
    EXPECT_EQ(run.err,
              "Warning: -t after the file name is taken as a file name; options go first\n"
              "Error: -t: File -t does not exist.\n"
              "Error: 1.5: File 1.5 does not exist.\n");
    EXPECT_EQ(entriesOf(work.File("snd_quillarc")),
              (std::vector<std::string>{"0000 - BGM_A.minitrax", "0001 - BGM_B.minitrax",
                                        "keep.txt", "snd.traxlib"}));
}

// In the group -vq the unknown letter is dropped and v still counts, so the output must equal that
// of the plain run.
TEST(QuillarcInput, UnknownOptionsAreWarnedOfOnStandardErrorOnly) {
    TempDirectory work;
    writeFileBytes(work.File("snd.sdat"), validSdat().Build());
    ProgramRun plain = runProgram("quillarc", {"-v", "-t", "0", "snd.sdat"}, work.Path().string());
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    ProgramRun unknown =
        runProgram("quillarc", {"--bogus", "-vq", "-t", "0", "snd.sdat"}, work.Path().string());
    EXPECT_EQ(unknown.exitStatus, 0);
    EXPECT_EQ(unknown.err,
              "Warning: unknown option --bogus ignored\nWarning: unknown option -q ignored\n");
    // The second run writes over the first one's set in the same directory, and reports it just as
    // if the directory were new.
    EXPECT_EQ(unknown.out, plain.out);
}

// Each input is converted as if it were given alone; a failing one costs only itself.
TEST(QuillarcInput, SeveralInputsEachGiveTheirOwnSet) {
    TempDirectory work;
    writeFileBytes(work.File("a.sdat"), validSdat().Build());
    // Sixteen bytes are enough for the reader to get as far as the wrong signature. The two-byte
    // file of a later test fails earlier, with the message about the end of the data.
    writeFileBytes(work.File("b.sdat"), {'N', 'O', 'P', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    SdatBuilder other = validSdat();
    other.AddSequence("BGM_C", buildSSEQ({0x92, 0xFF}));
    writeFileBytes(work.File("c.sdat"), other.Build());
    // The output of each input on its own, which the joint run has to reproduce piece by piece and
    // in order.
    std::vector<std::string> alone;
    for (const char* input : {"a.sdat", "b.sdat", "c.sdat"}) {
        ProgramRun run = runProgram("quillarc", {"-v", "-t", "0", input}, work.Path().string());
        alone.push_back(run.out);
    }
    // Takes away the sets of the single runs, so that the listings below show what the joint run
    // wrote.
    fs::remove_all(work.File("a_quillarc"));
    fs::remove_all(work.File("c_quillarc"));

    ProgramRun run =
        runProgram("quillarc", {"-v", "-t", "0", "a.sdat", "b.sdat", "missing.sdat", "c.sdat"},
                   work.Path().string());
    // Two of the four inputs fail, and the status is 1 even though the last one succeeds.
    EXPECT_EQ(run.exitStatus, 1);
    // missing.sdat adds nothing to standard output, so three pieces make up the whole.
    EXPECT_EQ(run.out, alone[0] + alone[1] + alone[2]);
    EXPECT_EQ(run.err,
              "Error: b.sdat: NDS Standard Header for SDAT invalid\n"
              "Error: missing.sdat: File missing.sdat does not exist.\n");
    EXPECT_EQ(
        entriesOf(work.File("a_quillarc")),
        (std::vector<std::string>{"0000 - BGM_A.minitrax", "0001 - BGM_B.minitrax", "a.traxlib"}));
    EXPECT_EQ(entriesOf(work.File("c_quillarc")),
              (std::vector<std::string>{"0000 - BGM_A.minitrax", "0001 - BGM_B.minitrax",
                                        "0002 - BGM_C.minitrax", "c.traxlib"}));
    // The bad input leaves no directory, as when it is given alone.
    EXPECT_FALSE(fs::exists(work.File("b_quillarc")));
    EXPECT_FALSE(fs::exists(work.File("missing_quillarc")));

    // Every input good: status 0 and nothing on standard error.
    ProgramRun good = runProgram("quillarc", {"-t", "0", "a.sdat", "c.sdat"}, work.Path().string());
    EXPECT_EQ(good.exitStatus, 0);
    EXPECT_EQ(good.err, "");
}

// Failures before the archive is read leave no directory behind.
TEST(QuillarcInput, MissingFileOrBadNumberCreatesNoDirectory) {
    TempDirectory work;
    writeFileBytes(work.File("snd.sdat"), validSdat().Build());
    ProgramRun missing = runProgram("quillarc", {"-v", "missing.sdat"}, work.Path().string());
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: missing.sdat: File missing.sdat does not exist.\n");

    // The number is refused before an input is looked at, so the message names no file and the
    // good archive is not converted.
    ProgramRun badNumber = runProgram("quillarc", {"-t", "1.5", "snd.sdat"}, work.Path().string());
    EXPECT_EQ(badNumber.exitStatus, 1);
    EXPECT_EQ(badNumber.err, "Error: 1.5\n");

    // A directory given as input gets the same message as a missing file.
    fs::create_directory(work.File("folder.sdat"));
    ProgramRun directory = runProgram("quillarc", {"folder.sdat"}, work.Path().string());
    EXPECT_EQ(directory.exitStatus, 1);
    EXPECT_EQ(directory.err, "Error: folder.sdat: File folder.sdat does not exist.\n");
    EXPECT_EQ(entriesOf(work.Path()), (std::vector<std::string>{"folder.sdat", "snd.sdat"}));
}

// A damaged input, or a ROM given by mistake, fails with the reader's message and leaves no
// output directory; one that was there before stays as it was.
TEST(QuillarcInput, InputThatIsNoGoodArchiveFailsWithItsMessage) {
    std::vector<uint8_t> truncated = validSdat().Build();
    // With the last three bytes gone, the reader runs past the end of the data.
    truncated.resize(truncated.size() - 3);
    SdatBuilder withBadSequence = validSdat();
    std::vector<uint8_t> badSequence = buildSSEQ({0x92, 0xFF});
    // Spoils the signature of one sequence in an otherwise good archive. The two good ones are not
    // converted without it: the whole input fails.
    badSequence[0] = 'X';
    withBadSequence.AddSequence("BROKEN", badSequence);
    SdatBuilder withoutSequences;
    withoutSequences.AddBank("BANK", buildSBNK({}));
    const std::string text = "just some notes\n";
    RomBuilder rom;
    // The ROM holds a good archive, but the program expects its input to begin with one and does
    // not search inside.
    rom.Add(validSdat().Build(), 0x40);

    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* directory;
        const char* error;
    };
    const Case cases[] = {
        {"notes.txt", std::vector<uint8_t>(text.begin(), text.end()), "notes_quillarc",
         "Error: notes.txt: NDS Standard Header for SDAT invalid\n"},
        {"empty.sdat",
         {},
         "empty_quillarc",
         "Error: empty.sdat: PseudoReadFile position was set past the end of the data.\n"},
        {"cut.sdat", truncated, "cut_quillarc",
         "Error: cut.sdat: PseudoReadFile position was set past the end of the data.\n"},
        {"bad.sdat", withBadSequence.Build(), "bad_quillarc",
         "Error: bad.sdat: NDS Standard Header for SSEQ invalid\n"},
        {"banks.sdat", withoutSequences.Build(), "banks_quillarc",
         "Error: banks.sdat: No SSEQ records found in SDAT\n"},
        {"game.nds", rom.Build(), "game_quillarc",
         "Error: game.nds: NDS Standard Header for SDAT invalid\n"},
    };
    for (const Case& c : cases) {
        // Runs each input twice, without and with its output directory there beforehand.
        for (bool existed : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (existed ? ", directory there before" : ""));
            TempDirectory work;
            writeFileBytes(work.File(c.file), c.bytes);
            if (existed)
                fs::create_directory(work.File(c.directory));
            ProgramRun run = runProgram("quillarc", {c.file}, work.Path().string());
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, c.error);
            // The same comparison covers both rounds: the directory must not be created in the
            // first, nor removed in the second.
            EXPECT_EQ(fs::is_directory(work.File(c.directory)), existed);
            if (existed) {
                EXPECT_TRUE(fs::is_empty(work.File(c.directory)));
            }
        }
    }
}

// Within one run, a second input whose set would go into the same directory under the same
// library name is refused: its library would replace the first set's, whose minis would then
// play another archive.
TEST(QuillarcInput, SecondInputOfARunWithTheSameLibraryIsRefused) {
    // Converts a.sdat alone to learn what its set looks like, then converts it together with a
    // second input of the same base name and expects that set unchanged.
    TempDirectory work;
    writeFileBytes(work.File("a.sdat"), validSdat().Build());
    SdatBuilder other = validSdat();
    // The extra sequence makes the second archive different, so if its set were written the
    // library would change and a third mini would appear.
    other.AddSequence("BGM_C", buildSSEQ({0x92, 0xFF}));
    writeFileBytes(work.File("a.bin"), other.Build());
    ASSERT_EQ(runProgram("quillarc", {"-t", "0", "a.sdat"}, work.Path().string()).exitStatus, 0);
    // Maps file names to contents, because a replaced library would keep its name.
    std::map<std::string, std::vector<uint8_t>> alone;
    for (const std::string& name : entriesOf(work.File("a_quillarc")))
        alone[name] = readFileBytes(work.File("a_quillarc/" + name));
    fs::remove_all(work.File("a_quillarc"));

    // The same directory however it is spelt.
    for (const char* second : {"a.bin", "./a.bin"}) {
        SCOPED_TRACE(second);
        ProgramRun run =
            runProgram("quillarc", {"-t", "0", "a.sdat", second}, work.Path().string());
        EXPECT_EQ(run.exitStatus, 1);
        // The message names the second input as it was typed, but the directory and the first
        // input in the same form both times.
        EXPECT_EQ(run.err, std::string("Error: ") + second +
                               ": its set would replace a_quillarc/a.traxlib, the library that "
                               "a.sdat wrote earlier in this run, and break that set; nothing "
                               "written for it\n");
        std::map<std::string, std::vector<uint8_t>> written;
        for (const std::string& name : entriesOf(work.File("a_quillarc")))
            written[name] = readFileBytes(work.File("a_quillarc/" + name));
        EXPECT_EQ(written, alone);
        // Clears the set so that the next spelling starts without an output directory, as this one
        // did.
        fs::remove_all(work.File("a_quillarc"));
    }

    // An earlier input that wrote nothing leaves the place free.
    writeFileBytes(work.File("b.sdat"), {'N', 'O'});
    writeFileBytes(work.File("b.bin"), validSdat().Build());
    // Both inputs lead to b_quillarc/b.traxlib, but b.sdat is too short to read and so claims
    // nothing. The status is 1 because of b.sdat alone; b.bin gives no error and its set is
    // written.
    ProgramRun freed = runProgram("quillarc", {"-t", "0", "b.sdat", "b.bin"}, work.Path().string());
    EXPECT_EQ(freed.exitStatus, 1);
    EXPECT_EQ(freed.err,
              "Error: b.sdat: PseudoReadFile position was set past the end of the data.\n");
    EXPECT_EQ(
        entriesOf(work.File("b_quillarc")),
        (std::vector<std::string>{"0000 - BGM_A.minitrax", "0001 - BGM_B.minitrax", "b.traxlib"}));
}

// Minis of the directory outside the new set that name the library it replaces will play the new
// archive: a warning counts them, and they stay.
TEST(QuillarcInput, OtherMinisNamingTheReplacedLibraryAreCounted) {
    TempDirectory work;
    writeFileBytes(work.File("a.sdat"), validSdat().Build());
    ProgramRun first = runProgram("quillarc", {"-t", "0", "a.sdat"}, work.Path().string());
    EXPECT_EQ(first.err, "");
    // Minis that name another library, or none that reads, do not count.
    writeFileBytes(work.File("a_quillarc/junk.minitrax"), {'j', 'u', 'n', 'k'});
    // A copy of a mini that does name a.traxlib, but under a library's extension, so it must be
    // left out of the count.
    fs::copy_file(work.File("a_quillarc/0000 - BGM_A.minitrax"), work.File("a_quillarc/b.traxlib"));

    struct Case {
        std::vector<std::pair<const char*, uint8_t>> sequences;
        std::string warning;
    };
    // The cases build on each other. The first writes BGM_A and BGM_X, which leaves the old 0001 -
    // BGM_B outside the set. The second writes BGM_Y and BGM_Z, which leaves BGM_A, BGM_B and
    // BGM_X: three minis, and the plural wording.
    const Case cases[] = {
        {{{"BGM_A", 0x93}, {"BGM_X", 0x94}},
         "Warning: 1 mini in a_quillarc that is not part of this set names a.traxlib; it will "
         "now load the new library\n"},
        {{{"BGM_Y", 0x95}, {"BGM_Z", 0x96}},
         "Warning: 3 minis in a_quillarc that are not part of this set name a.traxlib; they "
         "will now load the new library\n"},
    };
    for (const Case& c : cases) {
        SdatBuilder next;
        for (const auto& [label, note] : c.sequences)
            next.AddSequence(label, buildSSEQ({note, 0xFF}));
        // The input keeps its name while its content changes, so each run replaces the same
        // a.traxlib.
        writeFileBytes(work.File("a.sdat"), next.Build());
        ProgramRun run = runProgram("quillarc", {"-t", "0", "a.sdat"}, work.Path().string());
        // The warning does not count as a failure.
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, c.warning);
    }
    // Everything written so far is still there, the minis that were counted included.
    EXPECT_EQ(entriesOf(work.File("a_quillarc")),
              (std::vector<std::string>{"0000 - BGM_A.minitrax", "0000 - BGM_Y.minitrax",
                                        "0001 - BGM_B.minitrax", "0001 - BGM_X.minitrax",
                                        "0001 - BGM_Z.minitrax", "a.traxlib", "b.traxlib",
                                        "junk.minitrax"}));
}

// A set that cannot be written into a new directory takes the directory with it.
TEST(QuillarcInput, FailedWriteIntoANewDirectoryLeavesNone) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
    TempDirectory work;
    // Noise after the archive, which the library carries: more than the limit below.
    std::vector<uint8_t> bytes = validSdat().Build();
    // A fixed seed gives the same noise in every run. The noise hardly compresses, so the 40000
    // bytes stay well above the limit of 16384 after packing.
    uint32_t state = 7;
    for (int i = 0; i < 40000; ++i) {
        state = state * 1103515245 + 12345;
        // Takes bits 16 to 23, since the low bits of such a generator repeat after few steps and
        // would compress.
        bytes.push_back(static_cast<uint8_t>(state >> 16));
    }
    writeFileBytes(work.File("snd.sdat"), bytes);
    // Declared outside the block so that the result can be checked after the limit is lifted.
    ProgramRun run;
    {
        // The started program inherits both the limit and the ignored signal, so its write fails
        // with the error text checked below instead of the signal ending it. The input is larger
        // than the limit and has to be written before this.
        FileSizeLimit limit(16384, FileSizeLimit::Signal::Ignored);
        ASSERT_TRUE(limit.Active());
        run = runProgram("quillarc", {"-t", "0", "snd.sdat"}, work.Path().string());
    }
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    // Neither the output directory nor a partly written file may remain beside the input.
    EXPECT_EQ(entriesOf(work.Path()), (std::vector<std::string>{"snd.sdat"}));
}

}  // namespace
