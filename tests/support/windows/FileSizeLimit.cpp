// Windows has no file-size limit: the limit is never active.
#include "support/FileSizeLimit.h"

bool fileSizeLimitsExist() {
    return false;
}

FileSizeLimit::FileSizeLimit(uint64_t, Signal) {}

FileSizeLimit::~FileSizeLimit() {}
