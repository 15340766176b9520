// Calendar time from the system's clock functions.
#pragma once

#include <ctime>

// The broken-down UTC time of a time stamp, thread-safe; false when the system cannot give one.
bool utcTime(std::time_t time, std::tm& utc);
