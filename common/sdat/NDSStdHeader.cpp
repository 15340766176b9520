// The standard header of the console's sound files.
#include "sdat/NDSStdHeader.h"

#include <stdexcept>

// Moves the 16 header bytes between a file and the struct, field by field in file order; Read
// stores whatever it finds, and only a later Verify judges the type tag and the magic.
void NDSStdHeader::Read(PseudoReadFile& file) {
    type = file.ReadChars();
    magic = file.Read32();
    fileSize = file.Read32();
    size = file.Read16();
    blocks = file.Read16();
}

void NDSStdHeader::Verify(const std::string& typeText) const {
    if (type != typeText.substr(0, 4) || magic != kMagic)
        throw std::runtime_error("NDS Standard Header for " + typeText + " invalid");
}

void NDSStdHeader::Write(PseudoWrite& out) const {
    out.WriteChars(type);
    out.Write32(magic);
    out.Write32(fileSize);
    out.Write16(size);
    out.Write16(blocks);
}
