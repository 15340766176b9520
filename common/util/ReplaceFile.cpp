// Whole-file replacement through a temporary file in the target's directory.
#include "util/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ios>
#include <system_error>

namespace {

[[noreturn]] void throwWriteFailure(const std::string& path, int error) {
    throw std::ios_base::failure("Cannot write " + path,
                                 std::error_code(error, std::generic_category()));
}

// The permission bits a newly created file would get, or those of the file being replaced.
mode_t modeForReplacement(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int descriptor, const std::vector<uint8_t>& bytes) {
    const uint8_t* next = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(descriptor, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

void replaceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    size_t slash = path.rfind('/');
    std::string temporary =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
        ".quill-write-XXXXXX";
    mode_t mode = modeForReplacement(path);
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        throwWriteFailure(path, errno);
    // A file system without permission bits keeps the temporary file's mode.
    static_cast<void>(fchmod(descriptor, mode));
    errno = 0;
    // EINVAL: this file cannot be synced; its data are written all the same.
    bool written = writeAll(descriptor, bytes) && (fsync(descriptor) == 0 || errno == EINVAL);
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    if (close(descriptor) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        throwWriteFailure(path, error);
    }
}
