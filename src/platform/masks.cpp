// DOS wildcard masks: names laid out in the 8 + 3 columns of a directory
// entry and matched there, and host names matched in the long-name manner.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/host_masks.h"
#include "platform/host_text.h"
#include "text/dbcs.h"

void hostLayoutName(std::string_view name, bool isMask, char columns[11]) {
    std::fill(columns, columns + 11, ' ');
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), columns);
        return;
    }
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (isLeadByte(static_cast<unsigned char>(name[i]))) {
            ++i;
        } else if (name[i] == '.') {
            dot = i;
            break;
        }
    }
    auto field = [isMask](std::string_view part, char* out, std::size_t width) {
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (isMask && part[i] == '*') {
                std::fill(out + i, out + width, '?');
                return;
            }
            out[i] = part[i];
        }
    };
    field(name.substr(0, dot), columns, 8);
    if (dot != std::string_view::npos) field(name.substr(dot + 1), columns + 8, 3);
}

bool hostColumnsMatch(const char mask[11], const char name[11]) {
    for (int i = 0; i < 11; ++i) {
        if (mask[i] != '?' && mask[i] != name[i]) return false;
    }
    return true;
}

bool hostDosNameMatches(std::string_view mask, std::string_view name) {
    char m[11], n[11];
    hostLayoutName(hostUpper(mask), true, m);
    hostLayoutName(name, false, n);
    return hostColumnsMatch(m, n);
}

// Bytes of the Shift_JIS character at text[i]: two for a lead byte with a
// byte after it, else one.
static std::size_t charWidthAt(std::string_view text, std::size_t i) {
    return isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// Whether the mask's character at i is the single byte c.
static bool maskCharIs(std::string_view mask, std::size_t i, char c) {
    return i < mask.size() && mask[i] == c && charWidthAt(mask, i) == 1;
}

bool hostLongNameMatches(std::string_view mask, std::string_view name) {
    // The usual matching with one backtrack point: the last '*' seen. The
    // positions are byte offsets, always at the start of a character.
    const std::size_t none = std::string_view::npos;
    std::size_t i = 0, j = 0, star = none, resume = 0;
    while (j < name.size()) {
        std::size_t nw = charWidthAt(name, j);
        if (maskCharIs(mask, i, '*')) {
            star = i++;
            resume = j;
        } else if (i < mask.size() &&
                   (maskCharIs(mask, i, '?') || mask.substr(i, charWidthAt(mask, i)) == name.substr(j, nw))) {
            i += charWidthAt(mask, i);
            j += nw;
        } else if (star != none) {
            i = star + 1;
            resume += charWidthAt(name, resume);
            j = resume;
        } else {
            return false;
        }
    }
    while (maskCharIs(mask, i, '*')) ++i;
    return i == mask.size();
}

bool hostNameMatches(std::string_view hostMask, std::string_view hostName) {
    if (hostMask.empty() || hostName == "." || hostName == "..") return false;
    // A mask that starts with a plain character rejects a name that starts
    // with another ASCII character in either form (an ASCII byte is its own
    // Shift_JIS form); most entries a narrow mask does not select end here.
    unsigned char first = static_cast<unsigned char>(hostMask[0]);
    unsigned char own = hostName.empty() ? 0 : static_cast<unsigned char>(hostName[0]);
    if (!hostName.empty() && first != '*' && first != '?' && first < 0x80 && own < 0x80) {
        own = static_cast<unsigned char>(toUpperAscii(static_cast<char>(own)));
        if (own != first) return false;
    }
    static std::string upper;   // kept for its room: this runs for every entry of a directory
    upper.assign(hostName);
    convertCaseInPlace(upper.data(), upper.size(), true);
    if (hostLongNameMatches(hostMask, upper)) return true;
    // A character without a Shift_JIS form is '_', as in a typed pattern. A
    // plain ASCII name is its own Shift_JIS form, tried already.
    for (char c : hostName) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return hostLongNameMatches(hostMask, hostUpper(hostUtf8ToCp932Lossy(hostName, '_')));
        }
    }
    return false;
}
