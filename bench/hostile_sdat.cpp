// hostile_sdat: writes a crafted SDAT whose many INFO records share one record, one name or one
// file, for measuring what the programs' memory does on such input (bench/hostile_memory.sh).
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/HostileArchives.h"

int main(int argc, char** argv) {
    const std::vector<HostileShape> shapes = {HostileShape::SharedRecord, HostileShape::SharedFile,
                                              HostileShape::AbsentRecords, HostileShape::SharedName,
                                              HostileShape::SharedWaveArchive};
    if (argc == 4) {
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
    std::cerr << "Usage: hostile_sdat <shape> <records> <output file>\nShapes:";
    for (HostileShape shape : shapes)
        std::cerr << " " << hostileShapeName(shape);
    std::cerr << "\n";
    return 1;
}
