// hostile_sdat: writes a crafted SDAT whose many INFO records share one record, one name or one
// file, for measuring what the programs' memory does on such input (bench/hostile_memory.sh);
// with the shape "Music", an ordinary archive of that many sequences instead, their banks and
// ADPCM wave archives taking about 17 KiB per sequence, every tenth sequence a duplicate.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/HostileArchives.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

// Writes one generated archive to a file, its shape and size chosen on the command line. main
// sends "Music" to musicArchive and looks up other names among the hostile shapes, whose bytes
// come from hostileArchive. musicArchive adds wave archives, then banks that refer to them by
// index, then sequences that refer to banks, so the counts of the first two are fixed before the
// indices are taken modulo them. Both counts have one added, which keeps them above zero even for
// a handful of sequences.
std::vector<uint8_t> musicArchive(uint32_t sequences) {
    SdatBuilder sdat;
    const uint32_t waveArchives = sequences / 20 + 1;
    for (uint32_t w = 0; w < waveArchives; ++w) {
        std::vector<std::optional<WaveDescription>> waves;
        for (uint32_t i = 0; i < 8; ++i) {
            // Eight waves of 42 KiB make 336 KiB per archive, and one archive serves 20 sequences,
            // which gives the roughly 17 KiB per sequence.
            std::vector<uint8_t> codes(42 * 1024);
            // Mixes in the wave and archive numbers so that the waves do not all hold the same
            // codes.
            for (size_t b = 0; b < codes.size(); ++b)
                codes[b] = static_cast<uint8_t>((b * 7 + i * 13 + w * 31) ^ (b >> 5));
            waves.push_back(WaveDescription::Make(2, adpcmData(0, 20, codes), 1, true));
        }
        sdat.AddWaveArchive("WAVE_" + std::to_string(w), buildSWAR(waves));
    }
    const uint32_t banks = sequences / 10 + 1;
    for (uint32_t b = 0; b < banks; ++b) {
        std::vector<InstrumentDescription> instruments;
        for (uint16_t i = 0; i < 8; ++i) {
            RegionBody body;
            body.swav = i;
            body.noteNumber = static_cast<uint8_t>(48 + (b + i) % 24);
            instruments.push_back(InstrumentDescription::Plain(1, body));
        }
        sdat.AddBank("BANK_" + std::to_string(b), buildSBNK(instruments),
                     {static_cast<uint16_t>(b % waveArchives), SdatBuilder::kNoWaveArc,
                      SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    }
    sdat.AddPlayer("PLAYER_BGM");
    for (uint32_t s = 0; s < sequences; ++s) {
        // Sequence 19 takes tune 18, and so the same program, notes and bank (18 / 10 = 1) as
        // sequence 18; only its name differs.
        uint32_t tune = s % 10 == 9 ? s - 1 : s;
        SequenceBuilder commands;
        // The modulo matches the eight instruments that each bank holds.
        commands.Tempo(120).Program(static_cast<uint8_t>(tune % 8)).Label("top");
        for (uint32_t n = 0; n < 48; ++n)
            commands.Note(static_cast<uint8_t>(48 + (tune * 5 + n * 3) % 36), 100, 24);
        commands.Jump("top");
        sdat.AddSequence("BGM_" + std::to_string(s), commands.Sseq(),
                         static_cast<uint16_t>(tune / 10 % banks));
    }
    return sdat.Build();
}

}  // namespace

int main(int argc, char** argv) {
    // Serves both the lookup by name and the list in the usage text, so a shape added here appears
    // in both.
    const std::vector<HostileShape> shapes = {
        HostileShape::SharedRecord, HostileShape::SharedFile,  HostileShape::AbsentRecords,
        HostileShape::SharedName,   HostileShape::AbsentNames, HostileShape::SharedWaveArchive};
    // Tested before the lookup because "Music" is not one of the shapes in the list.
    if (argc == 4 && std::string(argv[1]) == "Music") {
        std::vector<uint8_t> bytes =
            musicArchive(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return out ? 0 : 1;
    }
    if (argc == 4) {
        // A name that matches no shape falls out of the loop to the usage text and exit code 1.
        for (HostileShape shape : shapes) {
            if (hostileShapeName(shape) != argv[1])
                continue;
            std::vector<uint8_t> bytes =
                hostileArchive(shape, static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
            std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            return out ? 0 : 1;
        }
    }
    std::cerr << "Usage: hostile_sdat <shape> <records> <output file>\nShapes: Music";
    for (HostileShape shape : shapes)
        std::cerr << " " << hostileShapeName(shape);
    std::cerr << "\n";
    return 1;
}
