// The INFO block: reading, sizing and writing of the kept record lists.
#include "sdat/INFOSection.h"

#include <algorithm>
#include <array>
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

    void TakeBlockBytes(uint64_t bytes) {
        blockUsed_ += bytes;
        if (blockUsed_ > blockBytes_)
            throw std::runtime_error("SDAT INFO records do not fit in the INFO block");
    }

    void TakeEntries(uint64_t count, uint64_t entrySize) {
        if (!entries_.Take(count, entrySize))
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
    const uint32_t count = file.Read32();
    // From the start of the block; 0 marks an absent entry.
    const std::vector<uint32_t> entryOffsets = file.ReadVector32(count);
    limits.TakeBlockBytes(4 + uint64_t{4} * count);
    size_t present = 0;
    for (uint32_t offset : entryOffsets)
        present += offset != 0;
    limits.TakeBlockBytes(uint64_t{Entry::kRecordSize} * present);
    limits.TakeEntries(count, sizeof(Entry));
    record.entries.assign(count, Entry());
    record.present.assign(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        if (entryOffsets[i] == 0)
            continue;
        record.present[i] = true;
        seekInBlock(file, blockStart, entryOffsets[i]);
        record.entries[i].Read(file);
    }
}

template <typename Entry>
uint64_t recordSize(const INFORecord<Entry>& record) {
    return 4 + (4 + uint64_t{Entry::kRecordSize}) * record.entries.size();
}

template <typename Entry>
uint32_t countOf(const INFORecord<Entry>& record) {
    return static_cast<uint32_t>(record.entries.size());
}

template <typename Entry>
void writeEntries(PseudoWrite& out, const INFORecord<Entry>& record) {
    for (const Entry& entry : record.entries)
        entry.Write(out);
}

}  // namespace

void INFOSection::Read(PseudoReadFile& file) {
    uint32_t blockStart = file.pos;
    if (file.ReadChars() != "INFO")
        throw std::runtime_error("SDAT INFO Section invalid");
    size = file.Read32();
    std::array<uint32_t, 8> recordOffsets{};
    file.ReadArray(recordOffsets);
    ReadLimits limits(file, blockStart, size);
    // The type, size, list offsets and reserved bytes before the lists.
    limits.TakeBlockBytes(64);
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

void INFOSection::Write(PseudoWrite& out) const {
    out.WriteChars(type);
    out.Write32(Size());
    // Every entry, absent ones included, takes a record of its list's size.
    constexpr std::array<uint32_t, 4> kRecordSizes{
        INFOEntrySEQ::kRecordSize, INFOEntryBANK::kRecordSize, INFOEntryWAVEARC::kRecordSize,
        INFOEntryPLAYER::kRecordSize};
    writeListTable(
        out,
        {countOf(SEQrecord), countOf(BANKrecord), countOf(WAVEARCrecord), countOf(PLAYERrecord)},
        [&](size_t list, uint32_t) { return kRecordSizes[list]; });
    writeEntries(out, SEQrecord);
    writeEntries(out, BANKrecord);
    writeEntries(out, WAVEARCrecord);
    writeEntries(out, PLAYERrecord);
}
