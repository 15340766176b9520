// The four INFO record kinds: field-by-field reading and writing.
#include "sdat/INFOEntry.h"

// Moves INFO records between the archive and their entries. Each Read takes the fields in file
// order from the reader's current position, and the matching Write must use the same order and
// widths, reserved fields included. Neither touches the entry's file bytes, names or link.
std::string INFOEntry::FullName(bool withSdatName) const {
    return withSdatName ? sdatName + "/" + origFilename : origFilename;
}

void INFOEntrySEQ::Read(PseudoReadFile& file) {
    fileID = file.Read16();
    reserved1 = file.Read16();
    bank = file.Read16();
    volume = file.Read8();
    channelPriority = file.Read8();
    playerPriority = file.Read8();
    player = file.Read8();
    file.ReadArray(reserved2);
}

// The widths must add up to kRecordSize, 2+2+2+1+1+1+1+2 = 12, because INFOSection works out
// record offsets from that constant.
void INFOEntrySEQ::Write(PseudoWrite& out) const {
    out.Write16(fileID);
    out.Write16(reserved1);
    out.Write16(bank);
    out.Write8(volume);
    out.Write8(channelPriority);
    out.Write8(playerPriority);
    out.Write8(player);
    out.WriteArray(reserved2);
}

void INFOEntryBANK::Read(PseudoReadFile& file) {
    fileID = file.Read16();
    reserved1 = file.Read16();
    // Slots holding kNoWaveArc are kept as read, so each index keeps its slot.
    file.ReadArray(waveArcs);
}

void INFOEntryBANK::Write(PseudoWrite& out) const {
    out.Write16(fileID);
    out.Write16(reserved1);
    out.WriteArray(waveArcs);
}

void INFOEntryWAVEARC::Read(PseudoReadFile& file) {
    fileID = file.Read16();
    reserved1 = file.Read16();
}

void INFOEntryWAVEARC::Write(PseudoWrite& out) const {
    out.Write16(fileID);
    out.Write16(reserved1);
}

void INFOEntryPLAYER::Read(PseudoReadFile& file) {
    maxSequences = file.Read16();
    channelMask = file.Read16();
    heapSize = file.Read32();
}

void INFOEntryPLAYER::Write(PseudoWrite& out) const {
    out.Write16(maxSequences);
    out.Write16(channelMask);
    out.Write32(heapSize);
}
