// Evaluation of include/exclude pattern lists.
#include "edit/FilterList.h"

#include <optional>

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

// A pattern part up to its first zero character, where matching stops reading it.
std::string_view matchedPart(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

bool holdsWildcard(std::string_view part) {
    return part.find_first_of("*?") != std::string_view::npos;
}

// The text wildcardMatch compares a plain pattern with: up to a zero character, ASCII letters in
// lower case.
void appendFolded(std::string& key, std::string_view text) {
    for (char character : matchedPart(text))
        key.push_back(character >= 'A' && character <= 'Z'
                          ? static_cast<char>(character - 'A' + 'a')
                          : character);
}

// Names of plain unqualified patterns start with "n", those of qualified ones with "q", the SDAT
// part and a zero character, which no folded part holds.
std::string plainKey(std::string_view sequenceName) {
    std::string key = "n";
    appendFolded(key, sequenceName);
    return key;
}

std::string plainKey(std::string_view sdatName, std::string_view sequenceName) {
    std::string key = "q";
    appendFolded(key, sdatName);
    key.push_back('\0');
    appendFolded(key, sequenceName);
    return key;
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
        if (!record.IsPresent(i))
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

FilterIndex::FilterIndex(const FilterList& filters) {
    for (const FilterEntry& entry : filters)
        Add(entry);
}

void FilterIndex::Add(const FilterEntry& entry) {
    const size_t position = include_.size();
    include_.push_back(entry.include);
    std::string_view pattern = entry.pattern;
    size_t slash = pattern.find('/');
    if (slash == std::string_view::npos) {
        if (holdsWildcard(matchedPart(pattern)))
            wildcards_.push_back({position, entry});
        else
            lastPlain_[plainKey(pattern)] = position;
        return;
    }
    // A qualified entry is plain when every split of it is: then it is filed under the name of
    // each split. A number that stands for a named SDAT matches that name exactly, not folded.
    std::vector<std::string> keys;
    for (; slash != std::string_view::npos; slash = pattern.find('/', slash + 1)) {
        std::string_view sdatPart = pattern.substr(0, slash);
        std::string_view sequencePart = pattern.substr(slash + 1);
        if (holdsWildcard(matchedPart(sdatPart)) || holdsWildcard(matchedPart(sequencePart)) ||
            sdatNumberOf(std::string(sdatPart), entry.numberedSdats.size()) != 0) {
            wildcards_.push_back({position, entry});
            return;
        }
        keys.push_back(plainKey(sdatPart, sequencePart));
    }
    for (const std::string& key : keys)
        lastPlain_[key] = position;
}

FilterResult FilterIndex::Apply(const std::string& sdatName, const std::string& sequenceName,
                                FilterResult startResult) const {
    std::optional<size_t> lastMatch;
    for (const std::string& key : {plainKey(sequenceName), plainKey(sdatName, sequenceName)}) {
        auto found = lastPlain_.find(key);
        if (found != lastPlain_.end() && (!lastMatch || found->second > *lastMatch))
            lastMatch = found->second;
    }
    for (auto it = wildcards_.rbegin(); it != wildcards_.rend(); ++it) {
        if (lastMatch && it->position < *lastMatch)
            break;
        if (filterMatches(it->entry, sdatName, sequenceName)) {
            lastMatch = it->position;
            break;
        }
    }
    if (!lastMatch)
        return startResult;
    return include_[*lastMatch] ? FilterInclude : FilterExclude;
}
