// The entry table and the directory scan that fills it: every file and
// directory that matches the file pattern, in the order the platform reports
// them, each archive followed by its members while optExtract is set.
#include "scan/entries.h"

#include <new>

#include "driver/diagnostics.h"
#include "driver/options.h"
#include "driver/run.h"
#include "scan/archive.h"
#include "scan/filespec.h"
#include "text/names.h"

DirEntry entryTable[maxEntries + 1];
std::uint16_t entryCount = 0;
Remark* remarkTable[maxEntries + 1];

Remark* newRemarkBuffer() {
    void* block = dosAllocate(sizeof(Remark));
    if (block == nullptr) return nullptr;
    return new (block) Remark();
}

void storeEntry(const DosSearchResult& found) {
    DirEntry& entry = entryTable[entryCount];
    entry.name = toPaddedName(view(found.name), false);
    entry.attr = found.attr;
    entry.size = found.size;
    entry.time = found.time;
}

void scanDirectory() {
    entryCount = 0;
    DosSearchResult found;
    int status = dosFindFirst(view(filespec), searchAttr, found);
    if (status == dosNoFile || status == dosNoMoreFiles) stopWithError(11);
    if (status != 0) {
        // A missing directory or drive: name the pattern, then "Path not found".
        dosWriteLine(view(filespec));
        stopWithError(3);
    }
    do {
        ++entryCount;
        storeEntry(found);
        if (runOptions.optExtract) listArchiveMembers(view(found.name));
    } while (entryCount < maxEntries && dosFindNext(found) == 0);
}
