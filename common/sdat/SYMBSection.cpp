// The SYMB block: reading, sizing and writing of the kept name lists.
#include "sdat/SYMBSection.h"

#include <array>
#include <stdexcept>

#include "sdat/BlockSeek.h"
#include "sdat/ListTable.h"

namespace {

// nameBytes counts the name bytes read so far. Names of a sound block lie side by side, so together
// they never outgrow the data; offsets that point many entries at one long text would otherwise
// let a small file claim any amount of memory.
void readRecord(PseudoReadFile& file, uint32_t blockStart, SYMBRecord& record, uint64_t& nameBytes,
                ListMemory& memory) {
    const uint32_t count = file.Read32();
    // From the start of the block; 0 marks an entry without a name.
    const std::vector<uint32_t> entryOffsets = file.ReadVector32(count);
    if (!memory.Take(count, sizeof(std::string)))
        throw std::runtime_error("SDAT SYMB Section lists too many names for its size");
    record.entries.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        if (entryOffsets[i] == 0)
            continue;
        seekInBlock(file, blockStart, entryOffsets[i]);
        record.entries[i] = file.ReadText();
        nameBytes += record.entries[i].size() + 1;
        if (nameBytes > file.data.size())
            throw std::runtime_error("SDAT SYMB Section invalid");
    }
}

uint64_t recordSize(const SYMBRecord& record) {
    uint64_t size = 4 + 4 * uint64_t{record.entries.size()};
    for (const std::string& name : record.entries)
        size += name.size() + 1;
    return size;
}

}  // namespace

void SYMBSection::Read(PseudoReadFile& file) {
    uint32_t blockStart = file.pos;
    if (file.ReadChars() != "SYMB")
        throw std::runtime_error("SDAT SYMB Section invalid");
    size = file.Read32();
    std::array<uint32_t, 8> recordOffsets{};
    file.ReadArray(recordOffsets);
    SYMBRecord* kept[8] = {&SEQrecord,    nullptr, &BANKrecord, &WAVEARCrecord,
                           &PLAYERrecord, nullptr, nullptr,     nullptr};
    uint64_t nameBytes = 0;
    ListMemory memory(file.data.size());
    for (int list = 0; list < 8; ++list) {
        if (kept[list] == nullptr || recordOffsets[list] == 0)
            continue;
        seekInBlock(file, blockStart, recordOffsets[list]);
        readRecord(file, blockStart, *kept[list], nameBytes, memory);
    }
}

uint32_t SYMBSection::Size() const {
    return listBlockSize(recordSize(SEQrecord) + recordSize(BANKrecord) +
                             recordSize(WAVEARCrecord) + recordSize(PLAYERrecord),
                         "SYMB");
}

void SYMBSection::Write(PseudoWrite& out) const {
    const uint32_t blockSize = Size();
    out.WriteChars(type);
    out.Write32(blockSize);
    const std::array<const SYMBRecord*, 4> lists{&SEQrecord, &BANKrecord, &WAVEARCrecord,
                                                 &PLAYERrecord};
    KeptCounts counts{};
    for (size_t list = 0; list < lists.size(); ++list)
        counts[list] = static_cast<uint32_t>(lists[list]->entries.size());
    writeListTable(out, counts, [&](size_t list, uint32_t i) {
        return static_cast<uint32_t>(lists[list]->entries[i].size() + 1);
    });
    for (const SYMBRecord* record : lists)
        for (const std::string& name : record->entries)
            out.WriteText(name);
    for (uint32_t padded = blockSize; padded % 4 != 0; ++padded)
        out.Write8(0);
}
