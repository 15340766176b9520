// Hand layout of whole SDAT archives for fixtures.
#include "support/SdatBuilder.h"

#include <algorithm>
#include <utility>

#include "support/ByteBuilder.h"

namespace {

// Gathers entries and their file bytes through the add methods, then lays out the archive in
// Build. Entries refer to files by their index in files_, and Build alone turns these into FAT
// indices, so entry fields and layout switches can change until it runs. Build fills two parallel
// sets of eight lists, INFO records and SYMB names, which infoBlock and symbBlock turn into bytes.
// Offsets and sizes not known yet are first written as zero and patched once the data they
// describe is placed.
constexpr uint32_t kMagic = 0x0100FEFF;

// One entry of a SYMB or INFO list: absent entries have no name or record.
struct ListEntry {
    // False by default, so pushing {} into a record list makes an absent entry: it holds its
    // index, and its offset stays 0.
    bool present = false;
    std::vector<uint8_t> bytes;  // the INFO record
    std::string name;            // the SYMB name
};
using Lists = std::array<std::vector<ListEntry>, 8>;

// The name stays empty because names travel in a separate set of lists.
ListEntry record(std::vector<uint8_t> bytes) {
    return {true, std::move(bytes), ""};
}

// The present flag matters here just for empty names: it decides whether symbBlock writes an empty
// string or leaves the offset 0. An absent entry that has a label still gets it written.
ListEntry name(const std::string& text, bool present = true) {
    return {present, {}, text};
}

// A small file of a kind the model does not read (sequence archive, stream).
std::vector<uint8_t> foreignFile(const std::string& type) {
    // The sizes are fixed by hand: a 16-byte header and a 24-byte DATA block (8 bytes of head, 16
    // of zeros) give the 40 in the size field. Changing the contents means changing both numbers.
    ByteBuilder file;
    file.Chars(type).U32(kMagic).U32(40).U16(0x10).U16(1);
    file.Chars("DATA").U32(24).Zeros(16);
    return file.Take();
}

// SYMB: header, the eight lists' counts and name offsets, then the names. The sequence-archive
// list has a name and a sub-list offset per entry, each sub-list naming the archive's sequences.
std::vector<uint8_t> symbBlock(const Lists& lists, bool unnamedWithoutOffset) {
    // Works in two passes: the first writes the counts and zeroed offsets and remembers where each
    // field lies, the second appends the names and patches those fields. Offsets count from the
    // start of the block.
    ByteBuilder block;
    block.Chars("SYMB").U32(0).Zeros(32).Zeros(24);
    std::array<std::vector<size_t>, 8> nameFields;
    std::vector<size_t> subListFields;
    for (size_t list = 0; list < 8; ++list) {
        block.Put32(8 + 4 * list, static_cast<uint32_t>(block.Size()));
        block.U32(static_cast<uint32_t>(lists[list].size()));
        for (size_t i = 0; i < lists[list].size(); ++i) {
            nameFields[list].push_back(block.Size());
            block.U32(0);
            // Entries of this list are 8 bytes wide, a name offset followed by a sub-list offset,
            // where the other lists have 4.
            if (list == 1) {
                subListFields.push_back(block.Size());
                block.U32(0);
            }
        }
    }
    for (size_t list = 0; list < 8; ++list) {
        for (size_t i = 0; i < lists[list].size(); ++i) {
            const ListEntry& entry = lists[list][i];
            // Three cases for an entry without a name: absent, its offset stays 0; present, it
            // points at an empty string; with unnamedWithoutOffset, it stays 0 even when present.
            if (entry.name.empty() && (unnamedWithoutOffset || !entry.present))
                continue;
            block.Put32(nameFields[list][i], static_cast<uint32_t>(block.Size()));
            block.Text(entry.name);
        }
    }
    for (size_t field : subListFields) {
        block.Put32(field, static_cast<uint32_t>(block.Size()));
        // Computed before the sub-list is written: its count comes first, so the name offset sits
        // 4 bytes further on. The name itself then follows the 8 bytes of the sub-list.
        size_t nameField = block.Size() + 4;
        block.U32(1).U32(0);
        block.Put32(nameField, static_cast<uint32_t>(block.Size()));
        block.Text("SSAR_SEQ_0");
    }
    // Stored before the padding, so the block's own size field holds the unpadded length. Build
    // reads it back from there for the loose layout; swapping these two steps would lose that
    // value.
    block.Put32(4, static_cast<uint32_t>(block.Size()));
    block.Align(4);
    return block.Take();
}

// INFO: header, the eight lists' counts and record offsets, then the records, list by list in
// order or, for a loose layout, from the last list to the first.
std::vector<uint8_t> infoBlock(const Lists& lists, bool reversedRecords) {
    // Uses the same two passes as symbBlock. Since the offset fields are remembered by list and
    // index, records can be placed in another order while the offset tables keep theirs.
    ByteBuilder block;
    block.Chars("INFO").U32(0).Zeros(32).Zeros(24);
    std::array<std::vector<size_t>, 8> offsetFields;
    for (size_t list = 0; list < 8; ++list) {
        block.Put32(8 + 4 * list, static_cast<uint32_t>(block.Size()));
        block.U32(static_cast<uint32_t>(lists[list].size()));
        for (size_t i = 0; i < lists[list].size(); ++i) {
            offsetFields[list].push_back(block.Size());
            block.U32(0);
        }
    }
    for (size_t step = 0; step < 8; ++step) {
        size_t list = reversedRecords ? 7 - step : step;
        for (size_t i = 0; i < lists[list].size(); ++i) {
            const ListEntry& entry = lists[list][i];
            // Skipping leaves the zero from the first pass in the entry's offset field, which is
            // what marks it as having no record.
            if (!entry.present)
                continue;
            block.Put32(offsetFields[list][i], static_cast<uint32_t>(block.Size()));
            block.Bytes(entry.bytes);
        }
    }
    // No padding is needed: the head is 64 bytes and the records Build supplies are 4, 8, 12 or 24
    // bytes long, so the block ends on a multiple of 4.
    block.Put32(4, static_cast<uint32_t>(block.Size()));
    return block.Take();
}

}  // namespace

// Returns the builder's own file index, which usually differs from the FAT index the file receives
// in Build.
size_t SdatBuilder::AddFile(std::vector<uint8_t> bytes) {
    files_.push_back(std::move(bytes));
    return files_.size() - 1;
}

// Fields without a parameter, such as the priorities and reserved values, keep the defaults of
// Sequence; change them through SequenceAt.
size_t SdatBuilder::AddSequence(const std::string& label, std::vector<uint8_t> sseq, uint16_t bank,
                                uint8_t volume, uint8_t player) {
    Sequence entry;
    entry.label = label;
    entry.file = AddFile(std::move(sseq));
    entry.bank = bank;
    entry.volume = volume;
    entry.player = player;
    sequences_.push_back(entry);
    return sequences_.size() - 1;
}

// Adds no file. Both entries hold the same file index, and Build numbers a file once, so both
// records get the same file ID. An otherSequence out of range throws before the entry is added.
size_t SdatBuilder::AddSequenceSharingFile(const std::string& label, size_t otherSequence,
                                           uint16_t bank, uint8_t volume, uint8_t player) {
    Sequence entry;
    entry.label = label;
    entry.file = sequences_.at(otherSequence).file;
    entry.bank = bank;
    entry.volume = volume;
    entry.player = player;
    sequences_.push_back(entry);
    return sequences_.size() - 1;
}

// The waveArcs values are written as given, without a check against the wave archive list, so a
// bank can be added before its archives or name one that does not exist.
size_t SdatBuilder::AddBank(const std::string& label, std::vector<uint8_t> sbnk,
                            std::array<uint16_t, 4> waveArcs) {
    Bank entry;
    entry.label = label;
    entry.file = AddFile(std::move(sbnk));
    entry.waveArcs = waveArcs;
    banks_.push_back(entry);
    return banks_.size() - 1;
}

size_t SdatBuilder::AddWaveArchive(const std::string& label, std::vector<uint8_t> swar) {
    WaveArchive entry;
    entry.label = label;
    entry.file = AddFile(std::move(swar));
    waveArchives_.push_back(entry);
    return waveArchives_.size() - 1;
}

size_t SdatBuilder::AddPlayer(const std::string& label, uint16_t maxSequences, uint16_t channelMask,
                              uint32_t heapSize) {
    // Initialized by position, so this must follow the field order of Player; the false is its
    // absent flag.
    players_.push_back({label, false, maxSequences, channelMask, heapSize});
    return players_.size() - 1;
}

// The entry takes up an index like any other: after one absent sequence in an empty list, the next
// AddSequence returns 1. Its default file index 0 is not used, since Build tests absent first.
size_t SdatBuilder::AddAbsentSequence() {
    Sequence entry;
    entry.absent = true;
    sequences_.push_back(entry);
    return sequences_.size() - 1;
}

size_t SdatBuilder::AddAbsentBank() {
    Bank entry;
    entry.absent = true;
    banks_.push_back(entry);
    return banks_.size() - 1;
}

size_t SdatBuilder::AddAbsentWaveArchive() {
    WaveArchive entry;
    entry.absent = true;
    waveArchives_.push_back(entry);
    return waveArchives_.size() - 1;
}

size_t SdatBuilder::AddAbsentPlayer() {
    Player entry;
    entry.absent = true;
    players_.push_back(entry);
    return players_.size() - 1;
}

// Leaves the builder unchanged by working on a copy of the files, to which the foreign ones are
// appended. It can therefore run again, for instance with another layout.
std::vector<uint8_t> SdatBuilder::Build() const {
    // FAT numbering: every file once, in the order in which the lists first use it.
    std::vector<std::vector<uint8_t>> files = files_;
    size_t sequenceArchiveFile = 0, streamFile = 0;
    if (layout.otherLists) {
        sequenceArchiveFile = files.size();
        files.push_back(foreignFile("SSAR"));
        streamFile = files.size();
        files.push_back(foreignFile("STRM"));
    }
    // The two tables are inverses: fatIndex goes from builder index to FAT record, fatOrder from
    // FAT record to builder index. If a wave archive, a bank and a sequence were added in that
    // order as files 0, 1 and 2, the default numbering gives fatOrder {2, 1, 0}, and shuffledFiles
    // gives {0, 1, 2}.
    std::vector<uint32_t> fatIndex(files.size(), 0);
    std::vector<size_t> fatOrder;
    std::vector<bool> numbered(files.size(), false);
    // Ignores a file that already has a number, so a shared file gets one FAT record. A file used
    // by absent entries alone is never numbered and is left out of the archive.
    auto number = [&](size_t file) {
        if (numbered[file])
            return;
        numbered[file] = true;
        fatIndex[file] = static_cast<uint32_t>(fatOrder.size());
        fatOrder.push_back(file);
    };
    auto numberSequences = [&] {
        for (const Sequence& entry : sequences_)
            if (!entry.absent)
                number(entry.file);
    };
    auto numberBanks = [&] {
        for (const Bank& entry : banks_)
            if (!entry.absent)
                number(entry.file);
    };
    auto numberWaveArchives = [&] {
        for (const WaveArchive& entry : waveArchives_)
            if (!entry.absent)
                number(entry.file);
    };
    auto numberOthers = [&] {
        if (!layout.otherLists)
            return;
        number(sequenceArchiveFile);
        number(streamFile);
    };
    if (layout.shuffledFiles) {
        numberOthers();
        numberWaveArchives();
        numberBanks();
        numberSequences();
    } else {
        numberSequences();
        numberBanks();
        numberWaveArchives();
        numberOthers();
    }
    // A forced ID changes just what the INFO record says. The entry's own file is still numbered
    // and written.
    auto fileIDOf = [&](size_t file, const std::optional<uint16_t>& forced) {
        return forced ? uint32_t{*forced} : fatIndex[file];
    };

    // INFO records and SYMB names, list by list.
    Lists records, names;
    // Each turn pushes one name and one record, even for an absent entry, so that index i means
    // the same entry in both sets. The numbers 0, 2, 3 and 4 used in these loops are the list
    // positions in the SYMB and INFO blocks.
    for (const Sequence& entry : sequences_) {
        names[0].push_back(name(entry.label, !entry.absent));
        if (entry.absent) {
            records[0].push_back({});
            continue;
        }
        ByteBuilder bytes;
        bytes.U16(fileIDOf(entry.file, entry.fileID)).U16(entry.reserved1).U16(entry.bank);
        bytes.U8(entry.volume).U8(entry.channelPriority).U8(entry.playerPriority).U8(entry.player);
        bytes.U8(entry.reserved2[0]).U8(entry.reserved2[1]);
        records[0].push_back(record(bytes.Take()));
    }
    for (const Bank& entry : banks_) {
        names[2].push_back(name(entry.label, !entry.absent));
        if (entry.absent) {
            records[2].push_back({});
            continue;
        }
        ByteBuilder bytes;
        bytes.U16(fileIDOf(entry.file, entry.fileID)).U16(entry.reserved1);
        for (uint16_t slot : entry.waveArcs)
            bytes.U16(slot);
        records[2].push_back(record(bytes.Take()));
    }
    for (const WaveArchive& entry : waveArchives_) {
        names[3].push_back(name(entry.label, !entry.absent));
        if (entry.absent) {
            records[3].push_back({});
            continue;
        }
        records[3].push_back(record(
            ByteBuilder().U16(fileIDOf(entry.file, entry.fileID)).U16(entry.reserved1).Take()));
    }
    for (const Player& entry : players_) {
        names[4].push_back(name(entry.label, !entry.absent));
        if (entry.absent) {
            records[4].push_back({});
            continue;
        }
        records[4].push_back(record(ByteBuilder()
                                        .U16(entry.maxSequences)
                                        .U16(entry.channelMask)
                                        .U32(entry.heapSize)
                                        .Take()));
    }
    // Fills the four remaining lists with one entry each. Without otherLists they are still
    // written, with a count of 0.
    if (layout.otherLists) {
        records[1].push_back(record(ByteBuilder()
                                        .U16(fatIndex[sequenceArchiveFile])
                                        .U16(0)
                                        .U16(0)
                                        .U8(100)
                                        .U8(64)
                                        .U8(32)
                                        .U8(0)
                                        .Zeros(2)
                                        .Take()));
        records[5].push_back(record(ByteBuilder().U32(1).U8(0).U8(1).U16(0).U32(0).Take()));
        records[6].push_back(record(ByteBuilder().U8(1).U8(0).Zeros(15).Zeros(7).Take()));
        records[7].push_back(record(
            ByteBuilder().U16(fatIndex[streamFile]).U16(0).U8(127).U8(64).U8(0).Zeros(5).Take()));
        names[1].push_back(name("SSAR_SE"));
        names[5].push_back(name("GROUP_ALL"));
        names[6].push_back(name("STRM_PLAYER"));
        names[7].push_back(name("STRM_VOICE"));
    }
    // Maps the four positions of layout.symbNames to list numbers, skipping list 1, the sequence
    // archives.
    const size_t kindLists[4] = {0, 2, 3, 4};
    for (size_t kind = 0; kind < 4; ++kind) {
        if (!layout.symbNames[kind])
            continue;
        std::vector<ListEntry>& list = names[kindLists[kind]];
        // Alters the names alone, so SYMB and INFO counts can disagree. With two sequences, a
        // wanted count of 4 adds EXTRA_2 and EXTRA_3, while 1 drops the second label.
        size_t wanted = *layout.symbNames[kind];
        for (size_t i = list.size(); i < wanted; ++i)
            list.push_back(name("EXTRA_" + std::to_string(i)));
        list.resize(wanted);
    }

    // The archive: header and section table, the blocks, the files.
    ByteBuilder archive;
    // The zero after the magic is the archive size, patched at the very end. The last field counts
    // the blocks, one fewer without SYMB.
    archive.Chars("SDAT").U32(kMagic).U32(0).U16(0x40).U16(layout.symb ? 4 : 3);
    // The 32 zeros are the section table, an offset and a size per block from 0x10 on. Without a
    // SYMB block its pair is never patched and stays 0.
    archive.Zeros(32).U16(layout.sdatCount).Zeros(14);
    size_t blockAlignment = layout.looseBlocks ? 32 : 4;
    if (layout.looseBlocks)
        archive.Zeros(0x20);
    if (layout.symb) {
        std::vector<uint8_t> symb = symbBlock(names, layout.looseBlocks);
        // Reads the little-endian size field back from the finished block. It is smaller than
        // symb.size() when symbBlock had to pad: 0x9D bytes of content become 0xA0, and the
        // default layout puts the 0xA0 in the archive header.
        uint32_t unpadded = symb[4] | symb[5] << 8 | symb[6] << 16 | uint32_t{symb[7]} << 24;
        archive.Put32(0x10, static_cast<uint32_t>(archive.Size()));
        archive.Put32(0x14, layout.looseBlocks ? unpadded : static_cast<uint32_t>(symb.size()));
        archive.Bytes(symb);
        archive.Align(blockAlignment);
    }
    std::vector<uint8_t> info = infoBlock(records, layout.looseBlocks);
    archive.Put32(0x18, static_cast<uint32_t>(archive.Size()));
    archive.Put32(0x1C, static_cast<uint32_t>(info.size()));
    archive.Bytes(info);
    archive.Align(blockAlignment);

    // The FAT precedes the files it describes, so its records start with zero offset and size. The
    // position is kept to find them again when the files are placed.
    size_t fatStart = archive.Size();
    uint32_t fatCount = static_cast<uint32_t>(fatOrder.size());
    archive.Chars("FAT ").U32(12 + 16 * fatCount).U32(fatCount);
    for (size_t i = 0; i < fatOrder.size(); ++i) {
        archive.U32(0).U32(0);
        if (layout.shuffledFiles)
            archive.U32(0xA5A5A5A5).U32(static_cast<uint32_t>(i) + 1);
        else
            archive.Zeros(8);
    }
    archive.Put32(0x20, static_cast<uint32_t>(fatStart));
    archive.Put32(0x24, 12 + 16 * fatCount);
    archive.Align(blockAlignment);

    size_t fileStart = archive.Size();
    archive.Chars("FILE").U32(0).U32(fatCount).Zeros(12);
    // Only the placement is reversed, not the numbering: file IDs in the INFO records stay valid
    // because each FAT record is found through fatIndex.
    std::vector<size_t> placement = fatOrder;
    if (layout.shuffledFiles)
        std::reverse(placement.begin(), placement.end());
    for (size_t file : placement) {
        if (layout.shuffledFiles)
            archive.Align(32);
        // Records are 16 bytes each after a 12-byte head, so the file with FAT index 2 has its
        // record at fatStart + 44. The offset stored there counts from the start of the archive,
        // not of the FILE block.
        size_t recordField = fatStart + 12 + 16 * fatIndex[file];
        archive.Put32(recordField, static_cast<uint32_t>(archive.Size()));
        archive.Put32(recordField + 4, static_cast<uint32_t>(files[file].size()));
        archive.Bytes(files[file]);
    }
    // Measured after the last file, so it covers the block's head, the files and any alignment
    // gaps between them. It goes both into the block and into the section table.
    uint32_t fileBlockSize = static_cast<uint32_t>(archive.Size() - fileStart);
    archive.Put32(fileStart + 4, fileBlockSize);
    archive.Put32(0x28, static_cast<uint32_t>(fileStart));
    archive.Put32(0x2C, fileBlockSize);
    // Has to come last, when nothing more is appended, for the size to cover the whole archive.
    archive.Put32(8, static_cast<uint32_t>(archive.Size()));
    return archive.Take();
}
