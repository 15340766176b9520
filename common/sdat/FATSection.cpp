// The FAT block: reading and writing of the file records.
#include "sdat/FATSection.h"

#include <stdexcept>

void FATSection::Read(PseudoReadFile& file) {
    if (file.ReadChars() != "FAT ")
        throw std::runtime_error("SDAT FAT Section invalid");
    size = file.Read32();
    count = file.Read32();
    // Every record must be there before the list is allocated.
    if (count != 0)
        file.CheckRange(size_t{count} * kRecordSize);
    records.resize(count);
    for (FATRecord& record : records) {
        record.offset = file.Read32();
        record.size = file.Read32();
        file.Read32();
        file.Read32();
    }
}

void FATSection::Write(PseudoWrite& out) const {
    out.WriteChars(type);
    out.Write32(size);
    out.Write32(count);
    for (const FATRecord& record : records) {
        out.Write32(record.offset);
        out.Write32(record.size);
        out.Write32(0);
        out.Write32(0);
    }
}
