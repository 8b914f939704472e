// Directory search: DOS names matched against a DOS wildcard mask in the 8 + 3
// columns of a directory entry, attributes and packed times from host facts,
// the attribute filter and the volume label. A search reads and stats its
// directory once and then hands out the results in DOS-name order.
#include <algorithm>

#include "platform/host.h"

void layoutName(std::string_view name, bool isMask, char columns[11]) {
    std::fill(columns, columns + 11, ' ');
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), columns);
        return;
    }
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (hostIsLead(static_cast<unsigned char>(name[i]))) {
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

bool dosNameMatches(std::string_view mask, std::string_view name) {
    char m[11], n[11];
    layoutName(hostUpper(mask), true, m);
    layoutName(name, false, n);
    for (int i = 0; i < 11; ++i) {
        if (m[i] != '?' && m[i] != n[i]) return false;
    }
    return true;
}

// The characters of a Shift_JIS text, each one or two bytes.
static std::vector<std::string_view> charactersOf(std::string_view text) {
    std::vector<std::string_view> chars;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = hostIsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

bool longNameMatches(std::string_view mask, std::string_view name) {
    std::vector<std::string_view> m = charactersOf(mask), n = charactersOf(name);
    // The usual matching with one backtrack point: the last '*' seen.
    std::size_t i = 0, j = 0, star = m.size(), resume = 0;
    while (j < n.size()) {
        if (i < m.size() && m[i] == "*") {
            star = i++;
            resume = j;
        } else if (i < m.size() && (m[i] == "?" || m[i] == n[j])) {
            ++i;
            ++j;
        } else if (star != m.size()) {
            i = star + 1;
            j = ++resume;
        } else {
            return false;
        }
    }
    while (i < m.size() && m[i] == "*") ++i;
    return i == m.size();
}

bool hostNameMatches(std::string_view hostMask, std::string_view hostName) {
    if (hostMask.empty() || hostName == "." || hostName == "..") return false;
    // A character without a Shift_JIS form is '_', as in a typed pattern.
    return longNameMatches(hostMask, hostUpper(utf8ToCp932Lossy(hostName, '_'))) ||
           longNameMatches(hostMask, hostUpper(hostName));
}

std::uint8_t attributesOf(std::string_view hostName, const struct stat* followed) {
    std::uint8_t attr = 0;
    if (followed == nullptr) {
        attr = 0x04;
    } else if (S_ISDIR(followed->st_mode)) {
        attr = 0x10;
    } else if (S_ISREG(followed->st_mode)) {
        attr = 0x20;
    } else {
        attr = 0x04;
    }
    if (followed != nullptr && (followed->st_mode & S_IWUSR) == 0) attr |= 0x01;
    if (!hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..") attr |= 0x02;
    return attr;
}

bool attributeSelected(std::uint8_t attr, std::uint8_t mask) {
    return (attr & 0x16 & ~mask) == 0;
}

std::uint32_t packDosTime(std::time_t t) {
    const std::uint32_t first = 0x00210000;   // 1 January 1980, 00:00:00
    const std::uint32_t last = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    std::tm tm{};
    // A moment too far off for the calendar lies on the side its sign says.
    if (localtime_r(&t, &tm) == nullptr) return t < 0 ? first : last;
    int year = tm.tm_year + 1900;
    if (year < 1980) return first;
    if (year > 2107) return last;
    return (std::uint32_t(year - 1980) << 25) | (std::uint32_t(tm.tm_mon + 1) << 21) |
           (std::uint32_t(tm.tm_mday) << 16) | (std::uint32_t(tm.tm_hour) << 11) |
           (std::uint32_t(tm.tm_min) << 5) | std::uint32_t(tm.tm_sec / 2);
}

std::uint32_t dosPackedLocalTime(std::int64_t unixSeconds) {
    return packDosTime(static_cast<std::time_t>(unixSeconds));
}

std::string labelAsName(std::string_view label) {
    std::string upper = hostUpper(label);
    std::string cut;
    for (std::size_t i = 0; i < upper.size();) {
        std::size_t n = hostIsLead(static_cast<unsigned char>(upper[i])) && i + 1 < upper.size() ? 2 : 1;
        if (cut.size() + n > 11) break;
        cut += upper.substr(i, n);
        i += n;
    }
    if (cut.size() > 8) cut.insert(8, 1, '.');
    return cut;
}

// The current search: its results, found at dosFindFirst, and the next one.
static std::vector<DosSearchResult> searchResults;
static std::size_t searchNext = 0;

// A result for an entry of the directory open as `dirFd`, from the stat that
// follows links (or the entry's own when that fails: a dangling link), with
// the entry's own identity.
static DosSearchResult resultFor(std::string_view dosName, const std::string& hostName, int dirFd,
                                 const DosFileId& dirId) {
    DosSearchResult r;
    assign(r.name, dosName);
    struct stat st;
    DosFileId own, target;
    bool present = identityAt(dirFd, hostName.c_str(), false, own, &st);
    bool followed = present && (!S_ISLNK(st.st_mode) || identityAt(dirFd, hostName.c_str(), true, target, &st));
    if (!present) st = {};
    r.attr = attributesOf(hostName, followed ? &st : nullptr);
    r.size = followed && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    r.time = packDosTime(st.st_mtime);
    r.host.directory = dirId;
    r.host.file = own;
    r.host.hostName = hostName;
    return r;
}

int dosFindFirst(std::string_view pattern, std::uint8_t mask, DosSearchResult& result, std::string_view hostMask) {
    searchResults.clear();
    searchNext = 0;
    ResolvedPath where;
    if (resolveDosPath(pattern, where) != dosOk) return dosErrPathNotFound;
    std::string wildcard = where.lastComponent;
    if (wildcard.empty()) return dosNoFile;
    if (mask == 0x08) {
        const std::string& label = hostDrives[where.drive].label;
        if (label.empty()) return dosNoMoreFiles;
        std::string name = labelAsName(label);
        if (!dosNameMatches(wildcard, name)) return dosNoMoreFiles;
        DosSearchResult r;
        assign(r.name, name);
        r.attr = 0x08;
        searchResults.push_back(r);
    } else {
        // Every fact of a result comes from the directory opened here, which
        // stays open for what is later done to the entries found.
        DosFileId dirId;
        int dirFd = searchedDirectory(where.hostDir, dirId);
        if (dirFd < 0) return dosErrPathNotFound;
        const std::vector<HostEntry>* listing = listDirectory(where.hostDir);
        if (listing == nullptr) return dosErrPathNotFound;
        std::vector<HostEntry> entries = *listing;
        auto consider = [&](const std::string& dosName, const std::string& hostName) {
            if (!dosNameMatches(wildcard, dosName) && !hostNameMatches(hostMask, hostName)) return;
            DosSearchResult r = resultFor(dosName, hostName, dirFd, dirId);
            if (attributeSelected(r.attr, mask)) searchResults.push_back(r);
        };
        if (!where.dirComponents.empty()) {   // a subdirectory shows . and .. first
            consider(".", ".");
            consider("..", "..");
        }
        std::sort(entries.begin(), entries.end(),
                  [](const HostEntry& a, const HostEntry& b) { return a.dosName < b.dosName; });
        for (const auto& e : entries) consider(e.dosName, e.hostName);
    }
    if (searchResults.empty()) return dosNoFile;
    return dosFindNext(result);
}

int dosFindNext(DosSearchResult& result) {
    if (searchNext >= searchResults.size()) return dosNoMoreFiles;
    result = searchResults[searchNext++];
    return dosOk;
}
