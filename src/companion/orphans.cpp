// noxel-find --orphans: the lines of a data file that name no file, listed, and with --delete dropped.
//
// A line is lost when it is an entry line (a name field, the marker and the
// remark) whose name no entry of the directories that the data file serves
// has, hidden entries included, and it does not name the data file itself
// (its header line). Dropping goes through the writers' lock and the atomic
// rewrite of the companions: the lines are found again under the lock, and
// exactly those are left out of the copy that replaces the data file.
#include <string>
#include <vector>

#include "companion/find_run.h"
#include "companion/messages.h"
#include "datafile/datafile.h"
#include "datafile/format.h"
#include "datafile/name_index.h"
#include "datafile/transfer.h"
#include "driver/run.h"
#include "scan/entries.h"
#include "text/dbcs.h"
#include "text/names.h"

namespace {

// A lost line: its number, its name field as a name (NAME.EXT, upper case),
// and its remark as the listing would show it.
struct LostLine {
    std::size_t index = 0;
    std::string name;
    std::string remark;
};

DosFile lostFile;

// The lost lines of an open data file, the names of the entries indexed; 0
// or the error of the reading.
int readLostLines(DosFile& file, std::vector<LostLine>& lost) {
    lost.clear();
    PaddedName own = paddedDosName(view(dataFileName));
    DosTextLine line;
    for (std::size_t index = 0; dosReadTextLine(file, line); ++index) {
        std::string_view head = line.bytes.substr(0, dataLineCapacity);
        if (lineKind(head) != entryLine) continue;
        NameKey key = comparedNameField(head);
        if (view(key) == view(own) || firstEntryNamed(view(key)) != 0) continue;
        std::string name(view(toDisplayName(view(key), true, true)));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        Remark remark = bounded<80>(view(tailFrom(head, 15)));
        lost.push_back({index, dosTextToHost(name), std::string(view(remark))});
    }
    return file.error;
}

void printLost(const ServingFile& serving, const std::vector<LostLine>& lost) {
    for (const LostLine& l : lost) printFound(serving.namesPrefix + l.name, findRun.pathsOnly ? nullptr : &l.remark);
}

}  // namespace

void findOrphans(const ServingFile& serving, std::vector<SearchedDir>& dirs) {
    // The lines of archive members (option X of noxel) name no file of the
    // directory and cannot be told from lost ones without the archives.
    bool membersUnknown = false;
    for (const SearchedDir& dir : dirs) {
        if (!holdsArchive(dir)) continue;
        dosWriteHostError("noxel-find: " + findQuoted(shownDirectory(dir.prefix)) +
                          " holds archives, whose members' lines cannot be told from lost ones: the lines of " +
                          findQuoted(serving.shown) + " are kept\n");
        membersUnknown = true;
    }
    if (membersUnknown) return;
    clearEntries();
    for (const SearchedDir& dir : dirs) {
        for (const DosDirEntry& e : dir.listing.entries) addEntry().name = toPaddedName(e.dosName, false);
    }
    buildNameIndex();

    DosLock lock;
    if (findRun.deleteOrphans) {
        int rc = dosLockExclusive(lock, serving.dosPath);
        if (rc == dosErrFileNotFound) return;
        if (rc != 0) {
            findComplain("data file " + findQuoted(serving.shown) + " cannot be locked: " + dosErrorText(rc) +
                         "; nothing was dropped");
            return;
        }
    }
    std::vector<LostLine> lost;
    int rc = dosErrFileNotFound;
    if (openServingFile(serving, lostFile)) {
        rc = readLostLines(lostFile, lost);
        dosCloseFile(lostFile);
        if (rc != 0) findComplain("data file " + findQuoted(serving.shown) + ": " + dosErrorText(rc));
    }
    if (rc == 0 && !findRun.deleteOrphans) printLost(serving, lost);
    if (rc == 0 && findRun.deleteOrphans && !lost.empty()) {
        LineEdit edit;
        for (const LostLine& l : lost) edit.drop.push_back(l.index);
        std::vector<std::size_t> added;
        rc = applyLineEdit(serving.dosPath, temporaryFileName, lock, edit, added);
        if (rc == 0) {
            printLost(serving, lost);
        } else {
            findComplain("the lost lines cannot be dropped from " + findQuoted(serving.shown) + ": " +
                         dosErrorText(rc) + "; nothing was dropped");
        }
    }
    if (findRun.deleteOrphans) dosUnlock(lock);
}
