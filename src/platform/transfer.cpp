// Moving and copying files and trees for the companions: every target whole or not at all.
//
// A target is written under a temporary name beside it, synced, then renamed
// into place; a source is removed only once its copy is safe, entry by entry
// through the directories opened for the copy, and only what was copied. A
// copy not yet in place is removed on every way out of the run.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "platform/dos.h"
#include "platform/host_files.h"
#include "platform/host_fs.h"
#include "platform/host_listings.h"
#include "platform/host_run.h"
#include "platform/hostops.h"

void (*dosTransferHook)(const char* step) = nullptr;

static void transferStep(const char* step) {
    if (dosTransferHook != nullptr) dosTransferHook(step);
}

// --- The copies not yet in place ----------------------------------------------------
// The top entry of each copy under its temporary name: its directory (a
// descriptor of this run's own), name and identity, so that any end of the
// run removes that very entry and, for a directory, everything in it (all of
// it this run's own). A batch of copies has several at once. The removal
// runs in a signal handler: system calls only, no memory asked for.

constexpr int maxPendingCopies = 64;
struct PendingCopy {
    int dir = -1;
    char name[NAME_MAX + 1];
    dev_t device = 0;
    ino_t inode = 0;
};
static PendingCopy pendingCopies[maxPendingCopies];
static volatile sig_atomic_t pendingCount = 0;

// Copies an entry's name into room for the longest, ended by a NUL.
static void copyName(char (&to)[NAME_MAX + 1], const char* from) {
    std::size_t n = strnlen(from, NAME_MAX);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Removes a directory tree this run made, deepest entries first, through
// descriptors only and never through a link; what cannot be removed stays.
static void removeOwnTree(int parent, const char* top) {
    constexpr int maxDepth = 64;
    static int fds[maxDepth];
    static char names[maxDepth][NAME_MAX + 1];
    static char entries[8192];
    long budget = 1 << 20;   // ends the walk whatever the tree does meanwhile
    fds[0] = openat(parent, top, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fds[0] < 0) return;
    copyName(names[0], top);
    int depth = 0;
    while (depth >= 0 && --budget > 0) {
        int fd = fds[depth];
        long n = syscall(SYS_getdents64, fd, entries, sizeof entries);
        bool descended = false;
        for (long at = 0; n > 0 && at < n && !descended;) {
            const char* name = entries + at + 19;   // struct linux_dirent64: d_ino, d_off, d_reclen, d_type, d_name
            unsigned short length;
            std::memcpy(&length, entries + at + 16, sizeof length);
            at += length;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            if (unlinkat(fd, name, 0) == 0 || errno == ENOENT) continue;
            if (errno == EACCES || errno == EPERM) {   // a directory copied read-only: this run's own
                fchmod(fd, 0700);
                if (unlinkat(fd, name, 0) == 0) continue;
            }
            if (errno != EISDIR || unlinkat(fd, name, AT_REMOVEDIR) == 0 || depth + 1 >= maxDepth) continue;
            int inner = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) continue;
            fds[++depth] = inner;
            copyName(names[depth], name);
            descended = true;
        }
        if (descended || n > 0) continue;
        // Read to its end: the directory goes, and its parent is read again.
        close(fd);
        --depth;
        unlinkat(depth >= 0 ? fds[depth] : parent, names[depth + 1], AT_REMOVEDIR);
        if (depth >= 0) lseek(fds[depth], 0, SEEK_SET);
    }
    for (; depth >= 0; --depth) close(fds[depth]);
}

void hostRemoveUnfinishedTransfer() {
    int count = pendingCount;
    pendingCount = 0;
    for (int i = 0; i < count; ++i) {
        const PendingCopy& p = pendingCopies[i];
        struct stat st;
        if (fstatat(p.dir, p.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != p.device || st.st_ino != p.inode) {
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            unlinkat(p.dir, p.name, 0);
        } else {
            removeOwnTree(p.dir, p.name);
        }
    }
}

// Every signal held back while the top entry of a copy is made, until it is
// registered for removal, so that no way out of the run leaves it behind.
struct HeldSignals {
    bool held = false;
    sigset_t old;
    explicit HeldSignals(bool hold) : held(hold) {
        if (!held) return;
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals() {
        if (held) pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
};

// Registers the entry just made under `name` in the directory open as
// `dirFd` as a copy to remove on the way out (the signals held back meanwhile).
static void registerTransfer(int dirFd, const char* name) {
    struct stat st;
    if (pendingCount >= maxPendingCopies || fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    int own = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return;
    PendingCopy& p = pendingCopies[pendingCount];
    p.dir = own;
    copyName(p.name, name);
    p.device = st.st_dev;
    p.inode = st.st_ino;
    pendingCount = pendingCount + 1;
}

// The copies registered are in place or removed: nothing is left to remove.
static void forgetTransfer() {
    int count = pendingCount;
    pendingCount = 0;
    for (int i = 0; i < count; ++i) close(pendingCopies[i].dir);
}

static mode_t currentUmask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

// --- Copying and moving -----------------------------------------------------------------
// Trees are walked through directory descriptors, every entry opened without
// following links and checked to be what was looked at, so that an entry
// swapped for a link while the work goes on never leads it elsewhere.

namespace {

// What a move copied, entry by entry, as it was when it was copied, so that
// only that is removed afterwards.
struct Copied {
    std::string name;
    struct stat st{};
    std::vector<Copied> inside;   // a directory's entries
};

// How a copy treats what it copies.
struct CopyWay {
    bool keepAll = false;     // a move: owner, permission bits, times and attributes as they were
    bool recursive = false;   // directories and the links inside them are copied
    DosCopyKeep keep;         // what a copy keeps of its source (everything, for a move)
    mode_t umask = 0;
    std::string* writingAt = nullptr;   // with keep.links: host path of the directory being written
    bool* madeTop = nullptr;   // set once the top entry of the copy is made (under the temporary name)
    Copied* record = nullptr;  // what the copy copies, when a move removes it afterwards
    int* keptOpen = nullptr;   // a file copied at the top is left open here, not yet synced (a batch syncs it)
};

// Notes that the entry a copy just made under `name` in the directory open
// as `dirFd` is its top entry, when it is, and registers it for removal.
void madeEntry(const CopyWay& way, int dirFd, const char* name) {
    if (way.madeTop == nullptr) return;
    *way.madeTop = true;
    registerTransfer(dirFd, name);
}

// A copied file that has other names, so that a copy that keeps links makes
// its other names links to that copy.
struct CopiedLink {
    dev_t device = 0;          // the source
    ino_t inode = 0;
    std::string path;          // the copy's host path
    dev_t copyDevice = 0;      // the copy
    ino_t copyInode = 0;
};
std::vector<CopiedLink> copiedLinks;

// An open descriptor, closed at the end of its scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

int openDirectory(const std::string& path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Permission bits onto a copy (the source's less the umask, or kept whole),
// and what else it keeps of its source: owner (as far as the host allows),
// times, attributes. A set-user or set-group bit stays only with its owner.
// Then the copy is synced, unless `sync` leaves that to the caller.
int finishCopy(int from, int to, const struct stat& st, const CopyWay& way, bool sync = true) {
    const DosCopyKeep& keep = way.keep;
    bool ownerKept = false;
    if (keep.owner) {
        ownerKept = fchown(to, st.st_uid, st.st_gid) == 0;
        if (!ownerKept) (void)!fchown(to, static_cast<uid_t>(-1), st.st_gid);
    }
    mode_t mode = st.st_mode & 0777 & ~way.umask;
    if (keep.mode) mode = st.st_mode & (ownerKept ? 07777 : 01777);
    if (keep.times) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(to, times) != 0 && !way.keepAll) return errno;
    }
    if (fchmod(to, mode) != 0) return errno;
    if (keep.attributes) hostCopyAttributes(from, to, false);
    return sync ? hostSyncFile(to) : 0;
}

// The copy made already of a file with other names, when it is still the
// file copied then; nullptr for none.
const CopiedLink* earlierCopy(const struct stat& st) {
    for (const CopiedLink& c : copiedLinks) {
        if (c.device != st.st_dev || c.inode != st.st_ino) continue;
        struct stat now;
        if (lstat(c.path.c_str(), &now) == 0 && now.st_dev == c.copyDevice && now.st_ino == c.copyInode) return &c;
    }
    return nullptr;
}

// With keep.links, a file that has other names: a link to the copy made of
// one of them already (0), or ENOENT when there is none to link to.
int linkToEarlierCopy(int dstDir, const char* dstName, const struct stat& st) {
    const CopiedLink* earlier = st.st_nlink > 1 ? earlierCopy(st) : nullptr;
    if (earlier == nullptr) return ENOENT;
    if (linkat(AT_FDCWD, earlier->path.c_str(), dstDir, dstName, 0) != 0) return errno == EEXIST ? EEXIST : ENOENT;
    struct stat made;
    if (fstatat(dstDir, dstName, &made, AT_SYMLINK_NOFOLLOW) == 0 && made.st_dev == earlier->copyDevice &&
        made.st_ino == earlier->copyInode) {
        return 0;
    }
    unlinkat(dstDir, dstName, 0);   // the copy was swapped meanwhile: copied anew
    return ENOENT;
}

// Remembers the copy of a file that has other names.
void rememberCopy(int copyFd, const char* dstName, const struct stat& st, const CopyWay& way) {
    struct stat made;
    if (!way.keep.links || st.st_nlink < 2 || way.writingAt == nullptr || fstat(copyFd, &made) != 0) return;
    copiedLinks.push_back({st.st_dev, st.st_ino, hostJoinName(*way.writingAt, dstName), made.st_dev, made.st_ino});
}

// Opens an entry looked at as `st` and checks that it is still that entry.
int openChecked(int dirFd, const char* name, int flags, const struct stat& st, int& fd) {
    fd = openat(dirFd, name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        close(fd);
        fd = -1;
        return EAGAIN;   // the entry changed under the copy
    }
    if (int err = hostBlockAgain(fd); err != 0) {
        close(fd);
        fd = -1;
        return err;
    }
    return 0;
}

// The bytes [at, end) of `in` written at the same offsets of `out` (end -1:
// to the end of `in`), by the kernel's own copy while the host allows it and
// through a buffer of ours from where it refuses; `at` ends where the source
// ended or at `end`.
int copyRange(int in, int out, off_t& at, off_t end, bool& kernelCopy) {
    static char buffer[1 << 16];
    constexpr off_t step = off_t(1) << 26;   // a bounded piece, so that a signal is taken between pieces
    while (end < 0 || at < end) {
        off_t want = end < 0 ? step : std::min(step, end - at);
        if (kernelCopy) {
            off_t inAt = at, outAt = at;
            ssize_t n = copy_file_range(in, &inAt, out, &outAt, static_cast<std::size_t>(want), 0);
            if (n > 0) {
                at += n;
                continue;
            }
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            // A host or file system without the kernel's copy between these
            // files: the buffer from here on, which reports any real fault.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF &&
                errno != ETXTBSY && errno != EPERM) {
                return errno;
            }
            kernelCopy = false;
        }
        ssize_t n = pread(in, buffer, static_cast<std::size_t>(std::min<off_t>(want, off_t(sizeof buffer))), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = pwrite(out, buffer + done, static_cast<std::size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : ENOSPC;
            done += w;
        }
        at += n;
    }
    return 0;
}

// The bytes of one open file into another, empty one, as cp copies them: the
// copy shares the source's blocks where the file system can (a clone);
// otherwise only the source's data is copied and its holes stay holes, so a
// sparse file takes no more room than it did. Bytes added to the source while
// it is copied are copied too.
int copyBytes(int in, int out) {
    if (ioctl(out, FICLONE, in) == 0) return 0;
    struct stat st;
    if (fstat(in, &st) != 0) return errno;
    off_t size = st.st_size, at = 0, copied = 0;
    bool kernelCopy = true, holes = true;
    while (at < size) {
        off_t data = holes ? lseek(in, at, SEEK_DATA) : at;
        if (data < 0 && errno == ENXIO) break;   // a hole to the end
        if (data < 0) {
            holes = false;   // a file system that cannot tell: all of it is data
            data = at;
        }
        if (data >= size) break;
        off_t hole = holes ? lseek(in, data, SEEK_HOLE) : size;
        if (hole < 0) {
            holes = false;
            hole = size;
        }
        hole = std::min(hole, size);
        at = data;
        int rc = copyRange(in, out, at, hole, kernelCopy);
        if (rc != 0) return rc;
        copied = at;
        if (at < hole) return 0;   // the source was cut short meanwhile: the copy is what it holds
    }
    // The source's last hole, then anything added after it.
    if (copied < size && ftruncate(out, size) != 0) return errno;
    at = size;
    return copyRange(in, out, at, -1, kernelCopy);
}

int copyAt(int srcDir, const char* srcName, int dstDir, const char* dstName, const CopyWay& way, bool top);

int copyFileAt(int srcDir, const char* srcName, int dstDir, const char* dstName, const struct stat& st,
               const CopyWay& way, int followFlag) {
    if (way.keep.links) {
        int linked = linkToEarlierCopy(dstDir, dstName, st);
        if (linked != ENOENT) return linked;
    }
    int in;
    int rc = openChecked(srcDir, srcName, O_RDONLY | followFlag, st, in);
    if (rc != 0) return rc;
    Fd input(in);
    int made;
    {
        HeldSignals held(way.madeTop != nullptr);
        made = openat(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made < 0) return errno;
        madeEntry(way, dstDir, dstName);
    }
    Fd out(made);
    rc = copyBytes(in, out.fd);
    if (rc == 0) rc = finishCopy(in, out.fd, st, way, way.keptOpen == nullptr);
    if (rc == 0) rememberCopy(out.fd, dstName, st, way);
    if (rc == 0 && way.keptOpen != nullptr) {
        *way.keptOpen = out.fd;
        out.fd = -1;
        return 0;
    }
    int closed = close(out.fd);
    out.fd = -1;
    return rc != 0       ? rc
           : closed == 0 ? 0
                         : errno;
}

int copyLinkAt(int srcDir, const char* srcName, int dstDir, const char* dstName, const struct stat& st,
               const CopyWay& way) {
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlinkat(srcDir, srcName, target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= target.size()) return EAGAIN;   // it changed under the copy
    target.resize(static_cast<std::size_t>(n));
    {
        HeldSignals held(way.madeTop != nullptr);
        if (symlinkat(target.c_str(), dstDir, dstName) != 0) return errno;
        madeEntry(way, dstDir, dstName);
    }
    if (way.keep.owner) (void)!fchownat(dstDir, dstName, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    if (way.keep.times) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(dstDir, dstName, times, AT_SYMLINK_NOFOLLOW);
    }
    return 0;
}

int copyDirectoryAt(int srcDir, const char* srcName, int dstDir, const char* dstName, const struct stat& st,
                    const CopyWay& way, int followFlag) {
    int from;
    int rc = openChecked(srcDir, srcName, O_RDONLY | O_DIRECTORY | followFlag, st, from);
    if (rc != 0) return rc;
    Fd source(from);
    {
        HeldSignals held(way.madeTop != nullptr);
        if (mkdirat(dstDir, dstName, 0700) != 0) return errno;
        madeEntry(way, dstDir, dstName);
    }
    CopyWay inside = way;
    inside.madeTop = nullptr;
    inside.keptOpen = nullptr;
    Fd target(openat(dstDir, dstName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (target.fd < 0) return errno;
    std::vector<std::string> names;
    rc = hostNamesIn(from, names);
    std::sort(names.begin(), names.end());
    std::string parent;
    if (way.writingAt != nullptr) {
        parent = *way.writingAt;
        *way.writingAt = hostJoinName(parent, dstName);
    }
    for (std::size_t i = 0; rc == 0 && i < names.size(); ++i) {
        if (way.record != nullptr) {
            way.record->inside.emplace_back();
            inside.record = &way.record->inside.back();   // filled by this entry's copy alone
        }
        rc = copyAt(from, names[i].c_str(), target.fd, names[i].c_str(), inside, false);
    }
    if (way.writingAt != nullptr) *way.writingAt = parent;
    if (rc == 0) rc = finishCopy(from, target.fd, st, way);
    return rc;
}

// Copies one entry to a name where nothing is. The top of a plain copy
// follows a link; everything else copies links as links.
int copyAt(int srcDir, const char* srcName, int dstDir, const char* dstName, const CopyWay& way, bool top) {
    bool follow = top && !way.keepAll && !way.recursive;
    int followFlag = follow ? 0 : O_NOFOLLOW;
    struct stat st;
    if (fstatat(srcDir, srcName, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (way.record != nullptr) {
        way.record->name = srcName;
        way.record->st = st;
    }
    if (S_ISREG(st.st_mode)) return copyFileAt(srcDir, srcName, dstDir, dstName, st, way, followFlag);
    if (S_ISLNK(st.st_mode)) return copyLinkAt(srcDir, srcName, dstDir, dstName, st, way);
    if (S_ISDIR(st.st_mode)) {
        return way.recursive ? copyDirectoryAt(srcDir, srcName, dstDir, dstName, st, way, followFlag) : EISDIR;
    }
    return EINVAL;
}

// Removes an entry and, for a directory, everything in it, never through a link.
int removeAt(int dirFd, const char* name) {
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return unlinkat(dirFd, name, 0) == 0 ? 0 : errno;
    int inner;
    int rc = openChecked(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, st, inner);
    if (rc != 0) return rc;
    Fd dir(inner);
    std::vector<std::string> names;
    rc = hostNamesIn(inner, names);
    for (const auto& n : names) {
        int r = removeAt(inner, n.c_str());
        if (rc == 0) rc = r;
    }
    if (rc != 0) return rc;
    return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Renames a finished copy into place; without `replace` never over an
// existing entry.
int renameIntoPlace(int dirFd, const std::string& temp, const std::string& name, bool replace) {
    if (replace) return renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0 ? 0 : errno;
    return hostRenameNoReplace(dirFd, temp, name);
}

// A copy that replaces an existing file takes that file's owner, permission
// bits and extended attributes, as a copy written into it would keep them,
// unless the copy keeps its source's; then it is synced, unless `sync`
// leaves that to the caller.
int keepTargetsOwnAttributes(int dirFd, const std::string& name, const std::string& temp, const DosCopyKeep& keep,
                             bool sync = true) {
    if (keep.owner && keep.mode) return 0;
    Fd old(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (old.fd < 0 || fstat(old.fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;   // nothing to keep
    Fd copy(openat(dirFd, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (copy.fd < 0) return errno;
    if (!keep.owner) (void)!fchown(copy.fd, st.st_uid, st.st_gid);
    if (!keep.mode && fchmod(copy.fd, st.st_mode & 07777) != 0) return errno;
    if (!keep.mode && !keep.attributes) hostCopyAttributes(old.fd, copy.fd, false);
    return sync ? hostSyncFile(copy.fd) : 0;
}

// Whether an entry is still what was copied: the same file, and for what is
// not a directory the same type, owner, mode, size and times of change (a
// file written to, or whose inode has another use, differs). `unlinked`
// holds the files of which another name has been removed already (their
// change time moved with their link count).
bool stillAsCopied(const struct stat& now, const struct stat& then, const std::set<std::pair<dev_t, ino_t>>& unlinked) {
    if (now.st_dev != then.st_dev || now.st_ino != then.st_ino || (now.st_mode & S_IFMT) != (then.st_mode & S_IFMT)) {
        return false;
    }
    if (S_ISDIR(now.st_mode)) return true;   // its entries are looked at one by one
    bool linkCount = unlinked.count({now.st_dev, now.st_ino}) != 0;
    return now.st_mode == then.st_mode && now.st_uid == then.st_uid && now.st_gid == then.st_gid &&
           now.st_size == then.st_size && now.st_mtim.tv_sec == then.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == then.st_mtim.tv_nsec &&
           (linkCount || (now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec == then.st_ctim.tv_nsec));
}

// Goes through what a move copied as it stands now, in the directory open as
// `dirFd`: with `remove`, removes each entry that is still what was copied
// (a directory once it is empty), through descriptors and never through a
// link; `kept` gets the host path (`path`) of each entry found there that is
// not what was copied (created, changed or swapped since), which stays.
// Without `remove` it only looks. 0, or the errno of a removal that failed;
// an entry gone already is no failure.
int throughCopied(int dirFd, const Copied& c, const std::string& path, bool remove, std::vector<std::string>& kept,
                  std::set<std::pair<dev_t, ino_t>>& unlinked) {
    struct stat now;
    if (fstatat(dirFd, c.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (!stillAsCopied(now, c.st, unlinked)) {
        kept.push_back(path);
        return 0;
    }
    if (!S_ISDIR(now.st_mode)) {
        if (!remove) return 0;
        if (unlinkat(dirFd, c.name.c_str(), 0) != 0) return errno == ENOENT ? 0 : errno;
        if (now.st_nlink > 1) unlinked.insert({now.st_dev, now.st_ino});
        return 0;
    }
    int inner;
    int rc = openChecked(dirFd, c.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, c.st, inner);
    if (rc == EAGAIN) {   // swapped between the look and the opening
        kept.push_back(path);
        return 0;
    }
    if (rc != 0) return rc;
    Fd dir(inner);
    std::vector<std::string> names;
    rc = hostNamesIn(inner, names);
    std::size_t keptBefore = kept.size();
    for (const auto& name : names) {
        const Copied* entry = nullptr;
        for (const Copied& e : c.inside) {
            if (e.name == name) entry = &e;
        }
        std::string inside = hostJoinName(path, name);
        int r = entry == nullptr ? (kept.push_back(inside), 0) : throughCopied(inner, *entry, inside, remove, kept, unlinked);
        if (rc == 0) rc = r;
    }
    if (!remove || rc != 0 || kept.size() != keptBefore) return rc;
    return unlinkat(dirFd, c.name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

// The whole copy: under a temporary name beside the target, then renamed
// into place and its directory synced; the temporary copy is removed when
// anything fails before it is in place, and on any end of the run meanwhile.
// `placed` says whether it is, which it may be when the directory could not
// be synced (that failure is the result) or the temporary name left by a
// link could not be removed (dosHostNameLeft). With `record` (a move), the
// source is looked at again before the copy goes into place: what changed
// meanwhile stops it (dosHostChangedMeanwhile, nothing placed).
int copyIntoPlace(int srcDir, const std::string& sourceName, int dstDir, const std::string& targetDir,
                  const std::string& targetName, const CopyWay& way, bool replace, bool& placed) {
    placed = false;
    struct stat st;
    bool follow = !way.keepAll && !way.recursive;
    if (fstatat(srcDir, sourceName.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(st.st_mode) && !way.recursive) return EISDIR;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return EINVAL;
    std::string temp;
    int rc = EEXIST;
    std::size_t linksBefore = copiedLinks.size();
    std::string writingAt = targetDir;
    CopyWay here = way;
    if (way.keep.links) here.writingAt = &writingAt;
    // Only a temporary name that another took is tried anew; whatever this
    // copy made under its name is its own, to remove.
    bool made = false;
    here.madeTop = &made;
    for (int attempt = 0; rc == EEXIST && !made && attempt < 100; ++attempt) {
        temp = hostTemporaryName();
        if (way.record != nullptr) *way.record = Copied{};
        rc = copyAt(srcDir, sourceName.c_str(), dstDir, temp.c_str(), here, true);
    }
    if (rc == 0 && replace && !way.keepAll && S_ISREG(st.st_mode)) {
        rc = keepTargetsOwnAttributes(dstDir, targetName, temp, way.keep);
    }
    if (rc == 0) transferStep("copy-written");
    if (rc == 0 && way.record != nullptr) {
        std::vector<std::string> changed;
        std::set<std::pair<dev_t, ino_t>> none;
        rc = throughCopied(srcDir, *way.record, sourceName, false, changed, none);
        if (rc == 0 && !changed.empty()) rc = dosHostChangedMeanwhile;
    }
    if (rc == 0) rc = renameIntoPlace(dstDir, temp, targetName, replace);
    placed = rc == 0 || rc == hostTemporaryNameLeft;
    if (!placed) {
        copiedLinks.resize(linksBefore);
        if (made) removeAt(dstDir, temp.c_str());
        forgetTransfer();
        return rc;
    }
    forgetTransfer();
    // A second name a link left is removed once more; one that stays is said.
    if (rc == hostTemporaryNameLeft && unlinkat(dstDir, temp.c_str(), 0) == 0) rc = 0;
    // The copies remembered under the temporary name are now at the target.
    const std::string written = hostJoinName(targetDir, temp), atTarget = hostJoinName(targetDir, targetName);
    for (std::size_t i = linksBefore; i < copiedLinks.size(); ++i) {
        copiedLinks[i].path = atTarget + copiedLinks[i].path.substr(written.size());
    }
    hostForgetListings();
    int synced = hostSyncFile(dstDir);
    return synced != 0 ? synced : rc;
}

}  // namespace

int dosCopyHostEntryErrno(std::string_view from, std::string_view to, bool recursive, bool replace,
                          const DosCopyKeep& keep, bool& placed) {
    placed = false;
    CopyWay way;
    way.recursive = recursive;
    way.keep = keep;
    way.umask = currentUmask();
    HostSplit source = hostSplitPath(from), target = hostSplitPath(to);
    Fd srcDir(openDirectory(source.dir));
    if (srcDir.fd < 0) return errno;
    Fd dstDir(openDirectory(target.dir));
    if (dstDir.fd < 0) return errno;
    return copyIntoPlace(srcDir.fd, source.last, dstDir.fd, target.dir, target.last, way, replace, placed);
}

int dosOpenHostDirectoryErrno(std::string_view path, DosOpenedDirectory& dir) {
    dosCloseHostDirectory(dir);
    dir.path = std::string(path);
    dir.handle = openDirectory(dir.path);
    return dir.handle < 0 ? errno : 0;
}

void dosCloseHostDirectory(DosOpenedDirectory& dir) {
    if (dir.handle >= 0) close(dir.handle);
    dir.handle = -1;
}

int dosSyncHostDirectoryErrno(const DosOpenedDirectory& dir) { return hostSyncFile(dir.handle); }

int dosMoveHostEntryInErrno(const DosOpenedDirectory& fromDir, std::string_view fromPath, const DosOpenedDirectory& toDir,
                            std::string_view toPath, bool replace, bool syncRename, DosMoveState& state) {
    state = DosMoveState{};
    HostSplit source = hostSplitPath(fromPath), target = hostSplitPath(toPath);
    const char* from = source.last.c_str();
    const char* to = target.last.c_str();
    int rc = 0;
    if (replace) {
        rc = renameat(fromDir.handle, from, toDir.handle, to) == 0 ? 0 : errno;
    } else if (renameat2(fromDir.handle, from, toDir.handle, to, RENAME_NOREPLACE) == 0) {
        rc = 0;
    } else if (errno == EINVAL || errno == ENOSYS) {
        struct stat st;
        rc = fstatat(toDir.handle, to, &st, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST
             : renameat(fromDir.handle, from, toDir.handle, to) == 0  ? 0
                                                                      : errno;
    } else {
        rc = errno;
    }
    hostForgetListings();
    if (rc == 0) {
        state.arrived = true;
        state.renamed = !syncRename;
        if (!syncRename) return 0;
        int synced = hostSyncFile(toDir.handle);
        int left = hostSyncFile(fromDir.handle);
        rc = synced != 0 ? synced : left;
        state.synced = rc == 0;
        return rc;
    }
    state.sourceLeft = true;
    if (rc != EXDEV) return rc;
    CopyWay way;
    way.keepAll = true;
    way.recursive = true;
    way.keep = DosCopyKeep{true, true, true, false, true};
    Copied copied;
    way.record = &copied;
    // The source goes only once its copy is known to be on disk.
    rc = copyIntoPlace(fromDir.handle, source.last, toDir.handle, target.dir, target.last, way, replace,
                       state.arrived);
    if (state.arrived && rc != 0 && rc != dosHostNameLeft) state.synced = false;
    if (rc != 0 && rc != dosHostNameLeft) return rc;
    int nameLeft = rc;
    transferStep("copied");
    std::set<std::pair<dev_t, ino_t>> unlinked;
    std::string sourcePath(fromPath);
    while (sourcePath.size() > 1 && sourcePath.back() == '/') sourcePath.pop_back();
    rc = throughCopied(fromDir.handle, copied, sourcePath, true, state.kept, unlinked);
    hostForgetListings();
    if (rc == 0 && !state.kept.empty()) rc = dosHostChangedMeanwhile;
    if (rc != 0) return rc;
    state.sourceLeft = false;
    rc = hostSyncFile(fromDir.handle);
    state.synced = rc == 0;
    return rc != 0 ? rc : nameLeft;
}

int dosMoveHostEntryErrno(std::string_view fromView, std::string_view toView, bool replace, DosMoveState& state) {
    state = DosMoveState{};
    // Both directories are opened once: the rename, the copy and the removal
    // of the source all act in these, wherever their paths lead meanwhile.
    DosOpenedDirectory fromDir, toDir;
    int rc = dosOpenHostDirectoryErrno(hostSplitPath(fromView).dir, fromDir);
    if (rc == 0) rc = dosOpenHostDirectoryErrno(hostSplitPath(toView).dir, toDir);
    if (rc == 0) rc = dosMoveHostEntryInErrno(fromDir, fromView, toDir, toView, replace, true, state);
    dosCloseHostDirectory(fromDir);
    dosCloseHostDirectory(toDir);
    return rc;
}

namespace {

// One copy of a group of dosCopyHostFiles while it is made.
struct Making {
    std::string temp;
    bool made = false;   // its top entry is there under `temp`
    int fd = -1;         // the copy, open until it is synced
};

// The copies of a group: each written whole under a temporary name, then
// all synced one after the other (so the host puts them on disk together),
// then each renamed into place.
void copyGroup(DosFileCopy* copies, std::size_t count, const CopyWay& way) {
    std::vector<Making> making(count);
    for (std::size_t i = 0; i < count; ++i) {
        DosFileCopy& c = copies[i];
        Making& m = making[i];
        CopyWay here = way;
        here.madeTop = &m.made;
        here.keptOpen = &m.fd;
        int rc = EEXIST;
        // Only a temporary name that another took is tried anew.
        for (int attempt = 0; rc == EEXIST && !m.made && attempt < 100; ++attempt) {
            m.temp = hostTemporaryName();
            rc = copyAt(c.from->handle, c.fromName.c_str(), c.to->handle, m.temp.c_str(), here, true);
        }
        if (rc == 0 && c.replace) rc = keepTargetsOwnAttributes(c.to->handle, c.toName, m.temp, way.keep, false);
        if (rc == 0) transferStep("copy-written");
        c.result = rc;
        if (rc != 0 && m.made) {
            // A copy that failed gives its room back before the next is
            // written: on a full disk, the next may fit, as it would alone.
            if (m.fd >= 0) close(m.fd);
            m.fd = -1;
            removeAt(c.to->handle, m.temp.c_str());
            m.made = false;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        DosFileCopy& c = copies[i];
        Making& m = making[i];
        if (m.fd >= 0) {
            int synced = c.result == 0 ? hostSyncFile(m.fd) : 0;
            int closed = close(m.fd) == 0 ? 0 : errno;
            m.fd = -1;
            if (c.result == 0) c.result = synced != 0 ? synced : closed;
        }
        if (c.result == 0) c.result = renameIntoPlace(c.to->handle, m.temp, c.toName, c.replace);
        c.placed = c.result == 0 || c.result == hostTemporaryNameLeft;
        if (!c.placed && m.made) removeAt(c.to->handle, m.temp.c_str());
        // A second name a link left is removed once more; one that stays is said.
        if (c.result == hostTemporaryNameLeft && unlinkat(c.to->handle, m.temp.c_str(), 0) == 0) c.result = 0;
    }
    forgetTransfer();
}

}  // namespace

void dosCopyHostFiles(std::vector<DosFileCopy>& copies, bool recursive, const DosCopyKeep& keep) {
    CopyWay way;
    way.recursive = recursive;
    way.keep = keep;
    way.umask = currentUmask();
    if (keep.links) {
        // The copies of other names of a file are made one by one, each in
        // place before the next links to it.
        for (DosFileCopy& c : copies) {
            c.result = copyIntoPlace(c.from->handle, c.fromName, c.to->handle, c.to->path, c.toName, way, c.replace,
                                     c.placed);
        }
        return;
    }
    for (std::size_t at = 0; at < copies.size(); at += maxPendingCopies) {
        copyGroup(copies.data() + at, std::min<std::size_t>(maxPendingCopies, copies.size() - at), way);
    }
    hostForgetListings();
}
