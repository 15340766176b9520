// The POSIX side of the file helpers: bounded reads of small files and positioned reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ios>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "util/Files.h"

namespace fs = std::filesystem;

namespace {

PathKind kindOf(const struct stat& status) {
    if (S_ISREG(status.st_mode))
        return PathKind::RegularFile;
    if (S_ISDIR(status.st_mode))
        return PathKind::Directory;
    return PathKind::Other;
}

std::error_code lastError() {
    return std::error_code(errno, std::generic_category());
}

}  // namespace

// Names are bytes on POSIX: the UTF-8 of std::filesystem is the same bytes.
fs::path nativePath(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string utf8Path(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::string> listFiles(const std::string& directory,
                                   const std::vector<std::string>& extensions) {
    std::vector<std::string> result;
    std::string prefix = directory;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';

    std::error_code error;
    fs::directory_iterator entries(nativePath(directory), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = utf8Path(entries->path().filename());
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

std::optional<std::pair<uint64_t, uint64_t>> fileIdentity(const std::string& path) {
    struct stat status;
    if (stat(path.empty() ? "." : path.c_str(), &status) != 0)
        return std::nullopt;
    return std::make_pair(static_cast<uint64_t>(status.st_dev),
                          static_cast<uint64_t>(status.st_ino));
}

BoundedRead readBoundedFile(const std::string& path, size_t limit) {
    BoundedRead result;
    // Without O_NONBLOCK a FIFO would wait for a writer before its status could be checked.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        result.error = lastError();
        return result;
    }
    struct Closer {
        int descriptor;
        ~Closer() { close(descriptor); }
    } closer{descriptor};
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        result.error = lastError();
        return result;
    }
    result.kind = kindOf(status);
    if (result.kind != PathKind::RegularFile)
        return result;
    if (static_cast<uint64_t>(status.st_size) > limit) {
        result.tooLarge = true;
        return result;
    }
    std::string& text = result.bytes;
    text.assign(static_cast<size_t>(status.st_size), '\0');
    size_t length = 0;
    // The file may change while it is read: it is read to its end, but never beyond the limit.
    for (;;) {
        if (length == text.size()) {
            if (text.size() > limit) {
                result.tooLarge = true;
                return result;
            }
            text.resize(std::min(limit + 1, std::max<size_t>(4096, 2 * length)));
        }
        ssize_t count = read(descriptor, text.data() + length, text.size() - length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result.error = lastError();
            return result;
        }
        if (count == 0)
            break;
        length += static_cast<size_t>(count);
    }
    if (length > limit) {
        result.tooLarge = true;
        return result;
    }
    text.resize(length);
    return result;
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

void PositionedFile::Read(uint64_t offset, uint8_t* into, size_t count) const {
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
