// The SYMB block: reading, sizing, offset recomputation and writing of the kept name lists.
#include "sdat/SYMBSection.h"

#include <stdexcept>

#include "sdat/BlockSeek.h"
#include "sdat/ListTable.h"

namespace {

// nameBytes counts the name bytes read so far. Names of a sound block lie side by side, so together
// they never outgrow the data; offsets that point many entries at one long text would otherwise
// let a small file claim any amount of memory.
void readRecord(PseudoReadFile& file, uint32_t blockStart, SYMBRecord& record, uint64_t& nameBytes,
                ListMemory& memory) {
    record.count = file.read32();
    record.entryOffsets = file.readVector32(record.count);
    if (!memory.take(record.count, sizeof(std::string)))
        throw std::runtime_error("SDAT SYMB Section lists too many names for its size");
    record.entries.assign(record.count, std::string());
    for (uint32_t i = 0; i < record.count; ++i) {
        if (record.entryOffsets[i] == 0)
            continue;
        seekInBlock(file, blockStart, record.entryOffsets[i]);
        record.entries[i] = file.readText();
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
    if (file.readChars() != "SYMB")
        throw std::runtime_error("SDAT SYMB Section invalid");
    size = file.read32();
    file.readArray(recordOffsets);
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

void SYMBSection::FixOffsets() {
    SYMBRecord* lists[4] = {&SEQrecord, &BANKrecord, &WAVEARCrecord, &PLAYERrecord};
    for (SYMBRecord* record : lists) {
        record->count = static_cast<uint32_t>(record->entries.size());
        record->entryOffsets.resize(record->entries.size());
    }
    recordOffsets = canonicalListOffsets(SEQrecord.count, BANKrecord.count, WAVEARCrecord.count,
                                         PLAYERrecord.count);
    uint32_t position = listTableEnd(recordOffsets);
    for (SYMBRecord* record : lists) {
        for (size_t i = 0; i < record->entries.size(); ++i) {
            record->entryOffsets[i] = position;
            position += static_cast<uint32_t>(record->entries[i].size() + 1);
        }
    }
}

void SYMBSection::Write(PseudoWrite& out) const {
    out.writeChars(type);
    out.write32(size);
    writeListTable(out, recordOffsets, {SEQrecord.count, SEQrecord.entryOffsets},
                   {BANKrecord.count, BANKrecord.entryOffsets},
                   {WAVEARCrecord.count, WAVEARCrecord.entryOffsets},
                   {PLAYERrecord.count, PLAYERrecord.entryOffsets});
    for (const SYMBRecord* record : {&SEQrecord, &BANKrecord, &WAVEARCrecord, &PLAYERrecord})
        for (const std::string& name : record->entries)
            out.writeText(name);
    for (uint32_t padded = size; padded % 4 != 0; ++padded)
        out.write8(0);
}
