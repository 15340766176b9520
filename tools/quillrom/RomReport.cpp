// The records a quillrom run dropped and why, the SDATs it found and the instruments it pruned
// (see RomReport.h).
#include "RomReport.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "Selection.h"
#include "edit/Strip.h"

// The number is given only when there are several SDATs to tell apart. Parsing takes the leading
// digits of the name and ignores what follows them, so "12" gives 12; a name that starts with no
// digit, or whose number overflows 32 bits, gives nothing.
std::optional<uint32_t> reportSdatNumber(const std::string& sdatName, bool severalSdats) {
    uint32_t number = 0;
    if (!severalSdats ||
        std::from_chars(sdatName.data(), sdatName.data() + sdatName.size(), number).ec !=
            std::errc())
        return std::nullopt;
    return number;
}

RomReport::RomReport(const SDAT& combined, const std::vector<FoundSdat>& found, bool severalSdats)
    : severalSdats_(severalSdats) {
    // Numbering by position agrees with the names findSdats reads the archives under, as it fills
    // found in number order.
    for (size_t i = 0; i < found.size(); ++i)
        sdats_.push_back({static_cast<uint32_t>(i + 1), found[i].offset, found[i].sequenceCount});
    // Records are numbered within their own SDAT, whose records the merged list holds in one run.
    const auto& entries = combined.infoSection.SEQrecord.entries;
    size_t sdat = 0;
    size_t first = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        // A loop rather than a single step, so that an SDAT without records is passed over. With
        // record counts 3, 0 and 2, entry 3 moves first to 3 and sdat to 2, which makes it record
        // 0 of SDAT 3. This needs found in the order the archives were appended.
        while (sdat < found.size() && i - first >= found[sdat].sequenceRecords)
            first += found[sdat++].sequenceRecords;
        const INFOEntrySEQ& entry = entries[i];
        const uint32_t number = static_cast<uint32_t>(i - first);
        if (entry.sseq == nullptr) {
            ReportDropped empty;
            if (severalSdats_)
                empty.sdatNumber = static_cast<uint32_t>(sdat + 1);
            empty.record = number;
            empty.label = entry.origFilename;
            empty.reason = DropReason::Empty;
            dropped_.push_back(empty);
            continue;
        }
        // When two entries share a key, the first one's number stays.
        records_.try_emplace(sequenceKey(entry, severalSdats_), number);
    }
}

std::optional<uint32_t> RomReport::RecordInRom(const std::string& key) const {
    auto found = records_.find(key);
    if (found == records_.end())
        return std::nullopt;
    return found->second;
}

void RomReport::SetFilters(const FilterList& filters, size_t decidedFrom,
                           const std::string& smapPath, DecidedDrop decided) {
    filters_ = filters;
    // Clamped because ExcludedBy indexes the list from this position downwards.
    decidedFrom_ = std::min(decidedFrom, filters_.size());
    smapPath_ = smapPath;
    decided_ = decided;
}

// An empty result tells BeforeStrip that no filter of the user's can be named, and it then takes
// the reason from decided_. With five filters and decidedFrom_ at 3, entries 4 and 3 are compared
// by key first, then 2, 1 and 0 by pattern.
std::string RomReport::ExcludedBy(const INFOEntrySEQ& entry, const std::string& key) const {
    // The last entry that matches decides; the run's own ones name the sequence by its key.
    for (size_t i = filters_.size(); i-- > decidedFrom_;)
        if (filters_[i].pattern == key)
            return "";
    for (size_t i = decidedFrom_; i-- > 0;) {
        if (!filterMatches(filters_[i], entry.sdatName, entry.sseq->origFilename))
            continue;
        if (!smapPath_.empty())
            return filters_[i].include ? "" : "the SMAP file " + smapPath_ + " (no active line)";
        return filterOptionText(filters_[i]);
    }
    return "";
}

// Exclusion is tested ahead of duplication, so a sequence that is both is listed as excluded.
// Without applyExclusions only duplicates are listed.
void RomReport::BeforeStrip(const SDAT& sdat, const FilterList& filters, bool applyExclusions) {
    const std::vector<uint32_t> keepers = SequenceKeepers(sdat, filters);
    const FilterIndex index(filters);
    const auto& entries = sdat.infoSection.SEQrecord.entries;
    for (size_t i = 0; i < entries.size() && i < keepers.size(); ++i) {
        const INFOEntrySEQ& entry = entries[i];
        if (entry.sseq == nullptr)
            continue;
        std::string key = sequenceKey(entry, severalSdats_);
        ReportDropped dropped;
        dropped.sdatNumber = reportSdatNumber(entry.sdatName, severalSdats_);
        dropped.label = entry.origFilename;
        // A key the constructor did not record falls back to record 0.
        dropped.record = RecordInRom(key).value_or(0);
        if (applyExclusions && index.Apply(entry.sdatName, entry.sseq->origFilename,
                                           FilterUndecided) == FilterExclude) {
            dropped.excludedBy = ExcludedBy(entry, key);
            if (!dropped.excludedBy.empty())
                dropped.reason = DropReason::Excluded;
            else
                dropped.reason = decided_ == DecidedDrop::AnsweredNo ? DropReason::AnsweredNo
                                                                     : DropReason::NotInPreviousSet;
        } else if (keepers[i] != i) {
            // A keeper index other than the sequence's own means that another entry stands in for
            // it.
            dropped.reason = DropReason::Duplicate;
            // The record it duplicates, as its key and its number in the ROM.
            std::string keeper = sequenceKey(entries[keepers[i]], severalSdats_);
            std::optional<uint32_t> number = RecordInRom(keeper);
            dropped.duplicateOf =
                number ? keeper + " (record " + std::to_string(*number) + ")" : keeper;
        } else {
            continue;
        }
        dropped_.push_back(std::move(dropped));
    }
}

void RomReport::Pruned(const SDAT& sdat, const std::vector<PrunedBank>& banks) {
    const auto& entries = sdat.infoSection.BANKrecord.entries;
    for (const PrunedBank& bank : banks) {
        ReportPrunedBank row;
        row.bank = bank.bank;
        // A bank number beyond the list leaves the name empty, and FillIn then keeps the number as
        // it is.
        if (bank.bank < entries.size())
            row.bankName = entries[bank.bank].origFilename;
        row.instruments = bank.instruments;
        pruned_.push_back(std::move(row));
    }
}

void RomReport::FillIn(ReportData& data, const SDAT& written) const {
    data.sdats = sdats_;
    data.dropped.insert(data.dropped.end(), dropped_.begin(), dropped_.end());
    // Empty records were gathered before the excluded and duplicate ones, so the joined list needs
    // ordering by SDAT, then record: (2, 0), (1, 5), (1, 3) becomes (1, 3), (1, 5), (2, 0). Rows
    // without an SDAT number sort as 0, and equal rows keep their order.
    std::stable_sort(data.dropped.begin(), data.dropped.end(),
                     [](const ReportDropped& a, const ReportDropped& b) {
                         return std::pair(a.sdatNumber.value_or(0), a.record) <
                                std::pair(b.sdatNumber.value_or(0), b.record);
                     });
    // The last stripping pass may renumber the banks pruning left; a bank keeps its label.
    const auto& banks = written.infoSection.BANKrecord.entries;
    // Each row is a copy, so pruned_ keeps the old numbers. The first written bank with the same
    // label gives the new one; if none has it, the old number stays.
    for (ReportPrunedBank bank : pruned_) {
        for (size_t b = 0; b < banks.size(); ++b)
            if (!bank.bankName.empty() && banks[b].origFilename == bank.bankName) {
                bank.bank = static_cast<uint32_t>(b);
                break;
            }
        data.prunedBanks.push_back(std::move(bank));
    }
}
