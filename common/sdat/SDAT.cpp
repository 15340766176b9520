// The sound archive: reading every block and file, recomputing offsets, writing.
#include "sdat/SDAT.h"

#include <limits>
#include <stdexcept>

#include "sdat/EntryNames.h"

namespace {

uint32_t roundUp4(uint32_t value) {
    return (value + 3u) & ~3u;
}

// A SYMB list shorter than its INFO list is filled up to one name per entry: the names it lacks
// become the generated labels of the present entries and empty texts for absent ones. Returns the
// number of names the block itself gave.
template <typename Entry>
size_t fillUpNames(SYMBRecord& names, const INFORecord<Entry>& record) {
    size_t given = names.entries.size();
    if (given < record.entries.size()) {
        names.entries.resize(record.entries.size());
        names.entryOffsets.resize(record.entries.size(), 0);
        names.count = static_cast<uint32_t>(names.entries.size());
    }
    return given;
}

// Entries that share a file each take a copy of it, and each file object reads its contents
// again, so every entry holds its file twice. Real archives share a few files, so the copies stay
// within a small multiple of the data; many entries pointing at one large file would otherwise
// let a small file claim any amount of memory.
constexpr uint64_t kMaxCopiesOfTheData = 16;

// Adds bytes read for an entry to copiedBytes, the count for all entries so far.
void chargeCopies(const PseudoReadFile& file, uint64_t& copiedBytes, uint64_t bytes) {
    copiedBytes += bytes;
    if (copiedBytes > kMaxCopiesOfTheData * file.data.size())
        throw std::runtime_error("SDAT INFO entries share their files too often");
}

// What a file object holds of the data beyond its entry's copy: its own header says how much it
// reads, whatever the size of its FAT record.
uint64_t bytesHeld(const SSEQ& sequence) {
    return sequence.data.size();
}

uint64_t bytesHeld(const SBNK& bank) {
    uint64_t regions = 0;
    for (const SBNKInstrument& instrument : bank.instruments)
        regions += instrument.ranges.size();
    return 12 * regions;
}

uint64_t bytesHeld(const SWAR& archive) {
    uint64_t bytes = 0;
    for (const auto& [index, wave] : archive.swavs)
        bytes += wave.Size();
    return bytes;
}

// The copy of the entry's file bytes; the reader is left at the file's first byte. copiedBytes
// counts the bytes copied for all entries so far.
std::vector<uint8_t> readFileData(PseudoReadFile& file, const FATSection& fat, uint16_t fileID,
                                  const char* kind, size_t index, const std::string& label,
                                  uint64_t& copiedBytes) {
    if (fileID >= fat.records.size())
        throw std::runtime_error("SDAT INFO " + std::string(kind) + " entry " +
                                 std::to_string(index) + " (" + label + ") uses file ID " +
                                 std::to_string(fileID) + ", but the FAT holds " +
                                 std::to_string(fat.records.size()) + " records");
    const FATRecord& record = fat.records[fileID];
    file.pos = record.offset;
    std::vector<uint8_t> bytes = file.readBytes(record.size);
    chargeCopies(file, copiedBytes, bytes.size());
    file.pos = record.offset;
    return bytes;
}

// Reads the files of one INFO list: entries present in the file get their label, bytes and a
// file object that reads itself.
template <typename Entry, typename FileObject, typename Link, typename Name>
void readFiles(PseudoReadFile& file, const std::string& sdatName, bool failOnMissingFiles,
               const FATSection& fat, INFORecord<Entry>& record, SYMBRecord* names,
               const char* kind, std::vector<std::unique_ptr<FileObject>>& objects, Link link,
               Name displayName, uint64_t& copiedBytes) {
    size_t present = 0;
    for (uint32_t offset : record.entryOffsets)
        present += offset != 0;
    objects.reserve(objects.size() + present);
    size_t givenNames = names ? fillUpNames(*names, record) : 0;
    for (size_t i = 0; i < record.entries.size(); ++i) {
        if (record.entryOffsets[i] == 0)
            continue;
        Entry& entry = record.entries[i];
        bool symbName = i < givenNames;
        std::string label = symbName ? names->entries[i] : generatedFileLabel(kind, entry.fileID);
        if (names && !symbName)
            names->entries[i] = label;
        entry.origFilename = label;
        entry.sdatName = sdatName;
        entry.fileData = readFileData(file, fat, entry.fileID, kind, i, label, copiedBytes);
        objects.push_back(std::make_unique<FileObject>());
        FileObject& object = *objects.back();
        link(entry) = &object;
        displayName(object, static_cast<uint32_t>(i), label, symbName);
        object.entryNumber = static_cast<int32_t>(i);
        object.Read(file, failOnMissingFiles);
        chargeCopies(file, copiedBytes, bytesHeld(object));
    }
}

template <typename Entry, typename FileObject>
void linkObjects(INFORecord<Entry>& record, FileObject* Entry::*member,
                 std::vector<std::unique_ptr<FileObject>>& objects, const char* kind) {
    for (Entry& entry : record.entries)
        entry.*member = nullptr;
    for (const std::unique_ptr<FileObject>& object : objects) {
        if (object->entryNumber < 0 ||
            static_cast<size_t>(object->entryNumber) >= record.entries.size())
            throw std::logic_error(std::string(kind) + " entryNumber " +
                                   std::to_string(object->entryNumber) + " names no INFO entry");
        record.entries[static_cast<size_t>(object->entryNumber)].*member = object.get();
    }
}

}  // namespace

SDAT::SDAT() {
    header.type = "SDAT";
    header.magic = NDSStdHeader::kMagic;
    header.fileSize = 0;
    header.size = kHeaderSize;
    header.blocks = 3;
}

void SDAT::Read(const std::string& name, PseudoReadFile& file, bool failOnMissingFiles) {
    filename = name;
    file.pos = 0;
    header.Read(file);
    header.Verify("SDAT");
    symbOffset = file.read32();
    symbSize = file.read32();
    infoOffset = file.read32();
    infoSize = file.read32();
    fatOffset = file.read32();
    fatSize = file.read32();
    file.pos = 0x30;
    sdatCount = file.read16();
    if (symbOffset != 0) {
        file.pos = symbOffset;
        symbSection.Read(file);
    }
    file.pos = infoOffset;
    infoSection.Read(file);
    file.pos = fatOffset;
    fatSection.Read(file);
    if (infoSection.SEQrecord.entries.empty())
        throw std::logic_error("No SSEQ records found in SDAT");

    bool symb = symbOffset != 0;
    uint64_t copiedBytes = 0;
    readFiles(
        file, filename, failOnMissingFiles, fatSection, infoSection.SEQrecord,
        symb ? &symbSection.SEQrecord : nullptr, "SSEQ", SSEQs,
        [](INFOEntrySEQ& entry) -> SSEQ*& { return entry.sseq; },
        [](SSEQ& sseq, uint32_t index, const std::string& label, bool symbName) {
            sseq.filename = symbName ? sequenceDisplayName(index, label) : label;
            sseq.origFilename = label;
        },
        copiedBytes);
    readFiles(
        file, filename, failOnMissingFiles, fatSection, infoSection.BANKrecord,
        symb ? &symbSection.BANKrecord : nullptr, "SBNK", SBNKs,
        [](INFOEntryBANK& entry) -> SBNK*& { return entry.sbnk; },
        [](SBNK& sbnk, uint32_t, const std::string& label, bool) { sbnk.filename = label; },
        copiedBytes);
    readFiles(
        file, filename, failOnMissingFiles, fatSection, infoSection.WAVEARCrecord,
        symb ? &symbSection.WAVEARCrecord : nullptr, "SWAR", SWARs,
        [](INFOEntryWAVEARC& entry) -> SWAR*& { return entry.swar; },
        [](SWAR& swar, uint32_t, const std::string& label, bool) { swar.filename = label; },
        copiedBytes);

    INFORecord<INFOEntryPLAYER>& players = infoSection.PLAYERrecord;
    SYMBRecord& playerNames = symbSection.PLAYERrecord;
    size_t givenNames = symb ? fillUpNames(playerNames, players) : 0;
    for (size_t i = 0; i < players.entries.size(); ++i) {
        if (players.entryOffsets[i] == 0)
            continue;
        INFOEntryPLAYER& player = players.entries[i];
        if (i < givenNames) {
            player.origFilename = playerNames.entries[i];
        } else {
            player.origFilename = generatedPlayerLabel(static_cast<uint32_t>(i));
            if (symb)
                playerNames.entries[i] = player.origFilename;
        }
        player.sdatName = filename;
    }
}

namespace {

// Entries that put bytes into the FILE block, and so take a FAT record: those linked to a file
// object or holding file bytes. Absent entries have neither.
template <typename Entry, typename FileObject>
void placeFiles(INFORecord<Entry>& record, FileObject* Entry::*member, FATSection& fat,
                uint64_t& position) {
    for (Entry& entry : record.entries) {
        if (entry.*member == nullptr && entry.fileData.empty())
            continue;
        entry.fileID = static_cast<uint16_t>(fat.records.size());
        fat.records.push_back(
            {static_cast<uint32_t>(position), static_cast<uint32_t>(entry.fileData.size())});
        position += entry.fileData.size();
    }
}

template <typename Entry, typename FileObject>
size_t countFiles(const INFORecord<Entry>& record, FileObject* Entry::*member) {
    size_t files = 0;
    for (const Entry& entry : record.entries)
        files += entry.*member != nullptr || !entry.fileData.empty();
    return files;
}

template <typename Entry>
void writeFileData(PseudoWrite& out, const INFORecord<Entry>& record) {
    for (const Entry& entry : record.entries)
        out.writeBytes(entry.fileData);
}

}  // namespace

void SDAT::FixOffsets() {
    infoOffset = kHeaderSize;
    if (symbOffset != 0) {
        // Write puts the SYMB block right after the header, whatever offset it was read from.
        symbOffset = kHeaderSize;
        symbSection.size = symbSection.Size();
        symbSize = symbSection.size;
        symbSection.FixOffsets();
        infoOffset = symbOffset + roundUp4(symbSize);
    }
    infoSection.size = infoSection.Size();
    infoSize = infoSection.size;
    infoSection.FixOffsets();

    size_t files = countFiles(infoSection.SEQrecord, &INFOEntrySEQ::sseq) +
                   countFiles(infoSection.BANKrecord, &INFOEntryBANK::sbnk) +
                   countFiles(infoSection.WAVEARCrecord, &INFOEntryWAVEARC::swar);
    // File IDs are 16 bits wide.
    if (files > 0x10000)
        throw std::length_error("SDAT holds more files than file IDs can number");
    uint64_t fatBlockSize = 12 + uint64_t{FATSection::kRecordSize} * files;
    uint64_t fileBlockStart = uint64_t{infoOffset} + infoSize + fatBlockSize;
    uint64_t position = fileBlockStart + kFileBlockHeaderSize;
    fatSection.records.clear();
    fatSection.records.reserve(files);
    placeFiles(infoSection.SEQrecord, &INFOEntrySEQ::sseq, fatSection, position);
    placeFiles(infoSection.BANKrecord, &INFOEntryBANK::sbnk, fatSection, position);
    placeFiles(infoSection.WAVEARCrecord, &INFOEntryWAVEARC::swar, fatSection, position);
    // Every offset and size of the archive is 32 bits wide.
    if (position > std::numeric_limits<uint32_t>::max())
        throw std::length_error("SDAT too large for 32-bit offsets");

    fatSection.count = static_cast<uint32_t>(files);
    fatSection.size = static_cast<uint32_t>(fatBlockSize);
    fatOffset = infoOffset + infoSize;
    fatSize = fatSection.size;
    fileOffset = static_cast<uint32_t>(fileBlockStart);
    fileSize = static_cast<uint32_t>(position - fileBlockStart);
    header.fileSize = static_cast<uint32_t>(position);
    header.blocks = symbOffset != 0 ? 4 : 3;
}

void SDAT::Write(PseudoWrite& out) const {
    header.Write(out);
    out.write32(symbOffset);
    out.write32(roundUp4(symbSize));
    out.write32(infoOffset);
    out.write32(infoSize);
    out.write32(fatOffset);
    out.write32(fatSize);
    out.write32(fileOffset);
    out.write32(fileSize);
    out.write16(sdatCount);
    for (int i = 0; i < 14; ++i)
        out.write8(0);
    if (symbOffset != 0)
        symbSection.Write(out);
    infoSection.Write(out);
    fatSection.Write(out);
    out.writeChars("FILE");
    out.write32(fileSize);
    out.write32(fatSection.count);
    for (int i = 0; i < 3; ++i)
        out.write32(0);
    writeFileData(out, infoSection.SEQrecord);
    writeFileData(out, infoSection.BANKrecord);
    writeFileData(out, infoSection.WAVEARCrecord);
}

void SDAT::LinkFiles() {
    linkObjects(infoSection.SEQrecord, &INFOEntrySEQ::sseq, SSEQs, "SSEQ");
    linkObjects(infoSection.BANKrecord, &INFOEntryBANK::sbnk, SBNKs, "SBNK");
    linkObjects(infoSection.WAVEARCrecord, &INFOEntryWAVEARC::swar, SWARs, "SWAR");
}
