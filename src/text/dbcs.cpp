// Shift_JIS-aware text operations: a lead byte and the byte after it form one
// character, and only the ASCII letters have case.
#include "text/dbcs.h"

#include <cstring>

// The plain byte search first: when c is absent (the common case) no walk is
// needed. The walk skips every trail byte unexamined, also after a lone lead
// byte at the very end.
int findCharDbcs(char c, std::string_view text) {
    if (text.empty() || std::memchr(text.data(), c, text.size()) == nullptr) return 0;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (isLeadByte(b)) {
            i += 2;
        } else if (text[i] == c) {
            return static_cast<int>(i + 1);
        } else {
            i += 1;
        }
    }
    return 0;
}

void convertCaseInPlace(char* bytes, std::size_t length, bool toUpper) {
    bool skipNext = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (skipNext) {
            skipNext = false;
        } else if (isLeadByte(static_cast<unsigned char>(bytes[i]))) {
            skipNext = true;
        } else {
            bytes[i] = toUpper ? toUpperAscii(bytes[i]) : toLowerAscii(bytes[i]);
        }
    }
}

Text convertCase(std::string_view text, bool toUpper) {
    Text result = bounded<255>(text);
    convertCaseInPlace(result.bytes, result.length, toUpper);
    return result;
}

char toUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

char toLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

std::uint8_t driveNumber(char letter) {
    return static_cast<std::uint8_t>(static_cast<unsigned char>(letter) - 64);
}

std::string_view afterLastChar(char c, std::string_view text) {
    for (int p = findCharDbcs(c, text); p > 0; p = findCharDbcs(c, text)) text.remove_prefix(static_cast<std::size_t>(p));
    return text;
}

std::string_view cutAtChar(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t i = 0;
    while (i < limit) {
        std::size_t width = isLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + width > limit) break;
        i += width;
    }
    return text.substr(0, i);
}

bool endsWithChar(char c, std::string_view text) {
    return !text.empty() && afterLastChar(c, text).empty();
}

Text tailFrom(std::string_view text, int p) {
    Text tail;
    if (p < 1) p = 1;
    if (static_cast<std::size_t>(p) <= text.size()) assign(tail, text.substr(static_cast<std::size_t>(p - 1)));
    return tail;
}

char lastChar(std::string_view text) {
    return text.empty() ? '\0' : text.back();
}
