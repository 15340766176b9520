// make_bench_sdat: writes a large generated sound archive for the conversion benchmarks: looping
// multi-track songs and one-shot jingles on PCM, square-wave and noise instruments, over wave
// archives of synthesised PCM and ADPCM samples that bring the archive to the size asked for.
//
//   make_bench_sdat <output path> [sequence count (2000)] [megabytes (35)]
//
// The same arguments always give the same bytes (a fixed-seed generator).
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "support/BenchArchive.h"
#include "support/TestFiles.h"

namespace {

size_t argumentOr(int argc, char** argv, int index, size_t fallback) {
    if (argc <= index)
        return fallback;
    size_t used = 0;
    unsigned long value = std::stoul(argv[index], &used);
    if (used != std::string(argv[index]).size() || value == 0)
        throw std::invalid_argument(argv[index]);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::cerr << "Usage: make_bench_sdat <output path> [sequence count] [megabytes]\n";
        return 1;
    }
    try {
        size_t sequences = argumentOr(argc, argv, 2, 2000);
        size_t megabytes = argumentOr(argc, argv, 3, 35);
        if (sequences > 0xFFFF)
            throw std::invalid_argument("too many sequences");
        std::vector<uint8_t> bytes = benchArchive(sequences, megabytes);
        writeFileBytes(argv[1], bytes);
        std::cout << "Wrote " << argv[1] << ": " << sequences << " sequences, " << bytes.size()
                  << " bytes.\n";
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
