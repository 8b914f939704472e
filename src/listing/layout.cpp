// Placeholder until the listing is built.
#include "listing/layout.h"
void printListing() {}
BoundedString<2> markerColumn(std::uint8_t) { return {}; }
int classifyRemark(std::string_view) { return 0; }
void printRemarkColumn(std::string_view) {}
bool hasAllAttrBits(std::uint8_t attr, std::uint8_t mask) { return (attr & mask) == mask; }
bool hasNoHighAttrBits(std::uint8_t attr) { return (attr & 0xE0) == 0; }
