// The data files that serve the places a transfer leaves and arrives at, and
// the writers' locks on them.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/hostops.h"

namespace companion {

// The data file that serves a place (a directory on a drive), found as noxel
// finds it, and what this run holds of it.
struct ServedDataFile {
    bool available = false;     // the place lies on a drive and its data file's directory is there
    std::string dataPath;
    DosFileId dataDirId;        // the directory the data file's path names
    DosFileSite site;           // where its contents live, links followed: the order of the locks
    int error = 0;              // why a place on a drive has no data file
    int lock = -1;              // the held lock (in HeldLocks) that covers the data file, -1 for none
    bool readOnly = false;      // the data file is there, but this run may not write it: read unlocked
};

// The data file of a place: in MAN's directory, or in the place's own
// directory (dataFileDirectory); the name from NOXEL.
ServedDataFile servedDataFileOf(const DosPlace& place);

// Whether the entry `dosName` of the directory `dirId` is the data file that
// serves it or its temporary file.
bool isDataFileEntry(const ServedDataFile& served, const DosFileId& dirId, std::string_view dosName);

// The permission bits of a data file created for a remark that comes from
// `source`'s.
unsigned newDataFileMode(const ServedDataFile& source);

// The order of the writers' locks (the places the contents live in), and
// whether two served data files are one (one place, or one file reached by
// two).
bool siteBefore(const DosFileSite& x, const DosFileSite& y);
bool sameDataFile(const ServedDataFile& a, const ServedDataFile& b);

// Looks at an available data file before the locks are taken: `there` when
// it is, and s.readOnly when this run may only read it (only a writer locks:
// such a file is read as it stands, and a transfer that would have to write
// it is refused). 0, or the DOS number of why it cannot be looked at.
int lookAtDataFile(ServedDataFile& s, bool& there);

// The locks of the data files of one transfer, taken in the order of the
// places their contents live in (which replacing a file does not change), so
// that two companions never wait for each other.
struct HeldLocks {
    DosLock locks[2];
    int count = 0;
};

// Takes the locks of the available data files `a` and `b` that are there (a
// missing one is created, and locked, only when a remark is to arrive), and
// notes in each its lock or that this run may only read it; false (nothing
// held) on failure, which is said as the failure of the transfer from `from`
// to `to`.
bool takeLocks(ServedDataFile& a, ServedDataFile& b, HeldLocks& held, std::string_view from, std::string_view to);

void releaseLocks(HeldLocks& held);

}  // namespace companion
