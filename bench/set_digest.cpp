// set_digest: one checksum of a TRAX set directory, for identity checks between builds: every
// file in name order with its name, magic, reserved area, unpacked program and tag block (the
// packed bytes of a program may differ while they unpack the same).
//
//   set_digest <set directory>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "psf/PSFFile.h"
#include "support/TestFiles.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: set_digest <set directory>\n";
        return 1;
    }
    try {
        namespace fs = std::filesystem;
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[1]))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        uLong crc = crc32(0, nullptr, 0);
        auto add = [&crc](const uint8_t* bytes, size_t size) {
            crc = crc32(crc, bytes, static_cast<uInt>(size));
        };
        for (const std::string& name : names) {
            std::vector<uint8_t> bytes = readFileBytes((fs::path(argv[1]) / name).string());
            if (bytes.size() < 16)
                throw std::runtime_error(name + " is too short for a PSF file");
            uint32_t reserved =
                bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t{bytes[7]} << 24;
            uint32_t packed =
                bytes[8] | bytes[9] << 8 | bytes[10] << 16 | uint32_t{bytes[11]} << 24;
            std::vector<uint8_t> program = PSFFile(bytes, name).ReadProgram(ProgramLayout::TRAX);
            add(reinterpret_cast<const uint8_t*>(name.data()), name.size());
            add(reinterpret_cast<const uint8_t*>("\n"), 1);
            add(bytes.data(), 4);
            add(bytes.data() + 16, reserved);
            add(program.data(), program.size());
            add(bytes.data() + 16 + reserved + packed, bytes.size() - 16 - reserved - packed);
        }
        std::printf("%08lx %zu\n", crc, names.size());
    } catch (const std::exception& error) {
        std::cerr << "set_digest: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
