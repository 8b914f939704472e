// Files under DOS paths: text files (CR LF lines, Ctrl-Z as end of text,
// buffered writes with a sticky error), byte files read through a buffer,
// deleting, renaming, and the DOS error numbers of host failures. The
// writers' lock and the replacement of a file are in writing.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host.h"

int dosErrorOf(int err, int fallback) {
    switch (err) {
    case ENOENT:
        return dosErrFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP:
        return dosErrPathNotFound;
    case EACCES: case EPERM: case EISDIR: case EROFS: case EEXIST: case ENOTEMPTY: case EBUSY:
    case ETXTBSY:
        return dosErrAccessDenied;
    case ENOSPC: case EDQUOT: case EFBIG:
        return dosErrWrite;
    case EBADF:
        return dosErrFileNotOpen;
    default:
        return fallback;
    }
}

// A fresh record for a file just opened.
void startFile(DosFile& file, int fd, bool writing) {
    file.handle = fd;
    file.writing = writing;
    file.error = 0;
    file.position = 0;
    file.bufferStart = 0;
    file.bufferEnd = 0;
    file.bufferOffset = 0;
    file.atTextEnd = false;
    file.endsAtBufferEnd = false;
}

// Whether a name may be given to a new entry: no wildcard or control byte.
static bool isCreatableName(std::string_view name) {
    for (char c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (c == '*' || c == '?' || b < 0x20) return false;
    }
    return true;
}

// Opens the entry a DOS path names. An existing entry is required unless
// O_CREAT is in flags (a new one gets `mode`, less the umask); a directory
// cannot be opened as a file.
static int openEntry(std::string_view path, int flags, int& fd, mode_t mode = 0666) {
    fd = -1;
    ResolvedPath r;
    int rc = resolveDosPath(path, r);
    if (rc != dosOk) return rc;
    if (r.lastComponent.empty() || r.lastComponent == "." || r.lastComponent == "..") return dosErrAccessDenied;
    if (!r.exists && (flags & O_CREAT) == 0) return dosErrFileNotFound;
    if (!r.exists && !isCreatableName(r.lastComponent)) return dosErrPathNotFound;
    std::string host = hostPathOf(r);
    // A read-only file (owner's write bit clear) is not opened for writing,
    // whoever runs the program.
    struct stat before;
    if (r.exists && (flags & O_ACCMODE) != O_RDONLY && stat(host.c_str(), &before) == 0 &&
        S_ISREG(before.st_mode) && (before.st_mode & S_IWUSR) == 0) {
        return dosErrAccessDenied;
    }
    if (!r.exists) forgetListing();
    // Not blocking on the open itself: a FIFO without a writer must not hang
    // the run. Reads and writes block as usual afterwards.
    fd = open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return dosErrorOf(errno, dosErrAccessDenied);
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        fd = -1;
        return dosErrAccessDenied;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return dosOk;
}

// Opens the entry and gives the file a fresh record.
static int openFile(DosFile& file, std::string_view path, int flags, bool writing) {
    int fd;
    int rc = openEntry(path, flags, fd);
    if (rc != dosOk) return rc;
    startFile(file, fd, writing);
    return dosOk;
}

int dosOpenText(DosFile& file, std::string_view path) {
    return openFile(file, path, O_RDONLY, false);
}

int dosCreateText(DosFile& file, std::string_view path) {
    // A new entry only: never an existing file, never through a link.
    return openFile(file, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, true);
}

int dosAppendText(DosFile& file, std::string_view path) {
    int fd;
    int rc = openEntry(path, O_RDWR, fd);
    if (rc != dosOk) return rc;
    // A Ctrl-Z among the last 128 bytes ends the text: cut the file there.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        rc = dosErrorOf(errno, dosErrAccessDenied);
        close(fd);
        return rc;
    }
    off_t size = st.st_size;
    off_t tailStart = size > 128 ? size - 128 : 0;
    char tail[128];
    ssize_t n = pread(fd, tail, static_cast<std::size_t>(size - tailStart), tailStart);
    if (n > 0) {
        const void* z = std::memchr(tail, 0x1A, static_cast<std::size_t>(n));
        if (z != nullptr) {
            size = tailStart + (static_cast<const char*>(z) - tail);
            if (ftruncate(fd, size) != 0) {
                rc = dosErrorOf(errno, dosErrWrite);
                close(fd);
                return rc;
            }
        }
    }
    if (lseek(fd, size, SEEK_SET) < 0) {
        rc = dosErrorOf(errno, dosErrAccessDenied);
        close(fd);
        return rc;
    }
    startFile(file, fd, true);
    return dosOk;
}

// Reads the next block of a text file; false at the physical end or on a
// failure (which sets file.error). A Ctrl-Z in the block ends the text: the
// block is cut there, and no block is read after it.
static bool refillText(DosFile& file) {
    if (file.endsAtBufferEnd) return false;
    for (;;) {
        ssize_t n = read(file.handle, file.buffer, sizeof file.buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            file.error = dosErrorOf(errno, dosErrReadPastEnd);
            return false;
        }
        file.bufferStart = 0;
        file.bufferEnd = static_cast<std::size_t>(n);
        if (const void* z = std::memchr(file.buffer, 0x1A, file.bufferEnd)) {
            file.bufferEnd = std::size_t(static_cast<const char*>(z) - file.buffer);
            file.endsAtBufferEnd = true;
        }
        return file.bufferEnd > 0;
    }
}

bool dosReadTextLine(DosFile& file, std::string& line) {
    line.clear();
    if (file.handle < 0 || file.writing) {
        file.error = dosErrFileNotOpen;
        return false;
    }
    if (file.atTextEnd) return false;
    // Every byte taken for this line is in `line`; at the end of the text a
    // line is returned only when it has bytes.
    for (;;) {
        if (file.bufferStart == file.bufferEnd && !refillText(file)) {
            file.atTextEnd = true;
            return !line.empty() && file.error == 0;
        }
        const char* start = file.buffer + file.bufferStart;
        std::size_t left = file.bufferEnd - file.bufferStart;
        const void* cr = std::memchr(start, '\r', left);
        if (cr == nullptr) {
            line.append(start, left);
            file.bufferStart = file.bufferEnd;
            continue;
        }
        std::size_t i = std::size_t(static_cast<const char*>(cr) - start);
        line.append(start, i);
        file.bufferStart += i + 1;
        // CR: the line ends; an LF right after it belongs to it.
        if (file.bufferStart == file.bufferEnd && !refillText(file)) {
            file.atTextEnd = true;
            return file.error == 0;
        }
        if (file.buffer[file.bufferStart] == '\n') ++file.bufferStart;
        return true;
    }
}

// Once a few megabytes have gone to a file, asks the system to start putting
// them on disk, so that the flush to disk at the end of a long copy (the data
// file's replacement) waits only for its tail. A hint: its failure changes
// nothing. For a file open for writing, `position` counts the bytes not yet
// handed on this way.
static void startWriteBehind(DosFile& file, std::size_t written) {
    file.position += static_cast<std::int64_t>(written);
#ifdef __linux__
    constexpr std::int64_t writeBehindBytes = std::int64_t(4) << 20;
    if (file.position < writeBehindBytes) return;
    off_t end = lseek(file.handle, 0, SEEK_CUR);
    if (end >= file.position) sync_file_range(file.handle, end - file.position, file.position, SYNC_FILE_RANGE_WRITE);
    file.position = 0;
#endif
}

// Writes out the buffer of a file open for writing; the first failure sticks.
int writeBuffer(DosFile& file) {
    if (file.error != 0) return file.error;
    std::size_t done = 0;
    while (done < file.bufferEnd) {
        ssize_t n = write(file.handle, file.buffer + done, file.bufferEnd - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            file.error = n < 0 ? dosErrorOf(errno, dosErrWrite) : dosErrWrite;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    file.bufferEnd = 0;
    startWriteBehind(file, done);
    return file.error;
}

int dosWriteText(DosFile& file, std::string_view text) {
    if (file.handle < 0 || !file.writing) return dosErrFileNotOpen;
    if (file.error != 0) return file.error;
    while (!text.empty()) {
        std::size_t room = sizeof file.buffer - file.bufferEnd;
        if (room == 0) {
            if (writeBuffer(file) != 0) return file.error;
            continue;
        }
        std::size_t n = std::min(room, text.size());
        std::memcpy(file.buffer + file.bufferEnd, text.data(), n);
        file.bufferEnd += n;
        text.remove_prefix(n);
    }
    return dosOk;
}

int dosWriteLineEnd(DosFile& file) { return dosWriteText(file, "\r\n"); }

int dosFlushFile(DosFile& file) {
    if (file.handle < 0 || !file.writing) return dosErrFileNotOpen;
    if (writeBuffer(file) != 0) return file.error;
    if (fsync(file.handle) != 0 && errno != EINVAL && errno != EROFS) file.error = dosErrorOf(errno, dosErrWrite);
    return file.error;
}

int dosCloseFile(DosFile& file) {
    if (file.handle < 0) return dosErrFileNotOpen;
    int rc = dosOk;
    if (file.writing) {
        writeBuffer(file);
        if (close(file.handle) != 0 && file.error == 0) file.error = dosErrorOf(errno, dosErrWrite);
        rc = file.error;
    } else {
        close(file.handle);
    }
    file.handle = -1;
    return rc;
}

// --- Byte files --------------------------------------------------------------------

int dosOpenBytes(DosFile& file, std::string_view path) {
    return openFile(file, path, O_RDONLY, false);
}

int dosFileSize(DosFile& file, std::int64_t& size) {
    size = 0;
    if (file.handle < 0) return dosErrFileNotOpen;
    struct stat st;
    if (fstat(file.handle, &st) != 0) return dosErrorOf(errno, dosErrReadPastEnd);
    size = st.st_size;
    return dosOk;
}

int dosSeek(DosFile& file, std::int64_t position) {
    if (file.handle < 0) return dosErrFileNotOpen;
    file.position = position;
    if (position >= file.bufferOffset && position < file.bufferOffset + std::int64_t(file.bufferEnd)) {
        file.bufferStart = static_cast<std::size_t>(position - file.bufferOffset);
    } else {
        file.bufferStart = file.bufferEnd = 0;
        file.bufferOffset = position;
    }
    return dosOk;
}

int dosReadByte(DosFile& file, std::uint8_t& byte) {
    if (file.handle < 0) return dosErrFileNotOpen;
    if (file.bufferStart >= file.bufferEnd) {
        if (file.position < 0) return dosErrReadPastEnd;
        ssize_t n;
        do {
            n = pread(file.handle, file.buffer, sizeof file.buffer, file.position);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return dosErrorOf(errno, dosErrReadPastEnd);
        if (n == 0) return dosErrReadPastEnd;
        file.bufferOffset = file.position;
        file.bufferStart = 0;
        file.bufferEnd = static_cast<std::size_t>(n);
    }
    byte = static_cast<std::uint8_t>(file.buffer[file.bufferStart++]);
    ++file.position;
    return dosOk;
}

// --- Deleting, renaming, replacing ------------------------------------------------------

// Resolves a path that must name an existing entry (not "." or "..").
static int existingEntry(std::string_view path, ResolvedPath& r) {
    int rc = resolveDosPath(path, r);
    if (rc != dosOk) return rc;
    if (r.lastComponent.empty() || r.lastComponent == "." || r.lastComponent == "..") return dosErrAccessDenied;
    return r.exists ? dosOk : dosErrFileNotFound;
}

int dosDeleteFile(std::string_view path) {
    ResolvedPath r;
    int rc = existingEntry(path, r);
    if (rc != dosOk) return rc;
    std::string host = hostPathOf(r);
    struct stat st;
    if (stat(host.c_str(), &st) == 0) {   // a link is judged by what it points to
        if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return dosErrAccessDenied;
    }
    if (unlink(host.c_str()) != 0) return dosErrorOf(errno, dosErrAccessDenied);
    forgetHostEntry(r.hostDir, r.hostName);
    return dosOk;
}

int dosRenameFile(std::string_view from, std::string_view to) {
    ResolvedPath source, target;
    int rc = existingEntry(from, source);
    if (rc != dosOk) return rc;
    rc = resolveDosPath(to, target);
    if (rc != dosOk) return rc;
    if (target.lastComponent.empty() || target.exists) return dosErrAccessDenied;
    if (!isCreatableName(target.lastComponent)) return dosErrPathNotFound;
    forgetListing();
    if (rename(hostPathOf(source).c_str(), hostPathOf(target).c_str()) != 0) {
        return dosErrorOf(errno, dosErrAccessDenied);
    }
    return dosOk;
}
