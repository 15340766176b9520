// Tests of TRAX set writing: the single file, the library and its minis, tag order, member names
// and the file-name rule.
#include "psf/TraxSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ios>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "psf/PSFFile.h"
#include "sdat/SDAT.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

const Bytes kEndOnly = {0xFF};

SDAT readSdat(const Bytes& bytes) {
    PseudoReadFile file(bytes);
    SDAT sdat;
    sdat.Read("test.sdat", file, true);
    return sdat;
}

// One written member read back.
struct Member {
    Bytes reserved;
    Bytes program;
    Lines tags;
    size_t size = 0;
};

Member readMember(const std::string& path) {
    PSFFile file(path);
    Member member;
    member.reserved = file.ReadReserved(PSFFile::TRAXVersion);
    member.program = file.ReadProgram(ProgramLayout::TRAX);
    member.tags = file.ReadTags(PSFFile::TRAXVersion).ToLines();
    member.size = file.file.data.size();
    return member;
}

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The settings the converters share: quillarc's additions and a stand-in for timing that records
// which files it was asked to time.
struct SetUnderTest {
    TempDirectory directory;
    TraxSet set;
    std::mutex timedMutex;
    std::vector<std::string> timed;
    std::ostringstream progress;

    SetUnderTest() {
        set.outputDirectory = directory.path().generic_string();
        set.libraryName = "snd.traxlib";
        set.title = "Quill Test";
        set.verbose = true;
        set.addTags = [](TagList& tags, const SSEQ& sequence, bool single) {
            if (!single)
                tags["origFilename"] = sequence.origFilename;
        };
        // Timing runs on several threads at once.
        set.timeSequence = [this](TagList& tags, const std::string& fileName, const SSEQ&,
                                  std::ostream&) {
            {
                std::lock_guard<std::mutex> lock(timedMutex);
                timed.push_back(fileName);
                std::sort(timed.begin(), timed.end());
            }
            tags["fade"] = "10";
            tags["length"] = "01:00";
        };
    }

    void write(const Bytes& sdatBytes) { set.Write(readSdat(sdatBytes), sdatBytes, progress); }
    std::string path(const std::string& name) const { return directory.file(name); }
};

TEST(SafeFileName, ReplacesWhatWouldLeaveOrRenameTheDirectory) {
    struct Case {
        std::string name, expected;
    };
    const Case cases[] = {
        {"0005 - BGM_TITLE", "0005 - BGM_TITLE"},
        {"SSEQ002a", "SSEQ002a"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a\\b", "a_b"},
        {".", "_"},
        {"..", "__"},
        {"...", "..."},
        {".hidden", ".hidden"},
        {"tab\there", "tab_here"},
        {"line\nfeed\r", "line_feed_"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"\x1f\x7f", "__"},
        {"caf\xc3\xa9 ~!*?:<>|\"", "caf\xc3\xa9 ~!*?:<>|\""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeFileName(c.name), c.expected) << c.name;
}

TEST(TraxSetWrite, OneSequenceRecordGivesOneSelfContainedFile) {
    SdatBuilder builder;
    builder.addSequence("BGM_A", buildSSEQ(kEndOnly));
    Bytes sdatBytes = builder.build();
    SetUnderTest test;
    test.write(sdatBytes);

    EXPECT_EQ(namesIn(test.directory.path()), (std::vector<std::string>{"0000 - BGM_A.trax"}));
    Member single = readMember(test.path("0000 - BGM_A.trax"));
    EXPECT_EQ(single.reserved, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(single.program, sdatBytes);
    EXPECT_EQ(single.tags, (Lines{"traxby=Quill Test", "fade=10", "length=01:00"}));
    EXPECT_EQ(test.timed, (std::vector<std::string>{"0000 - BGM_A.trax"}));
    EXPECT_EQ(test.progress.str(), "Created 0000 - BGM_A.trax\n");
}

TEST(TraxSetWrite, LibraryAndMinisKeepRecordNumbersAcrossAbsentRecords) {
    SdatBuilder builder;
    builder.addSequence("SEQ_ZERO", buildSSEQ(kEndOnly));
    builder.addAbsentSequence();
    builder.addSequence("SEQ_TWO", buildSSEQ({0x80, 0x10, 0xFF}));
    Bytes sdatBytes = builder.build();
    SetUnderTest test;
    test.write(sdatBytes);

    EXPECT_EQ(namesIn(test.directory.path()),
              (std::vector<std::string>{"0000 - SEQ_ZERO.minitrax", "0002 - SEQ_TWO.minitrax",
                                        "snd.traxlib"}));
    Member library = readMember(test.path("snd.traxlib"));
    EXPECT_TRUE(library.reserved.empty());
    EXPECT_EQ(library.program, sdatBytes);
    EXPECT_TRUE(library.tags.empty());
    // Nothing follows the packed program: no "[TAG]" block at all.
    Bytes libraryBytes = readFileBytes(test.path("snd.traxlib"));
    uint32_t packedSize = libraryBytes[8] | libraryBytes[9] << 8 | libraryBytes[10] << 16 |
                          uint32_t{libraryBytes[11]} << 24;
    EXPECT_EQ(libraryBytes.size(), 16u + packedSize);

    struct Expected {
        const char* name;
        Bytes reserved;
        const char* label;
    };
    for (const Expected& expected :
         {Expected{"0000 - SEQ_ZERO.minitrax", {0, 0, 0, 0}, "SEQ_ZERO"},
          Expected{"0002 - SEQ_TWO.minitrax", {2, 0, 0, 0}, "SEQ_TWO"}}) {
        Member mini = readMember(test.path(expected.name));
        EXPECT_EQ(mini.reserved, expected.reserved) << expected.name;
        EXPECT_TRUE(mini.program.empty()) << expected.name;
        EXPECT_EQ(mini.tags,
                  (Lines{"_lib=snd.traxlib", "traxby=Quill Test",
                         std::string("origFilename=") + expected.label, "fade=10", "length=01:00"}))
            << expected.name;
        // 16 header bytes, the 4-byte record number, then "[TAG]" and the lines.
        size_t tagBytes = 5;
        for (const std::string& line : mini.tags)
            tagBytes += line.size() + 1;
        EXPECT_EQ(mini.size, 20 + tagBytes) << expected.name;
    }
    EXPECT_EQ(test.timed,
              (std::vector<std::string>{"0000 - SEQ_ZERO.minitrax", "0002 - SEQ_TWO.minitrax"}));
    EXPECT_EQ(test.progress.str(),
              "Created snd.traxlib\nCreated 0000 - SEQ_ZERO.minitrax\n"
              "Created 0002 - SEQ_TWO.minitrax\n");
}

TEST(TraxSetWrite, DriverHooksNameAndTagMembersInOrder) {
    SdatBuilder builder;
    builder.addSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.addSequence("SEQ_B", buildSSEQ(kEndOnly));
    SetUnderTest test;
    test.set.verbose = false;
    test.set.timeSequence = nullptr;
    test.set.memberBaseName = [](const SSEQ& sequence) { return "track " + sequence.origFilename; };
    // Tags carried over from elsewhere keep their places; "traxby" takes the new title.
    test.set.startingTags = [](const SSEQ& sequence) {
        TagList tags;
        tags["title"] = sequence.origFilename;
        tags["TRAXBY"] = "old";
        return tags;
    };
    test.write(builder.build());

    EXPECT_EQ(
        readMember(test.path("track SEQ_B.minitrax")).tags,
        (Lines{"title=SEQ_B", "TRAXBY=Quill Test", "_lib=snd.traxlib", "origFilename=SEQ_B"}));
    EXPECT_TRUE(fs::exists(test.path("track SEQ_A.minitrax")));
    EXPECT_EQ(test.progress.str(), "");
}

TEST(TraxSetWrite, SameMemberNameTwiceKeepsTheLaterRecord) {
    SdatBuilder builder;
    builder.layout.symb = false;
    builder.addSequence("", buildSSEQ(kEndOnly));
    builder.addSequenceSharingFile("", 0);
    SetUnderTest test;
    test.write(builder.build());

    EXPECT_EQ(namesIn(test.directory.path()),
              (std::vector<std::string>{"SSEQ0000.minitrax", "snd.traxlib"}));
    EXPECT_EQ(readMember(test.path("SSEQ0000.minitrax")).reserved, (Bytes{1, 0, 0, 0}));
}

TEST(TraxSetWrite, LabelsWithSeparatorsStayInsideTheOutputDirectory) {
    SdatBuilder builder;
    builder.addSequence("../../escaped", buildSSEQ(kEndOnly));
    builder.addSequence("sub\\dir/name", buildSSEQ(kEndOnly));
    SetUnderTest test;
    test.set.libraryName = "../lib";
    fs::path output = test.directory.path() / "out";
    fs::create_directory(output);
    test.set.outputDirectory = output.generic_string();
    test.write(builder.build());

    EXPECT_EQ(namesIn(test.directory.path()), (std::vector<std::string>{"out"}));
    EXPECT_EQ(namesIn(output), (std::vector<std::string>{".._lib", "0000 - .._.._escaped.minitrax",
                                                         "0001 - sub_dir_name.minitrax"}));
    EXPECT_EQ(readMember((output / "0000 - .._.._escaped.minitrax").string()).tags.front(),
              "_lib=.._lib");
}

TEST(TraxSetWrite, ArchiveWithoutSequenceRecordsGivesTheLibraryAlone) {
    SDAT empty;
    Bytes sdatBytes = {'S', 'D', 'A', 'T'};
    SetUnderTest test;
    test.set.Write(empty, sdatBytes, test.progress);

    EXPECT_EQ(namesIn(test.directory.path()), (std::vector<std::string>{"snd.traxlib"}));
    EXPECT_EQ(test.progress.str(), "Created snd.traxlib\n");
}

TEST(TraxSetWrite, OnlySequenceRecordAbsentIsRejectedBeforeWriting) {
    SdatBuilder builder;
    builder.addAbsentSequence();
    builder.addBank("BANK", buildSBNK({}));
    SetUnderTest test;
    EXPECT_THROW(
        {
            try {
                test.write(builder.build());
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(),
                             "The only SSEQ record of the SDAT is empty, so there is no sequence "
                             "to convert.");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(namesIn(test.directory.path()).empty());
}

TEST(TraxSetWrite, UnwritableMemberLeavesTheOldSetAsItWas) {
    SdatBuilder builder;
    builder.addSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.addSequence("SEQ_B", buildSSEQ(kEndOnly));
    builder.addSequence("SEQ_C", buildSSEQ(kEndOnly));
    SetUnderTest test;
    writeFileBytes(test.path("snd.traxlib"), {'o', 'l', 'd'});
    writeFileBytes(test.path("0000 - SEQ_A.minitrax"), {'o', 'l', 'd', 'A'});
    // A directory where the second mini must go cannot be replaced by a file, even by root.
    fs::create_directory(test.path("0001 - SEQ_B.minitrax"));
    EXPECT_THROW(test.write(builder.build()), std::ios_base::failure);

    // Nothing of the new set is in place, no temporary file remains, and nothing was reported.
    EXPECT_EQ(namesIn(test.directory.path()),
              (std::vector<std::string>{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                        "snd.traxlib"}));
    EXPECT_EQ(readFileBytes(test.path("snd.traxlib")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(readFileBytes(test.path("0000 - SEQ_A.minitrax")), (Bytes{'o', 'l', 'd', 'A'}));
    EXPECT_TRUE(fs::is_directory(test.path("0001 - SEQ_B.minitrax")));
    EXPECT_EQ(test.progress.str(), "");
}

}  // namespace

TEST(TraxSetWrite, ReplacingOldTraxFilesDeletesOnlyTheOldSetsOtherMembers) {
    SdatBuilder builder;
    builder.addSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.addSequence("SEQ_B", buildSSEQ(kEndOnly));
    SetUnderTest test;
    test.set.replaceOldTraxFiles = true;
    for (const char* name :
         {"old.traxlib", "0007 - GONE.minitrax", "GONE.trax", "notes.txt", "0000 - SEQ_A.minitrax"})
        writeFileBytes(test.path(name), {1, 2, 3});
    test.write(builder.build());

    EXPECT_EQ(namesIn(test.directory.path()),
              (std::vector<std::string>{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                        "notes.txt", "snd.traxlib"}));
}

TEST(TraxSetWrite, FailedSetLeavesTheOldTraxFilesInPlace) {
    SdatBuilder builder;
    builder.addSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.addSequence("SEQ_B", buildSSEQ(kEndOnly));
    SetUnderTest test;
    test.set.replaceOldTraxFiles = true;
    writeFileBytes(test.path("old.traxlib"), {1, 2, 3});
    fs::create_directory(test.path("0001 - SEQ_B.minitrax"));
    EXPECT_THROW(test.write(builder.build()), std::ios_base::failure);
    EXPECT_EQ(readFileBytes(test.path("old.traxlib")), (Bytes{1, 2, 3}));
}
