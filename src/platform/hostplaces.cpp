// The companions' host paths: what a host path names, where it lies on the drives and the DOS name it has there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/dos.h"
#include "platform/host_drives.h"
#include "platform/host_fs.h"
#include "platform/host_identity.h"
#include "platform/host_listings.h"
#include "platform/host_names.h"
#include "platform/host_paths.h"
#include "platform/hostops.h"

namespace {

// The entries of directory `hostDir` with the DOS names the scan gives them
// once the directory holds `arriving` (a host name, or empty), as `arrival`
// says, and no longer holds `departing`. `index` gets the arriving entry's
// place among them.
std::vector<HostEntry> namesOnceArrived(const std::string& hostDir, const std::string& arriving,
                                        const std::string& departing, DosArrival arrival, std::size_t& index) {
    std::vector<HostEntry> entries;
    int dirFd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A move to another file system copies: the entry arrives new there.
    DosFileId dirId;
    if (arrival.kind == DosArrival::keeping && dirFd >= 0 && hostIdentityAt(dirFd, ".", true, dirId) &&
        dirId.device != arrival.id.device) {
        arrival.kind = DosArrival::fresh;
    }
    bool there = arrival.kind == DosArrival::there;
    if (const std::vector<HostEntry>* listing = hostListDirectory(hostDir)) {
        for (const auto& e : *listing) {
            if ((there || e.hostName != arriving) && e.hostName != departing) entries.push_back(e);
        }
    }
    index = entries.size();
    if (!arriving.empty()) {
        auto own = std::find_if(entries.begin(), entries.end(), [&](const HostEntry& e) { return e.hostName == arriving; });
        index = static_cast<std::size_t>(own - entries.begin());
        if (own == entries.end()) {
            HostEntry& e = entries.emplace_back();
            e.hostName = arriving;
            if (arrival.kind == DosArrival::keeping) {
                e.order = {arrival.id.birth, arrival.id.inode};
            } else {   // a new file (or one not there after all): after every other
                e.order = {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max()};
            }
            e.orderKnown = true;
        }
    }
    hostNameEntries(entries, dirFd);
    if (dirFd >= 0) close(dirFd);
    return entries;
}

// Places the directory whose real path is `real` on the drive that holds it:
// its DOS path and host path; false for a directory on no drive.
bool placeOnDrive(const std::string& real, DosPlace& place) {
    std::vector<std::string> components;
    int best = hostDriveHolding(real, components);
    if (best < 0) return false;
    place.mapped = true;
    place.dir = std::string(1, static_cast<char>('A' + best)) + ":\\";
    for (const auto& dosName : hostDosNamesBelow(hostDrives[best].root, components)) place.dir += dosName + "\\";
    place.hostDir = real;
    return true;
}

}  // namespace

int dosHostStatErrno(std::string_view hostPath, bool followLinks, DosHostStat& entry) {
    entry = DosHostStat{};
    std::string path(hostPath);
    struct stat st;
    if (!hostIdentityAt(AT_FDCWD, path.c_str(), false, entry.id, &st)) return errno;
    entry.exists = true;
    entry.isLink = S_ISLNK(st.st_mode);
    if (followLinks && entry.isLink && !hostIdentityAt(AT_FDCWD, path.c_str(), true, entry.id, &st)) {
        entry.exists = false;   // a dangling link has nothing to follow to
        entry.id = {};
        return errno;
    }
    entry.isDirectory = S_ISDIR(st.st_mode);
    entry.isRegular = S_ISREG(st.st_mode);
    return 0;
}

bool dosHostStatMissing(int hostError, const DosHostStat& entry) {
    return hostError == ENOENT || hostError == ENOTDIR || (entry.isLink && hostLeadsNowhere(hostError));
}

int dosFileSite(std::string_view dosPath, DosFileSite& site) {
    site = DosFileSite{};
    ResolvedPath r;
    int rc = hostResolveDosPath(dosPath, r);
    if (rc != dosOk) return rc;
    std::string host = hostPathOf(r);
    // Every link followed; a path that leads nowhere yet keeps its own name.
    std::string real = hostRealPath(host);
    // If /a/l links to /b/f, the site is the identity of /b with the name "f", the same as for a
    // path that names /b/f directly.
    HostSplit split = hostSplitPath(real.empty() ? host : real);
    std::string dir = hostRealPath(split.dir);
    if (dir.empty() || !hostIdentityAt(AT_FDCWD, dir.c_str(), true, site.directory)) return dosErrPathNotFound;
    site.name = split.last;
    return dosOk;
}

int dosPlaceHostPathErrno(std::string_view hostPath, std::string_view departing, const DosArrival& arrival,
                          DosPlace& place) {
    place = DosPlace{};
    HostSplit split = hostSplitPath(hostPath);
    std::string real = hostRealPath(split.dir);
    if (real.empty()) return errno;
    if (!hostIdentityAt(AT_FDCWD, real.c_str(), true, place.dirId)) return errno;
    if (!placeOnDrive(real, place)) return 0;
    // "" names no entry, and "/" no entry of a directory.
    if (split.last.empty()) return hostPath.empty() ? ENOENT : EBUSY;
    std::string departingName;
    if (!departing.empty()) {
        HostSplit gone = hostSplitPath(departing);
        if (hostRealPath(gone.dir) == real) departingName = gone.last;
    }
    std::size_t index = 0;
    std::vector<HostEntry> entries = namesOnceArrived(real, split.last, departingName, arrival, index);
    place.name = entries[index].dosName;
    for (HostEntry& e : entries) {
        if (e.hostName.empty() || e.hostName[0] != '.') place.names.push_back({std::move(e.hostName), std::move(e.dosName)});
    }
    return 0;
}

int dosPlaceHostDirectoryErrno(std::string_view hostDir, DosPlace& place) {
    place = DosPlace{};
    std::string real = hostRealPath(std::string(hostDir));
    if (real.empty()) return errno;
    if (!hostIdentityAt(AT_FDCWD, real.c_str(), true, place.dirId)) return errno;
    if (!placeOnDrive(real, place)) return 0;
    if (const std::vector<HostEntry>* entries = hostListDirectory(real)) {
        for (const HostEntry& e : *entries) {
            if (e.hostName.empty() || e.hostName[0] != '.') place.names.push_back({e.hostName, e.dosName});
        }
    } else if (errno != 0) {
        return errno;
    }
    return 0;
}

int dosPlannedDosNamesErrno(std::string_view hostDir, std::string_view departing, std::vector<DosNamedEntry>& names) {
    names.clear();
    std::string dir(hostDir);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return errno;
    auto listed = [](const HostEntry& e) { return e.hostName.empty() || e.hostName[0] != '.'; };
    if (departing.empty()) {   // as it is: the kept listing's names
        if (const std::vector<HostEntry>* entries = hostListDirectory(dir)) {
            for (const HostEntry& e : *entries) {
                if (listed(e)) names.push_back({e.hostName, e.dosName});
            }
        }
        return 0;
    }
    std::size_t index = 0;
    for (HostEntry& e : namesOnceArrived(dir, "", std::string(departing), DosArrival{}, index)) {
        if (listed(e)) names.push_back({std::move(e.hostName), std::move(e.dosName)});
    }
    return 0;
}

int dosListHostDirectoryErrno(std::string_view hostPath, std::vector<std::string>& names) {
    names.clear();
    int dir = open(std::string(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    int rc = hostNamesIn(dir, names);
    close(dir);
    std::sort(names.begin(), names.end());
    return rc;
}

// Only the parent of path is resolved, so the last part need not exist, and a link there is judged
// by where it lies, not by its target. False also when either directory cannot be resolved.
bool dosHostPathInside(std::string_view path, std::string_view dir) {
    std::string realDir = hostRealPath(std::string(dir));
    HostSplit split = hostSplitPath(path);
    std::string realParent = hostRealPath(split.dir);
    if (realDir.empty() || realParent.empty()) return false;
    std::string full = split.last == "." || split.last.empty() ? realParent : hostJoinName(realParent, split.last);
    // Joined as plain text, "/a/b/.." would pass the prefix test for /a/b although it names /a.
    if (split.last == "..") return false;
    if (full == realDir) return true;
    // The closing slash keeps /a/bc from counting as inside /a/b; the root already ends in one,
    // and "//" would match nothing.
    std::string prefix = realDir == "/" ? realDir : realDir + "/";
    return full.compare(0, prefix.size(), prefix) == 0;
}

bool dosDirectoryHangsOn(std::string_view dosDir, std::string_view hostPath) {
    ResolvedPath r;
    struct stat entry, step;
    if (hostResolveDosPath(dosDir, r) != dosOk || lstat(std::string(hostPath).c_str(), &entry) != 0) return false;
    // Every entry on the way from the drive's root, links not followed.
    const std::string& root = hostDrives[r.drive].root;
    std::vector<std::string> walked;
    std::vector<std::string> way = r.dirComponents;
    if (!r.hostName.empty()) way.push_back(r.hostName);
    for (const auto& component : way) {
        walked.push_back(component);
        if (lstat(hostJoinPath(root, walked).c_str(), &step) == 0 && hostSameFile(step, entry)) return true;
    }
    if (!S_ISDIR(entry.st_mode)) return false;
    // The directory reached, and every directory above it up to the host's root.
    int fd = open(hostPathOf(r).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat last{};
    bool inside = false;
    while (fd >= 0 && !inside && fstat(fd, &step) == 0 && !(last.st_ino != 0 && hostSameFile(step, last))) {
        inside = hostSameFile(step, entry);
        last = step;
        int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = up;
    }
    if (fd >= 0) close(fd);
    return inside;
}
