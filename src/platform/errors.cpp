// The DOS error numbers of host failures.
#include <cerrno>
#include <new>

#include "platform/dos.h"
#include "platform/host_errors.h"

int hostErrorOf(int err, int fallback) {
    switch (err) {
    // clang-format off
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
    // clang-format on
    case ENOMEM:
        // A buffer the C library could not have (a directory stream, a
        // file's) is memory the run wanted like any other.
        if (std::new_handler answer = std::get_new_handler(); answer != nullptr) answer();
        return fallback;
    default:
        return fallback;
    }
}
