// Reading, decoding and writing of single waves.
#include "sdat/SWAV.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int32_t, 89> kImaStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int32_t, 16> kImaIndexChange = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                     -1, -1, -1, -1, 2, 4, 6, 8};

constexpr int32_t limitIndex(int32_t index) {
    return index < 0 ? 0 : index > 88 ? 88 : index;
}

// Decoding tables, so that a nibble costs table loads without branches: per step index and
// nibble the signed predictor change and the next index, and per step index and whole byte the
// index after both nibbles, which keeps the serial chain from byte to byte at one load.
struct AdpcmTables {
    std::array<int32_t, 89 * 16> diff{};
    std::array<uint8_t, 89 * 16> nextIndex{};
    std::array<uint8_t, 89 * 256> nextIndexByByte{};
};

constexpr AdpcmTables makeAdpcmTables() {
    AdpcmTables tables;
    for (int32_t index = 0; index < 89; ++index) {
        const int32_t step = kImaStepTable[index];
        for (int32_t nibble = 0; nibble < 16; ++nibble) {
            int32_t diff = step >> 3;
            if (nibble & 4)
                diff += step;
            if (nibble & 2)
                diff += step >> 1;
            if (nibble & 1)
                diff += step >> 2;
            tables.diff[index * 16 + nibble] = (nibble & 8) ? -diff : diff;
            tables.nextIndex[index * 16 + nibble] =
                static_cast<uint8_t>(limitIndex(index + kImaIndexChange[nibble]));
        }
    }
    for (int32_t index = 0; index < 89; ++index)
        for (int32_t byte = 0; byte < 256; ++byte) {
            const int32_t middle = tables.nextIndex[index * 16 + (byte & 0x0F)];
            tables.nextIndexByByte[index * 256 + byte] =
                tables.nextIndex[middle * 16 + (byte >> 4)];
        }
    return tables;
}

constexpr AdpcmTables kAdpcm = makeAdpcmTables();

// Limits predictor + diff to 16 bits. Only the limit on diff's side can be crossed; flipping
// the bits of a negative sum turns "below -32768" into "above 32767", so one compare and one
// select decide, which keeps the serial chain from sample to sample short.
inline int32_t addLimited(int32_t predictor, int32_t diff) {
    const int32_t sum = predictor + diff;
    const int32_t sign = diff >> 31;
    return (sum ^ sign) > 32767 ? 32767 ^ sign : sum;
}

// Decodes the IMA ADPCM data (4-byte header, then two samples per byte, low nibble first) into
// out, which holds 2 * (size - 4) samples.
void decodeImaAdpcm(const uint8_t* bytes, size_t size, int16_t* out) {
    int32_t predictor = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    // A step index beyond the table counts as its last entry.
    uint32_t index = static_cast<uint32_t>(std::min(bytes[2] | (bytes[3] << 8), 88));
    for (size_t i = 4; i < size; ++i) {
        const uint32_t byte = bytes[i];
        const uint32_t low = index * 16 + (byte & 0x0F);
        const uint32_t high = kAdpcm.nextIndex[low] * 16u + (byte >> 4);
        predictor = addLimited(predictor, kAdpcm.diff[low]);
        out[0] = static_cast<int16_t>(predictor);
        predictor = addLimited(predictor, kAdpcm.diff[high]);
        out[1] = static_cast<int16_t>(predictor);
        out += 2;
        index = kAdpcm.nextIndexByByte[index * 256 + byte];
    }
}

}  // namespace

void SWAV::Read(PseudoReadFile& file) {
    file.checkRange(12);
    waveType = file.read8();
    loop = file.read8();
    sampleRate = file.read16();
    time = file.read16();
    loopOffset = file.read16();
    loopLength = file.read32();
    data = file.readBytes((uint64_t{loopOffset} + loopLength) * 4);
    Decode();
}

void SWAV::Decode() {
    loopStartSamples = loopOffset;
    loopLengthSamples = loopLength;
    const size_t size = data.size();
    uint32_t factor;
    switch (waveType) {
        case kPcm8:
            samples.resize(size);
            for (size_t i = 0; i < size; ++i)
                samples[i] = static_cast<int16_t>(data[i] << 8);
            factor = 4;
            break;
        case kPcm16:
            samples.resize(size / 2);
            for (size_t i = 0; i < size / 2; ++i)
                samples[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
            factor = 2;
            break;
        case kAdpcm:
            if (size < 4) {
                samples.clear();
            } else {
                samples.resize(2 * (size - 4));
                decodeImaAdpcm(data.data(), size, samples.data());
            }
            // The 4-byte header is the first word of the loop start.
            if (loopStartSamples != 0)
                --loopStartSamples;
            factor = 8;
            break;
        default:
            samples.clear();
            return;
    }
    loopStartSamples *= factor;
    loopLengthSamples *= factor;
}

void SWAV::Write(PseudoWrite& out) const {
    out.write8(waveType);
    out.write8(loop);
    out.write16(sampleRate);
    out.write16(time);
    out.write16(loopOffset);
    out.write32(loopLength);
    out.writeBytes(data);
}
