// make_demo_rips: wraps a sound archive into the other inputs of the suite, so that every program
// can be tried on it: a ROM image for quillrom and a tagged 2SF set for quillset and quilltags.
//
//   make_demo_rips <archive.sdat> <output directory>
//
// writes <output directory>/demo.nds and <output directory>/demo_2sf/ (demo.2sflib and one
// "NN Label.mini2sf" per sequence, titled after its label).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "sdat/SDAT.h"
#include "support/RomBuilder.h"
#include "support/TestFiles.h"
#include "support/TwoSFBuilder.h"
#include "util/PseudoReadFile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: make_demo_rips <archive.sdat> <output directory>\n";
        return 1;
    }
    try {
        const std::vector<uint8_t> archive = readFileBytes(argv[1]);
        PseudoReadFile file(archive, argv[1]);
        SDAT sdat;
        sdat.Read(argv[1], file, true);

        const std::filesystem::path output = argv[2];
        const std::filesystem::path twoSf = output / "demo_2sf";
        std::filesystem::create_directories(twoSf);
        RomBuilder rom;
        rom.GameCode("QDME");
        rom.Add(archive, 0x40);
        writeFileBytes((output / "demo.nds").string(), rom.Build());

        // The library's ROM image: the title of the game whose driver 2SF sets of this kind use,
        // then the archive.
        writeFileBytes(
            (twoSf / "demo.2sflib").string(),
            twoSFLibrary(romImage("LEGACY OF YS", archive, 0x200, 0x200 + archive.size())));
        const std::vector<INFOEntrySEQ>& records = sdat.infoSection.SEQrecord.entries;
        unsigned written = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].sseq == nullptr)
                continue;
            const std::string label = records[i].sseq->origFilename;
            char number[8];
            std::snprintf(number, sizeof number, "%02u", ++written);
            writeFileBytes((twoSf / (std::string(number) + " " + label + ".mini2sf")).string(),
                           twoSFMini("demo.2sflib", static_cast<uint16_t>(i),
                                     {{"title", label}, {"artist", "Quill Demo Band"}}));
        }
        std::cout << "Wrote " << (output / "demo.nds").string() << " and " << twoSf.string()
                  << " with " << written << " minis.\n";
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
