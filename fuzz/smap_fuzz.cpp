// libFuzzer entry point of the SMAP-like file reader: the first byte chooses one or several SDATs,
// the rest is the file's text; the patterns read are matched as the run would match them.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "edit/FilterList.h"
#include "quillrom/SmapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool severalSdats = (data[0] & 1) != 0;
    std::istringstream text(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    FilterList filters = readSmapFilters(text, severalSdats);
    for (const char* name : {"SEQ_BGM_TITLE", "SSEQ0001", ""})
        ApplyFilters(filters, severalSdats ? "2" : "1", name, FilterUndecided);
    return 0;
}
