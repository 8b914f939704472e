// Fuzz target for the conversions between CP932 and UTF-8: any bytes, either
// way, strict and character by character. The lossy forms always give valid
// text of the other side and agree with the strict form where that succeeds;
// converting in two pieces, with the lead byte carried over, gives what
// converting at once gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harness.h"
#include "platform/host_text.h"

static void check(bool ok) {
    if (!ok) std::abort();
}

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
static bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size()) return false;
        std::uint32_t cp = n == 1   ? b
                           : n == 2 ? b & 0x1F
                           : n == 3 ? b & 0x0F
                                    : b & 0x07;
        for (std::size_t k = 1; k < n; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        i += n;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        harness::start();
        started = true;
    }
    if (size == 0) return 0;
    std::size_t split = data[0] % size;   // where the text is cut in two
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    split = std::min(split, text.size());
    std::string strict;

    // CP932 to UTF-8.
    std::string whole = hostCp932ToUtf8Lossy(text, nullptr);
    check(validUtf8(whole));
    if (hostCp932ToUtf8(text, strict)) check(strict == whole);
    unsigned char pending = 0;
    std::string pieces = hostCp932ToUtf8Lossy(text.substr(0, split), &pending);
    pieces += hostCp932ToUtf8Lossy(text.substr(split), &pending);
    if (pending != 0) pieces += '?';
    check(pieces == whole);

    // UTF-8 to CP932: what comes out is CP932 throughout.
    std::string sjis = hostUtf8ToCp932Lossy(text, '_');
    std::string back;
    check(hostCp932ToUtf8(sjis, back));
    if (hostUtf8ToCp932(text, strict)) check(strict == sjis);

    // Upper-casing keeps the length and changes only single-byte letters.
    std::string upper = hostUpper(text);
    check(upper.size() == text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (upper[i] != text[i]) check(text[i] >= 'a' && text[i] <= 'z' && upper[i] == text[i] - 32);
    }
    return 0;
}
