// ROM header facts, the library name they give, and the SDAT signature search, which reads the ROM
// in pieces.
#include "RomImage.h"

#include <algorithm>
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
#include "sdat/FindArchive.h"
#include "util/Files.h"
#include "util/Text.h"

namespace {

constexpr uint32_t kGameCodeOffset = 12;
constexpr uint32_t kDsiMarkerOffset = 0x180;
constexpr uint32_t kDsiMarker = 0x8D898581;
constexpr uint32_t kDsiSecondMarkerOffset = 0x184;
constexpr uint32_t kDsiSecondMarker = 0x8C888480;

// The archive header up to the section table and the SDAT count at 0x30.
constexpr uint64_t kSdatHeaderBytes = 0x32;
// SYMB and INFO: type, size and the eight list offsets.
constexpr uint64_t kListTableBytes = 40;
// INFO: type, size, eight list offsets and reserved bytes before the lists.
constexpr uint64_t kInfoFixedBytes = 64;
// FAT: type, size, count, then 16 bytes per record.
constexpr uint64_t kFatFixedBytes = 12;
constexpr uint64_t kFatRecordBytes = 16;

// A candidate's quick check reads a few bytes far from its signature; each read outside the
// chunk counts as this many bytes against the budget, about what a system call costs in copying.
constexpr uint64_t kSmallReadCost = 4096;

// The ROM's bytes as the search sees them: the chunk being searched, reads of a few bytes or of a
// candidate's size around it, and once the budget is spent, the whole ROM in memory.
class RomWindow {
  public:
    RomWindow(RomSource& source, const RomSearchLimits& limits)
        : source_(source),
          size_(source.Size()),
          chunkBytes_(std::max<size_t>(limits.chunkBytes, 1)),
          budget_(limits.readBudget.value_or(size_)) {}

    uint64_t Size() const { return size_; }
    bool Whole() const { return !whole_.empty() || size_ == 0; }
    const SharedBytes& WholeBytes() {
        if (whole_.empty() && size_ != 0) {
            whole_ = source_.ReadAll();
            std::vector<uint8_t>().swap(chunk_);
        }
        return whole_;
    }

    // The first signature starting at or after from, if any.
    std::optional<uint64_t> NextSignature(uint64_t from) {
        for (;;) {
            if (Whole()) {
                return findArchive(WholeBytes().Span(), static_cast<size_t>(from));
            }
            if (from >= size_)
                return std::nullopt;
            if (chunk_.empty() || from < chunkStart_ || from >= chunkStart_ + chunkBytes_)
                LoadChunk(from);
            // Signatures starting in the chunk's first chunkBytes; its overlap holds their ends
            // and their archive headers.
            const size_t searched = std::min(chunkLength_, chunkBytes_ + kSdatSignature.size() - 1);
            std::optional<size_t> found = findArchive(std::span(chunk_.data(), searched),
                                                      static_cast<size_t>(from - chunkStart_));
            if (found)
                return chunkStart_ + *found;
            from = chunkStart_ + chunkBytes_;
        }
    }

    // The count (at most 8) bytes at offset, which the ROM holds.
    const uint8_t* BytesAt(uint64_t offset, size_t count) {
        if (!Whole() && !InChunk(offset, count) && !Spend(kSmallReadCost))
            WholeBytes();
        if (Whole())
            return WholeBytes().data() + offset;
        if (InChunk(offset, count))
            return chunk_.data() + (offset - chunkStart_);
        source_.Read(offset, std::span(scratch_.data(), count));
        return scratch_.data();
    }

    // The count bytes at offset, which the ROM holds, in a buffer of their own; nothing once the
    // budget is spent, the whole ROM being in memory from then on.
    std::optional<SharedBytes> OwnBytes(uint64_t offset, uint64_t count) {
        if (Whole() || !Spend(count)) {
            WholeBytes();
            return std::nullopt;
        }
        uint8_t* writable = nullptr;
        SharedBytes bytes = SharedBytes::Uninitialised(static_cast<size_t>(count), writable);
        if (InChunk(offset, count))
            std::memcpy(writable, chunk_.data() + (offset - chunkStart_), count);
        else if (count > 0)
            source_.Read(offset, std::span(writable, count));
        return bytes;
    }

  private:
    bool InChunk(uint64_t offset, uint64_t count) const {
        return !chunk_.empty() && offset >= chunkStart_ && offset - chunkStart_ <= chunkLength_ &&
               count <= chunkLength_ - (offset - chunkStart_);
    }

    bool Spend(uint64_t bytes) {
        if (bytes > budget_)
            return false;
        budget_ -= bytes;
        return true;
    }

    void LoadChunk(uint64_t start) {
        if (chunk_.empty())
            chunk_.resize(chunkBytes_ + kSdatHeaderBytes);
        chunkStart_ = start;
        chunkLength_ = static_cast<size_t>(std::min<uint64_t>(chunk_.size(), size_ - start));
        source_.Read(start, std::span(chunk_.data(), chunkLength_));
    }

    RomSource& source_;
    const uint64_t size_;
    const size_t chunkBytes_;
    uint64_t budget_;
    std::vector<uint8_t> chunk_;
    uint64_t chunkStart_ = 0;
    size_t chunkLength_ = 0;
    std::array<uint8_t, 8> scratch_{};
    SharedBytes whole_;
};

// The bytes of the candidate archive that starts at a ROM offset, read without exceptions: an
// out-of-range read gives nothing.
class CandidateBytes {
  public:
    CandidateBytes(RomWindow& rom, uint64_t start) : rom_(rom), start_(start) {}

    uint64_t Available() const { return rom_.Size() - start_; }

    std::optional<uint32_t> U32(uint64_t offset) const {
        if (offset > Available() || Available() - offset < 4)
            return std::nullopt;
        const uint8_t* bytes = rom_.BytesAt(start_ + offset, 4);
        return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
               uint32_t{bytes[3]} << 24;
    }

    bool HasTag(uint64_t offset, const char (&tag)[5]) const {
        if (offset > Available() || Available() - offset < 4)
            return false;
        return std::memcmp(rom_.BytesAt(start_ + offset, 4), tag, 4) == 0;
    }

  private:
    RomWindow& rom_;
    uint64_t start_;
};

// A block of the section table: present, of a size that holds at least its fixed part, with its
// type tag, and lying inside the archive's size.
bool blockFits(const CandidateBytes& bytes, uint64_t fileSize, uint32_t offset, uint32_t size,
               uint64_t fixedBytes, const char (&tag)[5]) {
    return offset != 0 && size >= fixedBytes && uint64_t{offset} + size <= fileSize &&
           bytes.HasTag(offset, tag);
}

// Whether the SYMB or INFO list at a record offset has room in its block for its count and entry
// offsets.
bool listFits(const CandidateBytes& bytes, uint32_t blockOffset, uint32_t blockSize,
              uint32_t recordOffset, bool needsEntries) {
    if (recordOffset == 0)
        return !needsEntries;
    if (uint64_t{recordOffset} + 4 > blockSize)
        return false;
    std::optional<uint32_t> count = bytes.U32(uint64_t{blockOffset} + recordOffset);
    return count && (!needsEntries || *count > 0) &&
           4 + uint64_t{4} * *count <= blockSize - recordOffset;
}

// The lists an archive's reading takes from the SYMB and INFO blocks: sequences, banks, wave
// archives and players.
bool listsFit(const CandidateBytes& bytes, uint32_t blockOffset, uint32_t blockSize,
              bool needsSequences) {
    const uint64_t listTable = uint64_t{blockOffset} + 8;
    for (uint32_t list : {0u, 2u, 3u, 4u}) {
        std::optional<uint32_t> recordOffset = bytes.U32(listTable + 4 * list);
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
    bool Claim(const std::vector<RomRange>& blocks) {
        for (const RomRange& block : blocks)
            if (Overlaps(block))
                return false;
        for (const RomRange& block : blocks)
            claimed_.emplace(block.first, block.second);
        return true;
    }

  private:
    bool Overlaps(const RomRange& block) const {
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
std::optional<std::vector<RomRange>> couldBeSdat(RomWindow& rom, uint64_t start) {
    CandidateBytes bytes(rom, start);
    if (bytes.Available() < kSdatHeaderBytes)
        return std::nullopt;
    const uint64_t fileSize = *bytes.U32(8);
    if (fileSize > bytes.Available())
        return std::nullopt;
    const uint32_t symbOffset = *bytes.U32(0x10);
    const uint32_t symbSize = *bytes.U32(0x14);
    const uint32_t infoOffset = *bytes.U32(0x18);
    const uint32_t infoSize = *bytes.U32(0x1C);
    const uint32_t fatOffset = *bytes.U32(0x20);
    const uint32_t fatSize = *bytes.U32(0x24);
    const uint32_t fileBlockOffset = *bytes.U32(0x28);
    const uint32_t fileBlockSize = *bytes.U32(0x2C);
    if (symbOffset != 0 &&
        !(blockFits(bytes, fileSize, symbOffset, symbSize, kListTableBytes, "SYMB") &&
          listsFit(bytes, symbOffset, symbSize, false)))
        return std::nullopt;
    if (!blockFits(bytes, fileSize, infoOffset, infoSize, kInfoFixedBytes, "INFO") ||
        !blockFits(bytes, fileSize, fatOffset, fatSize, kFatFixedBytes, "FAT ") ||
        !blockFits(bytes, fileSize, fileBlockOffset, fileBlockSize, 8, "FILE"))
        return std::nullopt;
    std::optional<uint32_t> fatCount = bytes.U32(uint64_t{fatOffset} + 8);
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
    header.gameCode = rom.ReadChars();
    rom.pos = kDsiMarkerOffset;
    header.dsi = rom.Read32() == kDsiMarker;
    if (!header.dsi) {
        rom.pos = kDsiSecondMarkerOffset;
        header.dsi = rom.Read32() == kDsiSecondMarker;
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

SharedBytes RomSource::ReadAll() {
    uint8_t* writable = nullptr;
    SharedBytes bytes = SharedBytes::Uninitialised(static_cast<size_t>(Size()), writable);
    if (!bytes.empty())
        Read(0, std::span(writable, bytes.size()));
    return bytes;
}

RomFile::RomFile(const std::string& path) : file_(std::make_unique<PositionedFile>(path)) {}

RomFile::~RomFile() = default;

uint64_t RomFile::Size() const {
    return file_->Size();
}

void RomFile::Read(uint64_t offset, std::span<uint8_t> into) {
    file_->Read(offset, into.data(), into.size());
}

std::string RomFile::Name() const {
    return file_->Path();
}

void RomBytes::Read(uint64_t offset, std::span<uint8_t> into) {
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset)
        throw std::runtime_error("Cannot read " + name_ + ": it holds fewer bytes than asked for");
    if (!into.empty())
        std::memcpy(into.data(), bytes_.data() + offset, into.size());
}

RomHeader readRomHeader(RomSource& rom) {
    // The last header byte read: the second DSi marker's.
    constexpr uint64_t kHeaderBytesRead = kDsiSecondMarkerOffset + 4;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min(rom.Size(), kHeaderBytesRead)));
    rom.Read(0, bytes);
    PseudoReadFile header(SharedBytes(std::move(bytes)), rom.Name());
    return readRomHeader(header);
}

uint16_t findSdats(RomSource& source, SDAT& combined, bool verbose, std::ostream& progress,
                   const RomSearchLimits& limits, std::vector<FoundSdat>* foundSdats) {
    RomWindow rom(source, limits);
    const std::string name = source.Name();
    uint16_t count = 0;
    ClaimedBlocks claimed;
    for (std::optional<uint64_t> found = rom.NextSignature(0); found;
         found = rom.NextSignature(*found + 1)) {
        // Reader positions are 32 bits wide; an archive starting beyond them cannot be read.
        if (*found > std::numeric_limits<uint32_t>::max())
            break;
        std::optional<std::vector<RomRange>> blocks = couldBeSdat(rom, *found);
        if (!blocks || !claimed.Claim(*blocks))
            continue;
        // The check keeps the archive's size inside the ROM.
        const uint32_t fileSize = *CandidateBytes(rom, *found).U32(8);
        SDAT sdat;
        bool read = false;
        // Reading inside its own size reads the same as reading on to the ROM's end, whose
        // limits are only wider; one that fails inside its size is read from the whole ROM.
        if (std::optional<SharedBytes> own = rom.OwnBytes(*found, fileSize)) {
            PseudoReadFile archive(std::move(*own), name);
            try {
                sdat.Read(stringify(uint32_t{count} + 1u), archive, true);
                read = true;
            } catch (const std::exception&) {
                sdat = SDAT();
            }
        }
        if (!read) {
            PseudoReadFile whole(rom.WholeBytes(), name);
            whole.startOffset = static_cast<uint32_t>(*found);
            try {
                sdat.Read(stringify(uint32_t{count} + 1u), whole, true);
            } catch (const std::exception&) {
                continue;
            }
        }
        // The archive keeps copies of its files, not the buffer it was read from, which may be
        // the whole ROM's.
        sdat.OwnFileBytes();
        ++count;
        size_t sequences = 0;
        const size_t records = sdat.infoSection.SEQrecord.entries.size();
        for (const INFOEntrySEQ& entry : sdat.infoSection.SEQrecord.entries)
            sequences += entry.sseq != nullptr;
        // Appending only fails when memory runs out, which leaves the merged archive half built:
        // that ends the run rather than dropping the candidate. The candidate is dropped
        // afterwards, so its contents move.
        Append(combined, std::move(sdat));
        if (foundSdats != nullptr)
            foundSdats->push_back({*found, static_cast<uint32_t>(sequences), records});
        if (verbose)
            progress << "Found SDAT with " << sequences << " SSEQ" << (sequences == 1 ? "" : "s")
                     << ".\n";
    }
    return count;
}

uint16_t findSdats(PseudoReadFile& rom, SDAT& combined, bool verbose, std::ostream& progress) {
    RomBytes source(rom.data, rom.name);
    uint16_t count = findSdats(source, combined, verbose, progress);
    rom.pos = 0;
    rom.startOffset = 0;
    return count;
}

void settleSequenceLabels(SDAT& combined) {
    INFORecord<INFOEntrySEQ>& record = combined.infoSection.SEQrecord;
    SYMBRecord* names = combined.symbOffset != 0 ? &combined.symbSection.SEQrecord : nullptr;
    if (names && names->entries.size() < record.entries.size()) {
        names->entries.resize(record.entries.size());
    }
    for (size_t i = 0; i < record.entries.size(); ++i) {
        INFOEntrySEQ& entry = record.entries[i];
        if (!record.IsPresent(i) || entry.sseq == nullptr)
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
