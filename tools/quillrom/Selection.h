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
    // Where each question is shown once more: standard error when a person answers at a
    // terminal while standard output goes elsewhere.
    std::ostream* questionEcho = nullptr;
};

// The previous run is used and tells which sequences it held.
bool previousSequencesKnown(const SelectionContext& context);

// origFilename, or "<SDAT number>/<origFilename>" with several SDATs.
std::string sequenceKey(const INFOEntrySEQ& entry, bool severalSdats);
// The label, with " (from SDAT #<n>)" after it with several SDATs.
std::string promptName(const INFOEntrySEQ& entry, bool severalSdats);

// The filters of the first stripping pass: a copy of filters plus, when the previous run's
// sequences are known, an exclusion by key for every undecided present sequence the previous run
// did not hold, so that its members stay in the place of such duplicates. The keys of those it
// held are added to presentInPreviousRun.
FilterList firstPassFilters(const SDAT& combined, const FilterList& filters,
                            const SelectionContext& context,
                            std::set<std::string>& presentInPreviousRun);

// Decides every present sequence in index order, printing one line or one question per sequence
// to out and reading answers line by line from in; the end of the input answers every remaining
// question with its default, and ends its line. Each sequence dropped here adds an exclusion by
// key to filters. An undecided sequence that duplicates one kept before it goes with that one,
// unasked and without a line: stripping removes it.
void decideSequences(const SDAT& combined, FilterList& filters, const SelectionContext& context,
                     const std::set<std::string>& presentInPreviousRun, std::istream& in,
                     std::ostream& out);
