// Stepping over a sequence command's arguments with the archive reader.
#include "sdat/ArgSizeTable.h"

#include "util/PseudoReadFile.h"

namespace {

// Gives the archive reader the byte skip that the template needs.
struct SkippingReader {
    PseudoReadFile& reader;
    uint8_t Read8() { return reader.Read8(); }
    uint32_t ReadVarLength() { return reader.ReadVarLength(); }
    void SkipBytes(uint32_t count) {
        if (count == 0)
            return;
        reader.CheckRange(count);
        reader.pos += count;
    }
};

}  // namespace

void skipCommandArguments(PseudoReadFile& reader, uint8_t command) {
    SkippingReader skipping{reader};
    skipCommandArguments(skipping, command);
}
