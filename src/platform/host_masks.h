// DOS wildcard masks: names laid out in the 8 + 3 columns of a directory
// entry, and the matching of DOS names and host names against masks. Private to the platform.
#pragma once

#include <string_view>

// A name or mask laid out in the 8 + 3 columns of a directory entry; for a
// mask '*' fills the rest of its field with '?'. "." and ".." keep their dots.
void hostLayoutName(std::string_view name, bool isMask, char columns[11]);

// Whether a name laid out in columns matches a mask laid out in columns.
bool hostColumnsMatch(const char mask[11], const char name[11]);

// Whether a DOS name matches a DOS wildcard mask.
bool hostDosNameMatches(std::string_view mask, std::string_view name);

// Whether an upper-case Shift_JIS name matches a mask in the long-name manner:
// '*' any run of characters, '?' any one character, dots like other
// characters; a double-byte character is one character.
bool hostLongNameMatches(std::string_view mask, std::string_view name);

// Whether a host name matches a host mask: upper-cased in its Shift_JIS form
// ('_' for a character without one) or as its bytes are. "." and ".." never
// do.
bool hostNameMatches(std::string_view hostMask, std::string_view hostName);
