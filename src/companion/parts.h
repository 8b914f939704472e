// The parts of the companions that their batches share with the rest of them.
//
// noxel-mv and noxel-cp (driver/companion.cpp) check each source and its
// target as mv and cp check them; the transfers of one command then go
// together in batches (driver/companion_batch.cpp), or one by one where a
// batch cannot take them. These are the records and routines that both use.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/companion.h"
#include "platform/dos.h"
#include "session/datafile_paths.h"

namespace companion {

enum OverwriteMode : int {
    overwriteForce = 0,   // -f: replace without asking
    overwriteAsk = 1,     // -i
    overwriteNever = 2,   // -n
};

struct CompanionRun {
    CompanionKind kind = companionMove;
    std::string programName;
    OverwriteMode overwrite = overwriteForce;
    bool verbose = false;
    bool recursive = false;
    bool remarkOnly = false;   // noxel-mv --remark-only: the remark moves, no file
    DosCopyKeep keep;                 // noxel-cp -p, -a, --preserve
    std::string targetDirectory;      // -t DIR
    bool noTargetDirectory = false;   // -T
    int outputError = 0;              // the first failed write of standard output
    int status = 0;
    int complaints = 0;               // the lines said by complain
};

extern CompanionRun run;

// Calls the tests' hook after a step of the transfers ("target-written",
// "moved", "source-cleaned").
void stepDone(const char* step);

// Messages: a host path quoted as a shell reads it back; a line on standard
// error (complain: the run will end with 1; note: the status stays); text on
// standard output; "cannot move 'a' to 'b'"; a DOS path (a data file's) as
// messages show it.
std::string quoted(std::string_view path);
void complain(const std::string& text);
void note(const std::string& text);
void say(const std::string& text);
std::string cannot(std::string_view from, std::string_view to);
std::string quotedDosPath(std::string_view dosPath);

std::string joinHost(const std::string& dir, const std::string& name);
// The last component of a host path; trailing slashes do not count.
std::string baseName(std::string path);

// The data file that serves a place.
struct Serving {
    bool available = false;     // the place lies on a drive and its data file's directory is there
    std::string dataPath;
    DosFileId dataDirId;        // the directory the data file's path names
    DosFileSite site;           // where its contents live, links followed: the order of the locks
    int error = 0;              // why a place on a drive has no data file
    int lock = -1;              // the held lock (in HeldLocks) that covers the data file, -1 for none
    bool readOnly = false;      // the data file is there, but this run may not write it: read unlocked
};

// The data file of a place, found as noxel finds it: MAN's directory, or the
// place's own directory; the name from NOXEL.
Serving servingOf(const DosPlace& place);

// The permission bits of a data file created for a remark that comes from
// `source`'s.
unsigned newDataFileMode(const Serving& source);

// The order of the writers' locks, and whether two servings are one data
// file (one place, or one file reached by two).
bool siteBefore(const DosFileSite& x, const DosFileSite& y);
bool sameDataFile(const Serving& a, const Serving& b);

// One source and its target as the checks of mv and cp found them.
struct Transfer {
    std::string from, to;
    DosHostStat source;            // the source itself (a copy without -r: what it leads to)
    DosHostStat sourceFollowed;    // what it leads to
    DosHostStat target;            // the target itself
    DosHostStat targetFollowed;
    bool merge = false;            // a directory copied into one that is there: entry by entry
};

enum CheckOutcome : int {
    checkedGo = 0,        // the transfer is to be made
    checkedDone = 1,      // nothing is to be done (-n, or -i answered no)
    checkedRefused = 2,   // refused, and said
};

// The checks mv and cp make of a source and its target (asking first with
// -i); fills `t` for a transfer that is to be made.
CheckOutcome checkTransfer(const std::string& from, const std::string& to, Transfer& t);

// A checked transfer made on its own, under the locks of its two data files;
// false when something was not done.
bool transferChecked(const Transfer& t);

// Says what a transfer of an entry (dosMoveHostEntry, dosCopyHostEntry, or
// the same in a batch) that arrived left undone: what stays at the source
// because it changed, a temporary name left, a transfer not known to be on
// disk, a source that could not be removed. Gives 0 when the entry is in
// place as it should be (a temporary name left counts), else `rc`.
int sayWhatTheTransferLeft(const std::string& from, const std::string& to, int rc, const DosMoveState& state,
                           bool hasRemark);

// Moves or copies every source to its target (host paths), in the order
// given: in batches where they can go together, one by one otherwise.
// False when something was not done.
bool transferAll(const std::vector<std::pair<std::string, std::string>>& transfers);

}  // namespace companion
