// The listing: the volume header and one line per entry with its remark.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/bounded_string.h"

void printListing();

// The three kinds of remark buffer the listing tells apart.
enum RemarkClass : int {
    remarkIsEmpty = 0,        // no remark: the data file does not list the entry
    remarkIsRegistered = 1,   // listed with an empty remark (registeredSentinel)
    remarkHasText = 2,        // a remark text
};

// The class of a remark (its first 80 bytes).
RemarkClass classifyRemark(std::string_view remark);

// Writes the line laid out so far in `line`, then the rendering of the
// remark's class, and ends the line (one write for the whole line).
void printRemarkColumn(Text& line, std::string_view remark);

// The free-space trailer line: the count in 6 columns, " File(s) ", the free
// bytes in 10 (wider numbers take the room they need), " bytes free".
void printTrailerLine(std::uint64_t count, std::int64_t freeBytes);
