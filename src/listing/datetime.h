// Dates and times: the country's conventions, read once, and the date-time shown.
#pragma once

#include <cstdint>

#include "text/bounded_string.h"

// Written by readCountryInfo only. dateFormatCode: 0 month-day-year,
// 1 day-month-year, 2 year-month-day.
extern std::uint8_t dateFormatCode;
extern bool clock24;

// Reads the country block; error 8 for values outside the known ones.
void readCountryInfo();

// The date, a blank and the time of t as the listing shows them.
BoundedString<16> dateTimeText(std::uint32_t t);

// Writes dateTimeText(t) to standard output.
void printDateTime(std::uint32_t t);

// n (0 to 99) as two decimal digits, '0' in front below 10.
BoundedString<2> twoDigits(std::uint8_t n);
