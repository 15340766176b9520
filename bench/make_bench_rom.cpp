// make_bench_rom: writes the ROM image of the quillrom benchmarks: pseudo-random filler of the
// given size holding three SDATs at unaligned offsets, with about 1,000 sequences in all (looping
// tunes and one-shot jingles on banks of PCM instruments), some of them repeated across SDATs.
// Given a number of sequences per SDAT above 340, every sequence is made distinct by a variable
// it sets first.
//
// With an SDAT file given instead of the count, that archive alone follows the filler.
//
//   make_bench_rom <output path> [size in MiB, default 256]
//                  [sequences per SDAT, default 340 | SDAT file]
#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/RomBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"

namespace {

constexpr size_t kSequencesPerSdat = 340;
constexpr size_t kBanksPerSdat = 12;
constexpr size_t kInstrumentsPerBank = 16;
constexpr size_t kWaveArchivesPerSdat = 6;
constexpr size_t kWavesPerArchive = 24;
constexpr size_t kWaveBytes = 8192;
// Sequences of SDAT 3 that copy SDAT 1's, so that stripping finds duplicates across SDATs.
constexpr size_t kSharedSequences = 40;

std::vector<uint8_t> waveArchive(std::mt19937& random) {
    std::vector<std::optional<WaveDescription>> waves;
    for (size_t w = 0; w < kWavesPerArchive; ++w) {
        std::vector<uint8_t> data(kWaveBytes);
        for (uint8_t& byte : data)
            byte = static_cast<uint8_t>(random());
        WaveDescription wave = WaveDescription::Make(0, data);
        waves.push_back(wave);
    }
    return buildSWAR(waves);
}

std::vector<uint8_t> bank(size_t seed) {
    std::vector<InstrumentDescription> instruments;
    for (size_t i = 0; i < kInstrumentsPerBank; ++i) {
        RegionBody body;
        body.swav = static_cast<uint16_t>((seed + i) % kWavesPerArchive);
        body.swar = static_cast<uint16_t>(i % 2);
        body.noteNumber = static_cast<uint8_t>(48 + i);
        instruments.push_back(InstrumentDescription::Plain(1, body));
    }
    return buildSBNK(instruments);
}

// A short tune: a few notes on two programs, then either a jump back (looping) or the end.
std::vector<uint8_t> sequence(size_t seed, bool distinct) {
    SequenceBuilder commands;
    if (distinct) {
        commands.VariableCommand(0xB0, 0, static_cast<int16_t>(seed & 0xFFFF));
        commands.VariableCommand(0xB0, 1, static_cast<int16_t>(seed >> 16));
    }
    commands.Tempo(static_cast<uint16_t>(100 + seed % 60));
    commands.Program(static_cast<uint32_t>(seed % kInstrumentsPerBank));
    commands.Label("loop");
    for (size_t n = 0; n < 8; ++n)
        commands.Note(static_cast<uint8_t>(48 + (seed * 7 + n * 5) % 36), 100, 24);
    commands.Program(static_cast<uint32_t>((seed / 3) % kInstrumentsPerBank));
    commands.Note(static_cast<uint8_t>(60 + seed % 12), 90, 48);
    if (seed % 4 == 0)
        commands.End();
    else
        commands.Jump("loop");
    return buildSSEQ(commands.Bytes());
}

std::vector<uint8_t> sdat(size_t number, size_t sequences, std::mt19937& random) {
    SdatBuilder builder;
    for (size_t w = 0; w < kWaveArchivesPerSdat; ++w)
        builder.AddWaveArchive("WAVE_" + std::to_string(number) + "_" + std::to_string(w),
                               waveArchive(random));
    for (size_t b = 0; b < kBanksPerSdat; ++b)
        builder.AddBank("BANK_" + std::to_string(b), bank(number * 100 + b),
                        {static_cast<uint16_t>(b % kWaveArchivesPerSdat),
                         static_cast<uint16_t>((b + 1) % kWaveArchivesPerSdat),
                         SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    builder.AddPlayer("PLAYER_BGM");
    const bool distinct = sequences > kSequencesPerSdat;
    const size_t stride = std::max<size_t>(1000, sequences);
    for (size_t s = 0; s < sequences; ++s) {
        // SDAT 3's first sequences are SDAT 1's, label and data.
        size_t source = number == 3 && s < kSharedSequences ? s : number * stride + s;
        size_t labelNumber = number == 3 && s < kSharedSequences ? 1 : number;
        builder.AddSequence("SEQ_" + std::to_string(labelNumber) + "_" + std::to_string(s),
                            sequence(source, distinct), static_cast<uint16_t>(s % kBanksPerSdat));
    }
    return builder.Build();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_bench_rom <output path> [size in MiB] [sequences per SDAT | "
                     "SDAT file]\n";
        return 1;
    }
    try {
        size_t size = (argc > 2 ? std::stoul(argv[2]) : 256) << 20;
        const std::string third = argc > 3 ? argv[3] : "";
        const bool embedded = !third.empty() && third.find_first_not_of("0123456789") != third.npos;
        size_t sequences = argc > 3 && !embedded ? std::stoul(third) : kSequencesPerSdat;
        std::mt19937 random(7);
        std::vector<std::vector<uint8_t>> sdats;
        size_t sdatBytes = 0;
        if (embedded)
            sdats.push_back(readFileBytes(third));
        else
            for (size_t number = 1; number <= 3; ++number)
                sdats.push_back(sdat(number, sequences, random));
        for (const std::vector<uint8_t>& archive : sdats)
            sdatBytes += archive.size();
        if (sdatBytes + RomBuilder::kHeaderSize + sdats.size() * 64 > size)
            throw std::runtime_error("the ROM is too small for its SDATs");
        // Filler between the archives, so that they sit at unaligned offsets spread over the ROM.
        size_t gap = (size - RomBuilder::kHeaderSize - sdatBytes) / sdats.size() - 5;
        std::vector<uint8_t> filler(gap);
        std::mt19937_64 fill(11);
        for (size_t i = 0; i < filler.size(); i += 8) {
            uint64_t value = fill();
            for (size_t b = 0; b < 8 && i + b < filler.size(); ++b)
                filler[i + b] = static_cast<uint8_t>(value >> (8 * b));
        }
        RomBuilder rom;
        rom.GameCode("QBNE");
        for (const std::vector<uint8_t>& archive : sdats) {
            rom.Add(filler);
            rom.Add(archive, 1);
        }
        std::vector<uint8_t> bytes = rom.Build();
        bytes.resize(size, 0xFF);
        writeFileBytes(argv[1], bytes);
        std::cout << "ROM of " << bytes.size() << " bytes, SDATs of " << sdatBytes << " bytes, "
                  << sdats.size() << " SDATs\n";
    } catch (const std::exception& error) {
        std::cerr << "make_bench_rom: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
