// POSIX file names: any bytes but "/" and NUL, compared byte for byte.
#include "util/FileNames.h"

bool windowsFileNames() {
    return false;
}

std::string fileNameKey(const std::string& name) {
    return name;
}
