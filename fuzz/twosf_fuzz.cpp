// libFuzzer entry point of 2SF set reading: one file taken as a set member (mini, library or
// standalone), then, when it gave a library, minis playing its first sequences rebuilt into one
// merged SDAT, stripped and written, each step either done or refused with a standard exception.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <vector>

#include "edit/FilterList.h"
#include "edit/Strip.h"
#include "psf/TwoSFSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TwoSFSetState state;
    try {
        RecordTwoSFFile(readTwoSFFile(std::vector<uint8_t>(data, data + size), "fuzz.2sflib"),
                        state);
    } catch (const std::exception&) {
        return 0;
    }
    if (state.libraries.empty())
        return 0;
    for (uint16_t number = 0; number < 4; ++number) {
        MiniEntry mini{"mini" + std::to_string(number), number, {}};
        mini.tags["_lib"] = "fuzz.2sflib";
        state.minis.emplace(mini.path, mini);
    }
    std::ostringstream sink;
    try {
        BuildMergedSDAT(state, sink);
        if (state.merged.infoSection.SEQrecord.entries.empty())
            return 0;
        Strip(state.merged, FilterList(), {.reportStripping = true}, sink);
        std::vector<uint8_t> bytes;
        PseudoWrite out(&bytes);
        state.merged.Write(out);
    } catch (const std::exception&) {
    }
    return 0;
}
