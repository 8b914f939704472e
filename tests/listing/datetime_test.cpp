// Rendering of packed DOS date-times in the three date orders and on both
// clocks, and the two-digit helper.
#include "listing/datetime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/capture.h"

namespace {

// The fields are shifted and ORed without masks, so each must fit its width: 7 bits of years since
// 1980 (up to 2107), 4 of month, 5 of day, 5 of hours, 6 of minutes. Month 13, hour 25 and minute
// 61 still fit; a larger value would spill into the field above. 1993-07-09 14:05 gives
// 0x1AE970A0.
std::uint32_t pack(int year, int month, int day, int hours, int minutes, int seconds = 0) {
    // Five bits hold the seconds in steps of two, so 58 is stored as 29 and an odd second is lost.
    return std::uint32_t(year - 1980) << 25 | std::uint32_t(month) << 21 | std::uint32_t(day) << 16 |
           std::uint32_t(hours) << 11 | std::uint32_t(minutes) << 5 | std::uint32_t(seconds / 2);
}

// Both settings are globals, set inside the captured body so that no case leaks into the next.
// Only the text is returned: a child that dies shows up as a mismatch in the output, not as a
// status.
std::string rendered(std::uint8_t code, bool hours24, std::uint32_t t) {
    return capture::run([&] {
        dateFormatCode = code;
        clock24 = hours24;
        printDateTime(t);
    }).out;
}

struct DateTimeCase {
    // 0 gives month-day-year, 1 day-month-year, 2 year-month-day.
    std::uint8_t code;
    bool hours24;
    std::uint32_t packed;
    const char* expected;
};

// On the 12-hour clock hours 0 and 12 both show as 12, with a and p; from 12 up it is p, so hour
// 25 reads 01p.
TEST(PrintDateTime, OrdersClocksAndHourBoundaries) {
    const std::uint32_t july = pack(1993, 7, 9, 14, 5);
    const DateTimeCase cases[] = {
        {0, false, july, "07-09-93 02:05p"},
        {0, true, july, "07-09-93 14:05"},
        {1, true, july, "09-07-93 14:05"},
        {1, false, july, "09-07-93 02:05p"},
        {2, true, july, "93-07-09 14:05"},
        {2, false, july, "93-07-09 02:05p"},
        {0, false, pack(1993, 7, 9, 0, 30), "07-09-93 12:30a"},
        {0, true, pack(1993, 7, 9, 0, 30), "07-09-93 00:30"},
        {0, false, pack(1993, 7, 9, 11, 59), "07-09-93 11:59a"},
        {0, false, pack(1993, 7, 9, 12, 0), "07-09-93 12:00p"},
        {0, true, pack(1993, 7, 9, 12, 0), "07-09-93 12:00"},
        {0, false, pack(1993, 7, 9, 23, 59), "07-09-93 11:59p"},
        {0, true, pack(1993, 7, 9, 23, 59), "07-09-93 23:59"},
        {0, true, pack(2000, 1, 2, 3, 4), "01-02-00 03:04"},
        {2, true, pack(2003, 12, 31, 23, 0), "03-12-31 23:00"},
        {1, true, pack(2107, 12, 31, 23, 59, 58), "31-12-07 23:59"},
        {0, false, 0, "00-00-80 12:00a"},
        {0, true, 0, "00-00-80 00:00"},
        // Seconds are never shown.
        {0, true, pack(1993, 7, 9, 14, 5, 58), "07-09-93 14:05"},
        // Packed fields are not validated: month 13, day 0, hours 25, minutes 61.
        {0, true, pack(1993, 13, 0, 25, 61), "13-00-93 25:61"},
        {0, false, pack(1993, 13, 0, 25, 61), "13-00-93 01:61p"},
        {0, false, pack(1993, 0, 31, 24, 0), "00-31-93 12:00p"},
    };
    for (const auto& c : cases) {
        // The code is a byte, which a stream would print as a character without the cast.
        EXPECT_EQ(rendered(c.code, c.hours24, c.packed), c.expected)
            << "code " << int(c.code) << (c.hours24 ? " 24h " : " 12h ") << std::hex << c.packed;
    }
}

TEST(TwoDigits, PadsBelowTen) {
    const struct {
        std::uint8_t n;
        const char* expected;
    } cases[] = {{0, "00"}, {7, "07"}, {10, "10"}, {59, "59"}, {99, "99"}};
    for (const auto& c : cases) EXPECT_EQ(std::string(view(twoDigits(c.n))), c.expected) << int(c.n);
}

}  // namespace
