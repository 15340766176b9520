// FilterList: ordered include/exclude patterns that decide which sequences an edit keeps.
// A pattern with a "/" is SDAT-qualified: the part before a "/" matches the SDAT the sequence was
// read from, by its name or its number, and the rest the sequence's name. Every "/" is tried as
// the split, so an SDAT named by a path with directories can be given. The last matching entry
// decides.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class SDAT;

enum FilterResult { FilterExclude = 0, FilterInclude = 1, FilterUndecided = 2 };

struct FilterEntry {
    FilterEntry() = default;
    FilterEntry(std::string pattern, bool include, std::vector<std::string> numberedSdats = {})
        : pattern(std::move(pattern)), include(include), numberedSdats(std::move(numberedSdats)) {}

    std::string pattern;
    bool include = false;
    // The names of the SDATs in their numbering from 1, where an SDAT's name is not its number
    // (quilltrim names its inputs by their paths): a prefix that is the decimal number n then also
    // picks the SDAT named numberedSdats[n - 1]. Empty when the names are the numbers.
    std::vector<std::string> numberedSdats;
};

using FilterList = std::vector<FilterEntry>;

// Whether the entry picks the sequence of that name from the SDAT of that name.
bool filterMatches(const FilterEntry& entry, const std::string& sdatName,
                   const std::string& sequenceName);

// The result of the last entry that matches, or startResult when none does. When matchedEntries
// is given (as large as filters), each entry that matches is marked in it.
FilterResult ApplyFilters(const FilterList& filters, const std::string& sdatName,
                          const std::string& sequenceName, FilterResult startResult,
                          std::vector<bool>* matchedEntries = nullptr);

// The positions in filters of the entries that match no sequence the archive holds, in order.
std::vector<size_t> unmatchedFilters(const FilterList& filters, const SDAT& sdat);

// The entry as the option that gives it: "-x " or "-i " and the pattern.
std::string filterOptionText(const FilterEntry& entry);

// The decisions of ApplyFilters on a list, without visiting every entry for every sequence: an
// entry whose pattern parts hold no * or ? (and whose SDAT parts are no numbers standing for a
// named SDAT) matches exactly one name at each split (ignoring ASCII case, up to a zero
// character), so it is found by those names; only the others are matched, from the last entry
// back to the last plain entry that matches.
class FilterIndex {
  public:
    FilterIndex() = default;
    explicit FilterIndex(const FilterList& filters);

    // Appends an entry after those already held.
    void Add(const FilterEntry& entry);
    // What ApplyFilters gives on the list of the entries held, in the order they came.
    FilterResult Apply(const std::string& sdatName, const std::string& sequenceName,
                       FilterResult startResult) const;

  private:
    struct WildcardEntry {
        size_t position = 0;
        FilterEntry entry;
    };

    // Position of the last plain entry for each name, as plainKey gives it.
    std::unordered_map<std::string, size_t> lastPlain_;
    std::vector<WildcardEntry> wildcards_;
    std::vector<bool> include_;
};
