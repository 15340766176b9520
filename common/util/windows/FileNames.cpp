// Windows file names: compared as the file system does, without regard to case.
#include "util/FileNames.h"
#include "util/windows/WindowsText.h"

bool windowsFileNames() {
    return true;
}

std::string fileNameKey(const std::string& name) {
    std::wstring wide = wideText(name);
    if (!wide.empty())
        CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return utf8Text(wide);
}
