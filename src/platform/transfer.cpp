// Host work of the companions noxel-mv and noxel-cp: host paths placed on the
// drives with the DOS names the scan gives them, identities, and moving and
// copying files and trees so that a target appears whole or not at all
// (a temporary name beside it, synced, then renamed into place) and a source
// is removed only once its copy is safe.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

// --- Paths -----------------------------------------------------------------------

namespace {

// A host path cut into its directory and its last component; trailing
// slashes do not count.
struct HostSplit {
    std::string dir;
    std::string last;
};

HostSplit splitHostPath(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return {".", p};
    if (slash == 0) return {"/", p.substr(1)};
    return {p.substr(0, slash), p.substr(slash + 1)};
}

std::string joinHost(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The real path of an existing directory, empty (errno set) when it has none.
std::string realDirectory(const std::string& dir) {
    char* real = realpath(dir.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string r = real;
    std::free(real);
    return r;
}

DosIdentity identityOf(const struct stat& st) {
    DosIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return id;
}

// The components of `path` below drive root `root`; false when it is not below.
bool belowRoot(const std::string& root, const std::string& path, std::vector<std::string>& out) {
    out.clear();
    std::string rest;
    if (root == "/") {
        rest = path;
    } else if (path == root) {
        return true;
    } else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
        rest = path.substr(root.size());
    } else {
        return false;
    }
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        if (j > i) out.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    return true;
}

// The DOS name the scan gives `hostName` in directory `hostDir` once the
// directory holds it and no longer holds `departing`.
std::string dosNameIn(const std::string& hostDir, const std::string& hostName, const std::string& departing) {
    std::vector<std::string> names;
    if (const std::vector<HostEntry>* entries = listDirectory(hostDir)) {
        for (const auto& e : *entries) {
            if (e.hostName != hostName && e.hostName != departing) names.push_back(e.hostName);
        }
    }
    names.push_back(hostName);
    std::sort(names.begin(), names.end());
    std::vector<std::string> dosNames = assignDosNames(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == hostName) return dosNames[i];
    }
    return {};
}

}  // namespace

int dosHostStat(std::string_view hostPath, bool followLinks, DosHostEntry& entry) {
    entry = DosHostEntry{};
    std::string path(hostPath);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno;
    entry.exists = true;
    entry.isLink = S_ISLNK(st.st_mode);
    if (followLinks && entry.isLink && stat(path.c_str(), &st) != 0) {
        entry.exists = false;   // a dangling link has nothing to follow to
        return errno;
    }
    entry.isDirectory = S_ISDIR(st.st_mode);
    entry.isRegular = S_ISREG(st.st_mode);
    entry.id = identityOf(st);
    return 0;
}

int dosDirectoryIdentity(std::string_view dosPath, DosIdentity& id) {
    id = DosIdentity{};
    ResolvedPath r;
    int rc = resolveDosPath(dosPath, r);
    if (rc != dosOk) return rc;
    struct stat st;
    if (stat(r.hostDir.c_str(), &st) != 0) return dosErrPathNotFound;
    id = identityOf(st);
    return dosOk;
}

int dosPlaceHostPath(std::string_view hostPath, std::string_view departing, DosPlace& place) {
    place = DosPlace{};
    HostSplit split = splitHostPath(hostPath);
    std::string real = realDirectory(split.dir);
    if (real.empty()) return errno;
    struct stat st;
    if (stat(real.c_str(), &st) != 0) return errno;
    place.dirId = identityOf(st);
    int best = -1;
    std::vector<std::string> components, below;
    for (int i = 0; i < 26; ++i) {
        const Drive& d = hostDrives[i];
        if (!d.present || !belowRoot(d.root, real, below)) continue;
        if (best < 0 || d.root.size() > hostDrives[best].root.size()) {
            best = i;
            components = below;
        }
    }
    if (best < 0) return 0;
    std::string departingName;
    if (!departing.empty()) {
        HostSplit gone = splitHostPath(departing);
        if (realDirectory(gone.dir) == real) departingName = gone.last;
    }
    place.mapped = true;
    place.dir = std::string(1, static_cast<char>('A' + best)) + ":\\";
    std::string walked = hostDrives[best].root;
    for (const auto& c : components) {
        std::string dosName;
        if (const std::vector<HostEntry>* entries = listDirectory(walked)) {
            for (const auto& e : *entries) {
                if (e.hostName == c) dosName = e.dosName;
            }
        }
        if (dosName.empty()) dosName = hostUpper(utf8ToCp932Lossy(c, '_'));
        place.dir += dosName + "\\";
        walked = joinHost(walked, c);
    }
    place.name = dosNameIn(real, split.last, departingName);
    return 0;
}

std::string dosHostErrorText(int hostError) { return std::strerror(hostError); }

std::string dosTextToHost(std::string_view text) {
    return hostUtf8Locale ? cp932ToUtf8Lossy(text, nullptr) : std::string(text);
}

void dosWriteHostError(std::string_view text) { writeAll(2, text); }

void dosWriteHostOutput(std::string_view text) { writeAll(1, text); }

bool dosReadHostLine(std::string& line) {
    line.clear();
    for (;;) {
        char c;
        ssize_t n = read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        line += c;
    }
}

int dosListHostDirectory(std::string_view hostPath, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(std::string(hostPath).c_str());
    if (dir == nullptr) return errno;
    errno = 0;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    int rc = errno;
    closedir(dir);
    std::sort(names.begin(), names.end());
    return rc;
}

bool dosHostPathInside(std::string_view path, std::string_view dir) {
    std::string realDir = realDirectory(std::string(dir));
    HostSplit split = splitHostPath(path);
    std::string realParent = realDirectory(split.dir);
    if (realDir.empty() || realParent.empty()) return false;
    std::string full = split.last == "." || split.last.empty() ? realParent : joinHost(realParent, split.last);
    if (split.last == "..") return false;
    if (full == realDir) return true;
    std::string prefix = realDir == "/" ? realDir : realDir + "/";
    return full.compare(0, prefix.size(), prefix) == 0;
}

static mode_t currentUmask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

int dosMakeHostDirectory(std::string_view path, std::string_view model) {
    struct stat st;
    mode_t mode = 0777;
    if (stat(std::string(model).c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (mkdir(std::string(path).c_str(), mode & ~currentUmask() & 07777) != 0) return errno;
    return 0;
}

// --- Copying and moving -----------------------------------------------------------------

namespace {

// Forces a directory's entries to disk.
void syncDirectory(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// How a copy treats what it copies.
struct CopyWay {
    bool keepAll = false;     // a move: owner, permission bits and times as they were
    bool recursive = false;   // directories and the links inside them are copied
    mode_t umask = 0;
};

int copyEntry(const std::string& from, const std::string& to, const CopyWay& way, bool top);

// Owner and times as the source had them (a move), as far as the host allows.
void keepOwnerAndTimes(int fd, const struct stat& st) {
    (void)!fchown(fd, st.st_uid, st.st_gid);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(fd, times);
}

// The bytes of one open file into another, then to disk.
int copyBytes(int in, int out) {
    static char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : ENOSPC;
            done += w;
        }
    }
    return 0;
}

// Forces a file's bytes and attributes to disk.
int syncFile(int fd) {
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
    return 0;
}

// The extended attributes (ACLs among them) of entry `from` onto an open
// file or directory, as far as the target file system takes them.
void copyAttributes(const std::string& from, int to) {
    ssize_t n = llistxattr(from.c_str(), nullptr, 0);
    if (n <= 0) return;
    std::string names(static_cast<std::size_t>(n), '\0');
    n = llistxattr(from.c_str(), names.data(), names.size());
    for (std::size_t i = 0; n > 0 && i < static_cast<std::size_t>(n); i += std::strlen(names.c_str() + i) + 1) {
        const char* name = names.c_str() + i;
        ssize_t size = lgetxattr(from.c_str(), name, nullptr, 0);
        if (size < 0) continue;
        std::string value(static_cast<std::size_t>(size), '\0');
        size = lgetxattr(from.c_str(), name, value.data(), value.size());
        if (size >= 0) fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0);
    }
}

int copyFile(const std::string& from, const std::string& to, const struct stat& st, const CopyWay& way) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return errno;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        int rc = errno;
        close(in);
        return rc;
    }
    int rc = copyBytes(in, out);
    close(in);
    if (rc == 0) {
        mode_t mode = way.keepAll ? st.st_mode & 07777 : st.st_mode & 0777 & ~way.umask;
        if (way.keepAll) keepOwnerAndTimes(out, st);
        if (fchmod(out, mode) != 0) rc = errno;
        if (way.keepAll) copyAttributes(from, out);
    }
    if (rc == 0) rc = syncFile(out);
    if (close(out) != 0 && rc == 0) rc = errno;
    return rc;
}

int copyLink(const std::string& from, const std::string& to, const struct stat& st, const CopyWay& way) {
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<std::size_t>(n));
    if (symlink(target.c_str(), to.c_str()) != 0) return errno;
    if (way.keepAll) {
        (void)!lchown(to.c_str(), st.st_uid, st.st_gid);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    return 0;
}

int copyDirectory(const std::string& from, const std::string& to, const struct stat& st, const CopyWay& way) {
    if (mkdir(to.c_str(), 0700) != 0) return errno;
    std::vector<std::string> names;
    int rc = dosListHostDirectory(from, names);
    for (std::size_t i = 0; rc == 0 && i < names.size(); ++i) {
        rc = copyEntry(joinHost(from, names[i]), joinHost(to, names[i]), way, false);
    }
    if (rc != 0) return rc;
    int fd = open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    mode_t mode = way.keepAll ? st.st_mode & 07777 : st.st_mode & 0777 & ~way.umask;
    if (way.keepAll) keepOwnerAndTimes(fd, st);
    if (fchmod(fd, mode) != 0) rc = errno;
    if (way.keepAll) copyAttributes(from, fd);
    if (rc == 0) rc = syncFile(fd);
    close(fd);
    return rc;
}

// Copies one entry to a path where nothing is. The top of a plain copy
// follows a link; everything else copies links as links.
int copyEntry(const std::string& from, const std::string& to, const CopyWay& way, bool top) {
    struct stat st;
    bool follow = top && !way.keepAll && !way.recursive;
    if ((follow ? stat(from.c_str(), &st) : lstat(from.c_str(), &st)) != 0) return errno;
    if (S_ISREG(st.st_mode)) return copyFile(from, to, st, way);
    if (S_ISLNK(st.st_mode)) return copyLink(from, to, st, way);
    if (S_ISDIR(st.st_mode)) return way.recursive ? copyDirectory(from, to, st, way) : EISDIR;
    return EINVAL;
}

// Removes an entry and, for a directory, everything in it.
int removeTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        int rc = dosListHostDirectory(path, names);
        for (const auto& n : names) {
            int r = removeTree(joinHost(path, n));
            if (rc == 0) rc = r;
        }
        if (rc != 0) return rc;
        return rmdir(path.c_str()) == 0 ? 0 : errno;
    }
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

// A free temporary name in the directory of `to`, reserved by making it;
// a directory when `directory`, else an empty file that the copy replaces.
int reserveTemporary(const std::string& to, bool directory, std::string& temp) {
    HostSplit split = splitHostPath(to);
    std::string pattern = joinHost(split.dir, ".noxel-XXXXXX");
    if (directory) {
        if (mkdtemp(pattern.data()) == nullptr) return errno;
        rmdir(pattern.c_str());   // the copy makes it again, exclusively
    } else {
        int fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return errno;
        close(fd);
        unlink(pattern.c_str());
    }
    temp = pattern;
    return 0;
}

// Renames a finished copy into place; without `replace` never over an
// existing entry.
int renameIntoPlace(const std::string& temp, const std::string& to, bool replace) {
    if (replace) return rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the exclusive rename: a hard link is exclusive
    // for files; for a directory the test and the rename are two steps.
    struct stat st;
    if (lstat(temp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (link(temp.c_str(), to.c_str()) != 0) return errno;
        unlink(temp.c_str());
        return 0;
    }
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A copy that replaces an existing file takes that file's owner, permission
// bits and extended attributes, as a copy written into it would keep them.
int keepTargetsOwnAttributes(const std::string& to, const std::string& temp, const struct stat& old) {
    int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    (void)!fchown(fd, old.st_uid, old.st_gid);
    int rc = fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
    if (rc == 0) copyAttributes(to, fd);
    if (rc == 0) rc = syncFile(fd);
    close(fd);
    return rc;
}

// The whole copy: under a temporary name, then renamed into place.
int copyIntoPlace(const std::string& from, const std::string& to, const CopyWay& way, bool replace) {
    struct stat st;
    bool follow = !way.keepAll && !way.recursive;
    if ((follow ? stat(from.c_str(), &st) : lstat(from.c_str(), &st)) != 0) return errno;
    if (S_ISDIR(st.st_mode) && !way.recursive) return EISDIR;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return EINVAL;
    std::string temp;
    int rc = reserveTemporary(to, S_ISDIR(st.st_mode), temp);
    if (rc != 0) return rc;
    rc = copyEntry(from, temp, way, true);
    // A file copied over an existing one keeps that file's owner and bits.
    struct stat old;
    if (rc == 0 && replace && !way.keepAll && S_ISREG(st.st_mode) && stat(to.c_str(), &old) == 0 &&
        S_ISREG(old.st_mode)) {
        rc = keepTargetsOwnAttributes(to, temp, old);
    }
    if (rc == 0) rc = renameIntoPlace(temp, to, replace);
    if (rc != 0) {
        removeTree(temp);
        return rc;
    }
    forgetListing();
    syncDirectory(splitHostPath(to).dir);
    return 0;
}

}  // namespace

int dosCopyHostEntry(std::string_view from, std::string_view to, bool recursive, bool replace) {
    CopyWay way;
    way.recursive = recursive;
    way.umask = currentUmask();
    return copyIntoPlace(std::string(from), std::string(to), way, replace);
}

int dosMoveHostEntry(std::string_view fromView, std::string_view toView, bool replace, bool& arrived) {
    arrived = false;
    std::string from(fromView), to(toView);
    int rc = 0;
    if (replace) {
        rc = rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    } else if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        rc = 0;
    } else if (errno == EINVAL || errno == ENOSYS) {
        struct stat st;
        rc = lstat(to.c_str(), &st) == 0 ? EEXIST : rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    } else {
        rc = errno;
    }
    forgetListing();
    if (rc == 0) {
        arrived = true;
        syncDirectory(splitHostPath(to).dir);
        syncDirectory(splitHostPath(from).dir);
        return 0;
    }
    if (rc != EXDEV) return rc;
    CopyWay way;
    way.keepAll = true;
    way.recursive = true;
    rc = copyIntoPlace(from, to, way, replace);
    if (rc != 0) return rc;
    arrived = true;
    rc = removeTree(from);
    forgetListing();
    syncDirectory(splitHostPath(from).dir);
    return rc;
}
