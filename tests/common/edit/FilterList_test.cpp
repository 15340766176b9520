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

}  // namespace
