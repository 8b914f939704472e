// Matching remarks for noxel-find: fixed strings and POSIX extended regular expressions, case folded on request.
#include "companion/remark_match.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/dbcs.h"

void foldLetterCase(std::string& text, bool utf8) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'a' && c <= 'z') {
            text[i] = static_cast<char>(c - 'a' + 'A');
        } else if (utf8) {
            // U+FF41..U+FF5A is EF BD 81..9A; U+FF21..U+FF3A is EF BC A1..BA.
            if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBD) {
                unsigned char t = static_cast<unsigned char>(text[i + 2]);
                if (t >= 0x81 && t <= 0x9A) {
                    text[i + 1] = static_cast<char>(0xBC);
                    text[i + 2] = static_cast<char>(t + 0x20);
                }
                i += 2;
            }
        } else if (isLeadByte(c) && i + 1 < text.size()) {
            unsigned char t = static_cast<unsigned char>(text[i + 1]);
            if (c == 0x82 && t >= 0x81 && t <= 0x9A) text[i + 1] = static_cast<char>(t - 0x21);
            ++i;
        }
    }
}

namespace {

// Whether a byte means something to the expression compiler where it stands
// as the second byte of a Shift_JIS character.
bool isSyntaxTrailByte(unsigned char c) {
    return c == '[' || c == '\\' || c == ']' || c == '^' || c == '{' || c == '|' || c == '}';
}

// An expression as the compiler is to see it: with `fold`, its letters
// folded as foldLetterCase folds them, except what follows a backslash and
// the names of classes ("[:lower:]"), which are syntax; in Shift_JIS the
// second byte of a character is never taken for syntax (it is escaped).
std::string expressionToCompile(const std::string& pattern, bool utf8, bool fold) {
    // The bytes of the character at i: a Shift_JIS pair, or a UTF-8 sequence
    // by its first byte.
    auto widthAt = [&](std::size_t i) -> std::size_t {
        unsigned char b = static_cast<unsigned char>(pattern[i]);
        std::size_t width = !utf8       ? (isLeadByte(b) ? 2 : 1)
                            : b >= 0xF0 ? 4
                            : b >= 0xE0 ? 3
                            : b >= 0xC0 ? 2
                                        : 1;
        return std::min(width, pattern.size() - i);
    };
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (c == '\\' && i + 1 < pattern.size()) {
            std::size_t width = 1 + widthAt(i + 1);
            out += pattern.substr(i, width);
            i += width;
        } else if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
            std::size_t end = pattern.find(":]", i + 2);
            std::size_t stop = end == std::string::npos ? pattern.size() : end + 2;
            out += pattern.substr(i, stop - i);
            i = stop;
        } else {
            std::size_t width = widthAt(i);
            std::string piece = pattern.substr(i, width);
            if (fold) foldLetterCase(piece, utf8);
            if (width == 2 && isSyntaxTrailByte(static_cast<unsigned char>(piece[1]))) piece.insert(1, 1, '\\');
            out += piece;
            i += width;
        }
    }
    return out;
}

// Whether `at` is where a Shift_JIS character of `text` begins.
bool startsCharacter(std::string_view text, std::size_t at) {
    std::size_t i = 0;
    while (i < at) i += isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    return i == at;
}

}  // namespace

bool preparePattern(RemarkPattern& pattern, std::string& problem) {
    if (!pattern.extended) {
        if (pattern.ignoreCase) foldLetterCase(pattern.text, pattern.utf8);
        return true;
    }
    pattern.text = expressionToCompile(pattern.text, pattern.utf8, pattern.ignoreCase);
    int rc = regcomp(&pattern.regex, pattern.text.c_str(), REG_EXTENDED);
    if (rc != 0) {
        char message[256];
        regerror(rc, &pattern.regex, message, sizeof message);
        problem = message;
        return false;
    }
    pattern.compiled = true;
    return true;
}

bool remarkMatches(const RemarkPattern& pattern, std::string_view remark) {
    std::string folded;
    if (pattern.ignoreCase) {
        folded.assign(remark);
        foldLetterCase(folded, pattern.utf8);
        remark = folded;
    }
    if (!pattern.extended) {
        std::string_view wanted = pattern.text;
        for (std::size_t from = 0; from + wanted.size() <= remark.size(); ++from) {
            const void* hit = memmem(remark.data() + from, remark.size() - from, wanted.data(), wanted.size());
            if (hit == nullptr) return false;
            std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - remark.data());
            if (pattern.utf8 || startsCharacter(remark, at)) return true;
            from = at;
        }
        return wanted.empty();
    }
    // The text is given with its length, so a NUL byte in a remark is a byte
    // like any other.
    for (std::size_t from = 0; from <= remark.size();) {
        regmatch_t match[1];
        match[0].rm_so = static_cast<regoff_t>(from);
        match[0].rm_eo = static_cast<regoff_t>(remark.size());
        int flags = REG_STARTEND | (from > 0 ? REG_NOTBOL : 0);
        if (regexec(&pattern.regex, remark.data(), 1, match, flags) != 0) return false;
        std::size_t at = static_cast<std::size_t>(match[0].rm_so);
        if (pattern.utf8 || startsCharacter(remark, at)) return true;
        from = at + 1;
    }
    return false;
}

void releasePattern(RemarkPattern& pattern) {
    if (pattern.compiled) regfree(&pattern.regex);
    pattern.compiled = false;
}
