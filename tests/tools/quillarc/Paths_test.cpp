// quillarc's paths end to end on every system: names in any script, paths longer than Windows'
// old limit of 260 characters, and on Windows a member that another program holds open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/FileHold.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "util/Files.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Two sequences of two bytes each. Only the first byte of each comes from the caller, so archives
// built with different arguments give sets with the same file names but different contents.
std::vector<uint8_t> archiveWithNotes(uint8_t first, uint8_t second) {
    SdatBuilder sdat;
    sdat.AddSequence("BGM_A", buildSSEQ({first, 0xFF}));
    sdat.AddSequence("BGM_B", buildSSEQ({second, 0xFF}));
    return sdat.Build();
}

// Names of the files in the directory, as UTF-8, sorted.
Names entriesOf(const std::string& directory) {
    Names names;
    // Directory listings come in no promised order, so the names are sorted before a test compares
    // them with a fixed list.
    for (const std::string& path : listFiles(directory, {}))
        names.push_back(fileNameOfPath(path));
    std::sort(names.begin(), names.end());
    return names;
}

// The set of an input named snd.sdat holding archiveWithNotes, in the sorted order entriesOf
// returns: digits come before letters, so the library is last.
const Names kSet = {"0000 - BGM_A.minitrax", "0001 - BGM_B.minitrax", "snd.traxlib"};

TEST(QuillarcPaths, NamesInAnyScriptWorkForTheInputAndTheOutputDirectory) {
    TempDirectory work;
    fs::create_directory(nativePath(work.File("Pokémon")));
    writeFileBytes(work.File("Pokémon/ゲーム.sdat"), archiveWithNotes(0x90, 0x91));
    // The input is given relative to the working directory, so the announced output path is
    // relative too. The lines name the library first, then the minis in record order.
    ProgramRun run =
        runProgram("quillarc", {"-v", "-t", "0", "Pokémon/ゲーム.sdat"}, work.Path().string());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "Output will go to Pokémon/ゲーム_quillarc\nCreated ゲーム.traxlib\n"
              "Created 0000 - BGM_A.minitrax\nCreated 0001 - BGM_B.minitrax\n");
    ASSERT_EQ(run.exitStatus, 0);
    // The first UTF-8 byte of ゲ is 0xE3, which sorts after '0', so the library stays last here as
    // well.
    EXPECT_EQ(entriesOf(work.File("Pokémon/ゲーム_quillarc")),
              (Names{"0000 - BGM_A.minitrax", "0001 - BGM_B.minitrax", "ゲーム.traxlib"}));
}

TEST(QuillarcPaths, PathLongerThan260CharactersIsReadAndWritten) {
    TempDirectory work;
    std::string directory = work.File("");
    // Five levels of 60 letters and a slash add 305 characters, past 260 wherever the temporary
    // directory lies, while each single name stays short enough for common file systems.
    for (int level = 0; level < 5; ++level)
        directory += std::string(60, static_cast<char>('a' + level)) + "/";
    fs::create_directories(nativePath(directory));
    const std::string input = directory + "snd.sdat";
    ASSERT_GT(input.size(), 300u);
    writeFileBytes(input, archiveWithNotes(0x90, 0x91));
    ProgramRun run = runProgram("quillarc", {"-t", "0", input});
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_EQ(entriesOf(directory + "snd_quillarc"), kSet);
}

TEST(QuillarcSetWrite, MemberHeldOpenByAnotherProgramFailsNamingItAndKeepsTheOldSet) {
    SKIP_WITHOUT(ExclusiveOpens, "POSIX has no opens that keep a file from being replaced");
    TempDirectory work;
    writeFileBytes(work.File("snd.sdat"), archiveWithNotes(0x90, 0x91));
    ASSERT_EQ(runProgram("quillarc", {"-t", "0", "snd.sdat"}, work.Path().string()).exitStatus, 0);
    // Kept in the order of kSet, so before[i] is the content of kSet[i].
    std::vector<std::vector<uint8_t>> before;
    for (const std::string& name : kSet)
        before.push_back(readFileBytes(work.File("snd_quillarc/" + name)));

    // Other note bytes, so that a member replaced in spite of the error would differ from its copy
    // in before.
    writeFileBytes(work.File("snd.sdat"), archiveWithNotes(0x92, 0x93));
    {
        // The inner scope ends the hold before the comparison below reads this same file.
        ExclusiveFileHold hold(work.File("snd_quillarc/0001 - BGM_B.minitrax"));
        ASSERT_TRUE(hold.Held());
        ProgramRun run = runProgram("quillarc", {"-t", "0", "snd.sdat"}, work.Path().string());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err,
                  "Error: snd.sdat: Cannot write snd_quillarc/0001 - BGM_B.minitrax: The file is "
                  "open in another program; close it and try again\n");
    }
    // Every old member as it was, and no temporary file.
    EXPECT_EQ(entriesOf(work.File("snd_quillarc")), kSet);
    for (size_t i = 0; i < kSet.size(); ++i)
        EXPECT_EQ(readFileBytes(work.File("snd_quillarc/" + kSet[i])), before[i]) << kSet[i];
}

}  // namespace
