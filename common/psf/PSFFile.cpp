// PSF-family container: header checks, bounded streaming decompression, tag block, TRAX writing.
#include "psf/PSFFile.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "psf/PackProgram.h"
#include "util/Files.h"
#include "util/PseudoWrite.h"
#include "util/ReplaceFile.h"
#include "util/Text.h"

// A TRAX program is an SDAT out of a game's ROM image; a 2SF program a piece of one behind its
// 8-byte prefix.
const ProgramLayout ProgramLayout::TRAX{PSFFile::TRAXVersion, 12, 8, 0, kLargestRomImage, true};
const ProgramLayout ProgramLayout::TwoSF{PSFFile::TwoSFVersion, 8,    4, 8,
                                         kLargestRomImage + 8,  false};

namespace {

constexpr uint32_t kHeaderSize = 16;
// Output is grown by at most this much per inflate call, so memory follows the data that
// actually arrive rather than the length the program announces.
constexpr size_t kInflateStep = 256 * 1024;

std::string hexByte(uint8_t value) {
    const char* digits = "0123456789abcdef";
    return std::string("0x") + digits[value >> 4] + digits[value & 0xF];
}

[[noreturn]] void throwTooSmall() {
    throw std::range_error("File is too small.");
}

uint32_t readLE32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

class InflateStream {
  public:
    InflateStream(const uint8_t* input, size_t size) {
        stream_.next_in = const_cast<Bytef*>(input);
        stream_.avail_in = static_cast<uInt>(size);
        int result = inflateInit(&stream_);
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (result != Z_OK)
            throw std::runtime_error("Program section could not be decompressed.");
    }
    ~InflateStream() { inflateEnd(&stream_); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    // Appends up to count unpacked bytes to out; false once the stream has ended.
    bool InflateInto(std::vector<uint8_t>& out, size_t count) {
        size_t before = out.size();
        out.resize(before + count);
        stream_.next_out = out.data() + before;
        stream_.avail_out = static_cast<uInt>(count);
        int result = inflate(&stream_, Z_NO_FLUSH);
        out.resize(before + count - stream_.avail_out);
        return GoesOn(result);
    }

    // Decodes the rest of the stream, its end and check value, as long as it unpacks nothing:
    // false at the first byte it would unpack.
    bool EndsWithoutMoreData() {
        uint8_t byte = 0;
        for (;;) {
            stream_.next_out = &byte;
            stream_.avail_out = 1;
            int result = inflate(&stream_, Z_NO_FLUSH);
            if (stream_.avail_out == 0)
                return false;
            if (!GoesOn(result))
                return true;
        }
    }

  private:
    static bool GoesOn(int result) {
        switch (result) {
            case Z_OK:
                return true;
            case Z_STREAM_END:
                return false;
            case Z_BUF_ERROR:
                // No progress with room left for output: the input ran out mid-stream.
                throw std::runtime_error(
                    "Program section is truncated: its zlib stream ends before its end marker.");
            case Z_MEM_ERROR:
                throw std::bad_alloc();
            default:
                throw std::runtime_error(
                    "Program section is damaged: its zlib stream cannot be decoded.");
        }
    }

    z_stream stream_{};
};

// "[TAG]" and one line per tag line, each ended by a line feed; nothing for no lines.
void appendTagBlock(std::vector<uint8_t>& bytes, const std::vector<std::string>& tagLines) {
    if (tagLines.empty())
        return;
    const char kTagMarker[] = "[TAG]";
    bytes.insert(bytes.end(), kTagMarker, kTagMarker + 5);
    for (const std::string& line : tagLines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back('\n');
    }
}

[[noreturn]] void throwLongerThanAnnounced(uint64_t announced) {
    throw std::runtime_error("Program section is longer than its announced length of " +
                             std::to_string(announced) + " bytes.");
}

// Room for step more bytes, the capacity doubling as the bytes arrive but never beyond the
// announced length.
void reserveStep(std::vector<uint8_t>& program, size_t step, uint64_t wanted) {
    size_t needed = program.size() + step;
    if (needed <= program.capacity())
        return;
    uint64_t doubled = std::max<uint64_t>(needed, uint64_t{program.capacity()} * 2);
    program.reserve(static_cast<size_t>(std::min(doubled, wanted)));
}

// Unpacks the first bytes of the stream to learn the program's length, then exactly that many
// bytes, and refuses a stream that announces more than its layout allows or (unless the layout
// takes it for padding) goes on past its length, as soon as it does: neither a bomb nor a long
// tail is unpacked to be thrown away.
std::vector<uint8_t> inflateProgram(const uint8_t* input, size_t size,
                                    const ProgramLayout& layout) {
    InflateStream stream(input, size);
    std::vector<uint8_t> program;
    uint64_t wanted = layout.prefixLength;
    bool lengthKnown = false;
    bool streamGoesOn = true;
    while (streamGoesOn && program.size() < wanted) {
        size_t step =
            static_cast<size_t>(std::min<uint64_t>(wanted - program.size(), kInflateStep));
        reserveStep(program, step, wanted);
        streamGoesOn = stream.InflateInto(program, step);
        if (!lengthKnown && program.size() == layout.prefixLength) {
            wanted =
                uint64_t{readLE32(program.data() + layout.sizeFieldOffset)} + layout.sizeAddend;
            lengthKnown = true;
            if (wanted > layout.maxLength)
                throw std::runtime_error("Program section announces a length of " +
                                         std::to_string(wanted) +
                                         " bytes, more than a DS ROM image can hold.");
            if (program.size() > wanted) {
                // Padding follows a program, never the header that gives its length.
                if (!layout.tailIsPadding || wanted < layout.prefixLength)
                    throwLongerThanAnnounced(wanted);
                program.resize(static_cast<size_t>(wanted));
                return program;
            }
        }
    }
    if (!lengthKnown)
        throw std::runtime_error("Program section is too short to hold its length.");
    if (program.size() < wanted)
        throw std::runtime_error("Program section is shorter than its announced length of " +
                                 std::to_string(wanted) + " bytes.");
    // A stream that ends here is checked to its end marker and check value; one that goes on
    // stops at its first byte past the program.
    if (streamGoesOn && !stream.EndsWithoutMoreData() && !layout.tailIsPadding)
        throwLongerThanAnnounced(wanted);
    return program;
}

}  // namespace

void checkTraxProgram(std::span<const uint8_t> sdat, const ProgramLayout& layout) {
    if (sdat.size() < layout.prefixLength)
        throw std::length_error("The SDAT is only " + std::to_string(sdat.size()) +
                                " bytes long, too short to hold its length.");
    const uint64_t announced =
        uint64_t{readLE32(sdat.data() + layout.sizeFieldOffset)} + layout.sizeAddend;
    const std::string length =
        announced == sdat.size()
            ? "The SDAT is " + std::to_string(announced) + " bytes long"
            : "The SDAT's header gives a length of " + std::to_string(announced) + " bytes";
    const std::string unreadable = ", so no program of the suite could read it back.";
    if (announced > layout.maxLength)
        throw std::length_error(length + ", more than a DS ROM image can hold (" +
                                std::to_string(layout.maxLength >> 20) + " MiB)" + unreadable);
    if (announced < layout.prefixLength)
        throw std::length_error(length + ", too short for its own header" + unreadable);
    if (announced > sdat.size())
        throw std::length_error(length + ", but it holds only " + std::to_string(sdat.size()) +
                                unreadable);
    if (announced < sdat.size() && !layout.tailIsPadding)
        throw std::length_error(length + ", but it holds " + std::to_string(sdat.size()) +
                                unreadable);
}

PSFFile::PSFFile(const std::string& path) {
    readWholeFile(path, file);
}

PSFFile::PSFFile(std::vector<uint8_t> bytes, std::string name)
    : file(std::move(bytes), std::move(name)) {}

void PSFFile::Validate(uint8_t version) {
    const SharedBytes& data = file.data;
    if (data.size() < 4)
        throwTooSmall();
    if (std::memcmp(data.data(), "PSF", 3) != 0)
        throw std::runtime_error("Not a PSF file.");
    if (data[3] != version)
        throw std::runtime_error("Version byte of " + hexByte(data[3]) +
                                 " does not equal what we were looking for (" + hexByte(version) +
                                 ").");
    if (data.size() < kHeaderSize)
        throwTooSmall();
    file.pos = 4;
    uint64_t reservedSize = file.Read32();
    uint64_t programSize = file.Read32();
    if (reservedSize != 0 && data.size() < kHeaderSize + reservedSize)
        throwTooSmall();
    if (programSize != 0 && data.size() < kHeaderSize + reservedSize + programSize)
        throwTooSmall();
}

std::vector<uint8_t> PSFFile::ReadProgram(const ProgramLayout& layout) {
    Validate(layout.versionByte);
    file.pos = 4;
    uint32_t reservedSize = file.Read32();
    uint32_t programSize = file.Read32();
    if (programSize == 0)
        return {};
    file.pos = kHeaderSize + reservedSize;
    file.CheckRange(programSize);
    return inflateProgram(file.data.data() + file.pos, programSize, layout);
}

std::vector<uint8_t> PSFFile::ReadReserved(uint8_t version) {
    Validate(version);
    file.pos = 4;
    uint32_t reservedSize = file.Read32();
    file.pos = kHeaderSize;
    return file.ReadBytes(reservedSize);
}

TagList PSFFile::ReadTags(uint8_t version) {
    Validate(version);
    file.pos = 4;
    uint64_t reservedSize = file.Read32();
    uint64_t programSize = file.Read32();
    // "[TAG]" inside the reserved area or the packed program is data, not the tag block.
    static const uint8_t marker[] = {'[', 'T', 'A', 'G', ']'};
    int64_t found = findBytes(marker, file, kHeaderSize + reservedSize + programSize);
    if (found < 0)
        return TagList();
    file.pos = static_cast<uint32_t>(found + sizeof marker);
    return TagList::ParseTagBlock(file);
}

std::vector<uint8_t> PSFFile::Build(const std::vector<uint8_t>& reserved,
                                    const std::vector<uint8_t>& packedProgram,
                                    const std::vector<std::string>& tagLines) {
    uint32_t crc = 0;
    // The CRC-32 of zlib's crc32, at several times its speed on large libraries.
    if (!packedProgram.empty())
        crc = libdeflate_crc32(0, packedProgram.data(), packedProgram.size());
    std::vector<uint8_t> bytes;
    size_t tagBytes = tagLines.empty() ? 0 : 5;
    for (const std::string& line : tagLines)
        tagBytes += line.size() + 1;
    bytes.reserve(kHeaderSize + reserved.size() + packedProgram.size() + tagBytes);
    PseudoWrite out(&bytes);
    out.WriteChars(std::string("PSF") + static_cast<char>(TRAXVersion));
    out.Write32(static_cast<uint32_t>(reserved.size()));
    out.Write32(static_cast<uint32_t>(packedProgram.size()));
    out.Write32(crc);
    out.WriteBytes(reserved);
    out.WriteBytes(packedProgram);
    if (!tagLines.empty()) {
        out.WriteChars("[TAG");
        out.Write8(']');
        for (const std::string& line : tagLines) {
            out.WriteBytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
            out.Write8('\n');
        }
    }
    return bytes;
}

std::vector<uint8_t> PSFFile::BuildInPlace(const std::vector<uint8_t>& reserved,
                                           std::vector<uint8_t>&& packedProgram,
                                           const std::vector<std::string>& tagLines) {
    size_t tagBytes = tagLines.empty() ? 0 : 5;
    for (const std::string& line : tagLines)
        tagBytes += line.size() + 1;
    std::vector<uint8_t> bytes = std::move(packedProgram);
    if (bytes.capacity() < kHeaderSize + reserved.size() + bytes.size() + tagBytes)
        return Build(reserved, bytes, tagLines);
    uint32_t crc = bytes.empty() ? 0 : libdeflate_crc32(0, bytes.data(), bytes.size());
    std::vector<uint8_t> head;
    PseudoWrite out(&head);
    out.WriteChars(std::string("PSF") + static_cast<char>(TRAXVersion));
    out.Write32(static_cast<uint32_t>(reserved.size()));
    out.Write32(static_cast<uint32_t>(bytes.size()));
    out.Write32(crc);
    out.WriteBytes(reserved);
    // Within the capacity: the program moves up in place.
    bytes.insert(bytes.begin(), head.begin(), head.end());
    appendTagBlock(bytes, tagLines);
    return bytes;
}

std::vector<uint8_t> PSFFile::BuildWithTags(uint8_t version,
                                            const std::vector<std::string>& tagLines) {
    Validate(version);
    file.pos = 4;
    uint64_t reservedSize = file.Read32();
    uint64_t programSize = file.Read32();
    // Validate has checked that the file holds its reserved area and program.
    const auto programEnd = static_cast<size_t>(kHeaderSize + reservedSize + programSize);
    std::vector<uint8_t> bytes(file.data.begin(), file.data.begin() + programEnd);
    appendTagBlock(bytes, tagLines);
    return bytes;
}

void PSFFile::Write(const std::string& path, const std::vector<uint8_t>& reserved,
                    const std::vector<uint8_t>& program, const std::vector<std::string>& tagLines) {
    std::vector<uint8_t> packed;
    if (!program.empty())
        packed = packProgram(program);
    replaceFile(path, Build(reserved, packed, tagLines));
}
