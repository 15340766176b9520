/*
 * Breaks a time down into UTC calendar fields and returns false when the conversion fails.
 */
#include "util/Time.h"

bool utcTime(std::time_t time, std::tm& utc) {
    return gmtime_s(&utc, &time) == 0;
}
