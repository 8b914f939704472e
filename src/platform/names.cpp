// DOS names of host entries: a host name that converts to Shift_JIS and is a
// valid 8.3 name once upper-cased keeps that form; every other name gets a
// short alias in the VFAT manner (basis, ~N, first three bytes of the last
// extension). The same directory always gives the same names.
#include <map>
#include <set>

#include "platform/host.h"

bool isDosNameChar(unsigned char c) {
    if (c >= 0x80) return true;
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
    case ' ': case '"': case '*': case '+': case ',': case '.': case '/': case ':': case ';':
    case '<': case '=': case '>': case '?': case '[': case '\\': case ']': case '|':
        return false;
    default:
        return true;
    }
}

static bool isTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

bool isValidDosName(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    std::size_t baseLength = 0, extLength = 0;
    bool dotSeen = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(name[i]);
        std::size_t width = 1;
        if (hostIsLead(b)) {
            if (i + 1 >= name.size() || !isTrailByte(static_cast<unsigned char>(name[i + 1]))) return false;
            width = 2;
            ++i;
        } else if (b == '.') {
            if (dotSeen) return false;
            dotSeen = true;
            continue;
        } else if (!isDosNameChar(b) || (b >= 'a' && b <= 'z')) {
            return false;
        }
        (dotSeen ? extLength : baseLength) += width;
    }
    return baseLength >= 1 && baseLength <= 8 && (dotSeen ? extLength >= 1 && extLength <= 3 : true);
}

// The characters of a Shift_JIS text, each one or two bytes.
static std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t n = hostIsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        chars.emplace_back(text.substr(i, n));
        i += n - 1;
    }
    return chars;
}

// Whole characters from `chars` while they fit in `room` bytes.
static std::string fitting(const std::vector<std::string>& chars, std::size_t room) {
    std::string out;
    for (const auto& c : chars) {
        if (out.size() + c.size() > room) break;
        out += c;
    }
    return out;
}

// A lone byte that may not stand in a DOS name becomes '_'.
static std::string legalChar(const std::string& c) {
    if (c.size() == 2) return hostIsLead(static_cast<unsigned char>(c[0])) ? c : "_";
    unsigned char b = static_cast<unsigned char>(c[0]);
    return isDosNameChar(b) && !hostIsLead(b) ? c : "_";
}

// The first free alias for a host name: blanks and leading dots dropped, the
// basis (dots dropped) cut to 6 bytes, then ~N, then up to 3 bytes of the
// last extension. `nextNumber` remembers the last N per basis so a directory
// of many similar names costs no quadratic probing.
static std::string makeAlias(const std::string& hostName, const std::set<std::string>& taken,
                             std::map<std::string, int>& nextNumber) {
    std::vector<std::string> chars;
    for (const auto& c : characters(hostUpper(utf8ToCp932Lossy(hostName, '_')))) {
        if (c == " ") continue;
        if (c == "." && chars.empty()) continue;
        chars.push_back(c);
    }
    std::size_t lastDot = chars.size();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == ".") lastDot = i;
    }
    std::vector<std::string> basis, extension;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == ".") continue;
        (i < lastDot ? basis : extension).push_back(legalChar(chars[i]));
    }
    if (basis.empty()) basis.push_back("_");
    std::string ext = fitting(extension, 3);
    std::string key = fitting(basis, 6) + "." + ext;
    for (int n = nextNumber[key] + 1;; ++n) {
        std::string suffix = "~" + std::to_string(n);
        std::string candidate = fitting(basis, std::min<std::size_t>(6, 8 - suffix.size())) + suffix;
        if (!ext.empty()) candidate += "." + ext;
        if (taken.count(candidate) == 0) {
            nextNumber[key] = n;
            return candidate;
        }
    }
}

std::vector<std::string> assignDosNames(const std::vector<std::string>& sortedHostNames) {
    std::vector<std::string> dosNames(sortedHostNames.size());
    std::set<std::string> taken;
    std::string converted;
    // Plain forms first, so that no alias can take a name that a host entry
    // has by right; of names equal but for case the first keeps it.
    for (std::size_t i = 0; i < sortedHostNames.size(); ++i) {
        if (!utf8ToCp932(sortedHostNames[i], converted)) continue;
        std::string upper = hostUpper(converted);
        if (isValidDosName(upper) && taken.insert(upper).second) dosNames[i] = upper;
    }
    std::map<std::string, int> nextNumber;
    for (std::size_t i = 0; i < sortedHostNames.size(); ++i) {
        if (!dosNames[i].empty()) continue;
        dosNames[i] = makeAlias(sortedHostNames[i], taken, nextNumber);
        taken.insert(dosNames[i]);
    }
    return dosNames;
}
