// Directory search: DOS names matched against a DOS wildcard mask in the 8 + 3
// columns of a directory entry, attributes and packed times from host facts,
// the attribute filter and the volume label. A search reads its directory
// once, stats only the entries its patterns select (a large search on a few
// threads), and hands those out in DOS-name order.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/host.h"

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

// Whether a name laid out in columns matches a mask laid out in columns.
static bool columnsMatch(const char mask[11], const char name[11]) {
    for (int i = 0; i < 11; ++i) {
        if (mask[i] != '?' && mask[i] != name[i]) return false;
    }
    return true;
}

bool hostDosNameMatches(std::string_view mask, std::string_view name) {
    char m[11], n[11];
    hostLayoutName(hostUpper(mask), true, m);
    hostLayoutName(name, false, n);
    return columnsMatch(m, n);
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

std::uint8_t hostAttributesOf(std::string_view hostName, const struct stat* followed) {
    std::uint8_t attr = 0;
    if (followed == nullptr) {
        attr = dosAttrSystem;
    } else if (S_ISDIR(followed->st_mode)) {
        attr = dosAttrDirectory;
    } else if (S_ISREG(followed->st_mode)) {
        attr = dosAttrArchive;
    } else {
        attr = dosAttrSystem;
    }
    if (followed != nullptr && (followed->st_mode & S_IWUSR) == 0) attr |= dosAttrReadOnly;
    if (!hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..") attr |= dosAttrHidden;
    return attr;
}

bool hostAttributeSelected(std::uint8_t attr, std::uint8_t mask) {
    return (attr & (dosAttrHidden | dosAttrSystem | dosAttrDirectory) & ~mask) == 0;
}

std::uint32_t hostPackDosTime(std::time_t t) {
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
    return hostPackDosTime(static_cast<std::time_t>(unixSeconds));
}

std::string hostLabelAsName(std::string_view label) {
    std::string upper = hostUpper(label);
    std::string cut;
    for (std::size_t i = 0; i < upper.size();) {
        std::size_t n = isLeadByte(static_cast<unsigned char>(upper[i])) && i + 1 < upper.size() ? 2 : 1;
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
// follows links (or the entry's own when the link leads nowhere: a dangling
// link), with the entry's own identity; all but its packed time, which is
// made from `modified` on the search's own thread (the host's local-time
// conversion holds one lock for the whole process). 0; ENOENT for an entry
// gone since the directory was read; or the errno of a stat that failed.
static int resultFor(std::string_view dosName, std::string_view hostName, int dirFd, const DosFileId& dirId,
                     DosSearchResult& r, std::time_t& modified) {
    r = DosSearchResult{};
    assign(r.name, dosName);
    struct stat st;
    DosFileId own, target;
    const char* name = hostName.data();   // a NUL follows it
    if (!hostIdentityAt(dirFd, name, false, own, &st)) return errno != 0 ? errno : EIO;
    bool followed = !S_ISLNK(st.st_mode) || hostIdentityAt(dirFd, name, true, target, &st);
    if (!followed && !hostLeadsNowhere(errno)) return errno;
    r.attr = hostAttributesOf(hostName, followed ? &st : nullptr);
    r.size = followed && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    modified = st.st_mtime;
    r.host.directory = dirId;
    r.host.file = own;
    r.host.hostName = hostName;
    return 0;
}

int hostResultsFor(const std::vector<HostNamed>& entries, int dirFd, const DosFileId& dirId, unsigned threads,
                   std::vector<DosSearchResult>& out, HostWhileStating meanwhile) {
    std::size_t first = out.size();
    out.resize(first + entries.size());
    DosSearchResult* results = out.data() + first;
    // Runs of entries are handed out by a shared counter, so a thread the
    // machine holds back delays no other; each slot is written by the one
    // thread that took its run, which then marks the run done. This thread
    // stats runs too and, between them, packs the times of the runs done so
    // far, in order.
    const std::size_t run = 32;
    const std::size_t runs = (entries.size() + run - 1) / run;
    std::vector<std::time_t> modified(entries.size());
    std::vector<int> failed(entries.size());
    std::vector<std::atomic<bool>> done(runs);
    std::atomic<std::size_t> next{0};
    // Stats the next run not taken yet; false when none is left.
    auto statNextRun = [&]() {
        std::size_t r = next.fetch_add(1, std::memory_order_relaxed);
        if (r >= runs) return false;
        for (std::size_t i = r * run; i < std::min(entries.size(), (r + 1) * run); ++i) {
            failed[i] = resultFor(entries[i].dosName, entries[i].hostName, dirFd, dirId, results[i], modified[i]);
            results[i].host.alias = entries[i].alias;
        }
        done[r].store(true, std::memory_order_release);
        return true;
    };
    std::size_t packed = 0;   // runs whose times are packed
    auto packDoneRuns = [&]() {
        for (; packed < runs && done[packed].load(std::memory_order_acquire); ++packed) {
            for (std::size_t i = packed * run; i < std::min(entries.size(), (packed + 1) * run); ++i) {
                results[i].time = hostPackDosTime(modified[i]);
            }
        }
    };
    // The stats are the crew's work: this thread takes runs too, packing
    // between them.
    pthread_t caller = pthread_self();
    auto statRuns = [&]() {
        bool packs = pthread_equal(pthread_self(), caller) != 0;
        while (statNextRun()) {
            if (packs) packDoneRuns();
        }
    };
    hostStartCrew(threads);
    auto stats = [](void* work) { (*static_cast<decltype(statRuns)*>(work))(); };
    int ticket = hostCrewPost(stats, &statRuns);
    // The helpers begin; this thread does what is to be done meanwhile
    // first, then takes the runs that are left.
    if (meanwhile.run != nullptr) meanwhile.run(meanwhile.context);
    hostCrewFinish(ticket, stats, &statRuns);
    packDoneRuns();
    // An entry gone since the directory was read is left out; any other
    // failure fails the search.
    std::size_t kept = first;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (failed[i] != 0 && failed[i] != ENOENT) {
            out.resize(first);
            return failed[i];
        }
        results[i].place = static_cast<std::uint32_t>(i);
        if (failed[i] == 0) {
            if (kept != first + i) out[kept] = std::move(out[first + i]);
            ++kept;
        }
    }
    out.resize(kept);
    return 0;
}

unsigned hostSearchThreads(std::size_t count) {
    // Starting a thread costs some tens of stats; below a few
    // hundred entries one thread is as quick. More than four gain nothing:
    // the host's stats in one directory scale no further.
    const std::size_t perThread = 256;
    const unsigned most = 4;
    unsigned cpus = static_cast<unsigned>(hostUsableCpus());
    if (cpus <= 1 || count < 2 * perThread) return 1;
    std::size_t wanted = std::min<std::size_t>({most, cpus, count / perThread});
    return static_cast<unsigned>(wanted);
}

int dosFindFirst(std::string_view pattern, std::uint8_t mask, DosSearchResult& result, std::string_view hostMask,
                 std::string_view wholeName, DosWhileStating meanwhile) {
    searchResults.clear();
    searchNext = 0;
    ResolvedPath where;
    if (int rc = hostResolveDosPath(pattern, where, false); rc != dosOk) return rc;
    std::string wildcard = where.lastComponent;
    if (wildcard.empty()) return dosNoFile;
    if (mask == dosAttrVolumeLabel) {
        const std::string& label = hostDrives[where.drive].label;
        if (label.empty()) return dosNoMoreFiles;
        std::string name = hostLabelAsName(label);
        if (!hostDosNameMatches(wildcard, name)) return dosNoMoreFiles;
        DosSearchResult r;
        assign(r.name, name);
        r.attr = dosAttrVolumeLabel;
        searchResults.push_back(r);
    } else {
        // Every fact of a result comes from the directory opened here, which
        // stays open for what is later done to the entries found.
        DosFileId dirId;
        struct stat dirStat;
        int dirFd = hostSearchedDirectory(where.hostDir, dirId, &dirStat);
        if (dirFd < 0) return hostDirectoryError(errno);
        // A mask with a wildcard, in a directory whose size promises many
        // entries (some 24 bytes an entry on the usual file systems), gets
        // its stat helpers now, to start while the directory is read.
        auto hasWildcard = [](std::string_view m) { return m.find_first_of("*?") != std::string_view::npos; };
        if (hasWildcard(wildcard) || hasWildcard(hostMask)) {
            std::size_t promised = static_cast<std::size_t>(std::max<off_t>(dirStat.st_size, 0) / 24);
            hostStartCrew(hostSearchThreads(promised));
        }
        // The entries the patterns may select, and no others, are named.
        HostWanted wanted;
        wanted.dosMask = wildcard;
        wanted.hostMask = hostMask;
        if (!wholeName.empty()) wanted.hostNames = {wholeName};
        std::vector<HostNamed> entries;
        if (int err = hostEntriesFor(where.hostDir, wanted, entries); err != 0) return hostDirectoryError(err);
        char maskColumns[11];
        hostLayoutName(hostUpper(wildcard), true, maskColumns);
        // A name that starts with neither a dot nor the mask's first byte has
        // that byte in its first column, so it cannot match there: most
        // entries that a narrow mask leaves out need no layout.
        auto columnsSelect = [&](std::string_view dosName) {
            if (maskColumns[0] != '?' && !dosName.empty() && dosName[0] != '.' && dosName[0] != maskColumns[0]) {
                return false;
            }
            char nameColumns[11];
            hostLayoutName(dosName, false, nameColumns);
            return columnsMatch(maskColumns, nameColumns);
        };
        auto selected = [&](std::string_view dosName, std::string_view hostName) {
            return columnsSelect(dosName) || hostNameMatches(hostMask, hostName);
        };
        // A name typed whole that an entry has selects that entry alone,
        // however many others have its DOS form or its upper case.
        std::vector<HostNamed> chosen;
        if (!wholeName.empty()) {
            for (const HostNamed& e : entries) {
                if (e.hostName == wholeName) chosen.push_back(e);
            }
        }
        // A subdirectory shows . and .. first.
        for (const char* dots : {".", ".."}) {
            if (where.dirComponents.empty() || !chosen.empty() || !selected(dots, dots)) continue;
            std::time_t modified = 0;
            DosSearchResult r;
            if (int err = resultFor(dots, dots, dirFd, dirId, r, modified); err != 0) {
                return hostErrorOf(err, dosErrReadPastEnd);
            }
            r.time = hostPackDosTime(modified);
            if (hostAttributeSelected(r.attr, mask)) searchResults.push_back(r);
        }
        // Only the entries the patterns select are put in DOS-name order and
        // read; the listing stays in host order, ties keep it.
        if (chosen.empty()) {
            for (const HostNamed& e : entries) {
                if (selected(e.dosName, e.hostName)) chosen.push_back(e);
            }
        }
        // Most directories are in DOS-name order already (plain names, or one
        // case throughout); those need no sort.
        auto byDosName = [](const HostNamed& a, const HostNamed& b) { return a.dosName < b.dosName; };
        if (!std::is_sorted(chosen.begin(), chosen.end(), byDosName)) {
            std::stable_sort(chosen.begin(), chosen.end(), byDosName);
        }
        std::size_t first = searchResults.size();
        // What the caller does meanwhile is given the names of the entries
        // found so far and of those chosen, in the order of the results.
        std::vector<std::string_view> names;
        auto runMeanwhile = [&]() {
            names.reserve(first + chosen.size());
            for (std::size_t i = 0; i < first; ++i) names.push_back(view(searchResults[i].name));
            for (const HostNamed& e : chosen) names.push_back(e.dosName);
            meanwhile.run(names, meanwhile.context);
        };
        HostWhileStating whileStating;
        if (meanwhile.run != nullptr && first + chosen.size() > 0) {
            whileStating = {[](void* run) { (*static_cast<decltype(runMeanwhile)*>(run))(); }, &runMeanwhile};
        }
        int err = hostResultsFor(chosen, dirFd, dirId, hostSearchThreads(chosen.size()), searchResults, whileStating);
        if (err != 0) {
            searchResults.clear();
            return hostErrorOf(err, dosErrReadPastEnd);
        }
        for (std::size_t i = 0; i < searchResults.size(); ++i) {
            searchResults[i].place = static_cast<std::uint32_t>(i < first ? i : first + searchResults[i].place);
        }
        searchResults.erase(std::remove_if(searchResults.begin() + static_cast<std::ptrdiff_t>(first), searchResults.end(),
                                           [mask](const DosSearchResult& r) { return !hostAttributeSelected(r.attr, mask); }),
                            searchResults.end());
    }
    if (searchResults.empty()) return dosNoFile;
    return dosFindNext(result);
}

int dosFindNext(DosSearchResult& result) {
    if (searchNext >= searchResults.size()) return dosNoMoreFiles;
    result = searchResults[searchNext++];
    return dosOk;
}
