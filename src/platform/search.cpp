// Directory search (dosFindFirst, dosFindNext): a search reads its directory
// once, stats only the entries its patterns select (a large search on a few
// threads), and hands those out in DOS-name order; a label search gives the
// drive's volume label.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/dos.h"
#include "platform/host_attributes.h"
#include "platform/host_drives.h"
#include "platform/host_errors.h"
#include "platform/host_identity.h"
#include "platform/host_listings.h"
#include "platform/host_masks.h"
#include "platform/host_paths.h"
#include "platform/host_search.h"
#include "platform/host_text.h"
#include "platform/host_threads.h"
#include "platform/host_time.h"
#include "text/dbcs.h"

// The current search: its results, found at dosFindFirst, and the next one.
static std::vector<DosSearchResult> searchResults;
static std::size_t searchNext = 0;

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
            return hostColumnsMatch(maskColumns, nameColumns);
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
            if (int err = hostResultFor(dots, dots, dirFd, dirId, r, modified); err != 0) {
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
