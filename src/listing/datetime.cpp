// Placeholder until dates and times are built.
#include "listing/datetime.h"
std::uint8_t dateFormatCode = 0;
bool clock24 = false;
void readCountryInfo() {}
void printDateTime(std::uint32_t) {}
BoundedString<2> twoDigits(std::uint8_t) { return {}; }
