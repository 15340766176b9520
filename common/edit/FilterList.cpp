// Evaluation of include/exclude pattern lists.
#include "edit/FilterList.h"

#include <optional>

#include "util/Text.h"

namespace {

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
        if (!holdsWildcard(matchedPart(pattern))) {
            lastPlain_[plainKey(pattern)] = position;
            return;
        }
        wildcards_.push_back({position, false, "", std::string(pattern)});
        return;
    }
    std::string_view sdatPart = pattern.substr(0, slash);
    std::string_view sequencePart = pattern.substr(slash + 1);
    if (!holdsWildcard(matchedPart(sdatPart)) && !holdsWildcard(matchedPart(sequencePart))) {
        lastPlain_[plainKey(sdatPart, sequencePart)] = position;
        return;
    }
    wildcards_.push_back({position, true, std::string(sdatPart), std::string(sequencePart)});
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
        bool matches = it->qualified ? wildcardMatch(sdatName, it->sdatPattern) &&
                                           wildcardMatch(sequenceName, it->sequencePattern)
                                     : wildcardMatch(sequenceName, it->sequencePattern);
        if (matches) {
            lastMatch = it->position;
            break;
        }
    }
    if (!lastMatch)
        return startResult;
    return include_[*lastMatch] ? FilterInclude : FilterExclude;
}
