// The four INFO record kinds: field-by-field reading and writing.
#include "sdat/INFOEntry.h"

std::string INFOEntry::FullName(bool withSdatName) const {
    return withSdatName ? sdatName + "/" + origFilename : origFilename;
}

void INFOEntrySEQ::Read(PseudoReadFile& file) {
    fileID = file.read16();
    reserved1 = file.read16();
    bank = file.read16();
    volume = file.read8();
    channelPriority = file.read8();
    playerPriority = file.read8();
    player = file.read8();
    file.readArray(reserved2);
}

void INFOEntrySEQ::Write(PseudoWrite& out) const {
    out.write16(fileID);
    out.write16(reserved1);
    out.write16(bank);
    out.write8(volume);
    out.write8(channelPriority);
    out.write8(playerPriority);
    out.write8(player);
    out.writeArray(reserved2);
}

void INFOEntryBANK::Read(PseudoReadFile& file) {
    fileID = file.read16();
    reserved1 = file.read16();
    file.readArray(waveArcs);
}

void INFOEntryBANK::Write(PseudoWrite& out) const {
    out.write16(fileID);
    out.write16(reserved1);
    out.writeArray(waveArcs);
}

void INFOEntryWAVEARC::Read(PseudoReadFile& file) {
    fileID = file.read16();
    reserved1 = file.read16();
}

void INFOEntryWAVEARC::Write(PseudoWrite& out) const {
    out.write16(fileID);
    out.write16(reserved1);
}

void INFOEntryPLAYER::Read(PseudoReadFile& file) {
    maxSequences = file.read16();
    channelMask = file.read16();
    heapSize = file.read32();
}

void INFOEntryPLAYER::Write(PseudoWrite& out) const {
    out.write16(maxSequences);
    out.write16(channelMask);
    out.write32(heapSize);
}
