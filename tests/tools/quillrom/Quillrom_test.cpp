// quillrom end to end on ROM images built in code: the search and its numbering, filters,
// automatic and interactive selection, the SMAP-like file, previous-run reuse, the set's names and
// tags, and every error, including failed runs that must leave the previous set untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "psf/PSFFile.h"
#include "sdat/SDAT.h"
#include "support/RomBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;

const char* const kNoSdatError =
    "Error: Either there were no SSEQs within the SDATs of given NDS ROM, no SDATs in\n  the ROM, "
    "or the file was not an NDS ROM.\n";

// A one-track sequence playing one note; different notes give different files of equal size.
Bytes noteSequence(uint8_t note) {
    return buildSSEQ({note, 100, 48, 0xFF});
}

// A sequence selecting the given program before its note.
Bytes programSequence(uint32_t program, uint8_t note = 60) {
    return buildSSEQ(SequenceBuilder().program(program).note(note, 100, 48).end().bytes());
}

// A bank of count PCM instruments, each playing wave 0 of the bank's first wave archive.
Bytes bankOf(size_t count) {
    std::vector<InstrumentDescription> instruments;
    for (size_t i = 0; i < count; ++i) {
        RegionBody body;
        body.noteNumber = static_cast<uint8_t>(40 + i % 80);
        instruments.push_back(InstrumentDescription::plain(1, body));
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
    builder.addWaveArchive("WAVE_MAIN", buildSWAR({WaveDescription::make(0, {1, 2, 3, 4})}));
    builder.addBank("BANK_MAIN", bankOf(instruments), {0, kNone, kNone, kNone});
    builder.addPlayer("PLAYER_MAIN");
    for (const SequenceEntry& sequence : sequences) {
        if (sequence.absent)
            builder.addAbsentSequence();
        else
            builder.addSequence(sequence.label, sequence.sseq);
    }
    return builder.build();
}

// The two-SDAT ROM most tests use: a false signature first, SDAT 1 with SEQ_A, an absent record
// and SEQ_B, SDAT 2 with its own SEQ_A (other data) and SEQ_C, a copy of SDAT 1's SEQ_B.
Bytes twoSdatRom() {
    RomBuilder rom;
    rom.gameCode("QRTB");
    rom.addFalseSignature(1);
    rom.add(archive({{"SEQ_A", noteSequence(60)}, absentEntry(), {"SEQ_B", noteSequence(62)}}), 3);
    rom.add(archive({{"SEQ_A", noteSequence(64)}, {"SEQ_C", noteSequence(62)}}), 5);
    return rom.build();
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
    void writeRom(const Bytes& bytes, const std::string& name = "game.nds") {
        input = directory.file(name);
        output = directory.file(name.substr(0, name.rfind('.')) + "_quillrom");
        writeFileBytes(input, bytes);
    }
    ProgramRun run(std::vector<std::string> options, const std::string& answers = "") const {
        options.push_back(input);
        return runProgram("quillrom", options, "", answers);
    }
    std::string file(const std::string& name) const { return output + "/" + name; }
    Lines outputFiles() const {
        Lines names;
        for (const fs::directory_entry& entry : fs::directory_iterator(output))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::map<std::string, Bytes> outputContents() const {
        std::map<std::string, Bytes> contents;
        for (const std::string& name : outputFiles())
            contents[name] = readFileBytes(file(name));
        return contents;
    }
    Lines tagsOf(const std::string& name) const { return readMember(file(name)).tags; }
    SDAT librarySdat(const std::string& name) const {
        PSFFile library(file(name));
        PseudoReadFile reader(library.ReadProgram(ProgramLayout::TRAX), name);
        SDAT sdat;
        sdat.Read(name, reader, true);
        return sdat;
    }
    // Rewrites a member with one more tag, as a user's tag editor would.
    void addTag(const std::string& name, const std::string& line) const {
        PSFFile member(file(name));
        Bytes reserved = member.ReadReserved(PSFFile::TRAXVersion);
        Lines tags = member.ReadTags(PSFFile::TRAXVersion).ToLines();
        tags.push_back(line);
        PSFFile::Write(file(name), reserved, member.ReadProgram(ProgramLayout::TRAX), tags);
    }

    TempDirectory directory;
    std::string input;
    std::string output;
};

TEST_F(Quillrom, SearchNumbersTheArchivesItReadsAndSkipsFalseSignatures) {
    writeRom(twoSdatRom());
    ProgramRun run = this->run({"-v", "-a", "-t", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // SEQ_C duplicates SEQ_B and goes in the second stripping pass.
    EXPECT_EQ(run.out, "Output will go to " + output +
                           "\n"
                           "Searching for SDATs...\n"
                           "Found SDAT with 2 SSEQs.\n"
                           "Found SDAT with 2 SSEQs.\n"
                           "SEQ_A (from SDAT #1) was included automatically.\n"
                           "SEQ_B (from SDAT #1) was included automatically.\n"
                           "SEQ_A (from SDAT #2) was included automatically.\n"
                           "SEQ_C (from SDAT #2) was included automatically.\n"
                           "Created game.traxlib\n"
                           "Created 0000 - SEQ_A.minitrax\n"
                           "Created 0001 - SEQ_B.minitrax\n"
                           "Created 0002 - SEQ_A.minitrax\n");
    EXPECT_EQ(outputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                    "0002 - SEQ_A.minitrax", "game.traxlib"}));
    EXPECT_EQ(tagsOf("0001 - SEQ_B.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_B", "origSDAT=1"}));
    Member second = readMember(file("0002 - SEQ_A.minitrax"));
    EXPECT_EQ(second.reserved, recordNumber(2));
    EXPECT_EQ(second.tags,
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_A", "origSDAT=2"}));
    SDAT library = librarySdat("game.traxlib");
    EXPECT_EQ(library.infoSection.SEQrecord.entries.size(), 3u);
    EXPECT_EQ(library.sdatCount, 2u);
}

TEST_F(Quillrom, StrippingListingsWithVerboseTwice) {
    writeRom(twoSdatRom());
    ProgramRun run = this->run({"-v", "-v", "-a", "-t", "0", "-x", "2/SEQ_A"});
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
    writeRom(twoSdatRom());
    ProgramRun run = this->run({"-t", "0", "-x", "*", "-i", "2/SEQ_?", "-x", "*/SEQ_C"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "SEQ_A (from SDAT #1) was excluded on the command line.\n"
              "SEQ_B (from SDAT #1) was excluded on the command line.\n"
              "SEQ_A (from SDAT #2) was included on the command line.\n"
              "SEQ_C (from SDAT #2) was excluded on the command line.\n");
    // One sequence left: one file holding the whole archive, named as after the first pass.
    EXPECT_EQ(outputFiles(), (Lines{"0002 - SEQ_A.trax"}));
    EXPECT_EQ(tagsOf("0002 - SEQ_A.trax"), (Lines{"traxby=Quill Rom"}));
}

struct AnswerCase {
    const char* name;
    std::string answers;
    Lines files;
};

class QuillromAnswers : public Quillrom, public testing::WithParamInterface<AnswerCase> {};

// Three undecided sequences after the first pass (SEQ_C duplicates SEQ_B there only later).
TEST_P(QuillromAnswers, AnswersReadLineByLineFromStandardInput) {
    const AnswerCase& c = GetParam();
    writeRom(twoSdatRom());
    ProgramRun run = this->run({"-t", "0", "-x", "2/SEQ_C"}, c.answers);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "Would you like to keep SEQ_A (from SDAT #1)? [Y/n] "
              "Would you like to keep SEQ_B (from SDAT #1)? [Y/n] "
              "Would you like to keep SEQ_A (from SDAT #2)? [Y/n] "
              "SEQ_C (from SDAT #2) was excluded on the command line.\n");
    EXPECT_EQ(outputFiles(), c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuillromAnswers,
    testing::Values(AnswerCase{"YesNoEmpty",
                               "y\nN\n\n",
                               {"0000 - SEQ_A.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib"}},
                    AnswerCase{"FirstCharacterCounts", "yellow\nnope\nNo\n", {"0000 - SEQ_A.trax"}},
                    AnswerCase{
                        "LeadingSpaceIsPassedOver", " y\nn\n y\n\nn\n", {"0001 - SEQ_B.trax"}},
                    AnswerCase{"InputEndingEarlyTakesDefaults",
                               "n",
                               {"0001 - SEQ_B.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib"}},
                    AnswerCase{"NoInputTakesDefaults",
                               "",
                               {"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                "0002 - SEQ_A.minitrax", "game.traxlib"}}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(Quillrom, ClosedStandardInputTakesDefaults) {
    writeRom(twoSdatRom());
    ProgramRun run = runProgramWithClosedStdin("quillrom", {"-t", "0", input});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(outputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                    "0002 - SEQ_A.minitrax", "game.traxlib"}));
}

TEST_F(Quillrom, DroppingOneOfTwoEqualLabelsExcludesTheOther) {
    RomBuilder rom;
    rom.add(archive({{"SEQ_X", noteSequence(60)}, {"SEQ_X", noteSequence(61)}}));
    writeRom(rom.build());
    ProgramRun run = this->run({"-t", "0"}, "n\n");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "Would you like to keep SEQ_X? [Y/n] SEQ_X was excluded on the command line.\n");
    EXPECT_EQ(outputFiles(), (Lines{"game.traxlib"}));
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
    writeRom(twoSdatRom());
    ProgramRun created = run({"-s", "map.txt"});
    ASSERT_EQ(created.exitStatus, 0) << created.err;
    EXPECT_EQ(created.out, "Created SMAP: " + output + "/map.txt\n");
    EXPECT_EQ(outputFiles(), (Lines{"map.txt"}));
    Bytes text = readFileBytes(file("map.txt"));
    EXPECT_EQ(std::string(text.begin(), text.end()), kTwoSdatSmap);

    // Read back unedited, nothing is excluded; duplicates still go.
    ProgramRun unedited = run({"-t", "0", "-S", "map.txt"});
    ASSERT_EQ(unedited.exitStatus, 0) << unedited.err;
    EXPECT_EQ(unedited.out, "");
    EXPECT_EQ(outputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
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
    writeFileBytes(file("map.txt"), Bytes(edited.begin(), edited.end()));
    ProgramRun used = run({"-t", "0", "-S", "map.txt"});
    ASSERT_EQ(used.exitStatus, 0) << used.err;
    EXPECT_EQ(used.out, "");
    EXPECT_EQ(outputFiles(),
              (Lines{"0001 - SEQ_B.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib", "map.txt"}));
    EXPECT_EQ(tagsOf("0002 - SEQ_A.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_A", "origSDAT=2"}));

    // A "#" in front of the label drops SDAT 2's SEQ_A too; the number column is not read.
    replace("  SEQ_A                          3", "  #SEQ_A                        99");
    writeFileBytes(file("map.txt"), Bytes(edited.begin(), edited.end()));
    ASSERT_EQ(run({"-t", "0", "-S", "map.txt"}).exitStatus, 0);
    EXPECT_EQ(outputFiles(), (Lines{"0001 - SEQ_B.trax", "map.txt"}));
}

TEST_F(Quillrom, SmapOfOneArchiveWithoutSymbAndWithALongLabel) {
    RomBuilder rom;
    rom.add(archive({{"", noteSequence(60)}, absentEntry()}, false));
    writeRom(rom.build());
    ProgramRun created = run({"-s", "map.txt"});
    ASSERT_EQ(created.exitStatus, 0) << created.err;
    Bytes text = readFileBytes(file("map.txt"));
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
    longLabel.add(archive({{label, noteSequence(60)}}));
    writeRom(longLabel.build(), "long.nds");
    ASSERT_EQ(run({"-s", "map.txt"}).exitStatus, 0);
    Bytes longText = readFileBytes(file("map.txt"));
    std::string smap(longText.begin(), longText.end());
    EXPECT_NE(smap.find("# label                         number fileID"), std::string::npos);
    EXPECT_NE(smap.find("  " + label + "     0      0"), std::string::npos);
}

TEST_F(Quillrom, SmapWriteAndReadFailures) {
    writeRom(twoSdatRom());
    ProgramRun unwritable = run({"-s", "missing/map.txt"});
    EXPECT_EQ(unwritable.exitStatus, 1);
    EXPECT_EQ(unwritable.out, "");
    EXPECT_EQ(unwritable.err.rfind("Error: Cannot write " + output + "/missing/map.txt: ", 0), 0u)
        << unwritable.err;

    ProgramRun unreadable = run({"-S", "missing.txt"});
    EXPECT_EQ(unreadable.exitStatus, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "Error: Cannot read SMAP file " + output +
                                  "/missing.txt: No such file or directory\n");
    fs::create_directory(file("folder"));
    ProgramRun folder = run({"-S", "folder"});
    EXPECT_EQ(folder.exitStatus, 1);
    EXPECT_EQ(folder.err, "Error: Cannot read SMAP file " + output + "/folder: Is a directory\n");
    EXPECT_EQ(outputFiles(), Lines{"folder"});
}

TEST_F(Quillrom, ArchiveWithoutSymbKeepsOneLabelEverywhere) {
    // SDAT 2 has no SYMB block: its sequences are SSEQ0000 and SSEQ0001 after their own file IDs,
    // whatever numbers stripping gives them in the merged archive.
    RomBuilder rom;
    rom.add(archive({{"SEQ_A", noteSequence(60)}}));
    rom.add(archive({{"", noteSequence(70)}, {"", noteSequence(71)}}, false), 7);
    writeRom(rom.build());
    ProgramRun run = this->run({"-a", "-t", "0", "-x", "2/SSEQ0001"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "SEQ_A (from SDAT #1) was included automatically.\n"
              "SSEQ0000 (from SDAT #2) was included automatically.\n"
              "SSEQ0001 (from SDAT #2) was excluded on the command line.\n");
    EXPECT_EQ(outputFiles(), (Lines{"0000 - SEQ_A.minitrax", "SSEQ0000.minitrax", "game.traxlib"}));
    EXPECT_EQ(tagsOf("SSEQ0000.minitrax"), (Lines{"_lib=game.traxlib", "traxby=Quill Rom",
                                                  "origFilename=SSEQ0000", "origSDAT=2"}));
    SDAT library = librarySdat("game.traxlib");
    EXPECT_EQ(library.symbSection.SEQrecord.entries, (Lines{"SEQ_A", "SSEQ0000"}));

    // The next run finds SSEQ0000 in the previous set under the same label and keeps it.
    ProgramRun again = this->run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out,
              "SEQ_A (from SDAT #1) was included automatically.\n"
              "SSEQ0000 (from SDAT #2) was included automatically.\n"
              "SSEQ0001 (from SDAT #2) was excluded automatically.\n");
}

TEST_F(Quillrom, PreviousSetWithoutSymbStillGivesItsTags) {
    RomBuilder rom;
    rom.add(archive({{"", noteSequence(60)}, {"", noteSequence(61)}}, false), 2);
    writeRom(rom.build());
    ASSERT_EQ(run({"-a", "-t", "0"}).exitStatus, 0);
    ASSERT_EQ(outputFiles(), (Lines{"SSEQ0000.minitrax", "SSEQ0001.minitrax", "game.traxlib"}));
    addTag("SSEQ0001.minitrax", "title=Unnamed Tune");

    // No labels in the previous SDAT, so nothing tells which sequences it held: all stay.
    ProgramRun again = run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out,
              "SSEQ0000 was included automatically.\n"
              "SSEQ0001 was included automatically.\n");
    EXPECT_EQ(tagsOf("SSEQ0001.minitrax"), (Lines{"_lib=game.traxlib", "traxby=Quill Rom",
                                                  "origFilename=SSEQ0001", "title=Unnamed Tune"}));
}

TEST_F(Quillrom, PreviousRunKeepsEditedTagsAndFileNames) {
    writeRom(twoSdatRom());
    ASSERT_EQ(run({"-a", "-t", "0", "-x", "1/SEQ_A"}).exitStatus, 0);
    ASSERT_EQ(outputFiles(),
              (Lines{"0001 - SEQ_B.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib"}));
    addTag("0001 - SEQ_B.minitrax", "title=Field Theme");
    addTag("0001 - SEQ_B.minitrax", "length=01:00");
    fs::rename(file("0002 - SEQ_A.minitrax"), file("Second Theme.minitrax"));

    ProgramRun again = run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    // SDAT 1's SEQ_A was not in the previous set, so automatic mode drops it; SEQ_C matches the
    // previous SEQ_B, so it takes part in the first pass's duplicate removal and is gone by then.
    EXPECT_EQ(again.out,
              "SEQ_A (from SDAT #1) was excluded automatically.\n"
              "SEQ_B (from SDAT #1) was included automatically.\n"
              "SEQ_A (from SDAT #2) was included automatically.\n");
    EXPECT_EQ(outputFiles(),
              (Lines{"0001 - SEQ_B.minitrax", "Second Theme.minitrax", "game.traxlib"}));
    EXPECT_EQ(tagsOf("0001 - SEQ_B.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_B", "origSDAT=1",
                     "title=Field Theme", "length=01:00"}));
    Member second = readMember(file("Second Theme.minitrax"));
    EXPECT_EQ(second.reserved, recordNumber(1));
    EXPECT_EQ(second.tags.back(), "origSDAT=2");

    // With --nocopy nothing is carried over and the old files that are no members go.
    ProgramRun fresh = run({"-a", "-t", "0", "-n", "-x", "1/SEQ_A"});
    ASSERT_EQ(fresh.exitStatus, 0) << fresh.err;
    EXPECT_EQ(outputFiles(),
              (Lines{"0001 - SEQ_B.minitrax", "0002 - SEQ_A.minitrax", "game.traxlib"}));
    EXPECT_EQ(tagsOf("0001 - SEQ_B.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_B", "origSDAT=1"}));
}

TEST_F(Quillrom, CarriedOverNameThatIsAnotherSequencesNewNameTakesNoFileOfIt) {
    writeRom(twoSdatRom());
    ASSERT_EQ(run({"-a", "-t", "0", "-x", "1/SEQ_A"}).exitStatus, 0);
    // The user gives SDAT 2's SEQ_A the name SDAT 1's SEQ_A will take once it is kept again.
    fs::rename(file("0002 - SEQ_A.minitrax"), file("0000 - SEQ_A.minitrax"));

    ProgramRun again = run({"-a", "-t", "0", "-v", "-i", "1/SEQ_A"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_NE(again.out.find("Created game.traxlib\nCreated 0000 - SEQ_A.minitrax\n"
                             "Created 0001 - SEQ_B.minitrax\n"
                             "Created 0000 - SEQ_A_Duplicate1.minitrax\n"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(outputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0000 - SEQ_A_Duplicate1.minitrax",
                                    "0001 - SEQ_B.minitrax", "game.traxlib"}));
    EXPECT_EQ(readMember(file("0000 - SEQ_A.minitrax")).tags,
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_A", "origSDAT=1"}));
    Member carried = readMember(file("0000 - SEQ_A_Duplicate1.minitrax"));
    EXPECT_EQ(carried.reserved, recordNumber(2));
    EXPECT_EQ(carried.tags.back(), "origSDAT=2");
}

TEST_F(Quillrom, PreviousQuillSetFilesGiveNoTags) {
    writeRom(twoSdatRom());
    ASSERT_EQ(run({"-a", "-t", "0"}).exitStatus, 0);
    // A set converted from a 2SF set, left in the same directory under other names.
    PSFFile::Write(file("ripped.minitrax"), recordNumber(0), {},
                   {"_lib=game.traxlib", "traxby=Quill Set", "origFilename=SEQ_B", "origSDAT=1",
                    "title=From The Rip"});
    ProgramRun again = run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(outputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                    "0002 - SEQ_A.minitrax", "game.traxlib"}));
    EXPECT_EQ(tagsOf("0001 - SEQ_B.minitrax"),
              (Lines{"_lib=game.traxlib", "traxby=Quill Rom", "origFilename=SEQ_B", "origSDAT=1"}));
}

TEST_F(Quillrom, SequenceRenumberedByPruningStillCountsAsPresent) {
    // Program 130 of a bank of 131 instruments becomes program 1 (80 01) in the pruned set.
    RomBuilder rom;
    rom.add(archive({{"SEQ_PROG", programSequence(130)},
                     {"SEQ_LOW", programSequence(5, 62)},
                     {"SEQ_NEW", noteSequence(64)}},
                    true, 131));
    writeRom(rom.build());
    ASSERT_EQ(run({"-a", "-t", "0", "-x", "SEQ_NEW"}).exitStatus, 0);
    SDAT pruned = librarySdat("game.traxlib");
    ASSERT_EQ(pruned.SSEQs.size(), 2u);
    EXPECT_EQ(pruned.SSEQs[0]->data,
              SequenceBuilder().command(0x81, {0x80, 0x01}).note(60, 100, 48).end().bytes());

    ProgramRun again = run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out,
              "SEQ_PROG was included automatically.\n"
              "SEQ_LOW was included automatically.\n"
              "SEQ_NEW was excluded automatically.\n");
    // Interactively the default follows the previous run too.
    ProgramRun asked = run({"-t", "0"});
    ASSERT_EQ(asked.exitStatus, 0) << asked.err;
    EXPECT_EQ(asked.out,
              "Would you like to keep SEQ_PROG? [Y/n] Would you like to keep SEQ_LOW? [Y/n] "
              "Would you like to keep SEQ_NEW? [y/N] ");
}

TEST_F(Quillrom, SingleSequenceGivesOneTraxFileWithPreviousTagsByLabel) {
    RomBuilder rom;
    rom.add(archive(
        {{"SEQ_ONLY",
          buildSSEQ(SequenceBuilder().label("top").note(60, 100, 48).jump("top").bytes())}}));
    writeRom(rom.build());
    ProgramRun run = this->run({"-a", "-v"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(outputFiles(), (Lines{"0000 - SEQ_ONLY.trax"}));
    Member single = readMember(file("0000 - SEQ_ONLY.trax"));
    EXPECT_EQ(single.reserved, recordNumber(0));
    EXPECT_EQ(single.tags, (Lines{"traxby=Quill Rom", "fade=10", "length=00:02"}));
    EXPECT_NE(run.out.find("Time for 0000 - SEQ_ONLY.trax: 00:02 (timed to 2 loops)\n"
                           "Created 0000 - SEQ_ONLY.trax\n"),
              std::string::npos)
        << run.out;

    // A previous mini keyed by the plain label gives its tags to the single file, all but the
    // library it named.
    PSFFile::Write(
        file("old.minitrax"), recordNumber(0), {},
        {"_lib=old.traxlib", "traxby=Quill Rom", "origFilename=SEQ_ONLY", "title=Only Song"});
    ProgramRun again = this->run({"-a", "-t", "0"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(outputFiles(), (Lines{"0000 - SEQ_ONLY.trax"}));
    EXPECT_EQ(tagsOf("0000 - SEQ_ONLY.trax"),
              (Lines{"traxby=Quill Rom", "origFilename=SEQ_ONLY", "title=Only Song"}));
}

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
    rom.gameCode(c.gameCode).dsi(c.dsi).dsiSecondMarker(c.secondMarker);
    rom.add(archive({{"SEQ_A", noteSequence(60)}, {"SEQ_B", noteSequence(61)}}));
    writeRom(rom.build(), "my.game.nds");
    ProgramRun run = this->run({"-a", "-t", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(outputFiles(), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax", c.library}));
    EXPECT_EQ(tagsOf("0000 - SEQ_A.minitrax").front(), "_lib=" + c.library);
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
    input = directory.file("absent.nds");
    ProgramRun missing = run({"-a"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.err, "Error: File " + input + " does not exist.\n");

    writeRom(Bytes(100, 0), "short.nds");
    ProgramRun tooShort = run({"-a"});
    EXPECT_EQ(tooShort.exitStatus, 1);
    EXPECT_EQ(tooShort.err, "Error: PseudoReadFile position was set past the end of the data.\n");

    RomBuilder empty;
    empty.addFalseSignature();
    writeRom(empty.build(), "empty.nds");
    ProgramRun noSdat = run({"-a"});
    EXPECT_EQ(noSdat.exitStatus, 1);
    EXPECT_EQ(noSdat.out, "");
    EXPECT_EQ(noSdat.err, kNoSdatError);
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(Quillrom, FailedRunsLeaveThePreviousSetByteIdentical) {
    writeRom(twoSdatRom());
    ASSERT_EQ(run({"-a", "-t", "0"}).exitStatus, 0);
    addTag("0001 - SEQ_B.minitrax", "artist=Someone");
    writeFileBytes(file("notes.txt"), {'k', 'e', 'e', 'p'});
    const std::map<std::string, Bytes> before = outputContents();

    // Not a ROM at all.
    writeFileBytes(input, Bytes(1000, 0x11));
    ProgramRun notRom = run({"-a", "-t", "0"});
    EXPECT_EQ(notRom.exitStatus, 1);
    EXPECT_EQ(notRom.err, kNoSdatError);
    EXPECT_EQ(outputContents(), before);

    // Too short for its header.
    writeFileBytes(input, Bytes(16, 0));
    EXPECT_EQ(run({"-a"}).exitStatus, 1);
    EXPECT_EQ(outputContents(), before);

    // A ROM whose only SDAT signature is false.
    RomBuilder empty;
    empty.addFalseSignature(2);
    writeFileBytes(input, empty.build());
    EXPECT_EQ(run({"-a"}).err, kNoSdatError);
    EXPECT_EQ(outputContents(), before);

    // Stripping fails: a sequence names a bank the archive does not hold.
    SdatBuilder broken;
    broken.addBank("BANK_MAIN", bankOf(1));
    broken.addSequence("SEQ_A", noteSequence(60), 5);
    broken.addSequence("SEQ_B", noteSequence(61));
    RomBuilder brokenRom;
    brokenRom.add(broken.build(), 9);
    writeFileBytes(input, brokenRom.build());
    ProgramRun stripping = run({"-a", "-t", "0"});
    EXPECT_EQ(stripping.exitStatus, 1);
    EXPECT_EQ(stripping.err, "Error: SSEQ SEQ_A uses bank 5, which the SDAT does not hold\n");
    EXPECT_EQ(outputContents(), before);

    // The SMAP file cannot be read.
    writeFileBytes(input, twoSdatRom());
    EXPECT_EQ(run({"-S", "none.txt"}).exitStatus, 1);
    // Writing an SMAP file replaces nothing of the set.
    EXPECT_EQ(run({"-s", "map.txt"}).exitStatus, 0);
    std::map<std::string, Bytes> withMap = outputContents();
    withMap.erase("map.txt");
    EXPECT_EQ(withMap, before);
}

}  // namespace
