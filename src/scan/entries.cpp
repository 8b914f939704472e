// The entry table and the directory scan that fills it.
//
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

std::vector<DirEntry>& entryTable = *new std::vector<DirEntry>(1);
int entryCount = 0;
std::vector<Remark*>& remarkTable = *new std::vector<Remark*>(1, nullptr);

Remark* newRemarkBuffer() {
    void* block = dosAllocate(sizeof(Remark));
    if (block == nullptr) return nullptr;
    return new (block) Remark();
}

DataFileIdentity scannedDataFiles;

DataFileIdentity dataFileIdentity(std::string_view where) {
    DataFileIdentity files;
    DosFileId unused;
    // A directory that is not there holds neither (the data file's own pass
    // reports it); a stat that fails could hide either, and ends the run.
    for (int rc : {dosPathIdentity(view(dataFilePath), files.dataOwn, files.dataTarget),
                   dosPathIdentity(view(tempFilePath), files.tempOwn, unused)}) {
        if (rc != dosOk && rc != dosErrPathNotFound) dosRuntimeError(rc, where);
    }
    return files;
}

// A directory is neither, even where a cut path names one.
bool isDataOrTempEntry(const DirEntry& entry, const DataFileIdentity& files) {
    const DosFileId& id = entry.host.file;
    if (!dosIsFile(id) || (entry.attr & 0x10) != 0) return false;
    return id == files.dataOwn || id == files.dataTarget || id == files.tempOwn;
}

// Whether a search result is the temporary file (a leftover of a rewrite that
// ended early, or another run's at work), which is never an entry.
static bool isTempFile(const DosSearchResult& found) {
    return dosIsFile(found.host.file) && (found.attr & 0x10) == 0 && found.host.file == scannedDataFiles.tempOwn;
}

void clearEntries() {
    entryTable.resize(1);
    remarkTable.resize(1);
    entryCount = 0;
}

DirEntry& addEntry() {
    entryTable.emplace_back();
    remarkTable.push_back(nullptr);
    ++entryCount;
    return entryTable.back();
}

void storeEntry(const DosSearchResult& found) {
    DirEntry& entry = entryTable[entryCount];
    entry.name = toPaddedName(view(found.name), false);
    entry.attr = found.attr;
    entry.size = found.size;
    entry.time = found.time;
    entry.host = found.host;
}

void scanDirectory() {
    clearEntries();
    DosSearchResult found;
    bool whole = !typedMask.empty() && typedMask.find_first_of("*?") == std::string::npos;
    int status = dosFindFirst(view(filespec), searchAttr, found, typedMask, whole ? typedHostName : std::string());
    if (status == dosErrPathNotFound) {
        // A missing directory or drive: name the pattern, then "Path not found".
        dosWriteLine(view(filespec));
        stopWithError(errPathNotFound);
    }
    // A directory or an entry that could not be read is never a short listing.
    if (status != 0 && status != dosNoFile && status != dosNoMoreFiles) dosRuntimeError(status, whereScan);
    scannedDataFiles = dataFileIdentity(whereScan);
    for (; status == 0; status = dosFindNext(found)) {
        if (isTempFile(found)) continue;
        addEntry();
        storeEntry(found);
        if (runOptions.optExtract) listArchiveMembers(view(found.name));
    }
    if (entryCount == 0) stopWithError(errNoFiles);
}
