// The directory cache: each directory's listing with DOS names, kept while the directory is unchanged.
//
// Directory listings with DOS names. Every listing is kept and reused while
// its directory's identity, change times and size stay the same, so the
// lookups of one run (opening, deleting, searching, expanding paths) read and
// name a directory once instead of once per call, and an entry keeps the DOS
// name the run has seen however many other directories are read meanwhile.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>

#include "platform/host.h"

namespace {

struct KeptListing {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    off_t size = 0;
    std::vector<HostEntry> entries;
};

// By host directory. A run reads few directories (the listed one, the data
// file's, the components of their paths), so none is ever dropped for room.
std::map<std::string, KeptListing> kept;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void stamp(KeptListing& k, const struct stat& st) {
    k.device = st.st_dev;
    k.inode = st.st_ino;
    k.modified = st.st_mtim;
    k.changed = st.st_ctim;
    k.size = st.st_size;
}

// The positions of `names` in byte order of the names. A name's first eight
// bytes, read as one big-endian number (zeros after a shorter name, which
// sorts first as no name holds a zero byte), decide most comparisons with one
// compare of two numbers.
std::vector<std::uint32_t> byteOrder(const std::vector<std::string>& names) {
    struct Key {
        std::uint64_t prefix;
        std::uint32_t index;
    };
    std::vector<Key> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::uint64_t prefix = 0;
        const std::string& n = names[i];
        for (std::size_t k = 0; k < 8; ++k) {
            prefix = (prefix << 8) | (k < n.size() ? static_cast<unsigned char>(n[k]) : 0u);
        }
        keys[i] = {prefix, static_cast<std::uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end(), [&names](const Key& a, const Key& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return names[a.index] < names[b.index];
    });
    std::vector<std::uint32_t> order(keys.size());
    for (std::size_t j = 0; j < keys.size(); ++j) order[j] = keys[j].index;
    return order;
}

// The entries of `names` in byte order of the names, moved into `entries`
// without DOS names.
void sortIntoEntries(std::vector<std::string>& names, std::vector<HostEntry>& entries) {
    std::vector<std::uint32_t> order = byteOrder(names);
    entries.clear();
    entries.resize(names.size());
    for (std::size_t j = 0; j < order.size(); ++j) entries[j].hostName = std::move(names[order[j]]);
}

bool stillCurrent(const KeptListing& k, const struct stat& st) {
    return k.valid && k.device == st.st_dev && k.inode == st.st_ino && sameTime(k.modified, st.st_mtim) &&
           sameTime(k.changed, st.st_ctim) && k.size == st.st_size;
}

}  // namespace

const std::vector<HostEntry>* hostListDirectory(const std::string& hostDir) {
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0) return nullptr;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    KeptListing& k = kept[hostDir];
    if (stillCurrent(k, st)) return &k.entries;
    k.valid = false;   // changed since, or never read
    // The directory stays open until its entries are named: the entries
    // that want one name are told apart by what it holds.
    int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    // Room for as many names as the directory's size suggests (some 24 bytes
    // an entry on the usual file systems; less where it says less), so that
    // a large listing is not copied over and over while it grows.
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(std::clamp<off_t>(st.st_size / 24, 0, 65536)));
    // A read that fails is no end of the directory: nothing of it is kept.
    for (;;) {
        errno = 0;
        dirent* e = readdir(dir);
        if (e == nullptr) break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    int failed = errno;
    if (failed != 0) {
        closedir(dir);
        errno = failed;
        return nullptr;
    }
    // Named where they are kept: no second list of the names.
    sortIntoEntries(names, k.entries);
    hostNameEntries(k.entries, fd);
    closedir(dir);
    stamp(k, st);
    k.valid = true;
    return &k.entries;
}

int hostDirectoryError(int err) {
    switch (err) {
    case ENOENT: case ENOTDIR: case EACCES: case ELOOP: case ENAMETOOLONG:
        return dosErrPathNotFound;
    default:
        return hostErrorOf(err, dosErrReadPastEnd);
    }
}

void hostForgetEntry(const std::string& hostDir, const std::string& hostName) {
    auto found = kept.find(hostDir);
    if (found == kept.end() || !found->second.valid) return;
    KeptListing& k = found->second;
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0) {
        k.valid = false;
        return;
    }
    k.entries.erase(std::remove_if(k.entries.begin(), k.entries.end(),
                                   [&](const HostEntry& e) { return e.hostName == hostName; }),
                    k.entries.end());
    stamp(k, st);
}

void hostForgetListings() {
    for (auto& [dir, k] : kept) k.valid = false;
}

// What readdir says an entry is.
static DosEntryKind kindOfType(unsigned char type) {
    switch (type) {
    case DT_REG: return dosKindFile;
    case DT_DIR: return dosKindDirectory;
    case DT_LNK: return dosKindLink;
    case DT_UNKNOWN: return dosKindUnknown;
    default: return dosKindOther;
    }
}

int dosReadHostDirectory(std::string_view hostDir, bool followLink, DosHostDirectory& dir) {
    dir = DosHostDirectory{};
    int fd = open(std::string(hostDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno;
    struct stat st;
    DIR* stream = fstat(fd, &st) == 0 ? fdopendir(fd) : nullptr;
    if (stream == nullptr) {
        int rc = errno;
        close(fd);
        return rc;
    }
    dir.id.device = st.st_dev;
    dir.id.inode = st.st_ino;
    std::vector<std::string> names;
    std::vector<unsigned char> types;
    names.reserve(static_cast<std::size_t>(std::clamp<off_t>(st.st_size / 24, 0, 65536)));
    errno = 0;
    while (dirent* e = readdir(stream)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
            types.push_back(e->d_type);
        }
        errno = 0;
    }
    int rc = errno;
    if (rc != 0) {
        closedir(stream);
        return rc;
    }
    std::vector<std::uint32_t> order = byteOrder(names);
    std::vector<HostEntry> named(names.size());
    for (std::size_t j = 0; j < order.size(); ++j) named[j].hostName = std::move(names[order[j]]);
    // Named while the directory is open: the entries that want one name are
    // told apart by what it holds.
    hostNameEntries(named, fd);
    closedir(stream);
    dir.entries.resize(named.size());
    for (std::size_t j = 0; j < named.size(); ++j) {
        dir.entries[j].hostName = std::move(named[j].hostName);
        dir.entries[j].dosName = std::move(named[j].dosName);
        dir.entries[j].kind = kindOfType(types[order[j]]);
    }
    return 0;
}
