// The writers' lock on a data file itself, and whole lines appended under it or none.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/host.h"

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

int dosLockExclusive(DosLock& lock, std::string_view dataFilePath) {
    lock = DosLock{};
    std::string host;
    int rc = hostEntryPath(dataFilePath, host);
    if (rc != dosOk) return rc;
    bool shown = false;
    for (;;) {
        if (!hostNamesRegularFile(host)) {
            struct stat st;
            return lstat(host.c_str(), &st) != 0 ? hostErrorOf(errno, dosErrAccessDenied) : dosErrAccessDenied;
        }
        // Read access is enough for the lock; a file the user may only write
        // is locked all the same.
        int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0 && errno == EACCES) fd = open(host.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return hostErrorOf(errno, dosErrAccessDenied);
        struct stat held, named;
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            close(fd);
            return dosErrAccessDenied;
        }
        // When another run holds the lock, what has been written so far is
        // shown before the wait.
        int got = flock(fd, LOCK_EX | LOCK_NB);
        if (got != 0 && errno == EWOULDBLOCK) {
            if (!shown) dosFlush();
            shown = true;
            while ((got = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
        }
        if (got != 0) {
            rc = hostErrorOf(errno, dosErrAccessDenied);
            close(fd);
            return rc;
        }
        // The run that held the lock may have replaced the file: then the
        // lock of the file the path names now is taken instead.
        if (stat(host.c_str(), &named) == 0 && hostSameFile(named, held)) {
            lock.handle = fd;
            lock.device = held.st_dev;
            lock.inode = held.st_ino;
            return dosOk;
        }
        close(fd);
    }
}

void dosUnlock(DosLock& lock) {
    if (lock.handle < 0) return;
    flock(lock.handle, LOCK_UN);
    close(lock.handle);
    lock.handle = -1;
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
