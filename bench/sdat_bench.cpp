// Reading and writing a large archive: 2,000 sequences, 500 banks and 200 wave archives holding
// 30 MiB of ADPCM waves, built by hand with the fixture builders.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sdat/SDAT.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

// Times parsing a large generated archive and writing it back out. largeArchive builds the bytes
// on first use and hands the same copy to both benchmarks, so the building stays out of the timed
// loops. Its content comes from a small generator whose state is threaded by reference through
// every draw, so adding or removing a draw changes all the bytes drawn after it. The read
// benchmark makes a new SDAT in each pass, while the write benchmark reads one beforehand and
// writes it repeatedly.
constexpr int kSequences = 2000;
constexpr int kBanks = 500;
constexpr int kWaveArchives = 200;
constexpr int kWavesPerArchive = 10;
constexpr size_t kAdpcmBytes = size_t{30} << 20;

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // Drops the low eight bits, which have short periods in a generator that wraps at a power of
    // two.
    return state >> 8;
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t& state) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(nextRandom(state));
    return bytes;
}

const std::vector<uint8_t>& largeArchive() {
    static const std::vector<uint8_t> bytes = [] {
        uint32_t state = 12345;
        SdatBuilder sdat;
        // 31,457,280 / 2,000 gives 15,728 bytes per wave; less 4 for the start predictor and
        // index, 15,724 bytes of codes remain.
        size_t waveCodes = kAdpcmBytes / (kWaveArchives * kWavesPerArchive) - 4;
        for (int w = 0; w < kWaveArchives; ++w) {
            std::vector<std::optional<WaveDescription>> waves;
            // The modulo 89 keeps the start index within 0 to 88, the range of the IMA step table.
            for (int i = 0; i < kWavesPerArchive; ++i)
                waves.push_back(
                    WaveDescription::Make(SWAV::kAdpcm,
                                          adpcmData(static_cast<int16_t>(nextRandom(state)),
                                                    static_cast<uint16_t>(nextRandom(state) % 89),
                                                    randomBytes(waveCodes, state)),
                                          1, true));
            sdat.AddWaveArchive("WAVE_" + std::to_string(w), buildSWAR(waves));
        }
        for (int b = 0; b < kBanks; ++b) {
            std::vector<InstrumentDescription> instruments;
            for (int i = 0; i < 16; ++i) {
                RegionBody body;
                // There are 16 instruments but ten waves, so instruments 10 to 15 use waves 0 to 5
                // again.
                body.swav = static_cast<uint16_t>(i % kWavesPerArchive);
                instruments.push_back(InstrumentDescription::Plain(1, body));
            }
            // One sound for each key from 36 to 47, both ends included; the count must change
            // along with that range.
            std::vector<RegionSound> drums(12);
            instruments.push_back(InstrumentDescription::DrumSet(36, 47, drums));
            // Banks outnumber wave archives, so they share them: banks 0, 200 and 400 all use
            // archive 0.
            uint16_t waveArc = static_cast<uint16_t>(b % kWaveArchives);
            sdat.AddBank("BANK_" + std::to_string(b), buildSBNK(instruments),
                         {waveArc, 0xFFFF, 0xFFFF, 0xFFFF});
        }
        // Each sequence holds 1,000 to 3,999 random bytes rather than meaningful commands, and
        // each bank serves four sequences.
        for (int s = 0; s < kSequences; ++s)
            sdat.AddSequence("SEQ_" + std::to_string(s),
                             buildSSEQ(randomBytes(1000 + nextRandom(state) % 3000, state)),
                             static_cast<uint16_t>(s % kBanks));
        for (int p = 0; p < 8; ++p)
            sdat.AddPlayer("PLAYER_" + std::to_string(p));
        return sdat.Build();
    }();
    return bytes;
}

void BM_SdatRead(benchmark::State& state) {
    PseudoReadFile file(largeArchive());
    for (auto _ : state) {
        SDAT sdat;
        sdat.Read("large.sdat", file, true);
        benchmark::DoNotOptimize(sdat.SWARs.back()->swavs.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.data.size()));
}
BENCHMARK(BM_SdatRead)->Unit(benchmark::kMillisecond);

void BM_SdatFixOffsetsAndWrite(benchmark::State& state) {
    PseudoReadFile file(largeArchive());
    SDAT sdat;
    sdat.Read("large.sdat", file, true);
    size_t written = 0;
    for (auto _ : state) {
        // A new vector in each pass, so the growth of the output buffer is part of the measured
        // time.
        std::vector<uint8_t> bytes;
        PseudoWrite out(&bytes);
        sdat.Write(out);
        written = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(written));
}
BENCHMARK(BM_SdatFixOffsetsAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
