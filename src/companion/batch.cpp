// The companions' batches: the transfers of one command carried out together, each data file read once and rewritten once a phase.
//
// A batch is a plan: the transfers of one command, in their order, with the
// directories they touch (each read and named once) and the data files that
// serve those, and for each data file the lines the transfers carry. It is
// carried out under the locks of all its data files, taken in the order of
// the places their contents live in, in three phases: every arriving remark
// is written at its target first (one rewrite of each data file that gains
// lines), then every entry is moved or copied (each directory synced once,
// when anything follows that a power cut could turn into a loss), then the
// lines of what left are dropped (one rewrite of each data file that loses
// lines). So a kill at any moment leaves at most a duplicated remark, never a
// lost one, as for a transfer made alone.
//
// A transfer joins a batch only where it goes there as it would go alone:
// both its places on a drive with a data file, names that no other entry of
// either directory wishes for (so no neighbour's DOS name changes, whatever
// comes or goes in what order), no archive (whose members' lines depend on
// what the directories hold), nothing that another transfer of the batch
// touches (an entry, a file, a line's name in a data file), and a directory
// moved or copied in a batch of its own. Any other transfer goes on its own,
// in its turn, between batches.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "companion/carry.h"
#include "companion/checks.h"
#include "companion/command.h"
#include "companion/messages.h"
#include "companion/served.h"
#include "datafile/datafile.h"
#include "datafile/transfer.h"
#include "platform/dos.h"
#include "platform/hostops.h"
#include "session/datafile_paths.h"
#include "session/options.h"

namespace companion {
namespace {

// The most bytes of remark lines a batch holds in memory; beyond them the
// lines are read again from their data files as they are written.
constexpr std::size_t heldLineBytes = std::size_t{4} << 20;

// A directory that transfers of the batch leave or arrive in.
struct PlanDirectory {
    std::string hostPath;        // as the transfers' paths name it
    DosPlace place;
    ServedDataFile served;
    int dataFile = -1;           // the data file that serves it, in Plan::dataFiles
    std::unordered_map<std::string, std::string> dosNames;   // of its listed entries, by host name
    std::unordered_set<std::string> wishes;   // the first DOS names of the entries there
    std::unordered_set<std::string> arriving; // and of those the batch brings
    bool settled = true;         // every listed entry has the first DOS name it wishes for
    DosOpenedDirectory opened;
    int openError = 0;
    bool opening = false;        // opened (or tried)
    int syncError = 0;
};

// A data file of the batch: the lines its transfers carry in or out.
struct PlanDataFile {
    ServedDataFile served;
    bool exists = false;
    int lock = -1;               // in Plan::locks
    bool failed = false;         // unusable: its transfers are refused (and that said)
    FoundLines found;            // the lines of the names in `names`
    std::vector<PaddedName> names;
    std::map<std::string, std::size_t> nameSlots;
    bool replaceableKnown = false;
    int replaceable = 0;
};

// One transfer of the batch and how far it got.
struct PlanItem {
    Transfer t;
    int srcDir = -1, dstDir = -1;
    std::string srcName, dstName;   // host names
    PaddedName srcPadded, dstPadded;
    int srcData = -1, dstData = -1;
    bool sameFile = false;          // one data file serves both ends
    bool sameLine = false;          // and the line of the source is the target's
    bool refused = false;           // said; nothing more is done for it
    bool hasRemark = false;
    bool carrying = false;          // its remark goes to the target's data file
    bool oldLines = false;          // that data file has lines of the target's name (not the ones arriving)
    std::vector<std::size_t> added; // the lines written for it there, numbered as the file is after phase 1
    DosMoveState state;
    int rc = 0;
};

// An identity as the sets of the plan keep it.
using IdKey = std::pair<std::uint64_t, std::uint64_t>;
IdKey keyOf(const DosFileId& id) { return {id.device, id.inode}; }

struct Plan {
    std::vector<PlanDirectory> dirs;
    std::map<std::string, int> dirByPath;
    std::vector<PlanDataFile> dataFiles;
    std::vector<PlanItem> items;
    std::set<std::pair<IdKey, std::string>> entries;   // the entries the transfers leave or arrive at
    std::set<IdKey> files;                             // the files they move, copy or overwrite
    std::set<std::pair<int, std::string>> names;       // the names of the lines they carry, by data file
    bool closed = false;                               // it moves or copies a directory: no more transfers
    std::vector<DosLock> locks;
};

bool live(const PlanItem& item) { return !item.refused; }

// Says why a transfer is not made, and makes nothing more of it.
void refuse(PlanItem& item, const std::string& why) {
    complain(cannot(item.t.from, item.t.to) + ": " + why);
    item.refused = true;
}

std::string nothingWas() { return command.kind == companionMove ? "moved" : "copied"; }

// The record of the data file that serves a place, made when it is new.
int dataFileOf(Plan& plan, const ServedDataFile& served) {
    for (std::size_t i = 0; i < plan.dataFiles.size(); ++i) {
        if (sameDataFile(plan.dataFiles[i].served, served)) return int(i);
    }
    plan.dataFiles.emplace_back().served = served;
    return int(plan.dataFiles.size() - 1);
}

// The record of the directory a host path names, read and named once; -1
// when it cannot be placed (the transfer then goes alone, which says why).
int directoryOf(Plan& plan, const std::string& hostPath) {
    if (auto found = plan.dirByPath.find(hostPath); found != plan.dirByPath.end()) return found->second;
    PlanDirectory d;
    d.hostPath = hostPath;
    int index = -1;
    if (dosPlaceHostDirectoryErrno(hostPath, d.place) == 0) {
        // Two paths to one directory share its record.
        for (std::size_t i = 0; i < plan.dirs.size() && index < 0; ++i) {
            if (plan.dirs[i].place.dirId == d.place.dirId) index = int(i);
        }
        if (index < 0) {
            if (d.place.mapped) {
                d.served = servedDataFileOf(d.place);
                for (const DosNamedEntry& e : d.place.names) {
                    d.dosNames.emplace(e.hostName, e.dosName);
                    d.wishes.insert(e.dosName);
                    if (d.settled && dosFirstDosName(e.hostName) != e.dosName) d.settled = false;
                }
                if (d.served.available) d.dataFile = dataFileOf(plan, d.served);
            }
            plan.dirs.push_back(std::move(d));
            index = int(plan.dirs.size() - 1);
        }
    }
    plan.dirByPath.emplace(hostPath, index);
    return index;
}

// Whether a DOS name may be an archive's, whose members' lines go with it.
bool archiveName(std::string_view dosName) {
    return dosName.find(".ARC") != std::string_view::npos || dosName.find(".LZH") != std::string_view::npos;
}

// The entry a host path names, as the plan keeps it; false when its
// directory cannot be placed.
bool entryOf(Plan& plan, const std::string& path, std::pair<IdKey, std::string>& entry) {
    int d = directoryOf(plan, dosHostDirectoryOf(path));
    if (d < 0) return false;
    entry = {keyOf(plan.dirs[std::size_t(d)].place.dirId), dosHostEntryName(path)};
    return true;
}

// Whether the source or the target of a transfer is an entry that a
// transfer of the plan leaves or arrives at.
bool touchesEntries(Plan& plan, const std::string& from, const std::string& to) {
    std::pair<IdKey, std::string> entry;
    for (const std::string* path : {&from, &to}) {
        if (entryOf(plan, *path, entry) && plan.entries.count(entry) != 0) return true;
    }
    return false;
}

enum Joining : int {
    joined = 0,
    notNow = 1,      // it touches what the batch touches: in the next one
    alone = 2,       // it goes on its own
    refusedHere = 3, // refused, and said
};

// Whether nothing that another transfer of the plan touches (an entry, a
// file, a line's name in a data file) is touched by `item`, whose ends are in
// `src` and `dst`; when so, what it touches is the plan's from now on.
bool claimWhatItTouches(Plan& plan, const PlanItem& item, const PlanDirectory& src, const PlanDirectory& dst) {
    std::pair<IdKey, std::string> leaves{keyOf(src.place.dirId), item.srcName};
    std::pair<IdKey, std::string> arrives{keyOf(dst.place.dirId), item.dstName};
    if (plan.entries.count(leaves) != 0 || plan.entries.count(arrives) != 0) return false;
    std::vector<IdKey> files;
    for (const DosHostStat* s : {&item.t.source, &item.t.sourceFollowed, &item.t.target, &item.t.targetFollowed}) {
        if (s->exists && dosIsFile(s->id)) files.push_back(keyOf(s->id));
    }
    for (const IdKey& f : files) {
        if (plan.files.count(f) != 0) return false;
    }
    std::pair<int, std::string> srcLine{item.srcData, std::string(view(item.srcPadded))},
        dstLine{item.dstData, std::string(view(item.dstPadded))};
    if (!item.sameLine && (plan.names.count(srcLine) != 0 || plan.names.count(dstLine) != 0)) return false;
    plan.entries.insert(leaves);
    plan.entries.insert(arrives);
    plan.files.insert(files.begin(), files.end());
    if (!item.sameLine) {
        plan.names.insert(srcLine);
        plan.names.insert(dstLine);
    }
    return true;
}

// Adds a checked transfer to the plan, when it can go there as it would go
// alone.
Joining join(Plan& plan, const Transfer& t) {
    if (command.remarkOnly || t.merge) return alone;
    bool whole = t.source.isDirectory || (t.target.exists && t.targetFollowed.isDirectory);
    if (plan.closed || (whole && !plan.items.empty())) return notNow;
    PlanItem item;
    item.t = t;
    item.srcName = dosHostEntryName(t.from);
    item.dstName = dosHostEntryName(t.to);
    if (item.srcName.empty() || item.srcName[0] == '.' || item.dstName.empty() || item.dstName[0] == '.') return alone;
    item.srcDir = directoryOf(plan, dosHostDirectoryOf(t.from));
    item.dstDir = directoryOf(plan, dosHostDirectoryOf(t.to));
    if (item.srcDir < 0 || item.dstDir < 0) return alone;
    PlanDirectory &src = plan.dirs[std::size_t(item.srcDir)], &dst = plan.dirs[std::size_t(item.dstDir)];
    if (!src.place.mapped || !dst.place.mapped || src.dataFile < 0 || dst.dataFile < 0) return alone;
    // One data file reached by another path too (a hard link): the batch
    // would write it by one path only, and a rewrite puts a new file there,
    // so the other place's remarks would land beside it.
    for (const PlanDirectory* d : {&src, &dst}) {
        if (plan.dataFiles[std::size_t(d->dataFile)].served.dataPath != d->served.dataPath) return alone;
    }
    if (!src.settled || !dst.settled) return alone;
    auto own = src.dosNames.find(item.srcName);
    if (own == src.dosNames.end()) return alone;
    std::string srcDos = own->second;
    std::string dstDos = dosFirstDosName(item.dstName);
    bool overwrites = dst.dosNames.count(item.dstName) != 0;
    if (!overwrites && dst.arriving.count(dstDos) != 0) return notNow;
    if (!overwrites && dst.wishes.count(dstDos) != 0) return alone;
    if (archiveName(srcDos) || (overwrites && archiveName(dstDos))) return alone;
    if (isDataFileEntry(src.served, src.place.dirId, srcDos) || isDataFileEntry(dst.served, dst.place.dirId, dstDos)) {
        complain(cannot(t.from, t.to) + ": a data file or its temporary file is never " +
                 (command.kind == companionMove ? "moved" : "copied") + " or overwritten by " + command.programName);
        return refusedHere;
    }
    item.srcData = src.dataFile;
    item.dstData = dst.dataFile;
    item.srcPadded = paddedDosName(srcDos);
    item.dstPadded = paddedDosName(dstDos);
    item.sameFile = item.srcData == item.dstData;
    item.sameLine = item.sameFile && view(item.srcPadded) == view(item.dstPadded);
    if (!claimWhatItTouches(plan, item, src, dst)) return notNow;
    if (!overwrites) dst.arriving.insert(dstDos);
    plan.closed = whole;
    plan.items.push_back(std::move(item));
    return joined;
}

// --- Under the locks ---------------------------------------------------------------

void releaseLocks(Plan& plan) {
    for (PlanDataFile& df : plan.dataFiles) {
        if (df.lock >= 0) dosUnlock(plan.locks[std::size_t(df.lock)]);
        df.lock = -1;
    }
    plan.locks.clear();
}

// Whether transfer `item` uses data file `df`.
bool uses(const PlanItem& item, int df) { return item.srcData == df || item.dstData == df; }

// Marks a data file unusable and refuses every transfer that uses it.
void failDataFile(Plan& plan, int df, const std::string& why) {
    plan.dataFiles[std::size_t(df)].failed = true;
    for (PlanItem& item : plan.items) {
        if (live(item) && uses(item, df)) refuse(item, why);
    }
}

bool anyLive(const Plan& plan, int df) {
    for (const PlanItem& item : plan.items) {
        if (live(item) && uses(item, df)) return true;
    }
    return false;
}

// The lines found in a data file for the name in slot `slot`.
std::vector<const FoundLine*> linesOf(const PlanDataFile& df, const PaddedName& name) {
    std::vector<const FoundLine*> lines;
    auto slot = df.nameSlots.find(std::string(view(name)));
    if (slot == df.nameSlots.end()) return lines;
    for (const FoundLine& line : df.found.lines) {
        if (line.name == slot->second) lines.push_back(&line);
    }
    return lines;
}

enum Round : int {
    ready = 0,
    lockAgain = 1,     // a data file appeared meanwhile: locked with the others, in their order
    createThem = 2,    // remarks arrive where no data file is yet
    namesChanged = 3,  // an entry came, went or was renamed meanwhile: each transfer goes alone
};

// Looks at each data file that live transfers use: those that are there,
// in the order of their locks (those this run may only read are read as they
// stand); the transfers of one that cannot be looked at are refused.
std::vector<int> lookAtDataFiles(Plan& plan) {
    std::vector<int> order;
    for (std::size_t i = 0; i < plan.dataFiles.size(); ++i) {
        PlanDataFile& df = plan.dataFiles[i];
        df.exists = false;
        df.served.readOnly = false;
        if (df.failed || !anyLive(plan, int(i))) continue;
        bool there = false;
        if (int rc = lookAtDataFile(df.served, there); rc != 0) {
            failDataFile(plan, int(i),
                         "data file " + quotedDosPath(df.served.dataPath) + ": " + dosErrorText(rc) +
                             "; nothing was done");
            continue;
        }
        df.exists = there;
        if (there && !df.served.readOnly) order.push_back(int(i));
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return siteBefore(plan.dataFiles[std::size_t(a)].served.site, plan.dataFiles[std::size_t(b)].served.site);
    });
    return order;
}

// Locks the data files in `order`; the transfers of one that cannot be
// locked are refused.
void lockInOrder(Plan& plan, const std::vector<int>& order) {
    plan.locks.assign(order.size(), DosLock{});
    for (std::size_t k = 0; k < order.size(); ++k) {
        PlanDataFile& df = plan.dataFiles[std::size_t(order[k])];
        int rc = dosLockExclusive(plan.locks[k], df.served.dataPath);
        if (rc != 0) {
            failDataFile(plan, order[k],
                         "data file " + quotedDosPath(df.served.dataPath) + " cannot be locked: " +
                             dosErrorText(rc) + "; nothing was done");
            continue;
        }
        df.lock = int(k);
    }
}

// Reads, once in each data file, the lines of the names to look for: a
// source's, where its line may go elsewhere; a target's that is overwritten,
// whose lines go. False when a data file that was not locked is there now.
bool readNamedLines(Plan& plan) {
    for (PlanDataFile& df : plan.dataFiles) {
        df.names.clear();
        df.nameSlots.clear();
        df.found = FoundLines{};
    }
    auto want = [&](int d, const PaddedName& name) {
        PlanDataFile& df = plan.dataFiles[std::size_t(d)];
        if (df.nameSlots.emplace(std::string(view(name)), df.names.size()).second) df.names.push_back(name);
    };
    for (const PlanItem& item : plan.items) {
        if (!live(item) || item.sameLine) continue;
        want(item.srcData, item.srcPadded);
        if (item.t.target.exists) want(item.dstData, item.dstPadded);
    }
    std::size_t room = heldLineBytes;
    for (std::size_t i = 0; i < plan.dataFiles.size(); ++i) {
        PlanDataFile& df = plan.dataFiles[i];
        if (df.failed || df.names.empty()) continue;
        int rc = findLinesOfNames(df.served.dataPath, df.names, room, df.found);
        if (rc != 0) {
            failDataFile(plan, int(i),
                         "data file " + quotedDosPath(df.served.dataPath) + " cannot be read: " +
                             dosErrorText(rc) + "; nothing was done");
            continue;
        }
        // Only a locked data file is read for what it holds or written.
        if (df.found.dataFileExists && df.lock < 0 && !df.served.readOnly) return false;
        for (const FoundLine& line : df.found.lines) room -= line.held ? std::min(room, line.tail.size()) : 0;
    }
    return true;
}

// Whether the names the plan was made on still hold: every entry of each
// directory still has the first DOS name it wishes for, each source its own,
// each target is there or not as it was, and no entry wishes for the DOS name
// a transfer arrives at. Looked at under the locks: an entry made after the
// plan may have been given a remark before them, but none after.
bool namesHold(const Plan& plan) {
    std::vector<std::unordered_map<std::string, std::string>> names(plan.dirs.size());
    std::vector<std::unordered_set<std::string>> wishes(plan.dirs.size());
    for (std::size_t i = 0; i < plan.dirs.size(); ++i) {
        const PlanDirectory& dir = plan.dirs[i];
        if (!dir.place.mapped) continue;
        DosPlace now;
        if (dosPlaceHostDirectoryErrno(dir.hostPath, now) != 0 || !dosSameFile(now.dirId, dir.place.dirId)) return false;
        for (const DosNamedEntry& e : now.names) {
            if (dosFirstDosName(e.hostName) != e.dosName) return false;
            names[i].emplace(e.hostName, e.dosName);
            wishes[i].insert(e.dosName);
        }
    }
    for (const PlanItem& item : plan.items) {
        if (!live(item)) continue;
        const auto &src = names[std::size_t(item.srcDir)], &dst = names[std::size_t(item.dstDir)];
        auto own = src.find(item.srcName);
        if (own == src.end() || view(paddedDosName(own->second)) != view(item.srcPadded)) return false;
        bool overwrites = dst.count(item.dstName) != 0;
        if (overwrites != (plan.dirs[std::size_t(item.dstDir)].dosNames.count(item.dstName) != 0)) return false;
        if (!overwrites && wishes[std::size_t(item.dstDir)].count(dosFirstDosName(item.dstName)) != 0) return false;
    }
    return true;
}

// Takes the locks of the data files that are there and reads each data file
// the transfers' lines are to be found in, once; then which transfers carry
// a remark, and whether a data file is to be made for one.
Round lockAndRead(Plan& plan) {
    lockInOrder(plan, lookAtDataFiles(plan));
    if (!readNamedLines(plan)) return lockAgain;
    if (!namesHold(plan)) return namesChanged;
    bool create = false;
    for (PlanItem& item : plan.items) {
        if (!live(item)) continue;
        item.hasRemark = !item.sameLine && !linesOf(plan.dataFiles[std::size_t(item.srcData)], item.srcPadded).empty();
        item.carrying = item.hasRemark;
        item.oldLines = item.t.target.exists && !item.sameLine &&
                        !linesOf(plan.dataFiles[std::size_t(item.dstData)], item.dstPadded).empty();
        if (item.carrying && !plan.dataFiles[std::size_t(item.dstData)].exists) create = true;
    }
    return create ? createThem : ready;
}

// Creates the data files that remarks are to arrive in, each no more open
// than any data file its remarks come from; the transfers whose remark
// cannot have one are refused.
void createDataFiles(Plan& plan) {
    for (std::size_t i = 0; i < plan.dataFiles.size(); ++i) {
        PlanDataFile& df = plan.dataFiles[i];
        if (df.failed || df.exists) continue;
        unsigned others = 0066;
        bool wanted = false;
        for (const PlanItem& item : plan.items) {
            if (!live(item) || !item.carrying || item.dstData != int(i)) continue;
            wanted = true;
            others &= newDataFileMode(plan.dataFiles[std::size_t(item.srcData)].served);
        }
        if (!wanted) continue;
        int made = createDataFileAt(df.served.dataPath, 0600 | others);
        if (made == 0) continue;
        for (PlanItem& item : plan.items) {
            if (!live(item) || !item.carrying || item.dstData != int(i)) continue;
            refuse(item, "the remark cannot be written to " + quotedDosPath(df.served.dataPath) +
                             ": the data file cannot be created: " + dosHostErrorText(made) + "; nothing was " +
                             nothingWas());
        }
    }
}

// Whether a data file may be replaced through a copy beside it; asked once.
int replaceable(PlanDataFile& df) {
    if (!df.replaceableKnown) {
        // One this run may only read is never written, unlocked as it is.
        df.replaceable = df.served.readOnly ? int(dosErrAccessDenied)
                                            : dosCheckReplaceable(df.served.dataPath, tempFileName);
        df.replaceableKnown = true;
    }
    return df.replaceable;
}

// A data file that will have to be rewritten but may not be (read-only,
// another user's) stops the transfers that need it before anything is done,
// rather than leave a remark in two places.
void refuseWhatCannotBeWritten(Plan& plan) {
    bool move = command.kind == companionMove;
    for (PlanItem& item : plan.items) {
        if (!live(item)) continue;
        bool rewriteTarget = item.carrying || item.oldLines;
        bool rewriteSource = move && item.hasRemark && !item.sameFile;
        for (bool target : {true, false}) {
            if (!(target ? rewriteTarget : rewriteSource)) continue;
            PlanDataFile& df = plan.dataFiles[std::size_t(target ? item.dstData : item.srcData)];
            int rc = replaceable(df);
            if (rc == 0) continue;
            refuse(item, std::string("the remark cannot be ") + (target ? "written to " : "removed from ") +
                             quotedDosPath(df.served.dataPath) + ": " + dosErrorText(rc) + "; nothing was " +
                             nothingWas());
            break;
        }
    }
}

const DosLock* lockOf(Plan& plan, const PlanDataFile& df) {
    return df.lock >= 0 ? &plan.locks[std::size_t(df.lock)] : nullptr;
}

// Says that `what` (lines of a data file) stays in it as well, and why.
void staysAsWell(const PlanDataFile& df, const std::string& what, int rc) {
    complain(what + " stays in " + quotedDosPath(df.served.dataPath) + " as well: " + dosErrorText(rc));
}

// Takes back the lines written for transfers that will not be made: said
// where they stay.
void takeBack(Plan& plan, int d, const std::vector<PlanItem*>& items) {
    PlanDataFile& df = plan.dataFiles[std::size_t(d)];
    BatchEdit edit;
    for (const PlanItem* item : items) edit.dropLines.insert(edit.dropLines.end(), item->added.begin(), item->added.end());
    if (edit.dropLines.empty()) return;
    std::sort(edit.dropLines.begin(), edit.dropLines.end());
    BatchEditResult result;
    int rc = df.lock < 0 ? int(dosErrAccessDenied)
                         : applyBatchEdit(df.served.dataPath, tempFileName, plan.locks[std::size_t(df.lock)], edit, result);
    for (PlanItem* item : items) {
        if (rc != 0 && !item->added.empty()) staysAsWell(df, "the remark written for " + quoted(item->t.to), rc);
        item->added.clear();
    }
}

// The edit that writes the remarks of `items` at their targets in `df`:
// after the source's line where one data file serves both, else at the end,
// each line's tail taken from the source's data file.
BatchEdit arrivalsEdit(Plan& plan, const PlanDataFile& df, const std::vector<PlanItem*>& items) {
    BatchEdit edit;
    std::map<int, std::size_t> sources;
    for (PlanItem* item : items) {
        edit.watch.push_back(item->dstPadded);
        if (item->sameFile) {
            edit.copyAfter.push_back({item->srcPadded, nameFieldFor(view(item->dstPadded), df.found.dottedForm)});
            continue;
        }
        const PlanDataFile& from = plan.dataFiles[std::size_t(item->srcData)];
        auto [source, fresh] = sources.emplace(item->srcData, edit.sources.size());
        if (fresh) edit.sources.push_back({from.served.dataPath, lockOf(plan, from)});
        for (const FoundLine* line : linesOf(from, item->srcPadded)) {
            ArrivingLine& a = edit.arriving.emplace_back();
            a.name = item->dstPadded;
            a.held = line->held;
            a.tail = line->tail;
            a.source = source->second;
            a.of = item->srcPadded;
            a.ordinal = line->ordinal;
        }
    }
    return edit;
}

// Notes in each of `items` the lines written for it, and whether the data
// file had lines of its target's name besides.
void noteLinesAdded(Plan& plan, const std::vector<PlanItem*>& items, const BatchEditResult& result) {
    std::size_t copied = 0, arrived = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        PlanItem& item = *items[k];
        if (item.sameFile) {
            item.added = result.copiedAt[copied++];
        } else {
            std::size_t n = linesOf(plan.dataFiles[std::size_t(item.srcData)], item.srcPadded).size();
            for (std::size_t j = 0; j < n && arrived < result.arrivedAt.size(); ++j) {
                item.added.push_back(result.arrivedAt[arrived++]);
            }
        }
        item.oldLines = item.oldLines || result.watched[k] > 0;
    }
}

// Phase 1: in one rewrite of each data file that remarks arrive in, every
// remark written at its target, in the order of the transfers; those of a
// data file that cannot be written are refused, what was written taken back.
void writeArrivals(Plan& plan) {
    for (std::size_t d = 0; d < plan.dataFiles.size(); ++d) {
        PlanDataFile& df = plan.dataFiles[d];
        std::vector<PlanItem*> items;
        for (PlanItem& item : plan.items) {
            if (live(item) && item.carrying && item.dstData == int(d)) items.push_back(&item);
        }
        if (items.empty()) continue;
        BatchEdit edit = arrivalsEdit(plan, df, items);
        BatchEditResult result;
        int rc = applyBatchEdit(df.served.dataPath, tempFileName, plan.locks[std::size_t(df.lock)], edit, result);
        noteLinesAdded(plan, items, result);
        if (rc == 0) continue;
        for (PlanItem* item : items) {
            refuse(*item, "the remark cannot be written to " + quotedDosPath(df.served.dataPath) + ": " +
                              dosErrorText(rc) + "; nothing was " + nothingWas());
        }
        // Written but not known to be on disk: taken back.
        takeBack(plan, int(d), items);
    }
}

// The directory of a transfer's end, opened once for the batch: 0 or why not.
int opened(PlanDirectory& dir) {
    if (!dir.opening) {
        dir.opening = true;
        dir.openError = dosOpenHostDirectoryErrno(dir.hostPath, dir.opened);
    }
    return dir.openError;
}

// Whether the line of a source that one data file serves with its target
// (nothing to carry, so not read) is there: said when the move may not be
// on disk.
bool remarkThere(Plan& plan, const PlanItem& item) {
    FoundLines found;
    return findLinesOfNames(plan.dataFiles[std::size_t(item.srcData)].served.dataPath, {item.srcPadded}, 0, found) ==
               0 &&
           !found.lines.empty();
}

// Whether a transfer that arrived changes a data file further (phase 3).
bool dropsLines(const PlanItem& item) {
    if (item.sameLine) return false;
    bool sourceGoes = command.kind == companionMove && item.hasRemark;
    return sourceGoes || ((item.carrying || item.t.target.exists) && item.oldLines);
}

// Every entry moved or copied, in the order of the transfers (the copies
// together, which shares their syncs); a transfer whose directory cannot be
// opened keeps why.
void moveOrCopyEntries(Plan& plan) {
    bool move = command.kind == companionMove;
    std::vector<DosFileCopy> copies;
    std::vector<PlanItem*> copying;
    for (PlanItem& item : plan.items) {
        if (!live(item)) continue;
        PlanDirectory &src = plan.dirs[std::size_t(item.srcDir)], &dst = plan.dirs[std::size_t(item.dstDir)];
        int rc = opened(src);
        if (rc == 0) rc = opened(dst);
        if (rc != 0) {
            item.rc = rc;
            continue;
        }
        if (move) {
            item.rc = dosMoveHostEntryInErrno(src.opened, item.t.from, dst.opened, item.t.to, item.t.target.exists, false,
                                              item.state);
            continue;
        }
        DosFileCopy& c = copies.emplace_back();
        c.from = &src.opened;
        c.fromName = item.srcName;
        c.to = &dst.opened;
        c.toName = item.dstName;
        c.replace = item.t.target.exists;
        copying.push_back(&item);
    }
    dosCopyHostFiles(copies, command.recursive, command.keep);
    for (std::size_t k = 0; k < copies.size(); ++k) {
        PlanItem& item = *copying[k];
        item.rc = copies[k].result;
        item.state.arrived = copies[k].placed;
        item.state.synced = !item.state.arrived || item.rc == 0 || item.rc == dosHostNameLeft;
    }
}

// Each directory synced once where a data file is still to change (a move)
// or a copy was put (a copy syncs its directory, as when alone).
void syncDirectories(Plan& plan) {
    bool move = command.kind == companionMove;
    bool drops = false;
    for (const PlanItem& item : plan.items) drops = drops || (live(item) && item.state.renamed && dropsLines(item));
    std::set<int> toSync;
    for (const PlanItem& item : plan.items) {
        if (!live(item) || !item.state.arrived) continue;
        if (item.state.renamed && drops) {
            toSync.insert(item.dstDir);
            toSync.insert(item.srcDir);
        } else if (!move) {
            toSync.insert(item.dstDir);
        }
    }
    for (int d : toSync) plan.dirs[std::size_t(d)].syncError = dosSyncHostDirectoryErrno(plan.dirs[std::size_t(d)].opened);
}

// Phase 2: every entry moved or copied, then the directories synced, then
// what each transfer left undone said.
void transferEntries(Plan& plan) {
    bool move = command.kind == companionMove;
    moveOrCopyEntries(plan);
    syncDirectories(plan);
    for (PlanItem& item : plan.items) {
        if (!live(item)) continue;
        if (!item.state.arrived) {
            complain(cannot(item.t.from, item.t.to) + ": " + dosHostErrorText(item.rc));
            continue;
        }
        // A rename is as far on disk as both its directories, a copy as its target's.
        int failed = plan.dirs[std::size_t(item.dstDir)].syncError;
        if (failed == 0 && item.state.renamed) failed = plan.dirs[std::size_t(item.srcDir)].syncError;
        if (failed != 0 && item.state.synced) {
            item.state.synced = false;
            if (item.rc == 0) item.rc = failed;
            if (item.sameLine && move) item.hasRemark = remarkThere(plan, item);
        }
        item.rc = sayWhatTheTransferLeft(item.t.from, item.t.to, item.rc, item.state, item.hasRemark);
    }
}

// What phase 3 was to do for one transfer in one data file: drop the
// target's old lines, the source's line, or take back the lines written for
// a transfer not made.
struct DropPart {
    PlanItem* item;
    bool oldTarget, source, takenBack;
};

// The edit of data file `d` in phase 3, and the parts of the transfers it
// makes.
BatchEdit departuresEdit(Plan& plan, int d, std::vector<DropPart>& parts) {
    bool move = command.kind == companionMove;
    BatchEdit edit;
    std::set<std::string> dropping;
    auto dropName = [&](const PaddedName& name) {
        if (dropping.insert(std::string(view(name))).second) edit.dropNamed.push_back(name);
    };
    for (PlanItem& item : plan.items) {
        if (!live(item) || !uses(item, d)) continue;
        DropPart part{&item, false, false, false};
        if (!item.state.arrived) {
            part.takenBack = item.dstData == d && !item.added.empty();
            if (part.takenBack) edit.dropLines.insert(edit.dropLines.end(), item.added.begin(), item.added.end());
        } else if (item.state.synced && !item.sameLine) {
            part.source = move && item.rc == 0 && item.hasRemark && item.srcData == d;
            part.oldTarget = item.dstData == d && (item.carrying || item.t.target.exists) && item.oldLines;
            if (part.source) dropName(item.srcPadded);
            if (part.oldTarget) {
                dropName(item.dstPadded);
                edit.keep.insert(edit.keep.end(), item.added.begin(), item.added.end());
            }
        }
        if (part.oldTarget || part.source || part.takenBack) parts.push_back(part);
    }
    std::sort(edit.keep.begin(), edit.keep.end());
    std::sort(edit.dropLines.begin(), edit.dropLines.end());
    return edit;
}

// Phase 3: in one rewrite of each data file, the lines of the sources that
// are gone dropped, the targets' old lines dropped where a remark arrived or
// a target was overwritten, and the lines written for transfers that were
// not made taken back. A transfer not known to be on disk changes no data
// file further.
void dropDeparted(Plan& plan) {
    for (std::size_t d = 0; d < plan.dataFiles.size(); ++d) {
        PlanDataFile& df = plan.dataFiles[d];
        if (df.lock < 0) continue;
        std::vector<DropPart> parts;
        BatchEdit edit = departuresEdit(plan, int(d), parts);
        if (parts.empty()) continue;
        BatchEditResult result;
        int rc = applyBatchEdit(df.served.dataPath, tempFileName, plan.locks[std::size_t(df.lock)], edit, result);
        if (rc == 0) continue;
        // What a failure leaves: said by the lines it was to change.
        for (const DropPart& part : parts) {
            const PlanItem& item = *part.item;
            if (part.takenBack) staysAsWell(df, "the remark written for " + quoted(item.t.to), rc);
            std::string said;
            if (part.oldTarget) said = "the old remark of " + quoted(item.t.to);
            if (part.source) said += (said.empty() ? "" : " and ") + std::string("the remark of ") + quoted(item.t.from);
            if (!said.empty()) staysAsWell(df, said, rc);
        }
    }
}

// Carries out a plan: the locks and the reading (anew while data files
// appear or must be made), then the three phases.
void carryOut(Plan& plan) {
    if (plan.items.empty()) return;
    stepDone("planned");
    for (int round = 0;; ++round) {
        if (round == 100) {
            for (PlanItem& item : plan.items) {
                if (live(item)) refuse(item, "the data files keep changing; nothing was done");
            }
            releaseLocks(plan);
            return;
        }
        Round r = lockAndRead(plan);
        if (r == ready) break;
        releaseLocks(plan);
        if (r == namesChanged) {
            // Checked anew and made alone, each under its own locks, as the
            // names stand then.
            for (const PlanItem& item : plan.items) {
                Transfer t;
                if (live(item) && checkTransfer(item.t.from, item.t.to, t) == checkedGo) transferChecked(t);
            }
            return;
        }
        if (r == createThem) createDataFiles(plan);
    }
    refuseWhatCannotBeWritten(plan);
    bool any = std::any_of(plan.items.begin(), plan.items.end(), live);
    if (any) {
        writeArrivals(plan);
        stepDone("target-written");
        transferEntries(plan);
        stepDone("moved");
        dropDeparted(plan);
        stepDone("source-cleaned");
    }
    releaseLocks(plan);
    for (PlanDirectory& dir : plan.dirs) dosCloseHostDirectory(dir.opened);
    if (!command.verbose) return;
    for (const PlanItem& item : plan.items) {
        if (!live(item) || !item.state.arrived) continue;
        say((command.kind == companionMove ? "renamed " : "") + quoted(item.t.from) + " -> " + quoted(item.t.to) + "\n");
    }
}

}  // namespace

bool transferAll(const std::vector<std::pair<std::string, std::string>>& transfers) {
    int complaints = command.complaints;
    Plan plan;
    std::set<std::string> targets;   // of the transfers made (or tried) so far
    for (const auto& [from, to] : transfers) {
        // A transfer is checked once the transfers before it that touch its
        // entries are made, as it would be after them alone.
        if (touchesEntries(plan, from, to)) {
            carryOut(plan);
            plan = Plan{};
        }
        // Two sources of one command never go to one target: the second
        // would destroy the first, and its remark with it.
        DosHostStat there;
        if (targets.count(to) != 0 && dosHostStatErrno(to, false, there) == 0 && there.exists) {
            complain("will not overwrite just-created " + quoted(to) + " with " + quoted(from));
            continue;
        }
        Transfer t;
        if (checkTransfer(from, to, t) != checkedGo) continue;
        targets.insert(to);
        Joining j = join(plan, t);
        if (j == notNow) {
            carryOut(plan);
            plan = Plan{};
            j = join(plan, t);
        }
        if (j != alone) continue;
        carryOut(plan);
        plan = Plan{};
        transferChecked(t);
    }
    carryOut(plan);
    return command.complaints == complaints;
}

}  // namespace companion
