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

// The count is the number of offsets in the list, which may far exceed the records behind them.
struct ListPlan {
    uint32_t count = 1;
    ListForm form = ListForm::Distinct;
};

// Used both to reserve space and to write the records, so the two agree. For 1000 sequences,
// Distinct lays 12000 bytes of records and the other forms 12, each beside 4000 bytes of offsets.
uint32_t recordsLaid(const ListPlan& plan) {
    return plan.form == ListForm::Distinct ? plan.count : 1;
}

// An INFO block with sequence, bank, wave-archive and player lists laid out as planned. Every
// sequence uses file 0 and bank 0, the bank file 1 and wave archive 0, each wave archive file 2.
std::vector<uint8_t> infoBlock(const ListPlan& seqs, const ListPlan& waveArcs) {
    const ListPlan bank{1, ListForm::Distinct};
    const ListPlan player{1, ListForm::Distinct};
    // The lists start after the 8-byte block header, eight list offsets (32 bytes) and 24 zero
    // bytes.
    const uint32_t seqList = 64;
    // A list takes 4 bytes for its count and 4 per offset, so 1000 sequences put the next list at
    // 64 + 4 + 4000 = 4068. An empty list is its zero count alone.
    const uint32_t seqArcList = seqList + 4 + 4 * seqs.count;
    const uint32_t bankList = seqArcList + 4;
    const uint32_t waveList = bankList + 4 + 4 * bank.count;
    const uint32_t playerList = waveList + 4 + 4 * waveArcs.count;
    const uint32_t groupList = playerList + 4 + 4 * player.count;
    // Skips the last three lists, which are empty and take 4 bytes each.
    uint32_t position = groupList + 12;
    // Records follow the lists in the order they are written below. Each step must equal the bytes
    // written for that kind, or the later offsets point into the wrong record.
    const uint32_t seqRecords = position;
    position += 12 * recordsLaid(seqs);
    const uint32_t bankRecords = position;
    position += 12;
    const uint32_t waveRecords = position;
    position += 4 * recordsLaid(waveArcs);
    const uint32_t playerRecords = position;
    position += 8;

    ByteBuilder info;
    // By now the position has passed the last record, so it is the size of the whole block and
    // needs no patching later.
    info.Chars("INFO").U32(position);
    for (uint32_t offset : {seqList, seqArcList, bankList, waveList, playerList, groupList,
                            groupList + 4, groupList + 8})
        info.U32(offset);
    info.Zeros(24);
    // Writes one list; `first` is the offset of its first record, counted from the start of the
    // block.
    auto list = [&](const ListPlan& plan, uint32_t first, uint32_t recordSize) {
        info.U32(plan.count);
        for (uint32_t i = 0; i < plan.count; ++i) {
            switch (plan.form) {
                case ListForm::Shared:
                    info.U32(first);
                    break;
                case ListForm::Distinct:
                    info.U32(first + i * recordSize);
                    break;
                case ListForm::FirstPresent:
                    // Offset 0 marks an absent entry, so only entry 0 leads to a record.
                    info.U32(i == 0 ? first : 0);
                    break;
            }
        }
    };
    list(seqs, seqRecords, 12);
    info.U32(0);
    list(bank, bankRecords, 12);
    list(waveArcs, waveRecords, 4);
    list(player, playerRecords, 8);
    info.Zeros(12);
    // Each pass writes 12 bytes, the size reserved above. Distinct records differ in their offset
    // only, not in content.
    for (uint32_t i = 0; i < recordsLaid(seqs); ++i)
        info.U16(0).U16(0).U16(0).U8(127).U8(64).U8(32).U8(0).U16(0);
    info.U16(1).U16(0).U16(0).U16(kNoWaveArc).U16(kNoWaveArc).U16(kNoWaveArc);
    for (uint32_t i = 0; i < recordsLaid(waveArcs); ++i)
        info.U16(2).U16(0);
    info.U16(1).U16(0xFFFF).U32(0);
    return info.Take();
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
    // With two sequences the lists start at 64, 76, 80, 84, 88 and 92, and the name lands at 104.
    const uint32_t nameOffset = groupList + 12;
    // Counts the name's terminator but not the padding that Align adds at the end. A 64-character
    // name there gives 169, while the returned block is 172 bytes long.
    const uint32_t size = nameOffset + static_cast<uint32_t>(name.size()) + 1;
    ByteBuilder symb;
    symb.Chars("SYMB").U32(size);
    for (uint32_t offset : {seqList, seqArcList, bankList, waveList, playerList, groupList,
                            groupList + 4, groupList + 8})
        symb.U32(offset);
    symb.Zeros(24).U32(count);
    for (uint32_t i = 0; i < count; ++i)
        symb.U32(name.empty() ? 0 : nameOffset);
    symb.U32(0).U32(0).U32(0).U32(0).Zeros(12).Text(name).Align(4);
    return symb.Take();
}

// Lays the header, SYMB, INFO, FAT and FILE blocks back to back. All offsets are worked out first,
// so the bytes can be appended in one pass.
std::vector<uint8_t> archive(const std::vector<uint8_t>& symb, const std::vector<uint8_t>& info,
                             const std::vector<std::vector<uint8_t>>& files) {
    // Without names the SYMB offset and size are both 0, and INFO directly follows the 0x40-byte
    // header.
    const uint32_t symbOffset = symb.empty() ? 0 : 0x40;
    const uint32_t infoOffset = 0x40 + static_cast<uint32_t>(symb.size());
    const uint32_t fatOffset = infoOffset + static_cast<uint32_t>(info.size());
    // A 12-byte block header and 16 bytes per file: 60 for three files.
    const uint32_t fatSize = 12 + 16 * static_cast<uint32_t>(files.size());
    const uint32_t fileOffset = fatOffset + fatSize;
    uint32_t fileBlockSize = 24;
    for (const std::vector<uint8_t>& file : files)
        fileBlockSize += static_cast<uint32_t>(file.size());

    ByteBuilder sdat;
    sdat.Chars("SDAT").U32(0x0100FEFF).U32(fileOffset + fileBlockSize).U16(0x40);
    // The number of blocks, which drops by one when SYMB is left out.
    sdat.U16(symb.empty() ? 3 : 4);
    sdat.U32(symbOffset).U32(static_cast<uint32_t>(symb.size())).U32(infoOffset);
    sdat.U32(static_cast<uint32_t>(info.size())).U32(fatOffset).U32(fatSize).U32(fileOffset);
    sdat.U32(fileBlockSize).Zeros(16);
    sdat.Bytes(symb).Bytes(info);
    sdat.Chars("FAT ").U32(fatSize).U32(static_cast<uint32_t>(files.size()));
    // FAT offsets count from the start of the archive, and the first file follows the 24-byte FILE
    // header. Files are written below in the same order and without padding, which these positions
    // depend on.
    uint32_t position = fileOffset + 24;
    for (const std::vector<uint8_t>& file : files) {
        sdat.U32(position).U32(static_cast<uint32_t>(file.size())).Zeros(8);
        position += static_cast<uint32_t>(file.size());
    }
    sdat.Chars("FILE").U32(fileBlockSize).U32(static_cast<uint32_t>(files.size())).Zeros(12);
    for (const std::vector<uint8_t>& file : files)
        sdat.Bytes(file);
    return sdat.Take();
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
    // Reached only by a value outside the enum, as each named shape returns above.
    throw std::logic_error("unknown hostile shape");
}

std::vector<uint8_t> hostileArchive(HostileShape shape, uint32_t records) {
    std::vector<uint8_t> sequence = SequenceBuilder().Program(0).Note(60, 127, 48).End().Sseq();
    std::vector<uint8_t> bank = buildSBNK({InstrumentDescription::Plain(1, RegionBody{})});
    // A large wave when the wave archive is what the records share, a tiny one otherwise.
    size_t waveBytes = shape == HostileShape::SharedWaveArchive ? 64 * 1024 : 16;
    std::vector<uint8_t> waveArchive = buildSWAR({WaveDescription::Make(
        2, adpcmData(0, 0, std::vector<uint8_t>(waveBytes, 0x17)), 0, true)});
    // The order fixes the file numbers that infoBlock writes into its records: 0 sequence, 1 bank,
    // 2 wave archive.
    const std::vector<std::vector<uint8_t>> files = {sequence, bank, waveArchive};

    ListPlan seqs{records, ListForm::Distinct};
    ListPlan waveArcs{1, ListForm::Distinct};
    std::vector<uint8_t> symb;
    switch (shape) {
        case HostileShape::SharedRecord:
            seqs.form = ListForm::Shared;
            break;
        // Needs no change: the default plan already lays distinct records, and infoBlock gives all
        // of them file 0.
        case HostileShape::SharedFile:
            break;
        case HostileShape::AbsentRecords:
            seqs.form = ListForm::FirstPresent;
            break;
        case HostileShape::SharedName:
            // The name is 64 characters long, while each further record adds only a 4-byte offset
            // to this block.
            symb = sharedNameSymb(records, "BGM_" + std::string(60, 'N'));
            break;
        case HostileShape::AbsentNames:
            // INFO keeps a single sequence, so the long list of empty name offsets in SYMB
            // outnumbers the records it belongs to.
            seqs.count = 1;
            symb = sharedNameSymb(records, "");
            break;
        case HostileShape::SharedWaveArchive:
            seqs.count = 1;
            // Each of these records is only 4 bytes plus a 4-byte offset, yet leads to the file
            // with the 64 KB wave.
            waveArcs.count = records;
            break;
    }
    return archive(symb, infoBlock(seqs, waveArcs), files);
}
