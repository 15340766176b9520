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
        sdat.addBank("BANK", buildSBNK({}));
        sdat.addSequence("SEQ", buildSSEQ({60, 100, 48, 0xFF}));
        std::vector<uint8_t> rom = romImage("LEGACY OF YS", sdat.build(), 0x200, 0x1000);
        writeFileBytes((directory / "2sf" / "good.2sflib").string(), twoSFLibrary(rom));
        std::vector<uint8_t> twoSfHead =
            ByteBuilder().u32(0).u32(announced - 8).chars("LEGACY OF YS").take();
        writeFileBytes((directory / "2sf" / "bomb.2sflib").string(),
                       PsfBuilder()
                           .version(0x24)
                           .rawProgram(zlibStreamWithZeros(twoSfHead, unpacked - twoSfHead.size()))
                           .build());
        std::vector<uint8_t> traxHead = ByteBuilder()
                                            .chars("SDAT")
                                            .u32(0x0100FEFF)
                                            .u32(announced)
                                            .u16(0x40)
                                            .u16(4)
                                            .u32(0)
                                            .take();
        writeFileBytes((directory / "trax" / "bomb.traxlib").string(),
                       PsfBuilder()
                           .rawProgram(zlibStreamWithZeros(traxHead, unpacked - traxHead.size()))
                           .build());
    } catch (const std::exception& error) {
        std::cerr << "make_psf_bomb: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
