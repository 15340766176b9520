// File-system helpers on std::filesystem and file streams.
#include "util/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "sdat/PseudoReadFile.h"

namespace fs = std::filesystem;

std::string toForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool fileExists(const std::string& path) {
    // Only regular files: opening a directory succeeds on some platforms, and opening a pipe
    // could wait for a writer.
    std::error_code error;
    if (!fs::is_regular_file(fs::path(path), error))
        return false;
    std::ifstream stream(path, std::ios::binary);
    return stream.is_open();
}

bool directoryExists(const std::string& path) {
    std::error_code error;
    return fs::is_directory(fs::path(path), error);
}

bool somethingAt(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(fs::path(path), error));
}

bool sameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    return fs::equivalent(fs::path(first), fs::path(second), error) && !error;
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

std::vector<std::string> listFiles(const std::string& directory,
                                   const std::vector<std::string>& extensions) {
    std::vector<std::string> result;
    std::string prefix = directory;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';

    std::error_code error;
    fs::directory_iterator entries(fs::path(directory), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (name == "." || name == "..")
            continue;
        std::string fullPath = prefix + name;
        std::error_code statusError;
        // A status that cannot be queried counts as a file. The entry knows its own type but for
        // a link, so a large directory is not queried name by name.
        if (entries->is_directory(statusError))
            continue;
        std::string extension = extensionOf(name);
        if (extensions.empty() ||
            std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            result.push_back(fullPath);
    }
    return result;
}

void readWholeFile(const std::string& path, PseudoReadFile& file) {
    file.name = path;
    // Opened first, as PositionedFile opens (no wait on a FIFO, anything but a regular file
    // refused), so that a set's many small files are read in few system calls. Whatever fails
    // there is tried again below, whose failure names what went wrong.
    try {
        PositionedFile opened(path);
        if (opened.size() <= std::numeric_limits<size_t>::max()) {
            uint8_t* writable = nullptr;
            SharedBytes bytes =
                SharedBytes::uninitialised(static_cast<size_t>(opened.size()), writable);
            if (!bytes.empty())
                opened.read(0, writable, static_cast<size_t>(opened.size()));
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
    if (!fs::is_regular_file(fs::path(path), error))
        throw std::ios_base::failure("cannot read " + path + " as a file");
    std::ifstream stream;
    stream.exceptions(std::ios::failbit | std::ios::badbit);
    stream.open(path, std::ios::binary);
    stream.seekg(0, std::ios::end);
    std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max())
        throw std::ios_base::failure("cannot determine the size of " + path);
    // A fresh buffer of exactly the file's size, not zero-filled first, since the read fills it
    // whole or fails; the old one is released, not reused.
    uint8_t* writable = nullptr;
    SharedBytes bytes = SharedBytes::uninitialised(static_cast<size_t>(size), writable);
    if (!bytes.empty())
        stream.read(reinterpret_cast<char*>(writable), size);
    file.data = std::move(bytes);
    file.pos = 0;
    file.startOffset = 0;
}

PositionedFile::PositionedFile(const std::string& path) : path_(path) {
    // Without O_NONBLOCK a FIFO would wait for a writer before its status could be checked.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd_ < 0 || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        if (fd_ >= 0)
            close(fd_);
        throw std::ios_base::failure("cannot read " + path + " as a file");
    }
    size_ = static_cast<uint64_t>(status.st_size);
}

PositionedFile::~PositionedFile() {
    close(fd_);
}

void PositionedFile::read(uint64_t offset, uint8_t* into, size_t count) const {
    while (count > 0) {
        if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
            throw std::runtime_error("Cannot read " + path_ + " at offset " +
                                     std::to_string(offset));
        ssize_t got = pread(fd_, into, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::runtime_error("Cannot read " + path_ + ": " +
                                     std::error_code(errno, std::generic_category()).message());
        if (got == 0)
            throw std::runtime_error("Cannot read " + path_ + ": it became shorter than " +
                                     std::to_string(size_) + " bytes while it was read");
        into += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
    }
}

bool fileHoldsBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Compared a piece at a time, so that a large file is never held twice.
    constexpr size_t kPiece = size_t{64} << 10;
    try {
        PositionedFile file(path);
        if (file.size() != bytes.size())
            return false;
        std::vector<uint8_t> piece(std::min(kPiece, bytes.size()));
        for (size_t offset = 0; offset < bytes.size(); offset += piece.size()) {
            const size_t count = std::min(piece.size(), bytes.size() - offset);
            file.read(offset, piece.data(), count);
            if (std::memcmp(piece.data(), bytes.data() + offset, count) != 0)
                return false;
        }
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}
