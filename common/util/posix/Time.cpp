/*
 * Converts a time to UTC fields through the reentrant gmtime_r.
 */
#include "util/Time.h"

bool utcTime(std::time_t time, std::tm& utc) {
    return gmtime_r(&time, &utc) != nullptr;
}
