// Whole-file replacement through a temporary file in the target's directory.
#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The permission bits the file gets: those of the file it replaces, or what a newly created file
// would get.
mode_t permissionsFor(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0)
        return status.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void replaceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // In the same directory, so that the rename never crosses file systems.
    std::string temporary = path + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        throw std::runtime_error(systemError("Unable to create a file beside " + path));

    std::string failure;
    size_t written = 0;
    while (failure.empty() && written < bytes.size()) {
        ssize_t result = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            failure = systemError("Unable to write " + path);
        else
            written += static_cast<size_t>(result);
    }
    if (failure.empty() && fchmod(descriptor, permissionsFor(path)) != 0)
        failure = systemError("Unable to write " + path);
    if (failure.empty() && fsync(descriptor) != 0)
        failure = systemError("Unable to write " + path);
    if (close(descriptor) != 0 && failure.empty())
        failure = systemError("Unable to write " + path);
    if (failure.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        failure = systemError("Unable to replace " + path);
    if (!failure.empty()) {
        unlink(temporary.c_str());
        throw std::runtime_error(failure);
    }
}
