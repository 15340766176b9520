// Reading of a sequence file's command bytes.
#include "sdat/SSEQ.h"

#include <stdexcept>

#include "sdat/NDSStdHeader.h"

void SSEQ::Read(PseudoReadFile& file, bool failOnMissingFiles) {
    const uint32_t fileStart = file.pos;
    NDSStdHeader header;
    header.Read(file);
    try {
        header.Verify("SSEQ");
    } catch (const std::runtime_error&) {
        if (failOnMissingFiles)
            throw;
        data.clear();
        return;
    }
    if (file.ReadChars() != "DATA")
        throw std::runtime_error("SSEQ DATA structure invalid");
    const uint32_t size = file.Read32();
    const uint32_t dataOffset = file.Read32();
    const uint64_t dataStart = uint64_t{fileStart} + dataOffset;
    if (dataStart > UINT32_MAX)
        throw std::range_error("PseudoReadFile position was set past the end of the data.");
    file.pos = static_cast<uint32_t>(dataStart);
    // A size below 12 wraps round far past the data and fails with the range error.
    data = file.ReadBytes(static_cast<uint32_t>(size - 12));
}
