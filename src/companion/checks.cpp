// The checks noxel-mv and noxel-cp make of each source and its target, as mv
// and cp make them: what each is, that they are not one file, that nothing
// is moved into itself or away from under MAN, and whether to overwrite.
#include "companion/checks.h"

#include <cerrno>
#include <string>
#include <tuple>

#include "companion/command.h"
#include "platform/dos.h"
#include "platform/hostops.h"
#include "session/datafile_paths.h"
#include "session/options.h"

namespace companion {

// Asks whether to overwrite `to`; true for an answer beginning with y or Y.
// An answer that cannot be read is no answer: the run ends there.
static bool mayOverwrite(const std::string& to) {
    dosWriteHostError(command.programName + ": overwrite " + quoted(to) + "? ");
    std::string answer;
    int error;
    if (!dosReadHostLine(answer, error) && error != 0) {
        dosWriteHostError("\n");
        complain("cannot read the answer for " + quoted(to) + ": " + dosHostErrorText(error) +
                 "; nothing more was done");
        dosExit(command.status);
    }
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// The source as it is named: there (or, for a remark moved alone, maybe
// gone), not "." or "..", and a directory only for a move or with -r.
static bool sourceFits(Transfer& t) {
    bool move = command.kind == companionMove;
    int rc = dosHostStatErrno(t.from, !move && !command.recursive, t.source);
    // The file of a remark moved alone may be gone.
    if (rc != 0 && !(command.remarkOnly && rc == ENOENT)) {
        complain("cannot stat " + quoted(t.from) + ": " + dosHostErrorText(rc));
        return false;
    }
    std::string last = dosHostEntryName(t.from);
    if (last == "." || last == ".." || last == "/") {
        complain(cannot(t.from, t.to) + ": " + dosHostErrorText(EBUSY));
        return false;
    }
    if (t.source.isDirectory && !move && !command.recursive) {
        complain("-r not specified; omitting directory " + quoted(t.from));
        return false;
    }
    return true;
}

// The target itself, what it leads to, and what the source leads to. A stat
// that fails is no missing entry: what the command does depends on it.
static bool statTheRest(Transfer& t) {
    for (auto [path, follow, entry] : {std::tuple{&t.to, false, &t.target}, std::tuple{&t.to, true, &t.targetFollowed},
                                       std::tuple{&t.from, true, &t.sourceFollowed}}) {
        int failed = dosHostStatErrno(*path, follow, *entry);
        if (failed != 0 && !dosHostStatMissing(failed, *entry) && !(command.remarkOnly && path == &t.from)) {
            complain("cannot stat " + quoted(*path) + ": " + dosHostErrorText(failed));
            return false;
        }
    }
    return true;
}

// Whether the transfer may be made of these two at all: not one file, not
// MAN's directory moved away, not a directory into itself, and for a remark
// moved alone a target that is there; said when not.
static bool pairFits(const Transfer& t) {
    bool move = command.kind == companionMove;
    const std::string &from = t.from, &to = t.to;
    // A move of a link over the very file it leads to would leave a link to
    // itself and the file gone.
    bool linkOverItsFile = move && !command.remarkOnly && t.source.isLink && t.sourceFollowed.exists &&
                           t.sourceFollowed.id == t.target.id;
    if (t.target.exists && (t.target.id == t.source.id || linkOverItsFile ||
                            (!move && t.targetFollowed.exists && t.targetFollowed.id == t.sourceFollowed.id))) {
        complain(quoted(from) + " and " + quoted(to) + " are the same file");
        return false;
    }
    // Every later run would find MAN's directory gone.
    if (move && !command.remarkOnly && !runOptions.optCancelMan && dosDirectoryHangsOn(manBase(), from)) {
        complain(cannot(from, to) + ": MAN names " + quotedDosPath(manBase()) + ", which would be gone; nothing was moved");
        return false;
    }
    if (t.source.isDirectory && !command.remarkOnly && dosHostPathInside(to, from)) {
        complain(std::string(move ? "cannot move " : "cannot copy a directory, ") + quoted(from) +
                 (move ? " to a subdirectory of itself, " : ", into itself, ") + quoted(to));
        return false;
    }
    if (command.remarkOnly && !t.target.exists) {
        complain("cannot stat " + quoted(to) + ": " + dosHostErrorText(ENOENT));
        return false;
    }
    return true;
}

// A target that is there: a directory only for a directory, merged into by
// a copy of one, else overwritten as -f, -i and -n say.
static CheckOutcome overwriteFits(Transfer& t) {
    bool move = command.kind == companionMove;
    bool targetIsDir = t.targetFollowed.exists && t.targetFollowed.isDirectory && (move ? !t.target.isLink : true);
    if (targetIsDir && !t.source.isDirectory) {
        complain("cannot overwrite directory " + quoted(t.to) + " with non-directory");
        return checkedRefused;
    }
    if (!targetIsDir && t.source.isDirectory) {
        complain("cannot overwrite non-directory " + quoted(t.to) + " with directory " + quoted(t.from));
        return checkedRefused;
    }
    t.merge = !move && t.source.isDirectory;
    if (!t.merge) {
        if (command.overwrite == overwriteNever) return checkedDone;
        if (command.overwrite == overwriteAsk && !mayOverwrite(t.to)) return checkedDone;
    }
    return checkedGo;
}

CheckOutcome checkTransfer(const std::string& from, const std::string& to, Transfer& t) {
    t = Transfer{};
    t.from = from;
    t.to = to;
    if (!sourceFits(t) || !statTheRest(t) || !pairFits(t)) return checkedRefused;
    if (t.target.exists && !command.remarkOnly) return overwriteFits(t);
    return checkedGo;
}

}  // namespace companion
