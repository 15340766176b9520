// Duplicate detection, selection, the verbose report and the gap-free rebuilding of an SDAT.
#include "edit/Strip.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "sdat/EntryNames.h"

namespace {

constexpr uint16_t kNoWaveArc = INFOEntryBANK::kNoWaveArc;
constexpr uint32_t kUnused = UINT32_MAX;

// Keeper record number -> the ascending record numbers that duplicate it; never an empty list.
using DuplicateMap = std::map<uint32_t, std::vector<uint32_t>>;

template <typename Entry>
bool isPresent(const INFORecord<Entry>& record, size_t index) {
    return index < record.entries.size() && index < record.entryOffsets.size() &&
           record.entryOffsets[index] != 0;
}

uint64_t hashBytes(const std::vector<uint8_t>& bytes, uint64_t hash = 14695981039346656037ull) {
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

uint64_t hashMix(uint64_t hash, uint64_t value) {
    return (hash ^ value) * 1099511628211ull + (value >> 7);
}

// Groups the present records into classes of equal ones, equality being an equivalence relation.
// Candidates are bucketed by hash so that only records of equal hash are compared in full; the
// result is what comparing every pair gives: classes ordered by their lowest member, members
// ascending. Only classes of two or more are returned.
template <typename Present, typename Hash, typename Equal>
std::vector<std::vector<uint32_t>> findEqualGroups(size_t count, Present present, Hash hash,
                                                   Equal equal) {
    std::unordered_map<uint64_t, std::vector<size_t>> buckets;
    std::vector<std::vector<uint32_t>> groups;
    for (uint32_t i = 0; i < count; ++i) {
        if (!present(i))
            continue;
        std::vector<size_t>& bucket = buckets[hash(i)];
        bool placed = false;
        for (size_t group : bucket) {
            if (equal(groups[group].front(), i)) {
                groups[group].push_back(i);
                placed = true;
                break;
            }
        }
        if (!placed) {
            bucket.push_back(groups.size());
            groups.push_back({i});
        }
    }
    std::erase_if(groups, [](const std::vector<uint32_t>& group) { return group.size() < 2; });
    return groups;
}

// The duplicate map of the groups, and for every record the keeper it remaps to (itself when
// it is no duplicate).
struct Duplicates {
    DuplicateMap map;
    std::vector<uint32_t> keeper;

    Duplicates(size_t count, const std::vector<std::vector<uint32_t>>& groups) : keeper(count) {
        for (uint32_t i = 0; i < count; ++i)
            keeper[i] = i;
        for (const std::vector<uint32_t>& group : groups) {
            map[group.front()].assign(group.begin() + 1, group.end());
            for (uint32_t member : group)
                keeper[member] = group.front();
        }
    }

    uint32_t remap(uint32_t number) const {
        return number < keeper.size() ? keeper[number] : number;
    }
    bool isDuplicate(uint32_t number) const {
        return number < keeper.size() && keeper[number] != number;
    }
};

uint32_t fatSizeOf(const SDAT& sdat, uint16_t fileID, const std::vector<uint8_t>& fileData) {
    const std::vector<FATRecord>& records = sdat.fatSection.records;
    return fileID < records.size() ? records[fileID].size : static_cast<uint32_t>(fileData.size());
}

template <typename Entry>
bool sameFile(const SDAT& sdat, const Entry& a, const Entry& b) {
    return fatSizeOf(sdat, a.fileID, a.fileData) == fatSizeOf(sdat, b.fileID, b.fileData) &&
           a.fileData == b.fileData;
}

// The hash of each file's bytes, computed once for all the entries that share them: many entries
// on one large file would otherwise hash it again for each.
class FileHashes {
  public:
    explicit FileHashes(const SDAT& sdat) : sdat_(sdat) {}

    template <typename Entry>
    uint64_t of(const Entry& entry) {
        auto [found, added] = hashes_.try_emplace(entry.fileData.data(), 0);
        if (added || entry.fileData.empty())
            found->second = hashBytes(entry.fileData);
        return hashMix(found->second, fatSizeOf(sdat_, entry.fileID, entry.fileData));
    }

  private:
    const SDAT& sdat_;
    std::unordered_map<const uint8_t*, uint64_t> hashes_;
};

std::string labelAt(const SYMBRecord& names, size_t index) {
    return index < names.entries.size() ? names.entries[index] : std::string();
}

// Ascending, without repeats.
void sortUnique(std::vector<uint32_t>& numbers) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

// Old record number -> position in the sorted list of used ones.
std::vector<uint32_t> newNumbers(size_t count, const std::vector<uint32_t>& used) {
    std::vector<uint32_t> numbers(count, kUnused);
    for (uint32_t position = 0; position < used.size(); ++position)
        numbers[used[position]] = position;
    return numbers;
}

void printWrappedList(std::ostream& out, std::string line, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // The test leaves out the space and the comma, so a line may reach 82 characters.
        if (80 < line.size() + name.size()) {
            out << line << "\n";
            line = "   ";
        }
        line += " " + name + ",";
    }
    if (!names.empty())
        line.pop_back();
    out << line << "\n";
}

template <typename Entry>
void reportDuplicates(std::ostream& out, const std::string& kind, const DuplicateMap& map,
                      const INFORecord<Entry>& record, bool withSdatName) {
    if (map.empty())
        return;
    out << "The following " << kind << (map.size() == 1 ? "" : "s")
        << " had duplicates, the duplicates will be removed:\n";
    for (const auto& [keeper, duplicates] : map) {
        std::vector<std::string> names;
        for (uint32_t duplicate : duplicates)
            names.push_back(record.entries[duplicate].FullName(withSdatName));
        printWrappedList(out, "  " + record.entries[keeper].FullName(withSdatName) + ":", names);
    }
    out << "\n";
}

// Moves the file object an old entry links to into a new list, or copies it when another entry
// that shares it has moved it already.
template <typename FileObject>
class ObjectMover {
  public:
    explicit ObjectMover(std::vector<std::unique_ptr<FileObject>>& objects) : objects_(objects) {
        for (size_t i = 0; i < objects.size(); ++i)
            index_[objects[i].get()] = i;
    }

    FileObject* move(FileObject* object, std::vector<std::unique_ptr<FileObject>>& newObjects,
                     size_t newNumber) {
        if (object == nullptr)
            return nullptr;
        auto found = index_.find(object);
        if (found == index_.end())
            return nullptr;
        std::unique_ptr<FileObject>& owner = objects_[found->second];
        if (owner)
            moved_[object] = owner.get();
        newObjects.push_back(owner ? std::move(owner)
                                   : std::make_unique<FileObject>(*moved_.at(object)));
        newObjects.back()->entryNumber = static_cast<int32_t>(newNumber);
        return newObjects.back().get();
    }

  private:
    std::vector<std::unique_ptr<FileObject>>& objects_;
    std::unordered_map<FileObject*, size_t> index_;
    std::unordered_map<FileObject*, FileObject*> moved_;
};

template <typename Entry>
void setEntries(INFORecord<Entry>& record, std::vector<Entry> entries) {
    record.count = static_cast<uint32_t>(entries.size());
    // SDAT::FixOffsets gives every entry its offset.
    record.entryOffsets.assign(entries.size(), 0);
    record.entries = std::move(entries);
}

void setNames(SYMBRecord& record, std::vector<std::string> names) {
    record.count = static_cast<uint32_t>(names.size());
    record.entryOffsets.assign(names.size(), 0);
    record.entries = std::move(names);
}

}  // namespace

void Strip(SDAT& sdat, const FilterList& filters, bool verbose, bool applyExclusions,
           std::ostream& report) {
    INFOSection& info = sdat.infoSection;
    const auto& seqs = info.SEQrecord;
    const auto& banks = info.BANKrecord;
    const auto& waveArcs = info.WAVEARCrecord;
    const auto& players = info.PLAYERrecord;
    const bool withSdatName = sdat.sdatCount > 1;

    // Duplicate detection: players, wave archives, banks (through the wave-archive map), then
    // sequences (through the bank map).
    FileHashes fileHash(sdat);
    Duplicates playerDuplicates(
        players.entries.size(),
        findEqualGroups(
            players.entries.size(), [&](uint32_t i) { return isPresent(players, i); },
            [&](uint32_t i) {
                const INFOEntryPLAYER& p = players.entries[i];
                return hashMix(hashMix(p.maxSequences, p.channelMask), p.heapSize);
            },
            [&](uint32_t a, uint32_t b) {
                const INFOEntryPLAYER& p = players.entries[a];
                const INFOEntryPLAYER& q = players.entries[b];
                return p.maxSequences == q.maxSequences && p.channelMask == q.channelMask &&
                       p.heapSize == q.heapSize;
            }));

    Duplicates waveArcDuplicates(
        waveArcs.entries.size(),
        findEqualGroups(
            waveArcs.entries.size(), [&](uint32_t i) { return isPresent(waveArcs, i); },
            [&](uint32_t i) { return fileHash.of(waveArcs.entries[i]); },
            [&](uint32_t a, uint32_t b) {
                return sameFile(sdat, waveArcs.entries[a], waveArcs.entries[b]);
            }));

    auto remappedSlot = [&](uint16_t slot) -> uint32_t {
        return slot == kNoWaveArc ? kNoWaveArc : waveArcDuplicates.remap(slot);
    };
    Duplicates bankDuplicates(
        banks.entries.size(),
        findEqualGroups(
            banks.entries.size(), [&](uint32_t i) { return isPresent(banks, i); },
            [&](uint32_t i) {
                uint64_t hash = fileHash.of(banks.entries[i]);
                for (uint16_t slot : banks.entries[i].waveArcs)
                    hash = hashMix(hash, remappedSlot(slot));
                return hash;
            },
            [&](uint32_t a, uint32_t b) {
                const INFOEntryBANK& p = banks.entries[a];
                const INFOEntryBANK& q = banks.entries[b];
                if (!sameFile(sdat, p, q))
                    return false;
                for (size_t slot = 0; slot < p.waveArcs.size(); ++slot)
                    if (remappedSlot(p.waveArcs[slot]) != remappedSlot(q.waveArcs[slot]))
                        return false;
                return true;
            }));

    // Sequences the filters exclude are listed as excluded and take no part in duplicate
    // detection; each group of equal ones keeps its lowest member that is not excluded.
    const size_t seqCount = seqs.entries.size();
    std::vector<bool> excludedFlags(seqCount, false);
    std::vector<uint32_t> excluded;
    const FilterIndex filterIndex(filters);
    for (uint32_t i = 0; i < seqCount; ++i) {
        if (!isPresent(seqs, i))
            continue;
        const INFOEntrySEQ& entry = seqs.entries[i];
        const std::string& name = entry.sseq ? entry.sseq->origFilename : entry.origFilename;
        if (filterIndex.Apply(entry.sdatName, name, FilterUndecided) == FilterExclude) {
            excludedFlags[i] = true;
            excluded.push_back(i);
        }
    }
    Duplicates seqDuplicates(
        seqCount, findEqualGroups(
                      seqCount, [&](uint32_t i) { return isPresent(seqs, i) && !excludedFlags[i]; },
                      [&](uint32_t i) {
                          return hashMix(fileHash.of(seqs.entries[i]),
                                         bankDuplicates.remap(seqs.entries[i].bank));
                      },
                      [&](uint32_t a, uint32_t b) {
                          const INFOEntrySEQ& p = seqs.entries[a];
                          const INFOEntrySEQ& q = seqs.entries[b];
                          return sameFile(sdat, p, q) &&
                                 bankDuplicates.remap(p.bank) == bankDuplicates.remap(q.bank);
                      }));

    // Selection.
    std::vector<uint32_t> keptSeqs;
    for (uint32_t i = 0; i < seqCount; ++i)
        if (isPresent(seqs, i) && !seqDuplicates.isDuplicate(i) &&
            !(applyExclusions && excludedFlags[i]))
            keptSeqs.push_back(i);

    std::vector<uint32_t> usedBanks;
    for (uint32_t i : keptSeqs) {
        uint32_t bank = bankDuplicates.remap(seqs.entries[i].bank);
        if (!isPresent(banks, bank))
            throw std::runtime_error("SSEQ " + seqs.entries[i].FullName(withSdatName) +
                                     " uses bank " + std::to_string(seqs.entries[i].bank) +
                                     ", which the SDAT does not hold");
        usedBanks.push_back(bank);
    }
    sortUnique(usedBanks);

    std::vector<uint32_t> usedWaveArcs;
    for (uint32_t bank : usedBanks) {
        for (uint16_t slot : banks.entries[bank].waveArcs) {
            if (slot == kNoWaveArc)
                continue;
            uint32_t waveArc = waveArcDuplicates.remap(slot);
            if (!isPresent(waveArcs, waveArc))
                throw std::runtime_error("SBNK " + banks.entries[bank].FullName(withSdatName) +
                                         " uses wave archive " + std::to_string(slot) +
                                         ", which the SDAT does not hold");
            usedWaveArcs.push_back(waveArc);
        }
    }
    sortUnique(usedWaveArcs);

    std::vector<uint32_t> usedPlayers;
    for (uint32_t i : keptSeqs) {
        uint32_t player = playerDuplicates.remap(seqs.entries[i].player);
        if (player < players.entries.size())
            usedPlayers.push_back(player);
    }
    sortUnique(usedPlayers);

    const size_t fileCount = keptSeqs.size() + usedBanks.size() + usedWaveArcs.size();
    if (fileCount > 0x10000)
        throw std::length_error("SDAT holds more files than file IDs can number");

    std::vector<uint32_t> newBank = newNumbers(banks.entries.size(), usedBanks);
    std::vector<uint32_t> newWaveArc = newNumbers(waveArcs.entries.size(), usedWaveArcs);
    std::vector<uint32_t> newPlayer = newNumbers(players.entries.size(), usedPlayers);

    if (verbose) {
        if (applyExclusions && !excluded.empty()) {
            report << "The following SSEQ" << (excluded.size() == 1 ? "" : "s")
                   << " were excluded by request:\n";
            std::vector<std::string> names;
            for (uint32_t i : excluded)
                names.push_back(seqs.entries[i].FullName(withSdatName));
            printWrappedList(report, " ", names);
            report << "\n";
        }
        reportDuplicates(report, "SSEQ", seqDuplicates.map, seqs, withSdatName);
        reportDuplicates(report, "SBNK", bankDuplicates.map, banks, withSdatName);
        reportDuplicates(report, "SWAR", waveArcDuplicates.map, waveArcs, withSdatName);
        reportDuplicates(report, "PLAYER", playerDuplicates.map, players, withSdatName);
    }

    // Rebuilding. Each kept entry is used once, so its file bytes move instead of being copied.
    const bool hasSymb = sdat.symbOffset != 0;
    SYMBSection& symb = sdat.symbSection;
    uint32_t fileID = 0;

    std::vector<INFOEntrySEQ> newSeqs;
    std::vector<std::string> seqLabels;
    std::vector<std::unique_ptr<SSEQ>> newSSEQs;
    ObjectMover<SSEQ> sseqMover(sdat.SSEQs);
    for (uint32_t i : keptSeqs) {
        INFOEntrySEQ entry = std::move(info.SEQrecord.entries[i]);
        entry.fileID = static_cast<uint16_t>(fileID++);
        entry.bank = static_cast<uint16_t>(newBank[bankDuplicates.remap(entry.bank)]);
        uint32_t player = playerDuplicates.remap(entry.player);
        entry.player = static_cast<uint8_t>(player < newPlayer.size() ? newPlayer[player] : 0);
        entry.sseq = sseqMover.move(entry.sseq, newSSEQs, newSeqs.size());
        seqLabels.push_back(labelAt(symb.SEQrecord, i));
        newSeqs.push_back(std::move(entry));
    }

    std::vector<INFOEntryBANK> newBanks;
    std::vector<std::string> bankLabels;
    std::vector<std::unique_ptr<SBNK>> newSBNKs;
    ObjectMover<SBNK> sbnkMover(sdat.SBNKs);
    for (uint32_t i : usedBanks) {
        INFOEntryBANK entry = std::move(info.BANKrecord.entries[i]);
        entry.fileID = static_cast<uint16_t>(fileID++);
        for (uint16_t& slot : entry.waveArcs)
            if (slot != kNoWaveArc)
                slot = static_cast<uint16_t>(newWaveArc[waveArcDuplicates.remap(slot)]);
        entry.sbnk = sbnkMover.move(entry.sbnk, newSBNKs, newBanks.size());
        bankLabels.push_back(labelAt(symb.BANKrecord, i));
        newBanks.push_back(std::move(entry));
    }

    std::vector<INFOEntryWAVEARC> newWaveArcs;
    std::vector<std::string> waveArcLabels;
    std::vector<std::unique_ptr<SWAR>> newSWARs;
    ObjectMover<SWAR> swarMover(sdat.SWARs);
    for (uint32_t i : usedWaveArcs) {
        INFOEntryWAVEARC entry = std::move(info.WAVEARCrecord.entries[i]);
        entry.fileID = static_cast<uint16_t>(fileID++);
        entry.swar = swarMover.move(entry.swar, newSWARs, newWaveArcs.size());
        waveArcLabels.push_back(labelAt(symb.WAVEARCrecord, i));
        newWaveArcs.push_back(std::move(entry));
    }

    std::vector<INFOEntryPLAYER> newPlayers;
    std::vector<std::string> playerLabels;
    for (uint32_t i : usedPlayers) {
        newPlayers.push_back(players.entries[i]);
        playerLabels.push_back(labelAt(symb.PLAYERrecord, i));
    }

    if (sdat.labelsPending) {
        for (size_t i = 0; i < newSeqs.size(); ++i) {
            std::string& label = seqLabels[i];
            if (label.empty())
                label = generatedFileLabel("SSEQ", newSeqs[i].fileID);
            if (SSEQ* sseq = newSeqs[i].sseq) {
                sseq->origFilename = label;
                if (!label.starts_with("SSEQ"))
                    sseq->filename = sequenceDisplayName(static_cast<uint32_t>(i), label);
            }
        }
        for (size_t i = 0; i < newBanks.size(); ++i)
            if (bankLabels[i].empty())
                bankLabels[i] = generatedFileLabel("SBNK", newBanks[i].fileID);
        for (size_t i = 0; i < newWaveArcs.size(); ++i)
            if (waveArcLabels[i].empty())
                waveArcLabels[i] = generatedFileLabel("SWAR", newWaveArcs[i].fileID);
        for (size_t i = 0; i < newPlayers.size(); ++i)
            if (playerLabels[i].empty())
                playerLabels[i] = generatedPlayerLabel(static_cast<uint32_t>(i));
        sdat.labelsPending = false;
    }

    if (hasSymb) {
        setNames(symb.SEQrecord, std::move(seqLabels));
        setNames(symb.BANKrecord, std::move(bankLabels));
        setNames(symb.WAVEARCrecord, std::move(waveArcLabels));
        setNames(symb.PLAYERrecord, std::move(playerLabels));
    }

    FATSection fat;
    fat.count = fileID;
    fat.size = 12 + FATSection::kRecordSize * fileID;
    for (const INFOEntrySEQ& entry : newSeqs)
        fat.records.push_back({0, static_cast<uint32_t>(entry.fileData.size())});
    for (const INFOEntryBANK& entry : newBanks)
        fat.records.push_back({0, static_cast<uint32_t>(entry.fileData.size())});
    for (const INFOEntryWAVEARC& entry : newWaveArcs)
        fat.records.push_back({0, static_cast<uint32_t>(entry.fileData.size())});

    setEntries(info.SEQrecord, std::move(newSeqs));
    setEntries(info.BANKrecord, std::move(newBanks));
    setEntries(info.WAVEARCrecord, std::move(newWaveArcs));
    setEntries(info.PLAYERrecord, std::move(newPlayers));
    sdat.SSEQs = std::move(newSSEQs);
    sdat.SBNKs = std::move(newSBNKs);
    sdat.SWARs = std::move(newSWARs);
    sdat.fatSection = std::move(fat);

    sdat.FixOffsets();
}
