// Code conversion between the program's Shift_JIS and the host's UTF-8.
//
// Shift_JIS (CP932) and UTF-8: the converters between the program's bytes and
// the host's names and terminal, opened at first use, and the double-byte-aware
// upper-casing the platform needs for DOS names.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/host.h"

bool hostUtf8Locale = false;

std::string hostUpper(std::string_view text) {
    std::string out(text);
    convertCaseInPlace(out.data(), out.size(), true);
    return out;
}

// The two converters, each opened at its first use and kept for the run: a
// run whose names and texts are all plain ASCII never loads one. An opening
// that fails is not tried again, so every text of the run is treated alike.
static iconv_t converter(bool toUtf8) {
    static iconv_t handles[2] = {iconv_t(-1), iconv_t(-1)};
    static bool tried[2] = {false, false};
    int which = toUtf8 ? 1 : 0;
    if (!tried[which]) {
        tried[which] = true;
        handles[which] = toUtf8 ? iconv_open("UTF-8", "CP932") : iconv_open("CP932", "UTF-8");
    }
    return handles[which];
}

// Converts all of `in`; false on any byte the converter rejects.
static bool convertAll(bool toUtf8, std::string_view in, std::string& out) {
    out.clear();
    iconv_t cd = converter(toUtf8);
    if (cd == iconv_t(-1)) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == std::size_t(-1) && errno != E2BIG) return false;
    }
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == std::size_t(-1)) return false;
    out.append(buf, static_cast<std::size_t>(dst - buf));
    return true;
}

// Both encodings give a plain ASCII text the same bytes, so it needs no
// converter: most host names and most output lines are plain ASCII, and a
// converter call costs far more than this test.
bool hostIsPlainAscii(std::string_view in) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t n = in.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word & 0x8080808080808080ull) != 0) return false;
    }
    for (; i < n; ++i) {
        if (p[i] >= 0x80) return false;
    }
    return true;
}

// Whether the UTF-8 text holds a tag character (U+E0000 to U+E007F, F3 A0 80
// 80 to F3 A0 81 BF): the host's converter drops these without a word, so
// such a text would seem to have a CP932 form that it lacks.
static bool hasTagCharacter(std::string_view in) {
    for (std::size_t i = in.find('\xF3'); i != std::string_view::npos; i = in.find('\xF3', i + 1)) {
        if (i + 2 < in.size() && in[i + 1] == '\xA0' && (in[i + 2] == '\x80' || in[i + 2] == '\x81')) return true;
    }
    return false;
}

bool hostUtf8ToCp932(std::string_view in, std::string& out) {
    if (hostIsPlainAscii(in)) {
        out.assign(in);
        return true;
    }
    if (hasTagCharacter(in)) {
        out.clear();
        return false;
    }
    return convertAll(false, in, out);
}

bool hostCp932ToUtf8(std::string_view in, std::string& out) {
    if (hostIsPlainAscii(in)) {
        out.assign(in);
        return true;
    }
    return convertAll(true, in, out);
}

// Length of the UTF-8 character starting at in[i], 0 when the bytes there are
// not a well-formed character.
static std::size_t utf8CharLength(std::string_view in, std::size_t i) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > in.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(in[i + k]) & 0xC0) != 0x80) return 0;
    }
    return n;
}

std::string hostUtf8ToCp932Lossy(std::string_view in, char replacement) {
    if (hostIsPlainAscii(in)) return std::string(in);
    // Character by character even when the whole text converts: the
    // converter drops some characters (tags) without a trace, and each of
    // those must become the replacement.
    std::string out;
    out.reserve(in.size());
    std::string piece;
    for (std::size_t i = 0; i < in.size();) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t n = utf8CharLength(in, i);
        if (n == 0) {
            out += replacement;
            ++i;
            continue;
        }
        if (convertAll(false, in.substr(i, n), piece) && !piece.empty()) {
            out += piece;
        } else {
            out += replacement;
        }
        i += n;
    }
    return out;
}

std::string hostCp932ToUtf8Lossy(std::string_view in, unsigned char* pendingLead) {
    if ((pendingLead == nullptr || *pendingLead == 0) && hostIsPlainAscii(in)) return std::string(in);
    std::string out;
    out.reserve(in.size() + in.size() / 2);
    std::string piece;
    char pair[2];
    std::size_t i = 0;
    if (pendingLead != nullptr && *pendingLead != 0 && !in.empty()) {
        pair[0] = static_cast<char>(*pendingLead);
        pair[1] = in[0];
        *pendingLead = 0;
        if (convertAll(true, std::string_view(pair, 2), piece)) {
            out += piece;
            i = 1;
        } else {
            // A bad pair, as below: so a text shows the same however it was
            // cut into pieces.
            out += '?';
            i = static_cast<unsigned char>(in[0]) >= 0x80 ? 1 : 0;
        }
    }
    while (i < in.size()) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (isLeadByte(b)) {
            if (i + 1 == in.size()) {
                if (pendingLead != nullptr) {
                    *pendingLead = b;
                } else {
                    out += '?';
                }
                ++i;
            } else if (convertAll(true, in.substr(i, 2), piece)) {
                out += piece;
                i += 2;
            } else {
                // A bad pair: the lead byte is shown as '?'; an ASCII byte after
                // it is shown for itself.
                unsigned char t = static_cast<unsigned char>(in[i + 1]);
                out += '?';
                i += t >= 0x80 ? 2 : 1;
            }
        } else {
            if (convertAll(true, in.substr(i, 1), piece) && !piece.empty()) {
                out += piece;
            } else {
                out += '?';
            }
            ++i;
        }
    }
    return out;
}

std::string hostTextToDos(std::string_view text, char replacement) {
    return hostUtf8Locale ? hostUtf8ToCp932Lossy(text, replacement) : std::string(text);
}
