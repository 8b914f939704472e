// Host identity: what a file is (device, inode, birth time) rather than how a
// path spells it; the directories that searches read, held open so that what a
// search found is acted on where it was found; and the deletion of a found
// entry, by its host name in that directory, only while it is the same file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos.h"
#include "platform/host_errors.h"
#include "platform/host_fs.h"
#include "platform/host_identity.h"
#include "platform/host_listings.h"
#include "platform/host_paths.h"

bool hostSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool hostLeadsNowhere(int err) {
    return err == ENOENT || err == ENOTDIR || err == ELOOP || err == EACCES || err == ENAMETOOLONG;
}

bool hostIdentityAt(int dirFd, const char* name, bool follow, DosFileId& id, struct stat* st) {
    id = {};
    int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
#ifdef STATX_BTIME
    struct statx sx;
    if (statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    id.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.inode = sx.stx_ino;
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        id.birth = static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    }
    if (st != nullptr) {   // the fields the program reads
        *st = {};
        st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        st->st_ino = sx.stx_ino;
        st->st_mode = sx.stx_mode;
        st->st_nlink = sx.stx_nlink;
        st->st_uid = sx.stx_uid;
        st->st_gid = sx.stx_gid;
        st->st_size = static_cast<off_t>(sx.stx_size);
        st->st_mtim.tv_sec = sx.stx_mtime.tv_sec;
        st->st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
        st->st_ctim.tv_sec = sx.stx_ctime.tv_sec;
        st->st_ctim.tv_nsec = sx.stx_ctime.tv_nsec;
    }
#else
    struct stat own;
    if (fstatat(dirFd, name, &own, flags) != 0) return false;
    id.device = own.st_dev;
    id.inode = own.st_ino;
    if (st != nullptr) *st = own;
#endif
    return true;
}

namespace {

struct SearchedDirectory {
    DosFileId id;
    int fd = -1;
};

// Every directory a search has read in this run; few (the listed one, and
// the test programs' own), so a list is enough.
std::vector<SearchedDirectory> searched;

}  // namespace

int hostSearchedDirectory(const std::string& hostDir, DosFileId& id, struct stat* st) {
    id = {};
    int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!hostIdentityAt(fd, ".", true, id, st)) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    for (const auto& d : searched) {
        if (d.id == id) {
            close(fd);
            return d.fd;
        }
    }
    searched.push_back({id, fd});
    return fd;
}

int hostSearchedDirectoryFd(const DosFileId& id) {
    for (const auto& d : searched) {
        if (d.id == id) return d.fd;
    }
    return -1;
}

// The DOS number of a failed stat of an entry (errno `err`) that is not
// a missing entry.
static int statError(int err) { return hostErrorOf(err, dosErrReadPastEnd); }

int dosPathIdentity(std::string_view path, DosFileId& own, DosFileId& target, std::int64_t* size) {
    own = {};
    target = {};
    if (size != nullptr) *size = -1;
    ResolvedPath r;
    if (int rc = hostResolveDosPath(path, r); rc != dosOk) return rc;
    if (!r.exists) return dosOk;
    std::string host = hostPathOf(r);
    if (!hostIdentityAt(AT_FDCWD, host.c_str(), false, own)) return errno == ENOENT ? dosOk : statError(errno);
    struct stat st;
    if (!hostIdentityAt(AT_FDCWD, host.c_str(), true, target, &st)) {
        return hostLeadsNowhere(errno) ? dosOk : statError(errno);
    }
    if (size != nullptr && S_ISREG(st.st_mode)) *size = st.st_size;
    return dosOk;
}

// The kept descriptor of the directory an entry was found in, -1 when there
// is none or the entry cannot be named in it.
static int foundIn(const DosHostEntry& entry) {
    const std::string& name = entry.hostName;
    if (!dosIsFile(entry.file) || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string::npos) {
        return -1;
    }
    return hostSearchedDirectoryFd(entry.directory);
}

// Whether the name of a found entry, in the directory open as `dirFd`, still
// holds that same file: 0, dosEntryChanged (another file, or nothing), or the
// DOS number of a stat that failed.
static int foundStatusIn(int dirFd, const DosHostEntry& entry) {
    DosFileId now;
    if (!hostIdentityAt(dirFd, entry.hostName.c_str(), false, now)) {
        return errno == ENOENT ? int(dosEntryChanged) : statError(errno);
    }
    return now == entry.file ? dosOk : int(dosEntryChanged);
}

int dosFoundStatus(const DosHostEntry& entry) {
    int dirFd = foundIn(entry);
    return dirFd < 0 ? int(dosEntryChanged) : foundStatusIn(dirFd, entry);
}

int dosDeleteFound(const DosHostEntry& entry) {
    int dirFd = foundIn(entry);
    const std::string& name = entry.hostName;
    if (dirFd < 0) return dosEntryChanged;
    // A read-only file (owner's write bit clear) or a directory is not erased,
    // whoever runs the program; a link is judged by what it points to.
    DosFileId target;
    struct stat st;
    if (hostIdentityAt(dirFd, name.c_str(), true, target, &st)) {
        if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return dosErrAccessDenied;
    } else if (!hostLeadsNowhere(errno)) {
        return statError(errno);
    }
    // The name must hold the file found, checked right before the deletion.
    if (int rc = foundStatusIn(dirFd, entry); rc != dosOk) return rc;
    if (unlinkat(dirFd, name.c_str(), 0) != 0) return hostErrorOf(errno, dosErrAccessDenied);
    hostForgetListings();
    return dosOk;
}

int dosSyncFoundDirectory(const DosHostEntry& entry) {
    int dirFd = hostSearchedDirectoryFd(entry.directory);
    if (dirFd < 0) return dosOk;
    int err = hostSyncFile(dirFd);
    return err == 0 ? dosOk : hostErrorOf(err, dosErrWrite);
}
