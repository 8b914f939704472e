// The file record: opening the entry a DOS path names, writing out the buffer, flushing, closing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"
#include "platform/host_fs.h"
#include "platform/host_listings.h"
#include "platform/host_paths.h"

// A fresh record for a file just opened.
void hostStartFile(DosFile& file, int fd, bool writing) {
    file.handle = fd;
    file.writing = writing;
    file.error = 0;
    file.readAt = 0;
    file.unsentBytes = 0;
    file.bufferStart = 0;
    file.bufferEnd = 0;
    file.bufferOffset = 0;
    file.atTextEnd = false;
    file.endsAtBufferEnd = false;
    file.lineContinues = false;
    file.afterCr = false;
    file.synced = false;
    file.readEnd = -1;
    file.endedAtCtrlZ = false;
    file.ctrlZAt = -1;
    file.cutError = 0;
}

bool hostIsCreatableName(std::string_view name) {
    for (char c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (c == '*' || c == '?' || b < 0x20) return false;
    }
    return true;
}

// Opens the entry a DOS path names. An existing entry is required unless
// O_CREAT is in flags (a new one gets `mode`, less the umask); a directory
// cannot be opened as a file.
int hostOpenEntry(std::string_view path, int flags, int& fd, mode_t mode) {
    fd = -1;
    ResolvedPath r;
    int rc = hostResolveDosPath(path, r);
    if (rc != dosOk) return rc;
    if (!hostIsEntryName(r.lastComponent)) return dosErrAccessDenied;
    if (!r.exists && (flags & O_CREAT) == 0) return dosErrFileNotFound;
    if (!r.exists && !hostIsCreatableName(r.lastComponent)) return dosErrPathNotFound;
    std::string host = hostPathOf(r);
    // A read-only file (owner's write bit clear) is not opened for writing,
    // whoever runs the program.
    struct stat before;
    if (r.exists && (flags & O_ACCMODE) != O_RDONLY && stat(host.c_str(), &before) == 0 &&
        S_ISREG(before.st_mode) && (before.st_mode & S_IWUSR) == 0) {
        return dosErrAccessDenied;
    }
    if (!r.exists) hostForgetListings();
    // Another user's link is followed for writing only to a file that user
    // could write.
    bool writing = (flags & O_ACCMODE) != O_RDONLY;
    std::vector<struct stat> links;
    if (writing && !hostLinksOnWay(host, links)) return dosErrAccessDenied;
    // Not blocking on the open itself: a FIFO without a writer must not hang
    // the run. Reads and writes block as usual afterwards.
    fd = open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return hostErrorOf(errno, dosErrAccessDenied);
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        (writing && !links.empty() && !hostLinksLetWrite(host, links, fd, -1))) {
        close(fd);
        fd = -1;
        return dosErrAccessDenied;
    }
    if (int err = hostBlockAgain(fd); err != 0) {
        close(fd);
        fd = -1;
        return hostErrorOf(err, dosErrAccessDenied);
    }
    return dosOk;
}

int hostBlockAgain(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    return 0;
}

// Opens the entry and gives the file a fresh record.
int hostOpenFile(DosFile& file, std::string_view path, int flags, bool writing) {
    int fd;
    int rc = hostOpenEntry(path, flags, fd);
    if (rc != dosOk) return rc;
    hostStartFile(file, fd, writing);
    return dosOk;
}

// Once a megabyte has gone to a file, asks the system to start putting it on
// disk, so that the flush to disk at the end of a long copy (the data file's
// replacement) waits only for its last megabyte at most; in larger steps, a
// copy of a few megabytes would wait for most of itself. A hint: its failure
// changes nothing. `unsentBytes` counts the bytes written since they were
// last handed on this way.
static void startWriteBehind(DosFile& file, std::size_t written) {
    file.unsentBytes += static_cast<std::int64_t>(written);
#ifdef __linux__
    constexpr std::int64_t writeBehindBytes = std::int64_t(1) << 20;
    if (file.unsentBytes < writeBehindBytes) return;
    off_t end = lseek(file.handle, 0, SEEK_CUR);
    if (end >= file.unsentBytes) sync_file_range(file.handle, end - file.unsentBytes, file.unsentBytes, SYNC_FILE_RANGE_WRITE);
    file.unsentBytes = 0;
#endif
}

// Writes out the buffer of a file open for writing; the first failure sticks.
int hostWriteBuffer(DosFile& file) {
    if (file.error != 0) return file.error;
    std::size_t done = 0;
    while (done < file.bufferEnd) {
        ssize_t n = write(file.handle, file.buffer + done, file.bufferEnd - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            file.error = n < 0 ? hostErrorOf(errno, dosErrWrite) : dosErrWrite;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    file.bufferEnd = 0;
    if (done > 0) file.synced = false;
    startWriteBehind(file, done);
    return file.error;
}

int dosFlushFile(DosFile& file) {
    if (file.handle < 0 || !file.writing) return dosErrFileNotOpen;
    if (hostWriteBuffer(file) != 0) return file.error;
    // Once is enough: a second flush with nothing written since forces nothing.
    if (file.synced) return dosOk;
    if (int err = hostSyncFile(file.handle); err != 0) file.error = hostErrorOf(err, dosErrWrite);
    file.synced = file.error == 0;
    return file.error;
}

int dosCloseFile(DosFile& file) {
    if (file.handle < 0) return dosErrFileNotOpen;
    int rc = dosOk;
    if (file.writing) {
        hostWriteBuffer(file);
        if (close(file.handle) != 0 && file.error == 0) file.error = hostErrorOf(errno, dosErrWrite);
        rc = file.error;
    } else {
        close(file.handle);
    }
    file.handle = -1;
    return rc;
}
