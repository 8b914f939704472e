// Packed DOS dates and times of host times. Private to the platform.
#pragma once

#include <cstdint>
#include <ctime>

// The packed DOS date and time of a host time, in local time, kept within
// 1980-01-01 00:00:00 and the last moment of 2107.
std::uint32_t hostPackDosTime(std::time_t t);
