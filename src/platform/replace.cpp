// Replacing a file by a copy written beside it, with the file's owner, mode and attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"
#include "platform/host_fs.h"
#include "platform/host_identity.h"
#include "platform/host_listings.h"
#include "platform/host_locks.h"
#include "platform/host_paths.h"
#include "platform/host_run.h"
#include "platform/hostops.h"

// The copy of a replacement not yet renamed into place: its directory, name
// and identity, so that only that very file is removed.
static volatile sig_atomic_t copyPending = 0;
static int copyDir = -1;
static char copyName[NAME_MAX + 1];
static dev_t copyDevice = 0;
static ino_t copyInode = 0;

// Removes the copy of a replacement that was not put in place.
void hostRemoveUnfinishedCopy() {
    if (copyPending) {
        copyPending = 0;
        struct stat st;
        if (fstatat(copyDir, copyName, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == copyDevice &&
            st.st_ino == copyInode) {
            unlinkat(copyDir, copyName, 0);
        }
    }
}

// Marks a copy just made in the directory open as `dirFd` as unfinished:
// any end of the run removes it until it is put in place.
static void pendCopy(int dirFd, const std::string& name, const struct stat& st) {
    copyDir = dirFd;
    std::strncpy(copyName, name.c_str(), sizeof copyName - 1);
    copyDevice = st.st_dev;
    copyInode = st.st_ino;
    copyPending = dirFd >= 0;
}

// Creates the new file `name` in the directory open as `dirFd`, exclusively
// and never through a link, and marks it as unfinished before any signal can
// end the run: every signal waits while it is made and marked. The file open
// for writing, or -1 with errno set.
static int createPending(int dirFd, const std::string& name, mode_t mode, struct stat& st) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    int err = errno;
    if (fd >= 0 && fstat(fd, &st) != 0) {
        err = errno;
        close(fd);
        unlinkat(dirFd, name.c_str(), 0);
        fd = -1;
    }
    if (fd >= 0) pendCopy(dirFd, name, st);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return fd;
}

// The file a replacement would put its copy beside: the target with every
// link followed, opened for reading, and its directory.
struct ReplaceSite {
    int dir = -1;           // O_PATH descriptor of the directory
    int file = -1;          // the target, open for reading
    struct stat st{};
    std::string name;       // the target's name in dir
    std::string tempName;   // the copy's name in dir
    ~ReplaceSite() {
        if (file >= 0) close(file);
        if (dir >= 0) close(dir);
    }
};

// Finds and checks the target of a replacement (see dosCheckReplaceable).
static int openReplaceSite(std::string_view target, std::string_view tempName, ReplaceSite& site) {
    std::string host;
    int rc = hostEntryPath(target, host);
    if (rc != dosOk) return rc;
    std::vector<struct stat> links;
    if (!hostMayFollow(host) || !hostLinksOnWay(host, links)) return dosErrAccessDenied;
    char* real = realpath(host.c_str(), nullptr);
    if (real == nullptr) return hostErrorOf(errno, dosErrAccessDenied);
    std::string full(real);
    std::free(real);
    std::size_t slash = full.rfind('/');
    std::string dir = slash == 0 ? "/" : full.substr(0, slash);
    site.name = full.substr(slash + 1);
    site.tempName = hostNewName(tempName);
    site.dir = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (site.dir < 0) return hostErrorOf(errno, dosErrPathNotFound);
    site.file = openat(site.dir, site.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (site.file < 0) return hostErrorOf(errno, dosErrAccessDenied);
    if (fstat(site.file, &site.st) != 0 || !S_ISREG(site.st.st_mode)) return dosErrAccessDenied;
    // Another user's link leads no replacement to a file, or into a
    // directory, that its owner could not write.
    if (!links.empty()) {
        int readable = openat(site.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool allowed = readable >= 0 && hostLinksLetWrite(host, links, site.file, readable);
        if (readable >= 0) close(readable);
        if (!allowed) return dosErrAccessDenied;
    }
    // A read-only file (owner's write bit clear) is not replaced, whoever runs
    // the program; nor a file that the user may not write, whatever the
    // directory allows.
    if ((site.st.st_mode & S_IWUSR) == 0) return dosErrAccessDenied;
    if (faccessat(site.dir, site.name.c_str(), W_OK, AT_EACCESS) != 0) return dosErrAccessDenied;
    // The copy is made in the file's directory.
    if (faccessat(site.dir, ".", W_OK | X_OK, AT_EACCESS) != 0) return dosErrAccessDenied;
    // The copy must be able to keep the file's owner: only root gives a file
    // away, and a user may only choose one of his own groups.
    if (geteuid() != 0 && site.st.st_uid != geteuid()) return dosErrAccessDenied;
    // The temporary name must never be the file itself.
    struct stat temp;
    if (site.tempName == site.name) return dosErrAccessDenied;
    if (fstatat(site.dir, site.tempName.c_str(), &temp, AT_SYMLINK_NOFOLLOW) == 0 && hostSameFile(temp, site.st)) {
        return dosErrAccessDenied;
    }
    return dosOk;
}

int dosCheckReplaceable(std::string_view target, std::string_view tempName) {
    ReplaceSite site;
    return openReplaceSite(target, tempName, site);
}

// Gives a fresh, empty copy the target's owner, group, mode, ACL and extended
// attributes; false on any failure.
static bool takeAttributes(int fd, const ReplaceSite& site) {
    struct stat mine;
    if (fstat(fd, &mine) != 0) return false;
    if ((mine.st_uid != site.st.st_uid || mine.st_gid != site.st.st_gid) &&
        fchown(fd, site.st.st_uid, site.st.st_gid) != 0) {
        return false;
    }
    if (fchmod(fd, site.st.st_mode & 07777) != 0) return false;
    return hostCopyAttributes(site.file, fd, true);
}

int dosBeginReplace(DosReplacement& rep, DosFile& copy, std::string_view target, std::string_view tempName) {
    rep = DosReplacement{};
    ReplaceSite site;
    int rc = openReplaceSite(target, tempName, site);
    if (rc != dosOk) return rc;
    // Whatever holds the temporary name (a copy left by a run that was
    // killed, a link planted there) is removed as an entry, never followed.
    if (unlinkat(site.dir, site.tempName.c_str(), 0) != 0 && errno != ENOENT) {
        return hostErrorOf(errno, dosErrAccessDenied);
    }
    hostForgetListings();
    rep.dirHandle = fcntl(site.dir, F_DUPFD_CLOEXEC, 0);
    if (rep.dirHandle < 0) return hostErrorOf(errno, dosErrAccessDenied);
    // Private until it has the target's attributes.
    struct stat mine;
    int fd = createPending(rep.dirHandle, site.tempName, 0600, mine);
    if (fd < 0) {
        rc = hostErrorOf(errno, dosErrAccessDenied);
        close(rep.dirHandle);
        rep.dirHandle = -1;
        return rc;
    }
    rep.targetName = site.name;
    rep.tempName = site.tempName;
    rep.device = mine.st_dev;
    rep.inode = mine.st_ino;
    rep.targetDevice = site.st.st_dev;
    rep.targetInode = site.st.st_ino;
    if (!takeAttributes(fd, site)) {
        close(fd);
        hostRemoveUnfinishedCopy();
        close(rep.dirHandle);
        rep.dirHandle = -1;
        return dosErrAccessDenied;
    }
    hostStartFile(copy, fd, true);
    return dosOk;
}

int dosCommitReplace(DosReplacement& rep, DosFile& copy) {
    int rc = dosFlushFile(copy);
    int closed = dosCloseFile(copy);
    if (rc == dosOk) rc = closed;
    // The copy must still be the file this run made.
    struct stat st;
    if (rc == dosOk && (fstatat(rep.dirHandle, rep.tempName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                        st.st_dev != rep.device || st.st_ino != rep.inode)) {
        rc = dosErrAccessDenied;
    }
    if (rc == dosOk) {
        hostForgetListings();
        if (renameat(rep.dirHandle, rep.tempName.c_str(), rep.dirHandle, rep.targetName.c_str()) != 0) {
            rc = hostErrorOf(errno, dosErrAccessDenied);
        } else {
            copyPending = 0;
            rep.placed = true;
            if (int err = hostSyncDirectory(rep.dirHandle, "."); err != 0) rc = hostErrorOf(err, dosErrWrite);
        }
    }
    hostRemoveUnfinishedCopy();
    close(rep.dirHandle);
    rep.dirHandle = -1;
    return rc;
}

int dosCommitReplaceLocked(DosReplacement& rep, DosFile& copy, DosLock& lock) {
    // Only the file the lock holds is replaced (a directory on its path may
    // have been turned to another meanwhile).
    if (rep.targetDevice != lock.device || rep.targetInode != lock.inode) {
        dosAbandonReplace(rep, copy);
        return dosErrAccessDenied;
    }
    // The copy is this run's own and private until the rename, so its lock
    // is free; anything else there is refused.
    int fd = openat(rep.dirHandle, rep.tempName.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_dev != rep.device || st.st_ino != rep.inode || !hostLockNow(fd)) {
        if (fd >= 0) close(fd);
        dosAbandonReplace(rep, copy);
        return dosErrAccessDenied;
    }
    int rc = dosCommitReplace(rep, copy);
    if (rc != dosOk && !rep.placed) {
        close(fd);
        return rc;
    }
    // In place (synced or not): the lock goes with it.
    hostMoveLock(lock, fd, st.st_dev, st.st_ino);
    return rc;
}

void dosAbandonReplace(DosReplacement& rep, DosFile& copy) {
    if (copy.handle >= 0) close(copy.handle);   // nothing of it is wanted
    copy.handle = -1;
    hostRemoveUnfinishedCopy();
    if (rep.dirHandle >= 0) close(rep.dirHandle);
    rep.dirHandle = -1;
}

// Writes all of `bytes` to a new file and forces them to disk: 0 or errno.
static int writeWhole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return hostSyncFile(fd);
}

int dosCreateWholeFileErrno(std::string_view path, std::string_view bytes, unsigned mode) {
    ResolvedPath r;
    int rc = hostResolveDosPath(path, r);
    if (rc != dosOk) return rc == dosErrPathNotFound ? ENOENT : EIO;
    if (!hostIsEntryName(r.lastComponent)) return EISDIR;
    if (r.exists) return EEXIST;
    if (!hostIsCreatableName(r.lastComponent)) return EINVAL;
    int dir = open(r.hostDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    std::string temp;
    int fd = -1;
    struct stat st;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = hostTemporaryName();
        fd = createPending(dir, temp, static_cast<mode_t>(mode & 0666), st);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        rc = errno;
        close(dir);
        return rc;
    }
    hostForgetListings();
    rc = writeWhole(fd, bytes);
    if (close(fd) != 0 && rc == 0) rc = errno;
    if (rc == 0) rc = hostRenameNoReplace(dir, temp, r.hostName);
    if (rc == 0 || rc == hostTemporaryNameLeft) copyPending = 0;   // in place
    hostRemoveUnfinishedCopy();
    // The second name a link left is removed once more; one that stays is said.
    if (rc == hostTemporaryNameLeft) rc = unlinkat(dir, temp.c_str(), 0) == 0 ? 0 : errno;
    if (rc == 0) rc = hostSyncDirectory(dir, ".");
    close(dir);
    return rc;
}
