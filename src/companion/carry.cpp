// The companions noxel-mv and noxel-cp: POSIX options and host paths, the
// checks mv and cp make, and for each file the transfer of its remark under
// the locks of both data files.
//
// The remark is written at the target first, then the file is moved or
// copied, then the source's line is removed: a failure or a kill at any
// moment leaves at most a duplicated remark.
#include "driver/companion.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "companion/messages.h"
#include "datafile/datafile.h"
#include "datafile/transfer.h"
#include "driver/companion_parts.h"
#include "platform/dos.h"
#include "scan/archive.h"
#include "session/datafile_paths.h"
#include "session/options.h"
#include "text/dbcs.h"

void (*companionStepHook)(const char* step) = nullptr;

namespace companion {

CompanionRun run;

void stepDone(const char* step) {
    if (companionStepHook != nullptr) companionStepHook(step);
}

// A host path as messages show it: quoted as a shell reads it back.
std::string quoted(std::string_view path) { return dosQuotedHostName(path); }

// One line on standard error, "noxel-mv: " first; the run will end with 1.
void complain(const std::string& text) {
    dosWriteHostError(run.programName + ": " + text + "\n");
    run.status = 1;
    ++run.complaints;
}

// One line on standard error that changes nothing in the exit status.
void note(const std::string& text) { dosWriteHostError(run.programName + ": " + text + "\n"); }

// Text on standard output; a failed write is remembered and reported as the
// run ends.
void say(const std::string& text) {
    if (run.outputError == 0) run.outputError = dosWriteHostOutput(text);
}

// "cannot move 'a' to 'b'" or "cannot copy ...".
std::string cannot(std::string_view from, std::string_view to) {
    return std::string(run.kind == companionMove ? "cannot move " : "cannot copy ") + quoted(from) + " to " +
           quoted(to);
}

// A DOS path (a data file's) as messages show it: host text, quoted.
std::string quotedDosPath(std::string_view dosPath) { return quoted(dosTextToHost(dosPath)); }

std::string joinHost(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The last component of a host path; trailing slashes do not count.
std::string baseName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- The data file that serves a place ------------------------------------------------

Serving servingOf(const DosPlace& place) {
    Serving s;
    if (!place.mapped) return s;
    std::string base = !runOptions.optCancelMan ? manBase() : place.dir;
    s.dataPath = base + std::string(view(dataFileName));
    DosFileId own;
    s.error = dosPathIdentity(base, own, s.dataDirId);
    if (s.error == 0 && !dosIsFile(s.dataDirId)) s.error = dosErrPathNotFound;
    if (s.error == 0) s.error = dosFileSite(s.dataPath, s.site);
    s.available = s.error == 0;
    return s;
}

// Whether the entry of a place is the data file or the temporary file that
// serves it.
bool isServingFile(const DosPlace& place, const Serving& serving) {
    if (!serving.available || !(place.dirId == serving.dataDirId)) return false;
    return place.name == view(dataFileName) || place.name == tempFileName;
}

// The permission bits of a data file created for a remark that comes from
// `source`'s: its owner may read and write it, and the others no more than
// they may read and write the source (the umask applies besides), so that a
// remark never lands where more users can read it.
unsigned newDataFileMode(const Serving& source) {
    return 0600 | (dosFileModeBits(source.dataPath) & 0066);
}

// --- Locks -----------------------------------------------------------------------------

// The locks of the data files involved, taken in the order of the places
// their contents live in (which replacing a file does not change), so that
// two companions never wait for each other.
struct HeldLocks {
    DosLock locks[2];
    int count = 0;
};

void releaseLocks(HeldLocks& held) {
    while (held.count > 0) dosUnlock(held.locks[--held.count]);
}

bool siteBefore(const DosFileSite& x, const DosFileSite& y) {
    if (x.directory.device != y.directory.device) return x.directory.device < y.directory.device;
    if (x.directory.inode != y.directory.inode) return x.directory.inode < y.directory.inode;
    return x.name < y.name;
}

bool sameSite(const DosFileSite& x, const DosFileSite& y) {
    return x.directory == y.directory && x.name == y.name;
}

// Whether two servings are one data file: one place, or one file reached
// by two (hard links).
bool sameDataFile(const Serving& a, const Serving& b) {
    if (!a.available || !b.available) return false;
    if (sameSite(a.site, b.site)) return true;
    DosFileId ownA, fileA, ownB, fileB;
    dosPathIdentity(a.dataPath, ownA, fileA);
    dosPathIdentity(b.dataPath, ownB, fileB);
    return dosIsFile(fileA) && fileA == fileB;
}

// Takes the locks of the available servings whose data files are there (a
// missing one is created, and locked, only when a remark is to arrive); false
// (nothing held) on failure, which is reported.
bool takeLocks(Serving& a, Serving& b, HeldLocks& held, std::string_view from, std::string_view to) {
    a.lock = b.lock = -1;
    a.readOnly = b.readOnly = false;
    std::vector<Serving*> wanted;
    for (Serving* s : {&a, &b}) {
        if (!s->available) continue;
        int rc = dosProbeFile(s->dataPath);
        if (rc == dosErrFileNotFound) continue;
        if (rc != 0) {
            complain(cannot(from, to) + ": data file " + quotedDosPath(s->dataPath) + ": " + dosErrorText(rc) +
                     "; nothing was done");
            return false;
        }
        // Only a writer locks: a data file this run may only read is read
        // as it stands, and a transfer that would have to write it is refused.
        int may = dosMayWrite(s->dataPath);
        if (may != 0 && may != dosErrAccessDenied) {
            complain(cannot(from, to) + ": data file " + quotedDosPath(s->dataPath) + ": " + dosErrorText(may) +
                     "; nothing was done");
            return false;
        }
        s->readOnly = may != 0;
        if (!s->readOnly) wanted.push_back(s);
    }
    bool one = wanted.size() == 2 && sameDataFile(a, b);
    if (one) wanted.pop_back();
    std::sort(wanted.begin(), wanted.end(), [](const Serving* x, const Serving* y) { return siteBefore(x->site, y->site); });
    for (Serving* s : wanted) {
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

// --- One transfer ------------------------------------------------------------------------

// Both ends of one transfer as the data files see them.
struct End {
    std::string hostPath;
    DosPlace place;
    Serving serving;
    PaddedName padded;
    DosArrival arrival;                  // the target's: how the entry comes there
    // The DOS names of its directory before and after the transfer, and the
    // host names there of the files that come or go (the others stay).
    std::vector<DosNamedEntry> before, after;
    std::vector<std::string> gone;
    bool regular = false;                // a regular file is there (links followed), so maybe an archive
};

// --- Neighbours whose DOS names a transfer changes ------------------------------------------

// What becomes of the lines of one name in a data file after a transfer.
struct NameFate {
    bool drop = false;       // the lines go
    bool staying = false;    // the fate of a file that stays, which outweighs a drop
    PaddedName to;           // the lines' new name; empty: they keep theirs
};
using Fates = std::map<std::string, NameFate>;   // by padded name

// Gives the lines of a name their fate: a staying file's fate outweighs a
// drop, and two staying files that want different things of one name's
// lines (one data file serving two directories) leave them as they are.
void settleFate(Fates& fates, const PaddedName& name, const NameFate& fate) {
    auto [it, fresh] = fates.try_emplace(std::string(view(name)), fate);
    if (fresh) return;
    NameFate& was = it->second;
    if (was.staying && fate.staying) {
        if (was.drop != fate.drop || view(was.to) != view(fate.to)) was = NameFate{false, true, {}};
    } else if (fate.staying) {
        was = fate;
    }
}

NameFate dropping() { return NameFate{true, false, {}}; }

// The fates of the names of one directory's entries: every file that stays
// (all but those named in `gone`) takes its lines to its new DOS name, and
// where the data file is the directory's own, the lines of a name that such
// a file takes and no file had, which belong to no file there, go.
void addStayingFates(Fates& fates, const std::vector<DosNamedEntry>& before, const std::vector<DosNamedEntry>& after,
                     const std::vector<std::string>& gone, bool ownDataFile) {
    std::map<std::string, std::string> now;
    for (const auto& e : after) now[e.hostName] = e.dosName;
    std::set<std::string> held;
    for (const auto& e : before) held.insert(e.dosName);
    for (const auto& e : before) {
        auto it = now.find(e.hostName);
        if (it == now.end() || std::find(gone.begin(), gone.end(), e.hostName) != gone.end()) continue;
        NameFate fate;
        fate.staying = true;
        if (it->second != e.dosName) {
            fate.to = paddedDosName(it->second);
            if (ownDataFile && held.count(it->second) == 0) settleFate(fates, fate.to, dropping());
        }
        settleFate(fates, paddedDosName(e.dosName), fate);
    }
}

// Whether any staying file of the fates takes its lines to another name.
bool anyRenamed(const Fates& fates) {
    for (const auto& [name, fate] : fates) {
        if (fate.staying && !isEmpty(fate.to)) return true;
    }
    return false;
}

// The DOS name of a host name among a directory's names, empty for none.
std::string dosNameOf(const std::vector<DosNamedEntry>& names, const std::string& hostName) {
    for (const auto& e : names) {
        if (e.hostName == hostName) return e.dosName;
    }
    return {};
}

// The host operation of a transfer: 0, dosHostNameLeft, or a host error
// number; `state` says how far it got (for a copy, the source always stays).
int transferEntry(const std::string& from, const std::string& to, bool replace, bool merge, DosMoveState& state) {
    state = DosMoveState{};
    if (merge || run.remarkOnly) {
        state.arrived = true;   // the directory is there, its contents follow one by one; or only the remark moves
        return 0;
    }
    if (run.kind == companionMove) return dosMoveHostEntry(from, to, replace, state);
    int rc = dosCopyHostEntry(from, to, run.recursive, replace, run.keep, state.arrived);
    state.synced = !state.arrived || rc == 0 || rc == dosHostNameLeft;
    return rc;
}

// Says that `what` (lines of a data file) stays in it as well, and why.
void staysAsWell(const End& end, const std::string& what, int rc) {
    complain(what + " stays in " + quotedDosPath(end.serving.dataPath) + " as well: " + dosErrorText(rc));
}

// Drops `drop` (line numbers) from a data file; reports what stays behind.
void dropLines(End& end, HeldLocks& held, const std::vector<std::size_t>& drop, const std::string& what) {
    if (drop.empty()) return;
    int rc = dosErrAccessDenied;
    if (end.serving.lock >= 0) {
        LineEdit edit;
        edit.drop = drop;
        std::vector<std::size_t> added;
        rc = applyLineEdit(end.serving.dataPath, tempFileName, held.locks[end.serving.lock], edit, added);
    }
    if (rc != 0) staysAsWell(end, what, rc);
}

// The lines of `padded` in a data file; false (reported) on a read failure.
bool readLines(const End& end, std::string_view padded, NameLines& lines, std::string_view from,
               std::string_view to) {
    int rc = findNameLines(end.serving.dataPath, padded, lines);
    if (rc == 0) return true;
    complain(cannot(from, to) + ": data file " + quotedDosPath(end.serving.dataPath) + " cannot be read: " +
             dosErrorText(rc) + "; nothing was done");
    return false;
}

int sayWhatTheTransferLeft(const std::string& from, const std::string& to, int rc, const DosMoveState& state,
                           bool hasRemark) {
    // What appeared or changed in the source while it was copied stays there.
    for (const std::string& path : state.kept) {
        complain(quoted(path) + " stays: it is not what was copied to " + quoted(to) +
                 " (it appeared or changed meanwhile)");
    }
    if (rc == dosHostNameLeft) {
        complain(quoted(to) + " is in place, but the hidden temporary name beside it that it was made under could "
                              "not be removed");
        return 0;
    }
    if (!state.synced) {
        // Nothing more is done that a power cut could turn into a loss.
        complain(quoted(to) + " may not be on disk: " + dosHostErrorText(rc) +
                 (state.sourceLeft ? "; " + quoted(from) + " is kept" : "") +
                 (hasRemark && run.kind == companionMove ? "; the remark of " + quoted(from) + " stays" : ""));
    } else if (rc != 0) {
        complain("cannot remove " + quoted(from) + ": " + dosHostErrorText(rc) + "; it is at " + quoted(to) +
                 " as well");
    }
    return rc;
}

// How a transfer under the locks ended.
enum CarryOutcome : int {
    carried = 0,        // the entry is at the target
    notCarried = 1,     // it is not (reported)
    needsDataFile = 2,  // a remark is to arrive where no data file is yet: create it, then again
    lockAgain = 3,      // a data file that was not there when the locks were taken is there now
};

// --- Archive members' lines ------------------------------------------------------------

// The names the entries of a directory go by, all but one (`self`, a host
// name): their DOS names and the members of the archives among them;
// `unknown` when such an archive cannot be read, so that any name may be
// one of its members.
struct NamesInUse {
    std::set<std::string> names;   // padded
    bool unknown = false;
};

NamesInUse namesInUse(const End& end, const std::vector<DosNamedEntry>& names, const std::string& self) {
    NamesInUse used;
    std::vector<PaddedName> members;
    for (const auto& e : names) {
        if (e.hostName == self) continue;
        used.names.insert(std::string(view(paddedDosName(e.dosName))));
        int walked = archiveMemberNames(end.place.dir + e.dosName, e.dosName, members);
        if (walked != 0 && walked != walkNotOpened) used.unknown = true;
        for (const auto& m : members) used.names.insert(std::string(view(m)));
    }
    return used;
}

bool inUse(const NamesInUse& used, const PaddedName& name) {
    return used.unknown || used.names.count(std::string(view(name))) != 0;
}

bool among(const std::vector<PaddedName>& names, const PaddedName& name) {
    return std::find_if(names.begin(), names.end(), [&](const PaddedName& n) { return view(n) == view(name); }) !=
           names.end();
}

// The members of the archive an end names (the entry by the DOS name it
// has in `names`), none for a file of another kind; false when it is an
// archive that cannot be read.
bool membersOf(const End& end, const std::vector<DosNamedEntry>& names, const std::string& hostName,
               std::vector<PaddedName>& members) {
    members.clear();
    std::string dosName = dosNameOf(names, hostName);
    if (!end.regular || dosName.empty()) return true;
    int walked = archiveMemberNames(end.place.dir + dosName, dosName, members);
    return walked == 0 || walked == walkNotOpened;
}

// Whether the data file of an end is there: locked, or one this run may
// only read.
bool dataFileThere(const End& end) { return end.serving.lock >= 0 || end.serving.readOnly; }

// The fates of the lines of the data file of end `which` from the
// directories of a transfer that it serves (both, for one file serving
// both), their names before and after.
Fates fatesOf(const End& which, const End& src, const End& dst, bool sameDir, bool sameFile) {
    Fates fates;
    for (const End* end : {&src, &dst}) {
        if ((end != &which && !sameFile) || (sameDir && end == &src)) continue;
        addStayingFates(fates, end->before, end->after, end->gone, end->serving.dataDirId == end->place.dirId);
    }
    return fates;
}

// The DOS names of the directory of an end as they are now.
std::vector<DosNamedEntry> namesNow(const End& end) {
    std::vector<DosNamedEntry> names;
    if (end.place.mapped) dosPlannedDosNames(end.place.hostDir, "", names);
    return names;
}

// The three steps under the locks: remark at the target, the entry moved or
// copied, then in one rewrite of each data file the source's line removed (a
// move), the target's old lines dropped, and the lines of the files beside
// them whose DOS names the transfer changed moved to their new names.
CarryOutcome carryUnderLocks(End& src, End& dst, HeldLocks& held, bool targetExisted, bool merge) {
    const std::string& from = src.hostPath;
    const std::string& to = dst.hostPath;
    bool move = run.kind == companionMove;
    NameLines srcLines, dstLines;
    if (src.serving.available && !readLines(src, view(src.padded), srcLines, from, to)) return notCarried;
    if (dst.serving.available && !readLines(dst, view(dst.padded), dstLines, from, to)) return notCarried;
    // Only a locked data file is read for what it holds or written.
    if ((srcLines.dataFileExists && src.serving.lock < 0 && !src.serving.readOnly) ||
        (dstLines.dataFileExists && dst.serving.lock < 0 && !dst.serving.readOnly)) {
        return lockAgain;
    }
    bool sameFile = src.serving.lock >= 0 && src.serving.lock == dst.serving.lock;
    bool sameLine = sameFile && view(src.padded) == view(dst.padded);
    bool hasRemark = !srcLines.indexes.empty();
    if (run.remarkOnly && !hasRemark) {
        complain(cannot(from, to) + ": " + quoted(from) + " has no remark" +
                 (src.serving.available ? " in " + quotedDosPath(src.serving.dataPath) : "") + "; nothing was done");
        return notCarried;
    }
    bool carrying = hasRemark && dst.serving.available && !sameLine;

    // The names of both directories now and as the transfer will leave them
    // (the entry, or its remark alone, gone from the source's and at the
    // target's), for the files that stay there and whose names change.
    bool sameDir = src.place.mapped && dst.place.mapped && src.place.dirId == dst.place.dirId;
    bool entryLeaves = move && !run.remarkOnly;
    std::string srcName = baseName(from), dstName = baseName(to);
    src.gone.clear();
    dst.gone = {dstName};
    if (move) (sameDir ? dst.gone : src.gone).push_back(srcName);
    if (dataFileThere(dst)) {
        dst.before = namesNow(dst);
        dst.after = dst.place.names;   // named with the entry there, and the source gone from one directory
    }
    if (dataFileThere(src) && !sameDir) {
        src.before = namesNow(src);
        src.after = src.before;
        if (entryLeaves) dosPlannedDosNames(src.place.hostDir, srcName, src.after);
    }

    // An archive's members' lines go with it to another data file (a name
    // that another entry of either directory goes by, or that the target's
    // data file has a line of, is left where it is: its lines are that
    // entry's too); the lines of an overwritten archive's members go.
    std::vector<PaddedName> arriving, overwritten, membersCarried, overwrittenDropped;
    std::vector<NameLines> memberLines;
    bool membersRead = run.remarkOnly || !dataFileThere(src) || membersOf(src, namesNow(src), srcName, arriving);
    if (dataFileThere(dst) && targetExisted && !merge && !run.remarkOnly) membersOf(dst, dst.before, dstName, overwritten);
    NamesInUse targetUse, sourceUse;
    if (!arriving.empty() || !overwritten.empty()) targetUse = namesInUse(dst, dst.after, dstName);
    for (const PaddedName& m : overwritten) {
        if (!inUse(targetUse, m) && !(sameFile && among(arriving, m))) overwrittenDropped.push_back(m);
    }
    if (!arriving.empty() && !sameFile && dst.serving.available) {
        std::vector<NameLines> atSource, atTarget;
        int read = findNameLinesOf(src.serving.dataPath, arriving, atSource);
        if (read == 0 && dataFileThere(dst)) read = findNameLinesOf(dst.serving.dataPath, arriving, atTarget);
        if (read != 0) {
            complain(cannot(from, to) + ": a data file cannot be read: " + dosErrorText(read) + "; nothing was done");
            return notCarried;
        }
        if (move) sourceUse = namesInUse(src, src.after, srcName);
        for (std::size_t i = 0; i < arriving.size(); ++i) {
            const PaddedName& m = arriving[i];
            bool targetHasOwn = !atTarget.empty() && !atTarget[i].indexes.empty() && !among(overwrittenDropped, m);
            if (atSource[i].indexes.empty() || inUse(targetUse, m) || targetHasOwn) continue;
            membersCarried.push_back(m);
            memberLines.push_back(std::move(atSource[i]));
        }
    }
    if ((carrying || !membersCarried.empty()) && dst.serving.lock < 0 && !dst.serving.readOnly) return needsDataFile;

    // A data file that will have to be rewritten but may not be (read-only,
    // another user's) stops the transfer before anything is done, rather
    // than leave a remark in two places.
    bool rewriteTarget = carrying || !membersCarried.empty() || !overwrittenDropped.empty() ||
                         (targetExisted && !merge && !dstLines.indexes.empty()) ||
                         (dataFileThere(dst) && anyRenamed(fatesOf(dst, src, dst, sameDir, sameFile)));
    bool rewriteSource = (move && (hasRemark || !membersCarried.empty()) && dst.serving.available && !sameFile) ||
                         (dataFileThere(src) && !sameFile && anyRenamed(fatesOf(src, src, dst, sameDir, sameFile)));
    for (const End* end : {&dst, &src}) {
        if (!(end == &dst ? rewriteTarget : rewriteSource)) continue;
        // One this run may only read is never written, unlocked as it is.
        int rc = end->serving.readOnly ? int(dosErrAccessDenied) : dosCheckReplaceable(end->serving.dataPath, tempFileName);
        if (rc == 0) continue;
        complain(cannot(from, to) + ": the remark cannot be " + (end == &dst ? "written to " : "removed from ") +
                 quotedDosPath(end->serving.dataPath) + ": " + dosErrorText(rc) + "; nothing was " +
                 (move ? "moved" : "copied"));
        return notCarried;
    }

    std::vector<std::size_t> added;
    if (carrying || !membersCarried.empty()) {
        // Each line's marker and remark are carried from the source's data
        // file as the edit goes, however long the line.
        LineEdit edit;
        edit.carriedFrom = src.serving.dataPath;
        edit.carriedLock = src.serving.lock >= 0 ? &held.locks[src.serving.lock] : nullptr;
        std::string head = nameFieldFor(view(dst.padded), dstLines.dottedForm);
        for (std::size_t i = 0; carrying && i < srcLines.indexes.size(); ++i) {
            std::size_t line = srcLines.indexes[i];
            edit.carried.push_back({sameFile ? line : noLine, head, line});
        }
        // The members' lines after the archive's, in the order they had.
        std::vector<CarriedLine> members;
        for (std::size_t m = 0; m < membersCarried.size(); ++m) {
            for (std::size_t index : memberLines[m].indexes) {
                members.push_back({noLine, nameFieldFor(view(membersCarried[m]), dstLines.dottedForm), index});
            }
        }
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
        edit.carried.insert(edit.carried.end(), members.begin(), members.end());
        int rc = applyLineEdit(dst.serving.dataPath, tempFileName, held.locks[dst.serving.lock], edit, added);
        if (rc != 0) {
            complain(cannot(from, to) + ": the remark cannot be written to " + quotedDosPath(dst.serving.dataPath) +
                     ": " + dosErrorText(rc) + "; nothing was " + (move ? "moved" : "copied"));
            // Written but not known to be on disk: taken back.
            dropLines(dst, held, added, "the remark written for " + quoted(to));
            return notCarried;
        }
    }
    stepDone("target-written");

    DosMoveState state;
    int rc = transferEntry(from, to, targetExisted, merge, state);
    if (!state.arrived) {
        complain(cannot(from, to) + ": " + dosHostErrorText(rc));
        if (carrying) {
            std::string what = "the remark written for " + quoted(to);
            dropLines(dst, held, added, what);
        }
        return notCarried;
    }
    rc = sayWhatTheTransferLeft(from, to, rc, state, hasRemark);
    stepDone("moved");

    // The names as the transfer has left them. The target's old lines go when
    // a remark arrived or the target was overwritten; the source's lines go
    // once the source is gone; the arrival's lines take the name it has.
    if (dst.serving.lock >= 0) dst.after = namesNow(dst);
    if (src.serving.lock >= 0 && !sameDir) src.after = namesNow(src);
    std::string arrivedAs = dosNameOf(dst.after, dstName);
    PaddedName arrival = arrivedAs.empty() ? dst.padded : paddedDosName(arrivedAs);
    bool dropOldTarget = !sameLine && state.synced && dst.serving.lock >= 0 && (carrying || (targetExisted && !merge));
    bool dropSource = !sameLine && move && rc == 0 && hasRemark && dst.serving.available && src.serving.lock >= 0;
    // A transfer not known to be on disk changes no data file further.
    for (End* end : {&dst, &src}) {
        int lock = end->serving.lock;
        if (lock < 0 || (end == &src && sameFile) || !state.synced) continue;
        bool target = lock == dst.serving.lock, source = lock == src.serving.lock;
        Fates fates = fatesOf(*end, src, dst, sameDir, sameFile);
        std::string overwrittenName;   // the padded name the overwritten target had
        if (target && targetExisted && !merge && !dosNameOf(dst.before, dstName).empty()) {
            overwrittenName = view(paddedDosName(dosNameOf(dst.before, dstName)));
        }
        if (target && dropOldTarget) {
            settleFate(fates, dst.padded, dropping());
            settleFate(fates, arrival, dropping());
            if (!overwrittenName.empty()) settleFate(fates, bounded<12>(overwrittenName), dropping());
        }
        if (source && dropSource) settleFate(fates, src.padded, dropping());
        bool membersLeave = source && move && rc == 0 && !sameFile;
        for (const PaddedName& m : membersCarried) {
            if (membersLeave && !inUse(sourceUse, m)) settleFate(fates, m, dropping());
        }
        for (const PaddedName& m : target ? overwrittenDropped : std::vector<PaddedName>{}) settleFate(fates, m, dropping());
        std::vector<PaddedName> names;
        if (target) names.push_back(dst.padded);
        for (const auto& [name, fate] : fates) {
            if (fate.drop || !isEmpty(fate.to)) names.push_back(bounded<12>(name));
        }
        // What a failure leaves: said by the lines it was to change (when the
        // file cannot be read again, by those it had before).
        bool oldTargetStays = target && dropOldTarget && !dstLines.indexes.empty();
        bool sourceStays = source && dropSource, neighboursStay = anyRenamed(fates);
        bool membersStay = source && move && !membersCarried.empty();
        std::vector<NamedLine> found;
        LineEdit edit;
        int edited = findLinesNamed(end->serving.dataPath, names, found);
        if (edited == 0) {
            oldTargetStays = sourceStays = neighboursStay = membersStay = false;
            for (const NamedLine& line : found) {
                std::string_view name = view(names[line.name]);
                if (target && std::find(added.begin(), added.end(), line.index) != added.end()) {
                    if (name == view(dst.padded) && view(arrival) != name) edit.rename.emplace_back(line.index, arrival);
                    continue;
                }
                auto fate = fates.find(std::string(name));
                if (fate == fates.end()) continue;
                if (!isEmpty(fate->second.to)) {
                    edit.rename.emplace_back(line.index, fate->second.to);
                    neighboursStay = true;
                } else if (fate->second.drop) {
                    edit.drop.push_back(line.index);
                    bool ofTarget = target && (name == view(dst.padded) || name == view(arrival) ||
                                               name == overwrittenName || among(overwrittenDropped, bounded<12>(name)));
                    bool ofSource = source && dropSource && name == view(src.padded);
                    bool ofMember = source && among(membersCarried, bounded<12>(name));
                    (ofSource   ? sourceStays
                     : ofMember ? membersStay
                     : ofTarget ? oldTargetStays
                                : neighboursStay) = true;
                }
            }
            std::vector<std::size_t> unused;
            edited = applyLineEdit(end->serving.dataPath, tempFileName, held.locks[lock], edit, unused);
        }
        if (edited != 0) {
            std::vector<std::string> what;
            if (oldTargetStays) what.push_back("the old remark of " + quoted(to));
            if (sourceStays) what.push_back("the remark of " + quoted(from));
            if (membersStay) what.push_back("the remarks of the members of " + quoted(from));
            if (neighboursStay) what.push_back("the remarks of the files beside " + quoted(target ? to : from) +
                                               " under their old names");
            std::string said;
            for (const auto& part : what) said += (said.empty() ? "" : " and ") + part;
            if (!said.empty()) staysAsWell(*end, said, edited);
        }
    }
    stepDone("source-cleaned");
    if (!src.place.mapped) {
        note(quoted(from) + " lies on no drive of NOXEL_DRIVES: no data file serves it, so no remark came with it");
    }
    if (!membersRead && !sameFile) {
        note(quoted(from) + " cannot be read as an archive: the remarks of its members, if it has any, stay in " +
             quotedDosPath(src.serving.dataPath));
    }
    if (hasRemark && !dst.serving.available) {
        complain("the remark of " + quoted(from) + " stays in " + quotedDosPath(src.serving.dataPath) + ": " +
                 quoted(to) +
                 (dst.place.mapped ? " has no data file: " + dosErrorText(dst.serving.error)
                                   : " lies on no drive of NOXEL_DRIVES"));
    }
    return carried;
}

bool transferTree(const std::string& from, const std::string& to);

// Asks whether to overwrite `to`; true for an answer beginning with y or Y.
// An answer that cannot be read is no answer: the run ends there.
bool mayOverwrite(const std::string& to) {
    dosWriteHostError(run.programName + ": overwrite " + quoted(to) + "? ");
    std::string answer;
    int error;
    if (!dosReadHostLine(answer, error) && error != 0) {
        dosWriteHostError("\n");
        complain("cannot read the answer for " + quoted(to) + ": " + dosHostErrorText(error) +
                 "; nothing more was done");
        dosExit(run.status);
    }
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

CheckOutcome checkTransfer(const std::string& from, const std::string& to, Transfer& t) {
    bool move = run.kind == companionMove;
    t = Transfer{};
    t.from = from;
    t.to = to;
    DosHostStat &source = t.source, &target = t.target, &targetFollowed = t.targetFollowed;
    int rc = dosHostStat(from, !move && !run.recursive, source);
    // The file of a remark moved alone may be gone.
    if (rc != 0 && !(run.remarkOnly && rc == ENOENT)) {
        complain("cannot stat " + quoted(from) + ": " + dosHostErrorText(rc));
        return checkedRefused;
    }
    std::string last = baseName(from);
    if (last == "." || last == ".." || last == "/") {
        complain(cannot(from, to) + ": " + dosHostErrorText(EBUSY));
        return checkedRefused;
    }
    if (source.isDirectory && !move && !run.recursive) {
        complain("-r not specified; omitting directory " + quoted(from));
        return checkedRefused;
    }
    // A stat that fails is no missing entry: what the command does depends on it.
    DosHostStat& sourceFollowed = t.sourceFollowed;
    for (auto [path, follow, entry] : {std::tuple{&to, false, &target}, std::tuple{&to, true, &targetFollowed},
                                       std::tuple{&from, true, &sourceFollowed}}) {
        int failed = dosHostStat(*path, follow, *entry);
        if (failed != 0 && !dosHostStatMissing(failed, *entry) && !(run.remarkOnly && path == &from)) {
            complain("cannot stat " + quoted(*path) + ": " + dosHostErrorText(failed));
            return checkedRefused;
        }
    }
    // A move of a link over the very file it leads to would leave a link to
    // itself and the file gone.
    bool linkOverItsFile =
        move && !run.remarkOnly && source.isLink && sourceFollowed.exists && sourceFollowed.id == target.id;
    if (target.exists && (target.id == source.id || linkOverItsFile ||
                          (!move && targetFollowed.exists && targetFollowed.id == sourceFollowed.id))) {
        complain(quoted(from) + " and " + quoted(to) + " are the same file");
        return checkedRefused;
    }
    // Every later run would find MAN's directory gone.
    if (move && !run.remarkOnly && !runOptions.optCancelMan && dosDirectoryHangsOn(manBase(), from)) {
        complain(cannot(from, to) + ": MAN names " + quotedDosPath(manBase()) + ", which would be gone; nothing was moved");
        return checkedRefused;
    }
    if (source.isDirectory && !run.remarkOnly && dosHostPathInside(to, from)) {
        complain(std::string(move ? "cannot move " : "cannot copy a directory, ") + quoted(from) +
                 (move ? " to a subdirectory of itself, " : ", into itself, ") + quoted(to));
        return checkedRefused;
    }
    if (run.remarkOnly && !target.exists) {
        complain("cannot stat " + quoted(to) + ": " + dosHostErrorText(ENOENT));
        return checkedRefused;
    }
    if (target.exists && !run.remarkOnly) {
        bool targetIsDir = targetFollowed.exists && targetFollowed.isDirectory && (move ? !target.isLink : true);
        if (targetIsDir && !source.isDirectory) {
            complain("cannot overwrite directory " + quoted(to) + " with non-directory");
            return checkedRefused;
        }
        if (!targetIsDir && source.isDirectory) {
            complain("cannot overwrite non-directory " + quoted(to) + " with directory " + quoted(from));
            return checkedRefused;
        }
        t.merge = !move && source.isDirectory;
        if (!t.merge) {
            if (run.overwrite == overwriteNever) return checkedDone;
            if (run.overwrite == overwriteAsk && !mayOverwrite(to)) return checkedDone;
        }
    }
    return checkedGo;
}

bool transferChecked(const Transfer& t) {
    bool move = run.kind == companionMove;
    const std::string &from = t.from, &to = t.to;
    const DosHostStat &source = t.source, &target = t.target, &targetFollowed = t.targetFollowed,
                      &sourceFollowed = t.sourceFollowed;
    bool merge = t.merge;
    End src, dst;
    src.hostPath = from;
    dst.hostPath = to;
    // A move keeps the entry (a link itself) as it is; a copy is a new file,
    // except a directory merged into one that is there, and a remark moved
    // alone leaves both files where they are.
    DosArrival arrival;
    arrival.kind = merge || run.remarkOnly ? DosArrival::there
                   : move                  ? DosArrival::keeping
                                           : DosArrival::fresh;
    arrival.id = source.id;   // a move's source is stat'ed as itself, a link not followed
    int rc = dosPlaceHostPath(from, "", DosArrival{}, src.place);
    if (rc == 0) rc = dosPlaceHostPath(to, move && !run.remarkOnly ? from : "", arrival, dst.place);
    if (rc != 0) {
        complain(cannot(from, to) + ": " + dosHostErrorText(rc));
        return false;
    }
    dst.arrival = arrival;
    src.regular = sourceFollowed.isRegular;
    dst.regular = targetFollowed.exists && targetFollowed.isRegular;
    src.serving = servingOf(src.place);
    dst.serving = servingOf(dst.place);
    for (const End* end : {&src, &dst}) {
        if (end->place.mapped && !end->serving.available) {
            complain(cannot(from, to) + ": data file " + quotedDosPath(end->serving.dataPath) + ": " +
                     dosErrorText(end->serving.error) + "; nothing was done");
            return false;
        }
    }
    src.padded = paddedDosName(src.place.name);
    dst.padded = paddedDosName(dst.place.name);
    if (isServingFile(src.place, src.serving) || isServingFile(dst.place, dst.serving)) {
        complain(cannot(from, to) + ": a data file or its temporary file is never " +
                 (move ? "moved" : "copied") + " or overwritten by " + run.programName);
        return false;
    }

    // A data file created for the remark, or one that appeared meanwhile,
    // is locked with the others in their order: the locks are let go and
    // taken anew.
    CarryOutcome outcome = lockAgain;
    for (int round = 0; outcome == lockAgain || outcome == needsDataFile; ++round) {
        if (round == 100) {
            complain(cannot(from, to) + ": the data files keep changing; nothing was done");
            return false;
        }
        HeldLocks held;
        if (!takeLocks(src.serving, dst.serving, held, from, to)) return false;
        outcome = carryUnderLocks(src, dst, held, target.exists, merge);
        releaseLocks(held);
        if (outcome != needsDataFile) continue;
        if (int made = createDataFileAt(dst.serving.dataPath, newDataFileMode(src.serving)); made != 0) {
            complain(cannot(from, to) + ": the remark cannot be written to " + quotedDosPath(dst.serving.dataPath) +
                     ": the data file cannot be created: " + dosHostErrorText(made) + "; nothing was " +
                     (move ? "moved" : "copied"));
            return false;
        }
    }
    if (outcome != carried) return false;
    if (run.verbose && !merge) {
        say((run.remarkOnly ? "remark "
             : move         ? "renamed "
                            : "") +
            quoted(from) + " -> " + quoted(to) + "\n");
    }
    if (merge) return transferTree(from, to);
    return true;
}


// A copy into a directory that is there already: every entry one by one, each
// with its remark; the source directory's own data file and temporary file
// are not copied over the target's (their lines come with their files).
bool transferTree(const std::string& from, const std::string& to) {
    std::vector<std::string> names;
    int rc = dosListHostDirectory(from, names);
    if (rc != 0) {
        complain("cannot read directory " + quoted(from) + ": " + dosHostErrorText(rc));
        return false;
    }
    DosPlace inside;
    std::vector<std::pair<std::string, std::string>> transfers;
    for (const auto& name : names) {
        std::string source = joinHost(from, name);
        if (runOptions.optCancelMan && dosPlaceHostPath(source, "", DosArrival{}, inside) == 0 && inside.mapped &&
            isServingFile(inside, servingOf(inside))) {
            continue;
        }
        transfers.emplace_back(source, joinHost(to, name));
    }
    return transferAll(transfers);
}

// --- Options ---------------------------------------------------------------------------

// Codes of the options that have no letter of their own.
enum LongOnlyOption : int {
    optionHelp = 256,
    optionVersion,
    optionPreserve,
    optionRemarkOnly,
};

// One option of the companions: its long name (nullptr for a letter alone),
// whether it takes an argument, the letter or code getopt_long gives for it,
// which companions know it, and its line of the help (nullptr: none, as for
// -R, which -r's line names).
struct CompanionOption {
    const char* name;
    int argument;   // no_argument, required_argument or optional_argument
    int code;
    bool forMove;
    bool forCopy;
    const char* shown;
    const char* help;
};

constexpr CompanionOption companionOptions[] = {
    {"archive", no_argument, 'a', false, true, "-a, --archive", "same as -r --preserve=all: links kept as links"},
    {"force", no_argument, 'f', true, true, "-f, --force", "overwrite without asking (the default)"},
    {"interactive", no_argument, 'i', true, true, "-i, --interactive", "ask before overwriting"},
    {"no-clobber", no_argument, 'n', true, true, "-n, --no-clobber", "never overwrite"},
    {nullptr, no_argument, 'p', false, true, "-p", "same as --preserve=mode,ownership,timestamps"},
    {"preserve", optional_argument, optionPreserve, false, true, "    --preserve[=ATTR_LIST]",
     "keep these of each source (default: mode,ownership,timestamps;\n"
     "                                 also links, xattr, all)"},
    {"recursive", no_argument, 'r', false, true, "-r, -R, --recursive", "copy directories and their contents"},
    {nullptr, no_argument, 'R', false, true, nullptr, nullptr},
    {"target-directory", required_argument, 't', true, true, "-t, --target-directory=DIRECTORY",
     "every SOURCE into DIRECTORY"},
    {"no-target-directory", no_argument, 'T', true, true, "-T, --no-target-directory", "treat DEST as a normal file"},
    {"verbose", no_argument, 'v', true, true, "-v, --verbose", "say what is done"},
    {nullptr, no_argument, 'C', true, true, "-C", "no central data file (cancels MAN)"},
    {"remark-only", no_argument, optionRemarkOnly, true, false, "    --remark-only",
     "move only the remark of OLD (whose file may be gone) to the file NEW"},
    {"help", no_argument, optionHelp, true, true, "    --help", "show this help and end"},
    {"version", no_argument, optionVersion, true, true, "    --version", "show the version and end"},
};

bool knows(const CompanionOption& o) { return run.kind == companionMove ? o.forMove : o.forCopy; }

void usage() {
    bool move = run.kind == companionMove;
    const std::string& me = run.programName;
    // clang-format off
    std::string text = "Usage: " + me + " [OPTION]... [-T] SOURCE DEST\n"
                       "  or:  " + me + " [OPTION]... SOURCE... DIRECTORY\n"
                       "  or:  " + me + " [OPTION]... -t DIRECTORY SOURCE...\n" +
                       (move ? "  or:  " + me + " --remark-only [-v] [-C] OLD NEW\n" : "") +
                       (move ? "Move" : "Copy") + " files and directories as " + (move ? "mv" : "cp") +
                       " does, and carry each one's remark to the data file of its target.\n\n";
    // clang-format on
    for (const CompanionOption& o : companionOptions) {
        if (!knows(o) || o.shown == nullptr) continue;
        std::string left = std::string("  ") + o.shown;
        left += left.size() < 31 ? std::string(31 - left.size(), ' ') : std::string("  ");
        text += left + o.help + "\n";
    }
    say(text);
}

void tryHelp() { dosWriteHostError("Try '" + run.programName + " --help' for more information.\n"); }

// The attributes --preserve names, each by its name or a unique beginning of
// it; false (reported) for a word that names none, or security contexts,
// which are not kept here.
bool applyPreserveList(std::string_view list) {
    static constexpr const char* names[] = {"mode", "timestamps", "ownership", "links", "context", "xattr", "all"};
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t comma = std::min(list.find(',', at), list.size());
        std::string_view word = list.substr(at, comma - at);
        int found = -1;
        for (int i = 0; i < 7; ++i) {
            std::string_view name = names[i];
            if (name == word) {
                found = i;
                break;
            }
            if (name.substr(0, word.size()) == word) found = found == -1 ? i : -2;
        }
        if (found < 0) {
            complain(std::string(found == -1 ? "invalid" : "ambiguous") + " argument " + quoted(word) +
                     " for '--preserve'");
            std::string valid = "Valid arguments are:\n";
            for (const char* name : names) valid += std::string("  - '") + name + "'\n";
            dosWriteHostError(valid);
            tryHelp();
            return false;
        }
        DosCopyKeep& k = run.keep;
        switch (found) {
        case 0: k.mode = true; break;
        case 1: k.times = true; break;
        case 2: k.owner = true; break;
        case 3: k.links = true; break;
        case 4:
            complain("cannot preserve security contexts: they are not kept by " + run.programName);
            return false;
        case 5: k.attributes = true; break;
        default: k = DosCopyKeep{true, true, true, true, true}; break;
        }
        at = comma + 1;
    }
    return true;
}

// Applies one option getopt_long has found; false when the run is to end
// here, with `status` as its status.
bool applyCompanionOption(int code, const char* argument, int& status) {
    status = 1;
    switch (code) {
    case 'f': run.overwrite = overwriteForce; break;
    case 'i': run.overwrite = overwriteAsk; break;
    case 'n': run.overwrite = overwriteNever; break;
    case 'v': run.verbose = true; break;
    case 'C': runOptions.optCancelMan = true; break;
    case 'r':
    case 'R': run.recursive = true; break;
    case 'p': run.keep.mode = run.keep.owner = run.keep.times = true; break;
    case 'a':
        run.recursive = true;
        run.keep = DosCopyKeep{true, true, true, true, true};
        break;
    case optionPreserve:
        if (argument == nullptr) return applyCompanionOption('p', nullptr, status);
        if (!applyPreserveList(argument)) return false;
        break;
    case 't':
        if (!run.targetDirectory.empty()) {
            complain("multiple target directories specified");
            return false;
        }
        run.targetDirectory = argument;
        break;
    case 'T': run.noTargetDirectory = true; break;
    case optionRemarkOnly: run.remarkOnly = true; break;
    case optionHelp:
        usage();
        status = 0;
        return false;
    case optionVersion:
        say(run.programName + " (NOXEL) " NOXEL_VERSION "\n");
        status = 0;
        return false;
    default:   // getopt_long has said what is wrong
        tryHelp();
        return false;
    }
    return true;
}

// Parses the command line as the host's mv and cp do (getopt_long: options
// and operands in any order, "--" ends the options, long options by any
// unique beginning); getopt_long's messages name the companion. False when
// the run ends here, with `status`.
bool parseCompanionOptions(int argc, char** argv, std::vector<std::string>& operands, int& status) {
    std::string letters;
    std::vector<option> longOptions;
    for (const CompanionOption& o : companionOptions) {
        if (!knows(o)) continue;
        if (o.code < 256) {
            letters += static_cast<char>(o.code);
            if (o.argument == required_argument) letters += ':';
        }
        if (o.name != nullptr) longOptions.push_back({o.name, o.argument, nullptr, o.code});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    std::vector<char*> words(argv, argv + argc);
    words.push_back(nullptr);
    words[0] = run.programName.data();
    optind = 0;   // a fresh scan
    opterr = 1;
    for (;;) {
        int code = getopt_long(argc, words.data(), letters.c_str(), longOptions.data(), nullptr);
        if (code == -1) break;
        if (!applyCompanionOption(code, optarg, status)) return false;
    }
    for (int i = optind; i < argc; ++i) operands.emplace_back(words[static_cast<std::size_t>(i)]);
    return true;
}

// The whole run; the caller reports a failed write of standard output.
int runParsedCompanion(int argc, char** argv) {
    std::vector<std::string> operands;
    int status = 0;
    if (!parseCompanionOptions(argc, argv, operands, status)) return status;
    bool toDirectory = !run.targetDirectory.empty();
    if (run.remarkOnly && (operands.size() > 2 || toDirectory)) {
        complain("--remark-only takes two operands, OLD and NEW");
        tryHelp();
        return 1;
    }
    if (operands.size() < (toDirectory ? 1u : 2u)) {
        complain(operands.empty() ? "missing file operand"
                                  : "missing destination file operand after " + quoted(operands[0]));
        tryHelp();
        return 1;
    }
    if (run.noTargetDirectory) {
        if (toDirectory) {
            complain("cannot combine --target-directory (-t) and --no-target-directory (-T)");
            return 1;
        }
        if (operands.size() > 2) {
            complain("extra operand " + quoted(operands[2]));
            tryHelp();
            return 1;
        }
    }
    readDataFileName();
    // A host directory in MAN stands for its DOS path, as for noxel; one on
    // no drive serves nothing.
    std::string manDos;
    if (!runOptions.optCancelMan && dosGetEnvHostDirectory("MAN", manDos) == dosErrPathNotFound) {
        complain("MAN=" + quotedDosPath(dosGetEnvWhole("MAN")) +
                 " lies on no drive of NOXEL_DRIVES: no central data file; nothing was done");
        return 1;
    }
    readManDirectory();

    std::string target = toDirectory ? run.targetDirectory : operands.back();
    if (!toDirectory) operands.pop_back();
    DosHostStat targetEntry;
    int rc = dosHostStat(target, true, targetEntry);
    if (rc != 0 && !dosHostStatMissing(rc, targetEntry)) {
        complain("cannot stat " + quoted(target) + ": " + dosHostErrorText(rc));
        return 1;
    }
    bool intoDirectory = !run.noTargetDirectory && !run.remarkOnly && targetEntry.exists && targetEntry.isDirectory;
    if (toDirectory && !intoDirectory) {
        complain("target directory " + quoted(target) + ": " + dosHostErrorText(rc != 0 ? rc : ENOTDIR));
        return 1;
    }
    if (operands.size() > 1 && !intoDirectory) {
        complain("target " + quoted(target) + " is not a directory");
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> transfers;
    for (const auto& source : operands) {
        transfers.emplace_back(source, intoDirectory ? joinHost(target, baseName(source)) : target);
    }
    transferAll(transfers);
    return run.status;
}

}  // namespace companion

int runCompanion(CompanionKind kind, int argc, char** argv) {
    using namespace companion;
    run = CompanionRun{};
    run.kind = kind;
    run.programName = kind == companionMove ? "noxel-mv" : "noxel-cp";
    dosSetProgramName(run.programName);
    setDefaultOptions(runOptions);
    readCompanionDefaults();
    int status = runParsedCompanion(argc, argv);
    if (run.outputError != 0) {
        complain("write error: " + dosHostErrorText(run.outputError));
        status = 1;
    }
    return status;
}
