// quillrom end to end on ROM images built in code: the search and its numbering, filters,
// automatic and interactive selection, the SMAP-like file, previous-run reuse, the set's names and
// tags, and every error, including failed runs that must leave the previous set untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "PosixCalls.h"
#include "psf/PSFFile.h"
#include "sdat/SDAT.h"
#include "support/RomBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "support/TestNames.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;

// The error line of a ROM without a usable SDAT; it names the ROM.
std::string noSdatError(const std::string& rom) {
    return "Error: " + rom +
           ": Either there were no SSEQs within the SDATs of given NDS ROM, no SDATs in\n  the "
           "ROM, or the file was not an NDS ROM.\n";
}

// A one-track sequence playing one note; different notes give different files of equal size.
Bytes noteSequence(uint8_t note) {
    return buildSSEQ({note, 100, 48, 0xFF});
}

// A sequence selecting the given program before its note.
Bytes programSequence(uint32_t program, uint8_t note = 60) {
    return buildSSEQ(SequenceBuilder().Program(program).Note(note, 100, 48).End().Bytes());
}

// A bank of count PCM instruments, each playing wave 0 of the bank's first wave archive.
Bytes bankOf(size_t count) {
    std::vector<InstrumentDescription> instruments;
    for (size_t i = 0; i < count; ++i) {
        RegionBody body;
        body.noteNumber = static_cast<uint8_t>(40 + i % 80);
        instruments.push_back(InstrumentDescription::Plain(1, body));
    }
    return buildSBNK(instruments);
}

struct SequenceEntry {
    std::string label;
    Bytes sseq;
    bool absent = false;
};

SequenceEntry absentEntry() {
    return {"", {}, true};
}

// An archive whose sequences all use one bank of `instruments` instruments and one wave archive.
Bytes archive(const std::vector<SequenceEntry>& sequences, bool symb = true,
              size_t instruments = 1) {
    SdatBuilder builder;
    builder.layout.symb = symb;
    builder.AddWaveArchive("WAVE_MAIN", buildSWAR({WaveDescription::Make(0, {1, 2, 3, 4})}));
    builder.AddBank("BANK_MAIN", bankOf(instruments), {0, kNone, kNone, kNone});
    builder.AddPlayer("PLAYER_MAIN");
    for (const SequenceEntry& sequence : sequences) {
        if (sequence.absent)
            builder.AddAbsentSequence();
        else
            builder.AddSequence(sequence.label, sequence.sseq);
    }
    return builder.Build();
}

// The two-SDAT ROM most tests use: a false signature first, SDAT 1 with SEQ_A, an absent record
// and SEQ_B, SDAT 2 with its own SEQ_A (other data) and SEQ_C, a copy of SDAT 1's SEQ_B.
Bytes twoSdatRom() {
    RomBuilder rom;
    rom.GameCode("QRTB");
    rom.AddFalseSignature(1);
    rom.Add(archive({{"SEQ_A", noteSequence(60)}, absentEntry(), {"SEQ_B", noteSequence(62)}}), 3);
    rom.Add(archive({{"SEQ_A", noteSequence(64)}, {"SEQ_C", noteSequence(62)}}), 5);
    return rom.Build();
}

struct Member {
    Bytes reserved;
    Lines tags;
};

Member readMember(const std::string& path) {
    PSFFile file(path);
    return {file.ReadReserved(PSFFile::TRAXVersion), file.ReadTags(PSFFile::TRAXVersion).ToLines()};
}

Bytes recordNumber(uint8_t number) {
    return {number, 0, 0, 0};
}

class Quillrom : public testing::Test {
  protected:
    void WriteRom(const Bytes& bytes, const std::string& name = "game.nds") {
        input = directory.File(name);
        output = directory.File(name.substr(0, name.rfind('.')) + "_quillrom");
        writeFileBytes(input, bytes);
    }
    ProgramRun Run(std::vector<std::string> options, const std::string& answers = "") const {
        options.push_back(input);
        return runProgram("quillrom", options, "", answers);
    }
    std::string File(const std::string& name) const { return output + "/" + name; }
    Lines OutputFiles() const {
        Lines names;
        for (const fs::directory_entry& entry : fs::directory_iterator(output))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::map<std::string, Bytes> OutputContents() const {
        std::map<std::string, Bytes> contents;
        for (const std::string& name : OutputFiles())
            contents[name] = readFileBytes(File(name));
        return contents;
    }
    Lines TagsOf(const std::string& name) const { return readMember(File(name)).tags; }
    SDAT LibrarySdat(const std::string& name) const {
        PSFFile library(File(name));
        PseudoReadFile reader(library.ReadProgram(ProgramLayout::TRAX), name);
        SDAT sdat;
        sdat.Read(name, reader, true);
        return sdat;
    }
    // Rewrites a member with one more tag, as a user's tag editor would.
    void AddTag(const std::string& name, const std::string& line) const {
        PSFFile member(File(name));
        Bytes reserved = member.ReadReserved(PSFFile::TRAXVersion);
        Lines tags = member.ReadTags(PSFFile::TRAXVersion).ToLines();
        tags.push_back(line);
        PSFFile::Write(File(name), reserved, member.ReadProgram(ProgramLayout::TRAX), tags);
    }

    TempDirectory directory;
    std::string input;
    std::string output;
};

TEST_F(Quillrom, SearchNumbersTheArchivesItReadsAndSkipsFalseSignatures) {
    WriteRom(twoSdatRom());
    ProgramRun run = this->Run({"-v", "-a", "-t", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // SEQ_C duplicates SEQ_B and goes in the first stripping pass, unasked.
    EXPECT_EQ(run.out, "Output will go to " + output +
                           "\n"
                           "Searching for SDATs...\n"
                           "Found SDAT with 2 SSEQs.\n"
                           "Found SDAT with 2 SSEQs.\n"
                           "SEQ_A (from SDAT #1) was included automatically.\n"
                           "SEQ_B (from SDAT #1) was included automatically.\n"
                           "SEQ_A (from SDAT #2) was included automatically.\n"
                           "Created game.traxlib\n"
                           "Created 0000 - SEQ_A.minitrax\n"
                           "Created 0001 - SEQ_B.minitrax\n"
                           "Created 0002 - SEQ_A.minitrax\n");
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                    "0002 - SEQ_A.minitrax", "game.traxlib"}));
    EXPECT_EQ(TagsOf("0001 - SEQ_B.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_B", "origSDAT=1"}));
    Member second = readMember(File("0002 - SEQ_A.minitrax"));
    EXPECT_EQ(second.reserved, recordNumber(2));
    EXPECT_EQ(second.tags,
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_A", "origSDAT=2"}));
    SDAT library = LibrarySdat("game.traxlib");
    EXPECT_EQ(library.infoSection.SEQrecord.entries.size(), 3u);
    EXPECT_EQ(library.sdatCount, 2u);
}

TEST_F(Quillrom, StrippingListingsWithVerboseTwice) {
    WriteRom(twoSdatRom());
    ProgramRun run = this->Run({"-v", "-v", "-a", "-t", "0", "-x", "2/SEQ_A"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("The following SSEQ had duplicates, the duplicates will be removed:\n"
                           "  1/SEQ_B: 2/SEQ_C\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("The following SSEQ were excluded by request:\n  2/SEQ_A\n"),
              std::string::npos)
        << run.out;
}

TEST_F(Quillrom, FiltersWithSdatQualifiedPatterns) {
    WriteRom(twoSdatRom());
    ProgramRun run = this->Run({"-t", "0", "-x", "*", "-i", "2/SEQ_?", "-x", "*/SEQ_C"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "SEQ_A (from SDAT #1) was excluded on the command line.\n"
              "SEQ_B (from SDAT #1) was excluded on the command line.\n"
              "SEQ_A (from SDAT #2) was included on the command line.\n"
              "SEQ_C (from SDAT #2) was excluded on the command line.\n");
    // One sequence left: one file holding the whole archive, named as after the first pass.
    EXPECT_EQ(OutputFiles(), (Lines{"0002 - SEQ_A.trax"}));
    EXPECT_EQ(TagsOf("0002 - SEQ_A.trax"),
              (Lines{"traxby=Quill Rom", "origFilename=SEQ_A", "origSDAT=2"}));
}

TEST_F(Quillrom, PatternThatMatchedNoSequenceIsReportedOnStandardError) {
    WriteRom(twoSdatRom());
    ProgramRun plain = this->Run({"-n", "-a", "-t", "0", "-x", "2/SEQ_A"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    const std::map<std::string, Bytes> written = OutputContents();

    // SEQ_B stands only in SDAT 1; there is no SDAT 3.
    ProgramRun run = this->Run({"-n", "-a", "-t", "0", "-x", "2/SEQ_A", "-x", "2/SEQ_B",
                                "--include=3/*", "-i", "SEQ_PSG"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err,
              "Warning: -x 2/SEQ_B matched no sequence\n"
              "Warning: -i 3/* matched no sequence\n"
              "Warning: -i SEQ_PSG matched no sequence\n");
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(OutputContents(), written);
}

TEST_F(Quillrom, UnknownOptionsAreWarnedOfOnStandardErrorOnly) {
    WriteRom(twoSdatRom());
    ProgramRun plain = this->Run({"-n", "-a", "-t", "0"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    ProgramRun unknown = this->Run({"-n", "--bogus", "-aQ", "-t", "0"});
    EXPECT_EQ(unknown.exitStatus, 0);
    EXPECT_EQ(unknown.err,
              "Warning: unknown option --bogus ignored\nWarning: unknown option -Q ignored\n");
    EXPECT_EQ(unknown.out, plain.out);

    // An option after the ROM is one more input, which fails on its own.
    ProgramRun after = runProgram("quillrom", {"-n", "-a", "-t", "0", input, "-v"});
    EXPECT_EQ(after.exitStatus, 1);
    EXPECT_EQ(after.err,
              "Warning: -v after the file name is taken as a file name; options go first\n"
              "Error: -v: File -v does not exist.\n");
    EXPECT_EQ(after.out, plain.out);
}

struct AnswerCase {
    const char* name;
    std::string answers;
    Lines files;
    // Questions answered before the input ended; each one after that ends its line.
    size_t answeredBeforeTheEnd = 3;
};

class QuillromAnswers : public Quillrom, public testing::WithParamInterface<AnswerCase> {};

// Three undecided sequences after the first pass (SEQ_C duplicates SEQ_B there only later).
TEST_P(QuillromAnswers, AnswersReadLineByLineFromStandardInput) {
    const AnswerCase& c = GetParam();
    WriteRom(twoSdatRom());
    ProgramRun run = this->Run({"-t", "0", "-x", "2/SEQ_C"}, c.answers);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Lines questions = {"Would you like to keep SEQ_A (from SDAT #1)? [Y/n] ",
                             "Would you like to keep SEQ_B (from SDAT #1)? [Y/n] ",
                             "Would you like to keep SEQ_A (from SDAT #2)? [Y/n] "};
    std::string expected;
    for (size_t i = 0; i < questions.size(); ++i)
        expected += questions[i] + (i < c.answeredBeforeTheEnd ? "" : "\n");
    EXPECT_EQ(run.out, expected + "SEQ_C (from SDAT #2) was excluded on the command line.\n");
    // Standard input is no terminal: nothing is shown twice.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(OutputFiles(), c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuillromAnswers,
    testing::Values(AnswerCase{"YesNoEmpty",
                               "y\nN\n\n",
                               {"0000 - SEQ_A.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib"}},
                    AnswerCase{"FirstCharacterCounts", "yellow\nnope\nNo\n", {"0000 - SEQ_A.trax"}},
                    AnswerCase{
                        "LeadingSpaceIsPassedOver", " y\nn\n y\n\nn\n", {"0001 - SEQ_B.trax"}},
                    // The last answer has no line end: the input ends with it.
                    AnswerCase{"InputEndingEarlyTakesDefaults",
                               "n",
                               {"0001 - SEQ_B.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib"},
                               0},
                    AnswerCase{"InputEndingAfterAnAnswerTakesDefaults",
                               "n\n",
                               {"0001 - SEQ_B.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib"},
                               1},
                    AnswerCase{"NoInputTakesDefaults",
                               "",
                               {"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                "0002 - SEQ_A.minitrax", "game.traxlib"},
                               0}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Each ROM is converted in turn as if it were given alone, its questions answered in turn from
// the one standard input; a failing ROM costs only itself.
TEST_F(Quillrom, SeveralInputsAreConvertedInTurn) {
    RomBuilder other;
    other.Add(archive({{"SEQ_X", noteSequence(70)}, {"SEQ_Y", noteSequence(71)}}), 4);
    WriteRom(other.Build(), "other.nds");
    const std::string otherInput = input, otherOutput = output;
    WriteRom(Bytes(1000, 0x11), "bad.nds");
    const std::string badInput = input;
    WriteRom(twoSdatRom());
    const std::string gameAnswers = "y\nn\n\n", otherAnswers = "n\n\n";

    const std::string unmatched = "-x SEQ_NONE matched no sequence\n";
    ProgramRun gameAlone =
        runProgram("quillrom", {"-t", "0", "-x", "SEQ_NONE", input}, "", gameAnswers);
    ProgramRun otherAlone =
        runProgram("quillrom", {"-t", "0", "-x", "SEQ_NONE", otherInput}, "", otherAnswers);
    ASSERT_EQ(gameAlone.exitStatus, 0) << gameAlone.err;
    ASSERT_EQ(otherAlone.exitStatus, 0) << otherAlone.err;
    EXPECT_EQ(gameAlone.err, "Warning: " + unmatched);
    const std::map<std::string, Bytes> gameSet = OutputContents();
    const Lines otherFiles = {"0001 - SEQ_Y.trax"};
    EXPECT_EQ(OutputFiles(),
              (Lines{"0000 - SEQ_A.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib"}));
    fs::remove_all(output);
    fs::remove_all(otherOutput);

    ProgramRun run =
        runProgram("quillrom", {"-t", "0", "-x", "SEQ_NONE", input, badInput, otherInput}, "",
                   gameAnswers + otherAnswers);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, gameAlone.out + otherAlone.out);
    // With several ROMs, error and warning lines name their ROM.
    EXPECT_EQ(run.err, "Warning: " + input + ": " + unmatched + noSdatError(badInput) +
                           "Warning: " + otherInput + ": " + unmatched);
    EXPECT_EQ(OutputContents(), gameSet);
    Lines written;
    for (const fs::directory_entry& entry : fs::directory_iterator(otherOutput))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, otherFiles);
}

TEST_F(Quillrom, ClosedStandardInputTakesDefaults) {
    WriteRom(twoSdatRom());
    ProgramRun run = runProgramWithClosedStdin("quillrom", {"-t", "0", input});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                    "0002 - SEQ_A.minitrax", "game.traxlib"}));
}

TEST_F(Quillrom, DroppingOneOfTwoEqualLabelsExcludesTheOther) {
    RomBuilder rom;
    rom.Add(archive({{"SEQ_X", noteSequence(60)}, {"SEQ_X", noteSequence(61)}}));
    WriteRom(rom.Build());
    ProgramRun run = this->Run({"-t", "0"}, "n\n");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "Would you like to keep SEQ_X? [Y/n] SEQ_X was excluded on the command line.\n");
    EXPECT_EQ(OutputFiles(), (Lines{"game.traxlib"}));
}

const char* const kTwoSdatSmap =
    "# NOTE: This SMAP is not identical to SMAPs generated by other tools.\n"
    "#       It is meant for use with quillrom.\n"
    "\n"
    "# To exclude an SSEQ from the final TRAX set, you can put a '#' symbol\n"
    "# in front of the SSEQ's label.\n"
    "\n"
    "# SEQ:\n"
    "# label                     number SDAT# fileID bnk vol cpr ppr ply       size name\n"
    "  SEQ_A                          0     1      0   0 127  64  32   0         32 "
    "\\Seq\\SEQ_A.sseq\n"
    "                                 1\n"
    "  SEQ_B                          2     1      1   0 127  64  32   0         32 "
    "\\Seq\\SEQ_B.sseq\n"
    "  SEQ_A                          3     2      4   1 127  64  32   1         32 "
    "\\Seq\\SEQ_A.sseq\n"
    "  SEQ_C                          4     2      5   1 127  64  32   1         32 "
    "\\Seq\\SEQ_C.sseq\n";

TEST_F(Quillrom, SmapFileIsWrittenWholeAndReadBackAfterEdits) {
    WriteRom(twoSdatRom());
    ProgramRun created = Run({"-s", "map.txt"});
    ASSERT_EQ(created.exitStatus, 0) << created.err;
    EXPECT_EQ(created.out, "Created SMAP: " + output + "/map.txt\n");
    EXPECT_EQ(OutputFiles(), (Lines{"map.txt"}));
    Bytes text = readFileBytes(File("map.txt"));
    EXPECT_EQ(std::string(text.begin(), text.end()), kTwoSdatSmap);

    // Read back unedited, nothing is excluded; duplicates still go.
    ProgramRun unedited = Run({"-t", "0", "-S", "map.txt"});
    ASSERT_EQ(unedited.exitStatus, 0) << unedited.err;
    EXPECT_EQ(unedited.out, "");
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                    "0002 - SEQ_A.minitrax", "game.traxlib", "map.txt"}));

    // SDAT 1's SEQ_A commented out and SEQ_C's line indented by three spaces.
    std::string edited = kTwoSdatSmap;
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = edited.find(from);
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, from.size(), to);
    };
    replace("  SEQ_A                          0", "# SEQ_A                          0");
    replace("  SEQ_C ", "   SEQ_C");
    writeFileBytes(File("map.txt"), Bytes(edited.begin(), edited.end()));
    ProgramRun used = Run({"-t", "0", "-S", "map.txt"});
    ASSERT_EQ(used.exitStatus, 0) << used.err;
    EXPECT_EQ(used.out, "");
    EXPECT_EQ(OutputFiles(),
              (Lines{"0001 - SEQ_B.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib", "map.txt"}));
    EXPECT_EQ(TagsOf("0002 - SEQ_A.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_A", "origSDAT=2"}));

    // A "#" in front of the label drops SDAT 2's SEQ_A too; the number column is not read.
    replace("  SEQ_A                          3", "  #SEQ_A                        99");
    writeFileBytes(File("map.txt"), Bytes(edited.begin(), edited.end()));
    ASSERT_EQ(Run({"-t", "0", "-S", "map.txt"}).exitStatus, 0);
    EXPECT_EQ(OutputFiles(), (Lines{"0001 - SEQ_B.trax", "map.txt"}));
}

TEST_F(Quillrom, SmapOfOneArchiveWithoutSymbAndWithALongLabel) {
    RomBuilder rom;
    rom.Add(archive({{"", noteSequence(60)}, absentEntry()}, false));
    WriteRom(rom.Build());
    ProgramRun created = Run({"-s", "map.txt"});
    ASSERT_EQ(created.exitStatus, 0) << created.err;
    Bytes text = readFileBytes(File("map.txt"));
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "# NOTE: This SMAP is not identical to SMAPs generated by other tools.\n"
              "#       It is meant for use with quillrom.\n"
              "\n"
              "# To exclude an SSEQ from the final TRAX set, you can put a '#' symbol\n"
              "# in front of the SSEQ's label.\n"
              "\n"
              "# NOTE: This SDAT did not have a SYMB section. Labels were generated.\n"
              "\n"
              "# SEQ:\n"
              "# label                     number fileID bnk vol cpr ppr ply       size name\n"
              "  SSEQ0000                       0      0   0 127  64  32   0         32 "
              "\\Seq\\SSEQ0000.sseq\n"
              "                                 1\n");

    RomBuilder longLabel;
    std::string label(30, 'L');
    longLabel.Add(archive({{label, noteSequence(60)}}));
    WriteRom(longLabel.Build(), "long.nds");
    ASSERT_EQ(Run({"-s", "map.txt"}).exitStatus, 0);
    Bytes longText = readFileBytes(File("map.txt"));
    std::string smap(longText.begin(), longText.end());
    EXPECT_NE(smap.find("# label                         number fileID"), std::string::npos);
    EXPECT_NE(smap.find("  " + label + "     0      0"), std::string::npos);
}

TEST_F(Quillrom, SmapWriteAndReadFailures) {
    WriteRom(twoSdatRom());
    ProgramRun unwritable = Run({"-s", "missing/map.txt"});
    EXPECT_EQ(unwritable.exitStatus, 1);
    EXPECT_EQ(unwritable.out, "");
    EXPECT_EQ(unwritable.err.rfind(
                  "Error: " + input + ": Cannot write " + output + "/missing/map.txt: ", 0),
              0u)
        << unwritable.err;

    ProgramRun unreadable = Run({"-S", "missing.txt"});
    EXPECT_EQ(unreadable.exitStatus, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "Error: " + input + ": Cannot read SMAP file " + output +
                                  "/missing.txt: No such file or directory\n");
    fs::create_directory(File("folder"));
    ProgramRun folder = Run({"-S", "folder"});
    EXPECT_EQ(folder.exitStatus, 1);
    EXPECT_EQ(folder.err, "Error: " + input + ": Cannot read SMAP file " + output +
                              "/folder: Is a directory\n");
    EXPECT_EQ(OutputFiles(), Lines{"folder"});
}

struct UnusableSmapCase {
    const char* description;
    // Makes what stands at the SMAP path; returns the reason the run gives.
    std::string (*make)(const std::string& path);
};

std::string makeFifo(const std::string& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return "Not a regular file";
}

std::string makeLinkToDevZero(const std::string& path) {
    fs::create_symlink("/dev/zero", path);
    return "Not a regular file";
}

std::string makeDirectory(const std::string& path) {
    fs::create_directory(path);
    return "Is a directory";
}

class QuillromUnusableSmap : public Quillrom,
                             public testing::WithParamInterface<UnusableSmapCase> {};

// Neither option waits on a FIFO, reads a device or writes onto anything but a regular file; the
// run ends at once with status 1 and leaves what stands there.
TEST_P(QuillromUnusableSmap, IsRefusedWithoutWaitingOrReading) {
    if (GetParam().make == makeFifo) {
        SKIP_WITHOUT(Fifos, "FIFOs are POSIX-only");
    }
    if (GetParam().make == makeLinkToDevZero) {
        SKIP_WITHOUT(DeviceFiles, "device files such as /dev/zero are POSIX-only");
    }
    WriteRom(twoSdatRom());
    fs::create_directory(output);
    std::string reason = GetParam().make(File("map.txt"));
    ProgramRun used = Run({"-S", "map.txt"});
    EXPECT_EQ(used.exitStatus, 1);
    EXPECT_EQ(used.out, "");
    EXPECT_EQ(used.err, "Error: " + input + ": Cannot read SMAP file " + output +
                            "/map.txt: " + reason + "\n");
    ProgramRun created = Run({"-s", "map.txt"});
    EXPECT_EQ(created.exitStatus, 1);
    EXPECT_EQ(created.out, "");
    EXPECT_EQ(created.err,
              "Error: " + input + ": Cannot write " + output + "/map.txt: " + reason + "\n");
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(File("map.txt"))));
    EXPECT_EQ(OutputFiles(), Lines{"map.txt"});
}

INSTANTIATE_TEST_SUITE_P(Cases, QuillromUnusableSmap,
                         testing::Values(UnusableSmapCase{"fifo without a writer", makeFifo},
                                         UnusableSmapCase{"link to dev zero", makeLinkToDevZero},
                                         UnusableSmapCase{"directory", makeDirectory}),
                         NameFromDescription());

TEST_F(Quillrom, SmapFileOfUnboundSizeOrLineIsRefused) {
    WriteRom(twoSdatRom());
    ASSERT_EQ(Run({"-s", "map.txt"}).exitStatus, 0);
    // A sparse file one byte over the limit reads nothing before it is refused.
    fs::resize_file(File("map.txt"), (size_t{48} << 20) + 1);
    ProgramRun large = Run({"-S", "map.txt"});
    EXPECT_EQ(large.exitStatus, 1);
    EXPECT_EQ(large.err, "Error: " + input + ": Cannot read SMAP file " + output +
                             "/map.txt: Larger than 48 MiB\n");

    // Line 2 is one byte longer than the limit.
    std::string text = "  SEQ_A 0 1\n  " + std::string((64 << 10) - 1, 'L') + "\n";
    writeFileBytes(File("map.txt"), Bytes(text.begin(), text.end()));
    ProgramRun longLine = Run({"-S", "map.txt"});
    EXPECT_EQ(longLine.exitStatus, 1);
    EXPECT_EQ(longLine.err, "Error: " + input + ": Cannot read SMAP file " + output +
                                "/map.txt: line 2 is longer than 65536 bytes\n");
    EXPECT_EQ(OutputFiles(), Lines{"map.txt"});

    // A line of exactly the limit is read.
    text.erase(text.size() - 2, 1);
    writeFileBytes(File("map.txt"), Bytes(text.begin(), text.end()));
    ProgramRun longest = Run({"-t", "0", "-S", "map.txt"});
    EXPECT_EQ(longest.exitStatus, 0) << longest.err;
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_A.trax", "map.txt"}));
}

TEST_F(Quillrom, SmapPathsAbsoluteAsTheyAreRelativeInsideTheOutputDirectory) {
    WriteRom(twoSdatRom());
    const std::string elsewhere = directory.File("maps");
    fs::create_directory(elsewhere);
    ProgramRun created = Run({"-s", elsewhere + "/game.smap"});
    ASSERT_EQ(created.exitStatus, 0) << created.err;
    EXPECT_EQ(created.out, "Created SMAP: " + elsewhere + "/game.smap\n");
    Bytes text = readFileBytes(elsewhere + "/game.smap");
    EXPECT_EQ(std::string(text.begin(), text.end()), kTwoSdatSmap);
    ProgramRun used = Run({"-t", "0", "-S", elsewhere + "/game.smap"});
    ASSERT_EQ(used.exitStatus, 0) << used.err;
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                    "0002 - SEQ_A.minitrax", "game.traxlib"}));

    // A relative path with a directory part stays inside the output directory; a link to a
    // regular file is read through, and writing replaces the file it names, keeping the link.
    SKIP_WITHOUT(SymbolicLinks, "the rest needs a symbolic link, which this system refuses");
    fs::create_directory(File("maps"));
    fs::create_symlink(elsewhere + "/game.smap", File("maps/link.smap"));
    ProgramRun linked = Run({"-t", "0", "-S", "maps/link.smap"});
    ASSERT_EQ(linked.exitStatus, 0) << linked.err;
    writeFileBytes(elsewhere + "/game.smap", {'#'});
    ProgramRun rewritten = Run({"-s", "maps/link.smap"});
    ASSERT_EQ(rewritten.exitStatus, 0) << rewritten.err;
    EXPECT_EQ(rewritten.out, "Created SMAP: " + output + "/maps/link.smap\n");
    EXPECT_TRUE(fs::is_symlink(File("maps/link.smap")));
    text = readFileBytes(elsewhere + "/game.smap");
    EXPECT_EQ(std::string(text.begin(), text.end()), kTwoSdatSmap);
}

TEST_F(Quillrom, ArchiveWithoutSymbKeepsOneLabelEverywhere) {
    // SDAT 2 has no SYMB block: its sequences are labelled after their file IDs in the merged
    // archive (SDAT 1 holds files 0 to 2), whatever numbers stripping gives them later.
    RomBuilder rom;
    rom.Add(archive({{"SEQ_A", noteSequence(60)}}));
    rom.Add(archive({{"", noteSequence(70)}, {"", noteSequence(71)}}, false), 7);
    WriteRom(rom.Build());
    ProgramRun run = this->Run({"-a", "-t", "0", "-x", "2/SSEQ0004"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "SEQ_A (from SDAT #1) was included automatically.\n"
              "SSEQ0003 (from SDAT #2) was included automatically.\n"
              "SSEQ0004 (from SDAT #2) was excluded on the command line.\n");
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_A.minitrax", "SSEQ0003.minitrax", "game.traxlib"}));
    EXPECT_EQ(TagsOf("SSEQ0003.minitrax"), (Lines{"_lib=game.traxlib", "traxby=Quill Rom",
                                                  "origFilename=SSEQ0003", "origSDAT=2"}));
    SDAT library = LibrarySdat("game.traxlib");
    EXPECT_EQ(library.symbSection.SEQrecord.entries, (Lines{"SEQ_A", "SSEQ0003"}));

    // The next run finds SSEQ0003 in the previous set under the same label and keeps it.
    ProgramRun again = this->Run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out,
              "SEQ_A (from SDAT #1) was included automatically.\n"
              "SSEQ0003 (from SDAT #2) was included automatically.\n"
              "SSEQ0004 (from SDAT #2) was excluded automatically.\n");
}

struct ExpectedSequence {
    std::string label;
    std::string sdat;
    std::string file;
};

struct UnlabelledRomCase {
    const char* description;
    bool labelledSdatFirst;
    std::vector<ExpectedSequence> sequences;
};

class QuillromUnlabelledSdats : public Quillrom,
                                public testing::WithParamInterface<UnlabelledRomCase> {};

// Two archives without SYMB blocks would both label their first sequence SSEQ0000 after their own
// file IDs; the merged archive's file IDs give every sequence a label of its own, used as its
// prompt, SMAP line, file name, "origFilename", SYMB name and previous-run key.
TEST_P(QuillromUnlabelledSdats, EverySequenceHasALabelAndAMiniOfItsOwn) {
    const UnlabelledRomCase& c = GetParam();
    RomBuilder rom;
    if (c.labelledSdatFirst)
        rom.Add(archive({{"SEQ_A", noteSequence(50)}}));
    rom.Add(archive({{"", noteSequence(60)}, {"", noteSequence(61)}}, false), 1);
    rom.Add(
        archive({{"", noteSequence(70)}, {"", noteSequence(71)}, {"", noteSequence(72)}}, false),
        2);
    WriteRom(rom.Build());

    ASSERT_EQ(Run({"-s", "map.txt"}).exitStatus, 0);
    Bytes map = readFileBytes(File("map.txt"));
    std::string smap(map.begin(), map.end());
    ProgramRun run = this->Run({"-v", "-a", "-t", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    Lines files{"game.traxlib", "map.txt"};
    Lines labels;
    for (const ExpectedSequence& sequence : c.sequences) {
        EXPECT_NE(smap.find("  " + sequence.label + " "), std::string::npos) << smap;
        EXPECT_NE(run.out.find(sequence.label + " (from SDAT #" + sequence.sdat +
                               ") was included automatically.\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Created " + sequence.file + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(TagsOf(sequence.file),
                  (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=" + sequence.label,
                         "origSDAT=" + sequence.sdat}));
        files.push_back(sequence.file);
        labels.push_back(sequence.label);
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(OutputFiles(), files);
    if (c.labelledSdatFirst) {
        EXPECT_EQ(LibrarySdat("game.traxlib").symbSection.SEQrecord.entries, labels);
    }

    // An edited title stays with its own sequence on the next run.
    const std::string& last = c.sequences.back().file;
    AddTag(last, "title=Last Tune");
    ProgramRun again = this->Run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(OutputFiles(), files);
    for (const ExpectedSequence& sequence : c.sequences)
        EXPECT_EQ(TagsOf(sequence.file).back() == "title=Last Tune", sequence.file == last)
            << sequence.file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuillromUnlabelledSdats,
    testing::Values(UnlabelledRomCase{"only unlabelled archives",
                                      false,
                                      {{"SSEQ0000", "1", "SSEQ0000.minitrax"},
                                       {"SSEQ0001", "1", "SSEQ0001.minitrax"},
                                       {"SSEQ0004", "2", "SSEQ0004.minitrax"},
                                       {"SSEQ0005", "2", "SSEQ0005.minitrax"},
                                       {"SSEQ0006", "2", "SSEQ0006.minitrax"}}},
                    UnlabelledRomCase{"beside a labelled archive",
                                      true,
                                      {{"SEQ_A", "1", "0000 - SEQ_A.minitrax"},
                                       {"SSEQ0003", "2", "SSEQ0003.minitrax"},
                                       {"SSEQ0004", "2", "SSEQ0004.minitrax"},
                                       {"SSEQ0007", "3", "SSEQ0007.minitrax"},
                                       {"SSEQ0008", "3", "SSEQ0008.minitrax"},
                                       {"SSEQ0009", "3", "SSEQ0009.minitrax"}}}),
    NameFromDescription());

TEST_F(Quillrom, PreviousSetWithoutSymbStillGivesItsTags) {
    RomBuilder rom;
    rom.Add(archive({{"", noteSequence(60)}, {"", noteSequence(61)}}, false), 2);
    WriteRom(rom.Build());
    ASSERT_EQ(Run({"-a", "-t", "0"}).exitStatus, 0);
    ASSERT_EQ(OutputFiles(), (Lines{"SSEQ0000.minitrax", "SSEQ0001.minitrax", "game.traxlib"}));
    AddTag("SSEQ0001.minitrax", "title=Unnamed Tune");

    // No labels in the previous SDAT, so nothing tells which sequences it held: all stay.
    ProgramRun again = Run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out,
              "SSEQ0000 was included automatically.\n"
              "SSEQ0001 was included automatically.\n");
    EXPECT_EQ(TagsOf("SSEQ0001.minitrax"), (Lines{"_lib=game.traxlib", "traxby=Quill Rom",
                                                  "origFilename=SSEQ0001", "title=Unnamed Tune"}));
}

TEST_F(Quillrom, PreviousRunKeepsEditedTagsAndFileNames) {
    WriteRom(twoSdatRom());
    ASSERT_EQ(Run({"-a", "-t", "0", "-x", "1/SEQ_A"}).exitStatus, 0);
    ASSERT_EQ(OutputFiles(),
              (Lines{"0001 - SEQ_B.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib"}));
    AddTag("0001 - SEQ_B.minitrax", "title=Field Theme");
    AddTag("0001 - SEQ_B.minitrax", "length=01:00");
    fs::rename(File("0002 - SEQ_A.minitrax"), File("Second Theme.minitrax"));

    ProgramRun again = Run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    // SDAT 1's SEQ_A was not in the previous set, so automatic mode drops it; SEQ_C matches the
    // previous SEQ_B, so it takes part in the first pass's duplicate removal and is gone by then.
    EXPECT_EQ(again.out,
              "SEQ_A (from SDAT #1) was excluded automatically.\n"
              "SEQ_B (from SDAT #1) was included automatically.\n"
              "SEQ_A (from SDAT #2) was included automatically.\n");
    EXPECT_EQ(OutputFiles(),
              (Lines{"0001 - SEQ_B.minitrax", "Second Theme.minitrax", "game.traxlib"}));
    EXPECT_EQ(TagsOf("0001 - SEQ_B.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_B", "origSDAT=1",
                     "title=Field Theme", "length=01:00"}));
    Member second = readMember(File("Second Theme.minitrax"));
    EXPECT_EQ(second.reserved, recordNumber(1));
    EXPECT_EQ(second.tags.back(), "origSDAT=2");

    // With --nocopy nothing is carried over and the old files that are no members go.
    ProgramRun fresh = Run({"-a", "-t", "0", "-n", "-x", "1/SEQ_A"});
    ASSERT_EQ(fresh.exitStatus, 0) << fresh.err;
    EXPECT_EQ(OutputFiles(),
              (Lines{"0001 - SEQ_B.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib"}));
    EXPECT_EQ(TagsOf("0001 - SEQ_B.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_B", "origSDAT=1"}));
}

// One SDAT: SEQ_MULTI_ALT has SEQ_MULTI's bytes on a bank that is a copy of SEQ_MULTI's, so
// stripping removes it as a duplicate; SEQ_TITLE_PSG has SEQ_TITLE's bytes on a bank of its own,
// which pruning leaves another bank, so it is no duplicate.
Bytes multiRom() {
    SdatBuilder builder;
    builder.AddWaveArchive("WAVE_MAIN", buildSWAR({WaveDescription::Make(0, {1, 2, 3, 4})}));
    builder.AddBank("BANK_MAIN", bankOf(1), {0, kNone, kNone, kNone});
    builder.AddBank("BANK_ALT", bankOf(1), {0, kNone, kNone, kNone});
    RegionBody psg;
    psg.noteNumber = 90;
    builder.AddBank("BANK_PSG", buildSBNK({InstrumentDescription::Plain(1, psg)}),
                    {0, kNone, kNone, kNone});
    builder.AddPlayer("PLAYER_MAIN");
    builder.AddSequence("SEQ_TITLE", noteSequence(60), 0);
    builder.AddSequence("SEQ_MULTI", noteSequence(62), 0);
    builder.AddSequence("SEQ_MULTI_ALT", noteSequence(62), 1);
    builder.AddSequence("SEQ_TITLE_PSG", noteSequence(60), 2);
    builder.AddSequence("SEQ_FIELD", noteSequence(64), 0);
    RomBuilder rom;
    rom.Add(builder.Build(), 3);
    return rom.Build();
}

std::string questionsFor(const Lines& names, const std::string& defaults) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += "Would you like to keep " + names[i] + "? [" +
                (defaults[i] == 'Y' ? "Y/n" : "y/N") + "] \n";
    return text;
}

// A re-run with the same options gives back the set the user edited, whichever of two equal
// sequences the first run kept.
TEST_F(Quillrom, RerunKeepsTheDuplicateTheEditedSetHolds) {
    WriteRom(multiRom());
    ASSERT_EQ(Run({"-a", "-t", "0", "-x", "SEQ_MULTI"}).exitStatus, 0);
    // Numbered after the first stripping pass, which SEQ_MULTI stays through.
    ASSERT_EQ(OutputFiles(), (Lines{"0000 - SEQ_TITLE.minitrax", "0002 - SEQ_MULTI_ALT.minitrax",
                                    "0003 - SEQ_TITLE_PSG.minitrax", "0004 - SEQ_FIELD.minitrax",
                                    "game.traxlib"}));
    fs::rename(File("0002 - SEQ_MULTI_ALT.minitrax"), File("Multi Alt.minitrax"));
    AddTag("Multi Alt.minitrax", "title=Multi Alt");
    const std::map<std::string, Bytes> edited = OutputContents();

    // Every question answered with its default: SEQ_MULTI was no member of the set.
    ProgramRun plain = Run({"-t", "0"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(plain.out, questionsFor({"SEQ_TITLE", "SEQ_MULTI", "SEQ_MULTI_ALT", "SEQ_TITLE_PSG",
                                       "SEQ_FIELD"},
                                      "YNYYY"));
    EXPECT_EQ(OutputContents(), edited);
    ProgramRun automatic = Run({"-a", "-t", "0"});
    ASSERT_EQ(automatic.exitStatus, 0) << automatic.err;
    EXPECT_EQ(automatic.out,
              "SEQ_TITLE was included automatically.\n"
              "SEQ_MULTI was excluded automatically.\n"
              "SEQ_MULTI_ALT was included automatically.\n"
              "SEQ_TITLE_PSG was included automatically.\n"
              "SEQ_FIELD was included automatically.\n");
    EXPECT_EQ(OutputContents(), edited);

    // Keeping SEQ_MULTI removes SEQ_MULTI_ALT as its duplicate, unasked; the survivor takes the
    // edited name and tags.
    ProgramRun kept = Run({"-t", "0"}, "\ny\n");
    ASSERT_EQ(kept.exitStatus, 0) << kept.err;
    EXPECT_EQ(kept.out,
              "Would you like to keep SEQ_TITLE? [Y/n] Would you like to keep SEQ_MULTI? "
              "[y/N] " +
                  questionsFor({"SEQ_TITLE_PSG", "SEQ_FIELD"}, "YY"));
    EXPECT_EQ(OutputFiles(),
              (Lines{"0000 - SEQ_TITLE.minitrax", "0003 - SEQ_TITLE_PSG.minitrax",
                     "0004 - SEQ_FIELD.minitrax", "Multi Alt.minitrax", "game.traxlib"}));
    Member survivor = readMember(File("Multi Alt.minitrax"));
    EXPECT_EQ(survivor.reserved, recordNumber(1));
    EXPECT_EQ(survivor.tags, (Lines{"_lib=game.traxlib", "traxby=Quill Rom",
                                    "origFilename=SEQ_MULTI", "title=Multi Alt"}));
    EXPECT_EQ(LibrarySdat("game.traxlib").symbSection.SEQrecord.entries,
              (Lines{"SEQ_TITLE", "SEQ_MULTI", "SEQ_TITLE_PSG", "SEQ_FIELD"}));
    // And the next run keeps that set as it stands.
    const std::map<std::string, Bytes> swapped = OutputContents();
    ProgramRun again = Run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(OutputContents(), swapped);
}

// Included on the command line, SEQ_MULTI takes part in the first pass and replaces the member
// there; it takes that member's name and tags all the same.
TEST_F(Quillrom, SurvivorOfTheFirstPassTakesTheEditsOfTheMemberItReplaces) {
    WriteRom(multiRom());
    ASSERT_EQ(Run({"-a", "-t", "0", "-x", "SEQ_MULTI"}).exitStatus, 0);
    fs::rename(File("0002 - SEQ_MULTI_ALT.minitrax"), File("Multi Alt.minitrax"));
    AddTag("Multi Alt.minitrax", "title=Multi Alt");
    AddTag("0000 - SEQ_TITLE.minitrax", "title=Title");
    ProgramRun included = Run({"-a", "-t", "0", "-i", "SEQ_MULTI"});
    ASSERT_EQ(included.exitStatus, 0) << included.err;
    EXPECT_EQ(included.out,
              "SEQ_TITLE was included automatically.\n"
              "SEQ_MULTI was included on the command line.\n"
              "SEQ_TITLE_PSG was included automatically.\n"
              "SEQ_FIELD was included automatically.\n");
    EXPECT_EQ(TagsOf("Multi Alt.minitrax"), (Lines{"_lib=game.traxlib", "traxby=Quill Rom",
                                                   "origFilename=SEQ_MULTI", "title=Multi Alt"}));
    EXPECT_EQ(
        TagsOf("0000 - SEQ_TITLE.minitrax"),
        (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_TITLE", "title=Title"}));
}

// A sequence left out on the first run is not brought back because its bytes equal a member's.
TEST_F(Quillrom, RerunDoesNotIncludeASequenceForAnotherOneOfItsBytes) {
    WriteRom(multiRom());
    ASSERT_EQ(Run({"-a", "-t", "0", "-x", "SEQ_TITLE_PSG"}).exitStatus, 0);
    const std::map<std::string, Bytes> first = OutputContents();
    ProgramRun again = Run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out,
              "SEQ_TITLE was included automatically.\n"
              "SEQ_MULTI was included automatically.\n"
              "SEQ_TITLE_PSG was excluded automatically.\n"
              "SEQ_FIELD was included automatically.\n");
    EXPECT_EQ(OutputContents(), first);
}

// A first run asks what --nocopy asks, and numbers the files alike; duplicates are never asked
// about, on a first run or a re-run.
TEST_F(Quillrom, FirstRunAsksAboutNoDuplicate) {
    WriteRom(multiRom());
    const Lines asked{"SEQ_TITLE", "SEQ_MULTI", "SEQ_TITLE_PSG", "SEQ_FIELD"};
    const Lines files{"0000 - SEQ_TITLE.minitrax", "0001 - SEQ_MULTI.minitrax",
                      "0002 - SEQ_TITLE_PSG.minitrax", "0003 - SEQ_FIELD.minitrax", "game.traxlib"};
    const std::string yes = "y\ny\ny\ny\ny\n";
    ProgramRun first = Run({"-t", "0"}, yes);
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(OutputFiles(), files);
    const std::map<std::string, Bytes> written = OutputContents();
    fs::remove_all(output);
    ProgramRun nocopy = Run({"-n", "-t", "0"}, yes);
    ASSERT_EQ(nocopy.exitStatus, 0) << nocopy.err;
    EXPECT_EQ(first.out, nocopy.out);
    std::string questions = questionsFor(asked, "YYYY");
    questions.erase(std::remove(questions.begin(), questions.end(), '\n'), questions.end());
    EXPECT_EQ(first.out, questions);
    EXPECT_EQ(OutputContents(), written);

    // The previous set holds SEQ_MULTI, not its duplicate, which stays unasked.
    ProgramRun again = Run({"-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, questionsFor(asked, "YYYY"));
    EXPECT_EQ(OutputContents(), written);
}

TEST_F(Quillrom, CarriedOverNameThatIsAnotherSequencesNewNameTakesNoFileOfIt) {
    WriteRom(twoSdatRom());
    ASSERT_EQ(Run({"-a", "-t", "0", "-x", "1/SEQ_A"}).exitStatus, 0);
    // The user gives SDAT 2's SEQ_A the name SDAT 1's SEQ_A will take once it is kept again.
    fs::rename(File("0002 - SEQ_A.minitrax"), File("0000 - SEQ_A.minitrax"));

    ProgramRun again = Run({"-a", "-t", "0", "-v", "-i", "1/SEQ_A"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_NE(again.out.find("Created game.traxlib\nCreated 0000 - SEQ_A.minitrax\n"
                             "Created 0001 - SEQ_B.minitrax\n"
                             "Created 0000 - SEQ_A_Duplicate1.minitrax\n"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0000 - SEQ_A_Duplicate1.minitrax",
                                    "0001 - SEQ_B.minitrax", "game.traxlib"}));
    EXPECT_EQ(readMember(File("0000 - SEQ_A.minitrax")).tags,
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_A", "origSDAT=1"}));
    Member carried = readMember(File("0000 - SEQ_A_Duplicate1.minitrax"));
    EXPECT_EQ(carried.reserved, recordNumber(2));
    EXPECT_EQ(carried.tags.back(), "origSDAT=2");
}

TEST_F(Quillrom, PreviousQuillSetFilesGiveNoTags) {
    WriteRom(twoSdatRom());
    ASSERT_EQ(Run({"-a", "-t", "0"}).exitStatus, 0);
    // A set converted from a 2SF set, left in the same directory under other names.
    PSFFile::Write(File("ripped.minitrax"), recordNumber(0), {},
                   {"_lib=game.traxlib", "traxby=Quill Set", "origFilename=SEQ_B", "origSDAT=1",
                    "title=From The Rip"});
    ProgramRun again = Run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                    "0002 - SEQ_A.minitrax", "game.traxlib"}));
    EXPECT_EQ(TagsOf("0001 - SEQ_B.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_B", "origSDAT=1"}));
}

TEST_F(Quillrom, SequenceRenumberedByPruningStillCountsAsPresent) {
    // Program 130 of a bank of 131 instruments becomes program 1 (80 01) in the pruned set.
    RomBuilder rom;
    rom.Add(archive({{"SEQ_PROG", programSequence(130)},
                     {"SEQ_LOW", programSequence(5, 62)},
                     {"SEQ_NEW", noteSequence(64)}},
                    true, 131));
    WriteRom(rom.Build());
    ASSERT_EQ(Run({"-a", "-t", "0", "-x", "SEQ_NEW"}).exitStatus, 0);
    SDAT pruned = LibrarySdat("game.traxlib");
    ASSERT_EQ(pruned.SSEQs.size(), 2u);
    EXPECT_EQ(pruned.SSEQs[0]->data,
              SequenceBuilder().Command(0x81, {0x80, 0x01}).Note(60, 100, 48).End().Bytes());

    ProgramRun again = Run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out,
              "SEQ_PROG was included automatically.\n"
              "SEQ_LOW was included automatically.\n"
              "SEQ_NEW was excluded automatically.\n");
    // Interactively the default follows the previous run too.
    ProgramRun asked = Run({"-t", "0"});
    ASSERT_EQ(asked.exitStatus, 0) << asked.err;
    EXPECT_EQ(asked.out,
              "Would you like to keep SEQ_PROG? [Y/n] \nWould you like to keep SEQ_LOW? [Y/n] \n"
              "Would you like to keep SEQ_NEW? [y/N] \n");
}

TEST_F(Quillrom, SingleSequenceGivesOneTraxFileThatKeepsItsEdits) {
    RomBuilder rom;
    rom.Add(archive(
        {{"SEQ_ONLY",
          buildSSEQ(SequenceBuilder().Label("top").Note(60, 100, 48).Jump("top").Bytes())}}));
    WriteRom(rom.Build());
    ProgramRun run = this->Run({"-a", "-v"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_ONLY.trax"}));
    Member single = readMember(File("0000 - SEQ_ONLY.trax"));
    EXPECT_EQ(single.reserved, recordNumber(0));
    EXPECT_EQ(single.tags,
              (Lines{"traxby=Quill Rom", "origFilename=SEQ_ONLY", "fade=10", "length=00:02"}));
    EXPECT_NE(run.out.find("Time for 0000 - SEQ_ONLY.trax: 00:02 (timed to 2 loops)\n"
                           "Created 0000 - SEQ_ONLY.trax\n"),
              std::string::npos)
        << run.out;

    // A title edited in the single file stays on the next run.
    AddTag("0000 - SEQ_ONLY.trax", "title=Only Song");
    ProgramRun again = this->Run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, "SEQ_ONLY was included automatically.\n");
    EXPECT_EQ(TagsOf("0000 - SEQ_ONLY.trax"),
              (Lines{"traxby=Quill Rom", "origFilename=SEQ_ONLY", "fade=10", "length=00:02",
                     "title=Only Song"}));
}

TEST_F(Quillrom, SingleSequenceTakesTheTagsOfEarlierSetsByLabel) {
    RomBuilder rom;
    rom.Add(archive({{"SEQ_ONLY", noteSequence(60)}, {"SEQ_NEW", noteSequence(61)}}));
    WriteRom(rom.Build());
    ASSERT_EQ(Run({"-a", "-t", "0", "-x", "SEQ_NEW"}).exitStatus, 0);
    // A single file as earlier versions wrote it, without "origFilename": its sequence still
    // counts as one of the previous set, and the other one not.
    PSFFile written(File("0000 - SEQ_ONLY.trax"));
    Bytes program = written.ReadProgram(ProgramLayout::TRAX);
    fs::remove(File("0000 - SEQ_ONLY.trax"));
    PSFFile::Write(File("old.trax"), recordNumber(0), program, {"traxby=Quill Rom"});
    ProgramRun asked = Run({"-t", "0"});
    ASSERT_EQ(asked.exitStatus, 0) << asked.err;
    EXPECT_EQ(asked.out,
              "Would you like to keep SEQ_ONLY? [Y/n] \nWould you like to keep SEQ_NEW? [y/N] \n");
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_ONLY.trax"}));

    // A previous mini keyed by the plain label gives its tags to the single file, all but the
    // library it named.
    PSFFile::Write(
        File("old.minitrax"), recordNumber(0), {},
        {"_lib=old.traxlib", "traxby=Quill Rom", "origFilename=SEQ_ONLY", "title=Only Song"});
    fs::remove(File("0000 - SEQ_ONLY.trax"));
    ProgramRun again = this->Run({"-a", "-t", "0", "-x", "SEQ_NEW"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_ONLY.trax"}));
    EXPECT_EQ(TagsOf("0000 - SEQ_ONLY.trax"),
              (Lines{"traxby=Quill Rom", "origFilename=SEQ_ONLY", "title=Only Song"}));
}

TEST_F(Quillrom, SingleSequenceOfOneOfSeveralSdatsKeepsItsEditsAsAMiniLater) {
    WriteRom(twoSdatRom());
    ASSERT_EQ(Run({"-t", "0", "-x", "*", "-i", "2/SEQ_A"}).exitStatus, 0);
    ASSERT_EQ(OutputFiles(), (Lines{"0002 - SEQ_A.trax"}));
    AddTag("0002 - SEQ_A.trax", "title=Second Theme");

    // Kept again alone, and then beside the others, the title goes with SDAT 2's SEQ_A only.
    ASSERT_EQ(Run({"-t", "0", "-x", "*", "-i", "2/SEQ_A"}).exitStatus, 0);
    EXPECT_EQ(TagsOf("0002 - SEQ_A.trax"), (Lines{"traxby=Quill Rom", "origFilename=SEQ_A",
                                                  "origSDAT=2", "title=Second Theme"}));
    ProgramRun all = Run({"-t", "0", "-i", "*"});
    ASSERT_EQ(all.exitStatus, 0) << all.err;
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                    "0002 - SEQ_A.minitrax", "game.traxlib"}));
    // Tags carried over from a single file have no "_lib" to keep the place of.
    EXPECT_EQ(TagsOf("0002 - SEQ_A.minitrax"),
              (Lines{"traxby=Quill Rom", "origFilename=SEQ_A", "origSDAT=2", "title=Second Theme",
                     "_lib=game.traxlib"}));
    EXPECT_EQ(TagsOf("0000 - SEQ_A.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_A", "origSDAT=1"}));
}

struct CutCommandCase {
    const char* description;
    Bytes cut;
};

class QuillromCutSequence : public Quillrom, public testing::WithParamInterface<CutCommandCase> {};

// A sequence whose data ends inside its last command, beside good ones: the scan of its program
// changes ends there, as a player's reading would, and the set is written and timed whole.
TEST_P(QuillromCutSequence, SequenceEndingInsideACommandIsWrittenWithTheOthers) {
    Bytes commands = SequenceBuilder().Program(2).Note(62, 100, 48).Bytes();
    commands.insert(commands.end(), GetParam().cut.begin(), GetParam().cut.end());
    RomBuilder rom;
    rom.Add(archive({{"SEQ_GOOD", programSequence(1)},
                     {"SEQ_CUT", buildSSEQ(commands)},
                     {"SEQ_LAST", programSequence(1, 64)}},
                    true, 3));
    WriteRom(rom.Build());
    ProgramRun run = this->Run({"-a"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_GOOD.minitrax", "0001 - SEQ_CUT.minitrax",
                                    "0002 - SEQ_LAST.minitrax", "game.traxlib"}));
    // Programs 1 and 2 are kept, renumbered 0 and 1; the cut command stays as it was.
    SDAT pruned = LibrarySdat("game.traxlib");
    ASSERT_EQ(pruned.SSEQs.size(), 3u);
    EXPECT_EQ(pruned.SBNKs.at(0)->instruments.size(), 2u);
    Bytes expected = SequenceBuilder().Program(1).Note(62, 100, 48).Bytes();
    expected.insert(expected.end(), GetParam().cut.begin(), GetParam().cut.end());
    EXPECT_EQ(pruned.SSEQs[1]->data, expected);
    EXPECT_EQ(pruned.SSEQs[2]->data, SequenceBuilder().Program(0).Note(64, 100, 48).End().Bytes());

    // The next run recognises it in the previous set.
    ProgramRun again = this->Run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out,
              "SEQ_GOOD was included automatically.\n"
              "SEQ_CUT was included automatically.\n"
              "SEQ_LAST was included automatically.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuillromCutSequence,
    testing::Values(CutCommandCase{"note without its length", {60, 100}},
                    CutCommandCase{"note with its length cut", {60, 100, 0x81}},
                    CutCommandCase{"note without its velocity", {60}},
                    CutCommandCase{"rest without its length", {0x80}},
                    CutCommandCase{"program change without its argument", {0x81}},
                    CutCommandCase{"program change with its argument cut", {0x81, 0x82}},
                    CutCommandCase{"open track without its offset", {0x93, 1, 0}},
                    CutCommandCase{"jump without its offset", {0x94, 0}},
                    CutCommandCase{"tempo without its argument", {0xE1, 0x78}},
                    CutCommandCase{"random prefix without its range", {0xA0, 0x81, 1}}),
    NameFromDescription());

struct SerialCase {
    const char* name;
    std::string gameCode;
    bool dsi;
    bool secondMarker;
    std::string library;
};

class QuillromSerial : public Quillrom, public testing::WithParamInterface<SerialCase> {};

TEST_P(QuillromSerial, LibraryIsNamedAfterTheRomSerial) {
    const SerialCase& c = GetParam();
    RomBuilder rom;
    rom.GameCode(c.gameCode).Dsi(c.dsi).DsiSecondMarker(c.secondMarker);
    rom.Add(archive({{"SEQ_A", noteSequence(60)}, {"SEQ_B", noteSequence(61)}}));
    WriteRom(rom.Build(), "my.game.nds");
    ProgramRun run = this->Run({"-a", "-t", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(OutputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax", c.library}));
    EXPECT_EQ(TagsOf("0000 - SEQ_A.minitrax").front(), "_lib=" + c.library);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuillromSerial,
    testing::Values(SerialCase{"DsiUsa", "ABCE", true, false, "TWL-ABCE-USA.traxlib"},
                    SerialCase{"SecondMarkerJapan", "XYZJ", false, true, "TWL-XYZJ-JPN.traxlib"},
                    SerialCase{"DsEurope", "QQQP", false, false, "NTR-QQQP-EUR.traxlib"},
                    SerialCase{"EuropeanUnion", "QQQZ", false, false, "NTR-QQQZ-EUU.traxlib"},
                    SerialCase{"NoRegion", "ABCB", true, false, "my.game.traxlib"},
                    SerialCase{"SlashInTheCode", "A/CE", false, false, "NTR-A_CE-USA.traxlib"}),
    [](const testing::TestParamInfo<SerialCase>& info) { return std::string(info.param.name); });

TEST_F(Quillrom, InputErrors) {
    input = directory.File("absent.nds");
    ProgramRun missing = Run({"-a"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.err, "Error: " + input + ": File " + input + " does not exist.\n");

    WriteRom(Bytes(100, 0), "short.nds");
    ProgramRun tooShort = Run({"-a"});
    EXPECT_EQ(tooShort.exitStatus, 1);
    EXPECT_EQ(tooShort.err,
              "Error: " + input + ": PseudoReadFile position was set past the end of the data.\n");

    RomBuilder empty;
    empty.AddFalseSignature();
    WriteRom(empty.Build(), "empty.nds");
    ProgramRun noSdat = Run({"-a"});
    EXPECT_EQ(noSdat.exitStatus, 1);
    EXPECT_EQ(noSdat.out, "");
    EXPECT_EQ(noSdat.err, noSdatError(input));
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(Quillrom, FailedRunsLeaveThePreviousSetByteIdentical) {
    WriteRom(twoSdatRom());
    ASSERT_EQ(Run({"-a", "-t", "0"}).exitStatus, 0);
    AddTag("0001 - SEQ_B.minitrax", "artist=Someone");
    writeFileBytes(File("notes.txt"), {'k', 'e', 'e', 'p'});
    const std::map<std::string, Bytes> before = OutputContents();

    // Not a ROM at all.
    writeFileBytes(input, Bytes(1000, 0x11));
    ProgramRun notRom = Run({"-a", "-t", "0"});
    EXPECT_EQ(notRom.exitStatus, 1);
    EXPECT_EQ(notRom.err, noSdatError(input));
    EXPECT_EQ(OutputContents(), before);

    // Too short for its header.
    writeFileBytes(input, Bytes(16, 0));
    EXPECT_EQ(Run({"-a"}).exitStatus, 1);
    EXPECT_EQ(OutputContents(), before);

    // A ROM whose only SDAT signature is false.
    RomBuilder empty;
    empty.AddFalseSignature(2);
    writeFileBytes(input, empty.Build());
    EXPECT_EQ(Run({"-a"}).err, noSdatError(input));
    EXPECT_EQ(OutputContents(), before);

    // Stripping fails: a sequence names a bank the archive does not hold.
    SdatBuilder broken;
    broken.AddBank("BANK_MAIN", bankOf(1));
    broken.AddSequence("SEQ_A", noteSequence(60), 5);
    broken.AddSequence("SEQ_B", noteSequence(61));
    RomBuilder brokenRom;
    brokenRom.Add(broken.Build(), 9);
    writeFileBytes(input, brokenRom.Build());
    ProgramRun stripping = Run({"-a", "-t", "0"});
    EXPECT_EQ(stripping.exitStatus, 1);
    EXPECT_EQ(stripping.err,
              "Error: " + input + ": SSEQ SEQ_A uses bank 5, which the SDAT does not hold\n");
    EXPECT_EQ(OutputContents(), before);

    // The SMAP file cannot be read.
    writeFileBytes(input, twoSdatRom());
    EXPECT_EQ(Run({"-S", "none.txt"}).exitStatus, 1);
    // Writing an SMAP file replaces nothing of the set.
    EXPECT_EQ(Run({"-s", "map.txt"}).exitStatus, 0);
    std::map<std::string, Bytes> withMap = OutputContents();
    withMap.erase("map.txt");
    EXPECT_EQ(withMap, before);
}

// Within one run, a ROM whose set would go where an earlier ROM's went, under the same library
// name, is refused before anything of it is written or asked; the first set stays as written.
TEST_F(Quillrom, SecondRomOfARunWithTheSameLibraryIsRefused) {
    struct Case {
        std::string first, second, output;
    };
    const Case cases[] = {
        {"game.nds", "game.NDS", "game_quillrom"},
        {"x/game.nds", "x/game.dsi", "x/game_quillrom"},
    };
    RomBuilder other;
    other.GameCode("QRTB");
    other.Add(archive({{"SEQ_X", noteSequence(70)}, {"SEQ_Y", noteSequence(71)}}), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        TempDirectory work;
        fs::create_directories(fs::path(work.File(c.first)).parent_path());
        writeFileBytes(work.File(c.first), twoSdatRom());
        writeFileBytes(work.File(c.second), other.Build());
        input = work.File(c.first);
        output = work.File(c.output);
        ProgramRun alone = runProgram("quillrom", {"-a", "-t", "0", c.first}, work.Path().string());
        ASSERT_EQ(alone.exitStatus, 0) << alone.err;
        const std::map<std::string, Bytes> firstSet = OutputContents();
        fs::remove_all(output);

        ProgramRun run =
            runProgram("quillrom", {"-a", "-t", "0", c.first, c.second}, work.Path().string());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, alone.out);
        EXPECT_EQ(run.err, "Error: " + c.second + ": its set would replace " + c.output +
                               "/game.traxlib, the library that " + c.first +
                               " wrote earlier in this run, and break that set; nothing written "
                               "for it\n");
        EXPECT_EQ(OutputContents(), firstSet);
    }
}

// quillrom deletes the other TRAX files of its directory, so a second ROM of a run whose set goes
// into the same directory under another library name would delete the first ROM's set.
TEST_F(Quillrom, SecondRomOfARunIntoTheSameDirectoryIsRefusedWhateverItsLibrary) {
    RomBuilder usa;
    usa.GameCode("QRTE");
    usa.Add(archive({{"SEQ_X", noteSequence(70)}, {"SEQ_Y", noteSequence(71)}}), 4);
    RomBuilder europe;
    europe.GameCode("QRTP");
    europe.Add(archive({{"SEQ_V", noteSequence(72)}, {"SEQ_W", noteSequence(73)}}), 4);
    TempDirectory work;
    writeFileBytes(work.File("game.nds"), usa.Build());
    writeFileBytes(work.File("game.dsi"), europe.Build());
    input = work.File("game.nds");
    output = work.File("game_quillrom");
    ProgramRun alone = runProgram("quillrom", {"-a", "-t", "0", "game.nds"}, work.Path().string());
    ASSERT_EQ(alone.exitStatus, 0) << alone.err;
    const std::map<std::string, Bytes> firstSet = OutputContents();
    ASSERT_TRUE(firstSet.contains("NTR-QRTE-USA.traxlib"));
    fs::remove_all(output);

    ProgramRun run =
        runProgram("quillrom", {"-a", "-t", "0", "game.nds", "game.dsi"}, work.Path().string());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, alone.out);
    EXPECT_EQ(run.err,
              "Error: game.dsi: its set would replace the set that game.nds wrote into "
              "game_quillrom earlier in this run; nothing written for it\n");
    EXPECT_EQ(OutputContents(), firstSet);
}

// A run that fails leaves no output directory behind, and one that was there before, empty or
// not, stays.
TEST_F(Quillrom, FailedRunLeavesNoNewDirectoryAndKeepsAnOldOne) {
    SdatBuilder broken;
    broken.AddBank("BANK_MAIN", bankOf(1));
    broken.AddSequence("SEQ_A", noteSequence(60), 5);
    broken.AddSequence("SEQ_B", noteSequence(61));
    RomBuilder brokenRom;
    brokenRom.Add(broken.Build(), 9);
    RomBuilder falseSignature;
    falseSignature.AddFalseSignature(2);
    struct Case {
        const char* name;
        Bytes rom;
    };
    const Case cases[] = {
        {"too short", Bytes(100, 0)},
        {"no ROM", Bytes(1000, 0x11)},
        {"no SDAT", falseSignature.Build()},
        {"stripping fails", brokenRom.Build()},
    };
    for (const Case& c : cases) {
        for (bool existed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existed ? ", directory there before" : ""));
            WriteRom(c.rom);
            fs::remove_all(output);
            if (existed)
                fs::create_directory(output);
            EXPECT_EQ(Run({"-a", "-t", "0"}).exitStatus, 1);
            EXPECT_EQ(fs::is_directory(output), existed);
            if (existed) {
                EXPECT_TRUE(fs::is_empty(output));
            }
        }
    }
}

}  // namespace

namespace {

// A re-run over an unedited set prints what the first run printed and leaves the set as it was,
// its files untouched.
TEST_F(Quillrom, RerunOverAnUneditedSetLeavesItsFilesInPlace) {
    SKIP_WITHOUT(InodeNumbers, "files left in place are told apart by their inode numbers");
    std::vector<SequenceEntry> sequences;
    for (uint8_t i = 0; i < 24; ++i)
        sequences.push_back(
            {"SEQ_" + std::to_string(i), noteSequence(static_cast<uint8_t>(40 + i))});
    RomBuilder rom;
    rom.GameCode("QRTB");
    rom.Add(archive(sequences), 3);
    WriteRom(rom.Build());
    ProgramRun first = Run({"-a", "-t", "0", "-v"});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const std::map<std::string, Bytes> before = OutputContents();
    std::map<std::string, ino_t> inodes;
    for (const std::string& name : OutputFiles()) {
        struct stat status {};
        ASSERT_EQ(lstat(File(name).c_str(), &status), 0);
        inodes[name] = status.st_ino;
    }
    ASSERT_EQ(before.size(), 25u);

    ProgramRun again = Run({"-a", "-t", "0", "-v"});
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(again.err, first.err);
    EXPECT_EQ(OutputContents(), before);
    for (const std::string& name : OutputFiles()) {
        struct stat status {};
        ASSERT_EQ(lstat(File(name).c_str(), &status), 0);
        EXPECT_EQ(status.st_ino, inodes[name]) << name;
    }
}

}  // namespace
