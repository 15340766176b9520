// Speed of the SDAT signature search over a 256 MiB image with no match until its last bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "util/PseudoReadFile.h"
#include "util/Text.h"

namespace {

// Times findBytes over a large image whose only planted signature fills the last eight bytes, so a
// pass has to cover the whole image. Both benchmarks go through scan, which builds the image once
// before timing and starts each search at offset 0. They differ only in the filler, random bytes
// or zeros.
const std::array<uint8_t, 8> kSignature{'S', 'D', 'A', 'T', 0xFF, 0xFE, 0x00, 0x01};
constexpr size_t kImageSize = size_t{256} << 20;

PseudoReadFile imageWithSignatureAtTheEnd(bool randomBytes) {
    std::vector<uint8_t> data(kImageSize, 0);
    if (randomBytes) {
        // Random content puts a candidate first byte every 256 bytes on average.
        std::mt19937_64 random(42);
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            uint64_t value = random();
            for (int b = 0; b < 8; ++b)
                data[i + b] = static_cast<uint8_t>(value >> (8 * b));
        }
    }
    // Done after the filling, which would otherwise overwrite it. The match is expected at
    // 268,435,456 - 8 = 268,435,448.
    std::copy(kSignature.begin(), kSignature.end(), data.end() - kSignature.size());
    return PseudoReadFile(std::move(data));
}

void scan(benchmark::State& state, bool randomBytes) {
    PseudoReadFile image = imageWithSignatureAtTheEnd(randomBytes);
    for (auto _ : state) {
        int64_t at = findBytes(kSignature, image, 0);
        benchmark::DoNotOptimize(at);
        // A chance match earlier in the filler would also end the run with this error.
        if (at != static_cast<int64_t>(kImageSize - kSignature.size()))
            state.SkipWithError("signature not found at the end");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kImageSize));
}

void BM_FindBytesRandomImage(benchmark::State& state) {
    scan(state, true);
}
void BM_FindBytesZeroImage(benchmark::State& state) {
    scan(state, false);
}

BENCHMARK(BM_FindBytesRandomImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBytesZeroImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
