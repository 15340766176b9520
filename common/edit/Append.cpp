// Merging of one SDAT's records, labels, files and FAT into another.
#include "edit/Append.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The other archive's labels land at the positions its records take, after every record of this
// one (absent records included); labels the other side lacks are empty.
void appendNames(SYMBRecord& names, size_t ownCount, const SYMBRecord* otherNames,
                 size_t otherCount) {
    // This pads or cuts the own labels to one per record. With 3 records and 2 labels the third
    // becomes empty, and the other archive's first label lands at position 3.
    names.entries.resize(ownCount);
    for (size_t i = 0; i < otherCount; ++i)
        names.entries.push_back(
            otherNames && i < otherNames->entries.size() ? otherNames->entries[i] : std::string());
}

// Appends each record of the other list (absent records stay absent), adjusted by
// renumber. Copying, each file object joins once however many records link to it, and the copies'
// links follow; moving, the objects change owner and the links stay as they are.
template <typename OtherRecord, typename OtherObjects, typename Entry, typename FileObject,
          typename Renumber>
void appendRecords(INFORecord<Entry>& record, OtherRecord& other, FileObject* Entry::*link,
                   std::vector<std::unique_ptr<FileObject>>& objects, OtherObjects& otherObjects,
                   Renumber renumber) {
    // Constness selects the mode: a const SDAT yields const records here and is copied, a
    // non-const one is moved from.
    constexpr bool moving = !std::is_const_v<OtherRecord>;
    // Taken before anything is added, as it is the offset of the other archive's record numbers in
    // the merged list.
    const size_t start = record.entries.size();
    record.entries.reserve(start + other.entries.size());
    std::unordered_map<const FileObject*, FileObject*> copies;
    for (size_t i = 0; i < other.entries.size(); ++i) {
        if constexpr (moving)
            record.Add(std::move(other.entries[i]), other.IsPresent(i));
        else
            record.Add(other.entries[i], other.IsPresent(i));
        Entry& entry = record.entries.back();
        renumber(entry);
        if constexpr (!moving) {
            if (const FileObject* object = entry.*link) {
                // A lookup of an unknown object inserts null, which marks the first record linking
                // to it. If start is 5 and the other records 0 and 2 share a file, one copy is
                // made, with entry number 5, and both records link to it.
                FileObject*& copy = copies[object];
                if (copy == nullptr) {
                    objects.push_back(std::make_unique<FileObject>(*object));
                    copy = objects.back().get();
                    copy->entryNumber = static_cast<int32_t>(start + i);
                }
                // Without this the entry would still point at an object owned by the other
                // archive.
                entry.*link = copy;
            }
        }
    }
    if constexpr (moving) {
        for (std::unique_ptr<FileObject>& object : otherObjects) {
            // The objects keep their addresses when the owning pointers move, so only the number
            // needs shifting: with start 5, entry 2 becomes 7.
            object->entryNumber = static_cast<int32_t>(start + object->entryNumber);
            objects.push_back(std::move(object));
        }
        // The moved pointers are null by now, so the list is emptied rather than left full of
        // them.
        otherObjects.clear();
    }
}

// Other is SDAT when the other archive's records and objects move, const SDAT when they are
// copied.
template <typename Other>
SDAT& appendArchive(SDAT& sdat, Other& other) {
    // Appending an archive to itself would grow the lists while they are being read, so it is left
    // unchanged.
    if (&sdat == &other)
        return sdat;
    INFOSection& info = sdat.infoSection;
    auto& otherInfo = other.infoSection;
    // These sizes are the offsets for renumbering and must be read before the calls below enlarge
    // the lists.
    const size_t seqCount = info.SEQrecord.entries.size();
    const size_t bankCount = info.BANKrecord.entries.size();
    const size_t waveArcCount = info.WAVEARCrecord.entries.size();
    const size_t playerCount = info.PLAYERrecord.entries.size();
    const size_t fileCount = sdat.fatSection.records.size();

    // A non-zero offset stands for the presence of labels. If only one side has them, the other
    // side's records receive empty ones, so positions still agree with the record lists.
    if (sdat.symbOffset != 0 || other.symbOffset != 0) {
        const SYMBSection* otherSymb = other.symbOffset != 0 ? &other.symbSection : nullptr;
        SYMBSection& symb = sdat.symbSection;
        appendNames(symb.SEQrecord, seqCount, otherSymb ? &otherSymb->SEQrecord : nullptr,
                    otherInfo.SEQrecord.entries.size());
        appendNames(symb.BANKrecord, bankCount, otherSymb ? &otherSymb->BANKrecord : nullptr,
                    otherInfo.BANKrecord.entries.size());
        appendNames(symb.WAVEARCrecord, waveArcCount,
                    otherSymb ? &otherSymb->WAVEARCrecord : nullptr,
                    otherInfo.WAVEARCrecord.entries.size());
        appendNames(symb.PLAYERrecord, playerCount, otherSymb ? &otherSymb->PLAYERrecord : nullptr,
                    otherInfo.PLAYERrecord.entries.size());
        sdat.labelsPending = true;
        sdat.symbOffset = SDAT::kHeaderSize;
    }

    appendRecords(info.SEQrecord, otherInfo.SEQrecord, &INFOEntrySEQ::sseq, sdat.SSEQs, other.SSEQs,
                  [&](INFOEntrySEQ& entry) {
                      // The other archive's FAT records are appended in their own order, so its
                      // file 4 becomes file 14 when this archive already has 10. Bank and player
                      // shift in the same way by their own counts.
                      entry.fileID = static_cast<uint16_t>(entry.fileID + fileCount);
                      entry.bank = static_cast<uint16_t>(entry.bank + bankCount);
                      entry.player = static_cast<uint8_t>(entry.player + playerCount);
                  });
    appendRecords(info.BANKrecord, otherInfo.BANKrecord, &INFOEntryBANK::sbnk, sdat.SBNKs,
                  other.SBNKs, [&](INFOEntryBANK& entry) {
                      entry.fileID = static_cast<uint16_t>(entry.fileID + fileCount);
                      // The marker for an unused slot has to stay as it is; adding the offset
                      // would turn it into a wave archive number.
                      for (uint16_t& slot : entry.waveArcs)
                          if (slot != INFOEntryBANK::kNoWaveArc)
                              slot = static_cast<uint16_t>(slot + waveArcCount);
                  });
    appendRecords(info.WAVEARCrecord, otherInfo.WAVEARCrecord, &INFOEntryWAVEARC::swar, sdat.SWARs,
                  other.SWARs, [&](INFOEntryWAVEARC& entry) {
                      entry.fileID = static_cast<uint16_t>(entry.fileID + fileCount);
                  });

    INFORecord<INFOEntryPLAYER>& players = info.PLAYERrecord;
    // Players link to no file object and refer to no other record here, so they are added
    // unchanged, and copied in both modes.
    for (size_t i = 0; i < otherInfo.PLAYERrecord.entries.size(); ++i)
        players.Add(otherInfo.PLAYERrecord.entries[i], otherInfo.PLAYERrecord.IsPresent(i));

    sdat.fatSection.records.insert(sdat.fatSection.records.end(), other.fatSection.records.begin(),
                                   other.fatSection.records.end());
    // The stored count has to follow the vector's size after each merge.
    sdat.fatSection.count = static_cast<uint32_t>(sdat.fatSection.records.size());
    ++sdat.sdatCount;
    return sdat;
}

}  // namespace

SDAT& Append(SDAT& sdat, const SDAT& other) {
    return appendArchive(sdat, other);
}

SDAT& Append(SDAT& sdat, SDAT&& other) {
    // A named rvalue reference is an lvalue, so Other is deduced as plain SDAT and the moving
    // branch is taken. Afterwards the other archive's file object lists are empty.
    return appendArchive(sdat, other);
}
