// The standard header of the console's sound files.
#include "sdat/NDSStdHeader.h"

#include <stdexcept>

void NDSStdHeader::Read(PseudoReadFile& file) {
    type = file.readChars();
    magic = file.read32();
    fileSize = file.read32();
    size = file.read16();
    blocks = file.read16();
}

void NDSStdHeader::Verify(const std::string& typeText) const {
    if (type != typeText.substr(0, 4) || magic != kMagic)
        throw std::runtime_error("NDS Standard Header for " + typeText + " invalid");
}

void NDSStdHeader::Write(PseudoWrite& out) const {
    out.writeChars(type);
    out.write32(magic);
    out.write32(fileSize);
    out.write16(size);
    out.write16(blocks);
}
