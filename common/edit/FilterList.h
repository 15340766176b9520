// FilterList: ordered include/exclude patterns that decide which sequences an edit keeps.
// A pattern with a "/" is SDAT-qualified: the part before the first "/" matches the name of the
// SDAT the sequence was read from, the rest the sequence's name. The last matching entry decides.
#pragma once

#include <string>
#include <vector>

enum FilterResult { FilterExclude = 0, FilterInclude = 1, FilterUndecided = 2 };

struct FilterEntry {
    std::string pattern;
    bool include = false;
};

using FilterList = std::vector<FilterEntry>;

FilterResult ApplyFilters(const FilterList& filters, const std::string& sdatName,
                          const std::string& sequenceName, FilterResult startResult);
