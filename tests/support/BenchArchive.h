// benchArchive: a large generated sound archive for benchmarks: looping multi-track songs and
// one-shot jingles on PCM, square-wave and noise instruments, over wave archives of synthesised
// PCM and ADPCM samples that bring the archive to about the size asked for. The same arguments
// always give the same bytes (a fixed-seed generator).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> benchArchive(size_t sequences, size_t megabytes);
