// UTF-8 and the UTF-16 of the Windows API, and the system's errors as the suite reports them.
#pragma once

#include <windows.h>

#include <string>
#include <system_error>

// A UTF-8 path as the wide API takes it, with either kind of slash; an absolute path past the old
// limit of 260 characters gets the \\?\ prefix that lifts it.
std::wstring widePath(const std::string& path);
std::wstring wideText(const std::string& text);
std::string utf8Text(const std::wstring& text);

// The error of a failed call as the POSIX build would report it (the same messages for the same
// faults: "No such file or directory", "Permission denied"), or the system's own when it has no
// such counterpart. A file that another program holds open says so.
std::error_code windowsError(DWORD error);
inline std::error_code lastWindowsError() {
    return windowsError(GetLastError());
}
