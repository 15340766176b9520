// Reading and writing of wave archives.
#include "sdat/SWAR.h"

#include <array>
#include <stdexcept>

namespace {
const char* const kPastEnd = "PseudoReadFile position was set past the end of the data.";
}

void SWAR::Read(PseudoReadFile& file, bool failOnMissingFiles) {
    const uint32_t fileStart = file.pos;
    // Waves lie side by side inside the archive, so together they never take more bytes than the
    // data hold from its start; table entries pointing many times at one large wave would
    // otherwise let a small file claim any amount of memory.
    const uint64_t byteBudget = file.Remaining();
    uint64_t waveBytes = 0;
    header.Read(file);
    try {
        header.Verify("SWAR");
    } catch (const std::runtime_error&) {
        if (failOnMissingFiles)
            throw;
        swavs.clear();
        return;
    }
    if (file.ReadChars() != "DATA")
        throw std::runtime_error("SWAR DATA structure invalid");
    file.CheckRange(4 + 32 + 4);
    file.pos += 4 + 32;
    const uint32_t waveCount = file.Read32();
    const std::vector<uint32_t> offsets = file.ReadVector32(waveCount);
    for (uint32_t i = 0; i < waveCount; ++i) {
        if (offsets[i] == 0)
            continue;
        const uint64_t position = uint64_t{fileStart} + offsets[i];
        if (position > UINT32_MAX)
            throw std::range_error(kPastEnd);
        file.pos = static_cast<uint32_t>(position);
        SWAV& wave = swavs.emplace_hint(swavs.end(), i, SWAV{})->second;
        wave.Read(file);
        waveBytes += wave.Size();
        if (waveBytes > byteBudget)
            throw std::runtime_error("SWAR waves share their data too often");
    }
}

uint32_t SWAR::FileSize() const {
    uint64_t size = 60 + 4 * uint64_t{swavs.size()};
    for (const auto& [index, wave] : swavs)
        size += wave.Size();
    if (size > UINT32_MAX)
        throw std::runtime_error("SWAR " + filename + " too large");
    return static_cast<uint32_t>(size);
}

void SWAR::Write(PseudoWrite& out) const {
    header.Write(out);
    out.WriteChars("DATA");
    out.Write32(header.fileSize - 16);
    const std::array<uint32_t, 8> reserved{};
    out.WriteArray(reserved);
    out.Write32(static_cast<uint32_t>(swavs.size()));
    uint32_t offset = 60 + 4 * static_cast<uint32_t>(swavs.size());
    for (const auto& [index, wave] : swavs) {
        out.Write32(offset);
        offset += wave.Size();
    }
    for (const auto& [index, wave] : swavs)
        wave.Write(out);
}
