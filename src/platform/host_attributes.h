// The attribute byte of a host entry and the search's attribute filter. Private to the platform.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

// The attribute byte of a host entry: `followed` is the stat after following
// links (nullptr when that failed: a dangling link).
std::uint8_t hostAttributesOf(std::string_view hostName, const struct stat* followed);

// Whether an entry with these attributes is returned for the search mask.
bool hostAttributeSelected(std::uint8_t attr, std::uint8_t mask);
