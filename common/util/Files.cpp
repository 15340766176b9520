// File-system helpers on std::filesystem and file streams; the system's own calls are in
// posix/Files.cpp and windows/Files.cpp.
#include "util/Files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "util/PseudoReadFile.h"

namespace fs = std::filesystem;

std::string toForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool fileExists(const std::string& path) {
    // Only regular files: opening a directory succeeds on some platforms, and opening a pipe
    // could wait for a writer.
    std::error_code error;
    if (!fs::is_regular_file(nativePath(path), error))
        return false;
    std::ifstream stream(nativePath(path), std::ios::binary);
    return stream.is_open();
}

bool directoryExists(const std::string& path) {
    std::error_code error;
    return fs::is_directory(nativePath(path), error);
}

bool somethingAt(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(nativePath(path), error));
}

bool sameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    return fs::equivalent(nativePath(first), nativePath(second), error) && !error;
}

PathKind pathKind(const std::string& path) {
    std::error_code error;
    fs::file_status status = fs::status(nativePath(path), error);
    if (error || !fs::exists(status))
        return PathKind::Missing;
    if (fs::is_regular_file(status))
        return PathKind::RegularFile;
    if (fs::is_directory(status))
        return PathKind::Directory;
    return PathKind::Other;
}

bool isAbsolutePath(const std::string& path) {
    return path.starts_with('/') || nativePath(path).is_absolute();
}

std::string directoryProblem(const std::string& path) {
    if (directoryExists(path))
        return "";
    // "file/" does not stat as the file it names.
    std::string bare = path;
    while (bare.size() > 1 && bare.back() == '/')
        bare.pop_back();
    std::error_code error;
    return fs::exists(fs::status(fs::path(bare), error)) ? "is not a directory"
                                                         : "no such directory";
}

std::string fileNameOfPath(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string pathWithoutExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

void readWholeFile(const std::string& path, PseudoReadFile& file) {
    file.name = path;
    // Opened first, as PositionedFile opens (no wait on a FIFO, anything but a regular file
    // refused), so that a set's many small files are read in few system calls. Whatever fails
    // there is tried again below, whose failure names what went wrong.
    try {
        PositionedFile opened(path);
        if (opened.Size() <= std::numeric_limits<size_t>::max()) {
            uint8_t* writable = nullptr;
            SharedBytes bytes =
                SharedBytes::Uninitialised(static_cast<size_t>(opened.Size()), writable);
            if (!bytes.empty())
                opened.Read(0, writable, static_cast<size_t>(opened.Size()));
            file.data = std::move(bytes);
            file.pos = 0;
            file.startOffset = 0;
            return;
        }
    } catch (const std::runtime_error&) {
        // Read by the stream.
    }
    // A directory or device has no meaningful end position to size the buffer by.
    std::error_code error;
    if (!fs::is_regular_file(nativePath(path), error))
        throw std::ios_base::failure("cannot read " + path + " as a file");
    std::ifstream stream;
    stream.exceptions(std::ios::failbit | std::ios::badbit);
    stream.open(nativePath(path), std::ios::binary);
    stream.seekg(0, std::ios::end);
    std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max())
        throw std::ios_base::failure("cannot determine the size of " + path);
    // A fresh buffer of exactly the file's size, not zero-filled first, since the read fills it
    // whole or fails; the old one is released, not reused.
    uint8_t* writable = nullptr;
    SharedBytes bytes = SharedBytes::Uninitialised(static_cast<size_t>(size), writable);
    if (!bytes.empty())
        stream.read(reinterpret_cast<char*>(writable), size);
    file.data = std::move(bytes);
    file.pos = 0;
    file.startOffset = 0;
}

bool fileHoldsBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Compared a piece at a time, so that a large file is never held twice.
    constexpr size_t kPiece = size_t{64} << 10;
    try {
        PositionedFile file(path);
        if (file.Size() != bytes.size())
            return false;
        std::vector<uint8_t> piece(std::min(kPiece, bytes.size()));
        for (size_t offset = 0; offset < bytes.size(); offset += piece.size()) {
            const size_t count = std::min(piece.size(), bytes.size() - offset);
            file.Read(offset, piece.data(), count);
            if (std::memcmp(piece.data(), bytes.data() + offset, count) != 0)
                return false;
        }
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}
