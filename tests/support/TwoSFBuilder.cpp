// Hand layout of 2SF set members for fixtures.
#include "support/TwoSFBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "support/PsfBuilder.h"

namespace {

// Assembles 2SF files from the inside out: ROM bytes get an 8-byte head in twoSFProgram, and
// twoSFFile packs the result into a PSF file with optional tags. Libraries, minis and standalone
// files all take this path and differ in their ROM bytes, load offset and tags. Numbers are stored
// low byte first; put16 overwrites bytes that must already exist, or throws std::out_of_range,
// while put32 appends.
void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes.at(at) = static_cast<uint8_t>(value);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> romImage(const std::string& title, const std::vector<uint8_t>& sdat,
                              size_t sdatOffset, size_t size) {
    // An offset below 12 would let the SDAT overwrite the title.
    if (sdatOffset < 12 || sdatOffset + sdat.size() > size)
        throw std::invalid_argument("romImage: the SDAT does not fit");
    std::vector<uint8_t> rom(size);
    // Filler that never forms "SDAT": a repeating count below 'A'.
    for (size_t i = 0; i < size; ++i)
        rom[i] = static_cast<uint8_t>(i % 61);
    // Clears the filler from the title field first, so a shorter title ends in zeros. One of 12
    // characters or more fills the field with no terminator.
    std::fill(rom.begin(), rom.begin() + 12, 0);
    std::copy_n(title.begin(), std::min<size_t>(title.size(), 12), rom.begin());
    std::copy(sdat.begin(), sdat.end(), rom.begin() + sdatOffset);
    return rom;
}

std::vector<uint8_t> twoSFProgram(const std::vector<uint8_t>& romBytes, uint32_t loadOffset) {
    std::vector<uint8_t> program;
    put32(program, loadOffset);
    put32(program, static_cast<uint32_t>(romBytes.size()));
    program.insert(program.end(), romBytes.begin(), romBytes.end());
    return program;
}

std::vector<uint8_t> twoSFFile(const std::vector<uint8_t>& program, const TagLines& tags) {
    PsfBuilder file;
    file.Version(0x24).CompressedProgram(program);
    if (!tags.empty()) {
        std::string text;
        for (const auto& [name, value] : tags)
            text += name + "=" + value + "\n";
        file.Tags(text);
    }
    return file.Build();
}

std::vector<uint8_t> twoSFLibrary(const std::vector<uint8_t>& rom) {
    return twoSFFile(twoSFProgram(rom));
}

std::vector<uint8_t> twoSFMini(const std::string& library, uint16_t sequenceNumber,
                               const TagLines& tags) {
    // "_lib" goes in first, and the caller's tags keep their order after it.
    TagLines all{{"_lib", library}};
    all.insert(all.end(), tags.begin(), tags.end());
    // The ROM bytes are just these two. kTwoSFStandaloneOffset counts the 8-byte program head,
    // which is not part of the image, so the load offset is 8 less: 0xD0FC0.
    std::vector<uint8_t> number(2);
    put16(number, 0, sequenceNumber);
    // The driver's minis patch the sequence number into the library's image.
    return twoSFFile(twoSFProgram(number, kTwoSFStandaloneOffset - 8), all);
}

std::vector<uint8_t> twoSFStandalone(std::vector<uint8_t> rom, uint16_t sequenceNumber,
                                     const TagLines& tags) {
    std::vector<uint8_t> program = twoSFProgram(rom);
    // Patches the finished program, head included, so the constant applies unchanged. The image
    // needs at least 0xD0FC2 bytes, or put16 throws.
    put16(program, kTwoSFStandaloneOffset, sequenceNumber);
    return twoSFFile(program, tags);
}
