// HostileArchives: crafted SDAT archives whose many INFO records cost the reader far more than
// their bytes, laid out by hand for memory tests, benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class HostileShape {
    // Every sequence list offset points at one 12-byte record, whose file is one small SSEQ.
    SharedRecord,
    // Distinct 12-byte sequence records that all name one small SSEQ file.
    SharedFile,
    // Absent sequence entries (list offset 0) around one present entry.
    AbsentRecords,
    // Sequence records each with a SYMB name, every name offset pointing at one long name.
    SharedName,
    // One sequence record, and a SYMB sequence list of that many entries without names.
    AbsentNames,
    // Wave-archive records that all name one wave archive holding a large wave.
    SharedWaveArchive,
};

// A readable name for the shape, for test names and benchmark output.
std::string hostileShapeName(HostileShape shape);

// An archive of the given shape with about `records` records of the crafted kind, plus the one
// bank, wave archive and player a playable sequence needs.
std::vector<uint8_t> hostileArchive(HostileShape shape, uint32_t records);
