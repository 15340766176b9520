// quillrom's per-sequence decisions: which sequences the previous run held, the filters of the
// first stripping pass, and the decision for each sequence from the command line, the automatic
// mode or the user's answer.
#pragma once

#include <iosfwd>
#include <set>
#include <string>

#include "PreviousRun.h"
#include "edit/FilterList.h"
#include "sdat/SDAT.h"

struct SelectionContext {
    // More than one SDAT was found: keys and names carry the SDAT number.
    bool severalSdats = false;
    // --nocopy: the previous run is not used.
    bool nocopy = false;
    bool automatic = false;
    const PreviousRun* previousRun = nullptr;
};

// origFilename, or "<SDAT number>/<origFilename>" with several SDATs.
std::string sequenceKey(const INFOEntrySEQ& entry, bool severalSdats);
// The label, with " (from SDAT #<n>)" after it with several SDATs.
std::string promptName(const INFOEntrySEQ& entry, bool severalSdats);

// The filters of the first stripping pass: a copy of filters plus, unless nocopy, an exclusion by
// key for every undecided present sequence the previous run did not hold. The keys of those it
// held are added to presentInPreviousRun.
FilterList firstPassFilters(const SDAT& combined, const FilterList& filters,
                            const SelectionContext& context,
                            std::set<std::string>& presentInPreviousRun);

// Decides every present sequence in index order, printing one line or one question per sequence
// to out and reading answers line by line from in; the end of the input answers every remaining
// question with its default. Each sequence dropped here adds an exclusion by key to filters.
void decideSequences(const SDAT& combined, FilterList& filters, const SelectionContext& context,
                     const std::set<std::string>& presentInPreviousRun, std::istream& in,
                     std::ostream& out);
