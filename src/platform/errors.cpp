// The DOS error numbers of host failures.
#include <cerrno>

#include "platform/host.h"

// Sorts an errno value passed in, not the global one, into a few DOS error numbers, with the
// caller's fallback for the rest.
int hostErrorOf(int err, int fallback) {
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
    // An err of 0 lands here too and returns the fallback, not success.
    default:
        return fallback;
    }
}
