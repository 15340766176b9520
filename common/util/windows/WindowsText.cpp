// Conversions between UTF-8 and UTF-16, and the mapping of the system's error codes.
#include "util/windows/WindowsText.h"

#include <cerrno>

namespace {

// A file held open without sharing by another program: a player with the set loaded, a virus
// scanner.
class FileInUseCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "file in use"; }
    // The number is ignored, since the three errors filed under this category share one text.
    std::string message(int) const override {
        return "The file is open in another program; close it and try again";
    }
};

}  // namespace

// The first call gets no buffer and returns the length needed; the second fills a string of that
// size. The byte count is passed explicitly, so no terminator is counted: the two bytes of "é"
// give a length of 1.
std::wstring wideText(const std::string& text) {
    // The API call fails on a length of zero, so empty text returns before it.
    if (text.empty())
        return std::wstring();
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string utf8Text(const std::wstring& text) {
    if (text.empty())
        return std::string();
    // With CP_UTF8 the last two arguments must be null, or the call fails.
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

std::wstring widePath(const std::string& path) {
    std::wstring wide = wideText(path);
    // A drive letter alone is not enough: "C:song" depends on that drive's current directory,
    // which a prefixed path is not resolved against, so it is returned as it came.
    bool absolute = wide.size() >= 3 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/');
    // MAX_PATH is 260 and counts the terminating null, so a path of 259 characters stays as it is
    // and one of 260 goes on to the prefix.
    if (!absolute || wide.size() < MAX_PATH || wide.starts_with(L"\\\\"))
        return wide;
    // The prefixed form takes backslashes only.
    for (wchar_t& character : wide)
        if (character == L'/')
            character = L'\\';
    return L"\\\\?\\" + wide;
}

std::error_code windowsError(DWORD error) {
    // An error_code keeps a pointer to its category, and categories compare by address, so this
    // one object has to outlive the codes returned.
    static const FileInUseCategory inUse;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return std::error_code(ENOENT, std::generic_category());
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return std::error_code(EACCES, std::generic_category());
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return std::error_code(static_cast<int>(error), inUse);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::error_code(EEXIST, std::generic_category());
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::error_code(ENOSPC, std::generic_category());
        case ERROR_DIRECTORY:
            return std::error_code(ENOTDIR, std::generic_category());
        case ERROR_FILENAME_EXCED_RANGE:
            return std::error_code(ENAMETOOLONG, std::generic_category());
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::error_code(ENOMEM, std::generic_category());
        default:
            return std::error_code(static_cast<int>(error), std::system_category());
    }
}
