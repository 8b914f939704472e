// The entry table: every listed file, directory and archive member, with a
// remark buffer each. Entries are numbered from 1, as everywhere in the
// program; index 0 of the arrays is unused. The table grows as the directory
// needs; a request for memory that cannot be met ends the run with "Not enough
// memory".
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos.h"
#include "text/bounded_string.h"

struct DirEntry {
    BoundedString<12> name;      // padded form
    std::uint8_t attr = 0;       // DOS attribute bits; archive members exactly attrArchiveMember
    std::uint64_t size = 0;
    std::uint32_t time = 0;      // packed date-time
    DosHostEntry host;           // scanned entries: where the host file was found and what it was
};

// The attributes the scan searches for (searchAttr): read-only, directory
// and archive, so that hidden files, system files and the label are not
// found.
constexpr std::uint8_t scanAttributes = dosAttrReadOnly | dosAttrDirectory | dosAttrArchive;

// The attribute of every archive member, exactly. It is the hidden bit: the
// scan never finds a hidden entry (scanAttributes leaves it out), so only a
// member has it.
constexpr std::uint8_t attrArchiveMember = dosAttrHidden;

// Written by startRun only: the attribute mask of the scan, scanAttributes.
extern std::uint8_t searchAttr;

// True when every bit set in mask is set in attr.
bool hasAllAttrBits(std::uint8_t attr, std::uint8_t mask);

// True when none of the archive bit and the two bits above it is set (the
// erase pass asks).
bool hasNoHighAttrBits(std::uint8_t attr);

// The two columns after a name: dirMark, archiveMark or blanks, and a blank.
BoundedString<2> markerColumn(std::uint8_t attr);

using Remark = BoundedString<80>;

// The remark of an entry that the data file lists with an empty remark.
constexpr char registeredSentinel = '\x01';

// Entries 1 to entryCount, in a growing array of records (element 0 unused).
// The table grows only through clearEntries and addEntry, which
// scanDirectory, storeEntry, listArcMembers, listLzhMembers, makeQuestPattern
// and loadRemarks (quest mode) call; the records are filled by scanDirectory
// (storeEntry), the archive walks (addMemberEntry) and loadRemarks (quest
// mode). A reference to a record holds until the next addEntry. Neither
// array is ever destroyed, and every remark buffer made stays reachable to
// the end (newRemarkBuffer keeps a note of each).
extern std::vector<DirEntry>& entryTable;
extern int entryCount;

// The remark buffer of each entry, element 0 unused: allocated by startRun
// (or, in quest mode, loadRemarks); their texts are written by loadRemarks and
// appendNewEntries. addEntry gives a new entry a null one.
extern std::vector<Remark*>& remarkTable;

// Empties the entry table.
void clearEntries();

// Entry number entryCount + 1, now in use, empty.
DirEntry& addEntry();

// A new empty remark buffer, or nullptr when memory is exhausted.
Remark* newRemarkBuffer();

// Work done beside the scan's search: `begin`, called once the data file's
// identity is taken (scannedDataFiles), says whether there is any; the
// search then fills the table with the entries its names give (names only,
// in their order) and calls `whileStated`, while the entries' facts are
// read on other threads. The remark buffers it gives those entries go with
// them to the entries found.
struct ScanBeside {
    bool (*begin)() = nullptr;
    void (*whileStated)() = nullptr;
};

// Fills the table from filespec with searchAttr (error 11 when nothing
// matches), with the work `beside` it when given.
void scanDirectory(const ScanBeside* beside = nullptr);

// Copies the entry just found into entry number entryCount.
void storeEntry(const DosSearchResult& found);

// The data file and the temporary file as the host knows them: the data
// file's own identity and that of what it leads to (it may be a link), and
// the temporary file's own. Zero for what is not there.
struct DataFileIdentity {
    DosFileId dataOwn;
    DosFileId dataTarget;
    DosFileId tempOwn;
    std::int64_t dataSize = -1;   // of the regular file the data file's path leads to; -1 for none
};

// Their identities now, at dataFilePath and tempFilePath. A stat that fails
// (other than for a missing entry or directory) ends the run, located at
// `where`: either file could hide behind it.
DataFileIdentity dataFileIdentity(std::string_view where);

// Their identities when the scan read the directory (which leaves the
// temporary file out of the table, so that it is never listed or appended).
// Written by scanDirectory only.
extern DataFileIdentity scannedDataFiles;

// Whether a scanned entry is the data file or the temporary file, by
// identity: however the directory, a link or a second drive spells them.
bool isDataOrTempEntry(const DirEntry& entry, const DataFileIdentity& files);
