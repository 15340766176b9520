// Instrument and wave pruning with renumbering of banks, wave archives and program changes.
#include "edit/PruneInstruments.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "edit/ProgramChanges.h"

namespace {

constexpr uint16_t kNoWaveArc = INFOEntryBANK::kNoWaveArc;
// Sound type of a square-wave region, whose swav holds a duty value instead of a wave number.
constexpr uint16_t kSquareWave = 2;
constexpr size_t kSlots = 4;
// Standard header and DATA block header of a sequence file; the command bytes follow.
constexpr size_t kSequenceHeaderSize = 28;

using Renumbering = std::map<uint32_t, uint32_t>;

bool playsWave(const SBNKInstrumentRange& range) {
    return range.record != kSquareWave;
}

// Writes value over the variable-length value of the given length at offset: 7-bit groups, most
// significant first, with leading 0x80 bytes (zero groups) filling the length.
void writeVarLengthKeepingLength(std::vector<uint8_t>& data, size_t offset, size_t length,
                                 uint32_t value) {
    std::vector<uint8_t> groups;
    do {
        groups.insert(groups.begin(), static_cast<uint8_t>(value & 0x7F));
        value >>= 7;
    } while (value != 0);
    if (groups.size() > length || offset + length > data.size())
        throw std::logic_error("program number does not fit its encoded argument");
    groups.insert(groups.begin(), length - groups.size(), 0);
    for (size_t i = 0; i < length; ++i)
        data[offset + i] = static_cast<uint8_t>(groups[i] | (i + 1 < length ? 0x80 : 0));
}

uint32_t readU32(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
           uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

// Puts the sequence's new command bytes into its file bytes: over the old ones where the file's
// header places them, or else after the 28 header bytes.
void updateSequenceFile(INFOEntrySEQ& entry, const std::vector<uint8_t>& commands) {
    // File bytes may be shared with other entries, so the change goes into a copy.
    std::vector<uint8_t> file = entry.fileData.ToVector();
    if (file.size() >= kSequenceHeaderSize) {
        uint64_t dataOffset = readU32(file, 24);
        if (dataOffset >= kSequenceHeaderSize && dataOffset + commands.size() <= file.size()) {
            std::copy(commands.begin(), commands.end(),
                      file.begin() + static_cast<std::ptrdiff_t>(dataOffset));
            entry.fileData = std::move(file);
            return;
        }
    }
    std::vector<uint8_t> rebuilt(
        file.begin(),
        file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), kSequenceHeaderSize)));
    rebuilt.resize(kSequenceHeaderSize, 0);
    rebuilt.insert(rebuilt.end(), commands.begin(), commands.end());
    entry.fileData = std::move(rebuilt);
}

}  // namespace

void PruneInstruments(SDAT& sdat, std::vector<PrunedBank>* pruned) {
    INFOSection& info = sdat.infoSection;
    auto& seqs = info.SEQrecord.entries;
    auto& banks = info.BANKrecord.entries;
    auto& waveArcs = info.WAVEARCrecord.entries;

    // Programs each bank's sequences select, program 0 included for a track that plays before
    // selecting one. A bank one of whose sequences picks a program while playing keeps every
    // instrument under its old number.
    std::map<uint32_t, std::vector<ProgramChange>> programChanges;
    std::map<uint32_t, std::set<uint32_t>> usedPrograms;
    std::set<uint32_t> banksKeptWhole;
    for (size_t s = 0; s < seqs.size(); ++s) {
        if (!info.SEQrecord.IsPresent(s) || seqs[s].sseq == nullptr)
            continue;
        ProgramUse use = ScanProgramUse(seqs[s].sseq->data);
        std::set<uint32_t>& programs = usedPrograms[seqs[s].bank];
        for (const ProgramChange& change : use.changes)
            programs.insert(change.program);
        if (use.playsProgramZero)
            programs.insert(0);
        if (use.choosesProgramWhilePlaying)
            banksKeptWhole.insert(seqs[s].bank);
        programChanges[static_cast<uint32_t>(s)] = std::move(use.changes);
    }
    for (uint32_t bank : banksKeptWhole)
        usedPrograms.erase(bank);

    // Instruments of each bank, the wave-archive slots they need and the waves they play.
    std::map<uint32_t, Renumbering> programRenumbering;
    std::map<uint32_t, std::set<uint32_t>> usedWaves;
    for (size_t b = 0; b < banks.size(); ++b) {
        SBNK* sbnk = banks[b].sbnk;
        if (sbnk == nullptr)
            continue;
        auto used = usedPrograms.find(static_cast<uint32_t>(b));
        if (used != usedPrograms.end() && !used->second.empty()) {
            Renumbering& renumbering = programRenumbering[static_cast<uint32_t>(b)];
            std::vector<SBNKInstrument> kept;
            for (uint32_t program : used->second) {
                if (program >= sbnk->instruments.size())
                    continue;
                renumbering[program] = static_cast<uint32_t>(kept.size());
                kept.push_back(sbnk->instruments[program]);
            }
            if (pruned != nullptr && kept.size() < sbnk->instruments.size()) {
                PrunedBank removed{static_cast<uint32_t>(b), {}};
                for (uint32_t program = 0; program < sbnk->instruments.size(); ++program)
                    if (used->second.count(program) == 0)
                        removed.instruments.push_back(program);
                pruned->push_back(std::move(removed));
            }
            sbnk->instruments = std::move(kept);
            sbnk->count = static_cast<uint32_t>(sbnk->instruments.size());
            sbnk->FixOffsets();
        }

        std::array<std::set<uint32_t>, kSlots> wavesBySlot;
        for (const SBNKInstrument& instrument : sbnk->instruments)
            for (const SBNKInstrumentRange& range : instrument.ranges)
                if (playsWave(range) && range.swar < kSlots)
                    wavesBySlot[range.swar].insert(range.swav);
        std::array<uint16_t, 4>& slots = banks[b].waveArcs;
        for (size_t slot = 0; slot < kSlots; ++slot) {
            if (slots[slot] == kNoWaveArc)
                continue;
            if (wavesBySlot[slot].empty())
                slots[slot] = kNoWaveArc;
            else
                usedWaves[slots[slot]].insert(wavesBySlot[slot].begin(), wavesBySlot[slot].end());
        }
    }

    // Waves of each wave archive, renumbered by rank.
    std::map<uint32_t, Renumbering> waveRenumbering;
    for (const auto& [w, waves] : usedWaves) {
        if (w >= waveArcs.size() || waveArcs[w].swar == nullptr)
            continue;
        SWAR& swar = *waveArcs[w].swar;
        Renumbering& renumbering = waveRenumbering[w];
        std::map<uint32_t, SWAV> kept;
        for (uint32_t wave : waves) {
            auto found = swar.swavs.find(wave);
            if (found == swar.swavs.end())
                continue;
            uint32_t newNumber = static_cast<uint32_t>(kept.size());
            renumbering[wave] = newNumber;
            kept.emplace(newNumber, std::move(found->second));
        }
        swar.swavs = std::move(kept);
        swar.header.fileSize = swar.FileSize();
        std::vector<uint8_t> bytes;
        PseudoWrite out(&bytes);
        swar.Write(out);
        waveArcs[w].fileData = std::move(bytes);
    }

    // Bank regions follow their waves' new numbers; every bank is written again.
    for (INFOEntryBANK& bank : banks) {
        if (bank.sbnk == nullptr)
            continue;
        SBNK& sbnk = *bank.sbnk;
        for (SBNKInstrument& instrument : sbnk.instruments) {
            for (SBNKInstrumentRange& range : instrument.ranges) {
                if (!playsWave(range) || range.swar >= kSlots)
                    continue;
                auto renumbering = waveRenumbering.find(bank.waveArcs[range.swar]);
                if (renumbering == waveRenumbering.end())
                    continue;
                auto wave = renumbering->second.find(range.swav);
                if (wave != renumbering->second.end())
                    range.swav = static_cast<uint16_t>(wave->second);
            }
        }
        sbnk.FixOffsets();
        sbnk.header.fileSize = 16 + ((sbnk.Size() + 3) & ~3u);
        std::vector<uint8_t> bytes;
        PseudoWrite out(&bytes);
        sbnk.Write(out);
        bank.fileData = std::move(bytes);
    }

    // Program changes follow their instruments' new numbers, each argument keeping its length.
    for (auto& [s, changes] : programChanges) {
        INFOEntrySEQ& entry = seqs[s];
        auto renumbering = programRenumbering.find(entry.bank);
        if (renumbering == programRenumbering.end())
            continue;
        std::vector<uint8_t> commands = entry.sseq->data;
        bool changed = false;
        for (const ProgramChange& change : changes) {
            auto program = renumbering->second.find(change.program);
            if (program == renumbering->second.end() || program->second == change.program)
                continue;
            writeVarLengthKeepingLength(commands, change.offset,
                                        encodedArgumentLength(commands, change.offset),
                                        program->second);
            changed = true;
        }
        if (!changed)
            continue;
        updateSequenceFile(entry, commands);
        entry.sseq->data = std::move(commands);
    }

    // The FAT records follow the pruned files for whoever compares files by them next.
    sdat.FixOffsets();
}
