// IMA ADPCM decoding, both variants, against the decoding rule applied one nibble at a time.
#include "sdat/ImaAdpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/SoundFileBuilders.h"

namespace {

// The decoding rule step by step, one nibble at a time.
std::vector<int16_t> decodeStepByStep(int32_t predictor, int32_t index,
                                      const std::vector<uint8_t>& codes) {
    static const int32_t steps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    // Chosen by the low three bits of a nibble; bit 8 is the sign of the difference and leaves the
    // index change alone.
    static const int32_t indexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    std::vector<int16_t> samples;
    for (uint8_t code : codes) {
        // The low nibble comes first: code 0x17 decodes as 7, then 1.
        for (int nibble : {code & 0x0F, code >> 4}) {
            // The step is taken before the index moves, so a nibble is scaled by the index its
            // predecessor left.
            const int32_t step = steps[index];
            index = std::clamp(index + indexChange[nibble & 7], 0, 88);
            // Each part is shifted and truncated by itself, which a single multiplication would
            // not reproduce: step 7 with nibble 7 gives 0 + 7 + 3 + 1 = 11, while 7 * 15 / 8 is
            // 13.
            int32_t diff = step >> 3;
            if (nibble & 4)
                diff += step;
            if (nibble & 2)
                diff += step >> 1;
            if (nibble & 1)
                diff += step >> 2;
            // The sum is limited in 32 bits before it is narrowed; 32767 plus the largest
            // difference, 61436, would wrap in 16 bits.
            predictor = std::clamp(nibble & 8 ? predictor - diff : predictor + diff, -32768, 32767);
            samples.push_back(static_cast<int16_t>(predictor));
        }
    }
    return samples;
}

using Decoder = void (*)(const uint8_t*, size_t, int16_t*);

// The data must hold at least the four header bytes, since the unsigned subtraction would wrap
// below that. Each byte behind the header gives two samples.
std::vector<int16_t> decodeWith(Decoder decoder, const std::vector<uint8_t>& data) {
    // One guard sample past the end catches a decoder that writes too far.
    std::vector<int16_t> samples(2 * (data.size() - 4) + 1, 0x5A5A);
    decoder(data.data(), data.size(), samples.data());
    EXPECT_EQ(samples.back(), 0x5A5A);
    samples.pop_back();
    return samples;
}

TEST(ImaAdpcm, BothDecodersFollowTheRuleFromEveryStepIndex) {
    // Every byte value from every step index, then loud pseudo-random codes that keep hitting
    // both limits.
    uint32_t seed = 99;
    for (int32_t index = 0; index <= 88; ++index) {
        SCOPED_TRACE(index);
        std::vector<uint8_t> codes;
        for (int value = 0; value < 256; ++value)
            codes.push_back(static_cast<uint8_t>(value));
        for (int i = 0; i < 512; ++i) {
            // The seed runs on from one index to the next, so each round gets other codes; the
            // unsigned arithmetic wraps by definition.
            seed = seed * 1103515245 + 12345;
            codes.push_back(static_cast<uint8_t>(seed >> 16));
        }
        // Runs from -30000 at index 0 to 31600 at index 88, which stays within 16 bits.
        const int16_t predictor = static_cast<int16_t>(index * 700 - 30000);
        const std::vector<uint8_t> data = adpcmData(predictor, static_cast<uint16_t>(index), codes);
        const std::vector<int16_t> expected = decodeStepByStep(predictor, index, codes);
        EXPECT_EQ(decodeWith(decodeImaAdpcm, data), expected);
        EXPECT_EQ(decodeWith(decodeImaAdpcmPortable, data), expected);
    }
}

TEST(ImaAdpcm, StepIndexAboveTheTableCountsAsItsLastEntry) {
    const std::vector<uint8_t> codes = {0x07, 0x8F, 0x31};
    const std::vector<int16_t> expected = decodeStepByStep(-100, 88, codes);
    // 0xFFFF also catches an index read as signed: it would become -1 and be limited to the first
    // entry instead of the last.
    for (uint16_t index : {89, 200, 0xFFFF}) {
        SCOPED_TRACE(index);
        const std::vector<uint8_t> data = adpcmData(-100, index, codes);
        EXPECT_EQ(decodeWith(decodeImaAdpcm, data), expected);
        EXPECT_EQ(decodeWith(decodeImaAdpcmPortable, data), expected);
    }
    // A header alone gives no samples.
    EXPECT_TRUE(decodeWith(decodeImaAdpcm, adpcmData(5, 3, {})).empty());
}

}  // namespace
