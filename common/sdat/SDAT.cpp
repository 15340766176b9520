// The sound archive: reading every block and file, laying it out, writing.
#include "sdat/SDAT.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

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
    }
    return given;
}

// What reading the contained files may hold: the bytes of each file once, however many entries
// name it, and what the file objects keep beyond them. Real archives stay near twice their size;
// FAT records that overlap, or many sequence entries on one file (each keeps its own SSEQ), would
// otherwise let a small file claim any amount of memory.
class FileBudget {
  public:
    static constexpr uint64_t kBytesPerDataByte = 4;

    explicit FileBudget(const PseudoReadFile& file)
        : limit_(kBytesPerDataByte * file.data.size()) {}

    void Take(uint64_t bytes) {
        held_ += bytes;
        if (held_ > limit_)
            throw std::runtime_error("SDAT INFO entries share their files too often");
    }

  private:
    uint64_t limit_;
    uint64_t held_ = 0;
};

// What a file object holds beyond its entry's bytes: what it parsed out of them.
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

// The bytes of each FAT record, a run of the archive's own buffer rather than a copy, shared by
// every entry that names the record.
class SharedFiles {
  public:
    SharedFiles(PseudoReadFile& file, const FATSection& fat, FileBudget& budget)
        : file_(file), fat_(fat), budget_(budget), bytes_(fat.records.size()) {}

    const FileBytes& BytesOf(uint16_t fileID, const char* kind, size_t index,
                             const std::string& label) {
        if (fileID >= fat_.records.size())
            throw std::runtime_error("SDAT INFO " + std::string(kind) + " entry " +
                                     std::to_string(index) + " (" + label + ") uses file ID " +
                                     std::to_string(fileID) + ", but the FAT holds " +
                                     std::to_string(fat_.records.size()) + " records");
        std::optional<FileBytes>& bytes = bytes_[fileID];
        if (!bytes) {
            const FATRecord& record = fat_.records[fileID];
            file_.pos = record.offset;
            bytes = FileBytes(file_.ReadShared(record.size));
            budget_.Take(bytes->size());
        }
        return *bytes;
    }

    // A reader over the file's bytes alone, for its object to read itself: what the file's
    // contents announce beyond its FAT record is not part of the archive, and would not be
    // written back with it.
    PseudoReadFile ReaderOf(uint16_t fileID) const {
        return PseudoReadFile(bytes_[fileID]->Bytes(), file_.name);
    }

  private:
    PseudoReadFile& file_;
    const FATSection& fat_;
    FileBudget& budget_;
    std::vector<std::optional<FileBytes>> bytes_;
};

// Reads the files of one INFO list: entries present in the file get their label, bytes and a
// file object. The first entry on a file reads the object; later entries on the same file link to
// that object when shareObjects is set (banks and wave archives: nothing in them belongs to one
// entry), or else take a copy of it (sequences keep their entry's display name and number).
template <bool shareObjects, typename Entry, typename FileObject, typename Link, typename Name>
void readFiles(const std::string& sdatName, bool failOnMissingFiles, SharedFiles& files,
               FileBudget& budget, INFORecord<Entry>& record, SYMBRecord* names, const char* kind,
               std::vector<std::unique_ptr<FileObject>>& objects, Link link, Name displayName) {
    objects.reserve(objects.size() + static_cast<size_t>(std::count(record.present.begin(),
                                                                    record.present.end(), true)));
    size_t givenNames = names ? fillUpNames(*names, record) : 0;
    std::unordered_map<uint16_t, FileObject*> objectOfFile;
    for (size_t i = 0; i < record.entries.size(); ++i) {
        if (!record.IsPresent(i))
            continue;
        Entry& entry = record.entries[i];
        bool symbName = i < givenNames;
        std::string label = symbName ? names->entries[i] : generatedFileLabel(kind, entry.fileID);
        if (names && !symbName)
            names->entries[i] = label;
        entry.origFilename = label;
        entry.sdatName = sdatName;
        entry.fileData = files.BytesOf(entry.fileID, kind, i, label);
        auto known = objectOfFile.find(entry.fileID);
        if (shareObjects && known != objectOfFile.end()) {
            link(entry) = known->second;
            continue;
        }
        objects.push_back(known != objectOfFile.end() ? std::make_unique<FileObject>(*known->second)
                                                      : std::make_unique<FileObject>());
        FileObject& object = *objects.back();
        link(entry) = &object;
        displayName(object, static_cast<uint32_t>(i), label, symbName);
        object.entryNumber = static_cast<int32_t>(i);
        if (known == objectOfFile.end()) {
            // Without failOnMissingFiles, a file too short for its standard header counts as
            // missing, like one whose header is wrong: its object stays empty.
            if (failOnMissingFiles || entry.fileData.size() >= NDSStdHeader::kSize) {
                PseudoReadFile contents = files.ReaderOf(entry.fileID);
                object.Read(contents, failOnMissingFiles);
            }
            objectOfFile.emplace(entry.fileID, &object);
        }
        budget.Take(bytesHeld(object));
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
    symbOffset = file.Read32();
    symbSize = file.Read32();
    infoOffset = file.Read32();
    infoSize = file.Read32();
    fatOffset = file.Read32();
    fatSize = file.Read32();
    file.pos = 0x30;
    sdatCount = file.Read16();
    if (symbOffset != 0) {
        file.pos = symbOffset;
        symbSection.Read(file);
    }
    file.pos = infoOffset;
    infoSection.Read(file);
    file.pos = fatOffset;
    fatSection.Read(file);
    if (infoSection.SEQrecord.entries.empty())
        throw NoSequencesError("No SSEQ records found in SDAT");

    bool symb = symbOffset != 0;
    FileBudget budget(file);
    SharedFiles files(file, fatSection, budget);
    readFiles<false>(
        filename, failOnMissingFiles, files, budget, infoSection.SEQrecord,
        symb ? &symbSection.SEQrecord : nullptr, "SSEQ", SSEQs,
        [](INFOEntrySEQ& entry) -> SSEQ*& { return entry.sseq; },
        [](SSEQ& sseq, uint32_t index, const std::string& label, bool symbName) {
            sseq.filename = symbName ? sequenceDisplayName(index, label) : label;
            sseq.origFilename = label;
        });
    readFiles<true>(
        filename, failOnMissingFiles, files, budget, infoSection.BANKrecord,
        symb ? &symbSection.BANKrecord : nullptr, "SBNK", SBNKs,
        [](INFOEntryBANK& entry) -> SBNK*& { return entry.sbnk; },
        [](SBNK& sbnk, uint32_t, const std::string& label, bool) { sbnk.filename = label; });
    readFiles<true>(
        filename, failOnMissingFiles, files, budget, infoSection.WAVEARCrecord,
        symb ? &symbSection.WAVEARCrecord : nullptr, "SWAR", SWARs,
        [](INFOEntryWAVEARC& entry) -> SWAR*& { return entry.swar; },
        [](SWAR& swar, uint32_t, const std::string& label, bool) { swar.filename = label; });

    INFORecord<INFOEntryPLAYER>& players = infoSection.PLAYERrecord;
    SYMBRecord& playerNames = symbSection.PLAYERrecord;
    size_t givenNames = symb ? fillUpNames(playerNames, players) : 0;
    for (size_t i = 0; i < players.entries.size(); ++i) {
        if (!players.IsPresent(i))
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

constexpr uint64_t kSharedFileCopies = 4;
constexpr uint64_t kSharedFileAllowance = uint64_t{16} << 20;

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

// The bytes the FILE block would hold, and the bytes of the distinct files among them.
template <typename Entry>
void countFileBytes(const INFORecord<Entry>& record, uint64_t& written, uint64_t& distinct,
                    std::unordered_set<const void*>& seen) {
    for (const Entry& entry : record.entries) {
        written += entry.fileData.size();
        if (!entry.fileData.empty() && seen.insert(entry.fileData.Identity()).second)
            distinct += entry.fileData.size();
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
        out.WriteBytes(entry.fileData.data(), entry.fileData.size());
}

}  // namespace

void SDAT::FixOffsets() {
    infoOffset = kHeaderSize;
    if (symbOffset != 0) {
        // Write puts the SYMB block right after the header, whatever offset it was read from.
        symbOffset = kHeaderSize;
        symbSection.size = symbSection.Size();
        symbSize = symbSection.size;
        infoOffset = symbOffset + roundUp4(symbSize);
    }
    infoSection.size = infoSection.Size();
    infoSize = infoSection.size;

    // Each entry writes its own copy of a file it shares with others. Kept entries of a real
    // archive share a file rarely; many on one large file would make the written archive, held in
    // memory whole, any number of times the size of what was read.
    uint64_t writtenBytes = 0;
    uint64_t distinctBytes = 0;
    std::unordered_set<const void*> seen;
    countFileBytes(infoSection.SEQrecord, writtenBytes, distinctBytes, seen);
    countFileBytes(infoSection.BANKrecord, writtenBytes, distinctBytes, seen);
    countFileBytes(infoSection.WAVEARCrecord, writtenBytes, distinctBytes, seen);
    if (writtenBytes > kSharedFileCopies * distinctBytes + kSharedFileAllowance)
        throw std::length_error("SDAT entries share their files too often to be written");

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

void SDAT::Write(PseudoWrite& out) {
    FixOffsets();
    out.Reserve(header.fileSize);
    header.Write(out);
    out.Write32(symbOffset);
    out.Write32(roundUp4(symbSize));
    out.Write32(infoOffset);
    out.Write32(infoSize);
    out.Write32(fatOffset);
    out.Write32(fatSize);
    out.Write32(fileOffset);
    out.Write32(fileSize);
    out.Write16(sdatCount);
    for (int i = 0; i < 14; ++i)
        out.Write8(0);
    if (symbOffset != 0)
        symbSection.Write(out);
    infoSection.Write(out);
    fatSection.Write(out);
    out.WriteChars("FILE");
    out.Write32(fileSize);
    out.Write32(fatSection.count);
    for (int i = 0; i < 3; ++i)
        out.Write32(0);
    writeFileData(out, infoSection.SEQrecord);
    writeFileData(out, infoSection.BANKrecord);
    writeFileData(out, infoSection.WAVEARCrecord);
}

namespace {

// Distinct files in entry order, each with the new bytes it gets.
struct OwnedFiles {
    std::vector<const FileBytes*> files;
    std::unordered_map<const void*, size_t> indexOf;
    std::vector<FileBytes> copies;

    template <typename Entry>
    void Collect(const INFORecord<Entry>& record) {
        for (const Entry& entry : record.entries)
            if (!entry.fileData.empty() &&
                indexOf.emplace(entry.fileData.Identity(), files.size()).second)
                files.push_back(&entry.fileData);
    }

    void Copy() {
        size_t total = 0;
        for (const FileBytes* file : files)
            total += file->size();
        uint8_t* writable = nullptr;
        SharedBytes buffer = SharedBytes::Uninitialised(total, writable);
        size_t offset = 0;
        for (const FileBytes* file : files) {
            std::copy(file->begin(), file->end(), writable + offset);
            copies.emplace_back(buffer.Slice(offset, file->size()));
            offset += file->size();
        }
    }

    const FileBytes& CopyOf(const FileBytes& file) const {
        return copies[indexOf.at(file.Identity())];
    }

    template <typename Entry>
    void Assign(INFORecord<Entry>& record) const {
        for (Entry& entry : record.entries)
            if (!entry.fileData.empty())
                entry.fileData = CopyOf(entry.fileData);
    }
};

// The same run of the copy when the wave lies inside the old file, else a copy of its own.
SharedBytes movedRun(const SharedBytes& run, const FileBytes& oldFile, const FileBytes& newFile) {
    if (run.empty())
        return run;
    const uint8_t* oldStart = oldFile.data();
    if (oldStart != nullptr && run.data() >= oldStart &&
        run.data() + run.size() <= oldStart + oldFile.size())
        return newFile.Bytes().Slice(static_cast<size_t>(run.data() - oldStart), run.size());
    return SharedBytes(run.ToVector());
}

}  // namespace

void SDAT::OwnFileBytes() {
    OwnedFiles owned;
    owned.Collect(infoSection.SEQrecord);
    owned.Collect(infoSection.BANKrecord);
    owned.Collect(infoSection.WAVEARCrecord);
    owned.Copy();

    // Waves refer to their archive's file bytes: they move to the same place in the copy.
    std::unordered_set<SWAR*> movedArchives;
    for (const INFOEntryWAVEARC& entry : infoSection.WAVEARCrecord.entries) {
        if (entry.swar == nullptr || !movedArchives.insert(entry.swar).second)
            continue;
        for (auto& [index, wave] : entry.swar->swavs)
            wave.data =
                movedRun(wave.data, entry.fileData,
                         entry.fileData.empty() ? entry.fileData : owned.CopyOf(entry.fileData));
    }
    for (const std::unique_ptr<SWAR>& archive : SWARs)
        if (archive && movedArchives.insert(archive.get()).second)
            for (auto& [index, wave] : archive->swavs)
                wave.data = SharedBytes(wave.data.ToVector());

    owned.Assign(infoSection.SEQrecord);
    owned.Assign(infoSection.BANKrecord);
    owned.Assign(infoSection.WAVEARCrecord);
}

void SDAT::LinkFiles() {
    linkObjects(infoSection.SEQrecord, &INFOEntrySEQ::sseq, SSEQs, "SSEQ");
    linkObjects(infoSection.BANKrecord, &INFOEntryBANK::sbnk, SBNKs, "SBNK");
    linkObjects(infoSection.WAVEARCrecord, &INFOEntryWAVEARC::swar, SWARs, "SWAR");
}
