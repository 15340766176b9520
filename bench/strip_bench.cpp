// Speed of stripping an archive of 5,000 sequences of the same size: every pair shares its size,
// so duplicate detection must not compare them pair by pair.
#include <benchmark/benchmark.h>

#include <sstream>

#include "edit/Strip.h"
#include "sdat/SDAT.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

constexpr size_t kSequences = 5000;

// 256 bytes of commands alike up to the last notes, which carry the sequence's number; with
// copies, every two sequences in a row are equal.
std::vector<uint8_t> archiveBytes(bool withCopies) {
    SdatBuilder builder;
    builder.layout.symb = false;
    builder.AddWaveArchive("WAVE", buildSWAR({WaveDescription::Make(0, {1, 2, 3, 4})}));
    builder.AddBank("BANK", buildSBNK({InstrumentDescription::Plain(1, RegionBody{})}),
                    {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    builder.AddPlayer("PLAYER");
    for (size_t i = 0; i < kSequences; ++i) {
        size_t number = withCopies ? i / 2 : i;
        std::vector<uint8_t> commands(246, 0xC1);  // volume commands with argument 0xC1
        const uint8_t low = static_cast<uint8_t>(number & 0x7F);
        const uint8_t high = static_cast<uint8_t>((number >> 7) & 0x7F);
        for (uint8_t byte : {low, uint8_t{100}, uint8_t{1}, high, uint8_t{100}, uint8_t{1},
                             uint8_t{0x80}, uint8_t{1}, uint8_t{0xFF}, uint8_t{0xFF}})
            commands.push_back(byte);
        builder.AddSequence("", buildSSEQ(commands));
    }
    return builder.Build();
}

void stripSequences(benchmark::State& state, bool withCopies) {
    const std::vector<uint8_t> bytes = archiveBytes(withCopies);
    for (auto _ : state) {
        state.PauseTiming();
        PseudoReadFile file(bytes);
        SDAT sdat;
        sdat.Read("bench.sdat", file, true);
        std::ostringstream report;
        state.ResumeTiming();
        Strip(sdat, {}, {}, report);
        benchmark::DoNotOptimize(sdat.infoSection.SEQrecord.entries.size());
    }
}

void BM_StripDistinctSequences(benchmark::State& state) {
    stripSequences(state, false);
}
void BM_StripSequencesWithCopies(benchmark::State& state) {
    stripSequences(state, true);
}

BENCHMARK(BM_StripDistinctSequences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripSequencesWithCopies)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
