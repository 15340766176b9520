// quillarc's conversion end to end: the sets it writes for fixture archives, read back file by
// file, with and without timing, and its failures while writing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "psf/PSFFile.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"
#include "util/FileNames.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// One quarter note, then back to the start: loops every half second at the default tempo.
Bytes loopingSequence() {
    // The jump goes back unconditionally, so the track needs no End event.
    return buildSSEQ(SequenceBuilder().Label("top").Note(60, 100, 48).Jump("top").Bytes());
}

// One quarter note, then the end.
Bytes oneShotSequence() {
    return buildSSEQ(SequenceBuilder().Note(60, 100, 48).End().Bytes());
}

// An archive whose sequences use an empty bank; absent marks the records left out.
Bytes archive(const std::vector<std::string>& labels, const std::vector<bool>& looping,
              const std::vector<size_t>& absent = {}, bool symb = true) {
    SdatBuilder sdat;
    sdat.layout.symb = symb;
    sdat.AddBank("BANK", buildSBNK({}));
    // i counts records and next counts labels. With labels A and B and absent {1}, record 0 gets
    // A, record 1 is left out and record 2 gets B. The loop stops after the last label, so an
    // absent index beyond it has no effect; looping needs an entry for every label.
    for (size_t i = 0, next = 0; next < labels.size(); ++i) {
        if (std::find(absent.begin(), absent.end(), i) != absent.end()) {
            sdat.AddAbsentSequence();
            continue;
        }
        sdat.AddSequence(labels[next], looping[next] ? loopingSequence() : oneShotSequence());
        ++next;
    }
    return sdat.Build();
}

// The parts of a written set file that the tests compare. packedProgram is still compressed; it is
// empty for a mini, whose program is in the library.
struct Member {
    Bytes reserved;
    Bytes packedProgram;
    Lines tags;
};

Member readMember(const std::string& path) {
    PSFFile file(path);
    Member member;
    member.reserved = file.ReadReserved(PSFFile::TRAXVersion);
    const SharedBytes& bytes = file.file.data;
    // The size of the compressed program is little-endian at offset 8: bytes 10 02 00 00 in hex
    // give 528. The top byte is widened first because, shifted as an int, a value of 128 or more
    // would reach the sign bit.
    uint32_t packedSize = bytes[8] | bytes[9] << 8 | bytes[10] << 16 | uint32_t{bytes[11]} << 24;
    // The program lies after the 16-byte header and the reserved section, so the length of that
    // section moves both ends of the range.
    member.packedProgram.assign(bytes.begin() + 16 + member.reserved.size(),
                                bytes.begin() + 16 + member.reserved.size() + packedSize);
    member.tags = file.ReadTags(PSFFile::TRAXVersion).ToLines();
    return member;
}

// The whole zlib stream unpacked, however long the SDAT inside says it is.
Bytes unpackAll(const Bytes& packed, size_t limit) {
    // One byte more than expected, so a program that is a byte too long still unpacks and then
    // differs in the caller's comparison. A longer one makes uncompress return an error instead of
    // Z_OK.
    Bytes plain(limit + 1);
    uLongf size = static_cast<uLongf>(plain.size());
    EXPECT_EQ(uncompress(plain.data(), &size, packed.data(), static_cast<uLong>(packed.size())),
              Z_OK);
    plain.resize(size);
    return plain;
}

// Sorted because directory_iterator promises no order. Subdirectories are listed like files, but
// not entered.
std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One input archive in a temporary directory of its own, with the output path the program is
// expected to derive from it. Members are built in order of declaration, so the directory is there
// before the constructor makes paths in it.
struct Conversion {
    TempDirectory directory;
    std::string input;
    std::string output;

    explicit Conversion(const Bytes& sdatBytes, const std::string& name = "snd.sdat") {
        input = directory.File(name);
        // Cuts at the last dot only: snd.old.sdat gives snd.old_quillarc. A name without a dot is
        // kept whole, since rfind then returns npos.
        output = directory.File(name.substr(0, name.rfind('.')) + "_quillarc");
        writeFileBytes(input, sdatBytes);
    }
    // The input goes last because the program takes words after the first input as further inputs,
    // even when they look like options.
    ProgramRun Run(std::vector<std::string> options = {}) const {
        options.push_back(input);
        return runProgram("quillarc", options);
    }
    // Joined with a slash, as the program's messages write it; the test of a failed write compares
    // such a path with the error text.
    std::string File(const std::string& name) const { return output + "/" + name; }
};

// With one record there is no library: a single file holds both the program and the tags, and has
// neither a _lib nor an origFilename tag. The run uses the default options, two loops and a fade
// of 10 seconds.
TEST(QuillarcConversion, OneSequenceRecordGivesOneTimedTraxFile) {
    Bytes sdatBytes = archive({"BGM_A"}, {true});
    Conversion conversion(sdatBytes);
    ProgramRun run = conversion.Run();
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    EXPECT_EQ(namesIn(conversion.output), (Lines{"0000 - BGM_A.trax"}));
    Member single = readMember(conversion.File("0000 - BGM_A.trax"));
    // The reserved section is the record number in four little-endian bytes, here record 0.
    EXPECT_EQ(single.reserved, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(unpackAll(single.packedProgram, sdatBytes.size()), sdatBytes);
    // Two half-second loops after the first step: 1.02 s, rounded up.
    EXPECT_EQ(single.tags, (Lines{"traxby=Quill Arc", "fade=10", "length=00:02"}));
}

// Record 1 is absent, so the second label belongs to record 2. That number, not the position among
// the minis, has to appear in the file name and in the reserved bytes.
TEST(QuillarcConversion, LibraryAndMinisKeepRecordNumbersAndTagOrder) {
    Bytes sdatBytes = archive({"BGM_LOOP", "ME_ONCE"}, {true, false}, {1});
    Conversion conversion(sdatBytes, "snd.old.sdat");
    // -o changes the fade of one-shot tracks alone: ME_ONCE gets 3 below while BGM_LOOP keeps the
    // default 10.
    ProgramRun run = conversion.Run({"-v", "-o", "3"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The library is reported before the minis, and each time line before the file it belongs to.
    // The one-shot's half second is rounded up to 00:01.
    EXPECT_EQ(run.out, "Output will go to " + conversion.output +
                           "\n"
                           "Created snd.old.traxlib\n"
                           "Time for 0000 - BGM_LOOP.minitrax: 00:02 (timed to 2 loops)\n"
                           "Created 0000 - BGM_LOOP.minitrax\n"
                           "Time for 0002 - ME_ONCE.minitrax: 00:01 (one-shot)\n"
                           "Created 0002 - ME_ONCE.minitrax\n");

    EXPECT_EQ(namesIn(conversion.output),
              (Lines{"0000 - BGM_LOOP.minitrax", "0002 - ME_ONCE.minitrax", "snd.old.traxlib"}));
    Member library = readMember(conversion.File("snd.old.traxlib"));
    // The library carries the whole archive but no record number and no tags; those are in the
    // minis.
    EXPECT_TRUE(library.reserved.empty());
    EXPECT_TRUE(library.tags.empty());
    EXPECT_EQ(unpackAll(library.packedProgram, sdatBytes.size()), sdatBytes);

    Member loop = readMember(conversion.File("0000 - BGM_LOOP.minitrax"));
    EXPECT_EQ(loop.reserved, (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(loop.packedProgram.empty());
    // Lines are compared in order, so this also fixes where each tag stands, with _lib first.
    EXPECT_EQ(loop.tags, (Lines{"_lib=snd.old.traxlib", "traxby=Quill Arc", "origFilename=BGM_LOOP",
                                "fade=10", "length=00:02"}));
    Member once = readMember(conversion.File("0002 - ME_ONCE.minitrax"));
    EXPECT_EQ(once.reserved, (Bytes{2, 0, 0, 0}));
    EXPECT_TRUE(once.packedProgram.empty());
    EXPECT_EQ(once.tags, (Lines{"_lib=snd.old.traxlib", "traxby=Quill Arc", "origFilename=ME_ONCE",
                                "fade=3", "length=00:01"}));
}

// A loop count of 0 drops the fade and length tags as well as the time lines of the verbose
// output, for looping and one-shot sequences alike.
TEST(QuillarcConversion, TimingOffWritesOnlyTheSetTags) {
    // Without SYMB block the minis are named by file ID.
    Conversion conversion(archive({"", "", ""}, {true, false, true}, {}, /*symb=*/false));
    ProgramRun run = conversion.Run({"-t", "0", "-v"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "Output will go to " + conversion.output +
                           "\n"
                           "Created snd.traxlib\n"
                           "Created SSEQ0000.minitrax\n"
                           "Created SSEQ0001.minitrax\n"
                           "Created SSEQ0002.minitrax\n");
    // A uint8_t counter can stand in the braces of Bytes without a narrowing conversion, and
    // to_string still prints it as a number.
    for (uint8_t i = 0; i < 3; ++i) {
        std::string label = "SSEQ000" + std::to_string(i);
        Member mini = readMember(conversion.File(label + ".minitrax"));
        EXPECT_EQ(mini.reserved, (Bytes{i, 0, 0, 0}));
        EXPECT_EQ(mini.tags,
                  (Lines{"_lib=snd.traxlib", "traxby=Quill Arc", "origFilename=" + label}));
    }
}

// Runs both shapes of a set, since the archive travels in a different file in each: the lone TRAX
// file for one record, the library for two.
TEST(QuillarcConversion, InputBytesAfterTheArchiveTravelInTheLibrary) {
    for (size_t records : {1, 2}) {
        Bytes input = archive({"SEQ_A", "SEQ_B"}, {true, true});
        if (records == 1)
            input = archive({"SEQ_A"}, {true});
        const std::string trailing = "trailing bytes that are not part of the archive";
        input.insert(input.end(), trailing.begin(), trailing.end());
        Conversion conversion(input);
        ProgramRun run = conversion.Run({"-t", "0"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        std::string carrier = records == 1 ? "0000 - SEQ_A.trax" : "snd.traxlib";
        // The limit is the input's size with the trailing bytes, so a program cut at the archive's
        // own end would come out shorter and fail the comparison.
        EXPECT_EQ(unpackAll(readMember(conversion.File(carrier)).packedProgram, input.size()),
                  input)
            << carrier;
    }
}

// Both kinds of slash in a label become underscores in the file name, so ../../escaped is stored
// as .._.._escaped and names no other directory.
TEST(QuillarcConversion, LabelsWithPathSeparatorsWriteInsideTheOutputDirectory) {
    Conversion conversion(archive({"../../escaped", "sub\\dir/..", ".."}, {true, true, true}));
    ProgramRun run = conversion.Run({"-t", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    // Looks one level above the output: nothing may have appeared there beside the input and the
    // output directory.
    EXPECT_EQ(namesIn(conversion.directory.Path()), (Lines{"snd.sdat", "snd_quillarc"}));
    // Windows names end in no dot.
    const bool windows = windowsFileNames();
    // The slashes of the label leave sub_dir_.. as the base name. On Windows its final dot turns
    // into an underscore before the extension is added, giving sub_dir_._.minitrax.
    const std::string second =
        windows ? "0001 - sub_dir_._.minitrax" : "0001 - sub_dir_...minitrax";
    EXPECT_EQ(namesIn(conversion.output),
              (Lines{"0000 - .._.._escaped.minitrax", second,
                     windows ? "0002 - ._.minitrax" : "0002 - ...minitrax", "snd.traxlib"}));
    // The label itself is kept as it is in the tags.
    EXPECT_EQ(readMember(conversion.File(second)).tags.back(), "origFilename=sub\\dir/..");
}

// Builds the expected names as the program should, compares the whole listing, then opens every
// mini to see that its tag still has the raw label.
TEST(QuillarcConversion, LabelsThatWindowsCannotStoreGiveEveryTuneItsOwnFile) {
    // Each character Windows refuses, a final dot, and Shift-JIS bytes; the Linux build keeps the
    // names it always made.
    const std::vector<std::string> labels = {
        "A<B", "A>B", "C:D", "E\"F", "G|H", "I?J", "K*L", "End.", "\x83\x65\x83\x58"};
    Conversion conversion(archive(labels, std::vector<bool>(labels.size(), false)));
    ProgramRun run = conversion.Run({"-t", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    Lines expected;
    for (size_t i = 0; i < labels.size(); ++i) {
        std::string base = "000" + std::to_string(i) + " - " + labels[i];
        // The base name is made fit for Windows before the extension is added; afterwards the
        // final dot of "End." would no longer be at the end.
        expected.push_back((windowsFileNames() ? windowsSafeName(base) : base) + ".minitrax");
    }
    // On Windows the other expected names come from windowsSafeName itself, so one is also written
    // out: the two 0x83 bytes become underscores, while 0x65 and 0x58 are the letters e and X.
    if (windowsFileNames()) {
        EXPECT_EQ(expected.back(), "0008 - _e_X.minitrax");
    }
    expected.push_back("snd.traxlib");
    // namesIn returns sorted names, so the library added last has to be moved to its place.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(conversion.output), expected);
    for (size_t i = 0; i < labels.size(); ++i) {
        std::string base = "000" + std::to_string(i) + " - " + labels[i];
        std::string name = (windowsFileNames() ? windowsSafeName(base) : base) + ".minitrax";
        EXPECT_EQ(readMember(conversion.File(name)).tags.back(), "origFilename=" + labels[i]);
    }
}

// Files of the new set replace those of the same name, and a file that is not part of the set
// stays as it was.
TEST(QuillarcConversion, ExistingOutputDirectoryIsReused) {
    Conversion conversion(archive({"SEQ_A", "SEQ_B"}, {true, true}));
    fs::create_directory(conversion.output);
    // These three bytes are no readable mini, so finding a tag in the file afterwards shows that
    // it was replaced.
    writeFileBytes(conversion.File("0000 - SEQ_A.minitrax"), {'o', 'l', 'd'});
    writeFileBytes(conversion.File("notes.txt"), {'k', 'e', 'e', 'p'});
    ProgramRun run = conversion.Run({"-t", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    EXPECT_EQ(namesIn(conversion.output), (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax",
                                                 "notes.txt", "snd.traxlib"}));
    EXPECT_EQ(readMember(conversion.File("0000 - SEQ_A.minitrax")).tags.back(),
              "origFilename=SEQ_A");
    EXPECT_EQ(readFileBytes(conversion.File("notes.txt")), (Bytes{'k', 'e', 'e', 'p'}));
}

// The first mini could be written and the second cannot. The old first mini must survive, which
// rules out replacing files one by one until the failure.
TEST(QuillarcConversion, FileThatCannotBeWrittenEndsTheRunLeavingTheOldSet) {
    Conversion conversion(archive({"SEQ_A", "SEQ_B", "SEQ_C"}, {true, true, true}));
    fs::create_directory(conversion.output);
    writeFileBytes(conversion.File("0000 - SEQ_A.minitrax"), {'o', 'l', 'd'});
    // A directory where the second mini must go cannot be replaced, whoever runs the program.
    fs::create_directory(conversion.File("0001 - SEQ_B.minitrax"));
    ProgramRun run = conversion.Run({"-t", "0", "-v"});
    EXPECT_EQ(run.exitStatus, 1);
    // rfind from position 0 finds the text only at the very start, so this checks a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(run.err.rfind("Error: " + conversion.input + ": Cannot write " +
                                conversion.File("0001 - SEQ_B.minitrax"),
                            0),
              0u)
        << run.err;
    // One newline means one error line, with no further message for the rest of the set.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The set is written as a whole: no file of it was created, so none is reported.
    EXPECT_EQ(run.out, "Output will go to " + conversion.output + "\n");
    // Neither the library, the third mini nor a partly written file may be left in the directory.
    EXPECT_EQ(namesIn(conversion.output),
              (Lines{"0000 - SEQ_A.minitrax", "0001 - SEQ_B.minitrax"}));
    EXPECT_EQ(readFileBytes(conversion.File("0000 - SEQ_A.minitrax")), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(fs::is_directory(conversion.File("0001 - SEQ_B.minitrax")));
}

// Three records use two sequence files: records 0 and 1 share file 0, and record 2 has file 1.
// Without names the minis are called after the file ID, so the first two records lead to the same
// mini.
TEST(QuillarcConversion, RecordsSharingTheirSequenceFileStillShareOneMini) {
    SdatBuilder sdat;
    sdat.layout.symb = false;
    sdat.AddBank("BANK", buildSBNK({}));
    sdat.AddSequence("", loopingSequence());
    sdat.AddSequenceSharingFile("", 0);
    sdat.AddSequence("", oneShotSequence());
    Conversion conversion(sdat.Build());
    ProgramRun run = conversion.Run({"-t", "0", "-v"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    // One line is printed per record, so the shared mini is reported twice although the directory
    // holds it once.
    EXPECT_EQ(run.out, "Output will go to " + conversion.output +
                           "\nCreated snd.traxlib\nCreated SSEQ0000.minitrax\n"
                           "Created SSEQ0000.minitrax\nCreated SSEQ0001.minitrax\n");
    EXPECT_EQ(namesIn(conversion.output),
              (Lines{"SSEQ0000.minitrax", "SSEQ0001.minitrax", "snd.traxlib"}));
    // The later of the two records wins: the mini holds record number 1, not 0.
    EXPECT_EQ(readMember(conversion.File("SSEQ0000.minitrax")).reserved, (Bytes{1, 0, 0, 0}));
}

// The library carries the input unchanged, so an archive whose header gives a length that the
// set's readers refuse (more than a DS ROM image holds, or more than the file) gives no set.
TEST(QuillarcConversion, ArchiveWhoseLengthTheReadersRefuseGivesNoSet) {
    const Bytes good = archive({"SEQ_A", "SEQ_B"}, {true, false});
    const std::string size = std::to_string(good.size());
    const std::string unreadable = ", so no program of the suite could read it back.";
    struct Case {
        const char* name;
        uint32_t announced;
        std::string reason;
    };
    // 600 shifted by 20 is 629145600, above the 536870912 bytes of 512 MiB. It also exceeds the
    // file, so this case shows which of the two reasons is given. The second length is only 100
    // bytes more than the file has.
    const Case cases[] = {
        {"beyond.sdat", 600u << 20,
         "The SDAT's header gives a length of 629145600 bytes, more than a DS ROM image can hold "
         "(512 MiB)" +
             unreadable},
        {"longer.sdat", static_cast<uint32_t>(good.size() + 100),
         "The SDAT's header gives a length of " + std::to_string(good.size() + 100) +
             " bytes, but it holds only " + size + unreadable},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        // Overwrites the length in the header at offset 8, low byte first: 600 MiB is 0x25800000
        // and is stored as 00 00 80 25.
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = static_cast<uint8_t>(c.announced >> (8 * i));
        Conversion conversion(bytes, c.name);
        ProgramRun run = conversion.Run({"-t", "0"});
        EXPECT_EQ(run.exitStatus, 1) << c.name;
        EXPECT_EQ(run.err, "Error: " + conversion.input + ": " + c.reason + "\n");
        // An empty output directory is accepted here; what must not exist is a file of the set.
        EXPECT_TRUE(!fs::exists(conversion.output) || namesIn(conversion.output).empty()) << c.name;
    }
}

// A record that is there but empty has its own message, different from that of an archive with no
// sequence records, which the input tests cover.
TEST(QuillarcConversion, OnlySequenceRecordAbsentIsRejected) {
    SdatBuilder sdat;
    sdat.AddBank("BANK", buildSBNK({}));
    sdat.AddAbsentSequence();
    Conversion conversion(sdat.Build());
    ProgramRun run = conversion.Run();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Error: " + conversion.input +
                           ": The only SSEQ record of the SDAT is empty, so there is no sequence "
                           "to convert.\n");
    EXPECT_FALSE(fs::exists(conversion.output));
}

}  // namespace
