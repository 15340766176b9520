// The player's tables, generated from their rules by the compiler: constant initialisation makes
// it evaluate the logarithms, powers and sines itself, correctly rounded, so that no C library's
// mathematics (which differ in their last bits between systems) can change a table, and with it a
// sequence's length.
#include "timing/TimingTables.h"

#include <algorithm>
#include <cmath>

// GCC, which builds the programs on every system, evaluates <cmath> in constant expressions;
// clang, used only for the fuzz targets, cannot, and fills the same tables at start-up instead.
#if defined(__clang__)
#define QUILL_TABLE_FUNCTION
#define QUILL_TABLE_INIT
#else
#define QUILL_TABLE_FUNCTION constexpr
#define QUILL_TABLE_INIT constinit
#endif

namespace {

constexpr int nearest(double value) {
    return static_cast<int>(std::lround(value));
}

QUILL_TABLE_FUNCTION std::array<int16_t, 128> makeDbTable(double factor, int floor) {
    std::array<int16_t, 128> table{};
    table[0] = -32768;
    for (int v = 1; v < 128; ++v)
        table[v] = static_cast<int16_t>(std::max(floor, nearest(factor * std::log10(v / 127.0))));
    return table;
}

QUILL_TABLE_FUNCTION std::array<uint8_t, 724> makeHardwareVolumeTable() {
    std::array<uint8_t, 724> table{};
    for (int v = 0; v < 724; ++v) {
        int multiplier = v < 483 ? 16 : v < 603 ? 4 : v < 663 ? 2 : 1;
        double level = 128.0 * std::pow(10.0, (v - 723) / 200.0) * multiplier;
        table[v] = static_cast<uint8_t>(std::min(127, nearest(level)));
    }
    // The last entry of each divider range stays just below full.
    table[602] = table[662] = table[722] = 126;
    return table;
}

QUILL_TABLE_FUNCTION std::array<MixerLevel, 724> makeMixerLevelTable(
    const std::array<uint8_t, 724>& hardwareVolume) {
    std::array<MixerLevel, 724> table{};
    for (int v = 0; v < 724; ++v) {
        uint32_t divider = v < 483 ? 3 : v < 603 ? 2 : v < 663 ? 1 : 0;
        uint32_t shift = divider == 3 ? 4 : divider;
        table[v].controlBits = static_cast<uint16_t>(hardwareVolume[v] | (divider << 8));
        table[v].loudness = static_cast<uint16_t>((uint32_t{hardwareVolume[v]} << 4) >> shift);
        table[v].mixFactor =
            static_cast<uint8_t>(hardwareVolume[v] == 127 ? 128 : hardwareVolume[v]);
        table[v].mixShift = static_cast<uint8_t>(shift);
    }
    return table;
}

QUILL_TABLE_FUNCTION std::array<uint16_t, 768> makePitchTable() {
    std::array<uint16_t, 768> table{};
    for (int i = 0; i < 768; ++i)
        table[i] = static_cast<uint16_t>(nearest(65536.0 * (std::exp2(i / 768.0) - 1.0)));
    return table;
}

QUILL_TABLE_FUNCTION std::array<int8_t, 33> makeSineTable() {
    std::array<int8_t, 33> table{};
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 33; ++i)
        table[i] = static_cast<int8_t>(nearest(127.0 * std::sin(i * pi / 64.0)));
    return table;
}

}  // namespace

QUILL_TABLE_INIT const std::array<int16_t, 128> SquaredVolumeDbTable = makeDbTable(400.0, -722);
QUILL_TABLE_INIT const std::array<int16_t, 128> VolumeDbTable = makeDbTable(200.0, -32768);
QUILL_TABLE_INIT const std::array<uint8_t, 724> HardwareVolumeTable = makeHardwareVolumeTable();
// From the hardware volume table, made again: a constant initialiser cannot read another.
QUILL_TABLE_INIT const std::array<MixerLevel, 724> MixerLevelTable =
    makeMixerLevelTable(makeHardwareVolumeTable());
QUILL_TABLE_INIT const std::array<uint16_t, 768> PitchTable = makePitchTable();
QUILL_TABLE_INIT const std::array<int8_t, 33> SineTable = makeSineTable();
