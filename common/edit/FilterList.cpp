// Evaluation of include/exclude pattern lists.
#include "edit/FilterList.h"

#include "util/Text.h"

FilterResult ApplyFilters(const FilterList& filters, const std::string& sdatName,
                          const std::string& sequenceName, FilterResult startResult) {
    FilterResult result = startResult;
    for (const FilterEntry& entry : filters) {
        bool matches;
        size_t slash = entry.pattern.find('/');
        if (slash != std::string::npos)
            matches = wildcardMatch(sdatName, entry.pattern.substr(0, slash)) &&
                      wildcardMatch(sequenceName, entry.pattern.substr(slash + 1));
        else
            matches = wildcardMatch(sequenceName, entry.pattern);
        if (matches)
            result = entry.include ? FilterInclude : FilterExclude;
    }
    return result;
}
