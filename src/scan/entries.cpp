// The entry table and the directory scan that fills it: every file and
// directory that matches the file pattern, in the order the platform reports
// them, each archive followed by its members while optExtract is set.
#include "scan/entries.h"

#include <mutex>
#include <new>

#include "scan/archive.h"
#include "scan/filespec.h"
#include "session/datafile_paths.h"
#include "session/diagnostics.h"
#include "session/options.h"
#include "text/names.h"

// Made in static storage, empty (no memory is asked for before the run
// starts), and never destroyed.
alignas(std::vector<DirEntry>) static unsigned char entryTableStorage[sizeof(std::vector<DirEntry>)];
alignas(std::vector<Remark*>) static unsigned char remarkTableStorage[sizeof(std::vector<Remark*>)];
std::vector<DirEntry>& entryTable = *new (entryTableStorage) std::vector<DirEntry>();
int entryCount = 0;
std::vector<Remark*>& remarkTable = *new (remarkTableStorage) std::vector<Remark*>();
std::uint8_t searchAttr = scanAttributes;

bool hasAllAttrBits(std::uint8_t attr, std::uint8_t mask) { return (attr & mask) == mask; }

// True when none of the archive bit and the two bits above it is set.
bool hasNoHighAttrBits(std::uint8_t attr) { return (attr & 0xE0) == 0; }

BoundedString<2> markerColumn(std::uint8_t attr) {
    char column[2] = {' ', ' '};
    if (hasAllAttrBits(attr, dosAttrDirectory)) {
        column[0] = runOptions.dirMark;
    } else if (hasAllAttrBits(attr, attrArchiveMember)) {
        column[0] = runOptions.archiveMark;
    }
    return bounded<2>(std::string_view(column, 2));
}

// Every remark buffer made, whichever table holds it now (or none, when a
// table that held it was cleared): the buffers live until the run ends.
alignas(std::vector<Remark*>) static unsigned char madeBuffersStorage[sizeof(std::vector<Remark*>)];
static std::vector<Remark*>& madeBuffers = *new (madeBuffersStorage) std::vector<Remark*>();
static std::mutex madeBuffersLock;

Remark* newRemarkBuffer() {
    void* block = dosAllocate(sizeof(Remark));
    if (block == nullptr) return nullptr;
    Remark* remark = new (block) Remark();
    std::lock_guard<std::mutex> hold(madeBuffersLock);
    madeBuffers.push_back(remark);
    return remark;
}

DataFileIdentity scannedDataFiles;

DataFileIdentity dataFileIdentity(std::string_view where) {
    DataFileIdentity files;
    DosFileId unused;
    // A directory that is not there holds neither (the data file's own pass
    // reports it); a stat that fails could hide either, and ends the run.
    for (int rc : {dosPathIdentity(view(dataFilePath), files.dataOwn, files.dataTarget, &files.dataSize),
                   dosPathIdentity(view(tempFilePath), files.tempOwn, unused)}) {
        if (rc != dosOk && rc != dosErrPathNotFound) dosRuntimeError(rc, where);
    }
    return files;
}

// A directory is neither, even where a cut path names one.
bool isDataOrTempEntry(const DirEntry& entry, const DataFileIdentity& files) {
    const DosFileId& id = entry.host.file;
    if (!dosIsFile(id) || (entry.attr & dosAttrDirectory) != 0) return false;
    return id == files.dataOwn || id == files.dataTarget || id == files.tempOwn;
}

// Whether a search result is the temporary file (a leftover of a rewrite that
// ended early, or another run's at work), which is never an entry.
static bool isTempFile(const DosSearchResult& found) {
    return dosIsFile(found.host.file) && (found.attr & dosAttrDirectory) == 0 && found.host.file == scannedDataFiles.tempOwn;
}

void clearEntries() {
    entryTable.resize(1);
    remarkTable.resize(1);
    entryCount = 0;
}

DirEntry& addEntry() {
    if (entryTable.empty()) clearEntries();   // element 0, unused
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

// While the search reads its entries' facts: the entries as far as their
// names tell, then what the caller wants done with them meanwhile.
static void provisionalEntries(const std::vector<std::string_view>& names, void* beside) {
    clearEntries();
    for (std::string_view name : names) addEntry().name = toPaddedName(name, false);
    static_cast<const ScanBeside*>(beside)->whileStated();
}

void scanDirectory(const ScanBeside* beside) {
    clearEntries();
    DosSearchResult found;
    bool whole = !typedMask.empty() && typedMask.find_first_of("*?") == std::string::npos;
    std::string wholeName = whole ? typedHostName : std::string();
    // The search and the lookups of the data file and the temporary file
    // (beside the listed files, unless MAN says otherwise) then read a large
    // directory once between them.
    dosSearchLater(view(filespec), typedMask, wholeName);
    dosLookUpLater(view(dataFileName));
    dosLookUpLater(tempFileName);
    DosWhileStating meanwhile;
    // The work beside the search needs the data file's identity first; it is
    // taken again below, once the directory is read, as for any scan.
    if (beside != nullptr) {
        scannedDataFiles = dataFileIdentity(whereScan);
        if (beside->begin()) meanwhile = {provisionalEntries, const_cast<ScanBeside*>(beside)};
    }
    int status = dosFindFirst(view(filespec), searchAttr, found, typedMask, wholeName, meanwhile);
    // The remark buffers of the entries the names gave, each kept for the
    // entry found in its place.
    std::vector<Remark*> provisional;
    if (meanwhile.run != nullptr) {
        provisional = remarkTable;
        clearEntries();
    }
    if (status == dosErrPathNotFound) {
        // A missing directory or drive: name the pattern, then "Path not found".
        dosWriteLine(view(filespec));
        endWithError(errPathNotFound);
    }
    // A directory or an entry that could not be read is never a short listing.
    if (status != dosOk && status != dosNoFile && status != dosNoMoreFiles) dosRuntimeError(status, whereScan);
    scannedDataFiles = dataFileIdentity(whereScan);
    clearEntries();
    for (; status == dosOk; status = dosFindNext(found)) {
        if (isTempFile(found)) continue;
        addEntry();
        storeEntry(found);
        if (found.place + 1 < provisional.size()) remarkTable[entryCount] = provisional[found.place + 1];
        if (runOptions.optExtract) listArchiveMembers(view(found.name));
    }
    if (entryCount == 0) endWithError(errNoFiles);
}
