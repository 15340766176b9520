// Reading wave archives: 30 MiB of IMA ADPCM in 200 archives, decoded as the archive reads them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "sdat/SWAR.h"
#include "support/SoundFileBuilders.h"

namespace {

// Times reading and writing the same set of wave archives in memory. Each benchmark first has
// makeArchives build the set, outside its timed loop; makeArchives gets the codes of each wave
// from encodeSound and wraps eight waves into an archive. One random seed is passed by reference
// through that whole chain, so the noise goes on from wave to wave instead of repeating. The read
// benchmark then parses the archives, and the write benchmark parses them once and times only the
// writing.
constexpr size_t kArchives = 200;
constexpr size_t kWavesPerArchive = 8;
constexpr size_t kTotalBytes = 30u << 20;

const int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the low three bits of a code, as the sign does not affect the step: small codes move
// the index down by one, large ones up by as much as 8.
const int32_t kIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Encodes a sound (a few mixed tones with some noise, as instrument samples have) as IMA ADPCM
// codes, so that the decoder sees realistic step indices rather than random nibbles.
std::vector<uint8_t> encodeSound(size_t codeBytes, uint32_t& seed) {
    // Must start zeroed, because the two codes of a byte are ORed into it.
    std::vector<uint8_t> codes(codeBytes);
    // The start state, 0 and 20, must match what makeArchives passes to adpcmData, or a decoder
    // would drift away from this predictor.
    int32_t predictor = 0;
    int32_t index = 20;
    for (size_t i = 0; i < 2 * codeBytes; ++i) {
        seed = seed * 1103515245 + 12345;
        const double t = static_cast<double>(i);
        const int32_t target =
            static_cast<int32_t>(9000 * std::sin(t * 0.031) + 5000 * std::sin(t * 0.17 + 1) +
                                 static_cast<int32_t>((seed >> 16) & 0x3FF) - 512);
        const int32_t step = kStepTable[index];
        int32_t delta = target - predictor;
        uint8_t nibble = 0;
        if (delta < 0) {
            nibble = 8;
            delta = -delta;
        }
        // Rebuilds the difference as a decoder would, including the eighth of a step that even
        // code 0 adds. The first sample lies far above 0, so with step 50 all three bits are set:
        // diff = 6 + 50 + 25 + 12 = 93, and the index goes from 20 to 28, where the step is 107.
        int32_t diff = step >> 3;
        if (delta >= step) {
            nibble |= 4;
            delta -= step;
            diff += step;
        }
        if (delta >= step >> 1) {
            nibble |= 2;
            delta -= step >> 1;
            diff += step >> 1;
        }
        if (delta >= step >> 2) {
            nibble |= 1;
            diff += step >> 2;
        }
        predictor += (nibble & 8) ? -diff : diff;
        predictor = std::clamp(predictor, -32768, 32767);
        // The clamp keeps the index within the 89 table entries.
        index = std::clamp(index + kIndexChange[nibble & 7], 0, 88);
        // The earlier sample of a pair goes into the low nibble.
        codes[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibble : nibble << 4);
    }
    return codes;
}

std::vector<std::vector<uint8_t>> makeArchives() {
    uint32_t seed = 12345;
    // Division binds before the mask: 31,457,280 / 1,600 gives 19,660, already a multiple of 4.
    // Four of these bytes are left for the start state, so encodeSound makes 19,656.
    const size_t waveBytes = kTotalBytes / (kArchives * kWavesPerArchive) & ~size_t{3};
    std::vector<std::vector<uint8_t>> archives;
    for (size_t a = 0; a < kArchives; ++a) {
        std::vector<std::optional<WaveDescription>> waves;
        for (size_t w = 0; w < kWavesPerArchive; ++w)
            waves.push_back(WaveDescription::Make(
                2, adpcmData(0, 20, encodeSound(waveBytes - 4, seed)), 4, true));
        archives.push_back(buildSWAR(waves));
    }
    return archives;
}

void BM_SWARReadAdpcm(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> archives = makeArchives();
    std::vector<PseudoReadFile> files;
    size_t bytes = 0;
    for (const std::vector<uint8_t>& archive : archives) {
        files.emplace_back(archive);
        bytes += archive.size();
    }
    for (auto _ : state) {
        for (PseudoReadFile& file : files) {
            // The files are reused by every pass, so each must be rewound before it is read again.
            file.pos = 0;
            SWAR swar;
            swar.Read(file);
            benchmark::DoNotOptimize(swar.swavs.begin()->second.Samples().data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SWARReadAdpcm)->Unit(benchmark::kMillisecond);

void BM_SWARWrite(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> archives = makeArchives();
    std::vector<SWAR> swars;
    size_t bytes = 0;
    for (const std::vector<uint8_t>& archive : archives) {
        PseudoReadFile file(archive);
        swars.emplace_back().Read(file);
        swars.back().header.fileSize = swars.back().FileSize();
        bytes += archive.size();
    }
    std::vector<uint8_t> out;
    out.reserve(bytes);
    for (auto _ : state) {
        // Keeps the capacity, so that later passes do not time the growth of the buffer.
        out.clear();
        PseudoWrite writer(&out);
        for (const SWAR& swar : swars)
            swar.Write(writer);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SWARWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
