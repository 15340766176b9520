// The FAT block: reading and writing of the file records.
#include "sdat/FATSection.h"

#include <stdexcept>

void FATSection::Read(PseudoReadFile& file) {
    if (file.readChars() != "FAT ")
        throw std::runtime_error("SDAT FAT Section invalid");
    size = file.read32();
    count = file.read32();
    // Every record must be there before the list is allocated.
    if (count != 0)
        file.checkRange(size_t{count} * kRecordSize);
    records.resize(count);
    for (FATRecord& record : records) {
        record.offset = file.read32();
        record.size = file.read32();
        file.read32();
        file.read32();
    }
}

void FATSection::Write(PseudoWrite& out) const {
    out.writeChars(type);
    out.write32(size);
    out.write32(count);
    for (const FATRecord& record : records) {
        out.write32(record.offset);
        out.write32(record.size);
        out.write32(0);
        out.write32(0);
    }
}
