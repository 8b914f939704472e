// The writers' lock on a data file itself, and whole lines appended under it or none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"
#include "platform/host_identity.h"
#include "platform/host_locks.h"
#include "platform/host_run.h"
#include "platform/hostops.h"
#include "text/dbcs.h"

// Lines being appended: the file and where a cut leaves it, the end of its
// last whole line (moved on as writes complete). The handler of a signal may
// cut while it changes, so it is an atomic that needs no lock.
static volatile sig_atomic_t recordPending = 0;
static int recordHandle = -1;
static std::atomic<off_t> recordKeep{0};
static_assert(std::atomic<off_t>::is_always_lock_free);

// Cuts a file back to `keep`, the end of its last whole line, after a signal
// too; when the cut fails, a Ctrl-Z put at `keep` ends the text there for
// every reader, and the next append, which cuts the file at a Ctrl-Z among
// its last 128 bytes (a part of one line is less), takes the part away.
// 0, or the errno of the failed cut. Safe in a signal handler.
static int cutBack(int fd, off_t keep) {
    int rc;
    while ((rc = ftruncate(fd, keep)) != 0 && errno == EINTR) {}
    if (rc == 0) return 0;
    int err = errno;
    while (pwrite(fd, "\x1A", 1, keep) < 0 && errno == EINTR) {}
    return err;
}

void hostCutUnfinishedRecord() {
    if (recordPending) {
        recordPending = 0;
        cutBack(recordHandle, recordKeep.load());
    }
}

// --- The lock ---------------------------------------------------------------------
// The writers' lock is a write lock of the open file description (fcntl
// F_OFD_SETLK) on the data file opened for writing: only a process that may
// write the file can hold it. A read lock, all that a process that may only
// read the file can take, still keeps it from being granted; a writer waits
// for such a lock a few seconds at most, then gives up.

namespace {

// How long a writer waits before it says so, and how long it waits for a
// read lock, in milliseconds.
constexpr long noticeAfter = 1000;
constexpr long readLockPatience = 5000;

long millisecondsSince(const struct timespec& start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

struct flock wholeFile(short type) {
    struct flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

// The kind of lock that keeps the writers' lock of `fd` from being granted
// now: F_WRLCK (another writer), F_RDLCK, or F_UNLCK when none does.
short lockInTheWay(int fd) {
    struct flock range = wholeFile(F_WRLCK);
    if (fcntl(fd, F_OFD_GETLK, &range) != 0) return F_UNLCK;
    return range.l_type;
}

// Opens the file a path names for writing, through links that may lead a
// write there (see dosMayWriteThrough); -1 with errno set, or EACCES for
// anything else refused.
int openForLock(const std::string& host) {
    std::vector<struct stat> links;
    if (!hostLinksOnWay(host, links)) {
        errno = EACCES;
        return -1;
    }
    int fd = open(host.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == EACCES) fd = open(host.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                    (!links.empty() && !hostLinksLetWrite(host, links, fd, -1)))) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Takes the writers' lock of `fd`, waiting for other writers as long as they
// hold it; 0, or the DOS error number of a failure (5 for a read lock held
// too long).
int takeWritersLock(int fd, std::string_view dataFilePath) {
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool told = false;
    long readLockedSince = -1;
    long pause = 1;
    for (;;) {
        struct flock range = wholeFile(F_WRLCK);
        if (fcntl(fd, F_OFD_SETLK, &range) == 0) return dosOk;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return hostErrorOf(errno, dosErrAccessDenied);
        long waited = millisecondsSince(start);
        if (!told) {
            // What has been written so far is shown before the wait.
            dosFlush();
            if (waited >= noticeAfter) {
                dosWriteProgramNote("waiting for another run to finish with " +
                                    dosTextToHost(view(dosExpandPath(dataFilePath))));
                told = true;
            }
        }
        if (lockInTheWay(fd) == F_RDLCK) {
            if (readLockedSince < 0) readLockedSince = waited;
            if (waited - readLockedSince >= readLockPatience) {
                dosWriteProgramNote(dosTextToHost(view(dosExpandPath(dataFilePath))) +
                                    " is held by a process that does not write it; not waiting any longer");
                return dosErrAccessDenied;
            }
        } else {
            readLockedSince = -1;
        }
        struct timespec nap = {0, pause * 1000000};
        nanosleep(&nap, nullptr);
        pause = pause < 50 ? pause * 2 : 50;
    }
}

}  // namespace

int dosLockExclusive(DosLock& lock, std::string_view dataFilePath) {
    lock = DosLock{};
    std::string host;
    int rc = hostEntryPath(dataFilePath, host);
    if (rc != dosOk) return rc;
    for (;;) {
        if (!hostNamesRegularFile(host)) {
            struct stat st;
            return lstat(host.c_str(), &st) != 0 ? hostErrorOf(errno, dosErrAccessDenied) : dosErrAccessDenied;
        }
        int fd = openForLock(host);
        if (fd < 0) return hostErrorOf(errno, dosErrAccessDenied);
        rc = takeWritersLock(fd, dataFilePath);
        if (rc != dosOk) {
            close(fd);
            return rc;
        }
        // The run that held the lock may have replaced the file: then the
        // lock of the file the path names now is taken instead.
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(host.c_str(), &named) == 0 && hostSameFile(named, held)) {
            lock.handle = fd;
            lock.device = held.st_dev;
            lock.inode = held.st_ino;
            hostHoldOutput(true);
            return dosOk;
        }
        close(fd);
    }
}

bool hostLockNow(int fd) {
    struct flock range = wholeFile(F_WRLCK);
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

void hostMoveLock(DosLock& lock, int fd, std::uint64_t device, std::uint64_t inode) {
    struct flock range = wholeFile(F_UNLCK);
    fcntl(lock.handle, F_OFD_SETLK, &range);
    close(lock.handle);
    lock.handle = fd;
    lock.device = device;
    lock.inode = inode;
}

void dosUnlock(DosLock& lock) {
    if (lock.handle < 0) return;
    struct flock range = wholeFile(F_UNLCK);
    fcntl(lock.handle, F_OFD_SETLK, &range);
    close(lock.handle);
    lock.handle = -1;
    hostHoldOutput(false);
}

std::int64_t dosLockedFileSize(const DosLock& lock) {
    struct stat st;
    if (lock.handle < 0 || fstat(lock.handle, &st) != 0) return -1;
    return st.st_size;
}

DosFileState dosLockedFileState(const DosLock& lock) {
    struct stat st;
    if (lock.handle < 0 || fstat(lock.handle, &st) != 0) return DosFileState{};
    return hostFileStateOf(st);
}

// --- Whole records ------------------------------------------------------------------

int dosWriteRecord(DosFile& file, std::string_view record) {
    if (file.handle < 0 || !file.writing) return dosErrFileNotOpen;
    if (hostWriteBuffer(file) != 0) return file.error;
    off_t start = lseek(file.handle, 0, SEEK_CUR);
    if (start < 0) return file.error = hostErrorOf(errno, dosErrWrite);
    recordHandle = file.handle;
    recordKeep.store(start);
    recordPending = 1;
    file.synced = false;
    std::size_t done = 0;
    while (done < record.size()) {
        ssize_t n = write(file.handle, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            file.error = n < 0 ? hostErrorOf(errno, dosErrWrite) : dosErrWrite;
            break;
        }
        // The lines this write completed are on the file to stay.
        const void* lf = memrchr(record.data() + done, '\n', static_cast<std::size_t>(n));
        done += static_cast<std::size_t>(n);
        if (lf != nullptr) recordKeep.store(start + (static_cast<const char*>(lf) - record.data()) + 1);
    }
    if (file.error != 0) {
        off_t keep = recordKeep.load();
        if (start + static_cast<off_t>(done) != keep) file.cutError = cutBack(file.handle, keep);
        lseek(file.handle, keep, SEEK_SET);
    }
    recordPending = 0;
    return file.error;
}
