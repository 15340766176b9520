// libFuzzer entry point of TRAX writing: a reserved area, a program section and tags taken from
// the input are written as a TRAX file and read back; every part must come back as written.
//
// Input: the reserved area's length R (one byte) and R bytes, a tag count T (one byte), then T
// tags, each a name length - 1, a value length - 1 and their bytes (names and values are made
// printable, without "=", line breaks or surrounding spaces), then the program's bytes. A program
// of 12 bytes or more gets its own size at offset 8, where a TRAX program (an SDAT) keeps it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "psf/PSFFile.h"
#include "psf/TagList.h"

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::cerr << "psf_roundtrip_fuzz: " << what << "\n";
    std::abort();
}

// Printable, without "=", and not starting or ending with a space.
std::string tagText(const uint8_t* bytes, size_t length, bool name) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(0x21 + bytes[i] % 0x5E);
        if (c == '=' && name)
            c = '_';
        text += c;
    }
    return text;
}

// One directory per process, removed at exit; the path is never destroyed, so the exit handler
// can still use it.
const std::filesystem::path& target() {
    static const std::filesystem::path* const path = [] {
        auto* file = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                               ("psf_roundtrip_fuzz." + std::to_string(getpid())) /
                                               "fuzz.trax");
        std::filesystem::create_directories(file->parent_path());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(target().parent_path(), ignored);
        });
        return file;
    }();
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t position = 0;
    auto take = [&](size_t count) -> const uint8_t* {
        if (size - position < count)
            return nullptr;
        const uint8_t* start = data + position;
        position += count;
        return start;
    };
    const uint8_t* length = take(1);
    if (!length)
        return 0;
    const uint8_t* reservedBytes = take(*length);
    if (!reservedBytes)
        return 0;
    std::vector<uint8_t> reserved(reservedBytes, reservedBytes + *length);
    const uint8_t* count = take(1);
    if (!count)
        return 0;
    TagList tags;
    for (uint8_t i = 0; i < *count; ++i) {
        const uint8_t* lengths = take(2);
        if (!lengths)
            return 0;
        const uint8_t* name = take(lengths[0] % 32 + 1);
        // A line with an empty value is no tag when read, so every value has a byte.
        const uint8_t* value = name ? take(lengths[1] % 64 + 1) : nullptr;
        if (!value)
            return 0;
        tags[tagText(name, lengths[0] % 32 + 1, true)] = tagText(value, lengths[1] % 64 + 1, false);
    }
    std::vector<uint8_t> program(data + position, data + size);
    if (program.size() >= 12) {
        uint32_t programSize = static_cast<uint32_t>(program.size());
        for (int i = 0; i < 4; ++i)
            program[8 + i] = static_cast<uint8_t>(programSize >> (8 * i));
    }

    const std::vector<std::string> lines = tags.ToLines();
    PSFFile::Write(target().string(), reserved, program, lines);
    PSFFile psf(target().string());
    try {
        psf.Validate(PSFFile::TRAXVersion);
        if (psf.ReadReserved(PSFFile::TRAXVersion) != reserved)
            finding("the reserved area changed");
        if (program.size() >= 12 && psf.ReadProgram(ProgramLayout::TRAX) != program)
            finding("the program section changed");
        std::vector<std::string> readLines = psf.ReadTags(PSFFile::TRAXVersion).ToLines();
        if (readLines != lines) {
            std::string both = "the tags changed:";
            for (const std::string& line : lines)
                both += "\n  written: " + line;
            for (const std::string& line : readLines)
                both += "\n  read:    " + line;
            finding(both);
        }
    } catch (const std::exception& error) {
        finding(std::string("a written file does not read back: ") + error.what());
    }
    return 0;
}
