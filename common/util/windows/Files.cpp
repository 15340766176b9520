// The Windows side of the file helpers: bounded reads of small files and positioned reads, on the
// wide API.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ios>
#include <limits>
#include <stdexcept>

#include "util/Files.h"
#include "util/windows/WindowsText.h"

namespace {

// Opens for reading whatever stands at the path, directories included, sharing it with every
// other reader and writer.
HANDLE openForReading(const std::string& path) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS; without it kindOf could
    // not report one and fileIdentity would fail on folders.
    return CreateFileW(widePath(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

PathKind kindOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    // Pipes, consoles and other devices are not disk files and become Other, as does a handle
    // whose information cannot be had.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information))
        return PathKind::Other;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Directory;
    return PathKind::RegularFile;
}

uint64_t sizeOf(HANDLE file) {
    LARGE_INTEGER size;
    // A failed query counts as 0; readBoundedFile takes the size only as a first guess and still
    // reads on to the end.
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0)
        return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// One read of up to count bytes at offset; the bytes read, or -1 with the error set.
long long readAt(HANDLE file, uint64_t offset, uint8_t* into, size_t count) {
    // The OVERLAPPED carries the position in two halves: offset 0x100000010 gives Offset 0x10 and
    // OffsetHigh 1. The handle was not opened for overlapped use, so the call still waits for its
    // result.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; callers loop for the rest.
    DWORD wanted = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
    DWORD got = 0;
    // A positioned read that starts at or past the end fails with ERROR_HANDLE_EOF, which becomes
    // the usual 0 for end of file.
    if (!ReadFile(file, into, wanted, &got, &where))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

}  // namespace

// Through the wide API, with the prefix that lifts the 260-character limit for a long absolute
// path, which std::filesystem then hands on unchanged.
std::filesystem::path nativePath(const std::string& path) {
    return std::filesystem::path(widePath(path));
}

std::string utf8Path(const std::filesystem::path& path) {
    std::wstring wide = path.wstring();
    // Drops the four prefix characters, so that \\?\C:\a comes back as C:\a.
    if (wide.starts_with(L"\\\\?\\"))
        wide.erase(0, 4);
    return utf8Text(wide);
}

// The C runtime's directory reading that std::filesystem uses stops at 260 characters; this one
// does not.
std::vector<std::string> listFiles(const std::string& directory,
                                   const std::vector<std::string>& extensions) {
    std::vector<std::string> result;
    if (directory.empty())
        return result;
    std::string prefix = directory;
    if (prefix.back() != '/' && prefix.back() != '\\')
        prefix += '/';
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(widePath(prefix + "*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    // A directory that cannot be searched gives an empty list, the same as one without matching
    // files.
    if (search == INVALID_HANDLE_VALUE)
        return result;
    do {
        // Skips . and .. too; continue goes to the loop condition, which still fetches the next
        // entry.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::string name = utf8Text(entry.cFileName);
        std::string extension = extensionOf(name);
        if (extensions.empty() ||
            std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            result.push_back(prefix + name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return result;
}

// Two paths to one file give equal pairs: the volume's serial number, and the file index joined
// from its halves, so that high 1 and low 2 make 0x100000002. An empty path stands for the current
// directory.
std::optional<std::pair<uint64_t, uint64_t>> fileIdentity(const std::string& path) {
    HANDLE file = openForReading(path.empty() ? "." : path);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    HandleCloser closer{file};
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return std::nullopt;
    return std::make_pair(uint64_t{information.dwVolumeSerialNumber},
                          uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow);
}

BoundedRead readBoundedFile(const std::string& path, size_t limit) {
    BoundedRead result;
    HANDLE file = openForReading(path);
    if (file == INVALID_HANDLE_VALUE) {
        result.error = lastWindowsError();
        return result;
    }
    HandleCloser closer{file};
    result.kind = kindOf(file);
    if (result.kind != PathKind::RegularFile)
        return result;
    uint64_t size = sizeOf(file);
    if (size > limit) {
        result.tooLarge = true;
        return result;
    }
    std::string& text = result.bytes;
    text.assign(static_cast<size_t>(size), '\0');
    size_t length = 0;
    // The file may change while it is read: it is read to its end, but never beyond the limit.
    for (;;) {
        // A full buffer does not prove the end of the file, so room is made for another read. With
        // limit 1000 and a 100-byte file, the buffer grows to min(1001, 4096) = 1001 and the next
        // read returns 0; a file that has meanwhile grown past the limit fills all 1001 bytes and
        // is reported as too large.
        if (length == text.size()) {
            if (text.size() > limit) {
                result.tooLarge = true;
                return result;
            }
            text.resize(std::min(limit + 1, std::max<size_t>(4096, 2 * length)));
        }
        long long count = readAt(file, length, reinterpret_cast<uint8_t*>(text.data()) + length,
                                 text.size() - length);
        if (count < 0) {
            // Taken before closer runs, since CloseHandle may change the last error.
            result.error = lastWindowsError();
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
    // Cuts off the filler beyond the bytes actually read.
    text.resize(length);
    return result;
}

PositionedFile::PositionedFile(const std::string& path) : path_(path) {
    HANDLE file = openForReading(path);
    if (file == INVALID_HANDLE_VALUE || kindOf(file) != PathKind::RegularFile) {
        // The destructor does not run when the constructor throws, so the handle is closed here.
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        throw std::ios_base::failure("cannot read " + path + " as a file");
    }
    size_ = sizeOf(file);
    // The C runtime's descriptor owns the handle from here on.
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd_ < 0) {
        CloseHandle(file);
        throw std::ios_base::failure("cannot read " + path + " as a file");
    }
}

PositionedFile::~PositionedFile() {
    // Closes the underlying handle as well; a CloseHandle besides would close it twice.
    _close(fd_);
}

void PositionedFile::Read(uint64_t offset, uint8_t* into, size_t count) const {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    // One read may return fewer bytes than asked, so reading goes on until count is met; a count
    // of 0 reads nothing.
    while (count > 0) {
        long long got = readAt(file, offset, into, count);
        if (got < 0)
            throw std::runtime_error("Cannot read " + path_ + ": " + lastWindowsError().message());
        if (got == 0)
            throw std::runtime_error("Cannot read " + path_ + ": it became shorter than " +
                                     std::to_string(size_) + " bytes while it was read");
        into += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
    }
}
