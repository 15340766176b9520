// Crafted SDAT archives for memory tests: INFO and SYMB lists laid out by hand so that many
// records share one record, one name or one file.
#include "support/HostileArchives.h"

#include <stdexcept>

#include "support/ByteBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

constexpr uint32_t kNoWaveArc = 0xFFFF;

// The records of one INFO list: their count, and either one record shared by all, or one record
// each, or absent entries around a present first one.
enum class ListForm { Shared, Distinct, FirstPresent };

struct ListPlan {
    uint32_t count = 1;
    ListForm form = ListForm::Distinct;
};

uint32_t recordsLaid(const ListPlan& plan) {
    return plan.form == ListForm::Distinct ? plan.count : 1;
}

// An INFO block with sequence, bank, wave-archive and player lists laid out as planned. Every
// sequence uses file 0 and bank 0, the bank file 1 and wave archive 0, each wave archive file 2.
std::vector<uint8_t> infoBlock(const ListPlan& seqs, const ListPlan& waveArcs) {
    const ListPlan bank{1, ListForm::Distinct};
    const ListPlan player{1, ListForm::Distinct};
    const uint32_t seqList = 64;
    const uint32_t seqArcList = seqList + 4 + 4 * seqs.count;
    const uint32_t bankList = seqArcList + 4;
    const uint32_t waveList = bankList + 4 + 4 * bank.count;
    const uint32_t playerList = waveList + 4 + 4 * waveArcs.count;
    const uint32_t groupList = playerList + 4 + 4 * player.count;
    uint32_t position = groupList + 12;
    const uint32_t seqRecords = position;
    position += 12 * recordsLaid(seqs);
    const uint32_t bankRecords = position;
    position += 12;
    const uint32_t waveRecords = position;
    position += 4 * recordsLaid(waveArcs);
    const uint32_t playerRecords = position;
    position += 8;

    ByteBuilder info;
    info.chars("INFO").u32(position);
    for (uint32_t offset : {seqList, seqArcList, bankList, waveList, playerList, groupList,
                            groupList + 4, groupList + 8})
        info.u32(offset);
    info.zeros(24);
    auto list = [&](const ListPlan& plan, uint32_t first, uint32_t recordSize) {
        info.u32(plan.count);
        for (uint32_t i = 0; i < plan.count; ++i) {
            switch (plan.form) {
                case ListForm::Shared:
                    info.u32(first);
                    break;
                case ListForm::Distinct:
                    info.u32(first + i * recordSize);
                    break;
                case ListForm::FirstPresent:
                    info.u32(i == 0 ? first : 0);
                    break;
            }
        }
    };
    list(seqs, seqRecords, 12);
    info.u32(0);
    list(bank, bankRecords, 12);
    list(waveArcs, waveRecords, 4);
    list(player, playerRecords, 8);
    info.zeros(12);
    for (uint32_t i = 0; i < recordsLaid(seqs); ++i)
        info.u16(0).u16(0).u16(0).u8(127).u8(64).u8(32).u8(0).u16(0);
    info.u16(1).u16(0).u16(0).u16(kNoWaveArc).u16(kNoWaveArc).u16(kNoWaveArc);
    for (uint32_t i = 0; i < recordsLaid(waveArcs); ++i)
        info.u16(2).u16(0);
    info.u16(1).u16(0xFFFF).u32(0);
    return info.take();
}

// A SYMB block naming `count` sequences, every name offset pointing at the one name given, or
// none of them named when the name is empty.
std::vector<uint8_t> sharedNameSymb(uint32_t count, const std::string& name) {
    const uint32_t seqList = 64;
    const uint32_t seqArcList = seqList + 4 + 4 * count;
    const uint32_t bankList = seqArcList + 4;
    const uint32_t waveList = bankList + 4;
    const uint32_t playerList = waveList + 4;
    const uint32_t groupList = playerList + 4;
    const uint32_t nameOffset = groupList + 12;
    const uint32_t size = nameOffset + static_cast<uint32_t>(name.size()) + 1;
    ByteBuilder symb;
    symb.chars("SYMB").u32(size);
    for (uint32_t offset : {seqList, seqArcList, bankList, waveList, playerList, groupList,
                            groupList + 4, groupList + 8})
        symb.u32(offset);
    symb.zeros(24).u32(count);
    for (uint32_t i = 0; i < count; ++i)
        symb.u32(name.empty() ? 0 : nameOffset);
    symb.u32(0).u32(0).u32(0).u32(0).zeros(12).text(name).align(4);
    return symb.take();
}

std::vector<uint8_t> archive(const std::vector<uint8_t>& symb, const std::vector<uint8_t>& info,
                             const std::vector<std::vector<uint8_t>>& files) {
    const uint32_t symbOffset = symb.empty() ? 0 : 0x40;
    const uint32_t infoOffset = 0x40 + static_cast<uint32_t>(symb.size());
    const uint32_t fatOffset = infoOffset + static_cast<uint32_t>(info.size());
    const uint32_t fatSize = 12 + 16 * static_cast<uint32_t>(files.size());
    const uint32_t fileOffset = fatOffset + fatSize;
    uint32_t fileBlockSize = 24;
    for (const std::vector<uint8_t>& file : files)
        fileBlockSize += static_cast<uint32_t>(file.size());

    ByteBuilder sdat;
    sdat.chars("SDAT").u32(0x0100FEFF).u32(fileOffset + fileBlockSize).u16(0x40);
    sdat.u16(symb.empty() ? 3 : 4);
    sdat.u32(symbOffset).u32(static_cast<uint32_t>(symb.size())).u32(infoOffset);
    sdat.u32(static_cast<uint32_t>(info.size())).u32(fatOffset).u32(fatSize).u32(fileOffset);
    sdat.u32(fileBlockSize).zeros(16);
    sdat.bytes(symb).bytes(info);
    sdat.chars("FAT ").u32(fatSize).u32(static_cast<uint32_t>(files.size()));
    uint32_t position = fileOffset + 24;
    for (const std::vector<uint8_t>& file : files) {
        sdat.u32(position).u32(static_cast<uint32_t>(file.size())).zeros(8);
        position += static_cast<uint32_t>(file.size());
    }
    sdat.chars("FILE").u32(fileBlockSize).u32(static_cast<uint32_t>(files.size())).zeros(12);
    for (const std::vector<uint8_t>& file : files)
        sdat.bytes(file);
    return sdat.take();
}

}  // namespace

std::string hostileShapeName(HostileShape shape) {
    switch (shape) {
        case HostileShape::SharedRecord:
            return "SharedRecord";
        case HostileShape::SharedFile:
            return "SharedFile";
        case HostileShape::AbsentRecords:
            return "AbsentRecords";
        case HostileShape::SharedName:
            return "SharedName";
        case HostileShape::AbsentNames:
            return "AbsentNames";
        case HostileShape::SharedWaveArchive:
            return "SharedWaveArchive";
    }
    throw std::logic_error("unknown hostile shape");
}

std::vector<uint8_t> hostileArchive(HostileShape shape, uint32_t records) {
    std::vector<uint8_t> sequence = SequenceBuilder().program(0).note(60, 127, 48).end().sseq();
    std::vector<uint8_t> bank = buildSBNK({InstrumentDescription::plain(1, RegionBody{})});
    // A large wave when the wave archive is what the records share, a tiny one otherwise.
    size_t waveBytes = shape == HostileShape::SharedWaveArchive ? 64 * 1024 : 16;
    std::vector<uint8_t> waveArchive = buildSWAR({WaveDescription::make(
        2, adpcmData(0, 0, std::vector<uint8_t>(waveBytes, 0x17)), 0, true)});
    const std::vector<std::vector<uint8_t>> files = {sequence, bank, waveArchive};

    ListPlan seqs{records, ListForm::Distinct};
    ListPlan waveArcs{1, ListForm::Distinct};
    std::vector<uint8_t> symb;
    switch (shape) {
        case HostileShape::SharedRecord:
            seqs.form = ListForm::Shared;
            break;
        case HostileShape::SharedFile:
            break;
        case HostileShape::AbsentRecords:
            seqs.form = ListForm::FirstPresent;
            break;
        case HostileShape::SharedName:
            symb = sharedNameSymb(records, "BGM_" + std::string(60, 'N'));
            break;
        case HostileShape::AbsentNames:
            seqs.count = 1;
            symb = sharedNameSymb(records, "");
            break;
        case HostileShape::SharedWaveArchive:
            seqs.count = 1;
            waveArcs.count = records;
            break;
    }
    return archive(symb, infoBlock(seqs, waveArcs), files);
}
