// make_psf_bomb: writes a 2SF set and a TRAX set whose library's program section unpacks to far
// more than it announces, for the memory and time measurement of bench/psf_bomb_memory.sh. The
// 2SF directory holds a small good library plus the bomb as a second library (quillset reads it);
// the TRAX directory holds the bomb as its library (quilltags reads it after the good 2SF one).
//
//   make_psf_bomb <directory> <announced bytes> <unpacked megabytes>
//
// Both programs start with 20 bytes of their own (a 2SF prefix and a ROM title, an SDAT header),
// so announcing 20 makes the rest a tail of zeros behind a complete program.
// writes <directory>/2sf/{good.2sflib,bomb.2sflib} and <directory>/trax/bomb.traxlib.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/PsfBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"
#include "support/TwoSFBuilder.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "Usage: make_psf_bomb <directory> <announced bytes> <unpacked megabytes>\n";
        return 1;
    }
    try {
        const std::filesystem::path directory = argv[1];
        const uint32_t announced = static_cast<uint32_t>(std::stoul(argv[2]));
        const uint64_t unpacked = uint64_t{std::stoul(argv[3])} << 20;
        std::filesystem::create_directories(directory / "2sf");
        std::filesystem::create_directories(directory / "trax");

        SdatBuilder sdat;
        sdat.AddBank("BANK", buildSBNK({}));
        sdat.AddSequence("SEQ", buildSSEQ({60, 100, 48, 0xFF}));
        std::vector<uint8_t> rom = romImage("LEGACY OF YS", sdat.Build(), 0x200, 0x1000);
        writeFileBytes((directory / "2sf" / "good.2sflib").string(), twoSFLibrary(rom));
        std::vector<uint8_t> twoSfHead =
            ByteBuilder().U32(0).U32(announced - 8).Chars("LEGACY OF YS").Take();
        writeFileBytes((directory / "2sf" / "bomb.2sflib").string(),
                       PsfBuilder()
                           .Version(0x24)
                           .RawProgram(zlibStreamWithZeros(twoSfHead, unpacked - twoSfHead.size()))
                           .Build());
        std::vector<uint8_t> traxHead = ByteBuilder()
                                            .Chars("SDAT")
                                            .U32(0x0100FEFF)
                                            .U32(announced)
                                            .U16(0x40)
                                            .U16(4)
                                            .U32(0)
                                            .Take();
        writeFileBytes((directory / "trax" / "bomb.traxlib").string(),
                       PsfBuilder()
                           .RawProgram(zlibStreamWithZeros(traxHead, unpacked - traxHead.size()))
                           .Build());
    } catch (const std::exception& error) {
        std::cerr << "make_psf_bomb: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
