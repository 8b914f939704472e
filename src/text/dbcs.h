// Shift_JIS-aware text operations, which never split a double-byte character:
// the lead-byte test, a character search that never matches a trail byte, case
// conversion that leaves double-byte characters alone, and small operations on
// positions, tails and drive letters. None of them allocates or fails.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/bounded_string.h"

// True for a byte in 0x81..0x9F or 0xE0..0xFC: the first byte of a
// double-byte character. The one definition of the rule, for the platform
// layer as well.
constexpr bool isLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Position (from 1) of the first single-byte occurrence of c, 0 if none.
int findCharDbcs(char c, std::string_view text);

// The text with a..z (toUpper) or A..Z (otherwise) converted, double-byte
// characters untouched; same length as the input (at most 255 bytes).
Text convertCase(std::string_view text, bool toUpper);

// The same conversion in place, for a text of any length.
void convertCaseInPlace(char* bytes, std::size_t length, bool toUpper);

char toUpperAscii(char c);
char toLowerAscii(char c);

// DOS drive number of an upper-case letter: A is 1. No check.
std::uint8_t driveNumber(char letter);

// The bytes from position p (from 1) to the end (the first 255 of them).
Text tailFrom(std::string_view text, int p);

// The last byte, 0 for the empty text.
char lastChar(std::string_view text);

// The part of text after the last single-byte occurrence of c (a trail byte
// equal to c is none); the whole text if there is none. Any length.
std::string_view afterLastChar(char c, std::string_view text);

// The text cut to at most `limit` bytes before a double-byte character that
// would not fit whole (so one byte short of the limit then); a text of at
// most `limit` bytes comes back as it is. Any length.
std::string_view cutAtChar(std::string_view text, std::size_t limit);

// Whether the text's last character is the single-byte c (a trail byte
// equal to c is none).
bool endsWithChar(char c, std::string_view text);

// Removes everything through the last single-byte occurrence of c.
template <typename AnyText>
void stripThrough(char c, AnyText& text) {
    assign(text, afterLastChar(c, view(text)));
}

// Whether a byte is a control byte: 0x00 to 0x1F (CR, LF and Ctrl-Z among
// them) or 0x7F. None of them is ever the second byte of a double-byte
// character.
inline bool isControlByte(unsigned char b) {
    return b < 0x20 || b == 0x7F;
}

// Replaces every control byte of the text by '?', so that a typed remark or a
// name taken from an archive can never end a data-file line or its text, nor
// carry a terminal sequence into it.
template <std::size_t N>
void replaceControlBytes(BoundedString<N>& text) {
    for (std::size_t i = 0; i < text.length; ++i) {
        if (isControlByte(static_cast<unsigned char>(text.bytes[i]))) text.bytes[i] = '?';
    }
}
