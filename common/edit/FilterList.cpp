// Evaluation of include/exclude pattern lists.
#include "edit/FilterList.h"

#include "sdat/SDAT.h"
#include "util/Text.h"

namespace {

// The 1-based number a prefix of decimal digits spells, or 0 for anything else.
size_t sdatNumberOf(const std::string& prefix, size_t highestNumber) {
    if (prefix.empty())
        return 0;
    size_t number = 0;
    for (char c : prefix) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + static_cast<size_t>(c - '0');
        if (number > highestNumber)
            return 0;
    }
    return number;
}

bool sdatMatches(const FilterEntry& entry, const std::string& sdatName, const std::string& prefix) {
    if (wildcardMatch(sdatName, prefix))
        return true;
    size_t number = sdatNumberOf(prefix, entry.numberedSdats.size());
    return number != 0 && entry.numberedSdats[number - 1] == sdatName;
}

}  // namespace

bool filterMatches(const FilterEntry& entry, const std::string& sdatName,
                   const std::string& sequenceName) {
    const std::string& pattern = entry.pattern;
    size_t slash = pattern.find('/');
    if (slash == std::string::npos)
        return wildcardMatch(sequenceName, pattern);
    for (; slash != std::string::npos; slash = pattern.find('/', slash + 1))
        if (wildcardMatch(sequenceName, pattern.substr(slash + 1)) &&
            sdatMatches(entry, sdatName, pattern.substr(0, slash)))
            return true;
    return false;
}

FilterResult ApplyFilters(const FilterList& filters, const std::string& sdatName,
                          const std::string& sequenceName, FilterResult startResult,
                          std::vector<bool>* matchedEntries) {
    FilterResult result = startResult;
    for (size_t i = 0; i < filters.size(); ++i) {
        const FilterEntry& entry = filters[i];
        if (!filterMatches(entry, sdatName, sequenceName))
            continue;
        result = entry.include ? FilterInclude : FilterExclude;
        if (matchedEntries != nullptr && i < matchedEntries->size())
            (*matchedEntries)[i] = true;
    }
    return result;
}

std::vector<size_t> unmatchedFilters(const FilterList& filters, const SDAT& sdat) {
    std::vector<bool> matched(filters.size(), false);
    const INFORecord<INFOEntrySEQ>& record = sdat.infoSection.SEQrecord;
    for (size_t i = 0; i < record.entries.size(); ++i) {
        const INFOEntrySEQ& entry = record.entries[i];
        // The records stripping weighs: those that stand in the archive.
        if (i >= record.entryOffsets.size() || record.entryOffsets[i] == 0)
            continue;
        const std::string& name = entry.sseq ? entry.sseq->origFilename : entry.origFilename;
        ApplyFilters(filters, entry.sdatName, name, FilterUndecided, &matched);
    }
    std::vector<size_t> unmatched;
    for (size_t i = 0; i < filters.size(); ++i)
        if (!matched[i])
            unmatched.push_back(i);
    return unmatched;
}

std::string filterOptionText(const FilterEntry& entry) {
    return (entry.include ? "-i " : "-x ") + entry.pattern;
}
