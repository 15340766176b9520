// The INFO block: reading, sizing, offset recomputation and writing of the kept record lists.
#include "sdat/INFOSection.h"

#include <algorithm>
#include <stdexcept>

#include "sdat/BlockSeek.h"
#include "sdat/ListTable.h"

namespace {

// What reading the lists may take: the lists and their present records lie side by side in the
// block, so together they never outgrow it, and the entries kept for them (absent ones included)
// stay within the list memory. Offsets that point many entries at one record would otherwise let a
// small file claim any amount of memory.
class ReadLimits {
  public:
    ReadLimits(const PseudoReadFile& file, uint32_t blockStart, uint32_t blockSize)
        : entries_(file.data.size()) {
        uint64_t end = uint64_t{file.startOffset} + blockStart;
        uint64_t available = end < file.data.size() ? file.data.size() - end : 0;
        blockBytes_ = std::min<uint64_t>(blockSize, available);
    }

    void takeBlockBytes(uint64_t bytes) {
        blockUsed_ += bytes;
        if (blockUsed_ > blockBytes_)
            throw std::runtime_error("SDAT INFO records do not fit in the INFO block");
    }

    void takeEntries(uint64_t count, uint64_t entrySize) {
        if (!entries_.take(count, entrySize))
            throw std::runtime_error("SDAT INFO Section lists too many entries for its size");
    }

  private:
    uint64_t blockBytes_ = 0;
    uint64_t blockUsed_ = 0;
    ListMemory entries_;
};

template <typename Entry>
void readRecord(PseudoReadFile& file, uint32_t blockStart, INFORecord<Entry>& record,
                ReadLimits& limits) {
    record.count = file.read32();
    record.entryOffsets = file.readVector32(record.count);
    limits.takeBlockBytes(4 + uint64_t{4} * record.count);
    size_t present = 0;
    for (uint32_t offset : record.entryOffsets)
        present += offset != 0;
    limits.takeBlockBytes(uint64_t{Entry::kRecordSize} * present);
    limits.takeEntries(record.count, sizeof(Entry));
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
    ReadLimits limits(file, blockStart, size);
    // The type, size, list offsets and reserved bytes before the lists.
    limits.takeBlockBytes(64);
    if (recordOffsets[0] != 0) {
        seekInBlock(file, blockStart, recordOffsets[0]);
        readRecord(file, blockStart, SEQrecord, limits);
    }
    if (recordOffsets[2] != 0) {
        seekInBlock(file, blockStart, recordOffsets[2]);
        readRecord(file, blockStart, BANKrecord, limits);
    }
    if (recordOffsets[3] != 0) {
        seekInBlock(file, blockStart, recordOffsets[3]);
        readRecord(file, blockStart, WAVEARCrecord, limits);
    }
    if (recordOffsets[4] != 0) {
        seekInBlock(file, blockStart, recordOffsets[4]);
        readRecord(file, blockStart, PLAYERrecord, limits);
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
