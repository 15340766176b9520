// Speed and size of program-section compression on generated archives: the 2,000-sequence
// benchmark archive (about 35 MB), a sequence-heavy one (2,000 sequences, about 8 MB) and a
// wave-heavy one (20 sequences, about 35 MB). The piecewise stream by content and with either
// compressor forced, on one thread and on all cores, against zlib's compress2 at level 9.
// Counters: MB/s of input and the output's size relative to compress2 (in %).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "psf/PackProgram.h"
#include "support/BenchArchive.h"
#include "util/WorkerPool.h"

namespace {

struct Archive {
    const char* name;
    size_t sequences;
    size_t megabytes;
};

const Archive kArchives[] = {
    {"bench", 2000, 35}, {"sequence-heavy", 2000, 1}, {"wave-heavy", 20, 35}};

const std::vector<uint8_t>& archive(int64_t index) {
    static std::map<int64_t, std::vector<uint8_t>> archives;
    auto found = archives.find(index);
    if (found == archives.end()) {
        const Archive& wanted = kArchives[index];
        found = archives.emplace(index, benchArchive(wanted.sequences, wanted.megabytes)).first;
    }
    return found->second;
}

size_t compress2Size(int64_t index) {
    static std::map<int64_t, size_t> sizes;
    auto found = sizes.find(index);
    if (found == sizes.end()) {
        const std::vector<uint8_t>& input = archive(index);
        uLongf packedSize = compressBound(static_cast<uLong>(input.size()));
        std::vector<uint8_t> packed(packedSize);
        compress2(packed.data(), &packedSize, input.data(), static_cast<uLong>(input.size()), 9);
        found = sizes.emplace(index, static_cast<size_t>(packedSize)).first;
    }
    return found->second;
}

void report(benchmark::State& state, int64_t index, size_t outputSize) {
    double input = static_cast<double>(archive(index).size());
    state.counters["MB/s"] = benchmark::Counter(
        input * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["size_vs_zlib9_%"] =
        100.0 * (static_cast<double>(outputSize) / static_cast<double>(compress2Size(index)) - 1.0);
    state.counters["bytes"] = static_cast<double>(outputSize);
}

void BM_Compress2Level9(benchmark::State& state) {
    const std::vector<uint8_t>& input = archive(state.range(0));
    size_t size = 0;
    for (auto _ : state) {
        uLongf packedSize = compressBound(static_cast<uLong>(input.size()));
        std::vector<uint8_t> packed(packedSize);
        compress2(packed.data(), &packedSize, input.data(), static_cast<uLong>(input.size()), 9);
        size = packedSize;
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetLabel(kArchives[state.range(0)].name);
    report(state, state.range(0), size);
}

const char* const kEngineNames[] = {"by content", "zlib", "libdeflate"};

// Arguments: archive, compressor (0 by content, 1 zlib, 2 libdeflate), threads (0: the number
// of cores, or QUILL_JOBS).
void BM_PackProgram(benchmark::State& state) {
    const std::vector<uint8_t>& input = archive(state.range(0));
    auto engine = static_cast<PieceEngine>(state.range(1));
    unsigned threads = state.range(2) == 0 ? jobCount() : static_cast<unsigned>(state.range(2));
    size_t size = 0;
    for (auto _ : state) {
        WorkerPool pool(threads > 1 ? threads : 0);
        ProgramPacking packing(input, pool.Threads() > 0 ? &pool : nullptr, engine);
        std::vector<uint8_t> packed = packing.Take();
        size = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetLabel(std::string(kArchives[state.range(0)].name) + ", " +
                   kEngineNames[state.range(1)] + ", " + std::to_string(threads) + " threads");
    report(state, state.range(0), size);
}

}  // namespace

BENCHMARK(BM_Compress2Level9)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackProgram)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
