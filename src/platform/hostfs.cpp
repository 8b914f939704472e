// Host file-system helpers shared by the platform: real paths, directory names, syncing, xattrs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dos.h"
#include "platform/host_fs.h"
#include "platform/hostops.h"

// Wraps POSIX file calls so that failure comes back in the result: an empty string from path
// resolution, an errno value from listing and file syncing, false from attribute copying.
// Directory syncing is best effort and reports nothing. Splitting and joining paths is text work
// that does not touch the disk.
std::string hostRealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string r = real;
    std::free(real);
    return r;
}

int hostNamesIn(int dirFd, std::vector<std::string>& names) {
    names.clear();
    // closedir also closes the descriptor under the stream, so the stream gets a duplicate and
    // dirFd stays open for the caller.
    int copy = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    DIR* dir = fdopendir(copy);
    if (dir == nullptr) {
        int rc = errno;
        close(copy);
        return rc;
    }
    // The duplicate shares its read position with dirFd, so without this a second listing would
    // start where the last one stopped.
    rewinddir(dir);
    // readdir returns null both at the end and on failure; only errno, zeroed here, tells them
    // apart.
    errno = 0;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    int rc = errno;
    closedir(dir);
    return rc;
}

int hostSyncFile(int fd) {
    // A descriptor that cannot be synced (a pipe, a read-only file system) has
    // nothing of its own to put on disk.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
    return 0;
}

int hostSyncDirectory(int at, const char* path) {
    int fd = openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that may be written but not read cannot be opened for
    // this; its entries are the host's to put on disk.
    if (fd < 0) return errno == EACCES ? 0 : errno;
    int rc = hostSyncFile(fd);
    close(fd);
    return rc;
}

std::string hostTemporaryName() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned long long state = 0;
    if (state == 0) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        state = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^ static_cast<unsigned long long>(getpid()) ^
                static_cast<unsigned long long>(now.tv_sec);
    }
    std::string name = ".noxel-";
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        name += letters[(state >> 33) % (sizeof letters - 1)];
    }
    return name;
}

int hostRenameNoReplace(int dirFd, const std::string& temp, const std::string& name) {
    if (renameat2(dirFd, temp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the exclusive rename: a hard link is exclusive
    // for files; for a directory the test and the rename are two steps.
    struct stat st;
    if (fstatat(dirFd, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
        if (linkat(dirFd, temp.c_str(), dirFd, name.c_str(), 0) != 0) return errno;
        return unlinkat(dirFd, temp.c_str(), 0) == 0 ? 0 : hostTemporaryNameLeft;
    }
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0 ? 0 : errno;
}

// The names of a file's extended attributes (ACLs included); false when they
// cannot be read. A file system without them has none.
static bool attributeNames(int fd, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> buffer;
    for (;;) {
        ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        // The spare byte keeps the size above zero; given zero, flistxattr would report a length
        // again instead of reading.
        buffer.resize(static_cast<std::size_t>(size) + 1);
        ssize_t n = flistxattr(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == ERANGE) continue;
        if (n < 0) return false;
        // A zero byte ends each name: "user.a" and "user.b" fill 14 bytes, and i goes 0, 7, 14.
        for (ssize_t i = 0; i < n;) {
            std::string name(buffer.data() + i);
            i += static_cast<ssize_t>(name.size()) + 1;
            if (!name.empty()) names.push_back(name);
        }
        return true;
    }
}

// With exact, attributes missing from the source are removed from the target and the first failure
// ends the copy; without it, extras stay, the remaining names are still tried and false means at
// least one was not copied.
bool hostCopyAttributes(int from, int to, bool exact) {
    std::vector<std::string> wanted, present;
    if (!attributeNames(from, wanted)) return false;
    if (exact) {
        if (!attributeNames(to, present)) return false;
        for (const auto& name : present) {
            bool keep = false;
            for (const auto& w : wanted) keep = keep || w == name;
            if (!keep && fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) return false;
        }
    }
    std::vector<char> value;
    bool all = true;
    for (const auto& name : wanted) {
        ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
        ssize_t n = -1;
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size) + 1);
            n = fgetxattr(from, name.c_str(), value.data(), value.size());
        }
        if (n < 0 || fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0) != 0) {
            if (exact) return false;
            all = false;
        }
    }
    return all;
}

// "/a/b/" gives "/a" and "b", "b" gives "." and "b", and "/" gives "/" with an empty last part.
HostSplit hostSplitPath(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return {".", p};
    if (slash == 0) return {"/", p.substr(1)};
    return {p.substr(0, slash), p.substr(slash + 1)};
}

std::string dosHostDirectoryOf(std::string_view hostPath) { return hostSplitPath(hostPath).dir; }

std::string dosHostEntryName(std::string_view hostPath) { return hostSplitPath(hostPath).last; }

std::string dosHostJoinPath(const std::string& dir, const std::string& name) { return hostJoinName(dir, name); }

std::string hostJoinName(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}
