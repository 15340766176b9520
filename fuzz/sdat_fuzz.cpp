// libFuzzer entry point of SDAT::Read: any input either parses or ends in a standard exception.
// A parsed archive is also laid out again and written, as the editing tools do.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "sdat/PseudoReadFile.h"
#include "sdat/PseudoWrite.h"
#include "sdat/SDAT.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last byte chooses whether a damaged contained file ends the read.
    bool failOnMissingFiles = size > 0 && (data[size - 1] & 1) != 0;
    PseudoReadFile file(std::vector<uint8_t>(data, data + size), "fuzz.sdat");
    SDAT sdat;
    try {
        sdat.Read("fuzz", file, failOnMissingFiles);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        sdat.FixOffsets();
        std::vector<uint8_t> written;
        PseudoWrite out(&written);
        sdat.Write(out);
    } catch (const std::exception&) {
    }
    return 0;
}
