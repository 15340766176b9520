// Program-change scanning and instrument and wave pruning: ranks as new numbers, slots and waves
// nobody plays dropped, square waves left alone, and renumbered arguments keeping their length.
#include "edit/PruneInstruments.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "EditFixtures.h"
#include "edit/ProgramChanges.h"
#include "psf/TagList.h"
#include "support/SequenceBuilder.h"
#include "support/TestNames.h"
#include "timing/CalculateTime.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Slots = std::array<uint16_t, 4>;

// The offsets are those of the arguments, one past the command byte, so a change at the very start
// of the data has offset 1.
struct ScanCase {
    const char* description;
    Bytes data;
    std::vector<std::pair<uint16_t, uint32_t>> changes;  // program, argument offset
};

// Program and argument offset of each change ScanProgramChanges finds.
std::vector<std::pair<uint16_t, uint32_t>> scanned(const Bytes& data) {
    // Pairs can be compared as whole lists and built directly from the braces in the cases.
    std::vector<std::pair<uint16_t, uint32_t>> found;
    for (const ProgramChange& change : ScanProgramChanges(data))
        found.emplace_back(change.program, change.offset);
    return found;
}

class ScanProgramChangesTest : public testing::TestWithParam<ScanCase> {};

// The comparison includes the order, so the changes must come by rising offset however the scan
// reached them.
TEST_P(ScanProgramChangesTest, FindsProgramChangesInByteOrder) {
    const ScanCase& c = GetParam();
    EXPECT_EQ(scanned(c.data), c.changes) << c.description;
}

// Targets are three bytes, lowest first. The results combine a straight walk, which stops once
// every opened track has had its end, with a walk that follows jumps and calls. In {0x94, 5, 0, 0,
// 0x81, 0x81, 0x05, 0xFF} the straight walk reads the argument as 1 * 128 + 5 = 133; the jump
// lands inside that argument, so the change read there is dropped. 0x84 0x80 0x05 is 4 * 16384 + 5
// = 65541, whose low 16 bits are 5. A random program is stepped over, not listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanProgramChangesTest,
    testing::Values(
        ScanCase{"one track ends at its first end of track", {0x81, 5, 0xFF, 0x81, 6}, {{5, 1}}},
        ScanCase{"an opened track needs one more end",
                 {0x93, 1, 9, 0, 0, 0x81, 5, 0xFF, 0x81, 6, 0xFF, 0x81, 7},
                 {{5, 6}, {6, 9}}},
        ScanCase{"a jump's target is followed", {0x94, 6, 0, 0, 0xFF, 0, 0x81, 9}, {{9, 7}}},
        ScanCase{"a subroutine after the last end of track",
                 {0x95, 5, 0, 0, 0xFF, 0x81, 9, 0xFD},
                 {{9, 6}}},
        ScanCase{"code jumped over that the linear walk reads stays listed",
                 {0x94, 6, 0, 0, 0x81, 5, 0x81, 9, 0xFF},
                 {{5, 5}, {9, 7}}},
        ScanCase{"a conditional jump also falls through",
                 {0xA2, 0x94, 9, 0, 0, 0x81, 3, 0xFF, 0, 0x81, 7, 0xFF},
                 {{3, 6}, {7, 10}}},
        ScanCase{"a conditional end of track goes on",
                 {0x94, 5, 0, 0, 0xFF, 0xA2, 0xFF, 0x81, 4, 0xFF},
                 {{4, 8}}},
        ScanCase{"a following walk that reads an argument as a command adds nothing",
                 {0x94, 5, 0, 0, 0x81, 0x81, 0x05, 0xFF},
                 {{133, 5}}},
        ScanCase{"a jump beyond the data ends its path", {0x94, 0, 1, 0, 0xFF, 0x81, 2}, {}},
        ScanCase{"multi-byte argument", {0x81, 0x81, 0x02, 0xFF}, {{130, 1}}},
        ScanCase{"argument padded with a zero group", {0x81, 0x80, 0x02, 0xFF}, {{2, 1}}},
        ScanCase{"a note's length is stepped over", {60, 127, 0x81, 0x00, 0x81, 9, 0xFF}, {{9, 5}}},
        ScanCase{
            "random prefix on a program change", {0xA0, 0x81, 1, 0, 9, 0, 0x81, 3, 0xFF}, {{3, 7}}},
        ScanCase{"variable prefix on a note takes the extra byte",
                 {0xA1, 0x40, 0x7F, 2, 0x81, 4, 0xFF},
                 {{4, 5}}},
        ScanCase{"data ending without end of track", {0xC1, 100, 0x81, 1}, {{1, 3}}},
        ScanCase{
            "program numbers keep their low 16 bits", {0x81, 0x84, 0x80, 0x05, 0xFF}, {{5, 1}}}),
    NameFromDescription());

class ScanOfCutDataTest : public testing::TestWithParam<ScanCase> {};

// Data ending inside a command ends the scan there, keeping what came before.
TEST_P(ScanOfCutDataTest, EndsAtTheCommandTheDataCuts) {
    const ScanCase& c = GetParam();
    EXPECT_EQ(scanned(c.data), c.changes) << c.description;
}

// The leading 0x81, 5 shows that a complete change before the cut stays listed at offset 1. In
// {0x81, 0x81} the argument byte has its high bit set and so announces another byte that is not
// there; no number can be read and nothing is listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanOfCutDataTest,
    testing::Values(ScanCase{"jump without its offset", {0x81, 5, 0x94, 0x00}, {{5, 1}}},
                    ScanCase{"call without its offset", {0x81, 5, 0x95}, {{5, 1}}},
                    ScanCase{"open track without its offset", {0x81, 5, 0x93, 1, 4, 0}, {{5, 1}}},
                    ScanCase{"program change without its argument", {0x81, 5, 0x81}, {{5, 1}}},
                    ScanCase{"program change with its argument cut", {0x81, 0x81}, {}},
                    ScanCase{"note without its length", {0x81, 5, 60, 100}, {{5, 1}}},
                    ScanCase{"note with its length cut", {0x81, 5, 60, 100, 0x83}, {{5, 1}}},
                    ScanCase{"rest without its length", {0x81, 5, 0x80}, {{5, 1}}},
                    ScanCase{"random prefix without its range", {0x81, 5, 0xA0, 0x81, 1}, {{5, 1}}},
                    ScanCase{"prefix without its command", {0x81, 5, 0xA1}, {{5, 1}}}),
    NameFromDescription());

struct UseCase {
    const char* description;
    Bytes data;
    // True if a track can play a note before any program change of its own, which makes instrument
    // 0 necessary.
    bool playsProgramZero;
    // True if a program change takes its number from a random range or a variable, so that the
    // data does not tell which instruments will play.
    bool choosesProgramWhilePlaying;
};

class ScanProgramUseTest : public testing::TestWithParam<UseCase> {};

TEST_P(ScanProgramUseTest, TellsProgramsPlayedWithoutAKnownProgramChange) {
    const UseCase& c = GetParam();
    ProgramUse use = ScanProgramUse(c.data);
    EXPECT_EQ(use.playsProgramZero, c.playsProgramZero) << c.description;
    EXPECT_EQ(use.choosesProgramWhilePlaying, c.choosesProgramWhilePlaying) << c.description;
    // Both scans must agree on the changes, in the same order, since either list can serve to
    // renumber the arguments.
    std::vector<std::pair<uint16_t, uint32_t>> changes, expected;
    for (const ProgramChange& change : use.changes)
        changes.emplace_back(change.program, change.offset);
    for (const ProgramChange& change : ScanProgramChanges(c.data))
        expected.emplace_back(change.program, change.offset);
    EXPECT_EQ(changes, expected) << c.description;
}

// The program belongs to the track: in the first opened-track case the first track selects 5, but
// the track at offset 8 plays its note with nothing selected. In the first subroutine case the
// call to offset 8 comes before the change to 5, so the note there plays program 0 although its
// bytes come later. A program read from a variable counts as a selection for the notes after it,
// so it sets only the second flag. A command cut off by the end of the data sets neither flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanProgramUseTest,
    testing::Values(
        UseCase{"program before the note", {0x81, 5, 60, 100, 10, 0xFF}, false, false},
        UseCase{"note before the program", {60, 100, 10, 0x81, 5, 0xFF}, true, false},
        UseCase{"a rest is no note", {0x80, 10, 0x81, 5, 60, 100, 10, 0xFF}, false, false},
        UseCase{"random-velocity note before the program",
                {0xA0, 60, 100, 1, 0, 9, 0, 0x81, 5, 0xFF},
                true,
                false},
        UseCase{"opened track starts without a program",
                {0x93, 1, 8, 0, 0, 0x81, 5, 0xFF, 60, 100, 10, 0xFF},
                true,
                false},
        UseCase{"opened track selects its own program",
                {0x93, 1, 8, 0, 0, 0x81, 5, 0xFF, 0x81, 6, 60, 100, 10, 0xFF},
                false,
                false},
        UseCase{"random program", {0x81, 5, 0xA0, 0x81, 0, 0, 9, 0, 0xFF}, false, true},
        UseCase{"program from a variable", {0xA1, 0x81, 3, 60, 100, 10, 0xFF}, false, true},
        UseCase{"random volume is no program", {0xA0, 0xC1, 0, 0, 9, 0, 0xFF}, false, false},
        UseCase{"a subroutine after the last end plays before the program",
                {0x95, 8, 0, 0, 0x81, 5, 0xFF, 0, 60, 100, 10, 0xFD},
                true,
                false},
        UseCase{"a subroutine after the last end chooses a random program",
                {0x95, 5, 0, 0, 0xFF, 0xA0, 0x81, 0, 0, 9, 0, 0xFD},
                false,
                true},
        UseCase{"a random program cut short is never chosen",
                {0x81, 5, 0xA0, 0x81, 0, 0},
                false,
                false},
        UseCase{"a note cut short never plays", {60, 100}, false, false}),
    NameFromDescription());

struct EqualityCase {
    const char* description;
    Bytes a;
    Bytes b;
    bool equal;
};

class SameApartFromProgramChangesTest : public testing::TestWithParam<EqualityCase> {};

TEST_P(SameApartFromProgramChangesTest, ComparesEverythingButProgramArguments) {
    const EqualityCase& c = GetParam();
    EXPECT_EQ(
        SameApartFromProgramChanges(c.a, ScanProgramChanges(c.a), c.b, ScanProgramChanges(c.b)),
        c.equal)
        << c.description;
    // The sides are swapped so that a difference such as a longer tail is noticed whichever side
    // it is on.
    EXPECT_EQ(
        SameApartFromProgramChanges(c.b, ScanProgramChanges(c.b), c.a, ScanProgramChanges(c.a)),
        c.equal)
        << c.description;
}

TEST_P(SameApartFromProgramChangesTest, HashAgreesWithTheEquality) {
    const EqualityCase& c = GetParam();
    // Data that compares equal must hash alike. That unequal data hashes differently is asked of
    // these cases only; in general different sequences can share a hash, so a matching hash does
    // not replace the comparison.
    EXPECT_EQ(HashApartFromProgramChanges(c.a, ScanProgramChanges(c.a)) ==
                  HashApartFromProgramChanges(c.b, ScanProgramChanges(c.b)),
              c.equal)
        << c.description;
}

// 130 is 0x81 0x02, that is 1 * 128 + 2. Renumbered to 1 it is 0x80 0x01 if it keeps two bytes, or
// 0x01 if written anew, and both must equal the original, so the length of an argument does not
// count. The number of changes does count, and so do bytes after the end of track. In the last
// case the change is found only by following the call to offset 5; otherwise its argument would be
// compared like ordinary bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameApartFromProgramChangesTest,
    testing::Values(
        EqualityCase{"identical", {0x81, 5, 60, 100, 10, 0xFF}, {0x81, 5, 60, 100, 10, 0xFF}, true},
        EqualityCase{
            "renumbered", {0x81, 5, 60, 100, 10, 0xFF}, {0x81, 0, 60, 100, 10, 0xFF}, true},
        EqualityCase{"130 renumbered to 1 keeping its two bytes",
                     {0x81, 0x81, 0x02, 60, 100, 10, 0x81, 7, 0xFF},
                     {0x81, 0x80, 0x01, 60, 100, 10, 0x81, 0, 0xFF},
                     true},
        EqualityCase{"130 written anew as 1 in one byte",
                     {0x81, 0x81, 0x02, 60, 100, 10, 0xFF},
                     {0x81, 0x01, 60, 100, 10, 0xFF},
                     true},
        EqualityCase{
            "a note differs", {0x81, 5, 60, 100, 10, 0xFF}, {0x81, 5, 61, 100, 10, 0xFF}, false},
        EqualityCase{"one more program change",
                     {0x81, 5, 60, 100, 10, 0xFF},
                     {0x81, 5, 60, 100, 10, 0x81, 5, 0xFF},
                     false},
        EqualityCase{"a longer tail", {0x81, 5, 0xFF}, {0x81, 5, 0xFF, 0xFF}, false},
        EqualityCase{"a renumbered subroutine after the last end",
                     {0x95, 5, 0, 0, 0xFF, 0x81, 0x81, 0x02, 0xFD},
                     {0x95, 5, 0, 0, 0xFF, 0x81, 0x80, 0x03, 0xFD},
                     true}),
    NameFromDescription());

// A bank of count PCM instruments, instrument i playing wave i through slot 0 at note 50 + i.
Bytes numberedBank(size_t count) {
    // The note number survives renumbering and so tells which original instrument is left: 57 was
    // instrument 7. It is one byte, so 50 + i would wrap for a count above 206.
    std::vector<InstrumentDescription> instruments;
    for (size_t i = 0; i < count; ++i) {
        RegionBody body;
        body.swav = static_cast<uint16_t>(i);
        body.noteNumber = static_cast<uint8_t>(50 + i);
        instruments.push_back(InstrumentDescription::Plain(1, body));
    }
    return buildSBNK(instruments);
}

// A wave archive of count waves, wave i four bytes of value i.
Bytes numberedWaveArchive(size_t count) {
    // The byte value marks a wave's original number in the same way, and is unique for up to 256
    // waves.
    std::vector<std::optional<WaveDescription>> waves;
    for (size_t i = 0; i < count; ++i) {
        uint8_t value = static_cast<uint8_t>(i);
        waves.push_back(WaveDescription::Make(0, {value, value, value, value}));
    }
    return buildSWAR(waves);
}

// A note follows each program so that the selected instrument is also played. An empty list gives
// a sequence with nothing but its end of track.
Bytes programSequence(std::initializer_list<uint32_t> programs) {
    SequenceBuilder sequence;
    for (uint32_t program : programs)
        sequence.Program(program).Note(60, 100, 10);
    return buildSSEQ(sequence.End().Bytes());
}

// Only the first range is read, which is enough for the banks of numberedBank. An instrument
// without ranges would make at() throw.
std::vector<uint8_t> noteNumbers(const SBNK& bank) {
    std::vector<uint8_t> notes;
    for (const SBNKInstrument& instrument : bank.instruments)
        notes.push_back(instrument.ranges.at(0).noteNumber);
    return notes;
}

// Every range counts, in bank order, so an instrument with several ranges adds several numbers.
std::vector<uint16_t> waveNumbers(const SBNK& bank) {
    std::vector<uint16_t> waves;
    for (const SBNKInstrument& instrument : bank.instruments)
        for (const SBNKInstrumentRange& range : instrument.ranges)
            waves.push_back(range.swav);
    return waves;
}

// For waves from numberedWaveArchive the first byte is the number the wave had before pruning,
// whatever its number is now.
std::vector<uint8_t> firstBytesOfWaves(const SWAR& archive) {
    std::vector<uint8_t> firstBytes;
    for (const auto& [number, wave] : archive.swavs)
        firstBytes.push_back(wave.data.At(0));
    return firstBytes;
}

// Ranks follow the instrument numbers, not the order of use: S0 selects 7 first, yet 2 becomes 0
// and 7 becomes 1. Both sequences play the same bank, so their selections have to be joined before
// new numbers are given, and the 7 in S1 becomes 1 as well.
TEST(PruneInstruments, KeepsTheSelectedInstrumentsRenumberedByRank) {
    SdatBuilder builder;
    builder.AddWaveArchive("W", numberedWaveArchive(10));
    builder.AddBank("B", numberedBank(10), {0, kNone, kNone, kNone});
    builder.AddPlayer("P");
    builder.AddSequence("S0", programSequence({7, 2}));
    builder.AddSequence("S1", programSequence({7}));
    SDAT sdat = readSdat(builder.Build());
    PruneInstruments(sdat);

    // Checking the archive after a round trip covers the bytes that are written, not just the
    // objects in memory.
    SDAT pruned = writeAndReread(sdat);
    const SBNK& bank = *pruned.SBNKs.at(0);
    EXPECT_EQ(bank.count, 2u);
    EXPECT_EQ(noteNumbers(bank), (std::vector<uint8_t>{52, 57}));
    // Waves are ranked too. Instruments 2 and 7 played waves 2 and 7, which are now waves 0 and 1
    // of an archive that holds only those two.
    EXPECT_EQ(waveNumbers(bank), (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(firstBytesOfWaves(*pruned.SWARs.at(0)), (std::vector<uint8_t>{2, 7}));
    EXPECT_EQ(
        pruned.SSEQs.at(0)->data,
        SequenceBuilder().Program(1).Note(60, 100, 10).Program(0).Note(60, 100, 10).End().Bytes());
    EXPECT_EQ(pruned.SSEQs.at(1)->data,
              SequenceBuilder().Program(1).Note(60, 100, 10).End().Bytes());
}

// A straight walk stops at the end of track, so only following the call finds program 7. If it
// were missed, instrument 7 would be dropped although the note after the call plays it.
TEST(PruneInstruments, ProgramChangeInASubroutineAfterTheLastEndIsKeptAndRenumbered) {
    // The track calls a subroutine placed after its end of track that selects program 7.
    Bytes commands = SequenceBuilder()
                         .Program(2)
                         .Note(60, 100, 10)
                         .Call("sub")
                         .Note(60, 100, 10)
                         .End()
                         .Label("sub")
                         .Program(7)
                         .Ret()
                         .Bytes();
    SdatBuilder builder;
    builder.AddWaveArchive("W", numberedWaveArchive(10));
    builder.AddBank("B", numberedBank(10), {0, kNone, kNone, kNone});
    builder.AddPlayer("P");
    builder.AddSequence("S", buildSSEQ(commands));
    SDAT sdat = readSdat(builder.Build());
    PruneInstruments(sdat);

    SDAT pruned = writeAndReread(sdat);
    EXPECT_EQ(noteNumbers(*pruned.SBNKs.at(0)), (std::vector<uint8_t>{52, 57}));
    // 2 becomes 0 and 7 becomes 1, each still in one byte, so the offset stored in the call still
    // reaches the subroutine.
    EXPECT_EQ(pruned.SSEQs.at(0)->data, SequenceBuilder()
                                            .Program(0)
                                            .Note(60, 100, 10)
                                            .Call("sub")
                                            .Note(60, 100, 10)
                                            .End()
                                            .Label("sub")
                                            .Program(1)
                                            .Ret()
                                            .Bytes());
}

TEST(PruneInstruments, ProgramsBeyondTheBankStayUnchanged) {
    SdatBuilder builder;
    builder.AddWaveArchive("W", numberedWaveArchive(10));
    builder.AddBank("B", numberedBank(10), {0, kNone, kNone, kNone});
    builder.AddPlayer("P");
    // A bank of ten has no instrument 12, so that program keeps no instrument and gets no new
    // number, while 3 becomes 0. With one instrument left, 12 still lies beyond the bank and does
    // not start to name an instrument.
    builder.AddSequence("S", programSequence({12, 3}));
    SDAT sdat = readSdat(builder.Build());
    PruneInstruments(sdat);

    SDAT pruned = writeAndReread(sdat);
    EXPECT_EQ(noteNumbers(*pruned.SBNKs.at(0)), (std::vector<uint8_t>{53}));
    EXPECT_EQ(
        pruned.SSEQs.at(0)->data,
        SequenceBuilder().Program(12).Note(60, 100, 10).Program(0).Note(60, 100, 10).End().Bytes());
}

TEST(PruneInstruments, BankWithoutProgramChangesKeepsItsInstruments) {
    SdatBuilder builder;
    builder.AddWaveArchive("W", numberedWaveArchive(3));
    builder.AddBank("B", numberedBank(3), {0, kNone, kNone, kNone});
    builder.AddPlayer("P");
    // This sequence has neither a program change nor a note, so it selects nothing. The bank is
    // then left whole instead of being emptied, and its three waves stay with it.
    builder.AddSequence("S", programSequence({}));
    SDAT sdat = readSdat(builder.Build());
    PruneInstruments(sdat);

    SDAT pruned = writeAndReread(sdat);
    EXPECT_EQ(noteNumbers(*pruned.SBNKs.at(0)), (std::vector<uint8_t>{50, 51, 52}));
    EXPECT_EQ(pruned.SWARs.at(0)->swavs.size(), 3u);
}

TEST(PruneInstruments, SlotsNoRemainingInstrumentPlaysAreDropped) {
    RegionBody wave;
    wave.swav = 1;
    wave.swar = 0;
    RegionBody square;  // a duty value, through a slot that nothing else uses
    // This region is given record 2 below, which makes it a square wave. Its swav must then not be
    // renumbered as a wave, and its swar must not keep slot 1 in use.
    square.swav = 5;
    square.swar = 1;
    RegionBody unusedSlot;  // the instrument that plays through slot 2 is not selected
    unusedSlot.swar = 2;
    // Instrument 0 plays the wave for keys up to 60 and the square for those up to 127. Instrument
    // 1 is the one that the sequence does not select.
    Bytes bank =
        buildSBNK({InstrumentDescription::KeySplit({60, 127, 0, 0, 0, 0, 0, 0},
                                                   {RegionSound{1, wave}, RegionSound{2, square}}),
                   InstrumentDescription::Plain(1, unusedSlot)});

    SdatBuilder builder;
    builder.AddWaveArchive("W0", numberedWaveArchive(3));
    builder.AddWaveArchive("W1", numberedWaveArchive(3));
    builder.AddWaveArchive("W2", numberedWaveArchive(3));
    // All four slots start filled, so each one that is dropped shows in the result.
    builder.AddBank("B", bank, {0, 1, 2, 2});
    builder.AddPlayer("P");
    builder.AddSequence("S", programSequence({0}));
    SDAT sdat = readSdat(builder.Build());
    PruneInstruments(sdat);

    SDAT pruned = writeAndReread(sdat);
    // Slot 0 stays for the wave region. Slot 1 is named only by the square, slot 2 only by the
    // removed instrument, and slot 3 by no region.
    EXPECT_EQ(pruned.infoSection.BANKrecord.entries[0].waveArcs, (Slots{0, kNone, kNone, kNone}));
    const SBNK& prunedBank = *pruned.SBNKs.at(0);
    ASSERT_EQ(prunedBank.count, 1u);
    const auto& ranges = prunedBank.instruments[0].ranges;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].swav, 0);  // wave 1 of W0 is its only wave now
    // The record and the duty come through as they were. W0 has only waves 0 to 2, so 5 could not
    // be ranked as one of its waves.
    EXPECT_EQ(ranges[1].record, 2);
    EXPECT_EQ(ranges[1].swav, 5);
    EXPECT_EQ(firstBytesOfWaves(*pruned.SWARs.at(0)), (std::vector<uint8_t>{1}));
    // Wave archives no slot names any more keep their waves; a later strip drops them.
    EXPECT_EQ(pruned.SWARs.at(1)->swavs.size(), 3u);
}

TEST(PruneInstruments, WaveArchiveSharedByTwoBanksKeepsTheUnionOfTheirWaves) {
    // Instruments take the waves in the order given, so the order of the list shows again in the
    // expected wave numbers.
    auto bankPlaying = [](std::initializer_list<uint16_t> waves) {
        std::vector<InstrumentDescription> instruments;
        for (uint16_t wave : waves) {
            RegionBody body;
            body.swav = wave;
            instruments.push_back(InstrumentDescription::Plain(1, body));
        }
        return buildSBNK(instruments);
    };
    SdatBuilder builder;
    builder.AddWaveArchive("W", numberedWaveArchive(6));
    builder.AddBank("A", bankPlaying({1, 3}), {0, kNone, kNone, kNone});
    builder.AddBank("B", bankPlaying({5, 3}), {0, kNone, kNone, kNone});
    builder.AddPlayer("P");
    // The last argument is the index of the bank that the sequence plays: SA uses bank A and SB
    // uses bank B.
    builder.AddSequence("SA", programSequence({0, 1}), 0);
    builder.AddSequence("SB", programSequence({0, 1}), 1);
    SDAT sdat = readSdat(builder.Build());
    PruneInstruments(sdat);

    SDAT pruned = writeAndReread(sdat);
    // The archive gets one ranking for both banks: 1 becomes 0, 3 becomes 1 and 5 becomes 2, so
    // {5, 3} in bank B turns into {2, 1}. Pruning it for one bank alone would drop a wave of the
    // other, or leave the other with numbers that mean different waves.
    EXPECT_EQ(firstBytesOfWaves(*pruned.SWARs.at(0)), (std::vector<uint8_t>{1, 3, 5}));
    EXPECT_EQ(waveNumbers(*pruned.SBNKs.at(0)), (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(waveNumbers(*pruned.SBNKs.at(1)), (std::vector<uint16_t>{2, 1}));
}

// Each track plays program 0 until it selects another: a note before any program change of its
// track keeps instrument 0.
struct ImplicitProgramCase {
    const char* description;
    Bytes commands;
    std::vector<uint8_t> keptNotes;  // note numbers of the kept instruments
    // The sequence data expected after pruning, which may differ from commands only in program
    // arguments.
    Bytes prunedCommands;
};

class PruneImplicitProgramTest : public testing::TestWithParam<ImplicitProgramCase> {};

TEST_P(PruneImplicitProgramTest, KeepsInstrumentZeroForNotesBeforeAProgramChange) {
    const ImplicitProgramCase& c = GetParam();
    SdatBuilder builder;
    builder.AddWaveArchive("W", numberedWaveArchive(10));
    builder.AddBank("B", numberedBank(10), {0, kNone, kNone, kNone});
    builder.AddPlayer("P");
    builder.AddSequence("S", buildSSEQ(c.commands));
    SDAT sdat = readSdat(builder.Build());
    PruneInstruments(sdat);

    SDAT pruned = writeAndReread(sdat);
    EXPECT_EQ(noteNumbers(*pruned.SBNKs.at(0)), c.keptNotes) << c.description;
    EXPECT_EQ(pruned.SSEQs.at(0)->data, c.prunedCommands) << c.description;
}

// A note before Program(5) needs instrument 0, so 0 and 5 stay, seen as notes 50 and 55, and 5
// becomes 1. In the first opened-track case the second track has selected nothing, whatever the
// first one selected, so instrument 0 is kept again. In the last case Rest(5) is no note and both
// tracks select a program before they play; instrument 0 goes, 5 becomes 0 and 8 becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PruneImplicitProgramTest,
    testing::Values(
        ImplicitProgramCase{
            "a note before the first program change",
            SequenceBuilder().Note(60, 100, 10).Program(5).Note(60, 100, 10).End().Bytes(),
            {50, 55},
            SequenceBuilder().Note(60, 100, 10).Program(1).Note(60, 100, 10).End().Bytes()},
        ImplicitProgramCase{
            "a note with a random velocity before the first program change",
            SequenceBuilder().Random(60, 100, 1, 9).Program(5).Note(60, 100, 10).End().Bytes(),
            {50, 55},
            SequenceBuilder().Random(60, 100, 1, 9).Program(1).Note(60, 100, 10).End().Bytes()},
        ImplicitProgramCase{"an opened track playing without a program change of its own",
                            SequenceBuilder()
                                .OpenTrack(1, "second")
                                .Program(5)
                                .Note(60, 100, 10)
                                .End()
                                .Label("second")
                                .Note(60, 100, 10)
                                .End()
                                .Bytes(),
                            {50, 55},
                            SequenceBuilder()
                                .OpenTrack(1, "second")
                                .Program(1)
                                .Note(60, 100, 10)
                                .End()
                                .Label("second")
                                .Note(60, 100, 10)
                                .End()
                                .Bytes()},
        ImplicitProgramCase{"every track selecting a program before its notes",
                            SequenceBuilder()
                                .OpenTrack(1, "second")
                                .Rest(5)
                                .Program(5)
                                .Note(60, 100, 10)
                                .End()
                                .Label("second")
                                .Program(8)
                                .Note(60, 100, 10)
                                .End()
                                .Bytes(),
                            {55, 58},
                            SequenceBuilder()
                                .OpenTrack(1, "second")
                                .Rest(5)
                                .Program(0)
                                .Note(60, 100, 10)
                                .End()
                                .Label("second")
                                .Program(1)
                                .Note(60, 100, 10)
                                .End()
                                .Bytes()}),
    NameFromDescription());

// A program chosen at random or read from a variable cannot be renumbered, so its bank keeps every
// instrument and no sequence using that bank changes; other banks are still pruned.
TEST(PruneInstruments, ProgramChosenAtPlayTimeKeepsItsBankWhole) {
    // Program 7 is known, but the 0x81 under the random prefix draws its number during play. In a
    // smaller, renumbered bank the drawn numbers would play other instruments than before.
    const Bytes randomProgram =
        SequenceBuilder().Program(7).Note(60, 100, 10).Random(0x81, 0, 9).End().Bytes();
    // Program(4) replaces the variable's program before the note sounds, yet the bank is still
    // kept whole: the presence of such a change decides, not whether a note uses it.
    const Bytes variableProgram =
        SequenceBuilder().Variable(0x81, 3).Program(4).Note(60, 100, 10).End().Bytes();
    // This sequence is used on two banks. It must stay as it is on bank 0, which the random
    // program keeps whole, and be renumbered on bank 2.
    const Bytes knownProgram = SequenceBuilder().Program(2).Note(60, 100, 10).End().Bytes();
    SdatBuilder builder;
    // Each bank has a wave archive of its own, so waves kept for one bank cannot hide whether
    // those of another were pruned.
    builder.AddWaveArchive("W0", numberedWaveArchive(10));
    builder.AddWaveArchive("W1", numberedWaveArchive(10));
    builder.AddWaveArchive("W2", numberedWaveArchive(10));
    builder.AddBank("Random", numberedBank(10), {0, kNone, kNone, kNone});
    builder.AddBank("Variable", numberedBank(10), {1, kNone, kNone, kNone});
    builder.AddBank("Known", numberedBank(10), {2, kNone, kNone, kNone});
    builder.AddPlayer("P");
    builder.AddSequence("S0", buildSSEQ(randomProgram), 0);
    builder.AddSequence("S1", buildSSEQ(knownProgram), 0);
    builder.AddSequence("S2", buildSSEQ(variableProgram), 1);
    builder.AddSequence("S3", buildSSEQ(knownProgram), 2);
    SDAT sdat = readSdat(builder.Build());
    PruneInstruments(sdat);

    SDAT pruned = writeAndReread(sdat);
    const std::vector<uint8_t> allNotes{50, 51, 52, 53, 54, 55, 56, 57, 58, 59};
    EXPECT_EQ(noteNumbers(*pruned.SBNKs.at(0)), allNotes);
    EXPECT_EQ(noteNumbers(*pruned.SBNKs.at(1)), allNotes);
    // With every instrument kept, every wave is still played, so both archives keep all ten.
    EXPECT_EQ(pruned.SWARs.at(0)->swavs.size(), 10u);
    EXPECT_EQ(pruned.SWARs.at(1)->swavs.size(), 10u);
    EXPECT_EQ(pruned.SSEQs.at(0)->data, randomProgram);
    // S1 chooses nothing at play time itself, but its bank keeps the old numbers, so its 2 must
    // remain 2.
    EXPECT_EQ(pruned.SSEQs.at(1)->data, knownProgram);
    EXPECT_EQ(pruned.SSEQs.at(2)->data, variableProgram);

    // Banks kept whole do not hold up the pruning of this one: instrument 2 alone remains and
    // becomes 0.
    EXPECT_EQ(noteNumbers(*pruned.SBNKs.at(2)), (std::vector<uint8_t>{52}));
    EXPECT_EQ(pruned.SSEQs.at(3)->data,
              SequenceBuilder().Program(0).Note(60, 100, 10).End().Bytes());
}

TEST(PruneInstruments, ListsTheInstrumentsItRemovedFromEachBank) {
    SdatBuilder builder;
    builder.AddWaveArchive("W0", numberedWaveArchive(10));
    builder.AddWaveArchive("W1", numberedWaveArchive(10));
    builder.AddWaveArchive("W2", numberedWaveArchive(10));
    builder.AddBank("Whole", numberedBank(10), {0, kNone, kNone, kNone});
    builder.AddBank("Some", numberedBank(10), {1, kNone, kNone, kNone});
    builder.AddBank("AllUsed", numberedBank(2), {2, kNone, kNone, kNone});
    builder.AddPlayer("P");
    builder.AddSequence(
        "S0", buildSSEQ(SequenceBuilder().Program(7).Random(0x81, 0, 9).End().Bytes()), 0);
    builder.AddSequence("S1", programSequence({7, 2}), 1);
    builder.AddSequence("S2", programSequence({1, 0}), 2);
    // The bytes are kept so that the same archive can be read twice, because PruneInstruments
    // changes the SDAT it is given.
    const Bytes archive = builder.Build();
    SDAT listed = readSdat(archive);
    std::vector<PrunedBank> pruned;
    PruneInstruments(listed, &pruned);
    // Bank 0 is not listed because the random program keeps it whole, nor is bank 2, whose two
    // instruments are both selected. An entry appears only for a bank that lost instruments.
    ASSERT_EQ(pruned.size(), 1u);
    EXPECT_EQ(pruned[0].bank, 1u);
    // These are the numbers from before the pruning: 0 to 9 without the selected 2 and 7.
    EXPECT_EQ(pruned[0].instruments, (std::vector<uint32_t>{0, 1, 3, 4, 5, 6, 8, 9}));

    // Listing changes nothing of the pruning.
    SDAT unlisted = readSdat(archive);
    PruneInstruments(unlisted);
    std::vector<uint8_t> listedBytes, unlistedBytes;
    PseudoWrite listedOut(&listedBytes), unlistedOut(&unlistedBytes);
    listed.Write(listedOut);
    unlisted.Write(unlistedOut);
    EXPECT_EQ(listedBytes, unlistedBytes);
}

// Calls, jumps and an opened track all point past the program change of 130, which becomes 1.
Bytes sequenceAcrossARenumberedArgument() {
    // The argument 130 takes two bytes. If it shrank to one when it becomes 1, everything behind
    // it would move back by a byte, while the call, the jump and the opened track hold stored
    // offsets that would then miss their targets. The long rests lie behind those targets, so a
    // missed one would change the playing time.
    return SequenceBuilder()
        .OpenTrack(1, "second")
        .Program(130)
        .Call("sub")
        .Label("top")
        .Rest(3000)
        .Program(7)
        .Jump("top")
        .Label("sub")
        .Rest(2000)
        .Ret()
        .Label("second")
        .Rest(5000)
        .End()
        .Bytes();
}

std::string timeOf(const SDAT& sdat) {
    // The playing time is returned as the text of the length tag. The first sequence loops through
    // its jump to top, so the time depends on the loop and fade settings, and both measurements
    // must use the same ones.
    TagList tags;
    writeTimingTags(tags,
                    calculateTime({.sdat = sdat,
                                   .sequence = *sdat.SSEQs.at(0),
                                   .loops = 2,
                                   .fadeLoop = 10,
                                   .fadeOneShot = 1}),
                    false);
    return tags.Get("length");
}

TEST(PruneInstruments, RenumberedArgumentsKeepTheirLengthSoTheSequencePlaysTheSame) {
    Bytes commands = sequenceAcrossARenumberedArgument();
    SdatBuilder builder;
    // 131 instruments have the numbers 0 to 130, so 130 is still inside the bank. In a smaller
    // bank it would lie beyond the end and stay unchanged.
    builder.AddWaveArchive("W", numberedWaveArchive(131));
    builder.AddBank("B", numberedBank(131), {0, kNone, kNone, kNone});
    builder.AddPlayer("P");
    builder.AddSequence("S", buildSSEQ(commands));
    SDAT sdat = readSdat(builder.Build());
    // The time has to be taken first, since pruning changes sdat itself.
    const std::string before = timeOf(sdat);
    // Two empty texts would compare equal at the end and show nothing.
    ASSERT_FALSE(before.empty());
    PruneInstruments(sdat);

    // 130 = 81 02 becomes 1 = 80 01, 7 stays one byte and becomes 0; nothing else changes.
    Bytes expected = commands;
    // The scan of the original data gives the argument offsets in byte order: first 130 with two
    // bytes, then 7 with one.
    std::vector<ProgramChange> changes = ScanProgramChanges(commands);
    ASSERT_EQ(changes.size(), 2u);
    // The first byte keeps the high bit that announces another byte but carries zero, so the
    // argument reads as 0 * 128 + 1 = 1.
    expected[changes[0].offset] = 0x80;
    expected[changes[0].offset + 1] = 0x01;
    expected[changes[1].offset] = 0x00;
    // The other bytes of expected are copied from commands, so this also checks that the stored
    // offsets of the call, the jump and the opened track were left alone.
    EXPECT_EQ(sdat.SSEQs.at(0)->data, expected);
    // Scanning the result again shows that the padded argument really reads as the new number and
    // that no change was lost or added.
    std::vector<ProgramChange> rescanned = ScanProgramChanges(sdat.SSEQs.at(0)->data);
    ASSERT_EQ(rescanned.size(), 2u);
    EXPECT_EQ(rescanned[0].program, 1);
    EXPECT_EQ(rescanned[1].program, 0);

    SDAT pruned = writeAndReread(sdat);
    // The written file must equal one built from the expected commands, so writing must not
    // shorten the padded argument either.
    EXPECT_EQ(pruned.infoSection.SEQrecord.entries[0].fileData, buildSSEQ(expected));
    EXPECT_EQ(timeOf(pruned), before);
}

}  // namespace
