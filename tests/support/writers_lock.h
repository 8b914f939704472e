// The writers' lock of a data file as the program takes it, for tests that
// stand for another writer or for a process that may only read the file: a
// lock of the open file description (fcntl F_OFD_SETLK) on the whole file,
// a write lock on a descriptor opened for writing, a read lock on one opened
// for reading.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace wlock {

// Takes a lock of the given type (F_WRLCK, F_RDLCK) on an open file, waiting
// for it when `wait`; false when it is not granted.
inline bool take(int fd, short type, bool wait = true) {
    struct flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0;
}

inline void release(int fd) {
    struct flock range{};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    fcntl(fd, F_OFD_SETLK, &range);
}

// Whether a writer could take the lock of the file at `path` now.
inline bool isFree(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    bool free = fd >= 0 && take(fd, F_WRLCK, false);
    if (fd >= 0) close(fd);
    return free;
}

// The file at `path` opened for writing with its writers' lock held; -1 when
// either fails.
inline int hold(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && !take(fd, F_WRLCK)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

}  // namespace wlock
