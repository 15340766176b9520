// Tests of the rows taken from an SDAT and of the page written to disk.
#include "report/ReportMembers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ios>
#include <string>
#include <vector>

#include "PosixCalls.h"
#include "report/ReportPage.h"
#include "support/ReportFixtures.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "util/PseudoReadFile.h"

namespace {

namespace fs = std::filesystem;

// Reads the archive through an in-memory file that lives until this returns; the caller receives
// the SDAT by value.
SDAT readSdat(const std::vector<uint8_t>& bytes) {
    PseudoReadFile file(bytes);
    SDAT sdat;
    sdat.Read("test.sdat", file, true);
    return sdat;
}

TEST(ReportMemberOf, TakesLabelBankPlayerAndSizeFromTheArchive) {
    SdatBuilder builder;
    builder.AddBank("BANK_BGM", buildSBNK({}));
    std::vector<uint8_t> theme = buildSSEQ({0x80, 0x30, 0xFF});
    builder.AddSequence("BGM_THEME", theme, /*bank=*/0, 127, /*player=*/1);
    // The absent sequence still takes record number 1, so SE_ODD becomes record 2 and lookups have
    // to count absent records too.
    builder.AddAbsentSequence();
    builder.AddSequence("SE_ODD", buildSSEQ({0xFF}), /*bank=*/7, 127, /*player=*/9);
    // PLAYER_SE is player 0 and PLAYER_BGM player 1, so a lookup that took the first name instead
    // of the theme's number would show up.
    builder.AddPlayer("PLAYER_SE");
    builder.AddPlayer("PLAYER_BGM");
    SDAT sdat = readSdat(builder.Build());

    ReportMember theme0 = reportMemberOf(sdat, 0);
    EXPECT_EQ(theme0.record, 0u);
    EXPECT_EQ(theme0.label, "BGM_THEME");
    EXPECT_EQ(theme0.bank, 0u);
    EXPECT_EQ(theme0.bankName, "BANK_BGM");
    EXPECT_EQ(theme0.player, 1u);
    EXPECT_EQ(theme0.playerName, "PLAYER_BGM");
    EXPECT_EQ(theme0.sequenceSize, theme.size());

    // Numbers beyond their lists keep their numbers without a name.
    ReportMember odd = reportMemberOf(sdat, 2);
    EXPECT_EQ(odd.bank, 7u);
    EXPECT_EQ(odd.bankName, "");
    EXPECT_EQ(odd.player, 9u);
    EXPECT_EQ(odd.playerName, "");
    // The three sequences have records 0 to 2, which makes 3 the first number past the end.
    EXPECT_THROW(reportMemberOf(sdat, 3), std::out_of_range);
}

TEST(WriteReportPage, ReplacesTheOldPageWholeAndFailsWithoutTouchingIt) {
    TempDirectory directory;
    std::string path = directory.File("report.html");
    writeFileBytes(path, {'o', 'l', 'd'});
    ReportData data = demoReport();
    writeReportPage(path, data);
    std::vector<uint8_t> bytes = readFileBytes(path);
    std::string page = reportPage(data);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), page);

    // A relative name counts from the current directory.
    fs::path previous = fs::current_path();
    // The current directory belongs to the whole process, so it is put back right after the write
    // and the check uses a full path.
    fs::current_path(directory.Path());
    writeReportPage("relative.html", data);
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(directory.Path() / "relative.html"));

    // POSIX permission bits, which root passes by.
    if (systemHas(SystemFeature::FileModes) && geteuid() != 0) {
        // An unwritable directory: an error, the old page as it was, no temporary file.
        ASSERT_EQ(chmod(directory.Path().string().c_str(), 0555), 0);
        // Without its members the report gives a different page, so a write that fails but still
        // replaced the file would be noticed below.
        data.members.clear();
        EXPECT_THROW(writeReportPage(path, data), std::ios_base::failure);
        // Write permission comes back here, so the next expected failure can come from nothing but
        // the missing directory.
        ASSERT_EQ(chmod(directory.Path().string().c_str(), 0755), 0);
        bytes = readFileBytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), page);
    }
    EXPECT_THROW(writeReportPage(directory.File("missing/report.html"), data),
                 std::ios_base::failure);
    size_t files = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry :
         fs::directory_iterator(directory.Path()))
        ++files;
    // The two entries are report.html and relative.html; a third would be a leftover temporary
    // file or a newly made "missing" directory.
    EXPECT_EQ(files, 2u);
}

}  // namespace
