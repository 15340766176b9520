// Tests of TRAX set writing: the single file, the library and its minis, tag order, member names
// and the file-name rule.
#include "psf/TraxSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ios>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "PosixCalls.h"
#include "psf/PSFFile.h"
#include "sdat/SDAT.h"
#include "support/Expect.h"
#include "support/FileSizeLimit.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "util/FileNames.h"
#include "util/Processes.h"
#include "util/ReplaceFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Event data for the tests in which names, tags or order matter and the content of the sequence
// does not.
const Bytes kEndOnly = {0xFF};

// Parses the archive under the fixed name "test.sdat", which the result of a written set later
// reports as the member's sdatName.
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
    // Size of the whole file as PSFFile loaded it, header and tags included, so a test can account
    // for each byte of a mini.
    size_t size = 0;
};

// Reads the reserved area, the program and the tags independently from one loaded file, so a test
// can tell an empty part from a wrong one.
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
    // Directory iteration has no defined order, so the names are sorted by byte value. Expected
    // lists must follow that: digits come before capitals, and capitals before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

// The settings the converters share: quillarc's additions and a stand-in for timing that records
// which files it was asked to time.
struct SetUnderTest {
    TempDirectory directory;
    TraxSet set;
    // Guards the list of timed names, which the timing callback may extend from several threads.
    // Read the list only after Write has returned.
    std::mutex timedMutex;
    std::vector<std::string> timed;
    std::ostringstream progress;

    // The timing callback keeps a pointer to this object, so the object must stay where it is; the
    // mutex member already rules out copying and moving.
    SetUnderTest() {
        set.outputDirectory = directory.Path().generic_string();
        set.libraryName = "snd.traxlib";
        set.title = "Quill Test";
        set.verbose = true;
        // A self-contained file gets no origFilename from this hook, which is why the expected
        // tags of single files lack it and those of minis have it.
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
                // Sorting after each addition makes the list independent of the order in which
                // threads finish, so tests can compare it with a fixed list.
                std::sort(timed.begin(), timed.end());
            }
            // The order of these two assignments shows in the files: "fade" comes before "length"
            // in the expected tags.
            tags["fade"] = "10";
            tags["length"] = "01:00";
            SequenceTiming timing;
            timing.outcome = TimingOutcome::Looped;
            timing.lengthSeconds = 60;
            return timing;
        };
    }

    // Hands over the parsed archive together with the bytes it came from. The writer takes records
    // from the first and packs the second as the program.
    void Write(const Bytes& sdatBytes) { set.Write(readSdat(sdatBytes), sdatBytes, progress); }
    std::string Path(const std::string& name) const { return directory.File(name); }
};

TEST(SafeFileName, ReplacesWhatWouldLeaveOrRenameTheDirectory) {
    struct Case {
        std::string name, expected;
    };
    // Expected names follow the rule common to all platforms. Separators and control bytes, 0x7F
    // included, become one underscore each; "." and ".." are replaced whole because they name
    // directories, while "..." and ".hidden" are ordinary names. The two bytes of the accented
    // letter pass unchanged.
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
    // The Windows build then applies Windows' own rules (tested in FileNames_test).
    for (const Case& c : cases)
        EXPECT_EQ(safeFileName(c.name),
                  windowsFileNames() ? windowsSafeName(c.expected) : c.expected)
            << c.name;
}

TEST(TraxSetWrite, NamesThatWindowsTakesForOneFileGiveEveryTuneItsOwnFile) {
    // Each label on a sequence file of its own: reserved device names, names that differ only in
    // case, and characters that Windows refuses.
    const std::vector<std::string> labels = {"CON", "con", "Tune", "TUNE", "a?b", "a:b"};
    SdatBuilder builder;
    // The first event byte runs from 0x90 to 0x95, so no two of the six sequence files have the
    // same content.
    for (size_t i = 0; i < labels.size(); ++i)
        builder.AddSequence(labels[i], buildSSEQ({static_cast<uint8_t>(0x90 + i), 0xFF}));
    SetUnderTest test;
    test.set.verbose = false;
    // With no timing, nothing is added after origFilename, so the last tag read from each mini
    // below is its label.
    test.set.timeSequence = nullptr;
    // Replaces the default base name, whose record number would keep the names apart and hide the
    // clashes under test.
    test.set.memberBaseName = [](const SSEQ& sequence) { return sequence.origFilename; };
    test.Write(builder.Build());

    // On Windows "CON" turns into three underscores, and "con", clashing with it, takes the
    // "_Duplicate1" suffix. "TUNE" gives way to the earlier "Tune" in the same way. Elsewhere the
    // six labels are six distinct names and stay as they are.
    const std::vector<std::string> expected =
        windowsFileNames() ? std::vector<std::string>{"TUNE_Duplicate1.minitrax",
                                                      "Tune.minitrax",
                                                      "___.minitrax",
                                                      "____Duplicate1.minitrax",
                                                      "a_b.minitrax",
                                                      "a_b_Duplicate1.minitrax",
                                                      "snd.traxlib"}
                           : std::vector<std::string>{
                                 "CON.minitrax", "TUNE.minitrax", "Tune.minitrax", "a:b.minitrax",
                                 "a?b.minitrax", "con.minitrax",  "snd.traxlib"};
    EXPECT_EQ(namesIn(test.directory.Path()), expected);
    // The labels themselves stay in the tags, one file each.
    std::vector<std::string> tagged;
    // The library is left out because it carries no tags, and back() on an empty list is
    // undefined.
    for (const std::string& name : expected)
        if (name != "snd.traxlib")
            tagged.push_back(readMember(test.Path(name)).tags.back());
    std::sort(tagged.begin(), tagged.end());
    EXPECT_EQ(tagged, (std::vector<std::string>{"origFilename=CON", "origFilename=TUNE",
                                                "origFilename=Tune", "origFilename=a:b",
                                                "origFilename=a?b", "origFilename=con"}));
}

// One record makes a .trax file that holds the whole archive, with no library beside it. Its
// reserved area is the number of record 0 in four bytes, and it has no "_lib" tag.
TEST(TraxSetWrite, OneSequenceRecordGivesOneSelfContainedFile) {
    SdatBuilder builder;
    builder.AddSequence("BGM_A", buildSSEQ(kEndOnly));
    Bytes sdatBytes = builder.Build();
    SetUnderTest test;
    test.Write(sdatBytes);

    EXPECT_EQ(namesIn(test.directory.Path()), (std::vector<std::string>{"0000 - BGM_A.trax"}));
    Member single = readMember(test.Path("0000 - BGM_A.trax"));
    EXPECT_EQ(single.reserved, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(single.program, sdatBytes);
    EXPECT_EQ(single.tags, (Lines{"traxby=Quill Test", "fade=10", "length=01:00"}));
    EXPECT_EQ(test.timed, (std::vector<std::string>{"0000 - BGM_A.trax"}));
    EXPECT_EQ(test.progress.str(), "Created 0000 - BGM_A.trax\n");
}

// The absent record 1 gets no file but still uses up its number, so the second mini is named
// "0002" and carries 2 in its reserved area. Renumbering it would make it point at the wrong
// record of the library.
TEST(TraxSetWrite, LibraryAndMinisKeepRecordNumbersAcrossAbsentRecords) {
    SdatBuilder builder;
    builder.AddSequence("SEQ_ZERO", buildSSEQ(kEndOnly));
    builder.AddAbsentSequence();
    builder.AddSequence("SEQ_TWO", buildSSEQ({0x80, 0x10, 0xFF}));
    Bytes sdatBytes = builder.Build();
    SetUnderTest test;
    test.Write(sdatBytes);

    EXPECT_EQ(namesIn(test.directory.Path()),
              (std::vector<std::string>{"0000 - SEQ_ZERO.minitrax", "0002 - SEQ_TWO.minitrax",
                                        "snd.traxlib"}));
    Member library = readMember(test.Path("snd.traxlib"));
    EXPECT_TRUE(library.reserved.empty());
    EXPECT_EQ(library.program, sdatBytes);
    EXPECT_TRUE(library.tags.empty());
    // Nothing follows the packed program: no "[TAG]" block at all.
    Bytes libraryBytes = readFileBytes(test.Path("snd.traxlib"));
    // Reads the packed size, stored least significant byte first at offset 8. The top byte is
    // widened to unsigned before the shift, as shifting an int by 24 could reach the sign bit.
    uint32_t packedSize = libraryBytes[8] | libraryBytes[9] << 8 | libraryBytes[10] << 16 |
                          uint32_t{libraryBytes[11]} << 24;
    // The library has no reserved area, so the 16-byte header and the packed program must add up
    // to the whole file.
    EXPECT_EQ(libraryBytes.size(), 16u + packedSize);

    struct Expected {
        const char* name;
        Bytes reserved;
        const char* label;
    };
    for (const Expected& expected :
         {Expected{"0000 - SEQ_ZERO.minitrax", {0, 0, 0, 0}, "SEQ_ZERO"},
          Expected{"0002 - SEQ_TWO.minitrax", {2, 0, 0, 0}, "SEQ_TWO"}}) {
        Member mini = readMember(test.Path(expected.name));
        EXPECT_EQ(mini.reserved, expected.reserved) << expected.name;
        EXPECT_TRUE(mini.program.empty()) << expected.name;
        EXPECT_EQ(mini.tags,
                  (Lines{"_lib=snd.traxlib", "traxby=Quill Test",
                         std::string("origFilename=") + expected.label, "fade=10", "length=01:00"}))
            << expected.name;
        // 16 header bytes, the 4-byte record number, then "[TAG]" and the lines.
        size_t tagBytes = 5;
        // Adds one line feed per tag line. For SEQ_ZERO the lines have 16, 17, 21, 7 and 12
        // characters, 73 in all; with 5 line feeds and the 5-byte marker that makes 83, and the
        // file must be 20 + 83 = 103 bytes. A packed program, even an empty one that took up
        // space, would break the sum.
        for (const std::string& line : mini.tags)
            tagBytes += line.size() + 1;
        EXPECT_EQ(mini.size, 20 + tagBytes) << expected.name;
    }
    // The library is written and reported but not timed: timing is asked for sequences alone.
    EXPECT_EQ(test.timed,
              (std::vector<std::string>{"0000 - SEQ_ZERO.minitrax", "0002 - SEQ_TWO.minitrax"}));
    EXPECT_EQ(test.progress.str(),
              "Created snd.traxlib\nCreated 0000 - SEQ_ZERO.minitrax\n"
              "Created 0002 - SEQ_TWO.minitrax\n");
}

// Work on the result (a report page) may go on while the set is committed: the hook sees what
// Write will return, once, before any member is in place or any progress line is out.
TEST(TraxSetWrite, BeforeCommitSeesTheResultBeforeAnyMemberIsInPlace) {
    SdatBuilder builder;
    builder.AddSequence("SEQ_ZERO", buildSSEQ(kEndOnly));
    builder.AddAbsentSequence();
    builder.AddSequence("SEQ_TWO", buildSSEQ({0x80, 0x10, 0xFF}));
    Bytes sdatBytes = builder.Build();
    SetUnderTest test;
    int calls = 0;
    TraxSetResult seen;
    std::vector<std::string> setFilesThen;
    std::string progressThen;
    test.set.beforeCommit = [&](const TraxSetResult& built) {
        ++calls;
        seen = built;
        // Looks just for names with the set's extensions, so other files that may be in the
        // directory at that moment do not count against the writer.
        for (const std::string& name : namesIn(test.directory.Path()))
            if (name.find(".minitrax") != std::string::npos ||
                name.find(".traxlib") != std::string::npos)
                setFilesThen.push_back(name);
        progressThen = test.progress.str();
    };
    // Calls the set directly instead of the helper, because the helper drops the result that the
    // hook's copy is compared with.
    TraxSetResult result = test.set.Write(readSdat(sdatBytes), sdatBytes, test.progress);

    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(setFilesThen.empty());
    EXPECT_TRUE(progressThen.empty());
    EXPECT_EQ(seen.libraryName, result.libraryName);
    EXPECT_EQ(seen.librarySize, result.librarySize);
    // Stops the test on a mismatch, since the loop below indexes both lists by the size of one.
    ASSERT_EQ(seen.members.size(), result.members.size());
    for (size_t i = 0; i < result.members.size(); ++i) {
        EXPECT_EQ(seen.members[i].fileName, result.members[i].fileName);
        EXPECT_EQ(seen.members[i].record, result.members[i].record);
        EXPECT_EQ(seen.members[i].timing.lengthSeconds, result.members[i].timing.lengthSeconds);
    }
    // Three records were built but the absent one yields no member.
    EXPECT_EQ(result.members.size(), 2u);
}

TEST(TraxSetWrite, DriverHooksNameAndTagMembersInOrder) {
    SdatBuilder builder;
    builder.AddSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.AddSequence("SEQ_B", buildSSEQ(kEndOnly));
    SetUnderTest test;
    test.set.verbose = false;
    test.set.timeSequence = nullptr;
    test.set.memberBaseName = [](const SSEQ& sequence) { return "track " + sequence.origFilename; };
    // Tags carried over from elsewhere keep their places; "traxby" takes the new title.
    test.set.startingTags = [](const SSEQ& sequence) {
        // TagList matches names without regard to case, so the writer's "traxby" lands on this
        // "TRAXBY", replacing its value and keeping its spelling and second place.
        TagList tags;
        tags["title"] = sequence.origFilename;
        tags["TRAXBY"] = "old";
        return tags;
    };
    test.Write(builder.Build());

    // The starting tags come first in their own order; "_lib" and then the hook's origFilename are
    // new names and are appended after them.
    EXPECT_EQ(
        readMember(test.Path("track SEQ_B.minitrax")).tags,
        (Lines{"title=SEQ_B", "TRAXBY=Quill Test", "_lib=snd.traxlib", "origFilename=SEQ_B"}));
    EXPECT_TRUE(fs::exists(test.Path("track SEQ_A.minitrax")));
    // Nothing is reported because verbose is off; the other tests see the "Created" lines through
    // the default set up by SetUnderTest.
    EXPECT_EQ(test.progress.str(), "");
}

TEST(TraxSetWrite, SameMemberNameTwiceKeepsTheLaterRecord) {
    SdatBuilder builder;
    // Without the symbol block the sequences have no labels, and the member name is built from the
    // file instead: "SSEQ0000" for both records, since they share file 0.
    builder.layout.symb = false;
    builder.AddSequence("", buildSSEQ(kEndOnly));
    builder.AddSequenceSharingFile("", 0);
    SetUnderTest test;
    test.Write(builder.Build());

    EXPECT_EQ(namesIn(test.directory.Path()),
              (std::vector<std::string>{"SSEQ0000.minitrax", "snd.traxlib"}));
    // The surviving file carries number 1, so the second record won. Records on one file are meant
    // to share a name and get no duplicate suffix.
    EXPECT_EQ(readMember(test.Path("SSEQ0000.minitrax")).reserved, (Bytes{1, 0, 0, 0}));
}

TEST(TraxSetWrite, LabelsWithSeparatorsStayInsideTheOutputDirectory) {
    SdatBuilder builder;
    builder.AddSequence("../../escaped", buildSSEQ(kEndOnly));
    builder.AddSequence("sub\\dir/name", buildSSEQ(kEndOnly));
    SetUnderTest test;
    test.set.libraryName = "../lib";
    // The output directory lies one level below the temporary one, so a name that climbed out of
    // it would show up beside "out" and be caught by the listing of the parent.
    fs::path output = test.directory.Path() / "out";
    fs::create_directory(output);
    test.set.outputDirectory = output.generic_string();
    test.Write(builder.Build());

    EXPECT_EQ(namesIn(test.directory.Path()), (std::vector<std::string>{"out"}));
    EXPECT_EQ(namesIn(output), (std::vector<std::string>{".._lib", "0000 - .._.._escaped.minitrax",
                                                         "0001 - sub_dir_name.minitrax"}));
    // The "_lib" tag must hold the name after replacement, since that is the file a player has to
    // find next to the mini.
    EXPECT_EQ(readMember((output / "0000 - .._.._escaped.minitrax").string()).tags.front(),
              "_lib=.._lib");
}

// An archive with no records at all is not an error, unlike one whose sole record is absent, which
// the next test expects to be refused.
TEST(TraxSetWrite, ArchiveWithoutSequenceRecordsGivesTheLibraryAlone) {
    SDAT empty;
    Bytes sdatBytes = SdatBuilder().Build();
    SetUnderTest test;
    test.set.Write(empty, sdatBytes, test.progress);

    EXPECT_EQ(namesIn(test.directory.Path()), (std::vector<std::string>{"snd.traxlib"}));
    EXPECT_EQ(test.progress.str(), "Created snd.traxlib\n");
}

TEST(TraxSetWrite, OnlySequenceRecordAbsentIsRejectedBeforeWriting) {
    SdatBuilder builder;
    builder.AddAbsentSequence();
    builder.AddBank("BANK", buildSBNK({}));
    SetUnderTest test;
    // The inner handler checks the message and throws the error on, because EXPECT_THROW checks
    // the type only and needs the exception to reach it.
    EXPECT_THROW(
        {
            try {
                test.Write(builder.Build());
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(),
                             "The only SSEQ record of the SDAT is empty, so there is no sequence "
                             "to convert.");
                throw;
            }
        },
        std::runtime_error);
    // The refusal comes before any output, so not even a temporary file or the library may be
    // there.
    EXPECT_TRUE(namesIn(test.directory.Path()).empty());
}

TEST(TraxSetWrite, UnwritableMemberLeavesTheOldSetAsItWas) {
    SdatBuilder builder;
    // The blocked member is the middle one: an old file of an earlier member and an old library
    // show whether a commit that had begun was undone, and the third shows that nothing later was
    // added.
    builder.AddSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.AddSequence("SEQ_B", buildSSEQ(kEndOnly));
    builder.AddSequence("SEQ_C", buildSSEQ(kEndOnly));
    SetUnderTest test;
    writeFileBytes(test.Path("snd.traxlib"), {'o', 'l', 'd'});
    writeFileBytes(test.Path("0000 - SEQ_A.minitrax"), {'o', 'l', 'd', 'A'});
    // A directory where the second mini must go cannot be replaced by a file, even by root.
    fs::create_directory(test.Path("0001 - SEQ_B.minitrax"));
    EXPECT_THROW(test.Write(builder.Build()), std::ios_base::failure);

    // Nothing of the new set is in place, no temporary file remains, and nothing was reported.
    EXPECT_EQ(namesIn(test.directory.Path()),
              (std::vector<std::string>{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                        "snd.traxlib"}));
    EXPECT_EQ(readFileBytes(test.Path("snd.traxlib")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(readFileBytes(test.Path("0000 - SEQ_A.minitrax")), (Bytes{'o', 'l', 'd', 'A'}));
    EXPECT_TRUE(fs::is_directory(test.Path("0001 - SEQ_B.minitrax")));
    EXPECT_EQ(test.progress.str(), "");
}

// Write system calls made by this process so far, when the kernel counts them.
std::optional<uint64_t> writeCalls() {
    // The file holds pairs of a name with its colon and a number, so each step of the loop reads
    // one pair. If it cannot be opened, the first read fails and the result is empty.
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "syscw:")
            return value;
    return std::nullopt;
}

TEST(TraxSetWrite, RecordsSharingANameWriteOnlyTheLastOnesFile) {
    SKIP_WITHOUT(WriteCallCounts, "write counts come from Linux's /proc/self/io");
    // Large enough that a file per record would far exceed the limit of 100 write calls checked
    // below.
    constexpr size_t kRecords = 2000;
    SdatBuilder builder;
    builder.layout.symb = false;
    builder.AddSequence("", buildSSEQ(kEndOnly));
    for (size_t i = 1; i < kRecords; ++i)
        builder.AddSequenceSharingFile("", 0);
    Bytes sdatBytes = builder.Build();
    SetUnderTest test;
    // Taken after the archive is built, so the difference covers the writing of the set and not
    // the setup.
    std::optional<uint64_t> before = writeCalls();
    if (!before)
        GTEST_SKIP() << "no write counts in /proc/self/io";
    test.Write(sdatBytes);
    std::optional<uint64_t> after = writeCalls();

    // The library and one mini, not a file per record.
    ASSERT_TRUE(after.has_value());
    // The counter covers the whole process, so the limit leaves room for writes other than those
    // of the two files, yet stays far below 2000.
    EXPECT_LT(*after - *before, 100u);
    EXPECT_EQ(namesIn(test.directory.Path()),
              (std::vector<std::string>{"SSEQ0000.minitrax", "snd.traxlib"}));
    // The last record is 1999, or 0x7CF, so the reserved area is CF 07 00 00.
    EXPECT_EQ(readMember(test.Path("SSEQ0000.minitrax")).reserved,
              (Bytes{(kRecords - 1) & 0xFF, (kRecords - 1) >> 8, 0, 0}));
    // Every record is still timed and reported, as when each wrote its own file.
    EXPECT_EQ(test.timed.size(), kRecords);
    std::string expected = "Created snd.traxlib\n";
    for (size_t i = 0; i < kRecords; ++i)
        expected += "Created SSEQ0000.minitrax\n";
    EXPECT_EQ(test.progress.str(), expected);
}

TEST(FittedFileName, ShortensOnlyNamesOverTheLimitOnACharacterBoundary) {
    const std::string e = "\xc3\xa9";             // 2 bytes
    const std::string clef = "\xf0\x9d\x84\x9e";  // 4 bytes
    // Builds strings of whole characters, so the expected names can be given as character counts
    // although the limit is in bytes.
    auto repeat = [](const std::string& text, size_t times) {
        std::string result;
        for (size_t i = 0; i < times; ++i)
            result += text;
        return result;
    };
    struct Case {
        const char* description;
        std::string base, extension, expected;
    };
    // The limit is 255 bytes with the extension. The 7-byte prefix and 9-byte ".minitrax" leave
    // 239: that is 239 ASCII letters, 119 two-byte characters (254 bytes in all, as a 120th would
    // make 256) or 59 four-byte ones (252 bytes). With ".trax" and no prefix, 250 letters fit.
    const Case cases[] = {
        {"short", "0005 - BGM_TITLE", ".minitrax", "0005 - BGM_TITLE.minitrax"},
        {"exactly 255 bytes", "0005 - " + std::string(239, 'a'), ".minitrax",
         "0005 - " + std::string(239, 'a') + ".minitrax"},
        {"ASCII label", "0005 - " + std::string(300, 'a'), ".minitrax",
         "0005 - " + std::string(239, 'a') + ".minitrax"},
        {"two-byte characters", "0005 - " + repeat(e, 150), ".minitrax",
         "0005 - " + repeat(e, 119) + ".minitrax"},
        {"four-byte characters", "0005 - " + repeat(clef, 70), ".minitrax",
         "0005 - " + repeat(clef, 59) + ".minitrax"},
        {"no number prefix", std::string(300, 'x'), ".trax", std::string(250, 'x') + ".trax"},
        {"separators made safe first", "0005 - " + std::string(300, '/'), ".minitrax",
         "0005 - " + std::string(239, '_') + ".minitrax"},
    };
    for (const Case& c : cases) {
        std::string fitted = fittedFileName(c.base, c.extension);
        EXPECT_EQ(fitted, c.expected) << c.description;
        // Checked apart from the expected text, so that a miscounted expectation cannot pass with
        // a name over the limit.
        EXPECT_LE(fitted.size(), 255u) << c.description;
    }
}

TEST(TraxSetWrite, LabelsTooLongForAFileNameGiveShortenedMembers) {
    SdatBuilder builder;
    builder.AddSequence(std::string(300, 'L'), buildSSEQ(kEndOnly));
    builder.AddSequence("SEQ_B", buildSSEQ(kEndOnly));
    builder.AddSequence("SEQ_C", buildSSEQ(kEndOnly));
    SetUnderTest test;
    test.set.libraryName = std::string(300, 'b') + ".traxlib";
    test.Write(builder.Build());
    const std::string first = "0000 - " + std::string(239, 'L') + ".minitrax";
    // The 8-byte ".traxlib" leaves 247 of 255 bytes for the base.
    const std::string library = std::string(247, 'b') + ".traxlib";
    EXPECT_EQ(namesIn(test.directory.Path()),
              (std::vector<std::string>{first, "0001 - SEQ_B.minitrax", "0002 - SEQ_C.minitrax",
                                        library}));
    // The label stays whole in the tags; "_lib" names the library as written.
    EXPECT_EQ(readMember(test.Path(first)).tags,
              (Lines{"_lib=" + library, "traxby=Quill Test",
                     "origFilename=" + std::string(300, 'L'), "fade=10", "length=01:00"}));
}

// The library name is given with its extension, unlike a member's base, so shortening has to cut
// before the extension. For "..", there is no extension to keep and both dots are replaced.
TEST(LibraryFileName, IsMadeSafeAndKeepsItsExtensionWhenShortened) {
    EXPECT_EQ(libraryFileName("snd.traxlib"), "snd.traxlib");
    EXPECT_EQ(libraryFileName("a/b\\c.traxlib"), "a_b_c.traxlib");
    EXPECT_EQ(libraryFileName(".."), "__");
    EXPECT_EQ(libraryFileName(std::string(300, 'b') + ".traxlib"),
              std::string(247, 'b') + ".traxlib");
}

// The suffix takes its bytes from the base. "_Duplicate12" is 12 bytes, so 7 + 227 + 12 + 9 = 255;
// with the 11-byte "_Duplicate3" and no prefix it is 235 + 11 + 9 = 255.
TEST(DuplicateFileName, KeepsTheSuffixAndExtensionWholeWhenShortened) {
    EXPECT_EQ(duplicateFileName("a/b", 1, ".trax"), "a_b_Duplicate1.trax");
    EXPECT_EQ(duplicateFileName("0005 - " + std::string(300, 'a'), 12, ".minitrax"),
              "0005 - " + std::string(227, 'a') + "_Duplicate12.minitrax");
    EXPECT_EQ(duplicateFileName(std::string(300, 'b'), 3, ".minitrax"),
              std::string(235, 'b') + "_Duplicate3.minitrax");
}

TEST(TraxSetWrite, RecordsOnOtherFilesThatWouldShareANameTakeDuplicateNames) {
    struct Record {
        std::string base;
        // Index of an earlier record whose sequence file this one uses, or -1 for a file of its
        // own.
        int sharesFileOf = -1;
    };
    struct Case {
        const char* description;
        std::vector<Record> records;
        // Base names in record order, without the extension, which the checks below add.
        std::vector<std::string> expected;
        // The last case sets this to "lib.minitrax", so that a member's natural name meets the
        // library's.
        std::string library = "snd.traxlib";
    };
    const std::string longName(300, 'n');
    // A record's own natural name comes before a made-up one: in the second case the middle record
    // skips "x_Duplicate1" because a later record is called that, and takes "x_Duplicate2". In the
    // shortened case both bases cut to the same 246 letters, so the second is cut again to 235 to
    // make room for its suffix.
    const Case cases[] = {
        {"one base thrice", {{"x"}, {"x"}, {"x"}}, {"x", "x_Duplicate1", "x_Duplicate2"}},
        {"a duplicate name that is another record's own",
         {{"x"}, {"x"}, {"x_Duplicate1"}},
         {"x", "x_Duplicate2", "x_Duplicate1"}},
        {"records on one file share their name", {{"x"}, {"x", 0}}, {"x", "x"}},
        {"a later record on the renamed file shares its new name",
         {{"x"}, {"x"}, {"x", 1}, {"x", 0}},
         {"x", "x_Duplicate1", "x_Duplicate1", "x"}},
        {"names equal once made safe", {{"a\\b"}, {"a_b"}}, {"a_b", "a_b_Duplicate1"}},
        {"names equal once shortened",
         {{longName + "A"}, {longName + "B"}},
         {std::string(246, 'n'), std::string(235, 'n') + "_Duplicate1"}},
        {"the library's name", {{"lib"}, {"other"}}, {"lib_Duplicate1", "other"}, "lib.minitrax"},
    };
    for (const Case& c : cases) {
        SdatBuilder builder;
        std::vector<std::string> bases;
        for (const Record& record : c.records) {
            // Labels are unique and differ from the bases, so the clashes can come from the base
            // names alone.
            std::string label = "SEQ_" + std::to_string(bases.size());
            if (record.sharesFileOf >= 0)
                builder.AddSequenceSharingFile(label, static_cast<size_t>(record.sharesFileOf));
            else
                builder.AddSequence(label,
                                    buildSSEQ({0x80, static_cast<uint8_t>(bases.size()), 0xFF}));
            bases.push_back(record.base);
        }
        SetUnderTest test;
        test.set.libraryName = c.library;
        // Looks the base up by record number. The list is captured by reference and has to outlive
        // the call to Write.
        test.set.memberBaseName = [&bases](const SSEQ& sequence) {
            return bases.at(static_cast<size_t>(sequence.entryNumber));
        };
        test.Write(builder.Build());

        std::string created = "Created " + c.library + "\n";
        std::vector<std::string> files = {c.library};
        // Maps each file name to the last record that uses it, whose number the file must carry.
        std::map<std::string, uint8_t> lastRecord;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const std::string name = c.expected[i] + ".minitrax";
            created += "Created " + name + "\n";
            // The test for a known name must come before the assignment below, which would
            // otherwise hide the first occurrence. For the case x, x_Duplicate1, x_Duplicate1, x
            // it lists two files, while the progress text still has four lines; "x" must then hold
            // record 3 and the other record 2.
            if (lastRecord.count(name) == 0)
                files.push_back(name);
            lastRecord[name] = static_cast<uint8_t>(i);
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(test.progress.str(), created) << c.description;
        EXPECT_EQ(namesIn(test.directory.Path()), files) << c.description;
        for (const auto& [name, record] : lastRecord)
            EXPECT_EQ(readMember(test.Path(name)).reserved, (Bytes{record, 0, 0, 0}))
                << c.description << ": " << name;
    }
}

TEST(TraxSetWrite, WriteFailingHalfwayLeavesTheOldSetAndNoTemporaryFile) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
    // A library too large for the file-size limit, after the minis' files are written.
    SdatBuilder builder;
    builder.AddSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.AddSequence("SEQ_B", buildSSEQ(kEndOnly));
    Bytes sdatBytes = builder.Build();
    // A simple generator with unsigned wrap-around makes bytes that hardly compress, so 20000 of
    // them keep the packed library above the limit of 8192 bytes.
    uint32_t noise = 12345;
    for (int i = 0; i < 20000; ++i) {
        noise = noise * 1103515245 + 12345;
        sdatBytes.push_back(static_cast<uint8_t>(noise >> 16));
    }
    SetUnderTest test;
    const std::vector<std::pair<std::string, Bytes>> old = {
        {"snd.traxlib", {'o', 'l', 'd'}},
        {"0000 - SEQ_A.minitrax", {'a'}},
        {"0001 - SEQ_B.minitrax", {'b'}},
    };
    for (const auto& [name, bytes] : old)
        writeFileBytes(test.Path(name), bytes);

    bool failed = false;
    {
        // On POSIX, writing past the limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored the write fails instead with EFBIG, whose text "File too large" is
        // looked for below.
        FileSizeLimit limit(8192, FileSizeLimit::Signal::Ignored);
        ASSERT_TRUE(limit.Active());
        try {
            test.set.Write(readSdat(sdatBytes), sdatBytes, test.progress);
        } catch (const std::ios_base::failure& failure) {
            failed = true;
            EXPECT_NE(std::string(failure.what()).find("File too large"), std::string::npos)
                << failure.what();
        }
    }

    EXPECT_TRUE(failed);
    // The failure comes after work on the minis, so this listing also shows that their temporary
    // files were removed.
    EXPECT_EQ(namesIn(test.directory.Path()),
              (std::vector<std::string>{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                        "snd.traxlib"}));
    for (const auto& [name, bytes] : old)
        EXPECT_EQ(readFileBytes(test.Path(name)), bytes) << name;
    EXPECT_EQ(test.progress.str(), "");
}

TEST(TraxSetWrite, MessagesAreInRecordOrderWhateverTheNumberOfThreads) {
    SdatBuilder builder;
    for (int i = 0; i < 60; ++i)
        builder.AddSequence("SEQ_" + std::to_string(i), buildSSEQ(kEndOnly));
    Bytes sdatBytes = builder.Build();
    auto runWithJobs = [&](const char* jobs) {
        setEnvironmentVariable("QUILL_JOBS", jobs);
        SetUnderTest test;
        // Later records finish first on several threads.
        test.set.timeSequence = [](TagList& tags, const std::string& fileName, const SSEQ& sequence,
                                   std::ostream& out) {
            // Record 0 waits 3000 microseconds and record 59 waits 50, so the delay stays positive
            // for the 60 records used here.
            std::this_thread::sleep_for(
                std::chrono::microseconds(3000 - 50 * sequence.entryNumber));
            tags["length"] = std::to_string(sequence.entryNumber);
            // Goes to the stream passed to the callback, not to the shared progress text. The
            // writer has to put each sequence's messages in place just before its "Created" line.
            out << "Timed " << fileName << "\n";
            return SequenceTiming{};
        };
        test.Write(sdatBytes);
        // The variable belongs to the whole process, so it is removed again lest it set the number
        // of jobs for later tests.
        removeEnvironmentVariable("QUILL_JOBS");
        return test.progress.str();
    };
    std::string expected = "Created snd.traxlib\n";
    for (int i = 0; i < 60; ++i) {
        char number[8];
        // Member names carry the record number as four hexadecimal digits: record 10 gives "000a -
        // SEQ_10".
        std::snprintf(number, sizeof number, "%04x", i);
        std::string name = std::string(number) + " - SEQ_" + std::to_string(i) + ".minitrax";
        expected += "Timed " + name + "\nCreated " + name + "\n";
    }
    EXPECT_EQ(runWithJobs("1"), expected);
    // One job gives the same text as eight, so the expectation is written once and checked for
    // both.
    EXPECT_EQ(runWithJobs("8"), expected);
}

}  // namespace

// The threads of this process, as the kernel lists them.
size_t threadCount() {
    // Linux keeps one entry per thread in this directory, so counting the entries counts the
    // threads alive at that moment.
    size_t count = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry :
         fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST(TraxSetWrite, OneSequenceSetStartsNoThread) {
    SdatBuilder builder;
    builder.AddSequence("BGM_A", buildSSEQ(kEndOnly));
    const Bytes sdatBytes = builder.Build();
    // Allows eight jobs, so that the absence of new threads comes from the writer's choice for a
    // small single sequence and not from a limit of one.
    setEnvironmentVariable("QUILL_JOBS", "8");
    SetUnderTest test;
    const size_t before = threadCount();
    const std::thread::id caller = std::this_thread::get_id();
    size_t during = 0;
    std::thread::id timedOn;
    // Samples the thread count while the set is being built, as workers that had ended by the time
    // Write returned would no longer be counted. The identity check also catches work moved to a
    // thread that existed before.
    test.set.timeSequence = [&](TagList& tags, const std::string&, const SSEQ&, std::ostream&) {
        during = threadCount();
        timedOn = std::this_thread::get_id();
        tags["length"] = "00:01";
        return SequenceTiming{};
    };
    test.Write(sdatBytes);
    removeEnvironmentVariable("QUILL_JOBS");
    EXPECT_EQ(during, before);
    EXPECT_EQ(timedOn, caller);
    EXPECT_EQ(readMember(test.Path("0000 - BGM_A.trax")).tags,
              (Lines{"traxby=Quill Test", "length=00:01"}));
}

TEST(TraxSetWrite, ReplacingOldTraxFilesDeletesOnlyTheOldSetsOtherMembers) {
    SdatBuilder builder;
    builder.AddSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.AddSequence("SEQ_B", buildSSEQ(kEndOnly));
    SetUnderTest test;
    test.set.replaceOldTraxFiles = true;
    // Covers the cases side by side: an old library, a mini and a single file that the new set
    // lacks, a file of another kind, and a mini that the new set writes again. Their three bytes
    // are no valid content, so the extension is what marks the first three for deletion.
    for (const char* name :
         {"old.traxlib", "0007 - GONE.minitrax", "GONE.trax", "notes.txt", "0000 - SEQ_A.minitrax"})
        writeFileBytes(test.Path(name), {1, 2, 3});
    test.Write(builder.Build());

    EXPECT_EQ(namesIn(test.directory.Path()),
              (std::vector<std::string>{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                        "notes.txt", "snd.traxlib"}));
}

// Filled by the hook in the forked child. The child has its own copy of memory, so the parent's
// list stays empty and the names must come back through a pipe.
std::vector<std::string> gRenamed;

void recordRenameAndInterruptAtTheFirst(const std::string& name) {
    // Sends the signal at the first rename, when the commit has begun and most of the set is not
    // yet in place.
    if (gRenamed.empty())
        kill(getpid(), SIGINT);
    gRenamed.push_back(name);
}

TEST(TraxSetWrite, InterruptionDuringTheCommitTakesEffectOnceTheSetIsComplete) {
    SKIP_WITHOUT(Signals, "POSIX signals and forked children: Windows has neither");
    SdatBuilder builder;
    for (int i = 0; i < 30; ++i)
        builder.AddSequence("SEQ_" + std::to_string(i), buildSSEQ(kEndOnly));
    const Bytes sdatBytes = builder.Build();
    SetUnderTest test;
    test.set.replaceOldTraxFiles = true;
    // Gives the commit something to replace, the library and record 0, and something to delete, as
    // the new set ends at number 001d.
    for (const char* name : {"snd.traxlib", "0000 - SEQ_0.minitrax", "0031 - GONE.minitrax"})
        writeFileBytes(test.Path(name), {'o', 'l', 'd'});
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The signal is expected to end the process that receives it, so the write runs in a child and
    // the parent examines how it died and what it left.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        setEnvironmentVariable("QUILL_JOBS", "4");
        commitRenameHookForTests = recordRenameAndInterruptAtTheFirst;
        try {
            test.Write(sdatBytes);
        } catch (...) {
            // Leaves without running destructors, as the child holds a copy of the temporary
            // directory object and the parent still needs the files.
            _exit(2);
        }
        // Reached only when the signal was lost: the renames show how far the commit got.
        std::string order;
        for (const std::string& name : gRenamed)
            order += name + "\n";
        static_cast<void>(write(pipeEnds[1], order.data(), order.size()));
        _exit(0);
    }
    // The parent must close its copy of the writing end, or the read loop below would wait for an
    // end of file that never comes.
    close(pipeEnds[1]);
    int status = 0;
    // Waiting before reading works because the child writes at most a short list of names, which
    // fits into the pipe's buffer, so it cannot block on a reader.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string order;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        order.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    // A normal exit means the signal was lost, or status 2 for an exception; the list of renames
    // is printed to show how far the commit came.
    ASSERT_TRUE(WIFSIGNALED(status)) << status << " " << order;
    EXPECT_EQ(WTERMSIG(status), SIGINT);

    std::vector<std::string> expected = {"snd.traxlib"};
    for (int i = 0; i < 30; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%04x", i);
        expected.push_back(std::string(number) + " - SEQ_" + std::to_string(i) + ".minitrax");
    }
    std::sort(expected.begin(), expected.end());
    // An exact listing: all 31 new files are there, "0031 - GONE.minitrax" is deleted and no
    // temporary file is left, so the cleanup too was finished before the signal took effect.
    EXPECT_EQ(namesIn(test.directory.Path()), expected);
    EXPECT_EQ(readMember(test.Path("snd.traxlib")).program, sdatBytes);
    EXPECT_EQ(readMember(test.Path("0000 - SEQ_0.minitrax")).reserved, (Bytes{0, 0, 0, 0}));
}

// With the library last, a new library in the directory means that its minis are in place already.
TEST(TraxSetWrite, LibraryIsRenamedIntoPlaceAfterEveryMini) {
    SdatBuilder builder;
    builder.AddSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.AddSequence("SEQ_B", buildSSEQ(kEndOnly));
    SetUnderTest test;
    // Static so that the hook's lambda can use it without a capture. It outlives one run of the
    // test, hence the clear() when tests are repeated.
    static std::vector<std::string> renamed;
    renamed.clear();
    commitRenameHookForTests = [](const std::string& name) { renamed.push_back(name); };
    test.Write(builder.Build());
    // The hook is global, so leaving it set would make later tests add to this list.
    commitRenameHookForTests = nullptr;
    EXPECT_EQ(renamed, (std::vector<std::string>{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                                 "snd.traxlib"}));
}

TEST(TraxSetWrite, FailedSetLeavesTheOldTraxFilesInPlace) {
    SdatBuilder builder;
    builder.AddSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.AddSequence("SEQ_B", buildSSEQ(kEndOnly));
    SetUnderTest test;
    test.set.replaceOldTraxFiles = true;
    writeFileBytes(test.Path("old.traxlib"), {1, 2, 3});
    // A directory in the place of the second mini makes the set fail; the old library, which a
    // successful write would have deleted, must then still be there.
    fs::create_directory(test.Path("0001 - SEQ_B.minitrax"));
    EXPECT_THROW(test.Write(builder.Build()), std::ios_base::failure);
    EXPECT_EQ(readFileBytes(test.Path("old.traxlib")), (Bytes{1, 2, 3}));
}

namespace {

// The result tells, member by member, what went where: the report of a set is built from it.
TEST(TraxSetWrite, ResultGivesEveryMembersFileRecordAndTiming) {
    SdatBuilder builder;
    builder.AddSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.AddAbsentSequence();
    builder.AddSequence("SEQ_C", buildSSEQ({0x80, 0x10, 0xFF}));
    SetUnderTest test;
    // Records 0 and 2 play one file under one name: only record 2's file is written.
    test.set.memberBaseName = [](const SSEQ&) { return std::string("Same"); };
    // Gives the two records different outcomes, so the checks can tell whether a timing ended up
    // with the right member although both have the same file name.
    test.set.timeSequence = [](TagList& tags, const std::string&, const SSEQ& sequence,
                               std::ostream&) {
        SequenceTiming timing;
        timing.outcome =
            sequence.entryNumber == 0 ? TimingOutcome::OneShot : TimingOutcome::NoTimeNeverWaits;
        tags["length"] = "00:01";
        return timing;
    };
    Bytes sdatBytes = builder.Build();
    SDAT sdat = readSdat(sdatBytes);
    // Make both records name one sequence file.
    auto& records = sdat.infoSection.SEQrecord.entries;
    // Changes the parsed archive only, not its bytes. Sharing the file is what lets both records
    // use "Same"; on separate files the second would be renamed to a duplicate. The index is 2
    // because the absent record keeps its entry.
    records[2].fileID = records[0].fileID;
    TraxSetResult result = test.set.Write(sdat, sdatBytes, test.progress);

    EXPECT_FALSE(result.single);
    EXPECT_EQ(result.libraryName, "snd.traxlib");
    EXPECT_EQ(result.librarySize, fs::file_size(test.Path("snd.traxlib")));
    EXPECT_EQ(result.otherMinisOfLibrary, 0u);
    ASSERT_EQ(result.members.size(), 2u);
    // Two members but one written file: the count leaves out a member whose file was taken over by
    // a later one.
    EXPECT_EQ(result.WrittenCount(), 1u);
    const TraxSetMember& first = result.members[0];
    const TraxSetMember& second = result.members[1];
    EXPECT_EQ(first.fileName, "Same.minitrax");
    EXPECT_EQ(first.record, 0u);
    EXPECT_EQ(first.label, "SEQ_A");
    EXPECT_EQ(first.sdatName, "test.sdat");
    // An index into the list of members, not a record number: member 1, which is record 2,
    // supplied the file. The unwritten member therefore has a size of 0 but keeps its own label
    // and timing.
    EXPECT_EQ(first.fileOf, 1u);
    EXPECT_EQ(first.fileSize, 0u);
    EXPECT_EQ(first.timing.outcome, TimingOutcome::OneShot);
    EXPECT_EQ(second.fileName, "Same.minitrax");
    EXPECT_EQ(second.record, 2u);
    EXPECT_EQ(second.label, "SEQ_C");
    EXPECT_TRUE(second.Written(1));
    EXPECT_EQ(second.fileSize, fs::file_size(test.Path("Same.minitrax")));
    EXPECT_EQ(second.timing.outcome, TimingOutcome::NoTimeNeverWaits);

    SdatBuilder one;
    one.AddSequence("BGM_A", buildSSEQ(kEndOnly));
    SetUnderTest single;
    single.set.timeSequence = nullptr;
    Bytes oneBytes = one.Build();
    TraxSetResult alone = single.set.Write(readSdat(oneBytes), oneBytes, single.progress);
    EXPECT_TRUE(alone.single);
    EXPECT_EQ(alone.libraryName, "");
    // For a single file there is no library name, and librarySize holds the size of the .trax file
    // itself.
    EXPECT_EQ(alone.librarySize, fs::file_size(single.Path("0000 - BGM_A.trax")));
    ASSERT_EQ(alone.members.size(), 1u);
    // Without a timing callback the outcome is Off, which differs from the outcomes of a sequence
    // that was timed.
    EXPECT_EQ(alone.members[0].timing.outcome, TimingOutcome::Off);
}

TEST(TraxSetWrite, LastTagsGoAfterTheDriversAndBeforeTiming) {
    SdatBuilder builder;
    builder.AddSequence("SEQ_A", buildSSEQ(kEndOnly));
    builder.AddSequence("SEQ_B", buildSSEQ(kEndOnly));
    SetUnderTest test;
    test.set.startingTags = [](const SSEQ&) {
        TagList tags;
        tags["title"] = "Kept";
        tags["comment"] = "From the start";
        return tags;
    };
    // The names listed here move to the end in this order, and "missing" creates no tag. Starting
    // with title and comment, the writer adds its own, then "_lib" and "title" are moved behind
    // origFilename, and timing appends "fade" and "length" last.
    test.set.lastTags = {"_lib", "title", "missing"};
    test.Write(builder.Build());
    EXPECT_EQ(readMember(test.Path("0000 - SEQ_A.minitrax")).tags,
              (Lines{"comment=From the start", "traxby=Quill Test", "origFilename=SEQ_A",
                     "_lib=snd.traxlib", "title=Kept", "fade=10", "length=01:00"}));
}

// Stands in for the terminal's line: records what it is told and on which thread.
struct RecordingObserver : TraxSetObserver {
    // Taken when the observer is constructed, so it must be created on the thread that calls
    // Write.
    std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;
    size_t calls = 0;
    size_t lastDone = 0;
    size_t total = 0;
    size_t endings = 0;
    // Set when progress arrives after the end was announced, which would redraw a line already
    // finished.
    bool afterEnd = false;

    // Updates plain fields without a lock, which relies on the rule under test: calls come on the
    // calling thread. Both flags keep their value once set, so one wrong call among many is still
    // seen.
    void TimingProgress(size_t done, size_t all, const std::string&) override {
        otherThread = otherThread || std::this_thread::get_id() != caller;
        afterEnd = afterEnd || endings != 0;
        ++calls;
        lastDone = done;
        total = all;
    }
    void TimingEnded() override { ++endings; }
};

TEST(TraxSetWrite, ObserverHearsOfTimingOnTheCallingThreadAndOfItsEnd) {
    SdatBuilder builder;
    for (int i = 0; i < 20; ++i)
        builder.AddSequence("SEQ_" + std::to_string(i), buildSSEQ(kEndOnly));
    const Bytes sdatBytes = builder.Build();
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("QUILL_JOBS=") + jobs);
        setEnvironmentVariable("QUILL_JOBS", jobs);
        SetUnderTest test;
        // The test keeps its own share of the observer, so the records can be read after the set
        // is done with it.
        auto observer = std::make_shared<RecordingObserver>();
        test.set.observer = observer;
        test.Write(sdatBytes);
        removeEnvironmentVariable("QUILL_JOBS");
        EXPECT_GT(observer->calls, 0u);
        EXPECT_FALSE(observer->otherThread);
        EXPECT_FALSE(observer->afterEnd);
        EXPECT_EQ(observer->total, 20u);
        // An upper bound only, because the last report need not come after the last sequence is
        // done; the total, in contrast, must be exact.
        EXPECT_LE(observer->lastDone, 20u);
        EXPECT_EQ(observer->endings, 1u);
    }
    // Untimed sets show nothing.
    SetUnderTest untimed;
    untimed.set.timeSequence = nullptr;
    auto observer = std::make_shared<RecordingObserver>();
    untimed.set.observer = observer;
    untimed.Write(sdatBytes);
    EXPECT_EQ(observer->calls + observer->endings, 0u);
}

// A failure injected at one step of the set writer, in a child process so that a hang shows as
// one rather than stopping the tests.
struct InjectedFailure {
    const char* name;
    // The point of the writer at which the hook throws; the test passes only if the writer reaches
    // it.
    TraxSetStep step;
    // Value for QUILL_JOBS: "4" for the steps on workers, "1" for the serial ones.
    const char* jobs;
    bool single;
};

void PrintTo(const InjectedFailure& c, std::ostream* out) {
    *out << c.name;
}

// Assigned in the child just before the hook is set, so the parent and later parameters do not see
// the change.
TraxSetStep gFailingStep = TraxSetStep::TasksQueued;

// The message "injected" lets the child tell this error from a genuine one. A step passed more
// than once throws each time.
void failAtTheChosenStep(TraxSetStep step) {
    if (step == gFailingStep)
        throw std::runtime_error("injected");
}

class TraxSetFailure : public testing::TestWithParam<InjectedFailure> {};

TEST_P(TraxSetFailure, EndsInTheErrorWithTheOldSetInPlace) {
    SKIP_WITHOUT(Signals, "the write runs in a forked child, which a hang cannot stop");
    const InjectedFailure& c = GetParam();
    SdatBuilder builder;
    if (c.single)
        builder.AddSequence("BGM_A", buildSSEQ(kEndOnly));
    else
        for (int i = 0; i < 40; ++i)
            builder.AddSequence("SEQ_" + std::to_string(i), buildSSEQ(kEndOnly));
    // Many pieces to pack, some still queued when the failure comes; even one sequence is then
    // built on workers.
    Bytes sdatBytes = builder.Build();
    uint32_t noise = 99;
    for (int i = 0; i < 2'000'000; ++i) {
        noise = noise * 1103515245 + 12345;
        sdatBytes.push_back(static_cast<uint8_t>(noise >> 16));
    }
    SetUnderTest test;
    // Holds old files of both layouts, so the same list serves the cases with one sequence and
    // those with forty.
    const std::vector<std::string> old = {"snd.traxlib", "0000 - SEQ_0.minitrax",
                                          "0000 - BGM_A.trax"};
    for (const std::string& name : old)
        writeFileBytes(test.Path(name), {'o', 'l', 'd'});
    // Only a path at this point: the directory does not exist, so a writer that creates it has to
    // remove it again on failure.
    const std::string fresh = test.Path("fresh");

    // Both rounds use the same old files, so the second round also relies on the first having left
    // them untouched.
    for (bool freshDirectory : {false, true}) {
        SCOPED_TRACE(freshDirectory ? "into a new directory" : "over an old set");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setEnvironmentVariable("QUILL_JOBS", c.jobs);
            gFailingStep = c.step;
            traxSetStepHookForTests = failAtTheChosenStep;
            if (freshDirectory)
                test.set.outputDirectory = fresh;
            try {
                test.Write(sdatBytes);
            } catch (const std::runtime_error& error) {
                // Status 0 stands for the expected error, so a write that wrongly succeeds must
                // have a status of its own, 5 below.
                _exit(std::string(error.what()) == "injected" ? 0 : 3);
            } catch (...) {
                _exit(4);
            }
            _exit(5);
        }
        int status = 0;
        pid_t ended = 0;
        // Polls up to 2000 times with 10 milliseconds between tries, about 20 seconds, before the
        // write counts as hung. With WNOHANG, waitpid returns 0 while the child is still running.
        for (int waited = 0; waited < 2000 && ended == 0; ++waited) {
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            // SIGKILL cannot be caught or held back, so the wait that follows ends even for a hung
            // child and leaves no zombie process.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the write hung";
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "3: another error, 4: no runtime_error, 5: none";
        // No temporary file, and no new directory, is left.
        std::vector<std::string> expected = old;
        std::sort(expected.begin(), expected.end());
        // "fresh" is not among the expected names, so this one listing covers the new directory as
        // well as temporary files beside the old set.
        EXPECT_EQ(namesIn(test.directory.Path()), expected);
        for (const std::string& name : old)
            EXPECT_EQ(readFileBytes(test.Path(name)), (Bytes{'o', 'l', 'd'})) << name;
    }
}

// The serial cases leave out the two queueing steps, which are tried with four jobs only. The
// names become part of the test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Steps, TraxSetFailure,
    testing::Values(InjectedFailure{"TasksQueued", TraxSetStep::TasksQueued, "4", false},
                    InjectedFailure{"PackingQueued", TraxSetStep::PackingQueued, "4", false},
                    InjectedFailure{"WritingBuilt", TraxSetStep::WritingBuilt, "4", false},
                    InjectedFailure{"MemberBuilt", TraxSetStep::MemberBuilt, "4", false},
                    InjectedFailure{"LibraryBuilt", TraxSetStep::LibraryBuilt, "4", false},
                    InjectedFailure{"SinglePackingQueued", TraxSetStep::PackingQueued, "4", true},
                    InjectedFailure{"SingleMemberBuilt", TraxSetStep::MemberBuilt, "4", true},
                    InjectedFailure{"SerialWritingBuilt", TraxSetStep::WritingBuilt, "1", false},
                    InjectedFailure{"SerialMemberBuilt", TraxSetStep::MemberBuilt, "1", false},
                    InjectedFailure{"SerialLibraryBuilt", TraxSetStep::LibraryBuilt, "1", false}),
    [](const testing::TestParamInfo<InjectedFailure>& info) {
        return std::string(info.param.name);
    });

// The reserved area of a mini or single file, written and read back; fewer than four bytes name
// no record.
TEST(RecordNumber, ReservedAreaRoundTripAndTooShort) {
    // The values include some with the top bit set, which would come back wrong if a byte were
    // handled as signed on the way.
    for (uint32_t number : {0u, 1u, 0x1234u, 0x80000001u, 0xFFFFFFFFu}) {
        const Bytes bytes = recordNumberBytes(number);
        ASSERT_EQ(bytes.size(), 4u);
        // Assembles the number by hand, so that an error made alike in writing and reading cannot
        // cancel out in the round trip.
        EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24, number);
        EXPECT_EQ(recordNumberIn(bytes), number);
    }
    // Only the first four bytes count.
    EXPECT_EQ(recordNumberIn(Bytes{2, 1, 0, 0, 9, 9}), 0x102u);
    // Three bytes are refused like none at all, instead of being padded with zeros to a number
    // that might name a real record.
    for (const Bytes& tooShort : {Bytes{}, Bytes{1, 0, 0}})
        expectError<std::runtime_error>([&] { recordNumberIn(tooShort); },
                                        "Its reserved area holds no sequence number.");
}

}  // namespace

namespace {

// Renaming another file over a path gives the path that file's inode, while a file left alone
// keeps its own, so comparing numbers before and after tells which files were replaced even if
// their bytes are equal.
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// Reads each entry as a file, so use it on directories without subdirectories. Comparing two such
// maps checks names and bytes together.
std::map<std::string, Bytes> contentsOf(const fs::path& directory) {
    std::map<std::string, Bytes> contents;
    for (const std::string& name : namesIn(directory))
        contents[name] = readFileBytes((directory / name).string());
    return contents;
}

// A set written again over itself prints, returns and leaves what a set written afresh does, and
// of its old files replaces only those whose bytes change.
TEST(TraxSetWrite, SetWrittenAgainReplacesOnlyTheFilesThatChange) {
    SKIP_WITHOUT(InodeNumbers, "files left in place are told apart by their inode numbers");
    SdatBuilder builder;
    for (int i = 0; i < 30; ++i)
        builder.AddSequence("SEQ_" + std::to_string(i), buildSSEQ(kEndOnly));
    const Bytes sdatBytes = builder.Build();
    const std::string changed = "0005 - SEQ_5.minitrax";
    // Adds the edit but never takes one away, so a set may be configured first without and then
    // with it, not the other way round. Sequences other than SEQ_5 get an empty starting list,
    // which leaves their files as they were.
    auto configure = [](SetUnderTest& test, bool edited) {
        test.set.replaceOldTraxFiles = true;
        if (edited)
            test.set.startingTags = [](const SSEQ& sequence) {
                TagList tags;
                if (sequence.origFilename == "SEQ_5")
                    tags["title"] = "Edited";
                return tags;
            };
    };
    for (bool edited : {false, true}) {
        // The reference: the same configuration written into an empty directory.
        SetUnderTest fresh;
        configure(fresh, edited);
        TraxSetResult freshResult = fresh.set.Write(readSdat(sdatBytes), sdatBytes, fresh.progress);

        SetUnderTest again;
        configure(again, false);
        again.Write(sdatBytes);
        // A leftover that the second write must delete, so that the directory equals the fresh
        // one.
        writeFileBytes(again.Path("0031 - GONE.minitrax"), {'o', 'l', 'd'});
        std::map<std::string, ino_t> before;
        for (const std::string& name : namesIn(again.directory.Path()))
            before[name] = inodeOf(again.Path(name));
        configure(again, edited);
        // Drops the text of the first write, so the comparison covers the second alone.
        again.progress.str("");
        TraxSetResult result = again.set.Write(readSdat(sdatBytes), sdatBytes, again.progress);

        EXPECT_EQ(contentsOf(again.directory.Path()), contentsOf(fresh.directory.Path()));
        EXPECT_EQ(again.progress.str(), fresh.progress.str());
        EXPECT_EQ(result.librarySize, freshResult.librarySize);
        ASSERT_EQ(result.members.size(), freshResult.members.size());
        for (size_t k = 0; k < result.members.size(); ++k) {
            EXPECT_EQ(result.members[k].fileName, freshResult.members[k].fileName);
            EXPECT_EQ(result.members[k].fileSize, freshResult.members[k].fileSize);
        }
        // The inode must stay the same for each file except the edited mini in the edited round.
        // In the unedited round no file may be replaced, although the progress text still reports
        // the whole set as created.
        for (const std::string& name : namesIn(again.directory.Path()))
            EXPECT_EQ(inodeOf(again.Path(name)) == before[name], !(edited && name == changed))
                << name << (edited ? " edited" : "");
    }
}

std::vector<std::string> gRenamedAgain;

void recordRenameAndInterruptAtTheFirstAgain(const std::string& name) {
    // With one edited mini there is just one rename to interrupt, so the signal arrives at the
    // only change of content the commit makes.
    if (gRenamedAgain.empty())
        kill(getpid(), SIGINT);
    gRenamedAgain.push_back(name);
}

// Interrupted at its only rename, or failing, a set written again over itself leaves either the
// whole new set or the old one.
TEST(TraxSetWrite, SetWrittenAgainInterruptedOrFailingLeavesAWholeSet) {
    SKIP_WITHOUT(Signals, "the interrupted write runs in a forked child");
    SdatBuilder builder;
    for (int i = 0; i < 30; ++i)
        builder.AddSequence("SEQ_" + std::to_string(i), buildSSEQ(kEndOnly));
    const Bytes sdatBytes = builder.Build();
    auto editSequence = [](SetUnderTest& test, const std::string& label) {
        // Captures the label by value because the callback is kept in the set and used after this
        // function has returned.
        test.set.startingTags = [label](const SSEQ& sequence) {
            TagList tags;
            if (sequence.origFilename == label)
                tags["title"] = "Edited";
            return tags;
        };
    };
    SetUnderTest test;
    test.set.replaceOldTraxFiles = true;
    test.Write(sdatBytes);
    writeFileBytes(test.Path("0031 - GONE.minitrax"), {'o', 'l', 'd'});

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setEnvironmentVariable("QUILL_JOBS", "4");
        // Changes the child's copy of the set only; the parent's set still has no edit when it is
        // reused below.
        editSequence(test, "SEQ_7");
        commitRenameHookForTests = recordRenameAndInterruptAtTheFirstAgain;
        try {
            test.Write(sdatBytes);
        } catch (...) {
            _exit(2);
        }
        // Reached only if the signal had no effect, and the check for death by a signal then
        // fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    // Writes the edited set without interruption as the reference for what the interrupted child
    // must have left, including the deletion of the leftover mini.
    SetUnderTest fresh;
    fresh.set.replaceOldTraxFiles = true;
    editSequence(fresh, "SEQ_7");
    fresh.Write(sdatBytes);
    const std::map<std::string, Bytes> edited = contentsOf(fresh.directory.Path());
    EXPECT_EQ(contentsOf(test.directory.Path()), edited);

    // A library too large for the file-size limit fails the set: the edit of another member
    // stays unwritten.
    Bytes largeSdat = sdatBytes;
    uint32_t noise = 12345;
    for (int i = 0; i < 20000; ++i) {
        noise = noise * 1103515245 + 12345;
        largeSdat.push_back(static_cast<uint8_t>(noise >> 16));
    }
    // The set would now give SEQ_9 a title and take SEQ_7's away. The failure must prevent both,
    // so the directory still has to match the state with SEQ_7 edited.
    editSequence(test, "SEQ_9");
    {
        FileSizeLimit limit(8192, FileSizeLimit::Signal::Ignored);
        ASSERT_TRUE(limit.Active());
        EXPECT_THROW(test.set.Write(readSdat(largeSdat), largeSdat, test.progress),
                     std::ios_base::failure);
    }
    EXPECT_EQ(contentsOf(test.directory.Path()), edited);
}

}  // namespace
