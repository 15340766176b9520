// The previous-run defaults, the first pass's filters and the decisions of automatic and
// interactive mode.
#include "Selection.h"

#include <cctype>
#include <istream>
#include <ostream>
#include <unordered_set>

#include "edit/Strip.h"

namespace {

// Visits each present entry with its record number.
template <typename Visit>
void forEachPresentSequence(const SDAT& combined, Visit visit) {
    const INFORecord<INFOEntrySEQ>& record = combined.infoSection.SEQrecord;
    for (size_t i = 0; i < record.entries.size(); ++i)
        if (record.IsPresent(i) && record.entries[i].sseq != nullptr)
            visit(record.entries[i], i);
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

bool previousSequencesKnown(const SelectionContext& context) {
    return !context.nocopy && context.previousRun && !context.previousRun->sequences.empty();
}

FilterList firstPassFilters(const SDAT& combined, const FilterList& filters,
                            const SelectionContext& context,
                            std::set<std::string>& presentInPreviousRun) {
    FilterList stripFilters = filters;
    // Without a previous set to hold its place, every sequence takes part in duplicate detection,
    // as with --nocopy, so that no duplicate is asked about.
    if (!previousSequencesKnown(context))
        return stripFilters;
    std::unordered_set<std::string> keys, labels;
    forEachPresentSequence(combined, [&](const INFOEntrySEQ& entry, size_t) {
        keys.insert(sequenceKey(entry, context.severalSdats));
        labels.insert(entry.sseq->origFilename);
    });
    PreviousMatch match(*context.previousRun, std::move(keys), std::move(labels));
    const FilterIndex filterIndex(filters);
    forEachPresentSequence(combined, [&](const INFOEntrySEQ& entry, size_t) {
        if (filterResult(filterIndex, entry) != FilterUndecided)
            return;
        std::string key = sequenceKey(entry, context.severalSdats);
        if (match.Holds(key, entry.sseq->origFilename, entry.sseq->data))
            presentInPreviousRun.insert(key);
        else
            stripFilters.push_back({key, false});
    });
    return stripFilters;
}

void decideSequences(const SDAT& combined, FilterList& filters, const SelectionContext& context,
                     const std::set<std::string>& presentInPreviousRun, std::istream& in,
                     std::ostream& out) {
    const bool previousKnown = previousSequencesKnown(context);
    // Duplicates as the next stripping pass finds them, whatever is excluded: a sequence is
    // removed there when one of its group before it is kept.
    const std::vector<uint32_t> keepers = SequenceKeepers(combined, {});
    std::vector<bool> groupKept(keepers.size(), false);
    auto ask = [&](std::ostream& to, const std::string& name, bool keepByDefault) {
        to << "Would you like to keep " << name << "? [" << (keepByDefault ? "Y/n" : "y/N") << "] "
           << std::flush;
    };
    FilterIndex filterIndex(filters);
    forEachPresentSequence(combined, [&](const INFOEntrySEQ& entry, size_t number) {
        std::string name = promptName(entry, context.severalSdats);
        FilterResult result = filterResult(filterIndex, entry);
        if (result == FilterExclude) {
            out << name << " was excluded on the command line.\n";
            return;
        }
        if (result == FilterInclude) {
            out << name << " was included on the command line.\n";
            groupKept[keepers[number]] = true;
            return;
        }
        if (groupKept[keepers[number]])
            return;
        std::string key = sequenceKey(entry, context.severalSdats);
        bool keepByDefault = !previousKnown || presentInPreviousRun.count(key) != 0;
        bool keep = keepByDefault;
        if (context.automatic) {
            out << name
                << (keepByDefault ? " was included automatically.\n"
                                  : " was excluded automatically.\n");
        } else {
            ask(out, name, keepByDefault);
            if (context.questionEcho)
                ask(*context.questionEcho, name, keepByDefault);
            keep = askToKeep(in, keepByDefault);
            // Nobody typed the line end of an answer the end of the input gave.
            if (in.eof()) {
                out << "\n" << std::flush;
                if (context.questionEcho)
                    *context.questionEcho << "\n" << std::flush;
            }
        }
        if (keep) {
            groupKept[keepers[number]] = true;
        } else {
            filters.push_back({key, false});
            filterIndex.Add(filters.back());
        }
    });
}
