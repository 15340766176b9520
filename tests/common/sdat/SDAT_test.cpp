// Whole archives: reading every block and file, naming, recomputing offsets and writing back.
#include "sdat/SDAT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "support/ByteBuilder.h"
#include "support/Expect.h"
#include "support/HostileArchives.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

// Builds whole archives with SdatBuilder, reads them into an SDAT and checks the model, the bytes
// written from it and the errors for damaged input. readSdat and rewrite carry the data in and
// out, and describe turns a model into text so that two of them can be compared. richArchive is
// the common sample; the damage tests change single fields in its bytes and rely on the order of
// its files. Writing also updates the model, so the tests look at file IDs and sizes after the
// rewrite.
constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;

// Reads little-endian, so the bytes 38 12 00 00 give 0x1238. The top byte is widened first,
// because shifting it by 24 as an int could run into the sign bit; at() throws when the offset
// lies outside.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset) {
    return bytes.at(offset) | bytes.at(offset + 1) << 8 | bytes.at(offset + 2) << 16 |
           uint32_t{bytes.at(offset + 3)} << 24;
}

// The 64-bit FNV-1a hash: each byte is mixed in before the multiplication, so the order of the
// bytes counts as well as their values.
uint64_t hashOf(std::span<const uint8_t> bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// Takes a whole sample per step. The cast to unsigned keeps a negative sample from filling the
// upper 48 bits with its sign.
uint64_t hashOf(const std::vector<int16_t>& samples) {
    uint64_t hash = 14695981039346656037ull;
    for (int16_t sample : samples)
        hash = (hash ^ static_cast<uint16_t>(sample)) * 1099511628211ull;
    return hash;
}

// The reader is destroyed on return, so whatever the model refers to must outlive it. Strict
// reading is the default; passing false lets files with bad headers through.
SDAT readSdat(std::vector<uint8_t> bytes, bool failOnMissingFiles = true,
              const std::string& name = "test.sdat") {
    PseudoReadFile file(std::move(bytes));
    SDAT sdat;
    sdat.Read(name, file, failOnMissingFiles);
    return sdat;
}

// Takes the model by reference because writing updates it: callers check the new file IDs, the FAT
// count and the section sizes afterwards.
std::vector<uint8_t> rewrite(SDAT& sdat) {
    std::vector<uint8_t> bytes;
    PseudoWrite out(&bytes);
    sdat.Write(out);
    return bytes;
}

// Everything the model holds apart from offsets and, unless asked for, file IDs, one line per
// entry or file object, so that two models compare as texts and differences show line by line.
std::string describe(const SDAT& sdat, bool withFileIDs = true) {
    std::ostringstream out;
    out << "sdat " << sdat.filename << " count " << sdat.sdatCount << " symb "
        << (sdat.symbOffset != 0) << " pending " << sdat.labelsPending << "\n";
    const INFOSection& info = sdat.infoSection;
    // Counts the entries that have a file object. The objects are expected in entry order, so this
    // is also the position at which an entry's object should be found; absent entries do not
    // advance it.
    size_t object = 0;
    for (size_t i = 0; i < info.SEQrecord.entries.size(); ++i) {
        const INFOEntrySEQ& e = info.SEQrecord.entries[i];
        // The unary plus makes byte-sized fields print as numbers instead of characters.
        out << "seq " << i << " id " << (withFileIDs ? e.fileID : 0) << " " << e.reserved1 << " "
            << e.bank << " " << +e.volume << " " << +e.channelPriority << " " << +e.playerPriority
            << " " << +e.player << " " << +e.reserved2[0] << " " << +e.reserved2[1] << " ["
            << e.origFilename << "] " << e.sdatName << " data " << e.fileData.size() << ":"
            << hashOf(e.fileData);
        if (e.sseq != nullptr) {
            // The bounds are checked first, so a model with too few objects prints "linked 0"
            // instead of reading past the list.
            bool linked = object < sdat.SSEQs.size() && sdat.SSEQs[object].get() == e.sseq;
            out << " sseq linked " << linked << " [" << e.sseq->filename << "] ["
                << e.sseq->origFilename << "] " << e.sseq->entryNumber << " " << e.sseq->data.size()
                << ":" << hashOf(e.sseq->data);
            ++object;
        }
        out << "\n";
    }
    out << "sseqs " << sdat.SSEQs.size() << " linked " << object << "\n";
    object = 0;
    for (size_t i = 0; i < info.BANKrecord.entries.size(); ++i) {
        const INFOEntryBANK& e = info.BANKrecord.entries[i];
        out << "bank " << i << " id " << (withFileIDs ? e.fileID : 0) << " " << e.reserved1;
        for (uint16_t slot : e.waveArcs)
            out << " " << slot;
        out << " [" << e.origFilename << "] " << e.sdatName << " data " << e.fileData.size() << ":"
            << hashOf(e.fileData);
        if (e.sbnk != nullptr) {
            bool linked = object < sdat.SBNKs.size() && sdat.SBNKs[object].get() == e.sbnk;
            out << " sbnk linked " << linked << " [" << e.sbnk->filename << "] "
                << e.sbnk->entryNumber << " instruments " << e.sbnk->count;
            for (const SBNKInstrument& instrument : e.sbnk->instruments) {
                // This offset counts from the start of the bank's own file, so it stays the same
                // when the archive around it is laid out anew.
                out << " (" << +instrument.record << " " << instrument.offset;
                for (const SBNKInstrumentRange& r : instrument.ranges)
                    out << " " << +r.lowNote << "-" << +r.highNote << ":" << r.record << ":"
                        << r.swav << ":" << r.swar << ":" << +r.noteNumber << ":" << +r.pan;
                out << ")";
            }
            ++object;
        }
        out << "\n";
    }
    out << "sbnks " << sdat.SBNKs.size() << " linked " << object << "\n";
    object = 0;
    for (size_t i = 0; i < info.WAVEARCrecord.entries.size(); ++i) {
        const INFOEntryWAVEARC& e = info.WAVEARCrecord.entries[i];
        out << "wavearc " << i << " id " << (withFileIDs ? e.fileID : 0) << " " << e.reserved1
            << " [" << e.origFilename << "] " << e.sdatName << " data " << e.fileData.size() << ":"
            << hashOf(e.fileData);
        if (e.swar != nullptr) {
            bool linked = object < sdat.SWARs.size() && sdat.SWARs[object].get() == e.swar;
            out << " swar linked " << linked << " [" << e.swar->filename << "] "
                << e.swar->entryNumber;
            // The key is printed with each wave, so a wave that moved to another slot shows up
            // even if its samples are unchanged.
            for (const auto& [key, wave] : e.swar->swavs)
                out << " (" << key << " " << +wave.waveType << " " << +wave.loop << " "
                    << wave.sampleRate << " " << wave.loopStartSamples << " "
                    << wave.loopLengthSamples << " " << wave.Samples().size() << ":"
                    << hashOf(wave.Samples()) << ")";
            ++object;
        }
        out << "\n";
    }
    out << "swars " << sdat.SWARs.size() << " linked " << object << "\n";
    for (size_t i = 0; i < info.PLAYERrecord.entries.size(); ++i) {
        const INFOEntryPLAYER& e = info.PLAYERrecord.entries[i];
        out << "player " << i << " " << e.maxSequences << " " << e.channelMask << " " << e.heapSize
            << " [" << e.origFilename << "] " << e.sdatName << "\n";
    }
    // Names are compared only if the archive has a SYMB block; otherwise the labels were generated
    // while reading.
    if (sdat.symbOffset != 0) {
        const SYMBSection& symb = sdat.symbSection;
        for (const SYMBRecord* names :
             {&symb.SEQrecord, &symb.BANKrecord, &symb.WAVEARCrecord, &symb.PLAYERrecord}) {
            out << "names";
            for (const std::string& name : names->entries)
                out << " [" << name << "]";
            out << "\n";
        }
    }
    return out.str();
}

RegionBody body(uint16_t swav, uint16_t swar, uint8_t note = 60) {
    RegionBody region;
    region.swav = swav;
    region.swar = swar;
    region.noteNumber = note;
    return region;
}

// Slot 1 is left empty, so the archive has four slots but three waves, and the later waves have to
// keep the numbers 2 and 3.
std::vector<uint8_t> bgmWaves() {
    return buildSWAR(
        {WaveDescription::Make(SWAV::kPcm8, {0x80, 0x7F, 0x00, 0x10}, 0, true), std::nullopt,
         WaveDescription::Make(SWAV::kPcm16, {0x00, 0x80, 0xFF, 0x7F, 1, 2, 3, 4}, 1),
         WaveDescription::Make(SWAV::kAdpcm, adpcmData(-5, 10, {0x17, 0x8F, 0x70}), 1, true)});
}

std::vector<uint8_t> effectWaves() {
    return buildSWAR(
        {WaveDescription::Make(SWAV::kAdpcm, adpcmData(100, 0, {0x01, 0x23, 0x45, 0x67}))});
}

// Some regions name waves that do not exist: the last one asks for wave 5, while bgmWaves has the
// slots 0 to 3, and a drum uses the empty slot 1. Reading must carry such numbers along without
// looking them up.
std::vector<uint8_t> bgmBank() {
    return buildSBNK({
        InstrumentDescription::Plain(1, body(0, 0, 64)),
        InstrumentDescription::DrumSet(36, 38, {{1, body(1, 0)}, {3, body(0, 0)}, {1, body(2, 1)}}),
        InstrumentDescription::KeySplit(
            {40, 80, 127, 0, 0, 0, 0, 0},
            {{1, body(0, 0, 30)}, {2, body(3, 0)}, {1, body(2, 0, 90)}}),
        InstrumentDescription::Empty(),
        InstrumentDescription::Plain(2, body(5, 0)),
    });
}

std::vector<uint8_t> effectBank() {
    return buildSBNK({InstrumentDescription::Plain(1, body(0, 0))});
}

// An archive with every kind of entry and file: sequences on two banks and two players, banks
// with plain, drum-set, key-split and empty instruments over two wave archives that hold all
// three encodings, a sequence without a name, and unusual values in the carried fields.
SdatBuilder richArchive() {
    // Files are numbered by kind: sequences 0 to 2, banks 3 and 4, wave archives 5 and 6. The
    // damage tests address files by these numbers, so adding one here shifts them.
    SdatBuilder sdat;
    sdat.AddSequence("BGM_TITLE", buildSSEQ({0xC1, 0x7F, 0x81, 0x02, 0x3C, 0x7F, 0x30, 0xFF}), 0,
                     100, 0);
    sdat.AddSequence("", buildSSEQ({0x80, 0x10, 0xFF}), 1, 90, 1);
    sdat.AddSequence("SE_JUMP", buildSSEQ({0x81, 0x00, 0x40, 0x64, 0x18, 0xFF}), 1, 127, 1);
    // The values differ from one another, so fields that were swapped or dropped on the way cannot
    // go unnoticed.
    sdat.SequenceAt(2).reserved1 = 0x1234;
    sdat.SequenceAt(2).channelPriority = 1;
    sdat.SequenceAt(2).playerPriority = 2;
    sdat.SequenceAt(2).reserved2 = {0xAB, 0xCD};
    sdat.AddBank("BANK_BGM", bgmBank(), {0, 1, kNone, kNone});
    sdat.AddBank("BANK_SE", effectBank(), {1, kNone, kNone, kNone});
    sdat.BankAt(1).reserved1 = 0x5678;
    sdat.AddWaveArchive("WAVE_BGM", bgmWaves());
    sdat.AddWaveArchive("WAVE_SE", effectWaves());
    sdat.WaveArchiveAt(1).reserved1 = 0x9ABC;
    sdat.AddPlayer("PLAYER_BGM", 1, 0xFFFF, 0);
    sdat.AddPlayer("PLAYER_SE", 4, 0x0F00, 0x1000);
    sdat.layout.sdatCount = 2;
    return sdat;
}

TEST(SDATNew, IsAnEmptyArchiveOfThreeBlocks) {
    // A new archive has its header and section tags already set, but no SYMB block, which an
    // offset of 0 stands for.
    SDAT sdat;
    EXPECT_EQ(sdat.header.type, "SDAT");
    EXPECT_EQ(sdat.header.magic, 0x0100FEFFu);
    EXPECT_EQ(sdat.header.size, 0x40);
    EXPECT_EQ(sdat.header.blocks, 3);
    EXPECT_EQ(sdat.symbSection.type, "SYMB");
    EXPECT_EQ(sdat.infoSection.type, "INFO");
    EXPECT_EQ(sdat.fatSection.type, "FAT ");
    EXPECT_EQ(sdat.symbOffset, 0u);
    EXPECT_EQ(sdat.sdatCount, 0);
    EXPECT_FALSE(sdat.labelsPending);
    EXPECT_TRUE(sdat.SSEQs.empty());
}

TEST(SDATRead, NamesEntriesAndLinksTheirFiles) {
    SDAT sdat = readSdat(richArchive().Build(), true, "music/snd.sdat");
    const INFOSection& info = sdat.infoSection;
    ASSERT_EQ(sdat.SSEQs.size(), 3u);
    ASSERT_EQ(sdat.SBNKs.size(), 2u);
    ASSERT_EQ(sdat.SWARs.size(), 2u);
    EXPECT_EQ(sdat.sdatCount, 2);

    const SSEQ& title = *sdat.SSEQs[0];
    // The entry points at the very object in the list; an equal copy would not do.
    EXPECT_EQ(info.SEQrecord.entries[0].sseq, &title);
    EXPECT_EQ(title.filename, "0000 - BGM_TITLE");
    EXPECT_EQ(title.origFilename, "BGM_TITLE");
    EXPECT_EQ(title.entryNumber, 0);
    // The object holds the commands alone, whereas the entry's fileData is the complete file with
    // its headers, as the next comparison shows.
    EXPECT_EQ(title.data, (std::vector<uint8_t>{0xC1, 0x7F, 0x81, 0x02, 0x3C, 0x7F, 0x30, 0xFF}));
    EXPECT_EQ(info.SEQrecord.entries[0].fileData, buildSSEQ(title.data));
    EXPECT_EQ(info.SEQrecord.entries[0].sdatName, "music/snd.sdat");
    // A sequence whose SYMB name is empty keeps the empty name.
    EXPECT_EQ(sdat.SSEQs[1]->filename, "0001 - ");
    EXPECT_EQ(info.SEQrecord.entries[1].origFilename, "");
    EXPECT_EQ(info.SEQrecord.entries[2].reserved1, 0x1234);
    EXPECT_EQ(info.SEQrecord.entries[2].reserved2, (std::array<uint8_t, 2>{0xAB, 0xCD}));

    // Only sequences get the index in front of their label; banks and wave archives use the label
    // as it is.
    EXPECT_EQ(sdat.SBNKs[1]->filename, "BANK_SE");
    EXPECT_EQ(sdat.SBNKs[1]->entryNumber, 1);
    EXPECT_EQ(info.BANKrecord.entries[1].sbnk, sdat.SBNKs[1].get());
    EXPECT_EQ(info.BANKrecord.entries[0].waveArcs, (std::array<uint16_t, 4>{0, 1, kNone, kNone}));
    EXPECT_EQ(sdat.SBNKs[0]->count, 5u);
    EXPECT_EQ(sdat.SWARs[0]->filename, "WAVE_BGM");
    // The empty slot takes no place in the map: three waves under the keys 0, 2 and 3.
    EXPECT_EQ(sdat.SWARs[0]->swavs.size(), 3u);
    EXPECT_EQ(info.WAVEARCrecord.entries[1].swar, sdat.SWARs[1].get());
    EXPECT_EQ(info.PLAYERrecord.entries[1].origFilename, "PLAYER_SE");
    EXPECT_EQ(info.PLAYERrecord.entries[1].heapSize, 0x1000u);
    EXPECT_EQ(info.PLAYERrecord.entries[1].FullName(true), "music/snd.sdat/PLAYER_SE");
}

TEST(SDATRead, WithoutSymbNamesComeFromFileIDsAndPlayerIndices) {
    SdatBuilder builder;
    // 0x2B sequences take the file IDs 0 to 0x2A, so the bank gets 0x2B and the wave archive 0x2C.
    // All these IDs need hexadecimal letters, which a decimal label would miss.
    for (int i = 0; i < 0x2B; ++i)
        builder.AddSequence("", buildSSEQ({0xFF}));
    builder.AddBank("", effectBank());
    builder.AddWaveArchive("", effectWaves());
    for (int i = 0; i < 0x11; ++i)
        builder.AddPlayer("");
    builder.layout.symb = false;
    SDAT sdat = readSdat(builder.Build());
    EXPECT_EQ(sdat.SSEQs[0x2A]->filename, "SSEQ002a");
    EXPECT_EQ(sdat.SSEQs[0x2A]->origFilename, "SSEQ002a");
    EXPECT_EQ(sdat.SBNKs[0]->filename, "SBNK002b");
    EXPECT_EQ(sdat.infoSection.WAVEARCrecord.entries[0].origFilename, "SWAR002c");
    // Players have no file, so their label comes from the index, in two hexadecimal digits: the
    // 17th player is PLAYER10.
    EXPECT_EQ(sdat.infoSection.PLAYERrecord.entries[0x10].origFilename, "PLAYER10");
}

TEST(SDATRead, DisplayNamesCarryTheIndexInFourDigits) {
    SdatBuilder builder;
    // Goes past 255, so that the prefix needs three digits. It is hexadecimal while the label is
    // decimal: entry 298 becomes "012a - SEQ_298".
    for (int i = 0; i < 0x12B; ++i)
        builder.AddSequence("SEQ_" + std::to_string(i), buildSSEQ({0xFF}));
    SDAT sdat = readSdat(builder.Build());
    EXPECT_EQ(sdat.SSEQs[5]->filename, "0005 - SEQ_5");
    EXPECT_EQ(sdat.SSEQs[0x12A]->filename, "012a - SEQ_298");
}

// Read and Write give back the very bytes of an archive in the canonical layout.
TEST(SDATRoundTrip, CanonicalArchiveIsWrittenBackIdentically) {
    // Both forms matter, since leaving out the SYMB block moves every block behind it.
    for (bool symb : {true, false}) {
        SCOPED_TRACE(symb ? "with SYMB" : "without SYMB");
        SdatBuilder builder = richArchive();
        builder.layout.symb = symb;
        std::vector<uint8_t> original = builder.Build();
        SDAT sdat = readSdat(original);
        EXPECT_EQ(rewrite(sdat), original);
    }
}

// Writing works out the layout of what the model holds now: a longer label, a sequence fewer and an
// absent entry rebuilt as present come out as the archive built that way, with nothing laid out
// beforehand.
TEST(SDATRoundTrip, WritingLaysOutTheEditedModel) {
    // Builds the starting archive and the expected one in the same way, so that they differ in
    // nothing but the labels and the absent player.
    auto archive = [](const std::vector<std::string>& sequences, bool absentPlayer) {
        SdatBuilder builder;
        builder.AddWaveArchive("WAVE", effectWaves());
        builder.AddBank("BANK", effectBank(), {0, kNone, kNone, kNone});
        for (const std::string& label : sequences)
            builder.AddSequence(label, buildSSEQ({0xFF}));
        if (absentPlayer)
            builder.AddAbsentPlayer();
        else
            builder.AddPlayer("", 0, 0);
        return builder.Build();
    };
    SDAT sdat = readSdat(archive({"A", "B"}, true));
    // Makes sure the player starts out absent; otherwise the change below would have nothing to
    // show.
    ASSERT_FALSE(sdat.infoSection.PLAYERrecord.IsPresent(0));
    sdat.symbSection.SEQrecord.entries = {"A_MUCH_LONGER_LABEL"};
    // Only the entry goes; its object stays in SSEQs. The archive written must follow the entries
    // and leave that file out.
    sdat.infoSection.SEQrecord.entries.pop_back();
    // Assigning the same entries again marks each of them as present, which is how an absent one
    // comes to be written as a real entry.
    sdat.infoSection.PLAYERrecord.Assign(sdat.infoSection.PLAYERrecord.entries);
    EXPECT_EQ(rewrite(sdat), archive({"A_MUCH_LONGER_LABEL"}, false));
}

// Real archives align blocks and files, number files in their own order and carry lists the model
// drops; written back they take the canonical layout, and read again they give the same model.
TEST(SDATRoundTrip, LooseLayoutsAreRewrittenCanonically) {
    struct Case {
        const char* name;
        bool symb, otherLists, shuffledFiles, looseBlocks;
    };
    // The first case joins a missing SYMB block with shuffled files, which makes the generated
    // labels change on rewriting; the others keep their names.
    for (const Case& c : {Case{"no SYMB, shuffled files, other lists", false, true, true, false},
                          Case{"everything loose", true, true, true, true},
                          Case{"loose blocks only", true, false, false, true}}) {
        SCOPED_TRACE(c.name);
        SdatBuilder builder = richArchive();
        builder.layout.symb = c.symb;
        builder.layout.otherLists = c.otherLists;
        builder.layout.shuffledFiles = c.shuffledFiles;
        builder.layout.looseBlocks = c.looseBlocks;
        SDAT first = readSdat(builder.Build());

        std::vector<uint8_t> written = rewrite(first);
        // The expected bytes come from the same content with the layout options left at their
        // defaults, apart from the choice of a SYMB block.
        SdatBuilder canonical = richArchive();
        canonical.layout.symb = c.symb;
        EXPECT_EQ(written, canonical.Build());

        SDAT second = readSdat(written);
        if (c.symb) {
            // With names in the archive even the file IDs agree, because writing renumbers the
            // files in the first model too.
            EXPECT_EQ(describe(second), describe(first));
        } else {
            // Without SYMB the labels follow the file IDs, which now run in entry order.
            EXPECT_EQ(describe(second, false), describe(readSdat(canonical.Build()), false));
            // Entry order gives sequences 0 to 2, banks 3 and 4 and wave archives 5 and 6, which
            // these labels repeat.
            EXPECT_EQ(second.SSEQs[2]->filename, "SSEQ0002");
            EXPECT_EQ(second.SBNKs[0]->filename, "SBNK0003");
            EXPECT_EQ(second.SWARs[1]->filename, "SWAR0006");
        }
    }
}

TEST(SDATRoundTrip, AbsentEntriesGetNoFileAndKeepTheOthersIndices) {
    SdatBuilder builder;
    builder.AddSequence("SEQ_A", buildSSEQ({0x01, 0xFF}));
    // Each list has an absent entry in front of a real one, so an index that counted only the
    // present entries would be off by one.
    builder.AddAbsentSequence();
    builder.AddSequence("SEQ_C", buildSSEQ({0x03, 0xFF}), 1);
    builder.AddAbsentBank();
    builder.AddBank("BANK_B", effectBank(), {1, kNone, kNone, kNone});
    builder.AddAbsentWaveArchive();
    builder.AddWaveArchive("WAVE_B", effectWaves());
    builder.AddAbsentPlayer();
    builder.AddPlayer("PLAYER_B");
    SDAT sdat = readSdat(builder.Build());
    const INFOSection& info = sdat.infoSection;

    ASSERT_EQ(info.SEQrecord.entries.size(), 3u);
    ASSERT_EQ(sdat.SSEQs.size(), 2u);
    EXPECT_FALSE(info.SEQrecord.IsPresent(1));
    EXPECT_EQ(info.SEQrecord.entries[1].sseq, nullptr);
    EXPECT_TRUE(info.SEQrecord.entries[1].fileData.empty());
    EXPECT_EQ(info.SEQrecord.entries[1].origFilename, "");
    // The position in SSEQs and the entry number part here: the second object belongs to entry 2,
    // and its name carries the 2.
    EXPECT_EQ(sdat.SSEQs[1]->entryNumber, 2);
    EXPECT_EQ(sdat.SSEQs[1]->filename, "0002 - SEQ_C");
    EXPECT_EQ(info.SEQrecord.entries[2].sseq, sdat.SSEQs[1].get());
    ASSERT_EQ(sdat.SBNKs.size(), 1u);
    EXPECT_EQ(sdat.SBNKs[0]->entryNumber, 1);
    ASSERT_EQ(sdat.SWARs.size(), 1u);
    EXPECT_EQ(sdat.SWARs[0]->entryNumber, 1);
    EXPECT_EQ(info.PLAYERrecord.entries[1].origFilename, "PLAYER_B");

    // Written back, an absent entry takes a record of zeros but no FAT record and no file bytes.
    std::vector<uint8_t> written = rewrite(sdat);
    // Four files remain: two sequences, a bank and a wave archive. The IDs run through the kinds
    // without leaving a number for the absent entries.
    EXPECT_EQ(sdat.fatSection.count, 4u);
    EXPECT_EQ(info.SEQrecord.entries[2].fileID, 1);
    EXPECT_EQ(info.BANKrecord.entries[1].fileID, 2);
    EXPECT_EQ(info.WAVEARCrecord.entries[1].fileID, 3);
    uint32_t infoStart = u32At(written, 0x18);
    // The sequence list starts 64 bytes into the INFO block with a 4-byte count; one more slot of
    // 4 bytes leads to the offset of entry 1.
    uint32_t absentRecord = u32At(written, infoStart + 64 + 4 + 4);
    // An offset of 0 would make the slice below start at the INFO tag instead of at a record.
    ASSERT_NE(absentRecord, 0u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + infoStart + absentRecord,
                                   written.begin() + infoStart + absentRecord + 12),
              std::vector<uint8_t>(12, 0));
    // The file area follows its 24-byte header without padding, so the four file sizes account for
    // the rest of the archive. A file written for an absent entry would make it longer.
    EXPECT_EQ(written.size(), u32At(written, 0x28) + 24 +
                                  info.SEQrecord.entries[0].fileData.size() +
                                  info.SEQrecord.entries[2].fileData.size() +
                                  info.BANKrecord.entries[1].fileData.size() +
                                  info.WAVEARCrecord.entries[1].fileData.size());
}

TEST(SDATRoundTrip, EntriesSharingAFileShareItsBytesAndKeepTheirOwnSequence) {
    SdatBuilder builder;
    builder.AddSequence("", buildSSEQ({0x90, 0xFF}));
    // The second entry differs in its volume of 64, which has to survive although the file is the
    // same.
    builder.AddSequenceSharingFile("", 0, 0, 64);
    builder.layout.symb = false;
    SDAT sdat = readSdat(builder.Build());
    const INFOSection& info = sdat.infoSection;
    ASSERT_EQ(sdat.SSEQs.size(), 2u);
    // Each sequence entry has an object of its own, so that editing one does not change the other,
    // while the raw file bytes are held once.
    EXPECT_NE(sdat.SSEQs[0].get(), sdat.SSEQs[1].get());
    EXPECT_EQ(sdat.SSEQs[0]->filename, "SSEQ0000");
    // Without a SYMB block the label comes from the file ID, and both entries use file 0.
    EXPECT_EQ(sdat.SSEQs[1]->filename, "SSEQ0000");
    EXPECT_EQ(sdat.SSEQs[1]->data, (std::vector<uint8_t>{0x90, 0xFF}));
    EXPECT_EQ(info.SEQrecord.entries[0].fileData, buildSSEQ({0x90, 0xFF}));
    EXPECT_EQ(info.SEQrecord.entries[0].fileData.data(), info.SEQrecord.entries[1].fileData.data());

    // Written back, each copy is a file of its own.
    std::vector<uint8_t> written = rewrite(sdat);
    EXPECT_EQ(sdat.fatSection.count, 2u);
    EXPECT_EQ(info.SEQrecord.entries[1].fileID, 1);
    SDAT again = readSdat(written);
    // The copy now has file ID 1, and the generated label follows it.
    EXPECT_EQ(again.SSEQs[1]->filename, "SSEQ0001");
    EXPECT_EQ(again.SSEQs[1]->data, (std::vector<uint8_t>{0x90, 0xFF}));
    EXPECT_EQ(again.infoSection.SEQrecord.entries[1].volume, 64);
}

TEST(SDATRoundTrip, SymbSizeIsRoundedUpInTheHeaderOnly) {
    SdatBuilder builder;
    // 80 + 4 lists of one name (8 bytes each) + the names: 0x1235 bytes in all.
    const size_t namesSize = 0x1235 - 80 - 4 * 8;
    // The three one-letter names take 2 bytes each with their terminator, and one more byte ends
    // this name: 4549 - 6 - 1 = 4542 letters.
    builder.AddSequence(std::string(namesSize - 3 * 2 - 1, 'S'), buildSSEQ({0xFF}));
    builder.AddBank("B", effectBank());
    builder.AddWaveArchive("W", effectWaves());
    builder.AddPlayer("P");
    SDAT sdat = readSdat(builder.Build());
    std::vector<uint8_t> written = rewrite(sdat);
    EXPECT_EQ(sdat.symbSection.size, 0x1235u);
    // The archive header gives the size rounded up to a multiple of four, the block itself the
    // exact one. The three bytes between the two are zeros.
    EXPECT_EQ(u32At(written, 0x14), 0x1238u);
    EXPECT_EQ(u32At(written, 0x40 + 4), 0x1235u);
    EXPECT_EQ(
        std::vector<uint8_t>(written.begin() + 0x40 + 0x1235, written.begin() + 0x40 + 0x1238),
        std::vector<uint8_t>(3, 0));
    EXPECT_EQ(u32At(written, 0x18), 0x40u + 0x1238u);
    // One entry of each kind: INFO lists at 64, 72, 76, 84, 92, 100, 104, 108, records from 112.
    size_t info = 0x40 + 0x1238;
    // The records behind 112 take 12 bytes for the sequence, 12 for the bank, 4 for the wave
    // archive and 8 for the player, which ends the block at 148.
    EXPECT_EQ(u32At(written, 0x1C), 148u);
    // A list takes 4 bytes for its count and 4 for each entry. The four kinds with one entry
    // therefore need 8 bytes, and the lists the model does not keep need 4.
    const uint32_t listOffsets[8] = {64, 72, 76, 84, 92, 100, 104, 108};
    for (size_t list = 0; list < 8; ++list)
        EXPECT_EQ(u32At(written, info + 8 + 4 * list), listOffsets[list]);
    EXPECT_EQ(u32At(written, info + 68), 112u);
    EXPECT_EQ(u32At(written, 0x20), info + 148);
    // The FAT takes 12 bytes plus 16 for each of the three files; the player has none.
    EXPECT_EQ(u32At(written, 0x24), 12u + 16 * 3);
    EXPECT_EQ(u32At(written, 0x28), info + 148 + 12 + 16 * 3);
    EXPECT_EQ(std::string(written.begin() + 0x40 + 0x1238, written.begin() + 0x40 + 0x123C),
              "INFO");
}

TEST(SDATRead, ArchiveInsideALargerBufferReadsAsOnItsOwn) {
    std::vector<uint8_t> alone = richArchive().Build();
    // The odd offset rules out any reliance on alignment. The bytes in front and behind have
    // different values, neither of them zero, so reading outside the archive would change the
    // model.
    std::vector<uint8_t> image(0x1001 + alone.size() + 77, 0xDD);
    std::fill_n(image.begin(), 0x1001, 0xEE);
    std::copy(alone.begin(), alone.end(), image.begin() + 0x1001);
    PseudoReadFile file(image);
    // Offsets inside an archive count from its own first byte, so the reader has to add this to
    // each of them.
    file.startOffset = 0x1001;
    SDAT embedded;
    embedded.Read("test.sdat", file, true);
    EXPECT_EQ(describe(embedded), describe(readSdat(alone)));
    EXPECT_EQ(rewrite(embedded), alone);
}

// After OwnFileBytes no file and no wave refers to the buffer the archive was read from, so that
// a ROM image can go while its archives stay; what entries shared they still share.
TEST(SDATRead, OwnFileBytesCopiesEverythingOutOfTheReadBuffer) {
    SdatBuilder builder = richArchive();
    builder.AddSequenceSharingFile("SHARING", 0, 0, 64);
    std::vector<uint8_t> alone = builder.Build();
    std::vector<uint8_t> image(0x1001 + alone.size(), 0xEE);
    std::copy(alone.begin(), alone.end(), image.begin() + 0x1001);
    // The image is moved, not copied, so file.data is the one buffer the checks below compare
    // against.
    PseudoReadFile file(std::move(image));
    file.startOffset = 0x1001;
    SDAT sdat;
    sdat.Read("test.sdat", file, true);
    // Taken before the bytes are copied, so that the comparisons afterwards show whether the
    // copying changed anything.
    const std::string before = describe(sdat);
    sdat.OwnFileBytes();

    const uint8_t* bufferStart = file.data.data();
    const uint8_t* bufferEnd = bufferStart + file.data.size();
    // Entries without a file have no bytes to test, so the callers let empty ones pass before they
    // ask this.
    auto outside = [&](const uint8_t* bytes) { return bytes < bufferStart || bytes >= bufferEnd; };
    const INFOSection& info = sdat.infoSection;
    size_t waves = 0;
    for (const auto& entry : info.SEQrecord.entries)
        EXPECT_TRUE(entry.fileData.empty() || outside(entry.fileData.data()));
    for (const auto& entry : info.BANKrecord.entries)
        EXPECT_TRUE(entry.fileData.empty() || outside(entry.fileData.data()));
    for (const auto& entry : info.WAVEARCrecord.entries)
        EXPECT_TRUE(entry.fileData.empty() || outside(entry.fileData.data()));
    for (const auto& archive : sdat.SWARs)
        for (const auto& [index, wave] : archive->swavs) {
            EXPECT_TRUE(wave.data.empty() || outside(wave.data.data()));
            ++waves;
        }
    // Guards against an empty loop: without a wave the checks above would pass without having
    // looked at anything.
    EXPECT_GT(waves, 0u);
    const auto& sharing = info.SEQrecord.entries.back();
    // Copying each entry separately would use more memory and lose the sharing; the two must refer
    // to one new copy.
    EXPECT_TRUE(sharing.fileData.SharesWith(info.SEQrecord.entries[0].fileData));
    EXPECT_EQ(describe(sdat), before);
    // Nothing is read from the old buffer once it is gone.
    file = PseudoReadFile();
    EXPECT_EQ(describe(sdat), before);
}

// A SYMB list with fewer names than its INFO list: the entries it does not name get their
// generated labels, and the list is filled up with them so that both lists agree.
TEST(SDATRead, ShortSymbListsFallBackToGeneratedLabels) {
    SdatBuilder builder = richArchive();
    // One name each for sequences and banks, none for wave archives and players.
    builder.layout.symbNames = {1, 1, 0, 0};
    SDAT sdat = readSdat(builder.Build());
    EXPECT_EQ(sdat.SSEQs[0]->filename, "0000 - BGM_TITLE");
    // A generated label stands alone, without the index in front that named sequences get.
    EXPECT_EQ(sdat.SSEQs[2]->filename, "SSEQ0002");
    EXPECT_EQ(sdat.SSEQs[2]->origFilename, "SSEQ0002");
    // The number is the file ID, not the position: bank 1 is file 4, behind three sequences and
    // one bank.
    EXPECT_EQ(sdat.SBNKs[1]->filename, "SBNK0004");
    EXPECT_EQ(sdat.SWARs[0]->filename, "SWAR0005");
    EXPECT_EQ(sdat.infoSection.PLAYERrecord.entries[1].origFilename, "PLAYER01");
    EXPECT_EQ(sdat.symbSection.SEQrecord.entries,
              (std::vector<std::string>{"BGM_TITLE", "SSEQ0001", "SSEQ0002"}));
    EXPECT_EQ(sdat.symbSection.PLAYERrecord.entries.size(), 2u);

    // After a rewrite the filled-up labels are ordinary names in the SYMB block, so they are read
    // back instead of being generated anew.
    SDAT again = readSdat(rewrite(sdat));
    EXPECT_EQ(again.infoSection.SEQrecord.entries[2].origFilename, "SSEQ0002");
    EXPECT_EQ(again.SWARs[1]->filename, "SWAR0006");
}

TEST(SDATRead, LenientReadKeepsFilesWithBadHeadersEmpty) {
    SdatBuilder builder = richArchive();
    std::vector<uint8_t> badSequence = buildSSEQ({0x01, 0xFF});
    // Byte 4 is the first of the magic number, so the type letters still match but the header as a
    // whole is invalid.
    badSequence[4] = 0;
    builder.AddSequence("BROKEN", badSequence);
    SDAT sdat = readSdat(builder.Build(), false);
    ASSERT_EQ(sdat.SSEQs.size(), 4u);
    EXPECT_EQ(sdat.SSEQs[3]->filename, "0003 - BROKEN");
    EXPECT_TRUE(sdat.SSEQs[3]->data.empty());
    // The raw bytes stay with the entry although the object is empty, and the other sequences read
    // as usual.
    EXPECT_EQ(sdat.infoSection.SEQrecord.entries[3].fileData, badSequence);
    EXPECT_EQ(sdat.SSEQs[0]->data.size(), 8u);
}

// Moving an archive leaves its file objects where they are, so the entries' links stay valid.
TEST(SDATModel, MovingKeepsLinksAndLinkFilesRelinksByEntryNumber) {
    SDAT first = readSdat(richArchive().Build());
    const SSEQ* title = first.SSEQs[0].get();
    SDAT moved = std::move(first);
    EXPECT_EQ(moved.infoSection.SEQrecord.entries[0].sseq, title);

    // Copying an entry copies the pointer: both entries refer to the same object, which the
    // archive owns.
    INFOEntrySEQ copy = moved.infoSection.SEQrecord.entries[0];
    EXPECT_EQ(copy.sseq, title);
    // Swapping moves the owning pointers, which leaves the entries linked to the wrong objects
    // until the numbers are set and LinkFiles has run.
    std::swap(moved.SSEQs[0], moved.SSEQs[2]);
    moved.SSEQs[0]->entryNumber = 0;
    moved.SSEQs[2]->entryNumber = 2;
    moved.LinkFiles();
    EXPECT_EQ(moved.infoSection.SEQrecord.entries[0].sseq, moved.SSEQs[0].get());
    EXPECT_EQ(moved.infoSection.SEQrecord.entries[2].sseq, title);
    // There are only two banks, so no entry has the number 7. LinkFiles throws instead of leaving
    // a bank without its object.
    moved.SBNKs[0]->entryNumber = 7;
    EXPECT_THROW(moved.LinkFiles(), std::logic_error);
}

// Byte-level damage, applied to the canonical rich archive.
struct Damage {
    const char* name;
    // A plain function pointer, so the lambdas in the tables cannot capture anything; they find
    // their targets from the bytes alone.
    void (*apply)(std::vector<uint8_t>& bytes);
    const char* message;
};

// Writes little-endian, the counterpart of u32At. at() throws if a damage table aims outside the
// archive.
void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

// This and the next two helpers read the block offsets from the header, so the damage tables hold
// no fixed positions. They have to be asked before the header itself is damaged.
size_t symbStart(const std::vector<uint8_t>& bytes) {
    return u32At(bytes, 0x10);
}
size_t infoStart(const std::vector<uint8_t>& bytes) {
    return u32At(bytes, 0x18);
}
size_t fatStart(const std::vector<uint8_t>& bytes) {
    return u32At(bytes, 0x20);
}
// The first byte of the file that FAT record index points at.
size_t fileStart(const std::vector<uint8_t>& bytes, size_t index) {
    // A FAT record starts with the file's offset and has its size 4 bytes later. The records are
    // 16 bytes long and follow a 12-byte block header.
    return u32At(bytes, fatStart(bytes) + 12 + 16 * index);
}

TEST(SDATRead, DamagedArchivesFailWithTheirMessages) {
    // The file ID case reaches sequence entry 2 through its slot at 64 + 4 + 2 * 4 and sets the ID
    // to 7, one more than the last of the seven files. The four bytes written also clear the field
    // behind the ID.
    const Damage runtimeErrors[] = {
        {"archive type", [](auto& b) { b[0] = 'X'; }, "NDS Standard Header for SDAT invalid"},
        {"archive magic", [](auto& b) { b[4] = 0xFE; }, "NDS Standard Header for SDAT invalid"},
        {"SYMB tag", [](auto& b) { b[symbStart(b)] = 's'; }, "SDAT SYMB Section invalid"},
        {"INFO tag", [](auto& b) { b[infoStart(b) + 3] = 'X'; }, "SDAT INFO Section invalid"},
        {"FAT tag", [](auto& b) { b[fatStart(b) + 3] = 0; }, "SDAT FAT Section invalid"},
        {"SSEQ DATA tag", [](auto& b) { b[fileStart(b, 1) + 16] = 'd'; },
         "SSEQ DATA structure invalid"},
        {"SBNK DATA tag", [](auto& b) { b[fileStart(b, 3) + 16] = 'd'; },
         "SBNK DATA structure invalid"},
        {"SWAR DATA tag", [](auto& b) { b[fileStart(b, 6) + 16] = 'd'; },
         "SWAR DATA structure invalid"},
        {"SSEQ header", [](auto& b) { b[fileStart(b, 2) + 1] = 'X'; },
         "NDS Standard Header for SSEQ invalid"},
        {"SBNK header", [](auto& b) { b[fileStart(b, 4) + 5] = 0; },
         "NDS Standard Header for SBNK invalid"},
        {"SWAR header", [](auto& b) { b[fileStart(b, 5)] = 'S' + 1; },
         "NDS Standard Header for SWAR invalid"},
        {"file ID beyond the FAT",
         [](auto& b) { put32(b, infoStart(b) + u32At(b, infoStart(b) + 64 + 12), 7); },
         "SDAT INFO SSEQ entry 2 (SE_JUMP) uses file ID 7, but the FAT holds 7 records"},
    };
    for (const Damage& damage : runtimeErrors) {
        SCOPED_TRACE(damage.name);
        // Built anew for each case, so that one damage cannot hide another.
        std::vector<uint8_t> bytes = richArchive().Build();
        damage.apply(bytes);
        try {
            readSdat(bytes);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // The text has to be compared because range errors are runtime errors as well: a read
            // past the end would be caught here and must not count as the expected failure.
            EXPECT_EQ(std::string(error.what()), damage.message);
        }
    }
}

TEST(SDATRead, ArchiveWithoutSequencesThrowsNoSequencesError) {
    SdatBuilder builder;
    builder.AddBank("BANK", effectBank());
    builder.AddWaveArchive("WAVE", effectWaves());
    // Banks and wave archives alone are not enough. The error has a type of its own, so callers
    // can tell such an archive from a damaged one.
    try {
        readSdat(builder.Build());
        FAIL() << "no error";
    } catch (const NoSequencesError& error) {
        EXPECT_STREQ(error.what(), "No SSEQ records found in SDAT");
    }
}

// Counts, offsets and sizes that lead outside the data fail with the range error before anything
// is allocated for them.
TEST(SDATRead, UntrustedCountsAndOffsetsFailWithTheRangeError) {
    // Values close to the 32-bit limit test the bounds checks themselves: 0xFFFFFFF0 + 0x40 wraps
    // to 0x30, which would seem to lie inside the data. Cutting at 0x2A ends the header within its
    // last offset.
    const Damage rangeErrors[] = {
        {"cut inside the header", [](auto& b) { b.resize(0x2A); }, kPastEnd},
        {"cut inside the files", [](auto& b) { b.resize(b.size() - 1); }, kPastEnd},
        {"SYMB offset past the end", [](auto& b) { put32(b, 0x10, 0xFFFFFFF0); }, kPastEnd},
        {"SYMB name count", [](auto& b) { put32(b, symbStart(b) + 64, 0xFFFFFFFF); }, kPastEnd},
        {"SYMB name offset", [](auto& b) { put32(b, symbStart(b) + 68, 0xFFFFFFF0); }, kPastEnd},
        {"INFO sequence count", [](auto& b) { put32(b, infoStart(b) + 64, 0x40000000); }, kPastEnd},
        {"INFO player list offset", [](auto& b) { put32(b, infoStart(b) + 8 + 16, 0x7FFFFFF0); },
         kPastEnd},
        {"FAT count", [](auto& b) { put32(b, fatStart(b) + 8, 0x10000000); }, kPastEnd},
        {"FAT file size", [](auto& b) { put32(b, fatStart(b) + 12 + 16 * 6 + 4, 0xFFFFFF00); },
         kPastEnd},
        {"FAT file offset", [](auto& b) { put32(b, fatStart(b) + 12, 0xFFFFFFFC); }, kPastEnd},
    };
    for (const Damage& damage : rangeErrors) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> bytes = richArchive().Build();
        damage.apply(bytes);
        try {
            readSdat(bytes);
            // Reached only if the read succeeds. An error of another type is not caught below and
            // fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const std::range_error& error) {
            EXPECT_EQ(std::string(error.what()), damage.message);
        }
    }
}

// Many names pointing at one long text, or many entries at one large file, would make a small
// file claim any amount of memory.
TEST(SDATRead, ReferencesThatMultiplyTheDataAreRejected) {
    SdatBuilder names;
    names.AddSequence(std::string(3000, 'L'), buildSSEQ({0xFF}));
    for (int i = 0; i < 20; ++i)
        names.AddSequence("S", buildSSEQ({0xFF}));
    std::vector<uint8_t> bytes = names.Build();
    // The sequence names come first in the block, behind a 64-byte header: a count, then one
    // offset for each name.
    size_t list = symbStart(bytes) + 64;
    // Points the 20 short names at the first one, so 21 names of 3000 letters claim about 63000
    // bytes from a block that holds little more than 3000.
    for (int i = 1; i <= 20; ++i)
        put32(bytes, list + 4 + 4 * i, u32At(bytes, list + 4));
    try {
        readSdat(bytes);
        ADD_FAILURE() << "no error for the names";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "SDAT SYMB Section invalid");
    }

    // Entries on one file share its bytes and its wave archive instead of copying them.
    SdatBuilder files;
    files.AddSequence("SEQ", buildSSEQ({0xFF}));
    files.AddWaveArchive(
        "BIG", buildSWAR({WaveDescription::Make(SWAV::kPcm8, std::vector<uint8_t>(10000, 0x11))}));
    for (int i = 0; i < 20; ++i) {
        files.AddWaveArchive("SHARED", effectWaves());
        // The sequence is file 0 and the large archive file 1. Setting the ID leaves the entry's
        // own small file in the FAT without a user.
        files.WaveArchiveAt(i + 1).fileID = 1;
    }
    SDAT shared = readSdat(files.Build());
    const auto& waveArcs = shared.infoSection.WAVEARCrecord.entries;
    // 21 entries end up with one object, because wave archives are shared by file ID.
    ASSERT_EQ(shared.SWARs.size(), 1u);
    for (const INFOEntryWAVEARC& entry : waveArcs) {
        EXPECT_EQ(entry.swar, shared.SWARs[0].get());
        EXPECT_EQ(entry.fileData.data(), waveArcs[0].fileData.data());
    }
}

// Every sequence entry on a large file keeps its own copy of the commands, and every wave archive
// whose FAT record points at the same bytes reads them again.
TEST(SDATRead, FileObjectsThatMultiplyTheDataAreRejected) {
    struct Case {
        const char* name;
        bool waves;
    };
    // Sequences multiply through a shared file ID, since each entry copies its commands: 61 times
    // 4000 bytes. Wave archives share their object for equal IDs, so they need separate FAT
    // records with the same offset to multiply.
    for (const Case& test : {Case{"sequences", false}, Case{"wave archives", true}}) {
        SCOPED_TRACE(test.name);
        SdatBuilder builder;
        builder.AddSequence(
            "SEQ", test.waves ? buildSSEQ({0xFF}) : buildSSEQ(std::vector<uint8_t>(4000, 0x80)));
        if (test.waves) {
            builder.AddWaveArchive(
                "BIG",
                buildSWAR({WaveDescription::Make(SWAV::kPcm8, std::vector<uint8_t>(4000, 0x11))}));
            for (int i = 0; i < 60; ++i)
                builder.AddWaveArchive("SHARED", {});
        } else {
            for (int i = 0; i < 60; ++i)
                builder.AddSequenceSharingFile("SHARED", 0);
        }
        std::vector<uint8_t> bytes = builder.Build();
        // The wave archives' own FAT records point at the large one's bytes.
        size_t big = u32At(bytes, 0x20) + 12 + 16;
        for (int i = 0; test.waves && i < 60; ++i) {
            // Copies the offset and, in the next line, the size. The records keep their own IDs,
            // so the reader takes each for a file of its own.
            put32(bytes, big + 16 * (i + 1), u32At(bytes, big));
            put32(bytes, big + 16 * (i + 1) + 4, u32At(bytes, big + 4));
        }
        try {
            readSdat(bytes);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "SDAT INFO entries share their files too often");
        }
    }
}

// A file is the bytes its FAT record gives: contents that its own header places beyond them are
// not part of the archive and would not be written back with it, so an archive written from it
// could not be read. Found by fuzzing the editing pipeline: a bank whose FAT record is empty.
TEST(SDATRead, FileContentsBeyondTheirFatRecordFailWithTheRangeError) {
    struct Case {
        const char* name;
        size_t record;  // FAT record index: sequence 0, bank 1, wave archive 2
        uint32_t size;
    };
    // The sizes end in different places: before the header, within the instrument data, shortly
    // after the DATA tag and within the wave archive's contents.
    for (const Case& test : {Case{"empty bank", 1, 0}, Case{"bank cut short", 1, 40},
                             Case{"sequence cut short", 0, 20}, Case{"wave archive cut", 2, 70}}) {
        SCOPED_TRACE(test.name);
        SdatBuilder builder;
        builder.AddWaveArchive("WAVE", effectWaves());
        builder.AddBank("BANK", buildSBNK({InstrumentDescription::Plain(1, RegionBody{})}),
                        {0, 0xFFFF, 0xFFFF, 0xFFFF});
        builder.AddSequence("SEQ", buildSSEQ({0x90, 60, 127, 48, 0xFF}));
        std::vector<uint8_t> bytes = builder.Build();
        // Only the size in the FAT record changes. The bytes behind it are still in the archive,
        // so a reader that checked against the whole buffer would find them and miss the error.
        put32(bytes, u32At(bytes, 0x20) + 12 + 16 * test.record + 4, test.size);
        expectError<std::range_error>([&] { readSdat(bytes); }, kPastEnd);
        // Where a damaged file only empties its object, a file too short for its header counts
        // as missing.
        if (test.size < NDSStdHeader::kSize) {
            SDAT lenient = readSdat(bytes, false);
            EXPECT_TRUE(lenient.SBNKs.front()->instruments.empty());
        }
    }
}

// Crafted archives whose many records would each cost the reader far more than their bytes:
// records the INFO block cannot hold, and more entries than the archive's size warrants, are
// refused before anything is allocated for them; records on one file share its bytes and, for
// wave archives, its object.
struct HostileCase {
    // The shape says which part of the archive the many records have in common or leave out, and
    // the number of records how far it is driven.
    HostileShape shape;
    uint32_t records;
    // Empty when the archive reads.
    std::string error;
};

class SDATHostileRead : public testing::TestWithParam<HostileCase> {};

TEST_P(SDATHostileRead, IsRefusedOrSharesWhatItsRecordsShare) {
    const HostileCase& test = GetParam();
    std::vector<uint8_t> bytes = hostileArchive(test.shape, test.records);
    // The expected text decides the course of the test: with one the read has to fail, without one
    // the model is inspected further down.
    if (!test.error.empty()) {
        try {
            readSdat(bytes);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), test.error);
        }
        return;
    }
    SDAT sdat = readSdat(bytes);
    const INFOSection& info = sdat.infoSection;
    // Reading succeeds because the bytes are held once, but writing gives each entry a file of its
    // own, so the same model has to be refused when its offsets are worked out.
    if (test.shape == HostileShape::SharedWaveArchive) {
        // Written unstripped, every entry would repeat the large shared file.
        expectError<std::length_error>([&] { sdat.FixOffsets(); },
                                       "SDAT entries share their files too often to be written");
        ASSERT_EQ(info.WAVEARCrecord.entries.size(), test.records);
        // One object for 3000 entries: the reader must recognise the file ID instead of decoding
        // the waves again.
        ASSERT_EQ(sdat.SWARs.size(), 1u);
        for (const INFOEntryWAVEARC& entry : info.WAVEARCrecord.entries) {
            EXPECT_EQ(entry.swar, sdat.SWARs[0].get());
            EXPECT_TRUE(entry.fileData.SharesWith(info.WAVEARCrecord.entries[0].fileData));
        }
        return;
    }
    ASSERT_EQ(info.SEQrecord.entries.size(), test.records);
    // Sequences differ from wave archives here: each entry has its own object with its own
    // commands, and only the raw bytes are shared.
    ASSERT_EQ(sdat.SSEQs.size(), test.records);
    for (const INFOEntrySEQ& entry : info.SEQrecord.entries) {
        EXPECT_TRUE(entry.fileData.SharesWith(info.SEQrecord.entries[0].fileData));
        EXPECT_EQ(entry.sseq->data, sdat.SSEQs[0]->data);
    }
}

// SharedFile appears on both sides of the limit, refused with 300000 records and read with 3000,
// so a limit that became too strict is noticed as well as one that became too loose.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SDATHostileRead,
    testing::Values(HostileCase{HostileShape::SharedRecord, 100000,
                                "SDAT INFO records do not fit in the INFO block"},
                    HostileCase{HostileShape::AbsentRecords, 300000,
                                "SDAT INFO Section lists too many entries for its size"},
                    HostileCase{HostileShape::SharedFile, 300000,
                                "SDAT INFO Section lists too many entries for its size"},
                    HostileCase{HostileShape::SharedName, 20000, "SDAT SYMB Section invalid"},
                    HostileCase{HostileShape::AbsentNames, 1000000,
                                "SDAT SYMB Section lists too many names for its size"},
                    HostileCase{HostileShape::SharedFile, 3000, ""},
                    HostileCase{HostileShape::SharedWaveArchive, 3000, ""}),
    [](const testing::TestParamInfo<HostileCase>& info) {
        // The names of the cases must be unique. The shape alone is not, so the number of records
        // is added, as in SharedFile_3000_Reads.
        return hostileShapeName(info.param.shape) + "_" + std::to_string(info.param.records) +
               (info.param.error.empty() ? "_Reads" : "_Refused");
    });

}  // namespace
