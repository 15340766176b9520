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

struct AdpcmState {
    int32_t predictor;
    int32_t index;
};

inline int16_t decodeNibble(AdpcmState& state, uint32_t nibble) {
    const int32_t step = kImaStepTable[state.index];
    state.index = std::clamp(state.index + kImaIndexChange[nibble], 0, 88);
    int32_t diff = step >> 3;
    if (nibble & 4)
        diff += step;
    if (nibble & 2)
        diff += step >> 1;
    if (nibble & 1)
        diff += step >> 2;
    state.predictor = (nibble & 8) ? state.predictor - diff : state.predictor + diff;
    state.predictor = std::clamp(state.predictor, -32768, 32767);
    return static_cast<int16_t>(state.predictor);
}

// Decodes the IMA ADPCM data (4-byte header, then two samples per byte, low nibble first) into
// out, which holds 2 * (size - 4) samples.
void decodeImaAdpcm(const uint8_t* bytes, size_t size, int16_t* out) {
    AdpcmState state;
    state.predictor = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    // A step index beyond the table counts as its last entry.
    state.index = std::min<int32_t>(bytes[2] | (bytes[3] << 8), 88);
    for (size_t i = 4; i < size; ++i) {
        const uint32_t byte = bytes[i];
        *out++ = decodeNibble(state, byte & 0x0F);
        *out++ = decodeNibble(state, byte >> 4);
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
