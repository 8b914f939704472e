// The carry of one transfer of noxel-mv or noxel-cp under the locks of both
// data files, in three steps: the remark is written at the target first,
// then the entry is moved or copied, then the source's line is removed (with
// the target's old lines, and the lines of the files beside them whose DOS
// names the transfer changed renamed), so that a failure or a kill at any
// moment leaves at most a duplicated remark. Archive members' lines go with
// their archive.
#include "companion/carry.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "companion/checks.h"
#include "companion/command.h"
#include "companion/messages.h"
#include "companion/served.h"
#include "datafile/datafile.h"
#include "datafile/transfer.h"
#include "platform/dos.h"
#include "platform/hostops.h"
#include "scan/archive.h"
#include "session/datafile_paths.h"
#include "session/options.h"
#include "text/bounded_string.h"
#include "text/dbcs.h"

namespace companion {

// Both ends of one transfer as the data files see them.
struct TransferEnd {
    std::string hostPath;
    DosPlace place;
    ServedDataFile served;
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
static void settleFate(Fates& fates, const PaddedName& name, const NameFate& fate) {
    auto [it, fresh] = fates.try_emplace(std::string(view(name)), fate);
    if (fresh) return;
    NameFate& was = it->second;
    if (was.staying && fate.staying) {
        if (was.drop != fate.drop || view(was.to) != view(fate.to)) was = NameFate{false, true, {}};
    } else if (fate.staying) {
        was = fate;
    }
}

static NameFate dropping() { return NameFate{true, false, {}}; }

// The fates of the names of one directory's entries: every file that stays
// (all but those named in `gone`) takes its lines to its new DOS name, and
// where the data file is the directory's own, the lines of a name that such
// a file takes and no file had, which belong to no file there, go.
static void addStayingFates(Fates& fates, const std::vector<DosNamedEntry>& before, const std::vector<DosNamedEntry>& after,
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
static bool anyRenamed(const Fates& fates) {
    for (const auto& [name, fate] : fates) {
        if (fate.staying && !isEmpty(fate.to)) return true;
    }
    return false;
}

// The DOS name of a host name among a directory's names, empty for none.
static std::string dosNameOf(const std::vector<DosNamedEntry>& names, const std::string& hostName) {
    for (const auto& e : names) {
        if (e.hostName == hostName) return e.dosName;
    }
    return {};
}

// The host operation of a transfer: 0, dosHostNameLeft, or a host error
// number; `state` says how far it got (for a copy, the source always stays).
static int transferEntry(const std::string& from, const std::string& to, bool replace, bool merge, DosMoveState& state) {
    state = DosMoveState{};
    if (merge || command.remarkOnly) {
        state.arrived = true;   // the directory is there, its contents follow one by one; or only the remark moves
        return 0;
    }
    if (command.kind == companionMove) return dosMoveHostEntryErrno(from, to, replace, state);
    int rc = dosCopyHostEntryErrno(from, to, command.recursive, replace, command.keep, state.arrived);
    state.synced = !state.arrived || rc == 0 || rc == dosHostNameLeft;
    return rc;
}

// Says that `what` (lines of a data file) stays in it as well, and why.
static void staysAsWell(const TransferEnd& end, const std::string& what, int rc) {
    complain(what + " stays in " + quotedDosPath(end.served.dataPath) + " as well: " + dosErrorText(rc));
}

// Drops `drop` (line numbers) from a data file; reports what stays behind.
static void dropLines(TransferEnd& end, HeldLocks& held, const std::vector<std::size_t>& drop, const std::string& what) {
    if (drop.empty()) return;
    int rc = dosErrAccessDenied;
    if (end.served.lock >= 0) {
        LineEdit edit;
        edit.drop = drop;
        std::vector<std::size_t> added;
        rc = applyLineEdit(end.served.dataPath, tempFileName, held.locks[end.served.lock], edit, added);
    }
    if (rc != 0) staysAsWell(end, what, rc);
}

// The lines of `padded` in a data file; false (reported) on a read failure.
static bool readLines(const TransferEnd& end, std::string_view padded, NameLines& lines, std::string_view from,
                      std::string_view to) {
    int rc = findNameLines(end.served.dataPath, padded, lines);
    if (rc == 0) return true;
    complain(cannot(from, to) + ": data file " + quotedDosPath(end.served.dataPath) + " cannot be read: " +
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
                 (hasRemark && command.kind == companionMove ? "; the remark of " + quoted(from) + " stays" : ""));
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

static NamesInUse namesInUse(const TransferEnd& end, const std::vector<DosNamedEntry>& names, const std::string& self) {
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

static bool inUse(const NamesInUse& used, const PaddedName& name) {
    return used.unknown || used.names.count(std::string(view(name))) != 0;
}

static bool among(const std::vector<PaddedName>& names, const PaddedName& name) {
    return std::find_if(names.begin(), names.end(), [&](const PaddedName& n) { return view(n) == view(name); }) !=
           names.end();
}

// The members of the archive an end names (the entry by the DOS name it
// has in `names`), none for a file of another kind; false when it is an
// archive that cannot be read.
static bool membersOf(const TransferEnd& end, const std::vector<DosNamedEntry>& names, const std::string& hostName,
                      std::vector<PaddedName>& members) {
    members.clear();
    std::string dosName = dosNameOf(names, hostName);
    if (!end.regular || dosName.empty()) return true;
    int walked = archiveMemberNames(end.place.dir + dosName, dosName, members);
    return walked == 0 || walked == walkNotOpened;
}

// Whether the data file of an end is there: locked, or one this run may
// only read.
static bool dataFileThere(const TransferEnd& end) { return end.served.lock >= 0 || end.served.readOnly; }

// The fates of the lines of the data file of end `which` from the
// directories of a transfer that it serves (both, for one file serving
// both), their names before and after.
static Fates fatesOf(const TransferEnd& which, const TransferEnd& src, const TransferEnd& dst, bool sameDir, bool sameFile) {
    Fates fates;
    for (const TransferEnd* end : {&src, &dst}) {
        if ((end != &which && !sameFile) || (sameDir && end == &src)) continue;
        addStayingFates(fates, end->before, end->after, end->gone, end->served.dataDirId == end->place.dirId);
    }
    return fates;
}

// The DOS names of the directory of an end as they are now.
static std::vector<DosNamedEntry> namesNow(const TransferEnd& end) {
    std::vector<DosNamedEntry> names;
    if (end.place.mapped) dosPlannedDosNamesErrno(end.place.hostDir, "", names);
    return names;
}

// One transfer under the locks, as its steps share it: its two ends, what the
// data files hold of them, and how far it got.
struct Carry {
    TransferEnd& src;
    TransferEnd& dst;
    HeldLocks& held;
    bool targetExisted = false;
    bool merge = false;
    bool move = false;
    NameLines srcLines, dstLines;    // the lines of each end's name in its data file
    bool sameFile = false;           // one locked data file serves both ends
    bool sameLine = false;           // and the source's line is the target's
    bool hasRemark = false;          // the source has a line
    bool carrying = false;           // its remark goes to the target's data file
    bool sameDir = false;            // both ends in one directory
    std::string srcName, dstName;    // host names
    // Archive members: those of the source, of an overwritten target, those
    // whose lines are carried (with the lines), and the overwritten target's
    // whose lines go.
    std::vector<PaddedName> arriving, overwritten, membersCarried, overwrittenDropped;
    std::vector<NameLines> memberLines;
    bool membersRead = true;         // the source could be read as an archive (or need not be)
    NamesInUse targetUse, sourceUse;
    std::vector<std::size_t> added;  // the lines written at the target
    DosMoveState state;
    int rc = 0;                      // what the move or copy left undone (sayWhatTheTransferLeft)
};

// The lines of both ends' names; lockAgain when a data file that was not
// there when the locks were taken is there now; notCarried (said) on a read
// failure, or for a remark moved alone that has no remark.
static CarryOutcome readEndsLines(Carry& c) {
    const std::string &from = c.src.hostPath, &to = c.dst.hostPath;
    if (c.src.served.available && !readLines(c.src, view(c.src.padded), c.srcLines, from, to)) return notCarried;
    if (c.dst.served.available && !readLines(c.dst, view(c.dst.padded), c.dstLines, from, to)) return notCarried;
    // Only a locked data file is read for what it holds or written.
    if ((c.srcLines.dataFileExists && c.src.served.lock < 0 && !c.src.served.readOnly) ||
        (c.dstLines.dataFileExists && c.dst.served.lock < 0 && !c.dst.served.readOnly)) {
        return lockAgain;
    }
    c.sameFile = c.src.served.lock >= 0 && c.src.served.lock == c.dst.served.lock;
    c.sameLine = c.sameFile && view(c.src.padded) == view(c.dst.padded);
    c.hasRemark = !c.srcLines.indexes.empty();
    if (command.remarkOnly && !c.hasRemark) {
        complain(cannot(from, to) + ": " + quoted(from) + " has no remark" +
                 (c.src.served.available ? " in " + quotedDosPath(c.src.served.dataPath) : "") +
                 "; nothing was done");
        return notCarried;
    }
    c.carrying = c.hasRemark && c.dst.served.available && !c.sameLine;
    return carried;
}

// The names of both directories now and as the transfer will leave them
// (the entry, or its remark alone, gone from the source's and at the
// target's), for the files that stay there and whose names change.
static void nameBothDirectories(Carry& c) {
    TransferEnd &src = c.src, &dst = c.dst;
    c.sameDir = src.place.mapped && dst.place.mapped && src.place.dirId == dst.place.dirId;
    bool entryLeaves = c.move && !command.remarkOnly;
    c.srcName = dosHostEntryName(src.hostPath);
    c.dstName = dosHostEntryName(dst.hostPath);
    src.gone.clear();
    dst.gone = {c.dstName};
    if (c.move) (c.sameDir ? dst.gone : src.gone).push_back(c.srcName);
    if (dataFileThere(dst)) {
        dst.before = namesNow(dst);
        dst.after = dst.place.names;   // named with the entry there, and the source gone from one directory
    }
    if (dataFileThere(src) && !c.sameDir) {
        src.before = namesNow(src);
        src.after = src.before;
        if (entryLeaves) dosPlannedDosNamesErrno(src.place.hostDir, c.srcName, src.after);
    }
}

// An archive's members' lines go with it to another data file (a name that
// another entry of either directory goes by, or that the target's data file
// has a line of, is left where it is: its lines are that entry's too); the
// lines of an overwritten archive's members go. False (said) when a data
// file cannot be read for them.
static bool findMembersToCarry(Carry& c) {
    TransferEnd &src = c.src, &dst = c.dst;
    c.membersRead = command.remarkOnly || !dataFileThere(src) || membersOf(src, namesNow(src), c.srcName, c.arriving);
    if (dataFileThere(dst) && c.targetExisted && !c.merge && !command.remarkOnly) {
        membersOf(dst, dst.before, c.dstName, c.overwritten);
    }
    if (!c.arriving.empty() || !c.overwritten.empty()) c.targetUse = namesInUse(dst, dst.after, c.dstName);
    for (const PaddedName& m : c.overwritten) {
        if (!inUse(c.targetUse, m) && !(c.sameFile && among(c.arriving, m))) c.overwrittenDropped.push_back(m);
    }
    if (c.arriving.empty() || c.sameFile || !dst.served.available) return true;
    std::vector<NameLines> atSource, atTarget;
    int read = findNameLinesOf(src.served.dataPath, c.arriving, atSource);
    if (read == 0 && dataFileThere(dst)) read = findNameLinesOf(dst.served.dataPath, c.arriving, atTarget);
    if (read != 0) {
        complain(cannot(src.hostPath, dst.hostPath) + ": a data file cannot be read: " + dosErrorText(read) +
                 "; nothing was done");
        return false;
    }
    if (c.move) c.sourceUse = namesInUse(src, src.after, c.srcName);
    for (std::size_t i = 0; i < c.arriving.size(); ++i) {
        const PaddedName& m = c.arriving[i];
        bool targetHasOwn = !atTarget.empty() && !atTarget[i].indexes.empty() && !among(c.overwrittenDropped, m);
        if (atSource[i].indexes.empty() || inUse(c.targetUse, m) || targetHasOwn) continue;
        c.membersCarried.push_back(m);
        c.memberLines.push_back(std::move(atSource[i]));
    }
    return true;
}

// A data file that will have to be rewritten but may not be (read-only,
// another user's) stops the transfer before anything is done, rather than
// leave a remark in two places; false (said) then.
static bool bothMayBeRewritten(const Carry& c) {
    const TransferEnd &src = c.src, &dst = c.dst;
    bool rewriteTarget = c.carrying || !c.membersCarried.empty() || !c.overwrittenDropped.empty() ||
                         (c.targetExisted && !c.merge && !c.dstLines.indexes.empty()) ||
                         (dataFileThere(dst) && anyRenamed(fatesOf(dst, src, dst, c.sameDir, c.sameFile)));
    bool rewriteSource =
        (c.move && (c.hasRemark || !c.membersCarried.empty()) && dst.served.available && !c.sameFile) ||
        (dataFileThere(src) && !c.sameFile && anyRenamed(fatesOf(src, src, dst, c.sameDir, c.sameFile)));
    for (const TransferEnd* end : {&dst, &src}) {
        if (!(end == &dst ? rewriteTarget : rewriteSource)) continue;
        // One this run may only read is never written, unlocked as it is.
        int rc =
            end->served.readOnly ? int(dosErrAccessDenied) : dosCheckReplaceable(end->served.dataPath, tempFileName);
        if (rc == 0) continue;
        complain(cannot(src.hostPath, dst.hostPath) + ": the remark cannot be " +
                 (end == &dst ? "written to " : "removed from ") + quotedDosPath(end->served.dataPath) + ": " +
                 dosErrorText(rc) + "; nothing was " + (c.move ? "moved" : "copied"));
        return false;
    }
    return true;
}

// Step 1: the remark, and the lines of the archive's members after it, in
// the order they had, written at the target, each line's marker and remark
// carried from the source's data file as the edit goes, however long the
// line. False (said, what was written taken back) on failure.
static bool writeAtTarget(Carry& c) {
    TransferEnd &src = c.src, &dst = c.dst;
    if (!c.carrying && c.membersCarried.empty()) return true;
    LineEdit edit;
    edit.carriedFrom = src.served.dataPath;
    edit.carriedLock = src.served.lock >= 0 ? &c.held.locks[src.served.lock] : nullptr;
    std::string head = nameFieldFor(view(dst.padded), c.dstLines.dottedForm);
    for (std::size_t i = 0; c.carrying && i < c.srcLines.indexes.size(); ++i) {
        std::size_t line = c.srcLines.indexes[i];
        edit.carried.push_back({c.sameFile ? line : noLine, head, line});
    }
    std::vector<CarriedLine> members;
    for (std::size_t m = 0; m < c.membersCarried.size(); ++m) {
        for (std::size_t index : c.memberLines[m].indexes) {
            members.push_back({noLine, nameFieldFor(view(c.membersCarried[m]), c.dstLines.dottedForm), index});
        }
    }
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
    edit.carried.insert(edit.carried.end(), members.begin(), members.end());
    int rc = applyLineEdit(dst.served.dataPath, tempFileName, c.held.locks[dst.served.lock], edit, c.added);
    if (rc == 0) return true;
    complain(cannot(src.hostPath, dst.hostPath) + ": the remark cannot be written to " +
             quotedDosPath(dst.served.dataPath) + ": " + dosErrorText(rc) + "; nothing was " +
             (c.move ? "moved" : "copied"));
    // Written but not known to be on disk: taken back.
    dropLines(dst, c.held, c.added, "the remark written for " + quoted(dst.hostPath));
    return false;
}

// Step 2: the entry moved or copied; false (said, the remark written for it
// taken back) when it did not arrive.
static bool moveOrCopy(Carry& c) {
    const std::string &from = c.src.hostPath, &to = c.dst.hostPath;
    int rc = transferEntry(from, to, c.targetExisted, c.merge, c.state);
    if (!c.state.arrived) {
        complain(cannot(from, to) + ": " + dosHostErrorText(rc));
        if (c.carrying) dropLines(c.dst, c.held, c.added, "the remark written for " + quoted(to));
        return false;
    }
    c.rc = sayWhatTheTransferLeft(from, to, rc, c.state, c.hasRemark);
    return true;
}

// What step 3 does, the same for both data files: the name the arrival
// has, and whether the target's old lines and the source's go.
struct Cleaning {
    PaddedName arrival;
    bool dropOldTarget = false;   // a remark arrived, or the target was overwritten
    bool dropSource = false;      // the source is gone and its remark arrived
};

// Which lines that step 3 was to change stay when its edit fails.
struct LinesStaying {
    bool oldTarget = false;
    bool source = false;
    bool neighbours = false;
    bool members = false;
};

// The fates of the lines of the data file of `end` after the transfer: the
// neighbours' names, the target's old lines (and those of the name the
// overwritten target had, `overwrittenName`), the source's, the members' that
// left and the overwritten members'.
static Fates fatesAfterArrival(const Carry& c, const TransferEnd& end, const Cleaning& k, std::string& overwrittenName) {
    const TransferEnd &src = c.src, &dst = c.dst;
    bool target = end.served.lock == dst.served.lock, source = end.served.lock == src.served.lock;
    Fates fates = fatesOf(end, src, dst, c.sameDir, c.sameFile);
    if (target && c.targetExisted && !c.merge && !dosNameOf(dst.before, c.dstName).empty()) {
        overwrittenName = view(paddedDosName(dosNameOf(dst.before, c.dstName)));
    }
    if (target && k.dropOldTarget) {
        settleFate(fates, dst.padded, dropping());
        settleFate(fates, k.arrival, dropping());
        if (!overwrittenName.empty()) settleFate(fates, bounded<12>(overwrittenName), dropping());
    }
    if (source && k.dropSource) settleFate(fates, src.padded, dropping());
    bool membersLeave = source && c.move && c.rc == 0 && !c.sameFile;
    for (const PaddedName& m : c.membersCarried) {
        if (membersLeave && !inUse(c.sourceUse, m)) settleFate(fates, m, dropping());
    }
    for (const PaddedName& m : target ? c.overwrittenDropped : std::vector<PaddedName>{}) {
        settleFate(fates, m, dropping());
    }
    return fates;
}

// Renames and drops the lines of the data file of `end` as `fates` says (the
// lines just written at the target take the arrival's name); 0, or why not,
// with `stays` saying which lines that were to change stay (when the file
// cannot be read again, by those it had before).
static int editByFates(Carry& c, TransferEnd& end, const Cleaning& k, const Fates& fates,
                       const std::string& overwrittenName, LinesStaying& stays) {
    const TransferEnd &src = c.src, &dst = c.dst;
    bool target = end.served.lock == dst.served.lock, source = end.served.lock == src.served.lock;
    std::vector<PaddedName> names;
    if (target) names.push_back(dst.padded);
    for (const auto& [name, fate] : fates) {
        if (fate.drop || !isEmpty(fate.to)) names.push_back(bounded<12>(name));
    }
    stays.oldTarget = target && k.dropOldTarget && !c.dstLines.indexes.empty();
    stays.source = source && k.dropSource;
    stays.neighbours = anyRenamed(fates);
    stays.members = source && c.move && !c.membersCarried.empty();
    std::vector<NamedLine> found;
    int edited = findLinesNamed(end.served.dataPath, names, found);
    if (edited != 0) return edited;
    stays = LinesStaying{};
    LineEdit edit;
    for (const NamedLine& line : found) {
        std::string_view name = view(names[line.name]);
        if (target && std::find(c.added.begin(), c.added.end(), line.index) != c.added.end()) {
            if (name == view(dst.padded) && view(k.arrival) != name) edit.rename.emplace_back(line.index, k.arrival);
            continue;
        }
        auto fate = fates.find(std::string(name));
        if (fate == fates.end()) continue;
        if (!isEmpty(fate->second.to)) {
            edit.rename.emplace_back(line.index, fate->second.to);
            stays.neighbours = true;
        } else if (fate->second.drop) {
            edit.drop.push_back(line.index);
            bool ofTarget = target && (name == view(dst.padded) || name == view(k.arrival) ||
                                       name == overwrittenName || among(c.overwrittenDropped, bounded<12>(name)));
            bool ofSource = source && k.dropSource && name == view(src.padded);
            bool ofMember = source && among(c.membersCarried, bounded<12>(name));
            (ofSource   ? stays.source
             : ofMember ? stays.members
             : ofTarget ? stays.oldTarget
                        : stays.neighbours) = true;
        }
    }
    std::vector<std::size_t> unused;
    return applyLineEdit(end.served.dataPath, tempFileName, c.held.locks[end.served.lock], edit, unused);
}

// Says what a failed edit of the data file of `end` leaves in it as well.
static void sayWhatStays(const Carry& c, const TransferEnd& end, const LinesStaying& stays, int edited) {
    bool target = end.served.lock == c.dst.served.lock;
    const std::string &from = c.src.hostPath, &to = c.dst.hostPath;
    std::vector<std::string> what;
    if (stays.oldTarget) what.push_back("the old remark of " + quoted(to));
    if (stays.source) what.push_back("the remark of " + quoted(from));
    if (stays.members) what.push_back("the remarks of the members of " + quoted(from));
    if (stays.neighbours) {
        what.push_back("the remarks of the files beside " + quoted(target ? to : from) + " under their old names");
    }
    std::string said;
    for (const auto& part : what) said += (said.empty() ? "" : " and ") + part;
    if (!said.empty()) staysAsWell(end, said, edited);
}

// Step 3: with the names as the transfer has left them, in one rewrite of
// each data file, the target's old lines dropped when a remark arrived or the
// target was overwritten, the source's once the source is gone, the lines of
// the files beside them whose DOS names changed moved to their new names, and
// the arrival's lines given the name it has. A transfer not known to be on
// disk changes no data file further.
static void cleanDataFiles(Carry& c) {
    TransferEnd &src = c.src, &dst = c.dst;
    if (dst.served.lock >= 0) dst.after = namesNow(dst);
    if (src.served.lock >= 0 && !c.sameDir) src.after = namesNow(src);
    Cleaning k;
    std::string arrivedAs = dosNameOf(dst.after, c.dstName);
    k.arrival = arrivedAs.empty() ? dst.padded : paddedDosName(arrivedAs);
    k.dropOldTarget =
        !c.sameLine && c.state.synced && dst.served.lock >= 0 && (c.carrying || (c.targetExisted && !c.merge));
    k.dropSource = !c.sameLine && c.move && c.rc == 0 && c.hasRemark && dst.served.available && src.served.lock >= 0;
    for (TransferEnd* end : {&dst, &src}) {
        if (end->served.lock < 0 || (end == &src && c.sameFile) || !c.state.synced) continue;
        std::string overwrittenName;   // the padded name the overwritten target had
        Fates fates = fatesAfterArrival(c, *end, k, overwrittenName);
        LinesStaying stays;
        int edited = editByFates(c, *end, k, fates, overwrittenName, stays);
        if (edited != 0) sayWhatStays(c, *end, stays, edited);
    }
}

// What the transfer has left where it was, said last: no remark for a source
// on no drive, the members' lines of a source not read as an archive, a
// remark with no data file to go to.
static void noteWhatStayed(const Carry& c) {
    const TransferEnd &src = c.src, &dst = c.dst;
    const std::string &from = src.hostPath, &to = dst.hostPath;
    if (!src.place.mapped) {
        note(quoted(from) + " lies on no drive of NOXEL_DRIVES: no data file serves it, so no remark came with it");
    }
    if (!c.membersRead && !c.sameFile) {
        note(quoted(from) + " cannot be read as an archive: the remarks of its members, if it has any, stay in " +
             quotedDosPath(src.served.dataPath));
    }
    if (c.hasRemark && !dst.served.available) {
        complain("the remark of " + quoted(from) + " stays in " + quotedDosPath(src.served.dataPath) + ": " +
                 quoted(to) +
                 (dst.place.mapped ? " has no data file: " + dosErrorText(dst.served.error)
                                   : " lies on no drive of NOXEL_DRIVES"));
    }
}

// The transfer under the locks: what the data files hold is read and the
// transfer checked against them, then its three steps (the remark at the
// target, the entry moved or copied, the source's line and the target's old
// ones dropped with the neighbours' renamed), each followed by the tests'
// hook.
static CarryOutcome carryUnderLocks(TransferEnd& src, TransferEnd& dst, HeldLocks& held, bool targetExisted,
                                    bool merge) {
    Carry c{src, dst, held};
    c.targetExisted = targetExisted;
    c.merge = merge;
    c.move = command.kind == companionMove;
    if (CarryOutcome read = readEndsLines(c); read != carried) return read;
    nameBothDirectories(c);
    if (!findMembersToCarry(c)) return notCarried;
    if ((c.carrying || !c.membersCarried.empty()) && dst.served.lock < 0 && !dst.served.readOnly) return needsDataFile;
    if (!bothMayBeRewritten(c) || !writeAtTarget(c)) return notCarried;
    stepDone("target-written");
    if (!moveOrCopy(c)) return notCarried;
    stepDone("moved");
    cleanDataFiles(c);
    stepDone("source-cleaned");
    noteWhatStayed(c);
    return carried;
}

static bool transferTree(const std::string& from, const std::string& to);

// Both ends of a checked transfer placed on the drives, with the data files
// that serve them; false (said) when a place cannot be had, a data file's
// directory is not there, or an end is a data file or its temporary file.
static bool placeEnds(const Transfer& t, TransferEnd& src, TransferEnd& dst) {
    bool move = command.kind == companionMove;
    const std::string &from = t.from, &to = t.to;
    src.hostPath = from;
    dst.hostPath = to;
    // A move keeps the entry (a link itself) as it is; a copy is a new file,
    // except a directory merged into one that is there, and a remark moved
    // alone leaves both files where they are.
    DosArrival arrival;
    arrival.kind = t.merge || command.remarkOnly ? DosArrival::there
                   : move                        ? DosArrival::keeping
                                                 : DosArrival::fresh;
    arrival.id = t.source.id;   // a move's source is stat'ed as itself, a link not followed
    int rc = dosPlaceHostPathErrno(from, "", DosArrival{}, src.place);
    if (rc == 0) rc = dosPlaceHostPathErrno(to, move && !command.remarkOnly ? from : "", arrival, dst.place);
    if (rc != 0) {
        complain(cannot(from, to) + ": " + dosHostErrorText(rc));
        return false;
    }
    dst.arrival = arrival;
    src.regular = t.sourceFollowed.isRegular;
    dst.regular = t.targetFollowed.exists && t.targetFollowed.isRegular;
    src.served = servedDataFileOf(src.place);
    dst.served = servedDataFileOf(dst.place);
    for (const TransferEnd* end : {&src, &dst}) {
        if (end->place.mapped && !end->served.available) {
            complain(cannot(from, to) + ": data file " + quotedDosPath(end->served.dataPath) + ": " +
                     dosErrorText(end->served.error) + "; nothing was done");
            return false;
        }
    }
    src.padded = paddedDosName(src.place.name);
    dst.padded = paddedDosName(dst.place.name);
    if (isDataFileEntry(src.served, src.place.dirId, src.place.name) ||
        isDataFileEntry(dst.served, dst.place.dirId, dst.place.name)) {
        complain(cannot(from, to) + ": a data file or its temporary file is never " + (move ? "moved" : "copied") +
                 " or overwritten by " + command.programName);
        return false;
    }
    return true;
}

// Carries the transfer under the locks of both data files. A data file
// created for the remark, or one that appeared meanwhile, is locked with the
// others in their order: the locks are let go and taken anew. False when it
// was not carried (said).
static bool carryLocked(const Transfer& t, TransferEnd& src, TransferEnd& dst) {
    bool move = command.kind == companionMove;
    CarryOutcome outcome = lockAgain;
    for (int round = 0; outcome == lockAgain || outcome == needsDataFile; ++round) {
        if (round == 100) {
            complain(cannot(t.from, t.to) + ": the data files keep changing; nothing was done");
            return false;
        }
        HeldLocks held;
        if (!takeLocks(src.served, dst.served, held, t.from, t.to)) return false;
        outcome = carryUnderLocks(src, dst, held, t.target.exists, t.merge);
        releaseLocks(held);
        if (outcome != needsDataFile) continue;
        if (int made = createDataFileAt(dst.served.dataPath, newDataFileMode(src.served)); made != 0) {
            complain(cannot(t.from, t.to) + ": the remark cannot be written to " + quotedDosPath(dst.served.dataPath) +
                     ": the data file cannot be created: " + dosHostErrorText(made) + "; nothing was " +
                     (move ? "moved" : "copied"));
            return false;
        }
    }
    return outcome == carried;
}

bool transferChecked(const Transfer& t) {
    bool move = command.kind == companionMove;
    TransferEnd src, dst;
    if (!placeEnds(t, src, dst) || !carryLocked(t, src, dst)) return false;
    if (command.verbose && !t.merge) {
        say((command.remarkOnly ? "remark "
             : move             ? "renamed "
                                : "") +
            quoted(t.from) + " -> " + quoted(t.to) + "\n");
    }
    if (t.merge) return transferTree(t.from, t.to);
    return true;
}

// A copy into a directory that is there already: every entry one by one, each
// with its remark; the source directory's own data file and temporary file
// are not copied over the target's (their lines come with their files).
static bool transferTree(const std::string& from, const std::string& to) {
    std::vector<std::string> names;
    int rc = dosListHostDirectoryErrno(from, names);
    if (rc != 0) {
        complain("cannot read directory " + quoted(from) + ": " + dosHostErrorText(rc));
        return false;
    }
    DosPlace inside;
    std::vector<std::pair<std::string, std::string>> transfers;
    for (const auto& name : names) {
        std::string source = dosHostJoinPath(from, name);
        if (runOptions.optCancelMan && dosPlaceHostPathErrno(source, "", DosArrival{}, inside) == 0 && inside.mapped &&
            isDataFileEntry(servedDataFileOf(inside), inside.dirId, inside.name)) {
            continue;
        }
        transfers.emplace_back(source, dosHostJoinPath(to, name));
    }
    return transferAll(transfers);
}

}  // namespace companion
