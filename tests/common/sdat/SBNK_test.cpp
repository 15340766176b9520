// Instrument banks: every instrument kind read, laid out and written back byte for byte.
#include "sdat/SBNK.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/ByteBuilder.h"
#include "support/Expect.h"
#include "support/SoundFileBuilders.h"

namespace {

// Describes instruments, has buildSBNK encode them, and compares what SBNK reads from the bytes
// and writes back. Bytes go through readBank into a model and through writeBank out again, which
// works out offsets and file size before it writes. The later tests build models or damage bytes
// by hand to check what reading and writing refuse. Offsets in the instrument table count from the
// start of the file, so the table begins at 60: 16 header bytes and 44 bytes up to the end of the
// count.
RegionBody body(uint16_t swav, uint8_t noteNumber) {
    RegionBody result;
    result.swav = swav;
    result.swar = 1;
    result.noteNumber = noteNumber;
    result.attackRate = 100;
    result.decayRate = 90;
    result.sustainLevel = 80;
    result.releaseRate = 70;
    result.pan = 60;
    return result;
}

RegionSound sound(uint16_t record, uint16_t swav) {
    return {record, body(swav, 50)};
}

SBNK readBank(const std::vector<uint8_t>& bytes) {
    PseudoReadFile file(bytes);
    SBNK bank;
    bank.Read(file);
    return bank;
}

// Works on a copy, so the caller's bank keeps its offsets and header. The file size is the 16
// header bytes plus the size rounded up to a multiple of four: 62 gives 64, hence 80.
std::vector<uint8_t> writeBank(SBNK bank) {
    bank.FixOffsets();
    bank.header.fileSize = 16 + ((bank.Size() + 3) & ~3u);
    std::vector<uint8_t> bytes;
    PseudoWrite out(&bytes);
    bank.Write(out);
    return bytes;
}

void expectRange(const SBNKInstrumentRange& range, uint8_t low, uint8_t high, uint16_t record,
                 uint16_t swav) {
    EXPECT_EQ(range.lowNote, low);
    EXPECT_EQ(range.highNote, high);
    EXPECT_EQ(range.record, record);
    EXPECT_EQ(range.swav, swav);
}

TEST(SBNK, ReadsEveryInstrumentKind) {
    SBNK bank = readBank(buildSBNK({
        InstrumentDescription::Plain(1, body(7, 60)),
        InstrumentDescription::Empty(),
        InstrumentDescription::DrumSet(36, 38, {sound(1, 10), sound(3, 11), sound(2, 12)}),
        InstrumentDescription::KeySplit({40, 80, 127, 0, 0, 0, 0, 0},
                                        {sound(1, 20), sound(1, 21), sound(1, 22)}),
        InstrumentDescription::KeySplit({10, 20, 30, 40, 50, 60, 70, 80},
                                        {sound(1, 0), sound(1, 1), sound(1, 2), sound(1, 3),
                                         sound(1, 4), sound(1, 5), sound(1, 6), sound(1, 7)}),
        InstrumentDescription::DrumSet(37, 36, {}),
    }));
    ASSERT_EQ(bank.count, 6u);
    ASSERT_EQ(bank.instruments.size(), 6u);

    const SBNKInstrument& plain = bank.instruments[0];
    ASSERT_EQ(plain.ranges.size(), 1u);
    // A plain instrument stores no key range; reading gives it the whole range from 0 to 127.
    expectRange(plain.ranges[0], 0, 127, 1, 7);
    EXPECT_EQ(plain.ranges[0].swar, 1);
    EXPECT_EQ(plain.ranges[0].noteNumber, 60);
    EXPECT_EQ(plain.ranges[0].attackRate, 100);
    EXPECT_EQ(plain.ranges[0].decayRate, 90);
    EXPECT_EQ(plain.ranges[0].sustainLevel, 80);
    EXPECT_EQ(plain.ranges[0].releaseRate, 70);
    EXPECT_EQ(plain.ranges[0].pan, 60);

    EXPECT_TRUE(bank.instruments[1].ranges.empty());

    const SBNKInstrument& drums = bank.instruments[2];
    ASSERT_EQ(drums.ranges.size(), 3u);
    // A drum set has one region for each note from its low to its high one, and each region
    // carries its own record value.
    expectRange(drums.ranges[0], 36, 36, 1, 10);
    expectRange(drums.ranges[1], 37, 37, 3, 11);
    expectRange(drums.ranges[2], 38, 38, 2, 12);

    const SBNKInstrument& split = bank.instruments[3];
    ASSERT_EQ(split.ranges.size(), 3u);
    // A key split stores only upper bounds. Each range starts one above the bound before it, so
    // the bounds 40, 80, 127 give 0-40, 41-80 and 81-127, and the zeros behind them add no range.
    expectRange(split.ranges[0], 0, 40, 1, 20);
    expectRange(split.ranges[1], 41, 80, 1, 21);
    expectRange(split.ranges[2], 81, 127, 1, 22);

    const SBNKInstrument& fullSplit = bank.instruments[4];
    ASSERT_EQ(fullSplit.ranges.size(), 8u);
    // With all eight bounds in use there is no zero to end the list, so the count has to stop at
    // eight by itself.
    expectRange(fullSplit.ranges[7], 71, 80, 1, 7);

    // A low note one above the high note means 36 - 37 + 1 = 0 regions, not an error.
    EXPECT_TRUE(bank.instruments[5].ranges.empty());
}

TEST(SBNK, EveryKindRoundTripsByteForByte) {
    const std::vector<uint8_t> bytes = buildSBNK({
        InstrumentDescription::Empty(),
        InstrumentDescription::Plain(1, body(7, 60)),
        InstrumentDescription::Plain(3, body(0, 69)),
        InstrumentDescription::Empty(),
        InstrumentDescription::DrumSet(36, 38, {sound(1, 10), sound(3, 11), sound(2, 12)}),
        InstrumentDescription::DrumSet(37, 36, {}),
        InstrumentDescription::DrumSet(0, 254, std::vector<RegionSound>(255, sound(1, 5))),
        InstrumentDescription::KeySplit({40, 80, 127, 0, 0, 0, 0, 0},
                                        {sound(1, 20), sound(1, 21), sound(1, 22)}),
        InstrumentDescription::KeySplit({10, 20, 30, 40, 50, 60, 70, 80},
                                        std::vector<RegionSound>(8, sound(2, 3))),
        InstrumentDescription::Empty(),
    });
    SBNK bank = readBank(bytes);
    // Size leaves out the 16 header bytes and the padding, so both are added before the
    // comparison.
    EXPECT_EQ(16 + ((bank.Size() + 3) & ~3u), bytes.size());
    EXPECT_EQ(writeBank(bank), bytes);

    SBNK copy = bank;
    // Instrument 1 is plain and has a range to change. The copy must own its ranges, or this
    // change would show up in its bytes.
    bank.instruments[1].ranges[0].swav = 99;
    EXPECT_EQ(writeBank(copy), bytes);
}

TEST(SBNK, EmptyDrumSetEndingTheFileReadsBack) {
    // 44 + 14 + 6 bytes: a multiple of four, so the drum set's two bytes end the file.
    const std::vector<uint8_t> bytes = buildSBNK({
        InstrumentDescription::Plain(1, body(7, 60)),
        InstrumentDescription::DrumSet(37, 36, {}),
    });
    // The 44 bytes run from the DATA tag to the end of the count; the plain instrument adds a
    // table entry of 4 and data of 10, the drum set an entry of 4 and its two notes.
    ASSERT_EQ(bytes.size(), 16u + 64u);
    SBNK bank = readBank(bytes);
    ASSERT_EQ(bank.instruments.size(), 2u);
    EXPECT_TRUE(bank.instruments[1].ranges.empty());
    EXPECT_EQ(writeBank(bank), bytes);
}

TEST(SBNK, ReadsInstrumentsAtTheirTableOffsets) {
    // Two plain instruments whose data are stored in reverse order behind a gap.
    ByteBuilder bytes;
    // The file size and the DATA size stay 0, and the bank still has to read: the reader must not
    // depend on them.
    bytes.Chars("SBNK").U32(0x0100FEFF).U32(0).U16(0x10).U16(1);
    bytes.Chars("DATA").U32(0).Zeros(32).U32(2);
    // The table ends at 60 + 2 * 4 = 68 and the gap at 72. There lie the 10 bytes of the second
    // instrument, followed at 82 by those of the first.
    bytes.U8(1).U16(68 + 4 + 10).U8(0xAB);
    bytes.U8(2).U16(68 + 4).U8(0xCD);
    bytes.Zeros(4);
    bytes.U16(2).U16(0).Bytes({1, 2, 3, 4, 5, 6});
    bytes.U16(1).U16(0).Bytes({1, 2, 3, 4, 5, 6});
    SBNK bank = readBank(bytes.Take());
    ASSERT_EQ(bank.instruments.size(), 2u);
    EXPECT_EQ(bank.instruments[0].ranges[0].swav, 1);
    EXPECT_EQ(bank.instruments[0].reserved, 0xAB);
    EXPECT_EQ(bank.instruments[1].ranges[0].swav, 2);
    EXPECT_EQ(bank.instruments[1].ranges[0].record, 2);

    RegionBody expected;
    expected.noteNumber = 1;
    expected.attackRate = 2;
    expected.decayRate = 3;
    expected.sustainLevel = 4;
    expected.releaseRate = 5;
    expected.pan = 6;
    InstrumentDescription first = InstrumentDescription::Plain(1, expected);
    first.regions[0].body.swav = 1;
    first.reserved = 0xAB;
    InstrumentDescription second = InstrumentDescription::Plain(2, expected);
    second.regions[0].body.swav = 2;
    second.reserved = 0xCD;
    // Writing closes the gap and puts the data in table order, at 68 and 78, while the reserved
    // bytes survive.
    EXPECT_EQ(writeBank(bank), buildSBNK({first, second}));
}

TEST(SBNK, SizeOffsetsAndPadding) {
    SBNK bank = readBank(
        buildSBNK({InstrumentDescription::Plain(1, body(7, 60)), InstrumentDescription::Empty()}));
    // 44 bytes up to the end of the count, two table entries of 4 and 10 bytes for the plain
    // instrument; the empty one has no data.
    EXPECT_EQ(bank.Size(), 62u);
    const std::vector<uint8_t> written = writeBank(bank);
    ASSERT_EQ(written.size(), 80u);
    // The DATA size at byte 20 is the rounded one, 64 instead of 62, so it covers the two zero
    // bytes that end the file.
    EXPECT_EQ(written[20], 64);
    EXPECT_EQ(written[78], 0);
    EXPECT_EQ(written[79], 0);

    // Empty instruments take the offset of the data after them.
    SBNK spread =
        readBank(buildSBNK({InstrumentDescription::Empty(),
                            InstrumentDescription::DrumSet(1, 2, {sound(1, 0), sound(1, 1)}),
                            InstrumentDescription::Empty(), InstrumentDescription::Empty(),
                            InstrumentDescription::KeySplit({127}, {sound(1, 0)})}));
    // Clears what reading stored, so that the offsets checked below can only come from FixOffsets.
    for (SBNKInstrument& instrument : spread.instruments)
        instrument.offset = 0;
    spread.FixOffsets();
    const uint16_t afterTable = 60 + 5 * 4;
    EXPECT_EQ(spread.instruments[0].offset, afterTable);
    EXPECT_EQ(spread.instruments[1].offset, afterTable);
    // The drum set at 80 takes two note bytes and two regions of 12 bytes, a record value and a
    // body each, which leads to 106.
    EXPECT_EQ(spread.instruments[2].offset, afterTable + 2 + 24);
    EXPECT_EQ(spread.instruments[3].offset, afterTable + 2 + 24);
    EXPECT_EQ(spread.instruments[4].offset, afterTable + 2 + 24);
}

TEST(SBNK, BankTooLargeForSixteenBitOffsetsIsRefused) {
    SBNK bank;
    bank.filename = "BANK_BIG";
    bank.header.type = "SBNK";
    // 6000 plain instruments: the last one's data would start at 60 + 24000 + 59990.
    SBNKInstrument plain;
    plain.record = 1;
    plain.offset = 1234;
    plain.ranges.resize(1);
    bank.instruments.assign(6000, plain);
    bank.count = 6000;
    const std::string message = "SBNK BANK_BIG too large: instrument offsets do not fit in 16 bits";
    expectError<std::runtime_error>([&] { bank.FixOffsets(); }, message);
    // The refusal comes before any offset is changed: 1234 is still the value set above.
    EXPECT_EQ(bank.instruments.back().offset, 1234);

    std::vector<uint8_t> bytes;
    PseudoWrite out(&bytes);
    // Write makes the same check by itself, so a caller who skipped FixOffsets gets the error too,
    // and before the first byte is out.
    expectError<std::runtime_error>([&] { bank.Write(out); }, message);
    EXPECT_TRUE(bytes.empty());

    // 4000 such instruments still fit.
    bank.instruments.resize(4000);
    bank.count = 4000;
    EXPECT_NO_THROW(writeBank(bank));
}

TEST(SBNK, InstrumentsItsKindCannotEncodeAreRefused) {
    struct Case {
        const char* what;
        SBNKInstrument instrument;
        uint32_t countChange;
        std::string message;
    };
    SBNKInstrumentRange range;
    auto instrument = [](uint8_t record, std::vector<SBNKInstrumentRange> ranges) {
        SBNKInstrument result;
        result.record = record;
        result.ranges = std::move(ranges);
        return result;
    };
    auto drum = [](uint8_t note) {
        SBNKInstrumentRange result;
        result.lowNote = result.highNote = note;
        return result;
    };
    // Record 1 is a plain instrument, 16 a drum set and 17 a key split. Notes 10 to 20 would need
    // 11 regions, one for each note.
    const std::vector<Case> cases = {
        {"plain without region", instrument(1, {}), 0,
         "SBNK B instrument 0: instrument has no region"},
        {"key split of 9 regions", instrument(17, std::vector<SBNKInstrumentRange>(9, range)), 0,
         "SBNK B instrument 0: key split has more than 8 regions"},
        {"drum set notes 10 to 20 with 2 regions", instrument(16, {drum(10), drum(20)}), 0,
         "SBNK B instrument 0: drum set regions do not match their notes"},
        {"count not matching", instrument(1, {range}), 1,
         "SBNK B: instrument count 2 does not match its 1 instruments"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SBNK bank;
        bank.filename = "B";
        bank.instruments = {test.instrument};
        // The count is a field of its own beside the instrument list, so code that adds or removes
        // instruments has to update it as well.
        bank.count = 1 + test.countChange;
        std::vector<uint8_t> bytes;
        PseudoWrite out(&bytes);
        expectError<std::runtime_error>([&] { bank.Write(out); }, test.message);
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(SBNK, MalformedFilesFail) {
    const std::vector<uint8_t> good = buildSBNK({InstrumentDescription::Plain(1, body(7, 60))});

    std::vector<uint8_t> badHeader = good;
    // Byte 5 belongs to the magic number behind the four type letters. A strict read throws on it,
    // a lenient one returns an empty bank.
    badHeader[5] = 0;
    PseudoReadFile strictFile(badHeader);
    SBNK strict;
    expectError<std::runtime_error>([&] { strict.Read(strictFile, true); },
                                    "NDS Standard Header for SBNK invalid");
    PseudoReadFile lenientFile(badHeader);
    SBNK lenient;
    lenient.Read(lenientFile, false);
    EXPECT_EQ(lenient.count, 0u);
    EXPECT_TRUE(lenient.instruments.empty());

    std::vector<uint8_t> badTag = good;
    badTag[19] = 'X';
    PseudoReadFile tagFile(badTag);
    SBNK tagged;
    expectError<std::runtime_error>([&] { tagged.Read(tagFile); }, "SBNK DATA structure invalid");

    // The count lies at 56 and the offset of the first table entry at 61. The file is 76 bytes
    // long, so a body of 10 bytes moved from 64 to 68 would end at 78. The last case stops in the
    // middle of the count.
    const std::vector<std::vector<uint8_t>> pastEnd = {
        ByteBuilder().Bytes(good).Put32(56, 0xFFFFFFFF).Take(),  // count beyond the data
        ByteBuilder().Bytes(good).Put16(61, 0xFFF0).Take(),      // instrument offset beyond
        ByteBuilder().Bytes(good).Put16(61, 60 + 4 + 4).Take(),  // body running off the end
        ByteBuilder()
            .Bytes(buildSBNK({InstrumentDescription::DrumSet(0, 200, {sound(1, 0)})}))
            .Take(),  // drum set announcing more regions than the data hold
        std::vector<uint8_t>(good.begin(), good.begin() + 58),
    };
    for (size_t i = 0; i < pastEnd.size(); ++i) {
        SCOPED_TRACE(i);
        PseudoReadFile file(pastEnd[i]);
        SBNK bank;
        expectError<std::range_error>([&] { bank.Read(file); }, kPastEnd);
    }
}

// Instrument data lie side by side in their bank: table entries pointing many times at one large
// drum set would let a small file claim any amount of memory.
TEST(SBNK, InstrumentsClaimingMoreBytesThanTheBankHoldsAreRejected) {
    std::vector<RegionSound> regions;
    for (uint16_t i = 0; i < 10; ++i)
        regions.push_back(sound(1, i));
    const std::vector<uint8_t> layout = buildSBNK({
        InstrumentDescription::DrumSet(36, 45, regions),
        InstrumentDescription::Plain(1, body(1, 60)),
        InstrumentDescription::Plain(1, body(2, 60)),
    });
    const uint32_t drumSetOffset = layout[61] | layout[62] << 8;

    std::vector<uint8_t> multiplied = layout;
    // The second and third table entries become drum sets at the first one's offset. Three times 2
    // + 10 * 12 bytes make 366, while only 142 bytes lie behind the table.
    for (size_t entry : {64u, 68u}) {
        multiplied[entry] = 16;
        multiplied[entry + 1] = static_cast<uint8_t>(drumSetOffset);
        multiplied[entry + 2] = static_cast<uint8_t>(drumSetOffset >> 8);
    }
    PseudoReadFile file(multiplied);
    SBNK bank;
    expectError<std::runtime_error>([&] { bank.Read(file); },
                                    "SBNK instruments share their data too often");
}

}  // namespace
