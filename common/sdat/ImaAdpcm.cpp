// IMA ADPCM decoding through tables, as a tight loop without branches.
//
// Decoding is serial from code to code, so the loop keeps the two chains carried from byte to
// byte short: the step index advances by one table load per byte (the index after both nibbles
// of a byte), and the predictor by saturating additions.
#include "sdat/ImaAdpcm.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::array<int32_t, 89> kStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int32_t, 16> kIndexChange = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                  -1, -1, -1, -1, 2, 4, 6, 8};

constexpr int32_t kMaxIndex = 88;

constexpr int32_t limitIndex(int32_t index) {
    return index < 0 ? 0 : index > kMaxIndex ? kMaxIndex : index;
}

// Entries per step index and nibble (index * 16 + nibble), and per step index and byte
// (index * 256 + byte).
struct Tables {
    // The signed predictor change.
    std::array<int32_t, 89 * 16> diff{};
    // The change split into two halves of the same sign that fit 16 bits each (low and high
    // half-word): two saturating 16-bit additions of them saturate like one addition of diff.
    std::array<uint32_t, 89 * 16> halves{};
    // The step index after the nibble.
    std::array<uint8_t, 89 * 16> nextIndex{};
    // The step index after both nibbles of the byte, times 256: the start of its row.
    std::array<uint16_t, 89 * 256> nextRow{};
};

constexpr Tables makeTables() {
    Tables tables;
    for (int32_t index = 0; index <= kMaxIndex; ++index) {
        const int32_t step = kStepTable[index];
        for (int32_t nibble = 0; nibble < 16; ++nibble) {
            int32_t diff = step >> 3;
            if (nibble & 4)
                diff += step;
            if (nibble & 2)
                diff += step >> 1;
            if (nibble & 1)
                diff += step >> 2;
            if (nibble & 8)
                diff = -diff;
            const int32_t first = diff / 2;
            const int32_t second = diff - first;
            const size_t entry = static_cast<size_t>(index * 16 + nibble);
            tables.diff[entry] = diff;
            tables.halves[entry] = static_cast<uint16_t>(first) |
                                   (static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16);
            tables.nextIndex[entry] =
                static_cast<uint8_t>(limitIndex(index + kIndexChange[nibble]));
        }
    }
    for (int32_t index = 0; index <= kMaxIndex; ++index)
        for (int32_t byte = 0; byte < 256; ++byte) {
            const int32_t middle =
                tables.nextIndex[static_cast<size_t>(index * 16 + (byte & 0x0F))];
            const int32_t next = tables.nextIndex[static_cast<size_t>(middle * 16 + (byte >> 4))];
            tables.nextRow[static_cast<size_t>(index * 256 + byte)] =
                static_cast<uint16_t>(next * 256);
        }
    return tables;
}

constexpr Tables kTables = makeTables();

// The header: the predictor and the start of the initial step index's row.
struct Start {
    int32_t predictor;
    uint32_t row;
};

Start readHeader(const uint8_t* bytes) {
    const int32_t predictor = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    const int32_t index = std::min(bytes[2] | (bytes[3] << 8), kMaxIndex);
    return {predictor, static_cast<uint32_t>(index * 256)};
}

// predictor + diff limited to 16 bits. Only the limit on diff's side can be crossed; flipping
// the bits of a sum with a negative diff turns "below -32768" into "above 32767", so that one
// minimum decides.
inline int32_t addLimited(int32_t predictor, int32_t diff) {
    const int32_t sign = diff >> 31;
    return std::min((predictor + diff) ^ sign, 32767) ^ sign;
}

}  // namespace

void decodeImaAdpcmPortable(const uint8_t* bytes, size_t size, int16_t* out) {
    const Start start = readHeader(bytes);
    int32_t predictor = start.predictor;
    uint32_t row = start.row;
    for (size_t i = 4; i < size; ++i) {
        const uint32_t byte = bytes[i];
        const uint32_t low = (row >> 4) + (byte & 0x0F);
        const uint32_t high = kTables.nextIndex[low] * 16u + (byte >> 4);
        predictor = addLimited(predictor, kTables.diff[low]);
        out[0] = static_cast<int16_t>(predictor);
        predictor = addLimited(predictor, kTables.diff[high]);
        out[1] = static_cast<int16_t>(predictor);
        out += 2;
        row = kTables.nextRow[row + byte];
    }
}

#if defined(__SSE2__)

// The predictor lives in the lowest 16-bit lane, where the processor's saturating additions
// limit it in one instruction each.
void decodeImaAdpcm(const uint8_t* bytes, size_t size, int16_t* out) {
    const Start start = readHeader(bytes);
    __m128i predictor = _mm_cvtsi32_si128(start.predictor);
    uint32_t row = start.row;
    for (size_t i = 4; i < size; ++i) {
        const uint32_t byte = bytes[i];
        const uint32_t low = (row >> 4) + (byte & 0x0F);
        const uint32_t high = kTables.nextIndex[low] * 16u + (byte >> 4);
        const __m128i lowHalves = _mm_cvtsi32_si128(static_cast<int32_t>(kTables.halves[low]));
        predictor =
            _mm_adds_epi16(_mm_adds_epi16(predictor, lowHalves), _mm_srli_epi32(lowHalves, 16));
        out[0] = static_cast<int16_t>(_mm_cvtsi128_si32(predictor));
        const __m128i highHalves = _mm_cvtsi32_si128(static_cast<int32_t>(kTables.halves[high]));
        predictor =
            _mm_adds_epi16(_mm_adds_epi16(predictor, highHalves), _mm_srli_epi32(highHalves, 16));
        out[1] = static_cast<int16_t>(_mm_cvtsi128_si32(predictor));
        out += 2;
        row = kTables.nextRow[row + byte];
    }
}

#else

void decodeImaAdpcm(const uint8_t* bytes, size_t size, int16_t* out) {
    decodeImaAdpcmPortable(bytes, size, out);
}

#endif
