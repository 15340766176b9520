// ROM header facts, the library name they give, and the SDAT signature search.
#include "RomImage.h"

#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "edit/Append.h"
#include "sdat/EntryNames.h"
#include "util/Files.h"
#include "util/Text.h"

namespace {

constexpr uint32_t kGameCodeOffset = 12;
constexpr uint32_t kDsiMarkerOffset = 0x180;
constexpr uint32_t kDsiMarker = 0x8D898581;
constexpr uint32_t kDsiSecondMarkerOffset = 0x184;
constexpr uint32_t kDsiSecondMarker = 0x8C888480;

// "SDAT", then the standard header's byte-order mark FF FE and version 0x0100, little-endian.
constexpr std::array<uint8_t, 8> kSdatSignature{0x53, 0x44, 0x41, 0x54, 0xFF, 0xFE, 0x00, 0x01};

// The archive header up to the section table and the SDAT count at 0x30.
constexpr uint64_t kSdatHeaderBytes = 0x32;
// SYMB and INFO: type, size and the eight list offsets.
constexpr uint64_t kListTableBytes = 40;
// INFO: type, size, eight list offsets and reserved bytes before the lists.
constexpr uint64_t kInfoFixedBytes = 64;
// FAT: type, size, count, then 16 bytes per record.
constexpr uint64_t kFatFixedBytes = 12;
constexpr uint64_t kFatRecordBytes = 16;

// The bytes of the candidate archive that starts at a ROM offset, read without exceptions: an
// out-of-range read gives nothing.
class CandidateBytes {
  public:
    CandidateBytes(const PseudoReadFile& rom, uint64_t start) : rom_(rom), start_(start) {}

    uint64_t available() const { return rom_.data.size() - start_; }

    std::optional<uint32_t> u32(uint64_t offset) const {
        if (offset > available() || available() - offset < 4)
            return std::nullopt;
        const uint8_t* bytes = rom_.data.data() + start_ + offset;
        return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
               uint32_t{bytes[3]} << 24;
    }

    bool hasTag(uint64_t offset, const char (&tag)[5]) const {
        if (offset > available() || available() - offset < 4)
            return false;
        return std::memcmp(rom_.data.data() + start_ + offset, tag, 4) == 0;
    }

  private:
    const PseudoReadFile& rom_;
    uint64_t start_;
};

// A block of the section table: present, of a size that holds at least its fixed part, with its
// type tag, and lying inside the archive's size.
bool blockFits(const CandidateBytes& bytes, uint64_t fileSize, uint32_t offset, uint32_t size,
               uint64_t fixedBytes, const char (&tag)[5]) {
    return offset != 0 && size >= fixedBytes && uint64_t{offset} + size <= fileSize &&
           bytes.hasTag(offset, tag);
}

// Whether the SYMB or INFO list at a record offset has room in its block for its count and entry
// offsets.
bool listFits(const CandidateBytes& bytes, uint32_t blockOffset, uint32_t blockSize,
              uint32_t recordOffset, bool needsEntries) {
    if (recordOffset == 0)
        return !needsEntries;
    if (uint64_t{recordOffset} + 4 > blockSize)
        return false;
    std::optional<uint32_t> count = bytes.u32(uint64_t{blockOffset} + recordOffset);
    return count && (!needsEntries || *count > 0) &&
           4 + uint64_t{4} * *count <= blockSize - recordOffset;
}

// The lists an archive's reading takes from the SYMB and INFO blocks: sequences, banks, wave
// archives and players.
bool listsFit(const CandidateBytes& bytes, uint32_t blockOffset, uint32_t blockSize,
              bool needsSequences) {
    const uint64_t listTable = uint64_t{blockOffset} + 8;
    for (uint32_t list : {0u, 2u, 3u, 4u}) {
        std::optional<uint32_t> recordOffset = bytes.u32(listTable + 4 * list);
        if (!recordOffset ||
            !listFits(bytes, blockOffset, blockSize, *recordOffset, needsSequences && list == 0))
            return false;
    }
    return true;
}

// Byte ranges of the ROM, [first, second).
using RomRange = std::pair<uint64_t, uint64_t>;

// The SYMB, INFO and FAT blocks of the candidates that passed the quick check. Every archive
// parses its own blocks, and no two real archives share one, since each lies inside its archive
// ahead of the files, where a nested archive sits. A candidate whose blocks overlap blocks
// already claimed is refused, so that all reading of blocks together stays within the ROM's
// size, however many candidates point at one large block.
class ClaimedBlocks {
  public:
    bool claim(const std::vector<RomRange>& blocks) {
        for (const RomRange& block : blocks)
            if (overlaps(block))
                return false;
        for (const RomRange& block : blocks)
            claimed_.emplace(block.first, block.second);
        return true;
    }

  private:
    bool overlaps(const RomRange& block) const {
        // The last claimed range starting before the block's end is the only one that can reach
        // into it: claimed ranges never overlap one another.
        auto after = claimed_.lower_bound(block.second);
        return after != claimed_.begin() && std::prev(after)->second > block.first;
    }

    std::map<uint64_t, uint64_t> claimed_;
};

// A cheap test, in constant time, that rules out most false signatures before a full read:
// the header and section table, every block inside the ROM and inside the archive's size, and the
// SYMB, INFO and FAT counts against the bytes they need. A real archive always passes it. Gives
// the ROM ranges of the blocks that reading parses.
std::optional<std::vector<RomRange>> couldBeSdat(const PseudoReadFile& rom, uint64_t start) {
    CandidateBytes bytes(rom, start);
    if (bytes.available() < kSdatHeaderBytes)
        return std::nullopt;
    const uint64_t fileSize = *bytes.u32(8);
    if (fileSize > bytes.available())
        return std::nullopt;
    const uint32_t symbOffset = *bytes.u32(0x10);
    const uint32_t symbSize = *bytes.u32(0x14);
    const uint32_t infoOffset = *bytes.u32(0x18);
    const uint32_t infoSize = *bytes.u32(0x1C);
    const uint32_t fatOffset = *bytes.u32(0x20);
    const uint32_t fatSize = *bytes.u32(0x24);
    const uint32_t fileBlockOffset = *bytes.u32(0x28);
    const uint32_t fileBlockSize = *bytes.u32(0x2C);
    if (symbOffset != 0 &&
        !(blockFits(bytes, fileSize, symbOffset, symbSize, kListTableBytes, "SYMB") &&
          listsFit(bytes, symbOffset, symbSize, false)))
        return std::nullopt;
    if (!blockFits(bytes, fileSize, infoOffset, infoSize, kInfoFixedBytes, "INFO") ||
        !blockFits(bytes, fileSize, fatOffset, fatSize, kFatFixedBytes, "FAT ") ||
        !blockFits(bytes, fileSize, fileBlockOffset, fileBlockSize, 8, "FILE"))
        return std::nullopt;
    std::optional<uint32_t> fatCount = bytes.u32(uint64_t{fatOffset} + 8);
    if (!fatCount || kFatFixedBytes + kFatRecordBytes * *fatCount > fatSize)
        return std::nullopt;
    if (!listsFit(bytes, infoOffset, infoSize, true))
        return std::nullopt;
    std::vector<RomRange> blocks{{start + infoOffset, start + infoOffset + infoSize},
                                 {start + fatOffset, start + fatOffset + fatSize}};
    if (symbOffset != 0)
        blocks.push_back({start + symbOffset, start + symbOffset + symbSize});
    return blocks;
}

}  // namespace

RomHeader readRomHeader(PseudoReadFile& rom) {
    RomHeader header;
    rom.pos = kGameCodeOffset;
    header.gameCode = rom.readChars();
    rom.pos = kDsiMarkerOffset;
    header.dsi = rom.read32() == kDsiMarker;
    if (!header.dsi) {
        rom.pos = kDsiSecondMarkerOffset;
        header.dsi = rom.read32() == kDsiSecondMarker;
    }
    rom.pos = 0;
    return header;
}

std::optional<std::string> regionOf(const std::string& gameCode) {
    if (gameCode.size() < 4)
        return std::nullopt;
    switch (gameCode[3]) {
        case 'J':
            return "JPN";
        case 'E':
        case 'O':
        case 'T':
            return "USA";
        case 'P':
            return "EUR";
        case 'D':
            return "GER";
        case 'F':
            return "FRA";
        case 'I':
            return "ITA";
        case 'S':
            return "SPA";
        case 'H':
            return "HOL";
        case 'K':
            return "KOR";
        case 'C':
            return "CHN";
        case 'U':
            return "AUS";
        case 'N':
            return "NOR";
        case 'Q':
            return "DEN";
        case 'R':
            return "RUS";
        case 'M':
            return "SWE";
        case 'V':
        case 'W':
        case 'X':
        case 'Y':
        case 'Z':
            return "EUU";
        default:
            return std::nullopt;
    }
}

std::string libraryBaseName(const RomHeader& header, const std::string& inputPath) {
    if (std::optional<std::string> region = regionOf(header.gameCode))
        return std::string(header.dsi ? "TWL" : "NTR") + "-" + header.gameCode + "-" + *region;
    return pathWithoutExtension(fileNameOfPath(inputPath));
}

uint16_t findSdats(PseudoReadFile& rom, SDAT& combined, bool verbose, std::ostream& progress) {
    uint16_t count = 0;
    ClaimedBlocks claimed;
    for (int64_t found = findBytes(kSdatSignature, rom, 0); found >= 0;
         found = findBytes(kSdatSignature, rom, static_cast<size_t>(found) + 1)) {
        // Reader positions are 32 bits wide; an archive starting beyond them cannot be read.
        if (static_cast<uint64_t>(found) > std::numeric_limits<uint32_t>::max())
            break;
        std::optional<std::vector<RomRange>> blocks =
            couldBeSdat(rom, static_cast<uint64_t>(found));
        if (!blocks || !claimed.claim(*blocks))
            continue;
        SDAT sdat;
        rom.pos = 0;
        rom.startOffset = static_cast<uint32_t>(found);
        try {
            sdat.Read(stringify(uint32_t{count} + 1u), rom, true);
        } catch (const std::exception&) {
            rom.startOffset = 0;
            continue;
        }
        rom.startOffset = 0;
        // The ROM's bytes are released once searched; the archive keeps copies of its own.
        sdat.OwnFileBytes();
        ++count;
        size_t sequences = 0;
        for (const INFOEntrySEQ& entry : sdat.infoSection.SEQrecord.entries)
            sequences += entry.sseq != nullptr;
        // Appending only fails when memory runs out, which leaves the merged archive half built:
        // that ends the run rather than dropping the candidate. The candidate is dropped
        // afterwards, so its contents move.
        Append(combined, std::move(sdat));
        if (verbose)
            progress << "Found SDAT with " << sequences << " SSEQ" << (sequences == 1 ? "" : "s")
                     << ".\n";
    }
    rom.pos = 0;
    rom.startOffset = 0;
    return count;
}

void settleSequenceLabels(SDAT& combined) {
    INFORecord<INFOEntrySEQ>& record = combined.infoSection.SEQrecord;
    SYMBRecord* names = combined.symbOffset != 0 ? &combined.symbSection.SEQrecord : nullptr;
    if (names && names->entries.size() < record.entries.size()) {
        names->entries.resize(record.entries.size());
        names->entryOffsets.resize(record.entries.size(), 0);
        names->count = static_cast<uint32_t>(names->entries.size());
    }
    for (size_t i = 0; i < record.entries.size(); ++i) {
        INFOEntrySEQ& entry = record.entries[i];
        if (i >= record.entryOffsets.size() || record.entryOffsets[i] == 0 || entry.sseq == nullptr)
            continue;
        // Read labels of archives without a SYMB block come from their own file IDs, which
        // repeat from one archive to the next; file IDs in the merged archive do not.
        bool readWithoutName = names == nullptr || names->entries[i].empty();
        if (readWithoutName) {
            entry.origFilename = generatedFileLabel("SSEQ", entry.fileID);
            entry.sseq->filename = entry.origFilename;
        }
        entry.sseq->origFilename = entry.origFilename;
        if (names)
            names->entries[i] = entry.origFilename;
    }
}
