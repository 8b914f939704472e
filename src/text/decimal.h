// Numbers as decimal text, as the listing and the passes' messages show them.
#pragma once

#include <cstdint>

#include "text/bounded_string.h"

// The decimal digits of n, with no leading blanks or zeros.
BoundedString<20> decimalText(std::uint64_t n);
