// Directory listings with DOS names. The last listing is kept and reused while
// the directory's identity and change times stay the same, so the lookups of
// one run (opening, deleting, searching in one directory) read and name the
// directory once instead of once per call.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/host.h"

namespace {

// Serves directory reads from a single slot, `kept`, that holds one directory's entries with the
// stat values they were read under. A lookup stats the path first and hands out the slot if path
// and stamp agree; otherwise it reads, sorts and names the directory anew. The two forget
// functions adjust the slot after a change, and `valid` decides whether its contents count.
struct KeptListing {
    bool valid = false;
    std::string dir;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    off_t size = 0;
    std::vector<HostEntry> entries;
};

KeptListing kept;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void stamp(KeptListing& k, const struct stat& st) {
    k.device = st.st_dev;
    k.inode = st.st_ino;
    k.modified = st.st_mtim;
    k.changed = st.st_ctim;
    k.size = st.st_size;
}

bool stillCurrent(const KeptListing& k, const std::string& dir, const struct stat& st) {
    return k.valid && k.dir == dir && k.device == st.st_dev && k.inode == st.st_ino &&
           sameTime(k.modified, st.st_mtim) && sameTime(k.changed, st.st_ctim) && k.size == st.st_size;
}

}  // namespace

// The result points into `kept`, so a later call that reads again overwrites what it shows;
// nullptr means no readable directory.
const std::vector<HostEntry>* listDirectory(const std::string& hostDir) {
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    if (stillCurrent(kept, hostDir, st)) return &kept.entries;
    // Cleared before reading, so a failed opendir leaves nothing to reuse.
    kept.valid = false;
    DIR* dir = opendir(hostDir.c_str());
    if (dir == nullptr) return nullptr;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    closedir(dir);
    // readdir promises no order; sorting gives the naming the same input for the same set of
    // names.
    std::sort(names.begin(), names.end());
    std::vector<std::string> dosNames = assignDosNames(names);
    kept.entries.clear();
    kept.entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) kept.entries.push_back({std::move(names[i]), std::move(dosNames[i])});
    kept.dir = hostDir;
    // `st` predates the reading, so a directory time moved meanwhile differs from the stamp and
    // forces a new read.
    stamp(kept, st);
    kept.valid = true;
    return &kept.entries;
}

void forgetHostEntry(const std::string& hostDir, const std::string& hostName) {
    if (!kept.valid || kept.dir != hostDir) return;
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0) {
        kept.valid = false;
        return;
    }
    auto& entries = kept.entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const HostEntry& e) { return e.hostName == hostName; }),
                  entries.end());
    // Removing an entry alters the directory's times; without a new stamp the next lookup would
    // read everything again.
    stamp(kept, st);
}

void forgetListing() { kept.valid = false; }
