// Include/exclude pattern lists: name and SDAT-qualified patterns, the last matching entry wins,
// SDATs picked by name or number, and the patterns that match no sequence of an archive.
#include "edit/FilterList.h"

#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "edit/Append.h"
#include "support/TestNames.h"

namespace {

// The entry carries no list of SDAT paths. A number before the slash is then compared as text, so
// "1/XYZ" matches an SDAT whose name is "1".
FilterEntry exclude(const std::string& pattern) {
    return {pattern, false};
}
FilterEntry include(const std::string& pattern) {
    return {pattern, true};
}
// An exclude entry whose SDATs are named by paths, numbered from 1 in this order.
FilterEntry excludeNumbered(const std::string& pattern) {
    // Here 1, 2 and 3 stand for the three paths, while 0 and 4 stand for none of them. The number
    // cases below rely on that, so changing the order or length of the list changes what they
    // test.
    return {pattern, false, {"sdat/a.sdat", "sdat/other.sdat", "b.sdat"}};
}

// One call of ApplyFilters. An expected FilterUndecided means that no entry matched, because each
// case starts from that value.
struct FilterCase {
    const char* description;
    FilterList filters;
    const char* sdatName;
    const char* sequenceName;
    FilterResult expected;
};

class ApplyFiltersTest : public testing::TestWithParam<FilterCase> {};

TEST_P(ApplyFiltersTest, DecidesByTheLastMatchingEntry) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(ApplyFilters(c.filters, c.sdatName, c.sequenceName, FilterUndecided), c.expected)
        << c.description;
}

// The last macro argument supplies the test names, which must be unique within the suite. With
// exclude * and then include BGM_*, bgm_title matches both in spite of its case and the later
// entry includes it, while SE_JUMP matches only the first. The pattern 1/A/B can split into 1 with
// A/B or into 1/A with B; SDAT 1/A with sequence A/B fits neither split and stays undecided.
// 18446744073709551617 is 2^64 + 1, so a 64-bit number that wrapped would read as 1 and pick
// sdat/a.sdat.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyFiltersTest,
    testing::Values(
        FilterCase{"empty list", {}, "1", "BGM_A", FilterUndecided},
        FilterCase{
            "no entry matches", {exclude("SE_*"), include("VOICE")}, "1", "BGM_A", FilterUndecided},
        FilterCase{"exclude all then include BGM_*",
                   {exclude("*"), include("BGM_*")},
                   "1",
                   "bgm_title",
                   FilterInclude},
        FilterCase{"exclude all then include BGM_*, other name",
                   {exclude("*"), include("BGM_*")},
                   "1",
                   "SE_JUMP",
                   FilterExclude},
        FilterCase{"include BGM_* then exclude all",
                   {include("BGM_*"), exclude("*")},
                   "1",
                   "BGM_TITLE",
                   FilterExclude},
        FilterCase{
            "qualified pattern, SDAT matches", {exclude("1/XYZ")}, "1", "XYZ", FilterExclude},
        FilterCase{
            "qualified pattern, other SDAT", {exclude("1/XYZ")}, "2", "XYZ", FilterUndecided},
        FilterCase{"star before the slash", {exclude("*/XYZ")}, "2", "XYZ", FilterExclude},
        FilterCase{"qualified pattern against an input path",
                   {include("a.sdat/X*")},
                   "a.sdat",
                   "XYZ",
                   FilterInclude},
        FilterCase{"split at the first slash only", {exclude("1/A/B")}, "1", "A/B", FilterExclude},
        FilterCase{"a later slash splits too, for an SDAT named with a directory",
                   {exclude("1/A/B")},
                   "1/A",
                   "B",
                   FilterExclude},
        FilterCase{
            "no split point matches both parts", {exclude("1/A/B")}, "1/A", "A/B", FilterUndecided},
        FilterCase{"path with directories, as the verbose listing prints it",
                   {excludeNumbered("sdat/other.sdat/SEQ_PSG")},
                   "sdat/other.sdat",
                   "SEQ_PSG",
                   FilterExclude},
        FilterCase{"the input's number picks the SDAT of that path",
                   {excludeNumbered("2/SEQ_PSG")},
                   "sdat/other.sdat",
                   "SEQ_PSG",
                   FilterExclude},
        FilterCase{"the input's number leaves the other inputs alone",
                   {excludeNumbered("2/SEQ_PSG")},
                   "sdat/a.sdat",
                   "SEQ_PSG",
                   FilterUndecided},
        FilterCase{"leading zeros spell the same number",
                   {excludeNumbered("03/SEQ_*")},
                   "b.sdat",
                   "seq_psg",
                   FilterExclude},
        FilterCase{"a number past the last input picks nothing",
                   {excludeNumbered("4/SEQ_PSG")},
                   "b.sdat",
                   "SEQ_PSG",
                   FilterUndecided},
        FilterCase{"number zero picks nothing",
                   {excludeNumbered("0/SEQ_PSG")},
                   "sdat/a.sdat",
                   "SEQ_PSG",
                   FilterUndecided},
        FilterCase{"a number too long for any count picks nothing",
                   {excludeNumbered("18446744073709551617/SEQ_PSG")},
                   "sdat/a.sdat",
                   "SEQ_PSG",
                   FilterUndecided},
        FilterCase{"a wildcard prefix still matches the path",
                   {excludeNumbered("sdat/*/SEQ_PSG")},
                   "sdat/other.sdat",
                   "SEQ_PSG",
                   FilterExclude},
        FilterCase{"name pattern ignores the SDAT name",
                   {exclude("XYZ")},
                   "anything",
                   "xyz",
                   FilterExclude}),
    NameFromDescription());

// BGM matches no entry, so either starting value comes back as it was given. SE_A does match, and
// the exclude entry then overrides a start of FilterInclude.
TEST(ApplyFilters, UnmatchedNameKeepsTheStartingResult) {
    FilterList filters{exclude("SE_*")};
    EXPECT_EQ(ApplyFilters(filters, "1", "BGM", FilterInclude), FilterInclude);
    EXPECT_EQ(ApplyFilters(filters, "1", "BGM", FilterExclude), FilterExclude);
    EXPECT_EQ(ApplyFilters(filters, "1", "SE_A", FilterInclude), FilterExclude);
}

TEST(ApplyFilters, MarksEveryEntryThatMatched) {
    FilterList filters{exclude("*"), include("BGM_*"), exclude("2/*"), include("SE_*")};
    // One flag per entry, at the entry's index in the list, all clear before the first call.
    std::vector<bool> matched(filters.size(), false);
    ApplyFilters(filters, "1", "BGM_A", FilterUndecided, &matched);
    EXPECT_EQ(matched, (std::vector<bool>{true, true, false, false}));
    ApplyFilters(filters, "2", "VOICE", FilterUndecided, &matched);
    EXPECT_EQ(matched, (std::vector<bool>{true, true, true, false}));
}

// Two archives appended as quilltrim appends its inputs, each under its path.
SDAT twoInputs() {
    // SEQ_PSG is in both archives, so a pattern must name the SDAT to pick just one of them, while
    // BGM_TITLE is only in the first. The absent record takes index 2 without holding a sequence.
    SdatBuilder first;
    first.AddBank("BANK", oneWaveBank(0), {0, kNone, kNone, kNone});
    first.AddWaveArchive("WAVE", oneWaveArchive(1));
    first.AddSequence("BGM_TITLE", noteSequence(60));
    first.AddSequence("SEQ_PSG", noteSequence(61));
    first.AddAbsentSequence();
    SdatBuilder second;
    second.AddBank("BANK", oneWaveBank(0), {0, kNone, kNone, kNone});
    second.AddWaveArchive("WAVE", oneWaveArchive(1));
    second.AddSequence("SEQ_PSG", noteSequence(62));
    SDAT merged;
    // The name given to readSdat is the path that qualified patterns are matched against, so it
    // must be spelled as in the inputs list of the test below.
    Append(merged, readSdat(first.Build(), "sdat/a.sdat"));
    Append(merged, readSdat(second.Build(), "sdat/other.sdat"));
    return merged;
}

TEST(UnmatchedFilters, ListsThePatternsThatPickNoSequenceOfTheArchive) {
    const SDAT merged = twoInputs();
    // Numbers in the patterns count in this list, so 2 means sdat/other.sdat.
    const std::vector<std::string> inputs{"sdat/a.sdat", "sdat/other.sdat"};
    FilterList filters;
    // The expected indexes are positions in this list. 2/BGM_* (1) fails because BGM_TITLE is in
    // the first input, 3/SEQ_PSG (3) counts past the two inputs, and SSEQ_2 (5) has only the
    // absent record to find. The closing * matches every sequence, yet the earlier entries it
    // overrules still count as matching.
    for (const char* pattern :
         {"BGM_*", "2/BGM_*", "2/SEQ_PSG", "3/SEQ_PSG", "sdat/other.sdat/SEQ_PSG", "SSEQ_2", "*"})
        filters.push_back({pattern, false, inputs});
    // This include entry gets index 7 and is reported just as an exclude entry is.
    filters.push_back({"NOTHING", true, inputs});
    // SSEQ_2 would be the label of the absent record, which holds no sequence.
    EXPECT_EQ(unmatchedFilters(filters, merged), (std::vector<size_t>{1, 3, 5, 7}));
    EXPECT_EQ(unmatchedFilters({}, merged), std::vector<size_t>{});
}

TEST(UnmatchedFilters, OptionTextNamesTheOptionAndThePattern) {
    EXPECT_EQ(filterOptionText(exclude("2/SEQ_PSG")), "-x 2/SEQ_PSG");
    EXPECT_EQ(filterOptionText(include("BGM_*")), "-i BGM_*");
}

// The test runs every prefix of filters, so the order of the entries matters and not only the
// complete list.
struct IndexCase {
    const char* description;
    FilterList filters;
};

class FilterIndexTest : public testing::TestWithParam<IndexCase> {};

// The index must decide exactly as the list does, for every name, whatever mix of plain and
// wildcard entries, case, slashes and zero characters the list holds, also while it grows.
TEST_P(FilterIndexTest, DecidesAsTheListDoes) {
    const FilterList& filters = GetParam().filters;
    const std::vector<std::string> sdatNames{"1", "2", "12", "", "A", "a", "1/A"};
    // SEQ_? and * are sequence names here, which checks that wildcard characters in a name are
    // treated alike by both sides.
    const std::vector<std::string> sequenceNames{"SEQ_A", "seq_a", "SEQ_B",    "SEQ_AB", "SEQ", "",
                                                 "A/B",   "B",     "SEQ_A\0X", "SEQ_?",  "*"};
    FilterIndex index;
    // Each round compares an index holding the first size entries with a list of the same entries,
    // from none up to all of them. An error that a later entry covers up would not show in the
    // full list alone.
    for (size_t size = 0; size <= filters.size(); ++size) {
        FilterList prefix(filters.begin(), filters.begin() + static_cast<std::ptrdiff_t>(size));
        // Two starting results are tried because an index that returned a fixed value when nothing
        // matches would pass with one of them.
        for (const std::string& sdatName : sdatNames)
            for (const std::string& sequenceName : sequenceNames)
                for (FilterResult start : {FilterUndecided, FilterInclude})
                    EXPECT_EQ(index.Apply(sdatName, sequenceName, start),
                              ApplyFilters(prefix, sdatName, sequenceName, start))
                        << GetParam().description << ", first " << size << " entries, " << sdatName
                        << "/" << sequenceName;
        // The last round compares the full list and has no entry left to add.
        if (size < filters.size())
            index.Add(filters[size]);
    }
    // Building from the whole list at once must decide as adding the entries one by one does.
    FilterIndex built(filters);
    for (const std::string& sequenceName : sequenceNames)
        EXPECT_EQ(built.Apply("1", sequenceName, FilterUndecided),
                  ApplyFilters(filters, "1", sequenceName, FilterUndecided));
}

// In the interleaved case SEQ_B is included after four entries by its own plain entry and excluded
// after five by *B, so an exact match must not beat a later wildcard. In the first two numbered
// entries 1 stands for A and 2 for 1/A. The lengths given to std::string keep the zero characters
// inside the patterns; without them each string would stop before its first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterIndexTest,
    testing::Values(
        IndexCase{"plain names, later ones deciding",
                  {include("SEQ_A"), exclude("seq_a"), include("SEQ_B"), include("SEQ_A")}},
        IndexCase{"plain and wildcard entries interleaved",
                  {exclude("*"), include("SEQ_A"), exclude("SEQ_?"), include("SEQ_B"),
                   exclude("*B"), include("SEQ")}},
        IndexCase{"qualified plain and wildcard entries",
                  {include("1/SEQ_A"), exclude("*/SEQ_A"), include("2/seq_a"), exclude("1/*"),
                   include("12/SEQ_B"), include("?/SEQ_AB")}},
        IndexCase{"empty parts", {exclude(""), include("/"), exclude("1/"), include("/SEQ_A")}},
        IndexCase{"split at every slash",
                  {exclude("1/A/B"), include("A/B"), exclude("1/A"), include("1/A/SEQ_A")}},
        IndexCase{"numbers that stand for named SDATs",
                  {FilterEntry{"1/SEQ_A", false, {"A", "1/A"}},
                   FilterEntry{"2/B", true, {"A", "1/A"}}, FilterEntry{"12/SEQ_B", false, {"A"}},
                   FilterEntry{"2/*", true, {"a", "A"}}, exclude("a/SEQ_A")}},
        IndexCase{"zero characters end a pattern",
                  {include(std::string("SEQ_A\0*", 7)), exclude(std::string("1/SEQ\0_A", 9)),
                   include(std::string("*\0", 2))}},
        IndexCase{"wildcards only",
                  {exclude("SEQ_*"), include("*A"), exclude("??Q_A"), include("*/SEQ_?")}}),
    NameFromDescription());

}  // namespace
