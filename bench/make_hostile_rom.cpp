// make_hostile_rom: writes a ROM image full of false SDAT signatures for the search benchmark
// (bench/hostile_rom.sh), with one real archive after them:
//   signatures  <MiB> of back-to-back "SDAT FF FE 00 01"
//   shared-info 2,000 false headers that all name one INFO block of 200,000 sequence records and
//               a FAT whose count does not fit it
//   shared-info-empty-fat  the same with an empty FAT, which holds none of the records' files
//
//   make_hostile_rom <output path> signatures|shared-info|shared-info-empty-fat [MiB, default 64]
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "support/RomBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"

namespace {

std::vector<uint8_t> realArchive() {
    SdatBuilder builder;
    builder.AddWaveArchive("WAVE", buildSWAR({WaveDescription::Make(0, {1, 2, 3, 4})}));
    RegionBody body;
    builder.AddBank("BANK", buildSBNK({InstrumentDescription::Plain(1, body)}),
                    {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    builder.AddPlayer("PLAYER");
    builder.AddSequence("SEQ_REAL", buildSSEQ({60, 100, 48, 0xFF}));
    return builder.Build();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: make_hostile_rom <output path> "
                     "signatures|shared-info|shared-info-empty-fat [MiB]\n";
        return 1;
    }
    try {
        const std::string shape = argv[2];
        RomBuilder rom;
        rom.GameCode("QHSE");
        if (shape == "signatures") {
            size_t mebibytes = argc > 3 ? std::stoul(argv[3]) : 64;
            rom.AddBackToBackSignatures((mebibytes << 20) / 8);
        } else if (shape == "shared-info" || shape == "shared-info-empty-fat") {
            rom.AddSharedInfoCandidates(2000, 200000, 0, shape == "shared-info-empty-fat");
        } else {
            throw std::invalid_argument("unknown shape " + shape);
        }
        rom.Add(realArchive(), 3);
        std::vector<uint8_t> bytes = rom.Build();
        writeFileBytes(argv[1], bytes);
        std::cout << "ROM of " << bytes.size() << " bytes (" << shape << ")\n";
    } catch (const std::exception& error) {
        std::cerr << "make_hostile_rom: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
