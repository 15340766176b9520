// Speed and size of program-section compression on the generated 2,000-sequence benchmark
// archive (about 35 MB): the piecewise stream on all cores and on one, against zlib's compress2
// at level 9. Counters: MB/s of input and the output's size relative to compress2 (in %).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "psf/PackProgram.h"
#include "support/BenchArchive.h"
#include "util/WorkerPool.h"

namespace {

const std::vector<uint8_t>& archive() {
    static const std::vector<uint8_t> bytes = benchArchive(2000, 35);
    return bytes;
}

size_t compress2Size() {
    static const size_t size = [] {
        const std::vector<uint8_t>& input = archive();
        uLongf packedSize = compressBound(static_cast<uLong>(input.size()));
        std::vector<uint8_t> packed(packedSize);
        compress2(packed.data(), &packedSize, input.data(), static_cast<uLong>(input.size()), 9);
        return static_cast<size_t>(packedSize);
    }();
    return size;
}

void report(benchmark::State& state, size_t outputSize) {
    double input = static_cast<double>(archive().size());
    state.counters["MB/s"] = benchmark::Counter(
        input * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["size_vs_zlib9_%"] =
        100.0 * (static_cast<double>(outputSize) / static_cast<double>(compress2Size()) - 1.0);
}

void BM_Compress2Level9(benchmark::State& state) {
    const std::vector<uint8_t>& input = archive();
    size_t size = 0;
    for (auto _ : state) {
        uLongf packedSize = compressBound(static_cast<uLong>(input.size()));
        std::vector<uint8_t> packed(packedSize);
        compress2(packed.data(), &packedSize, input.data(), static_cast<uLong>(input.size()), 9);
        size = packedSize;
        benchmark::DoNotOptimize(packed.data());
    }
    report(state, size);
}

void BM_PackProgram(benchmark::State& state) {
    const std::vector<uint8_t>& input = archive();
    unsigned threads = state.range(0) == 0 ? jobCount() : static_cast<unsigned>(state.range(0));
    size_t size = 0;
    for (auto _ : state) {
        WorkerPool pool(threads > 1 ? threads : 0);
        ProgramPacking packing(input, pool.threads() > 0 ? &pool : nullptr);
        std::vector<uint8_t> packed = packing.Take();
        size = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetLabel(std::to_string(threads) + " threads");
    report(state, size);
}

}  // namespace

BENCHMARK(BM_Compress2Level9)->Unit(benchmark::kMillisecond)->UseRealTime();
// 0: the number of cores (or QUILL_JOBS).
BENCHMARK(BM_PackProgram)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
