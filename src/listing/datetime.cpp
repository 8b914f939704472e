// Dates and times: the country's conventions, read once, and the date-time shown.
#include "listing/datetime.h"

#include "platform/dos.h"
#include "session/diagnostics.h"
#include "text/dbcs.h"

std::uint8_t dateFormatCode = 0;
bool clock24 = false;

// Takes the date order (byte 0) and the clock (byte 17) of the country block;
// any value the program does not know stops the run with error 8.
void readCountryInfo() {
    DosCountryInfo info = dosCountryInfo();
    std::uint8_t dateCode = info.bytes[0];
    if (dateCode > 2) endWithError(errInternal);
    dateFormatCode = dateCode;
    std::uint8_t timeFormat = info.bytes[17];
    if (timeFormat > 1) endWithError(errInternal);
    clock24 = timeFormat == 1;
}

// Two decimal digits, with a leading '0' below 10.
BoundedString<2> twoDigits(std::uint8_t n) {
    BoundedString<2> digits;
    digits.bytes[0] = char('0' + n / 10 % 10);
    digits.bytes[1] = char('0' + n % 10);
    digits.length = 2;
    return digits;
}

// "date time" of t: the date fields in the country's order joined by '-', a
// blank, then HH:MM or the 12-hour form with 'a' or 'p'. The fields are shown
// as they are packed, valid or not.
BoundedString<16> dateTimeText(std::uint32_t t) {
    std::uint8_t year = std::uint8_t((1980 + (t >> 25)) % 100);
    std::uint8_t month = std::uint8_t((t >> 21) & 0x0F);
    std::uint8_t day = std::uint8_t((t >> 16) & 0x1F);
    std::uint8_t hours = std::uint8_t((t >> 11) & 0x1F);
    std::uint8_t minutes = std::uint8_t((t >> 5) & 0x3F);

    std::uint8_t fields[3];
    switch (dateFormatCode) {
    // clang-format off
    case 1: fields[0] = day; fields[1] = month; fields[2] = year; break;
    case 2: fields[0] = year; fields[1] = month; fields[2] = day; break;
    default: fields[0] = month; fields[1] = day; fields[2] = year; break;
    // clang-format on
    }
    char suffix = 0;
    if (!clock24) {
        suffix = hours < 12 ? 'a' : 'p';
        hours = std::uint8_t(hours % 12);
        if (hours == 0) hours = 12;
    }
    // Laid out in place: this runs once for every listed entry.
    BoundedString<16> text;
    char* out = text.bytes;
    auto put = [&out](std::uint8_t n, char after) {
        BoundedString<2> digits = twoDigits(n);
        *out++ = digits.bytes[0];
        *out++ = digits.bytes[1];
        if (after != 0) *out++ = after;
    };
    put(fields[0], '-');
    put(fields[1], '-');
    put(fields[2], ' ');
    put(hours, ':');
    put(minutes, suffix);
    text.length = static_cast<std::uint8_t>(out - text.bytes);
    return text;
}

void printDateTime(std::uint32_t t) { dosWrite(view(dateTimeText(t))); }
