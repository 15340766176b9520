// Reading the SMAP-like file: which lines count, the words they give, and the exclusion of every
// sequence the file does not name.
#include "quillrom/SmapFile.h"

#include <gtest/gtest.h>

#include <sstream>

#include "edit/Append.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

// The name becomes the last part of the test's name, so it must be unique and hold no spaces or
// punctuation; the patterns are listed in the order of the lines that give them.
struct ReadCase {
    const char* name;
    std::string text;
    bool severalSdats;
    std::vector<std::string> patterns;
};

class SmapReadTest : public testing::TestWithParam<ReadCase> {};

// The patterns are compared as a whole list, so a line wrongly counted, wrongly skipped or out of
// order fails the case.
TEST_P(SmapReadTest, ActiveLinesGiveIncludePatterns) {
    const ReadCase& c = GetParam();
    std::istringstream in(c.text);
    std::vector<std::string> patterns;
    for (const FilterEntry& entry : readSmapFilters(in, c.severalSdats)) {
        EXPECT_TRUE(entry.include);
        patterns.push_back(entry.pattern);
    }
    EXPECT_EQ(patterns, c.patterns);
}

// A line counts with no indent or with two spaces, not with three. Its first word is the pattern;
// with several SDATs the third word goes in front, so "  SEQ_A 3 2 4" gives "2/SEQ_A".
INSTANTIATE_TEST_SUITE_P(
    Cases, SmapReadTest,
    testing::Values(
        ReadCase{"RecordLine", "  SEQ_A      0     12   5\n", false, {"SEQ_A"}},
        ReadCase{"CommentsIndexLinesAndEmptyLines",
                 "# SEQ:\n\n                                 1\n  SEQ_A 0\n# SEQ_B 1\n",
                 false,
                 {"SEQ_A"}},
        ReadCase{"HashInFrontOfTheLabelStaysAPattern", "  #SEQ_A 0\n", false, {"#SEQ_A"}},
        ReadCase{"ThreeSpacesIndentSkips", "   SEQ_A 0\n  SEQ_B 1\n", false, {"SEQ_B"}},
        ReadCase{"SdatNumberWithSeveralSdats", "  SEQ_A 3 2 4\n", true, {"2/SEQ_A"}},
        ReadCase{"MissingSdatNumberGivesAnEmptyPart", "  SEQ_A 3\n", true, {"/SEQ_A"}},
        ReadCase{"LastLineWithoutLineFeed", "  SEQ_A 0\n  SEQ_B 1", false, {"SEQ_A", "SEQ_B"}},
        ReadCase{"CarriageReturnsAndTabsSeparateWords", "  SEQ_A\t0\r\n\r\n", false, {"SEQ_A"}},
        ReadCase{"OtherFilesWithTwoLeadingSpaces", "x\n  BGM_*\n", false, {"x", "BGM_*"}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(SmapFile, SequencesTheFileDoesNotNameAreExcludedByKey) {
    SdatBuilder builder;
    builder.AddBank("BANK", buildSBNK({}));
    builder.AddSequence("SEQ_A", buildSSEQ({60, 100, 48, 0xFF}));
    builder.AddAbsentSequence();
    builder.AddSequence("SEQ_B", buildSSEQ({61, 100, 48, 0xFF}));
    std::vector<uint8_t> bytes = builder.Build();
    SDAT combined;
    // The same archive is appended under two names, so a label alone no longer tells which copy is
    // meant; the entries need the SDAT's name as well.
    for (const char* name : {"1", "2"}) {
        PseudoReadFile file(bytes, name);
        SDAT sdat;
        sdat.Read(name, file, true);
        Append(combined, sdat);
    }
    // SEQ_A is named for SDAT 1 and SEQ_B for SDAT 2, while the line starting with # names
    // nothing. The exclusions then follow as 1/SEQ_B and 2/SEQ_A, and the absent sequence adds no
    // entry.
    std::istringstream in("  SEQ_A 0 1\n# SEQ_B 2 1\n  SEQ_B 5 2\n");
    FilterList filters = readSmapFilters(in, true);
    excludeUnnamedSequences(combined, true, filters);
    std::vector<std::pair<std::string, bool>> entries;
    for (const FilterEntry& entry : filters)
        entries.emplace_back(entry.pattern, entry.include);
    EXPECT_EQ(entries,
              (std::vector<std::pair<std::string, bool>>{
                  {"1/SEQ_A", true}, {"2/SEQ_B", true}, {"1/SEQ_B", false}, {"2/SEQ_A", false}}));
}

}  // namespace
