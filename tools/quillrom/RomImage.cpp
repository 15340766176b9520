// ROM header facts, the library name they give, and the SDAT signature search.
#include "RomImage.h"

#include <array>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <utility>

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
    for (int64_t found = findBytes(kSdatSignature, rom, 0); found >= 0;
         found = findBytes(kSdatSignature, rom, static_cast<size_t>(found) + 1)) {
        // Reader positions are 32 bits wide; an archive starting beyond them cannot be read.
        if (static_cast<uint64_t>(found) > std::numeric_limits<uint32_t>::max())
            break;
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
