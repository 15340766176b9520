// The previous-run defaults, the first pass's filters and the decisions of automatic and
// interactive mode.
#include "Selection.h"

#include <cctype>
#include <istream>
#include <ostream>

namespace {

template <typename Visit>
void forEachPresentSequence(const SDAT& combined, Visit visit) {
    const INFORecord<INFOEntrySEQ>& record = combined.infoSection.SEQrecord;
    for (size_t i = 0; i < record.entries.size(); ++i)
        if (i < record.entryOffsets.size() && record.entryOffsets[i] != 0 &&
            record.entries[i].sseq != nullptr)
            visit(record.entries[i]);
}

FilterResult filterResult(const FilterIndex& filters, const INFOEntrySEQ& entry) {
    return filters.Apply(entry.sdatName, entry.sseq->origFilename, FilterUndecided);
}

// Reads answers until one starts with y or n (either case); an empty line or the end of the
// input gives the default. Other lines are passed over without asking again.
bool askToKeep(std::istream& in, bool keepByDefault) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            return keepByDefault;
        char first = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
        if (first == 'y')
            return true;
        if (first == 'n')
            return false;
    }
    return keepByDefault;
}

}  // namespace

std::string sequenceKey(const INFOEntrySEQ& entry, bool severalSdats) {
    return entry.FullName(severalSdats);
}

std::string promptName(const INFOEntrySEQ& entry, bool severalSdats) {
    if (!severalSdats)
        return entry.origFilename;
    return entry.origFilename + " (from SDAT #" + entry.sdatName + ")";
}

FilterList firstPassFilters(const SDAT& combined, const FilterList& filters,
                            const SelectionContext& context,
                            std::set<std::string>& presentInPreviousRun) {
    FilterList stripFilters = filters;
    if (context.nocopy)
        return stripFilters;
    const FilterIndex filterIndex(filters);
    forEachPresentSequence(combined, [&](const INFOEntrySEQ& entry) {
        if (filterResult(filterIndex, entry) != FilterUndecided)
            return;
        std::string key = sequenceKey(entry, context.severalSdats);
        if (context.previousRun &&
            context.previousRun->HoldsSequence(entry.sseq->origFilename, entry.sseq->data))
            presentInPreviousRun.insert(key);
        else
            stripFilters.push_back({key, false});
    });
    return stripFilters;
}

void decideSequences(const SDAT& combined, FilterList& filters, const SelectionContext& context,
                     const std::set<std::string>& presentInPreviousRun, std::istream& in,
                     std::ostream& out) {
    const bool previousSequencesKnown =
        !context.nocopy && context.previousRun && !context.previousRun->sequences.empty();
    FilterIndex filterIndex(filters);
    forEachPresentSequence(combined, [&](const INFOEntrySEQ& entry) {
        std::string name = promptName(entry, context.severalSdats);
        FilterResult result = filterResult(filterIndex, entry);
        if (result == FilterExclude) {
            out << name << " was excluded on the command line.\n";
            return;
        }
        if (result == FilterInclude) {
            out << name << " was included on the command line.\n";
            return;
        }
        std::string key = sequenceKey(entry, context.severalSdats);
        bool keepByDefault = !previousSequencesKnown || presentInPreviousRun.count(key) != 0;
        bool keep = keepByDefault;
        if (context.automatic) {
            out << name
                << (keepByDefault ? " was included automatically.\n"
                                  : " was excluded automatically.\n");
        } else {
            out << "Would you like to keep " << name << "? [" << (keepByDefault ? "Y/n" : "y/N")
                << "] " << std::flush;
            keep = askToKeep(in, keepByDefault);
        }
        if (!keep) {
            filters.push_back({key, false});
            filterIndex.Add(filters.back());
        }
    });
}
