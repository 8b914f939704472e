// The entry a DOS path names, checked before use: its host path, links, regular files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"
#include "platform/host_paths.h"
#include "platform/hostops.h"

// The host path of the entry a DOS path names (the name a new entry would get
// when there is none).
int hostEntryPath(std::string_view path, std::string& host) {
    ResolvedPath r;
    int rc = hostResolveDosPath(path, r);
    if (rc != dosOk) return rc;
    if (!hostIsEntryName(r.lastComponent)) return dosErrAccessDenied;
    host = hostPathOf(r);
    return dosOk;
}

// Whether a path's last component, when it is a symbolic link, may be
// followed: the link belongs to the user running the program or to the owner
// of the directory holding it (the rule the kernel applies in sticky
// directories), so that a link another user has planted in a shared
// directory never leads a run to a file of that user's choice.
bool hostMayFollow(const std::string& host) {
    struct stat link;
    if (lstat(host.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    if (link.st_uid == geteuid()) return true;
    std::size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? "."
                      : slash == 0               ? "/"
                                                 : host.substr(0, slash);
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && st.st_uid == link.st_uid;
}

// Whether a path names a regular file, links followed (nothing is opened:
// opening a device may act on it).
bool hostNamesRegularFile(const std::string& host) {
    struct stat st;
    return hostMayFollow(host) && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int dosProbeFile(std::string_view path) {
    std::string host;
    int rc = hostEntryPath(path, host);
    if (rc != dosOk) return rc;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return hostErrorOf(errno, dosErrAccessDenied);
    if (!hostNamesRegularFile(host)) return dosErrAccessDenied;
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return dosErrAccessDenied;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular ? dosOk : dosErrAccessDenied;
}

DosEntryKind dosHostEntryKind(std::string_view hostPath, bool followLinks) {
    struct stat st;
    std::string path(hostPath);
    if ((followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return dosKindUnknown;
    if (S_ISREG(st.st_mode)) return dosKindFile;
    if (S_ISDIR(st.st_mode)) return dosKindDirectory;
    return S_ISLNK(st.st_mode) ? dosKindLink : dosKindOther;
}

int dosOpenHostText(DosFile& file, std::string_view hostPath) {
    std::string host(hostPath);
    // Not blocking on the open: a FIFO without a writer must not hang the
    // run. A link is followed only after it has been judged; what is opened
    // is read only when it is a regular file, for which O_NONBLOCK changes
    // nothing.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = open(host.c_str(), flags | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        // A link another user planted, or one that leads nowhere, is refused.
        if (!hostMayFollow(host)) return dosErrAccessDenied;
        fd = open(host.c_str(), flags);
        if (fd < 0 && errno == ENOENT) return dosErrAccessDenied;
    }
    if (fd < 0) return hostErrorOf(errno, dosErrAccessDenied);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return dosErrAccessDenied;
    }
    hostStartFile(file, fd, false);
    return dosOk;
}
