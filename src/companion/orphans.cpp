// noxel-find --orphans: the lines of a data file that name no file, listed, and with --delete dropped.
//
// A line is lost when it is an entry line (a name field, the marker and the
// remark) whose name no entry of the directories that the data file serves
// has, hidden entries included, and it does not name the data file itself
// (its header line); the members of the directories' ARC and LZH archives
// count as entries, as option X lists them. Dropping goes through the writers' lock and the atomic
// rewrite of the companions: the lines are found again under the lock, and
// exactly those are left out of the copy that replaces the data file.
//
// A data file that may serve directories besides those searched (the
// central one serves every directory listed while MAN is set; an own one
// that is a symbolic link may be another directory's too) has
// lines that only look lost: they may name files of the directories not
// searched. Such a file is rewritten only when the user says, with
// --all-served, that the directories searched are all it serves, and only
// when every one of them could be read.
#include <string>
#include <vector>

#include "companion/find_run.h"
#include "companion/messages.h"
#include "datafile/datafile.h"
#include "datafile/format.h"
#include "datafile/name_index.h"
#include "datafile/transfer.h"
#include "platform/hostops.h"
#include "scan/archive.h"
#include "scan/entries.h"
#include "session/datafile_paths.h"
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

// Whether an entry is a regular file (links followed) named as an archive
// whose members noxel lists: only that is opened (a FIFO could never end).
bool mayBeArchive(const SearchedDir& dir, const DosDirEntry& e) {
    if (e.dosName.find(".ARC") == std::string::npos && e.dosName.find(".LZH") == std::string::npos) return false;
    DosEntryKind kind = e.kind;
    if (kind == dosKindLink || kind == dosKindUnknown) kind = dosHostEntryKind(dir.prefix + e.hostName, true);
    return kind == dosKindFile;
}

// Puts the names of the directories' entries in the table, and those of the
// members of their ARC and LZH archives, which noxel lists with option X
// and whose lines are no lost ones; false (said) when an archive cannot be
// read whole, as its members' lines could not be told from lost ones then.
bool tableOfNames(const ServingFile& serving, const std::vector<SearchedDir>& dirs) {
    clearEntries();
    std::vector<PaddedName> members;
    for (const SearchedDir& dir : dirs) {
        for (const DosDirEntry& e : dir.listing.entries) {
            addEntry().name = toPaddedName(e.dosName, false);
            if (!mayBeArchive(dir, e)) continue;
            int rc = archiveMemberNames(dir.dosPath + e.dosName, e.dosName, members);
            for (const PaddedName& member : members) addEntry().name = member;
            if (rc == 0) continue;
            findComplain("the archive " + findQuoted(dir.prefix + e.hostName) +
                         (rc == walkDamaged ? std::string(" is damaged") : " cannot be read whole") +
                         ": its members' lines cannot be told from lost ones, so " + findQuoted(serving.shown) +
                         " is left as it is");
            return false;
        }
    }
    buildNameIndex();
    return true;
}

// Whether an own data file that the walk found no symbolic link is still
// none now that it is locked (else another directory may share it).
bool stillOwnAlone(const ServingFile& serving) {
    if (servesUnknown(serving)) return true;
    DosHostStat st;
    if (dosHostStatErrno(serving.hostPath, false, st) != 0 || !st.isLink) return true;
    findComplain("--delete: the data file " + findQuoted(serving.shown) +
                 " became a link while it was searched; nothing was dropped from it");
    return false;
}

}  // namespace

std::string whyServesUnknown(const ServingFile& serving) {
    if (serving.central) {
        return "the central data file " + findQuoted(serving.shown) + " serves every directory listed while MAN is set";
    }
    return "the data file " + findQuoted(serving.shown) + " is a link, which other directories may share";
}

bool mayDropFrom(const ServingFile& serving) {
    if (!servesUnknown(serving)) return true;
    std::string unchanged = serving.central ? "nothing was changed" : "nothing was dropped from it";
    if (!findRun.allServed) {
        findComplain("--delete: " + whyServesUnknown(serving) +
                     ": the lines of files in directories not searched would look lost; " + unchanged +
                     " (--all-served: the directories searched are all it serves)");
        return false;
    }
    if (!findRun.walkIncomplete) return true;
    findComplain("--delete: not every directory searched could be read, and the lines of their files in " +
                 findQuoted(serving.shown) + " would look lost; " + unchanged);
    return false;
}

void findOrphans(const ServingFile& serving, std::vector<SearchedDir>& dirs) {
    if (findRun.deleteOrphans && !mayDropFrom(serving)) return;
    if (!tableOfNames(serving, dirs)) return;

    DosLock lock;
    if (findRun.deleteOrphans) {
        int rc = dosLockExclusive(lock, serving.dosPath);
        if (rc == dosErrFileNotFound) return;
        if (rc != 0) {
            findComplain("data file " + findQuoted(serving.shown) + " cannot be locked: " + dosErrorText(rc) +
                         "; nothing was dropped");
            return;
        }
        if (!stillOwnAlone(serving)) {
            dosUnlock(lock);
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
    if (rc == 0 && !findRun.deleteOrphans) {
        printLost(serving, lost);
        if (!lost.empty() && servesUnknown(serving) && !findRun.allServed) {
            dosWriteHostError("noxel-find: note: " + whyServesUnknown(serving) +
                              ": the lines shown name no file in the directories searched, and may name files in"
                              " others\n");
        }
    }
    if (rc == 0 && findRun.deleteOrphans && !lost.empty()) {
        LineEdit edit;
        for (const LostLine& l : lost) edit.drop.push_back(l.index);
        std::vector<std::size_t> added;
        rc = applyLineEdit(serving.dosPath, tempFileName, lock, edit, added);
        if (rc == 0) {
            printLost(serving, lost);
        } else {
            findComplain("the lost lines cannot be dropped from " + findQuoted(serving.shown) + ": " +
                         dosErrorText(rc) + "; nothing was dropped");
        }
    }
    if (findRun.deleteOrphans) dosUnlock(lock);
}
