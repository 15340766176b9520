// The INFO block: reading, sizing, offset recomputation and writing of the kept record lists.
#include "sdat/INFOSection.h"

#include <stdexcept>

#include "sdat/BlockSeek.h"
#include "sdat/ListTable.h"

namespace {

template <typename Entry>
void readRecord(PseudoReadFile& file, uint32_t blockStart, INFORecord<Entry>& record) {
    record.count = file.read32();
    record.entryOffsets = file.readVector32(record.count);
    record.entries.assign(record.count, Entry());
    for (uint32_t i = 0; i < record.count; ++i) {
        if (record.entryOffsets[i] == 0)
            continue;
        seekInBlock(file, blockStart, record.entryOffsets[i]);
        record.entries[i].Read(file);
    }
}

template <typename Entry>
uint64_t recordSize(const INFORecord<Entry>& record) {
    return 4 + (4 + uint64_t{Entry::kRecordSize}) * record.entries.size();
}

template <typename Entry>
void resizeOffsets(INFORecord<Entry>& record) {
    record.count = static_cast<uint32_t>(record.entries.size());
    record.entryOffsets.resize(record.entries.size());
}

template <typename Entry>
void placeEntries(INFORecord<Entry>& record, uint32_t& position) {
    for (uint32_t& offset : record.entryOffsets) {
        offset = position;
        position += Entry::kRecordSize;
    }
}

template <typename Entry>
void writeEntries(PseudoWrite& out, const INFORecord<Entry>& record) {
    for (const Entry& entry : record.entries)
        entry.Write(out);
}

}  // namespace

void INFOSection::Read(PseudoReadFile& file) {
    uint32_t blockStart = file.pos;
    if (file.readChars() != "INFO")
        throw std::runtime_error("SDAT INFO Section invalid");
    size = file.read32();
    file.readArray(recordOffsets);
    if (recordOffsets[0] != 0) {
        seekInBlock(file, blockStart, recordOffsets[0]);
        readRecord(file, blockStart, SEQrecord);
    }
    if (recordOffsets[2] != 0) {
        seekInBlock(file, blockStart, recordOffsets[2]);
        readRecord(file, blockStart, BANKrecord);
    }
    if (recordOffsets[3] != 0) {
        seekInBlock(file, blockStart, recordOffsets[3]);
        readRecord(file, blockStart, WAVEARCrecord);
    }
    if (recordOffsets[4] != 0) {
        seekInBlock(file, blockStart, recordOffsets[4]);
        readRecord(file, blockStart, PLAYERrecord);
    }
}

uint32_t INFOSection::Size() const {
    return listBlockSize(recordSize(SEQrecord) + recordSize(BANKrecord) +
                             recordSize(WAVEARCrecord) + recordSize(PLAYERrecord),
                         "INFO");
}

void INFOSection::FixOffsets() {
    resizeOffsets(SEQrecord);
    resizeOffsets(BANKrecord);
    resizeOffsets(WAVEARCrecord);
    resizeOffsets(PLAYERrecord);
    recordOffsets = canonicalListOffsets(SEQrecord.count, BANKrecord.count, WAVEARCrecord.count,
                                         PLAYERrecord.count);
    uint32_t position = listTableEnd(recordOffsets);
    placeEntries(SEQrecord, position);
    placeEntries(BANKrecord, position);
    placeEntries(WAVEARCrecord, position);
    placeEntries(PLAYERrecord, position);
}

void INFOSection::Write(PseudoWrite& out) const {
    out.writeChars(type);
    out.write32(size);
    writeListTable(out, recordOffsets, {SEQrecord.count, SEQrecord.entryOffsets},
                   {BANKrecord.count, BANKrecord.entryOffsets},
                   {WAVEARCrecord.count, WAVEARCrecord.entryOffsets},
                   {PLAYERrecord.count, PLAYERrecord.entryOffsets});
    writeEntries(out, SEQrecord);
    writeEntries(out, BANKrecord);
    writeEntries(out, WAVEARCrecord);
    writeEntries(out, PLAYERrecord);
}
