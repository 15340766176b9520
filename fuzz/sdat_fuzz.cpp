// libFuzzer entry point of SDAT::Read: any input either parses or ends in a standard exception.
// A parsed archive is also laid out again and written, as the editing tools do, and each of its
// banks and wave archives is written as pruning rebuilds them: what is written must read back
// and write again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sdat/SDAT.h"
#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::cerr << "sdat_fuzz: " << what << "\n";
    std::abort();
}

std::vector<uint8_t> bankBytes(SBNK bank) {
    bank.FixOffsets();
    bank.header.fileSize = 16 + ((bank.Size() + 3) & ~3u);
    std::vector<uint8_t> bytes;
    PseudoWrite out(&bytes);
    bank.Write(out);
    return bytes;
}

std::vector<uint8_t> waveArchiveBytes(SWAR archive) {
    archive.header.fileSize = archive.FileSize();
    std::vector<uint8_t> bytes;
    PseudoWrite out(&bytes);
    archive.Write(out);
    return bytes;
}

// Writes the object, reads the bytes back and writes the result again. The first write may refuse
// an object it cannot encode; the rest must succeed.
template <typename FileObject, typename Bytes>
void checkRewrite(const FileObject& object, Bytes bytesOf, const char* kind) {
    // An object left empty by a damaged header is not written by anything.
    try {
        NDSStdHeader header = object.header;
        header.Verify(kind);
    } catch (const std::exception&) {
        return;
    }
    std::vector<uint8_t> first;
    try {
        first = bytesOf(object);
    } catch (const std::exception&) {
        return;
    }
    try {
        PseudoReadFile file(first, "written");
        FileObject again;
        again.Read(file, true);
        if (bytesOf(again) != first)
            finding(std::string("a written ") + kind + " does not write back to the same bytes");
    } catch (const std::exception& error) {
        finding(std::string("a written ") + kind + " does not read back: " + error.what());
    }
}

}  // namespace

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
    for (const auto& bank : sdat.SBNKs)
        checkRewrite(*bank, bankBytes, "SBNK");
    for (const auto& archive : sdat.SWARs)
        checkRewrite(*archive, waveArchiveBytes, "SWAR");
    try {
        std::vector<uint8_t> written;
        PseudoWrite out(&written);
        sdat.Write(out);
    } catch (const std::exception&) {
    }
    return 0;
}
