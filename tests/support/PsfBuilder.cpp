// Hand layout of PSF-family fixture files.
#include "support/PsfBuilder.h"

#include <zlib.h>

#include <stdexcept>

#include "support/ByteBuilder.h"

// Packs test data with zlib and assembles PSF-layout files from parts that are set one by one. The
// setters only store a value and return the builder, so they can be chained in whatever order
// suits; Build then writes the stored parts in file order. zlibCompress fills the compressed
// program section, while zlibStreamWithZeros joins a zlib stream by hand from pieces made by
// rawDeflateAlone. A zlib error surfaces as std::runtime_error.
std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> packed(size);
    if (compress(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size())) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    // compress has replaced the worst-case bound in size with the real length; without this cut
    // the unused tail would count as data.
    packed.resize(size);
    return packed;
}

namespace {

// Raw deflate of the bytes by a compressor of their own, so that they refer to nothing before
// them, ended on a byte boundary without a final block.
std::vector<uint8_t> rawDeflateAlone(const uint8_t* bytes, size_t size) {
    z_stream stream{};
    // Window bits of -15 ask for raw deflate with a 32 KiB window, with no header or checksum, so
    // that several pieces can sit under one zlib header.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib deflateInit2 failed");
    // The sync flush appends an empty stored block that deflateBound, meant for a finished stream,
    // need not cover; hence the 16 spare bytes.
    std::vector<uint8_t> packed(deflateBound(&stream, static_cast<uLong>(size)) + 16);
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    int result = deflate(&stream, Z_SYNC_FLUSH);
    packed.resize(packed.size() - stream.avail_out);
    // Freed before the result is checked, so that the throw below leaks no zlib state.
    deflateEnd(&stream);
    if (result != Z_OK || stream.avail_in != 0)
        throw std::runtime_error("zlib deflate failed");
    return packed;
}

}  // namespace

std::vector<uint8_t> zlibStreamWithZeros(const std::vector<uint8_t>& program, uint64_t zeroBytes) {
    constexpr size_t kChunk = size_t{1} << 20;
    const std::vector<uint8_t> zeros(kChunk);
    std::vector<uint8_t> stream{0x78, 0x9C};
    std::vector<uint8_t> head = rawDeflateAlone(program.data(), program.size());
    stream.insert(stream.end(), head.begin(), head.end());
    uLong adler =
        adler32(adler32(0, nullptr, 0), program.data(), static_cast<uInt>(program.size()));
    const std::vector<uint8_t> chunk = rawDeflateAlone(zeros.data(), kChunk);
    const uLong chunkAdler = adler32(adler32(0, nullptr, 0), zeros.data(), kChunk);
    uint64_t left = zeroBytes;
    // For 2.5 MiB of zeros this appends the packed chunk twice and leaves 512 KiB for the step
    // below. The checksum grows by combining, without reading the zeros again.
    for (; left >= kChunk; left -= kChunk) {
        stream.insert(stream.end(), chunk.begin(), chunk.end());
        adler = adler32_combine(adler, chunkAdler, kChunk);
    }
    if (left > 0) {
        std::vector<uint8_t> rest = rawDeflateAlone(zeros.data(), static_cast<size_t>(left));
        stream.insert(stream.end(), rest.begin(), rest.end());
        adler = adler32_combine(
            adler, adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(left)),
            static_cast<z_off_t>(left));
    }
    // An empty final block of fixed codes, then the Adler-32 of everything, high byte first.
    stream.push_back(0x03);
    // The block takes ten bits: the final flag, two type bits and a seven-bit end code of zeros.
    // Two of them spill into this byte.
    stream.push_back(0x00);
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<uint8_t>(adler >> shift));
    return stream;
}

PsfBuilder& PsfBuilder::Signature(const std::string& text) {
    signature_ = text;
    return *this;
}

PsfBuilder& PsfBuilder::Version(uint8_t value) {
    version_ = value;
    return *this;
}

PsfBuilder& PsfBuilder::Reserved(const std::vector<uint8_t>& bytes) {
    reserved_ = bytes;
    return *this;
}

PsfBuilder& PsfBuilder::RawProgram(const std::vector<uint8_t>& bytes) {
    program_ = bytes;
    return *this;
}

PsfBuilder& PsfBuilder::CompressedProgram(const std::vector<uint8_t>& plain) {
    program_ = zlibCompress(plain);
    return *this;
}

// Changes only the number written in the header; the reserved bytes keep their real size.
PsfBuilder& PsfBuilder::ReservedSizeField(uint32_t value) {
    reservedSizeField_ = value;
    return *this;
}

PsfBuilder& PsfBuilder::ProgramSizeField(uint32_t value) {
    programSizeField_ = value;
    return *this;
}

PsfBuilder& PsfBuilder::CrcField(uint32_t value) {
    crcField_ = value;
    return *this;
}

PsfBuilder& PsfBuilder::Gap(const std::vector<uint8_t>& bytes) {
    gap_ = bytes;
    return *this;
}

PsfBuilder& PsfBuilder::Tags(const std::string& text) {
    tags_ = text;
    return *this;
}

std::vector<uint8_t> PsfBuilder::Build() const {
    uint32_t crc = 0;
    if (!program_.empty())
        crc = static_cast<uint32_t>(
            crc32(crc32(0, nullptr, 0), program_.data(), static_cast<uInt>(program_.size())));
    ByteBuilder file;
    file.Chars(signature_)
        .U8(version_)
        .U32(reservedSizeField_.value_or(static_cast<uint32_t>(reserved_.size())))
        .U32(programSizeField_.value_or(static_cast<uint32_t>(program_.size())))
        .U32(crcField_.value_or(crc))
        .Bytes(reserved_)
        .Bytes(program_)
        .Bytes(gap_);
    // An empty tag text still writes the marker, because only a missing value skips the block.
    if (tags_)
        file.Chars("[TAG]").Chars(*tags_);
    return file.Take();
}
