// The data files that serve the places of the companions' transfers, and the
// writers' locks on them, taken in one order by every companion.
#include "companion/served.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "companion/command.h"
#include "companion/messages.h"
#include "platform/dos.h"
#include "platform/hostops.h"
#include "session/datafile_paths.h"
#include "text/bounded_string.h"

namespace companion {

ServedDataFile servedDataFileOf(const DosPlace& place) {
    ServedDataFile s;
    if (!place.mapped) return s;
    const std::string base = dataFileDirectory(place.dir);
    s.dataPath = dataFilePathFor(place.dir);
    DosFileId own;
    s.error = dosPathIdentity(base, own, s.dataDirId);
    if (s.error == 0 && !dosIsFile(s.dataDirId)) s.error = dosErrPathNotFound;
    if (s.error == 0) s.error = dosFileSite(s.dataPath, s.site);
    s.available = s.error == 0;
    return s;
}

bool isDataFileEntry(const ServedDataFile& served, const DosFileId& dirId, std::string_view dosName) {
    return served.available && dirId == served.dataDirId && (dosName == view(dataFileName) || dosName == tempFileName);
}

// Its owner may read and write it, and the others no more than they may read
// and write the source (the umask applies besides), so that a remark never
// lands where more users can read it.
unsigned newDataFileMode(const ServedDataFile& source) { return 0600 | (dosFileModeBits(source.dataPath) & 0066); }

bool siteBefore(const DosFileSite& x, const DosFileSite& y) {
    if (x.directory.device != y.directory.device) return x.directory.device < y.directory.device;
    if (x.directory.inode != y.directory.inode) return x.directory.inode < y.directory.inode;
    return x.name < y.name;
}

// Whether two sites are one name in one directory.
static bool sameSite(const DosFileSite& x, const DosFileSite& y) {
    return x.directory == y.directory && x.name == y.name;
}

// Hard links reach one file from two places.
bool sameDataFile(const ServedDataFile& a, const ServedDataFile& b) {
    if (!a.available || !b.available) return false;
    if (sameSite(a.site, b.site)) return true;
    DosFileId ownA, fileA, ownB, fileB;
    dosPathIdentity(a.dataPath, ownA, fileA);
    dosPathIdentity(b.dataPath, ownB, fileB);
    return dosIsFile(fileA) && fileA == fileB;
}

void releaseLocks(HeldLocks& held) {
    while (held.count > 0) dosUnlock(held.locks[--held.count]);
}

int lookAtDataFile(ServedDataFile& s, bool& there) {
    int rc = dosProbeFile(s.dataPath);
    there = rc != dosErrFileNotFound;
    if (!there) return 0;
    int may = rc == 0 ? dosMayWrite(s.dataPath) : rc;
    if (rc != 0 || (may != 0 && may != dosErrAccessDenied)) return may;
    s.readOnly = may != 0;
    return 0;
}

bool takeLocks(ServedDataFile& a, ServedDataFile& b, HeldLocks& held, std::string_view from, std::string_view to) {
    a.lock = b.lock = -1;
    a.readOnly = b.readOnly = false;
    std::vector<ServedDataFile*> wanted;
    for (ServedDataFile* s : {&a, &b}) {
        bool there = false;
        if (!s->available) continue;
        if (int rc = lookAtDataFile(*s, there); rc != 0) {
            complain(cannot(from, to) + ": data file " + quotedDosPath(s->dataPath) + ": " + dosErrorText(rc) +
                     "; nothing was done");
            return false;
        }
        if (there && !s->readOnly) wanted.push_back(s);
    }
    bool one = wanted.size() == 2 && sameDataFile(a, b);
    if (one) wanted.pop_back();
    std::sort(wanted.begin(), wanted.end(),
              [](const ServedDataFile* x, const ServedDataFile* y) { return siteBefore(x->site, y->site); });
    for (ServedDataFile* s : wanted) {
        int rc = dosLockExclusive(held.locks[held.count], s->dataPath);
        if (rc != 0) {
            releaseLocks(held);
            complain(cannot(from, to) + ": data file " + quotedDosPath(s->dataPath) + " cannot be locked: " +
                     dosErrorText(rc) + "; nothing was done");
            a.lock = b.lock = -1;
            return false;
        }
        s->lock = held.count++;
    }
    if (one) b.lock = a.lock;
    return true;
}

}  // namespace companion
