// Wave archives and their waves: the offset table, the three encodings, loops and saturation.
#include "sdat/SWAR.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/Expect.h"
#include "support/SoundFileBuilders.h"

namespace {

// The file is gone when this returns, so the wave must own its bytes: the tests ask for Samples()
// only later.
SWAV readWave(const WaveDescription& description) {
    PseudoReadFile file(buildSWAV(description));
    SWAV wave;
    wave.Read(file);
    return wave;
}

// Loop offset and length count 4-byte words and together give the size of the data, so callers
// pass (loopOffset + loopLength) * 4 bytes. Loop flag, rate and time keep the description's
// defaults.
WaveDescription wave(uint8_t waveType, std::vector<uint8_t> data, uint16_t loopOffset,
                     uint32_t loopLength) {
    WaveDescription description;
    description.waveType = waveType;
    description.loopOffset = loopOffset;
    description.loopLength = loopLength;
    description.data = std::move(data);
    return description;
}

TEST(SWAV, DecodesPcmWithLoopsInSamples) {
    // Each signed byte becomes the high byte of a sample: 0x7F gives 127 * 256 = 32512 and 0xFF
    // gives -256. A loop word holds four such samples.
    const SWAV pcm8 = readWave(wave(0, {0x80, 0x7F, 0x00, 0xFF, 0x01, 0x02, 0x03, 0x04}, 1, 1));
    EXPECT_EQ(pcm8.Samples(), (std::vector<int16_t>{-32768, 32512, 0, -256, 256, 512, 768, 1024}));
    EXPECT_EQ(pcm8.loopStartSamples, 4u);
    EXPECT_EQ(pcm8.loopLengthSamples, 4u);

    // Samples are little-endian, so 0x34, 0x12 reads as 0x1234, and a loop word holds two of them.
    const SWAV pcm16 = readWave(wave(1, {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x34, 0x12}, 1, 1));
    EXPECT_EQ(pcm16.Samples(), (std::vector<int16_t>{-32768, 32767, -1, 0x1234}));
    EXPECT_EQ(pcm16.loopStartSamples, 2u);
    EXPECT_EQ(pcm16.loopLengthSamples, 2u);
}

TEST(SWAV, DecodesImaAdpcm) {
    struct Case {
        const char* what;
        int16_t predictor;
        uint16_t stepIndex;
        std::vector<uint8_t> codes;
        std::vector<int16_t> samples;
    };
    const std::vector<Case> cases = {
        // 7: step 7, index 8, +11; 8: step 16, index 7, -2; 0: step 14, +1; 3: step 13, +10.
        {"low nibble first, index follows", 0, 0, {0x87, 0x30}, {11, 9, 10, 20}},
        {"index limited at 0", 5, 0, {0x00, 0x08}, {5, 5, 5, 5}},
        {"saturates high", 32767, 88, {0x07}, {32767, 32767}},
        {"saturates low", -32768, 88, {0xFF}, {-32768, -32768}},
        {"step index above 88 counts as 88", 0, 200, {0x07}, {32767, 32767}},
        // The index stays at 88; then 15 takes 61436 off and 0 adds 4095 at index 88.
        {"index limited at 88", 0, 88, {0x77, 0x0F}, {32767, 32767, -28669, -24574}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<uint8_t> data = adpcmData(test.predictor, test.stepIndex, test.codes);
        const uint32_t words = static_cast<uint32_t>((data.size() + 3) / 4);
        // The length field counts whole words, so the data is padded with zeros, which decode as
        // codes too. Two code bytes and the 4-byte head make 6 bytes, padded to 8; the 4 bytes
        // after the head give 8 samples, of which only the first are compared. The head's
        // predictor is a starting value and gives no sample itself.
        data.resize(words * 4);
        const SWAV decoded = readWave(wave(2, data, 0, words));
        ASSERT_EQ(decoded.Samples().size(), 2 * (data.size() - 4));
        const std::vector<int16_t> head(decoded.Samples().begin(),
                                        decoded.Samples().begin() + test.samples.size());
        EXPECT_EQ(head, test.samples);
    }
}

TEST(SWAV, LoopConversionByWaveType) {
    struct Case {
        uint8_t waveType;
        uint16_t loopOffset;
        uint32_t loopLength;
        size_t sampleCount;
        uint32_t loopStart;
        uint32_t loopLengthSamples;
    };
    // For type 2 a word holds eight samples and the first word is the head, so offset 3 starts at
    // (3 - 1) * 8 = 16, while offset 0 stays at 0 instead of going below. The length is converted
    // on its own, so 4 words give 32 even though only 24 samples exist. Types other than 0 to 2
    // decode to nothing and keep their loop values in words.
    const std::vector<Case> cases = {
        {0, 1, 1, 8, 4, 4},   {1, 1, 1, 4, 2, 2}, {2, 1, 3, 24, 0, 24}, {2, 0, 4, 24, 0, 32},
        {2, 3, 1, 24, 16, 8}, {2, 0, 0, 0, 0, 0}, {3, 1, 2, 0, 1, 2},   {0xFF, 0, 1, 0, 0, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int{test.waveType} << " loop "
                                        << test.loopOffset << "+" << test.loopLength);
        std::vector<uint8_t> data((test.loopOffset + test.loopLength) * 4, 0x11);
        const SWAV decoded = readWave(wave(test.waveType, data, test.loopOffset, test.loopLength));
        EXPECT_EQ(decoded.Samples().size(), test.sampleCount);
        EXPECT_EQ(decoded.loopStartSamples, test.loopStart);
        EXPECT_EQ(decoded.loopLengthSamples, test.loopLengthSamples);
        EXPECT_EQ(decoded.data, data);
    }
}

TEST(SWAV, WritesBackTheHeadAndDataAsRead) {
    WaveDescription description = wave(2, adpcmData(-5, 12, {0x12, 0x34, 0x56, 0x78}), 1, 1);
    description.loop = 1;
    description.sampleRate = 22050;
    description.time = 760;
    const SWAV decoded = readWave(description);
    EXPECT_EQ(decoded.loop, 1);
    EXPECT_EQ(decoded.sampleRate, 22050);
    EXPECT_EQ(decoded.time, 760);
    // The wave is written before and after its samples are asked for, since decoding must leave
    // the raw bytes that Write puts out unchanged.
    for (bool samplesAskedFor : {false, true}) {
        if (samplesAskedFor) {
            EXPECT_EQ(decoded.Samples().size(), 8u);
        }
        std::vector<uint8_t> bytes;
        PseudoWrite out(&bytes);
        decoded.Write(out);
        EXPECT_EQ(bytes, buildSWAV(description));
        EXPECT_EQ(decoded.Size(), bytes.size());
    }
}

TEST(SWAV, SamplesAreDecodedOnceForTheWaveAndItsCopies) {
    std::vector<uint8_t> codes(4000);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<uint8_t>(i * 37);
    const SWAV adpcm = readWave(wave(2, adpcmData(0, 20, codes), 0, 1001));
    // The copy is made before any samples are asked for, so it can show the same pointer later
    // only if copies share the place where the decoded result is kept.
    const SWAV copy = adpcm;
    // Threads playing the wave at once all get the one decoded copy.
    std::vector<const int16_t*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector is not resized, so no lock is needed; the
    // joins must come before seen is read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&adpcm, &seen, i] { seen[i] = adpcm.Samples().data(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const int16_t* samples : seen)
        EXPECT_EQ(samples, seen[0]);
    EXPECT_EQ(copy.Samples().data(), seen[0]);
    EXPECT_EQ(adpcm.Samples().size(), 2 * codes.size());
}

TEST(SWAR, ReadsWavesByTableIndexAndWritesThemPositionally) {
    const WaveDescription first = WaveDescription::Make(0, {1, 2, 3, 4}, 0, true);
    const WaveDescription third = WaveDescription::Make(1, {5, 6, 7, 8, 9, 10, 11, 12}, 1);
    ByteBuilder image;
    // Six bytes precede the archive, matching startOffset + pos = 2 + 4. The empty slot takes a
    // table entry but has no wave, so the keys read are 0 and 2.
    image.Zeros(6).Bytes(buildSWAR({first, std::nullopt, third}));
    PseudoReadFile file(image.Take());
    file.startOffset = 2;
    file.pos = 4;

    SWAR archive;
    archive.Read(file);
    ASSERT_EQ(archive.swavs.size(), 2u);
    ASSERT_TRUE(archive.swavs.count(0) && archive.swavs.count(2));
    EXPECT_EQ(archive.swavs.at(0).data, first.data);
    EXPECT_EQ(archive.swavs.at(2).Samples(),
              (std::vector<int16_t>{0x0605, 0x0807, 0x0A09, 0x0C0B}));

    SWAR copy = archive;
    archive.swavs.clear();
    // The header still has the size read with three table entries. Writing drops the empty one and
    // moves the wave with key 2 to entry 1, so the size is set afresh first.
    copy.header.fileSize = copy.FileSize();
    std::vector<uint8_t> written;
    PseudoWrite out(&written);
    copy.Write(out);
    EXPECT_EQ(written, buildSWAR({first, third}));
}

TEST(SWAR, MalformedFilesFail) {
    const std::vector<uint8_t> good = buildSWAR({WaveDescription::Make(0, {1, 2, 3, 4})});

    std::vector<uint8_t> badHeader = good;
    badHeader[1] = 'v';
    PseudoReadFile strictFile(badHeader);
    SWAR strict;
    expectError<std::runtime_error>([&] { strict.Read(strictFile, true); },
                                    "NDS Standard Header for SWAR invalid");
    PseudoReadFile lenientFile(badHeader);
    SWAR lenient;
    lenient.Read(lenientFile, false);
    EXPECT_TRUE(lenient.swavs.empty());

    std::vector<uint8_t> badTag = good;
    badTag[16] = 'd';
    PseudoReadFile tagFile(badTag);
    SWAR tagged;
    expectError<std::runtime_error>([&] { tagged.Read(tagFile); }, "SWAR DATA structure invalid");

    // With one wave the count is at 56, the only table entry at 60 and the wave at 64, with its
    // loop length 8 bytes in.
    const std::vector<std::vector<uint8_t>> pastEnd = {
        ByteBuilder().Bytes(good).Put32(56, 0x40000000).Take(),      // wave count beyond the data
        ByteBuilder().Bytes(good).Put32(60, 0xFFFFFF00).Take(),      // wave offset beyond the data
        ByteBuilder().Bytes(good).Put32(64 + 8, 0xFFFFFFFF).Take(),  // loop length beyond
        std::vector<uint8_t>(good.begin(), good.end() - 1),          // data cut short
    };
    for (size_t i = 0; i < pastEnd.size(); ++i) {
        SCOPED_TRACE(i);
        PseudoReadFile file(pastEnd[i]);
        SWAR archive;
        expectError<std::range_error>([&] { archive.Read(file); }, kPastEnd);
    }
}

// Waves lie side by side in their archive: table entries pointing many times at one large wave
// would let a small file claim any amount of memory, while a small wave shared within the bytes
// the archive has is read.
TEST(SWAR, WavesClaimingMoreBytesThanTheArchiveHoldsAreRejected) {
    const WaveDescription big = WaveDescription::Make(SWAV::kPcm8, std::vector<uint8_t>(400, 7));
    const WaveDescription small = WaveDescription::Make(SWAV::kPcm8, {1, 2, 3, 4});
    const std::vector<uint8_t> layout = buildSWAR({big, small, small});
    // The low two bytes of an offset are enough, since the whole layout is only a little over 500
    // bytes.
    const uint32_t bigOffset = layout[60] | layout[61] << 8;
    const uint32_t smallOffset = layout[64] | layout[65] << 8;

    // Entry 2 now points at the second wave, which is as large as the one it pointed at before, so
    // the total claimed stays within the archive.
    PseudoReadFile sharedSmall(ByteBuilder().Bytes(layout).Put32(68, smallOffset).Take());
    SWAR shared;
    shared.Read(sharedSmall);
    ASSERT_EQ(shared.swavs.size(), 3u);
    EXPECT_EQ(shared.swavs.at(2).data, shared.swavs.at(1).data);

    // Each entry is valid by itself, but three times 400 data bytes is 1200, more than twice what
    // the archive holds, so it is the sum that gets rejected.
    PseudoReadFile sharedBig(
        ByteBuilder().Bytes(layout).Put32(64, bigOffset).Put32(68, bigOffset).Take());
    SWAR multiplied;
    expectError<std::runtime_error>([&] { multiplied.Read(sharedBig); },
                                    "SWAR waves share their data too often");
}

}  // namespace
