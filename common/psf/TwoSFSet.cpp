// 2SF set reading: classifying the members, the SDAT in a library's ROM image, and the one-per-
// sequence extraction that rebuilds a merged SDAT from the minis.
#include "psf/TwoSFSet.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "psf/PSFFile.h"
#include "sdat/FindArchive.h"
#include "util/Files.h"
#include "util/Text.h"

namespace {

// sizeof counts the terminating NUL, so one is taken off: 12 bytes for "LEGACY OF YS".
constexpr uint32_t kTitleSize = sizeof kLegacyOfYsTitle - 1;
// Stands for "no player copied"; 0 cannot, because it is the number of the first player copied.
constexpr uint32_t kNoPlayer = UINT32_MAX;

// An archive without labels, or a label table shorter than the record table, gives an empty label
// instead of a read past the end.
std::string labelOf(const SDAT& sdat, const SYMBRecord& names, size_t index) {
    return sdat.symbOffset != 0 && index < names.entries.size() ? names.entries[index]
                                                                : std::string();
}

// Returns what Add gives back, which AddPlayer uses as the new record's number.
template <typename Entry>
size_t pushRecord(INFORecord<Entry>& record, Entry entry) {
    return record.Add(std::move(entry), true);
}

// Called once for each record pushed, even with an empty label, so that a label and its record
// keep the same index.
void pushLabel(SYMBRecord& names, std::string label) {
    names.entries.push_back(std::move(label));
}

// Copies sequences with what they use from their libraries into one target archive. With
// sharing, a library record that is used again refers to its first copy instead of a new one.
class SequenceAssembler {
  public:
    // The target is held by reference and must outlive the assembler. Only records copied through
    // this assembler can be shared; what the target already held is not looked up.
    SequenceAssembler(SDAT& target, bool shareRecords) : target_(target), share_(shareRecords) {}

    // Checks everything before the target changes, so a failure leaves it as it was.
    void Add(const SDAT& library, const std::string& libraryKey, uint16_t sequenceNumber,
             const std::string* sdatName) {
        const INFOSection& info = library.infoSection;
        if (!info.SEQrecord.IsPresent(sequenceNumber))
            throw std::runtime_error("Its SDAT holds no sequence " +
                                     stringify(uint32_t{sequenceNumber}) + ".");
        const INFOEntrySEQ& sequence = info.SEQrecord.entries[sequenceNumber];
        if (!info.BANKrecord.IsPresent(sequence.bank))
            throw std::runtime_error("Sequence " + stringify(uint32_t{sequenceNumber}) +
                                     " uses bank " + stringify(uint32_t{sequence.bank}) +
                                     ", which its SDAT does not hold.");
        // Empty slots are skipped here as in AddBank. AddBank and AddWaveArchive index the
        // library's tables without a test of their own, so these checks must come first.
        const INFOEntryBANK& bank = info.BANKrecord.entries[sequence.bank];
        for (uint16_t slot : bank.waveArcs)
            if (slot != INFOEntryBANK::kNoWaveArc && !info.WAVEARCrecord.IsPresent(slot))
                throw std::runtime_error("Bank " + stringify(uint32_t{sequence.bank}) +
                                         " uses wave archive " + stringify(uint32_t{slot}) +
                                         ", which its SDAT does not hold.");

        // One library with labels is enough to give the target a label section. Records from
        // libraries without labels have empty labels in it, which keeps the numbering aligned.
        if (library.symbOffset != 0)
            target_.symbOffset = SDAT::kHeaderSize;
        // File IDs in the order sequence, bank, wave archives.
        INFOEntrySEQ copy = sequence;
        // The order of these calls fixes the file IDs. In an empty target, a sequence whose bank
        // uses two wave archives gets file 0, its bank 1 and the archives 2 and 3. A second
        // sequence sharing that bank adds only file 4.
        copy.fileID = AddFile(copy.fileData);
        const uint32_t bankNumber = AddBank(library, libraryKey, sequence.bank);
        // The test is on the size of the player table, not on IsPresent, so any number inside the
        // table is copied and only one past its end counts as no player.
        const uint32_t playerNumber = sequence.player < info.PLAYERrecord.entries.size()
                                          ? AddPlayer(library, libraryKey, sequence.player)
                                          : kNoPlayer;

        copy.bank = static_cast<uint16_t>(bankNumber);
        // Player 0 is provisional for a sequence without one: Finish overwrites it, and it stays
        // when Finish is not called.
        copy.player = playerNumber == kNoPlayer ? 0 : static_cast<uint8_t>(playerNumber);
        if (sdatName)
            copy.sdatName = *sdatName;
        // Taken before the push, so it is the index the new record will get; the copied sequence
        // object and the playerless list both rely on it.
        const size_t number = target_.infoSection.SEQrecord.entries.size();
        copy.sseq = CopyObject(sequence.sseq, target_.SSEQs, number);
        pushRecord(target_.infoSection.SEQrecord, std::move(copy));
        pushLabel(target_.symbSection.SEQrecord,
                  labelOf(library, library.symbSection.SEQrecord, sequenceNumber));
        if (playerNumber == kNoPlayer)
            playerless_.push_back(number);
    }

    // The sequences that use no player name one past the last player record, which stripping
    // turns into player 0 like any player number it does not keep.
    void Finish() {
        // Call this after the last Add, since the number depends on the final player count. With
        // three players copied, numbered 0 to 2, playerless sequences get 3. The player field is
        // one byte, hence the limit of 0xFF.
        const size_t players = target_.infoSection.PLAYERrecord.entries.size();
        const uint8_t none = static_cast<uint8_t>(players < 0xFF ? players : 0xFF);
        for (size_t number : playerless_)
            target_.infoSection.SEQrecord.entries[number].player = none;
        // No library had labels, so the empty ones pushed along the way are dropped.
        if (target_.symbOffset == 0)
            target_.symbSection = SYMBSection();
    }

  private:
    using RecordKey = std::pair<std::string, uint32_t>;

    // A file ID is the index of its record, so the new ID is the old record count. Only the size
    // is filled in here, and count is kept equal to the number of records.
    uint16_t AddFile(const FileBytes& fileData) {
        FATSection& fat = target_.fatSection;
        fat.records.push_back({0, static_cast<uint32_t>(fileData.size())});
        fat.count = static_cast<uint32_t>(fat.records.size());
        return static_cast<uint16_t>(fat.records.size() - 1);
    }

    // The target owns the copy, and the pointer returned stays valid as the vector grows because
    // each object has its own allocation. A record without an object stays without one.
    template <typename Object>
    static Object* CopyObject(const Object* object, std::vector<std::unique_ptr<Object>>& objects,
                              size_t number) {
        if (object == nullptr)
            return nullptr;
        objects.push_back(std::make_unique<Object>(*object));
        objects.back()->entryNumber = static_cast<int32_t>(number);
        return objects.back().get();
    }

    // The number of an earlier copy of the record when sharing, else none.
    const uint32_t* EarlierCopy(const std::map<RecordKey, uint32_t>& copies, const RecordKey& key) {
        // The maps are filled even without sharing but not consulted then, so a bank that names
        // one archive in two slots gets two copies of it.
        if (!share_)
            return nullptr;
        auto found = copies.find(key);
        return found == copies.end() ? nullptr : &found->second;
    }

    // The key includes the library because bank 3 of two libraries is two different banks. An
    // earlier copy already has its file and wave archives in the target, so returning its number
    // adds nothing.
    uint32_t AddBank(const SDAT& library, const std::string& libraryKey, uint16_t bankNumber) {
        const RecordKey key{libraryKey, bankNumber};
        if (const uint32_t* number = EarlierCopy(banks_, key))
            return *number;
        INFOEntryBANK copy = library.infoSection.BANKrecord.entries[bankNumber];
        copy.fileID = AddFile(copy.fileData);
        // Slots are rewritten to the target's numbers while empty ones keep their place: in an
        // empty target, archives 5, none, 9 become 0, none, 1.
        for (uint16_t& slot : copy.waveArcs)
            if (slot != INFOEntryBANK::kNoWaveArc)
                slot = static_cast<uint16_t>(AddWaveArchive(library, libraryKey, slot));
        const size_t number = target_.infoSection.BANKrecord.entries.size();
        // Until this line the copy still points at the library's object; afterwards it points at
        // one the target owns.
        copy.sbnk = CopyObject(copy.sbnk, target_.SBNKs, number);
        pushRecord(target_.infoSection.BANKrecord, std::move(copy));
        pushLabel(target_.symbSection.BANKrecord,
                  labelOf(library, library.symbSection.BANKrecord, bankNumber));
        banks_[key] = static_cast<uint32_t>(number);
        return static_cast<uint32_t>(number);
    }

    // Works as AddBank does, one level down. With sharing, two banks of one library that use the
    // same archive end up naming one record, so its data is held once.
    uint32_t AddWaveArchive(const SDAT& library, const std::string& libraryKey,
                            uint16_t waveArcNumber) {
        const RecordKey key{libraryKey, waveArcNumber};
        if (const uint32_t* number = EarlierCopy(waveArcs_, key))
            return *number;
        INFOEntryWAVEARC copy = library.infoSection.WAVEARCrecord.entries[waveArcNumber];
        copy.fileID = AddFile(copy.fileData);
        const size_t number = target_.infoSection.WAVEARCrecord.entries.size();
        copy.swar = CopyObject(copy.swar, target_.SWARs, number);
        pushRecord(target_.infoSection.WAVEARCrecord, std::move(copy));
        pushLabel(target_.symbSection.WAVEARCrecord,
                  labelOf(library, library.symbSection.WAVEARCrecord, waveArcNumber));
        waveArcs_[key] = static_cast<uint32_t>(number);
        return static_cast<uint32_t>(number);
    }

    // A player record has no file and no object to copy, so it goes over unchanged. The caller has
    // checked that the number is inside the library's table.
    uint32_t AddPlayer(const SDAT& library, const std::string& libraryKey, uint8_t playerNumber) {
        const RecordKey key{libraryKey, playerNumber};
        if (const uint32_t* number = EarlierCopy(players_, key))
            return *number;
        const size_t number = pushRecord(target_.infoSection.PLAYERrecord,
                                         library.infoSection.PLAYERrecord.entries[playerNumber]);
        pushLabel(target_.symbSection.PLAYERrecord,
                  labelOf(library, library.symbSection.PLAYERrecord, playerNumber));
        players_[key] = static_cast<uint32_t>(number);
        return static_cast<uint32_t>(number);
    }

    SDAT& target_;
    const bool share_;
    // Library key and record number there, mapped to the record number in the target. Each kind
    // has its own map because their numbers overlap.
    std::map<RecordKey, uint32_t> banks_, waveArcs_, players_;
    std::vector<size_t> playerless_;
};

}  // namespace

TwoSFError::TwoSFError(const std::string& message)
    : std::runtime_error(message), message_(message) {}

std::string errorMessage(const std::exception& error) {
    if (const auto* twoSF = dynamic_cast<const TwoSFError*>(&error))
        return twoSF->Message();
    return error.what();
}

// Works on a copy, so the caller's tags stay complete, including the "_lib" that BuildMergedSDAT
// looks up.
TagList twoSfTagsToCopy(const TagList& tags, const std::vector<std::string>& excludedTags) {
    TagList copied = tags;
    for (const char* name : kNeverCopiedTwoSFTags)
        copied.Remove(name);
    for (const std::string& name : excludedTags)
        copied.Remove(name);
    return copied;
}

namespace {

TwoSFFile unpack(PSFFile& file, const std::string& path) {
    TwoSFFile twoSF;
    twoSF.path = path;
    twoSF.program = file.ReadProgram(ProgramLayout::TwoSF);
    twoSF.tags = file.ReadTags(PSFFile::TwoSFVersion);
    return twoSF;
}

}  // namespace

TwoSFFile loadTwoSFFile(const std::string& path) {
    PSFFile file(path);
    return unpack(file, path);
}

TwoSFFile readTwoSFFile(std::vector<uint8_t> bytes, const std::string& path) {
    PSFFile file(std::move(bytes), path);
    return unpack(file, path);
}

// The low byte comes first: bytes 0x2C 0x01 give 300. At least 10 bytes are needed, the prefix and
// the number.
uint16_t miniSequenceNumber(const std::vector<uint8_t>& program) {
    if (program.empty())
        throw std::runtime_error("This 2SF had no program section!");
    if (program.size() < kTwoSFPrefixSize + 2)
        throw std::range_error("PseudoReadFile position was set past the end of the data.");
    return static_cast<uint16_t>(program[kTwoSFPrefixSize] | program[kTwoSFPrefixSize + 1] << 8);
}

SDAT readSDATInRomImage(PseudoReadFile& program, const std::string& name, bool failOnMissingFiles) {
    std::optional<size_t> found = findArchive(program.data.Span(), kTwoSFPrefixSize);
    // The offset found counts from the start of the whole program, prefix included, so it serves
    // directly as the start offset. This also discards any position left by earlier reads, such as
    // that of the game title.
    program.pos = 0;
    // Without a signature the read starts at the end and fails with the reader's range error.
    program.startOffset = static_cast<uint32_t>(found.value_or(program.data.size()));
    SDAT sdat;
    sdat.Read(name, program, failOnMissingFiles);
    return sdat;
}

void ReadTwoSFFile(const std::string& path, TwoSFSetState& state, bool verbose, std::ostream& out) {
    // Printed before loading, so that a file that fails has already been named.
    if (verbose)
        out << "Processing " << path << "\n";
    RecordTwoSFFile(loadTwoSFFile(path), state);
}

// Whatever can fail runs before the state is changed. A mini is recorded without looking for its
// library, so files may be read in any order; BuildMergedSDAT makes the match later.
void RecordTwoSFFile(TwoSFFile file, TwoSFSetState& state) {
    const std::string path = file.path;
    if (file.IsMini()) {
        uint16_t sequenceNumber = miniSequenceNumber(file.program);
        state.minis[path] = MiniEntry{path, sequenceNumber, std::move(file.tags)};
        return;
    }

    // The program moves into the reader here, so the later size checks and reads use image.data,
    // not file.program.
    PseudoReadFile image(std::move(file.program), path);
    image.pos = kTwoSFPrefixSize;
    std::vector<uint8_t> titleBytes = image.ReadBytes(kTitleSize);
    std::string title(titleBytes.begin(), titleBytes.end());
    if (title != kLegacyOfYsTitle)
        throw TwoSFError("This tool only works on the Legacy of Ys ROM, but I got '" + title +
                         "' instead.");
    const bool standalone = !file.tags.Empty();
    uint16_t sequenceNumber = 0;
    if (standalone) {
        // The two bytes are indexed directly below, so the section must reach at least 0xD0FCA
        // bytes.
        if (image.data.size() < kStandaloneSequenceOffset + 2)
            throw std::runtime_error(
                "This 2SF has tags but no \"_lib\", so it should carry its sequence number at "
                "offset 0xD0FC8 of its program section, which is only " +
                stringify(static_cast<uint32_t>(image.data.size())) + " bytes long.");
        sequenceNumber = static_cast<uint16_t>(image.data[kStandaloneSequenceOffset] |
                                               image.data[kStandaloneSequenceOffset + 1] << 8);
    }

    const std::string name = fileNameOfPath(path);
    // Keyed by file name without directory, as "_lib" tags name it; a later library of the same
    // file name replaces the earlier one. The SDAT is read before the map is touched, so a failed
    // read records nothing.
    state.libraries.insert_or_assign(name, readSDATInRomImage(image, path, false));
    // A name already set is kept, so the first tagless library decides: "game.2sflib" gives
    // "game.traxlib".
    if (state.traxlibName.empty() && !standalone)
        state.traxlibName = pathWithoutExtension(name) + ".traxlib";
    // A standalone file is both library and mini. Having no "_lib", it is matched later by its own
    // file name, the key used just above.
    if (standalone)
        state.minis[path] = MiniEntry{path, sequenceNumber, std::move(file.tags)};
}

SDAT ExtractSequenceSDAT(const SDAT& library, uint16_t sequenceNumber) {
    SDAT extracted;
    // One sequence is added and Finish is not called, so the label cleanup is repeated below.
    SequenceAssembler assembler(extracted, false);
    // Without a copied player the sequence keeps player 0.
    assembler.Add(library, library.filename, sequenceNumber, nullptr);
    if (extracted.symbOffset == 0)
        extracted.symbSection = SYMBSection();
    return extracted;
}

// The minis map is sorted by path, which sets the record order of the merged archive. Records are
// appended to state.merged, so this is meant to run once per state.
void BuildMergedSDAT(TwoSFSetState& state, std::ostream& errors) {
    SequenceAssembler assembler(state.merged, true);
    for (const auto& [path, mini] : state.minis) {
        const std::string libraryName =
            mini.tags.Exists("_lib") ? mini.tags.Get("_lib") : fileNameOfPath(path);
        auto library = state.libraries.find(libraryName);
        if (library == state.libraries.end()) {
            errors << "ERROR: " << path << ": its library " << libraryName
                   << " is not among the 2SF libraries read.\n";
            continue;
        }
        // Add throws these errors before it changes the target, so a mini left out takes no record
        // number and the next one continues from a consistent archive.
        try {
            assembler.Add(library->second, libraryName, mini.sequenceNumber, &path);
        } catch (const std::runtime_error& error) {
            errors << "ERROR: " << path << ": " << error.what() << "\n";
            continue;
        }
        ++state.rebuiltCount;
        ++state.merged.sdatCount;
    }
    assembler.Finish();
    if (state.merged.symbOffset != 0)
        state.merged.labelsPending = true;
}
