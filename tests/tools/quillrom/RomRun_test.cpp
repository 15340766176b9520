// runQuillrom called directly: what it throws for a ROM without sequences, and that its warnings
// go to the error stream it is given.
#include "quillrom/RomRun.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace {

TEST(RomRun, ARomWithoutSequencesThrowsNoSequencesErrorWithItsMessage) {
    TempDirectory directory;
    const std::string rom = directory.File("blank.nds");
    writeFileBytes(rom, std::vector<uint8_t>(0x200, 0));
    Settings settings;
    settings.automatic = true;
    settings.inputPaths = {rom};
    settings.inputPath = rom;
    std::istringstream in;
    std::ostringstream out, err;
    try {
        runQuillrom(settings, in, out, err);
        FAIL() << "no error";
    } catch (const NoSequencesError& error) {
        EXPECT_STREQ(error.what(),
                     "Either there were no SSEQs within the SDATs of given NDS ROM, no SDATs in\n"
                     "  the ROM, or the file was not an NDS ROM.");
    }
    EXPECT_EQ(err.str(), "");
}

}  // namespace
