// Packed DOS dates and times of host times, in local time.
#include <cstdint>
#include <ctime>

#include "platform/dos.h"
#include "platform/host_time.h"

std::uint32_t hostPackDosTime(std::time_t t) {
    const std::uint32_t first = 0x00210000;   // 1 January 1980, 00:00:00
    const std::uint32_t last = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    std::tm tm{};
    // A moment too far off for the calendar lies on the side its sign says.
    if (localtime_r(&t, &tm) == nullptr) return t < 0 ? first : last;
    int year = tm.tm_year + 1900;
    if (year < 1980) return first;
    if (year > 2107) return last;
    return (std::uint32_t(year - 1980) << 25) | (std::uint32_t(tm.tm_mon + 1) << 21) |
           (std::uint32_t(tm.tm_mday) << 16) | (std::uint32_t(tm.tm_hour) << 11) |
           (std::uint32_t(tm.tm_min) << 5) | std::uint32_t(tm.tm_sec / 2);
}

std::uint32_t dosPackedLocalTime(std::int64_t unixSeconds) {
    return hostPackDosTime(static_cast<std::time_t>(unixSeconds));
}
