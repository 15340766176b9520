// libFuzzer entry point of PSFFile: header checks, the packed program section, the reserved area
// and the tag block, each either read or refused with a standard exception.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "psf/PSFFile.h"
#include "psf/TagList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file's own version byte picks the layout, so that both formats get past Validate.
    bool twoSF = size > 3 && data[3] == PSFFile::TwoSFVersion;
    const ProgramLayout& layout = twoSF ? ProgramLayout::TwoSF : ProgramLayout::TRAX;
    PSFFile psf(std::vector<uint8_t>(data, data + size), "fuzz.psf");
    try {
        psf.Validate(layout.versionByte);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        psf.ReadProgram(layout);
    } catch (const std::exception&) {
    }
    try {
        psf.ReadReserved(layout.versionByte);
    } catch (const std::exception&) {
    }
    try {
        TagList tags = psf.ReadTags(layout.versionByte);
        tags.ToLines();
    } catch (const std::exception&) {
    }
    return 0;
}
