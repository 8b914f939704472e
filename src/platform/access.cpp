// Links that lead a write: whether the users who made them could write what they lead to.
//
// A symbolic link at a data file's place leads a run to whatever file its
// owner chose. The run follows it for writing only where every link on the
// way is the runner's own or its owner could write the file reached (and,
// for a replacement, that file's directory) himself: the owner's rights are
// worked out from the file's mode, its access ACL and the owner's groups.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"
#include "platform/host_fs.h"
#include "platform/host_identity.h"

namespace {

constexpr int mayWrite = 2;
constexpr int maySearch = 1;

// The groups a user belongs to (the primary one included); none for a user
// the host does not know. Asked once per user.
const std::vector<gid_t>& groupsOf(uid_t uid) {
    static std::map<uid_t, std::vector<gid_t>> known;
    auto it = known.find(uid);
    if (it != known.end()) return it->second;
    std::vector<gid_t>& groups = known[uid];
    struct passwd entry, *found = nullptr;
    std::vector<char> text(16384);
    if (getpwuid_r(uid, &entry, text.data(), text.size(), &found) != 0 || found == nullptr) return groups;
    int count = 64;
    groups.resize(static_cast<std::size_t>(count));
    while (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count) + 64);
        count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

bool inGroup(uid_t uid, gid_t gid) {
    for (gid_t g : groupsOf(uid)) {
        if (g == gid) return true;
    }
    return false;
}

// One entry of an access ACL as the host stores it (little-endian words).
struct AclEntry {
    std::uint16_t tag = 0;
    std::uint16_t perm = 0;
    std::uint32_t id = 0;
};
constexpr std::uint16_t aclUser = 0x02, aclGroupObj = 0x04, aclGroup = 0x08, aclMask = 0x10, aclOther = 0x20;

// The access ACL of an open file; false when it has none beyond its mode.
bool accessAcl(int fd, std::vector<AclEntry>& entries) {
    entries.clear();
    unsigned char bytes[4096];
    ssize_t n = fgetxattr(fd, "system.posix_acl_access", bytes, sizeof bytes);
    if (n < 4) return false;
    auto word16 = [&](std::size_t at) { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    for (std::size_t at = 4; at + 8 <= static_cast<std::size_t>(n); at += 8) {
        AclEntry e;
        e.tag = word16(at);
        e.perm = word16(at + 2);
        e.id = static_cast<std::uint32_t>(word16(at + 4)) | static_cast<std::uint32_t>(word16(at + 6)) << 16;
        entries.push_back(e);
    }
    return true;
}

// Whether user `uid` has every right in `want` (mayWrite, maySearch) on the
// open file `fd`, by the host's rules for its owner, its ACL and its groups.
bool userMay(uid_t uid, int fd, int want) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (uid == 0) return true;
    auto grants = [want](unsigned perm) { return (perm & static_cast<unsigned>(want)) == static_cast<unsigned>(want); };
    if (uid == st.st_uid) return grants((st.st_mode >> 6) & 7);
    std::vector<AclEntry> acl;
    if (!accessAcl(fd, acl)) return inGroup(uid, st.st_gid) ? grants((st.st_mode >> 3) & 7) : grants(st.st_mode & 7);
    unsigned mask = 7, other = 0;
    for (const auto& e : acl) {
        if (e.tag == aclMask) mask = e.perm;
        if (e.tag == aclOther) other = e.perm;
    }
    for (const auto& e : acl) {
        if (e.tag == aclUser && e.id == uid) return grants(e.perm & mask);
    }
    bool member = false;
    for (const auto& e : acl) {
        gid_t gid = e.tag == aclGroupObj ? st.st_gid : static_cast<gid_t>(e.id);
        if ((e.tag == aclGroupObj || e.tag == aclGroup) && inGroup(uid, gid)) {
            member = true;
            if (grants(e.perm & mask)) return true;
        }
    }
    return !member && grants(other);
}

// The directory part of a host path.
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "."
           : slash == 0               ? "/"
                                      : path.substr(0, slash);
}

bool sameLinks(const std::vector<struct stat>& a, const std::vector<struct stat>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!hostSameFile(a[i], b[i]) || a[i].st_uid != b[i].st_uid) return false;
    }
    return true;
}

}  // namespace

bool hostLinksOnWay(const std::string& host, std::vector<struct stat>& links) {
    links.clear();
    std::string path = host;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        links.push_back(st);
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        if (n < 0) return false;
        if (n == 0 || static_cast<std::size_t>(n) >= sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(target, static_cast<std::size_t>(n));
        path = next[0] == '/' ? next : hostJoinName(directoryOf(path), next);
    }
    errno = ELOOP;
    return false;
}

// The DOS status of a chain of links that could not be read (errno `err`):
// 5 for one that may not be read or leads nowhere, else the DOS number of
// the failed read.
static int linkWayError(int err) {
    return hostLeadsNowhere(err) ? int(dosErrAccessDenied) : hostErrorOf(err, dosErrReadPastEnd);
}

bool hostLinksLetWrite(const std::string& host, const std::vector<struct stat>& before, int fileFd, int dirFd) {
    std::vector<struct stat> now;
    if (!hostLinksOnWay(host, now) || !sameLinks(before, now)) return false;   // changed while it was opened
    for (const auto& link : now) {
        if (link.st_uid == geteuid()) continue;
        if (!userMay(link.st_uid, fileFd, mayWrite)) return false;
        if (dirFd >= 0 && !userMay(link.st_uid, dirFd, mayWrite | maySearch)) return false;
    }
    return true;
}

int dosMayWriteThrough(std::string_view path, bool replacing) {
    std::string host;
    int rc = hostEntryPath(path, host);
    if (rc != dosOk) return rc;
    std::vector<struct stat> links;
    if (!hostLinksOnWay(host, links)) return linkWayError(errno);
    if (links.empty()) return dosOk;
    if (!hostNamesRegularFile(host)) return dosErrAccessDenied;
    int file = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return hostErrorOf(errno, dosErrAccessDenied);
    int dir = -1;
    if (replacing) {
        std::string real = hostRealPath(host);
        dir = real.empty() ? -1 : open(directoryOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    bool allowed = (!replacing || dir >= 0) && hostLinksLetWrite(host, links, file, dir);
    close(file);
    if (dir >= 0) close(dir);
    return allowed ? dosOk : dosErrAccessDenied;
}

int dosMayWrite(std::string_view path) {
    std::string host;
    int rc = hostEntryPath(path, host);
    if (rc != dosOk) return rc;
    // A stat that fails is no file that may not be written.
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return linkWayError(errno);
    if (!S_ISREG(st.st_mode) || !hostMayFollow(host)) return dosErrAccessDenied;
    if (faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) != 0) {
        bool refused = errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
        return refused ? int(dosErrAccessDenied) : hostErrorOf(errno, dosErrReadPastEnd);
    }
    return dosMayWriteThrough(path, false);
}
