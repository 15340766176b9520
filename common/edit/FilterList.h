// FilterList: ordered include/exclude patterns that decide which sequences an edit keeps.
// A pattern with a "/" is SDAT-qualified: the part before the first "/" matches the name of the
// SDAT the sequence was read from, the rest the sequence's name. The last matching entry decides.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

enum FilterResult { FilterExclude = 0, FilterInclude = 1, FilterUndecided = 2 };

struct FilterEntry {
    std::string pattern;
    bool include = false;
};

using FilterList = std::vector<FilterEntry>;

FilterResult ApplyFilters(const FilterList& filters, const std::string& sdatName,
                          const std::string& sequenceName, FilterResult startResult);

// The decisions of ApplyFilters on a list, without visiting every entry for every sequence: an
// entry whose pattern parts hold no * or ? matches exactly one name (ignoring ASCII case, up to
// a zero character), so it is found by that name; only the others are matched, from the last
// entry back to the last plain entry that matches.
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
        bool qualified = false;
        std::string sdatPattern;
        std::string sequencePattern;
    };

    // Position of the last plain entry for each name, as plainKey gives it.
    std::unordered_map<std::string, size_t> lastPlain_;
    std::vector<WildcardEntry> wildcards_;
    std::vector<bool> include_;
};
