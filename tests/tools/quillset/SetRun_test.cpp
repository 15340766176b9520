// quillset's run called in the test's own process: what it reports having written, and that
// whatever it prints goes to the streams it is given.
#include "quillset/SetRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"
#include "support/TwoSFBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes noteSequence(uint8_t note) {
    return buildSSEQ(SequenceBuilder().Note(note, 100, 48).End().Bytes());
}

// Notes 60, 62 and 60 again: the third plays the first's sequence.
Bytes gameRom() {
    SdatBuilder sdat;
    sdat.AddBank("BANK", buildSBNK({}));
    sdat.AddSequence("SEQ_A", noteSequence(60));
    sdat.AddSequence("SEQ_B", noteSequence(62));
    sdat.AddSequence("SEQ_C", noteSequence(60));
    return romImage("LEGACY OF YS", sdat.Build(), 0x400, 0x2000);
}

TEST(SetRun, ResultNamesEachMembersFileAnd2SFMini) {
    TempDirectory directory;
    const std::string input = directory.File("ys");
    std::filesystem::create_directory(input);
    writeFileBytes(input + "/ys.2sflib", twoSFLibrary(gameRom()));
    writeFileBytes(input + "/01 First.mini2sf", twoSFMini("ys.2sflib", 0, {{"title", "First"}}));
    writeFileBytes(input + "/02 Second.mini2sf", twoSFMini("ys.2sflib", 1, {{"title", "Second"}}));
    // The same sequence as 01 First: stripping leaves it out.
    writeFileBytes(input + "/03 Again.mini2sf", twoSFMini("ys.2sflib", 2, {{"title", "Again"}}));
    Settings settings;
    settings.loops = 0;
    settings.verbose = true;
    settings.directory = input;
    std::ostringstream out, err;
    const SetRunResult result = runQuillset(settings, out, err);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("Created ys.traxlib\n"), std::string::npos) << out.str();
    EXPECT_EQ(result.outputDirectory, input + "_quillset");
    ASSERT_TRUE(result.set.has_value());
    EXPECT_FALSE(result.set->single);
    EXPECT_EQ(result.set->libraryName, "ys.traxlib");
    ASSERT_EQ(result.set->members.size(), 2u);
    EXPECT_EQ(result.set->members[0].fileName, "01 First.minitrax");
    EXPECT_EQ(result.set->members[0].sdatName, input + "/01 First.mini2sf");
    EXPECT_EQ(result.set->members[1].fileName, "02 Second.minitrax");
    EXPECT_EQ(result.set->members[1].sdatName, input + "/02 Second.mini2sf");
    for (const TraxSetMember& member : result.set->members)
        EXPECT_TRUE(
            std::filesystem::is_regular_file(result.outputDirectory + "/" + member.fileName))
            << member.fileName;

    // A set-level error is the run's status and its err line; no set.
    std::filesystem::remove(input + "/ys.2sflib");
    std::ostringstream noOut, noErr;
    const SetRunResult failed = runQuillset(settings, noOut, noErr);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_FALSE(failed.set.has_value());
    EXPECT_EQ(noErr.str(), "ERROR: No SDAT found in the 2SFs, for some reason...\n");
}

}  // namespace
