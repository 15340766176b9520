/*
 * Keeps an existing file open with no sharing, so other opens of it fail until the destructor
 * closes the handle.
 */
#include "support/FileHold.h"

#include <windows.h>

#include "util/windows/WindowsText.h"

ExclusiveFileHold::ExclusiveFileHold(const std::string& path) {
    HANDLE file = CreateFileW(widePath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, which the destructor's test
    // would let through.
    if (file != INVALID_HANDLE_VALUE)
        handle_ = file;
}

ExclusiveFileHold::~ExclusiveFileHold() {
    if (handle_ != nullptr)
        CloseHandle(handle_);
}
