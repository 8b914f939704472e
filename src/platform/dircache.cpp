// The directory cache: each directory's entries with DOS names, kept and
// reused while its identity, change times and size stay the same, so the
// lookups of one run (opening, deleting, searching, expanding paths) read and
// name a directory once instead of once per call, and an entry keeps the DOS
// name the run has seen however many other directories are read meanwhile.
//
// A large directory is read in part: only the entries of the classes a search
// or a lookup may want (see hostClassOfEntry) are kept, their host names back
// to back in one arena, and of those only the groups that may hold what is
// wanted are named (see hostGroupEntries). So a mask that selects a few
// entries of a million costs the directory's read and little else, and every
// entry it finds has the name the whole directory gives it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "platform/dos.h"
#include "platform/host_errors.h"
#include "platform/host_listings.h"
#include "platform/host_masks.h"
#include "platform/host_names.h"
#include "platform/host_paths.h"
#include "platform/host_text.h"
#include "platform/hostops.h"
#include "text/dbcs.h"

namespace {

// Classes that count: a class c is one of them when (c & care) == value.
struct ClassPattern {
    std::uint32_t value = 0;
    std::uint32_t care = 0;
};

bool patternHolds(const ClassPattern& p, HostNameClass c) { return (c & p.care) == p.value; }

// Whether every class of `narrow` is one of `wide`.
bool patternCovers(const ClassPattern& wide, const ClassPattern& narrow) {
    return (wide.care & ~narrow.care) == 0 && (narrow.value & wide.care) == wide.value;
}

// The classes a mask laid out in columns may match: its first column and
// its extension's.
ClassPattern patternOfMask(const char columns[11]) {
    ClassPattern p;
    for (int i : {0, 8, 9, 10}) {
        p.value <<= 8;
        p.care <<= 8;
        if (columns[i] != '?') {
            p.value |= static_cast<unsigned char>(columns[i]);
            p.care |= 0xFF;
        }
    }
    return p;
}

constexpr std::uint32_t none = HostNameGroups::none;

// Names back to back in blocks that never move, so that a name handed out
// stays where it is while more are added.
struct Arena {
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t used = 0;   // in the last block
    std::size_t room = 0;   // of the last block

    const char* add(std::string_view bytes, bool withNul) {
        std::size_t need = bytes.size() + (withNul ? 1 : 0);
        if (blocks.empty() || room - used < need) {
            // Each block twice the last, from 4 KiB to 1 MiB: a small
            // directory takes little, a large one few blocks.
            room = std::max(need, std::min<std::size_t>(room == 0 ? 4096 : 2 * room, 1 << 20));
            blocks.push_back(std::make_unique<char[]>(room));
            used = 0;
        }
        char* at = blocks.back().get() + used;
        std::copy(bytes.begin(), bytes.end(), at);
        if (withNul) at[bytes.size()] = '\0';
        used += need;
        return at;
    }
    // Gives back what was added since the block count was `blocksBefore` and
    // the last block's use `usedBefore`.
    void cutBack(std::size_t blocksBefore, std::size_t usedBefore) {
        if (blocks.size() > blocksBefore) {
            blocks.resize(blocksBefore);
            room = usedBefore;   // the last block kept counts as full
        }
        used = usedBefore;
    }
};

struct KeptEntry {
    const char* host = nullptr;    // in the arena, a NUL after it
    const char* dos = nullptr;     // the DOS name, once named
    std::uint16_t hostLength = 0;
    std::uint8_t dosLength = 0;
    bool named = false;
    bool alias = false;
    bool gone = false;             // deleted by the program since
    HostNameClass cls = 0;
    std::uint32_t group = none;    // none: read with the whole directory, named with it
    std::uint32_t firstBucket = none;
    std::uint32_t secondBucket = none;
};

struct KeptListing {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    off_t size = 0;
    bool whole = false;                  // every entry kept and named
    std::vector<ClassPattern> classes;   // every entry of these classes is kept
    std::vector<std::string> hostMasks;  // every entry these host masks match is kept
    Arena arena;                         // host and DOS names
    std::vector<KeptEntry> entries;      // in byte order of the host names
    std::vector<std::string> keys;       // the buckets of the entries kept in part
    std::uint32_t groups = 0;
    std::vector<HostEntry> wholeView;    // the whole listing as hostListDirectory gives it
    bool viewMade = false;
};

// By host directory. A run reads few directories (the listed one, the data
// file's, the components of their paths), so none is ever dropped for room.
std::map<std::string, KeptListing> kept;

// Directories smaller than this (in the bytes their stat gives, some 24 an
// entry on the usual file systems) are read whole: for them a read in part
// saves nothing that a second read would not cost again.
off_t readWholeBelow = 64 * 1024;

// What the run will look for in the directories it reads: a read in part
// keeps those entries too.
std::vector<std::string> lookedUpLater;   // DOS names
struct SearchLater {
    std::string mask;                     // a DOS mask
    std::string hostMask;
    std::string wholeName;
};
std::vector<SearchLater> searchedLater;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void stamp(KeptListing& k, const struct stat& st) {
    k.device = st.st_dev;
    k.inode = st.st_ino;
    k.modified = st.st_mtim;
    k.changed = st.st_ctim;
    k.size = st.st_size;
}

bool stillCurrent(const KeptListing& k, const struct stat& st) {
    return k.valid && k.device == st.st_dev && k.inode == st.st_ino && sameTime(k.modified, st.st_mtim) &&
           sameTime(k.changed, st.st_ctim) && k.size == st.st_size;
}

std::string_view hostOf(const KeptEntry& e) { return std::string_view(e.host, e.hostLength); }

std::string_view dosOf(const KeptEntry& e) { return std::string_view(e.dos, e.dosLength); }

// The positions of `names` in byte order of the names. A name's first eight
// bytes, read as one big-endian number (zeros after a shorter name, which
// sorts first as no name holds a zero byte), decide most comparisons with one
// compare of two numbers.
template <typename Name>
std::vector<std::uint32_t> byteOrder(const std::vector<Name>& names) {
    struct Key {
        std::uint64_t prefix;
        std::uint32_t index;
    };
    std::vector<Key> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::uint64_t prefix = 0;
        std::string_view n = names[i];
        for (std::size_t b = 0; b < 8; ++b) {
            prefix = (prefix << 8) | (b < n.size() ? static_cast<unsigned char>(n[b]) : 0u);
        }
        keys[i] = {prefix, static_cast<std::uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end(), [&names](const Key& a, const Key& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return std::string_view(names[a.index]) < std::string_view(names[b.index]);
    });
    std::vector<std::uint32_t> order(keys.size());
    for (std::size_t j = 0; j < keys.size(); ++j) order[j] = keys[j].index;
    return order;
}

// What a read is for: the entries whose DOS names may match the masks, those
// the host names select, and so every entry of their classes.
struct Want {
    bool everything = false;                    // the whole directory
    std::vector<std::array<char, 11>> masks;
    std::vector<ClassPattern> classes;
    std::vector<std::string_view> hostMasks;
    std::vector<std::string_view> hostNames;    // in any case of ASCII letters
};

// Adds to a list what it does not hold yet.
template <typename T, typename Same>
void addOnce(std::vector<T>& list, const T& item, Same same) {
    if (std::none_of(list.begin(), list.end(), [&](const T& x) { return same(x, item); })) list.push_back(item);
}

void wantClass(Want& w, const ClassPattern& p) {
    addOnce(w.classes, p, [](const ClassPattern& a, const ClassPattern& b) { return a.value == b.value && a.care == b.care; });
}

void wantMask(Want& w, std::string_view dosMask) {
    std::array<char, 11> columns;
    hostLayoutName(hostUpper(dosMask), true, columns.data());
    addOnce(w.masks, columns, std::equal_to<>());
    wantClass(w, patternOfMask(columns.data()));
    if (std::all_of(columns.begin(), columns.end(), [](char c) { return c == '?'; })) w.everything = true;
}

void wantHostName(Want& w, std::string_view hostName) {
    HostNameClass cls;
    if (hostClassOfEntry(hostName, cls)) {
        wantClass(w, {cls, 0xFFFFFFFF});
    } else {
        w.everything = true;
    }
    addOnce(w.hostNames, hostName, std::equal_to<>());
}

// A DOS name looked up as hostFindEntry looks it up: by its DOS name, and by
// its host name as it is or converted from Shift_JIS. `converted` holds the
// conversion while the want is used.
void wantLookup(Want& w, std::string_view component, std::string& converted) {
    wantMask(w, component);
    wantHostName(w, component);
    if (!hostIsPlainAscii(component) && hostCp932ToUtf8(component, converted)) wantHostName(w, converted);
}

// What a search wants: the entries a DOS mask, a host mask and a whole host
// name may select.
void wantSearch(Want& w, std::string_view dosMask, std::string_view hostMask, std::string_view wholeName) {
    wantMask(w, dosMask);
    if (!hostMask.empty()) addOnce(w.hostMasks, hostMask, std::equal_to<>());
    if (!wholeName.empty()) wantHostName(w, wholeName);
}

// Whether a host name is one the want asks for by host name. The host
// names it asks for lie in the classes it wants (a name and its case
// variants are of one class), so only the host masks select names of other
// classes, and a read looks at those alone.
bool selectedByMasks(const Want& w, std::string_view hostName) {
    for (std::string_view m : w.hostMasks) {
        if (hostNameMatches(m, hostName)) return true;
    }
    return false;
}

// The first bytes of the names a want's host masks may select, by the
// first byte of a name's Shift_JIS form (see hostFirstByteAsDos): a mask
// that begins with a plain ASCII byte selects no name whose form begins
// with another byte. `any` tells whether some mask begins otherwise.
struct FirstBytes {
    std::array<bool, 256> may{};
    bool any = false;
};

FirstBytes firstBytesSelected(const Want& w) {
    FirstBytes f;
    for (std::string_view m : w.hostMasks) {
        unsigned char first = static_cast<unsigned char>(m[0]);
        if (first == '*' || first == '?' || first >= 0x80) f.any = true;
        f.may[first] = true;
    }
    if (f.any) f.may.fill(true);
    return f;
}

// Whether a host mask of the want may select a name, by its first byte
// (see firstBytesSelected).
bool firstByteMaySelect(const FirstBytes& f, std::string_view hostName) {
    if (f.any) return true;
    unsigned char b = static_cast<unsigned char>(hostName[0]);
    if (b < 0x80) return f.may[static_cast<unsigned char>(toUpperAscii(static_cast<char>(b)))];
    unsigned char dos = hostFirstByteAsDos(hostName);
    return dos < 0x80 && f.may[dos];
}

// The lead (see hostLeadOfEntry) of a name by its first byte, where that
// decides it; -2 where the rest of the name does.
const std::array<int, 256> leadOfFirstByte = [] {
    std::array<int, 256> lead{};
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        lead[b] = b == 0 || b == ' ' || b == '.' || b >= 0x80 ? -2 : hostLeadOfEntry(std::string_view(&c, 1));
    }
    return lead;
}();

bool selectedByHost(const Want& w, std::string_view hostName) {
    for (std::string_view h : w.hostNames) {
        if (h.size() == hostName.size() && hostEqualIgnoringAsciiCase(h, hostName)) return true;
    }
    return selectedByMasks(w, hostName);
}

bool classKept(const std::vector<ClassPattern>& patterns, HostNameClass c) {
    return std::any_of(patterns.begin(), patterns.end(), [c](const ClassPattern& p) { return patternHolds(p, c); });
}

// An entry read and kept: its host name in the arena and its class.
struct Fresh {
    const char* host;
    std::uint16_t length;
    HostNameClass cls;
};

// Reads the entries of `dir` that `w` asks for and `k` has not kept, into
// `fresh` (their names appended to the arena): those of the classes wanted
// and, for the entries the host names select (whose classes nothing tells
// in advance), every entry of their classes, which a second pass reads.
// Sets w.everything where some entry's class cannot be told. 0 or errno.
int readWanted(KeptListing& k, DIR* dir, Want& w, std::vector<ClassPattern>& partial, std::vector<Fresh>& fresh) {
    const std::size_t blocksBefore = k.arena.blocks.size(), usedBefore = k.arena.used;
    for (;;) {
        k.arena.cutBack(blocksBefore, usedBefore);
        fresh.clear();
        partial.clear();
        rewinddir(dir);
        // The leads of the classes kept or wanted: an ASCII-led entry of any
        // other lead is one neither of them, and its class is not worked out.
        std::array<bool, 256> leads{};
        bool anyLead = w.everything;
        for (const auto* patterns : {&k.classes, &w.classes}) {
            for (const ClassPattern& p : *patterns) {
                if ((p.care >> 24) == 0) anyLead = true;
                leads[p.value >> 24] = true;
            }
        }
        if (anyLead) leads.fill(true);
        bool plainRead = w.everything && k.classes.empty();   // keeps every name as it comes
        const FirstBytes firstSelected = firstBytesSelected(w);
        bool irregular = false;
        auto keep = [&](const char* name, std::size_t length, HostNameClass cls) {
            fresh.push_back({k.arena.add(std::string_view(name, length), true), static_cast<std::uint16_t>(length), cls});
        };
        for (int pass = 0; pass < 2 && !irregular; ++pass) {
            if (pass == 1) {
                if (partial.empty()) break;
                rewinddir(dir);
                leads.fill(false);
                for (const ClassPattern& p : partial) leads[p.value >> 24] = true;
            }
            for (;;) {
                errno = 0;
                dirent* e = readdir(dir);
                if (e == nullptr) break;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                if (plainRead) {
                    keep(name, std::strlen(name), 0);
                    continue;
                }
                // Most entries a narrow search leaves out end at their first byte.
                unsigned char first = static_cast<unsigned char>(name[0]);
                int lead = leadOfFirstByte[first];
                if (lead >= 0 && !leads[lead] && (pass == 1 || !firstSelected.may[toUpperAscii(name[0]) & 0xFF])) continue;
                std::size_t length = std::strlen(name);
                std::string_view host(name, length);
                if (lead == -2) lead = hostLeadOfEntry(host);
                bool interesting = lead < 0 || leads[static_cast<unsigned char>(lead)];
                bool byHost = false;
                if (!interesting) {
                    if (pass == 1 || !firstByteMaySelect(firstSelected, host)) continue;
                    byHost = selectedByMasks(w, host);
                    if (!byHost) continue;
                }
                // A name whose class cannot be told is read with the whole
                // directory, which no class leaves out.
                HostNameClass cls;
                bool told = hostClassOfEntry(host, cls);
                if (!told && !w.everything) {
                    irregular = true;
                    break;
                }
                if (pass == 1) {
                    if (classKept(partial, cls) && !selectedByMasks(w, host)) keep(name, length, cls);
                    continue;
                }
                if (told && classKept(k.classes, cls)) continue;   // kept by an earlier read
                if (w.everything || classKept(w.classes, cls)) {
                    keep(name, length, cls);
                } else if (byHost || (firstByteMaySelect(firstSelected, host) && selectedByMasks(w, host))) {
                    keep(name, length, cls);
                    if (!classKept(partial, cls)) partial.push_back({cls, 0xFFFFFFFF});
                }
            }
            // A read that fails is no end of the directory: nothing of it is kept.
            if (errno != 0 && !irregular) {
                int failed = errno;
                k.arena.cutBack(blocksBefore, usedBefore);
                fresh.clear();
                return failed;
            }
        }
        if (!irregular) return 0;
        w.everything = true;
    }
}

// Puts the entries read into `k`, grouped unless they are the whole
// directory, and every entry back into byte order of the host names.
void keepFresh(KeptListing& k, const std::vector<Fresh>& fresh, bool whole) {
    std::vector<std::string_view> names(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) names[i] = std::string_view(fresh[i].host, fresh[i].length);
    HostNameGroups g;
    if (!whole) g = hostGroupEntries(names);
    const std::uint32_t bucketBase = static_cast<std::uint32_t>(k.keys.size());
    std::size_t before = k.entries.size();
    k.entries.reserve(before + fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        KeptEntry& e = k.entries.emplace_back();
        e.host = fresh[i].host;
        e.hostLength = fresh[i].length;
        e.cls = fresh[i].cls;
        if (!whole) {
            e.group = k.groups + g.group[i];
            e.firstBucket = bucketBase + g.firstBucket[i];
            e.secondBucket = g.secondBucket[i] == none ? none : bucketBase + g.secondBucket[i];
        }
    }
    if (!whole) {
        k.groups += g.groups;
        for (std::string& key : g.keys) k.keys.push_back(std::move(key));
    }
    if (before == 0 && std::is_sorted(names.begin(), names.end())) return;
    std::vector<std::string_view> all(k.entries.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = hostOf(k.entries[i]);
    std::vector<std::uint32_t> order = byteOrder(all);
    std::vector<KeptEntry> sorted(order.size());
    for (std::size_t j = 0; j < order.size(); ++j) sorted[j] = k.entries[order[j]];
    k.entries.swap(sorted);
}

// Names the entries of `k` at `indexes` (whole groups, in byte order), in
// the directory open as `dirFd`.
void nameEntries(KeptListing& k, const std::vector<std::uint32_t>& indexes, int dirFd) {
    if (indexes.empty()) return;
    std::vector<HostEntry> batch(indexes.size());
    for (std::size_t j = 0; j < indexes.size(); ++j) batch[j].hostName = hostOf(k.entries[indexes[j]]);
    hostNameEntries(batch, dirFd);
    for (std::size_t j = 0; j < indexes.size(); ++j) {
        KeptEntry& e = k.entries[indexes[j]];
        e.dos = k.arena.add(batch[j].dosName, false);
        e.dosLength = static_cast<std::uint8_t>(batch[j].dosName.size());
        e.alias = batch[j].alias;
        e.named = true;
    }
}

// The entries of `k` that `w` may want (every entry of the groups that may
// hold them), into `wanted` as indexes; `unnamed` gets those not named yet.
void wantedEntries(const KeptListing& k, const Want& w, std::vector<std::uint32_t>& wanted,
                   std::vector<std::uint32_t>& unnamed) {
    wanted.clear();
    unnamed.clear();
    bool all = k.whole || w.everything;
    std::vector<char> groupWanted(all ? 0 : k.groups, 0);
    std::vector<signed char> bucketMatches(all ? 0 : k.keys.size(), -1);
    auto bucketMayMatch = [&](std::uint32_t b) {
        if (b == none) return false;
        if (bucketMatches[b] < 0) {
            bucketMatches[b] = std::any_of(w.masks.begin(), w.masks.end(), [&](const std::array<char, 11>& m) {
                return hostBucketMayMatch(k.keys[b], m.data());
            });
        }
        return bucketMatches[b] == 1;
    };
    if (!all) {
        for (const KeptEntry& e : k.entries) {
            if (e.gone || e.group == none) continue;
            bool byMask = classKept(w.classes, e.cls) && (bucketMayMatch(e.firstBucket) || bucketMayMatch(e.secondBucket));
            if (byMask || selectedByHost(w, hostOf(e))) groupWanted[e.group] = 1;
        }
    }
    for (std::uint32_t i = 0; i < k.entries.size(); ++i) {
        const KeptEntry& e = k.entries[i];
        if (e.gone || (!all && e.group != none && !groupWanted[e.group])) continue;
        wanted.push_back(i);
        if (!e.named) unnamed.push_back(i);
    }
}

// Whether `k` holds every entry that `w` asks for.
bool holds(const KeptListing& k, const Want& w) {
    if (k.whole) return true;
    if (w.everything) return false;
    for (const ClassPattern& c : w.classes) {
        if (std::none_of(k.classes.begin(), k.classes.end(), [&](const ClassPattern& p) { return patternCovers(p, c); })) {
            return false;
        }
    }
    return std::all_of(w.hostMasks.begin(), w.hostMasks.end(), [&](std::string_view m) {
        return std::find(k.hostMasks.begin(), k.hostMasks.end(), m) != k.hostMasks.end();
    });
}

// Drops a listing for good: its directory changed, or a read failed.
void forget(KeptListing& k) { k = KeptListing{}; }

// The listing of `hostDir` holding every entry `w` asks for, named, and in
// `wanted` the indexes of those entries (with the rest of their groups);
// nullptr (errno set) when the directory cannot be read.
KeptListing* listingFor(const std::string& hostDir, Want w, std::vector<std::uint32_t>& wanted) {
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0) return nullptr;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    KeptListing& k = kept[hostDir];
    if (!stillCurrent(k, st)) forget(k);
    if (st.st_size < readWholeBelow) w.everything = true;
    std::vector<std::uint32_t> unnamed;
    if (holds(k, w)) {
        wantedEntries(k, w, wanted, unnamed);
        if (unnamed.empty()) return &k;
    }
    // The directory stays open until its entries are named: the entries
    // that want one name are told apart by what it holds.
    int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat opened;
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr || fstat(fd, &opened) != 0) {
        int err = errno;
        if (dir != nullptr) closedir(dir);
        if (dir == nullptr && fd >= 0) close(fd);
        errno = err;
        return nullptr;
    }
    if (k.valid && (opened.st_dev != k.device || opened.st_ino != k.inode)) forget(k);   // replaced meanwhile
    if (!holds(k, w)) {
        // What is looked for later in every directory comes along.
        std::vector<std::string> conversions(lookedUpLater.size());
        if (!w.everything) {
            for (std::size_t i = 0; i < lookedUpLater.size(); ++i) wantLookup(w, lookedUpLater[i], conversions[i]);
            for (const SearchLater& later : searchedLater) wantSearch(w, later.mask, later.hostMask, later.wholeName);
        }
        std::vector<ClassPattern> partial;
        std::vector<Fresh> fresh;
        if (int failed = readWanted(k, dir, w, partial, fresh); failed != 0) {
            closedir(dir);
            forget(k);
            errno = failed;
            return nullptr;
        }
        bool wasEmpty = !k.valid;
        if (wasEmpty) stamp(k, st);
        k.valid = true;
        keepFresh(k, fresh, w.everything);
        if (w.everything) {
            k.whole = true;
        } else {
            for (const auto* patterns : {&w.classes, &partial}) {
                for (const ClassPattern& p : *patterns) {
                    if (!classKept(k.classes, p.value) || p.care != 0xFFFFFFFF) k.classes.push_back(p);
                }
            }
            for (std::string_view m : w.hostMasks) k.hostMasks.emplace_back(m);
        }
        k.viewMade = false;
    }
    wantedEntries(k, w, wanted, unnamed);
    nameEntries(k, unnamed, fd);
    closedir(dir);
    return &k;
}

}  // namespace

std::int64_t hostReadWholeBelow(std::int64_t bytes) {
    std::int64_t before = readWholeBelow;
    readWholeBelow = static_cast<off_t>(bytes);
    hostForgetListings();
    return before;
}

void dosLookUpLater(std::string_view dosName) {
    if (std::find(lookedUpLater.begin(), lookedUpLater.end(), dosName) == lookedUpLater.end()) {
        lookedUpLater.emplace_back(dosName);
    }
}

void dosSearchLater(std::string_view pattern, std::string_view hostMask, std::string_view wholeName) {
    std::vector<std::string> components = hostSplitDosPath(pattern).components;
    if (components.empty()) return;
    SearchLater later{components.back(), std::string(hostMask), std::string(wholeName)};
    for (const SearchLater& s : searchedLater) {
        if (s.mask == later.mask && s.hostMask == later.hostMask && s.wholeName == later.wholeName) return;
    }
    searchedLater.push_back(std::move(later));
}

int hostEntriesFor(const std::string& hostDir, const HostWanted& wanted, std::vector<HostNamed>& found) {
    found.clear();
    Want w;
    std::string converted;
    if (!wanted.lookup.empty()) wantLookup(w, wanted.lookup, converted);
    if (!wanted.dosMask.empty()) wantMask(w, wanted.dosMask);
    if (!wanted.hostMask.empty()) addOnce(w.hostMasks, wanted.hostMask, std::equal_to<>());
    for (std::string_view h : wanted.hostNames) wantHostName(w, h);
    std::vector<std::uint32_t> indexes;
    KeptListing* k = listingFor(hostDir, w, indexes);
    if (k == nullptr) return errno != 0 ? errno : EIO;
    found.reserve(indexes.size());
    for (std::uint32_t i : indexes) {
        const KeptEntry& e = k->entries[i];
        found.push_back({hostOf(e), dosOf(e), e.alias});
    }
    return 0;
}

const std::vector<HostEntry>* hostListDirectory(const std::string& hostDir) {
    Want w;
    w.everything = true;
    std::vector<std::uint32_t> indexes;
    KeptListing* k = listingFor(hostDir, w, indexes);
    if (k == nullptr) return nullptr;
    if (!k->viewMade) {
        k->wholeView.clear();
        k->wholeView.reserve(indexes.size());
        for (std::uint32_t i : indexes) {
            const KeptEntry& e = k->entries[i];
            HostEntry& v = k->wholeView.emplace_back();
            v.hostName = hostOf(e);
            v.dosName = dosOf(e);
            v.alias = e.alias;
        }
        k->viewMade = true;
    }
    return &k->wholeView;
}

int hostDirectoryError(int err) {
    switch (err) {
    // clang-format off
    case ENOENT: case ENOTDIR: case EACCES: case ELOOP: case ENAMETOOLONG:
        return dosErrPathNotFound;
    // clang-format on
    default:
        return hostErrorOf(err, dosErrReadPastEnd);
    }
}

void hostForgetListings() {
    for (auto& [dir, k] : kept) forget(k);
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

int dosReadHostDirectoryErrno(std::string_view hostDir, bool followLink, DosHostDirectory& dir) {
    dir = DosHostDirectory{};
    int fd = open(std::string(hostDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int rc = errno;
        close(fd);
        return rc;
    }
    dir.id.device = st.st_dev;
    dir.id.inode = st.st_ino;
    std::vector<std::string> names;
    std::vector<unsigned char> types;
    names.reserve(static_cast<std::size_t>(std::clamp<off_t>(st.st_size / 24, 0, 65536)));
    // Read straight into a buffer of about the directory's size (at least
    // 32 KiB, at most 1 MiB), so that most directories come in one read and
    // the read that finds the end: no stream, none of its own calls.
    std::size_t room = static_cast<std::size_t>(std::clamp<off_t>(st.st_size, 32768, 1 << 20));
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(room);
    for (;;) {
        ssize_t got = getdents64(fd, buffer.get(), room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int rc = errno;
            close(fd);
            return rc;
        }
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.get() + at);
            at += e->d_reclen;
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            names.emplace_back(e->d_name);
            types.push_back(e->d_type);
        }
    }
    std::vector<std::uint32_t> order = byteOrder(names);
    std::vector<HostEntry> named(names.size());
    for (std::size_t j = 0; j < order.size(); ++j) named[j].hostName = std::move(names[order[j]]);
    // Named while the directory is open: the entries that want one name are
    // told apart by what it holds.
    hostNameEntries(named, fd);
    close(fd);
    dir.entries.resize(named.size());
    for (std::size_t j = 0; j < named.size(); ++j) {
        dir.entries[j].hostName = std::move(named[j].hostName);
        dir.entries[j].dosName = std::move(named[j].dosName);
        dir.entries[j].kind = kindOfType(types[order[j]]);
    }
    return 0;
}
