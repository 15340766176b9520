// The SYMB block: reading, sizing, offset recomputation and writing of the kept name lists.
#include "sdat/SYMBSection.h"

#include <stdexcept>

#include "sdat/BlockSeek.h"

namespace {

// nameBytes counts the name bytes read so far. Names of a sound block lie side by side, so together
// they never outgrow the data; offsets that point many entries at one long text would otherwise
// let a small file claim any amount of memory.
void readRecord(PseudoReadFile& file, uint32_t blockStart, SYMBRecord& record,
                uint64_t& nameBytes) {
    record.count = file.read32();
    record.entryOffsets = file.readVector32(record.count);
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

void writeList(PseudoWrite& out, const SYMBRecord& record) {
    out.write32(record.count);
    for (uint32_t offset : record.entryOffsets)
        out.write32(offset);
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
    for (int list = 0; list < 8; ++list) {
        if (kept[list] == nullptr || recordOffsets[list] == 0)
            continue;
        seekInBlock(file, blockStart, recordOffsets[list]);
        readRecord(file, blockStart, *kept[list], nameBytes);
    }
}

uint32_t SYMBSection::Size() const {
    uint64_t total = 80 + recordSize(SEQrecord) + recordSize(BANKrecord) +
                     recordSize(WAVEARCrecord) + recordSize(PLAYERrecord);
    if (total > 0xFFFFFFFFu)
        throw std::length_error("SDAT SYMB Section too large");
    return static_cast<uint32_t>(total);
}

void SYMBSection::FixOffsets() {
    SYMBRecord* lists[4] = {&SEQrecord, &BANKrecord, &WAVEARCrecord, &PLAYERrecord};
    for (SYMBRecord* record : lists) {
        record->count = static_cast<uint32_t>(record->entries.size());
        record->entryOffsets.resize(record->entries.size());
    }
    recordOffsets[0] = 64;
    recordOffsets[1] = 68 + 4 * SEQrecord.count;
    recordOffsets[2] = 72 + 4 * SEQrecord.count;
    recordOffsets[3] = recordOffsets[2] + 4 + 4 * BANKrecord.count;
    recordOffsets[4] = recordOffsets[3] + 4 + 4 * WAVEARCrecord.count;
    recordOffsets[5] = recordOffsets[4] + 4 + 4 * PLAYERrecord.count;
    recordOffsets[6] = recordOffsets[5] + 4;
    recordOffsets[7] = recordOffsets[6] + 4;
    uint32_t position = recordOffsets[7] + 4;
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
    out.writeArray(recordOffsets);
    for (int i = 0; i < 6; ++i)
        out.write32(0);
    writeList(out, SEQrecord);
    out.write32(0);
    writeList(out, BANKrecord);
    writeList(out, WAVEARCrecord);
    writeList(out, PLAYERrecord);
    for (int i = 0; i < 3; ++i)
        out.write32(0);
    for (const SYMBRecord* record : {&SEQrecord, &BANKrecord, &WAVEARCrecord, &PLAYERrecord})
        for (const std::string& name : record->entries)
            out.writeText(name);
    for (uint32_t padded = size; padded % 4 != 0; ++padded)
        out.write8(0);
}
