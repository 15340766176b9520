// Duplicate detection, selection, the verbose report and the gap-free rebuilding of an SDAT.
#include "edit/Strip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "sdat/EntryNames.h"

namespace {

// Compacts an archive in stages that first only read it and then replace its contents. Equal
// records are grouped by hash and full comparison, wave archives before banks and banks before
// sequences, because each later comparison goes through the result of the earlier one. The
// sequences that stay then pull in the banks, wave archives and players they refer to, and
// positions in those sorted lists become the new record numbers. The checks that reject an archive
// run before rebuild moves entries out of it; from then until install the old lists are hollow,
// and offsets are recomputed last.
constexpr uint16_t kNoWaveArc = INFOEntryBANK::kNoWaveArc;
// Marks an old record that gets no new number. References from kept entries do not meet it,
// because chooseSurvivors lists the remapped target of each one before newNumbers runs.
constexpr uint32_t kUnused = UINT32_MAX;

// Keeper record number -> the ascending record numbers that duplicate it; never an empty list.
using DuplicateMap = std::map<uint32_t, std::vector<uint32_t>>;

// Eight bytes at a time: only records of equal hash are compared in full, so the hash needs to
// spread, not to be strong.
uint64_t hashBytes(std::span<const uint8_t> bytes) {
    // Starting from the length keeps inputs that differ only in trailing zero bytes from sharing a
    // starting state.
    uint64_t hash = 14695981039346656037ull ^ bytes.size();
    size_t i = 0;
    // Takes whole words only: for 19 bytes it reads at 0 and 8 and leaves bytes 16 to 18 to the
    // loop below. Inputs shorter than 8 bytes skip it entirely.
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        // The span may start at an unaligned address, so the word is copied rather than read
        // through a cast pointer. The value depends on the machine's byte order, which does no
        // harm while hashes are only compared within one run.
        std::memcpy(&word, bytes.data() + i, 8);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        // Multiplication carries changes only towards the higher bits; this folds them back so the
        // low bits depend on the whole word too.
        hash ^= hash >> 29;
    }
    for (; i < bytes.size(); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The result depends on the order of the calls, so banks that use the same archives in different
// slots normally hash apart, matching the slot-by-slot comparison. Whatever is mixed in must also
// be part of the equality test, or equal records could land in different buckets and be missed.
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
    // Maps a hash to positions in groups, not to record numbers. One bucket can hold several
    // groups when unequal records happen to share a hash.
    std::unordered_map<uint64_t, std::vector<size_t>> buckets;
    std::vector<std::vector<uint32_t>> groups;
    // Going upwards makes the first member of a group its lowest, which is the one that becomes
    // the keeper. If records 0 and 4 are equal and 1 and 3 are equal, the result is {0, 4}, {1,
    // 3}.
    for (uint32_t i = 0; i < count; ++i) {
        if (!present(i))
            continue;
        std::vector<size_t>& bucket = buckets[hash(i)];
        bool placed = false;
        for (size_t group : bucket) {
            // Comparing with the first member is enough, since equality is transitive. An equal
            // test that lacked this property would make the grouping depend on record order.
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
    // Single-member groups can go only after the loop, because the buckets hold positions in
    // groups that an earlier removal would shift.
    std::erase_if(groups, [](const std::vector<uint32_t>& group) { return group.size() < 2; });
    return groups;
}

// The duplicate map of the groups, and for every record the keeper it remaps to (itself when
// it is no duplicate).
struct Duplicates {
    DuplicateMap map;
    std::vector<uint32_t> keeper;

    // For 8 records and the group {2, 5, 7}, map[2] becomes {5, 7}, and keeper holds 2 at
    // positions 2, 5 and 7 and each other record's own number elsewhere. The groups must not
    // overlap, or a later one would overwrite the keepers set by an earlier one.
    Duplicates(size_t count, const std::vector<std::vector<uint32_t>>& groups) : keeper(count) {
        for (uint32_t i = 0; i < count; ++i)
            keeper[i] = i;
        for (const std::vector<uint32_t>& group : groups) {
            // Groups arrive with at least two members, which is what keeps this list from being
            // empty.
            map[group.front()].assign(group.begin() + 1, group.end());
            for (uint32_t member : group)
                keeper[member] = group.front();
        }
    }

    // A number beyond the list comes back unchanged, so a reference to a record that does not
    // exist reaches the presence checks in chooseSurvivors as it was. One step is enough, since a
    // keeper always maps to itself.
    uint32_t Remap(uint32_t number) const {
        return number < keeper.size() ? keeper[number] : number;
    }
    bool IsDuplicate(uint32_t number) const {
        return number < keeper.size() && keeper[number] != number;
    }
};

// Prefers the size the FAT records for the file and falls back to the length of the loaded bytes
// when the file ID has no record there.
uint32_t fatSizeOf(const SDAT& sdat, uint16_t fileID, const FileBytes& fileData) {
    const std::vector<FATRecord>& records = sdat.fatSection.records;
    return fileID < records.size() ? records[fileID].size : static_cast<uint32_t>(fileData.size());
}

// Two files with identical bytes still count as different when their FAT sizes differ. Testing the
// sizes first also avoids many full comparisons.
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
    uint64_t Of(const Entry& entry) {
        auto [found, added] = hashes_.try_emplace(entry.fileData.Identity(), 0);
        // An empty file is hashed again even if its key is already there. That costs next to
        // nothing and keeps its hash independent of whatever was stored under that identity.
        if (added || entry.fileData.empty())
            found->second = hashBytes(entry.fileData);
        // The FAT size is mixed in outside the cache because it belongs to the entry's file ID,
        // not to the shared bytes. sameFile compares the same two things.
        return hashMix(found->second, fatSizeOf(sdat_, entry.fileID, entry.fileData));
    }

  private:
    const SDAT& sdat_;
    std::unordered_map<const void*, uint64_t> hashes_;
};

// The label list may be shorter than the record list; a record without a label yields an empty
// one, which labelPendingEntries can fill in later.
std::string labelAt(const SYMBRecord& names, size_t index) {
    return index < names.entries.size() ? names.entries[index] : std::string();
}

// Ascending, without repeats.
void sortUnique(std::vector<uint32_t>& numbers) {
    // std::unique drops only neighbouring repeats, so the sort has to come first. The ascending
    // order also preserves the records' relative order when they are renumbered.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

// Old record number -> position in the sorted list of used ones.
std::vector<uint32_t> newNumbers(size_t count, const std::vector<uint32_t>& used) {
    // With count 6 and used {2, 5}, position 2 becomes 0, position 5 becomes 1 and the other four
    // stay kUnused. Each used number must be below count, as it serves directly as an index.
    std::vector<uint32_t> numbers(count, kUnused);
    for (uint32_t position = 0; position < used.size(); ++position)
        numbers[used[position]] = position;
    return numbers;
}

// Takes the heading by value and uses it as the line being built. A name is never split: one that
// is too long for the rest of the line moves whole to a new line, even if that leaves the heading
// alone on the first.
void printWrappedList(std::ostream& out, std::string line, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // The test leaves out the space and the comma, so a line may reach 82 characters.
        if (80 < line.size() + name.size()) {
            out << line << "\n";
            line = "   ";
        }
        line += " " + name + ",";
    }
    // Drops the comma after the last name. With no names there is none to drop, and the heading is
    // printed as it is.
    if (!names.empty())
        line.pop_back();
    out << line << "\n";
}

// Reads names through the old record numbers, so it must run while the original entries are still
// in place.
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

    FileObject* Move(FileObject* object, std::vector<std::unique_ptr<FileObject>>& newObjects,
                     size_t newNumber) {
        if (object == nullptr)
            return nullptr;
        auto found = index_.find(object);
        // A link to an object the old list does not own cannot be taken over, so the new entry
        // ends up with no object, as it does for a null link.
        if (found == index_.end())
            return nullptr;
        std::unique_ptr<FileObject>& owner = objects_[found->second];
        // The address has to be noted before the move below empties the owner; an empty owner is
        // what tells the next entry that the object is gone and must be copied.
        if (owner)
            moved_[object] = owner.get();
        newObjects.push_back(owner ? std::move(owner)
                                   : std::make_unique<FileObject>(*moved_.at(object)));
        // This is the entry's new record number, not the object's position in newObjects; the two
        // drift apart once an entry without an object has been passed. A copy also carries the
        // number of the entry that took the original, which is replaced here.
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
    record.Assign(std::move(entries));
}

void setNames(SYMBRecord& record, std::vector<std::string> names) {
    record.entries = std::move(names);
}

// The duplicates of every list: players, wave archives, banks (through the wave-archive map), then
// sequences (through the bank map).
struct AllDuplicates {
    Duplicates players;
    Duplicates waveArcs;
    Duplicates banks;
    Duplicates seqs;
};

// Only the three settings count. Labels are not compared, so players with different names and
// equal settings become one.
Duplicates findPlayerDuplicates(const INFORecord<INFOEntryPLAYER>& players) {
    return Duplicates(players.entries.size(),
                      findEqualGroups(
                          players.entries.size(), [&](uint32_t i) { return players.IsPresent(i); },
                          [&](uint32_t i) {
                              const INFOEntryPLAYER& p = players.entries[i];
                              return hashMix(hashMix(p.maxSequences, p.channelMask), p.heapSize);
                          },
                          [&](uint32_t a, uint32_t b) {
                              const INFOEntryPLAYER& p = players.entries[a];
                              const INFOEntryPLAYER& q = players.entries[b];
                              return p.maxSequences == q.maxSequences &&
                                     p.channelMask == q.channelMask && p.heapSize == q.heapSize;
                          }));
}

Duplicates findWaveArcDuplicates(const SDAT& sdat, FileHashes& fileHash) {
    const auto& waveArcs = sdat.infoSection.WAVEARCrecord;
    return Duplicates(
        waveArcs.entries.size(),
        findEqualGroups(
            waveArcs.entries.size(), [&](uint32_t i) { return waveArcs.IsPresent(i); },
            [&](uint32_t i) { return fileHash.Of(waveArcs.entries[i]); },
            [&](uint32_t a, uint32_t b) {
                return sameFile(sdat, waveArcs.entries[a], waveArcs.entries[b]);
            }));
}

// Banks are equal when their files are and their wave-archive slots name the same archives once
// duplicate archives are remapped.
Duplicates findBankDuplicates(const SDAT& sdat, FileHashes& fileHash,
                              const Duplicates& waveArcDuplicates) {
    const auto& banks = sdat.infoSection.BANKrecord;
    // The empty-slot value is a marker rather than a record number, so it bypasses the remapping
    // and matches only another empty slot.
    auto remappedSlot = [&](uint16_t slot) -> uint32_t {
        return slot == kNoWaveArc ? kNoWaveArc : waveArcDuplicates.Remap(slot);
    };
    return Duplicates(
        banks.entries.size(),
        findEqualGroups(
            banks.entries.size(), [&](uint32_t i) { return banks.IsPresent(i); },
            [&](uint32_t i) {
                uint64_t hash = fileHash.Of(banks.entries[i]);
                // Slots are hashed after remapping, just as they are compared. If archive 5
                // duplicates archive 2, a bank using 5 and one using 2 in the same slot have to
                // reach the same bucket to be compared at all.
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
}

// The present sequences the filters exclude, ascending.
std::vector<uint32_t> findExcludedSequences(const INFORecord<INFOEntrySEQ>& seqs,
                                            const FilterList& filters) {
    std::vector<uint32_t> excluded;
    const FilterIndex filterIndex(filters);
    for (uint32_t i = 0; i < seqs.entries.size(); ++i) {
        if (!seqs.IsPresent(i))
            continue;
        const INFOEntrySEQ& entry = seqs.entries[i];
        // The loaded sequence's own name takes precedence; the entry's name serves when no
        // sequence object is linked.
        const std::string& name = entry.sseq ? entry.sseq->origFilename : entry.origFilename;
        // Only a definite FilterExclude removes a sequence; one the filters leave undecided stays.
        if (filterIndex.Apply(entry.sdatName, name, FilterUndecided) == FilterExclude)
            excluded.push_back(i);
    }
    return excluded;
}

// Excluded sequences take no part in duplicate detection, so each group of equal ones keeps its
// lowest member that is not excluded.
Duplicates findSequenceDuplicates(const SDAT& sdat, FileHashes& fileHash,
                                  const Duplicates& bankDuplicates,
                                  const std::vector<bool>& excludedFlags) {
    const auto& seqs = sdat.infoSection.SEQrecord;
    const size_t seqCount = seqs.entries.size();
    // Equality covers the file and the remapped bank only. Other fields, such as the player, are
    // not compared, and the kept sequence's own values are the ones that survive.
    return Duplicates(
        seqCount, findEqualGroups(
                      seqCount, [&](uint32_t i) { return seqs.IsPresent(i) && !excludedFlags[i]; },
                      [&](uint32_t i) {
                          return hashMix(fileHash.Of(seqs.entries[i]),
                                         bankDuplicates.Remap(seqs.entries[i].bank));
                      },
                      [&](uint32_t a, uint32_t b) {
                          const INFOEntrySEQ& p = seqs.entries[a];
                          const INFOEntrySEQ& q = seqs.entries[b];
                          return sameFile(sdat, p, q) &&
                                 bankDuplicates.Remap(p.bank) == bankDuplicates.Remap(q.bank);
                      }));
}

// The old record numbers that stay, each list ascending.
struct Survivors {
    std::vector<uint32_t> seqs;
    std::vector<uint32_t> banks;
    std::vector<uint32_t> waveArcs;
    std::vector<uint32_t> players;
};

// The sequences that are neither duplicates nor (with applyExclusions) excluded, and the banks,
// wave archives and players they use, each remapped to the keeper of its duplicates.
Survivors chooseSurvivors(const SDAT& sdat, const AllDuplicates& duplicates,
                          const std::vector<bool>& excludedFlags, bool applyExclusions,
                          bool withSdatName) {
    const INFOSection& info = sdat.infoSection;
    const auto& seqs = info.SEQrecord;
    const auto& banks = info.BANKrecord;
    Survivors kept;
    // An excluded sequence is never marked as a duplicate, so with applyExclusions false it stays
    // even when it equals another one.
    for (uint32_t i = 0; i < seqs.entries.size(); ++i)
        if (seqs.IsPresent(i) && !duplicates.seqs.IsDuplicate(i) &&
            !(applyExclusions && excludedFlags[i]))
            kept.seqs.push_back(i);

    for (uint32_t i : kept.seqs) {
        // The keeper is what must be present, since it is the record that will be written. The
        // error message gives the number the sequence itself holds.
        uint32_t bank = duplicates.banks.Remap(seqs.entries[i].bank);
        if (!banks.IsPresent(bank))
            throw std::runtime_error("SSEQ " + seqs.entries[i].FullName(withSdatName) +
                                     " uses bank " + std::to_string(seqs.entries[i].bank) +
                                     ", which the SDAT does not hold");
        kept.banks.push_back(bank);
    }
    sortUnique(kept.banks);

    for (uint32_t bank : kept.banks) {
        for (uint16_t slot : banks.entries[bank].waveArcs) {
            if (slot == kNoWaveArc)
                continue;
            uint32_t waveArc = duplicates.waveArcs.Remap(slot);
            if (!info.WAVEARCrecord.IsPresent(waveArc))
                throw std::runtime_error("SBNK " + banks.entries[bank].FullName(withSdatName) +
                                         " uses wave archive " + std::to_string(slot) +
                                         ", which the SDAT does not hold");
            kept.waveArcs.push_back(waveArc);
        }
    }
    sortUnique(kept.waveArcs);

    for (uint32_t i : kept.seqs) {
        uint32_t player = duplicates.players.Remap(seqs.entries[i].player);
        // A player number beyond the list is passed over rather than rejected; rebuild turns it
        // into player 0.
        if (player < info.PLAYERrecord.entries.size())
            kept.players.push_back(player);
    }
    sortUnique(kept.players);

    const size_t fileCount = kept.seqs.size() + kept.banks.size() + kept.waveArcs.size();
    // File IDs are 16 bits wide, so 65536 files, numbered 0 to 65535, still fit and one more does
    // not. Checking here keeps the narrowing casts in rebuild from wrapping. Players have no files
    // and are not counted.
    if (fileCount > 0x10000)
        throw std::length_error("SDAT holds more files than file IDs can number");
    return kept;
}

void reportStripping(std::ostream& report, const SDAT& sdat, const AllDuplicates& duplicates,
                     const std::vector<uint32_t>& excluded, bool applyExclusions,
                     bool withSdatName) {
    const INFOSection& info = sdat.infoSection;
    if (applyExclusions && !excluded.empty()) {
        report << "The following SSEQ" << (excluded.size() == 1 ? "" : "s")
               << " were excluded by request:\n";
        std::vector<std::string> names;
        for (uint32_t i : excluded)
            names.push_back(info.SEQrecord.entries[i].FullName(withSdatName));
        printWrappedList(report, " ", names);
        report << "\n";
    }
    reportDuplicates(report, "SSEQ", duplicates.seqs.map, info.SEQrecord, withSdatName);
    reportDuplicates(report, "SBNK", duplicates.banks.map, info.BANKrecord, withSdatName);
    reportDuplicates(report, "SWAR", duplicates.waveArcs.map, info.WAVEARCrecord, withSdatName);
    reportDuplicates(report, "PLAYER", duplicates.players.map, info.PLAYERrecord, withSdatName);
}

// Old record number -> new one, for the lists that sequences and banks refer to.
struct Renumbering {
    std::vector<uint32_t> banks;
    std::vector<uint32_t> waveArcs;
    std::vector<uint32_t> players;
};

// Needs only the sizes of the old lists and the survivors. These tables are indexed by keeper
// numbers, so a reference must go through Remap before it is looked up.
Renumbering renumber(const INFOSection& info, const Survivors& kept) {
    return {newNumbers(info.BANKrecord.entries.size(), kept.banks),
            newNumbers(info.WAVEARCrecord.entries.size(), kept.waveArcs),
            newNumbers(info.PLAYERrecord.entries.size(), kept.players)};
}

// One list rebuilt from its survivors: the entries, their labels and their file objects.
template <typename Entry, typename FileObject>
struct RebuiltList {
    std::vector<Entry> entries;
    std::vector<std::string> labels;
    std::vector<std::unique_ptr<FileObject>> objects;
};

// Lets players use RebuiltList although they have no file; their object list stays empty.
struct NoFileObject {};

struct RebuiltArchive {
    RebuiltList<INFOEntrySEQ, SSEQ> seqs;
    RebuiltList<INFOEntryBANK, SBNK> banks;
    RebuiltList<INFOEntryWAVEARC, SWAR> waveArcs;
    RebuiltList<INFOEntryPLAYER, NoFileObject> players;
    uint32_t fileCount = 0;
};

// Each kept entry is used once, so its file bytes move instead of being copied. File IDs run
// through sequences, banks, then wave archives.
RebuiltArchive rebuild(SDAT& sdat, const Survivors& kept, const AllDuplicates& duplicates,
                       const Renumbering& numbers) {
    INFOSection& info = sdat.infoSection;
    const SYMBSection& symb = sdat.symbSection;
    RebuiltArchive rebuilt;
    // One counter runs through the three loops below, so their order fixes the file IDs: with 10
    // sequences and 3 banks, the first wave archive gets ID 13. install must build the FAT in the
    // same order.
    uint32_t& fileID = rebuilt.fileCount;

    ObjectMover<SSEQ> sseqMover(sdat.SSEQs);
    for (uint32_t i : kept.seqs) {
        INFOEntrySEQ entry = std::move(info.SEQrecord.entries[i]);
        entry.fileID = static_cast<uint16_t>(fileID++);
        // Two steps: duplicate to keeper, then keeper to new number. If bank 3 duplicates bank 1
        // and banks 1 and 4 stay, a sequence naming 3 is remapped to 1 and then numbered 0.
        entry.bank = static_cast<uint16_t>(numbers.banks[duplicates.banks.Remap(entry.bank)]);
        uint32_t player = duplicates.players.Remap(entry.player);
        // A player number outside the list has no new number, so the sequence is given player 0.
        entry.player =
            static_cast<uint8_t>(player < numbers.players.size() ? numbers.players[player] : 0);
        entry.sseq = sseqMover.Move(entry.sseq, rebuilt.seqs.objects, rebuilt.seqs.entries.size());
        rebuilt.seqs.labels.push_back(labelAt(symb.SEQrecord, i));
        rebuilt.seqs.entries.push_back(std::move(entry));
    }

    ObjectMover<SBNK> sbnkMover(sdat.SBNKs);
    for (uint32_t i : kept.banks) {
        INFOEntryBANK entry = std::move(info.BANKrecord.entries[i]);
        entry.fileID = static_cast<uint16_t>(fileID++);
        // Empty slots keep their marker, and the others keep their position in the bank; only the
        // archive numbers change.
        for (uint16_t& slot : entry.waveArcs)
            if (slot != kNoWaveArc)
                slot = static_cast<uint16_t>(numbers.waveArcs[duplicates.waveArcs.Remap(slot)]);
        entry.sbnk =
            sbnkMover.Move(entry.sbnk, rebuilt.banks.objects, rebuilt.banks.entries.size());
        rebuilt.banks.labels.push_back(labelAt(symb.BANKrecord, i));
        rebuilt.banks.entries.push_back(std::move(entry));
    }

    ObjectMover<SWAR> swarMover(sdat.SWARs);
    for (uint32_t i : kept.waveArcs) {
        INFOEntryWAVEARC entry = std::move(info.WAVEARCrecord.entries[i]);
        entry.fileID = static_cast<uint16_t>(fileID++);
        entry.swar =
            swarMover.Move(entry.swar, rebuilt.waveArcs.objects, rebuilt.waveArcs.entries.size());
        rebuilt.waveArcs.labels.push_back(labelAt(symb.WAVEARCrecord, i));
        rebuilt.waveArcs.entries.push_back(std::move(entry));
    }

    for (uint32_t i : kept.players) {
        rebuilt.players.entries.push_back(info.PLAYERrecord.entries[i]);
        rebuilt.players.labels.push_back(labelAt(symb.PLAYERrecord, i));
    }
    return rebuilt;
}

// A merged archive labels what it left unlabelled after the entries' new numbers; a sequence
// whose label is its own (not a generated one) is displayed under its new number.
void labelPendingEntries(RebuiltArchive& rebuilt) {
    auto& seqs = rebuilt.seqs;
    for (size_t i = 0; i < seqs.entries.size(); ++i) {
        std::string& label = seqs.labels[i];
        if (label.empty())
            label = generatedFileLabel("SSEQ", seqs.entries[i].fileID);
        if (SSEQ* sseq = seqs.entries[i].sseq) {
            // The sequence's own name follows the label, since findExcludedSequences matches the
            // filters against it on a later run.
            sseq->origFilename = label;
            // A label that begins with SSEQ is treated as generated, and the display name is then
            // left alone.
            if (!label.starts_with("SSEQ"))
                sseq->filename = sequenceDisplayName(static_cast<uint32_t>(i), label);
        }
    }
    for (size_t i = 0; i < rebuilt.banks.entries.size(); ++i)
        if (rebuilt.banks.labels[i].empty())
            rebuilt.banks.labels[i] = generatedFileLabel("SBNK", rebuilt.banks.entries[i].fileID);
    for (size_t i = 0; i < rebuilt.waveArcs.entries.size(); ++i)
        if (rebuilt.waveArcs.labels[i].empty())
            rebuilt.waveArcs.labels[i] =
                generatedFileLabel("SWAR", rebuilt.waveArcs.entries[i].fileID);
    // Players have no file ID, so their generated labels use the position in the new list.
    for (size_t i = 0; i < rebuilt.players.entries.size(); ++i)
        if (rebuilt.players.labels[i].empty())
            rebuilt.players.labels[i] = generatedPlayerLabel(static_cast<uint32_t>(i));
}

// Puts the rebuilt lists in place of the old ones, with a FAT of one record per file.
void install(SDAT& sdat, RebuiltArchive rebuilt) {
    // An archive without a symbol section gets no labels; those collected by rebuild are then
    // discarded.
    if (sdat.symbOffset != 0) {
        SYMBSection& symb = sdat.symbSection;
        setNames(symb.SEQrecord, std::move(rebuilt.seqs.labels));
        setNames(symb.BANKrecord, std::move(rebuilt.banks.labels));
        setNames(symb.WAVEARCrecord, std::move(rebuilt.waveArcs.labels));
        setNames(symb.PLAYERrecord, std::move(rebuilt.players.labels));
    }

    FATSection fat;
    fat.count = rebuilt.fileCount;
    fat.size = 12 + FATSection::kRecordSize * rebuilt.fileCount;
    // Record n has to describe file ID n, so these loops follow the order in which rebuild
    // numbered the files: sequences, banks, wave archives. The sizes come from the actual bytes,
    // and the offsets stay 0 until Strip recomputes them. All this must precede the moves below,
    // which empty the lists.
    for (const INFOEntrySEQ& entry : rebuilt.seqs.entries)
        fat.records.push_back({0, static_cast<uint32_t>(entry.fileData.size())});
    for (const INFOEntryBANK& entry : rebuilt.banks.entries)
        fat.records.push_back({0, static_cast<uint32_t>(entry.fileData.size())});
    for (const INFOEntryWAVEARC& entry : rebuilt.waveArcs.entries)
        fat.records.push_back({0, static_cast<uint32_t>(entry.fileData.size())});

    INFOSection& info = sdat.infoSection;
    setEntries(info.SEQrecord, std::move(rebuilt.seqs.entries));
    setEntries(info.BANKrecord, std::move(rebuilt.banks.entries));
    setEntries(info.WAVEARCrecord, std::move(rebuilt.waveArcs.entries));
    setEntries(info.PLAYERrecord, std::move(rebuilt.players.entries));
    // The old objects are destroyed by these assignments. The entries installed above already
    // point to objects in the new lists.
    sdat.SSEQs = std::move(rebuilt.seqs.objects);
    sdat.SBNKs = std::move(rebuilt.banks.objects);
    sdat.SWARs = std::move(rebuilt.waveArcs.objects);
    sdat.fatSection = std::move(fat);
}

// Turns the list, which the report prints in order, into flags that can be tested by record number
// without searching.
std::vector<bool> excludedFlagsOf(const INFORecord<INFOEntrySEQ>& seqs,
                                  const std::vector<uint32_t>& excluded) {
    std::vector<bool> flags(seqs.entries.size(), false);
    for (uint32_t i : excluded)
        flags[i] = true;
    return flags;
}

// The order is required: banks need the wave-archive result and sequences need the bank result.
// One FileHashes serves all three file lists, so bytes shared between entries are hashed once.
AllDuplicates findDuplicates(const SDAT& sdat, const std::vector<bool>& excludedFlags) {
    FileHashes fileHash(sdat);
    Duplicates players = findPlayerDuplicates(sdat.infoSection.PLAYERrecord);
    Duplicates waveArcs = findWaveArcDuplicates(sdat, fileHash);
    Duplicates banks = findBankDuplicates(sdat, fileHash, waveArcs);
    Duplicates sequences = findSequenceDuplicates(sdat, fileHash, banks, excludedFlags);
    return {std::move(players), std::move(waveArcs), std::move(banks), std::move(sequences)};
}

}  // namespace

// Uses the same exclusion and duplicate steps as Strip, so both agree on the keepers. The result
// is indexed by old record numbers and has to be taken before Strip renumbers them.
std::vector<uint32_t> SequenceKeepers(const SDAT& sdat, const FilterList& filters) {
    const auto& seqs = sdat.infoSection.SEQrecord;
    return findDuplicates(sdat, excludedFlagsOf(seqs, findExcludedSequences(seqs, filters)))
        .seqs.keeper;
}

void Strip(SDAT& sdat, const FilterList& filters, const StripSettings& settings,
           std::ostream& report) {
    const bool applyExclusions = settings.applyExclusions;
    // With more than one source SDAT, the same name can occur in several, so messages then include
    // the SDAT's name.
    const bool withSdatName = sdat.sdatCount > 1;
    const auto& seqs = sdat.infoSection.SEQrecord;

    const std::vector<uint32_t> excluded = findExcludedSequences(seqs, filters);
    const std::vector<bool> excludedFlags = excludedFlagsOf(seqs, excluded);
    const AllDuplicates duplicates = findDuplicates(sdat, excludedFlags);

    const Survivors kept =
        chooseSurvivors(sdat, duplicates, excludedFlags, applyExclusions, withSdatName);
    const Renumbering numbers = renumber(sdat.infoSection, kept);
    // Must come before rebuild, which moves out the entries whose names are printed here.
    if (settings.reportStripping)
        reportStripping(report, sdat, duplicates, excluded, applyExclusions, withSdatName);

    RebuiltArchive rebuilt = rebuild(sdat, kept, duplicates, numbers);
    if (sdat.labelsPending) {
        labelPendingEntries(rebuilt);
        // Cleared so that a later Strip does not generate labels again.
        sdat.labelsPending = false;
    }
    install(sdat, std::move(rebuilt));
    // What comes after stripping reads the new file IDs and FAT records (the smap, the set's
    // names, the next strip's file comparison), not only what writing lays out.
    sdat.FixOffsets();
}
