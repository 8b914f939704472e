// DOS date and time words, and the packed date-time made of them (date word
// in the upper half), built from their fields for readable expectations.
#pragma once

#include <cstdint>

namespace dos_time {

inline std::uint16_t dosDate(int year, int month, int day) {
    return std::uint16_t((year - 1980) << 9 | month << 5 | day);
}
inline std::uint16_t dosTime(int hour, int minute, int second = 0) {
    return std::uint16_t(hour << 11 | minute << 5 | second / 2);
}
inline std::uint32_t packed(std::uint16_t date, std::uint16_t time) {
    return std::uint32_t(date) << 16 | time;
}

}  // namespace dos_time
