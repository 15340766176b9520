// Include/exclude pattern lists: name and SDAT-qualified patterns, the last matching entry wins.
#include "edit/FilterList.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace {

FilterEntry exclude(const std::string& pattern) {
    return {pattern, false};
}
FilterEntry include(const std::string& pattern) {
    return {pattern, true};
}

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
        FilterCase{"rest after the first slash must match",
                   {exclude("1/A/B")},
                   "1/A",
                   "B",
                   FilterUndecided},
        FilterCase{"name pattern ignores the SDAT name",
                   {exclude("XYZ")},
                   "anything",
                   "xyz",
                   FilterExclude}),
    NameFromDescription());

TEST(ApplyFilters, UnmatchedNameKeepsTheStartingResult) {
    FilterList filters{exclude("SE_*")};
    EXPECT_EQ(ApplyFilters(filters, "1", "BGM", FilterInclude), FilterInclude);
    EXPECT_EQ(ApplyFilters(filters, "1", "BGM", FilterExclude), FilterExclude);
    EXPECT_EQ(ApplyFilters(filters, "1", "SE_A", FilterInclude), FilterExclude);
}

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
    const std::vector<std::string> sequenceNames{"SEQ_A", "seq_a", "SEQ_B",    "SEQ_AB", "SEQ", "",
                                                 "A/B",   "B",     "SEQ_A\0X", "SEQ_?",  "*"};
    FilterIndex index;
    for (size_t size = 0; size <= filters.size(); ++size) {
        FilterList prefix(filters.begin(), filters.begin() + static_cast<std::ptrdiff_t>(size));
        for (const std::string& sdatName : sdatNames)
            for (const std::string& sequenceName : sequenceNames)
                for (FilterResult start : {FilterUndecided, FilterInclude})
                    EXPECT_EQ(index.Apply(sdatName, sequenceName, start),
                              ApplyFilters(prefix, sdatName, sequenceName, start))
                        << GetParam().description << ", first " << size << " entries, " << sdatName
                        << "/" << sequenceName;
        if (size < filters.size())
            index.Add(filters[size]);
    }
    FilterIndex built(filters);
    for (const std::string& sequenceName : sequenceNames)
        EXPECT_EQ(built.Apply("1", sequenceName, FilterUndecided),
                  ApplyFilters(filters, "1", sequenceName, FilterUndecided));
}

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
        IndexCase{"split at the first slash", {exclude("1/A/B"), include("A/B"), exclude("1/A")}},
        IndexCase{"zero characters end a pattern",
                  {include(std::string("SEQ_A\0*", 7)), exclude(std::string("1/SEQ\0_A", 9)),
                   include(std::string("*\0", 2))}},
        IndexCase{"wildcards only",
                  {exclude("SEQ_*"), include("*A"), exclude("??Q_A"), include("*/SEQ_?")}}),
    NameFromDescription());

}  // namespace
