// The platform's operations on host paths and host files for the companions
// (noxel-mv, noxel-cp, noxel-find) and the data file's whole new file: each
// routine whose name ends in Errno returns 0 or a host error number (an errno
// value), never a DOS error number; dos.h holds the operations that return
// DOS numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

// --- A whole new file ----------------------------------------------------------

// Creates a new file at a DOS path holding `bytes`, whole or not at all, and
// on disk: written under a hidden temporary name beside it (made
// exclusively), forced to disk, renamed into place without ever replacing an
// entry, and the directory forced to disk; any end of the run before the
// rename removes the temporary file. Its permission bits are `mode` less the
// umask. 0, or the host error number (errno) of what failed: EEXIST when
// the name is taken, by anything, which is left as it is.
int dosCreateWholeFileErrno(std::string_view path, std::string_view bytes, unsigned mode = 0666);

// --- Host paths, moving and copying (the companions noxel-mv and noxel-cp) ----
// These take host paths (the user's own, relative to the host's current
// directory).

// dosInit for programs whose paths are host paths: a current directory on no
// drive does not end the run.
void dosInitHost(int argc, char** argv);

// What a host path names: the link itself, or with followLinks what it
// points to.
struct DosHostStat {
    bool exists = false;
    bool isDirectory = false;
    bool isRegular = false;
    bool isLink = false;
    DosFileId id;
};
int dosHostStatErrno(std::string_view hostPath, bool followLinks, DosHostStat& entry);

// Whether a host error number of dosHostStatErrno (with the entry it filled)
// means that nothing is there: no such entry, or (links followed) a link
// that leads nowhere. Any other failure is a stat that failed, never a
// missing entry.
bool dosHostStatMissing(int hostError, const DosHostStat& entry);

// A listed entry of a directory with its DOS name.
struct DosNamedEntry {
    std::string hostName;
    std::string dosName;
};

// How an entry comes to a place, for the naming of its directory: it is
// there already; it arrives keeping its identity (a rename), so that it
// stands among its neighbours by the birth time and inode of `id`; or it
// arrives as a new file, there after every other.
struct DosArrival {
    enum Kind {
        there,
        keeping,
        fresh
    } kind = there;
    DosFileId id;
};

// Where a host path lies on the drives: the DOS path of its directory and the
// DOS name of the entry there, worked out by the scan's own naming as the
// directory will be once the entry is in it, as `arrival` says, and
// `departing` (a host path, or empty) has left it. `mapped` is false for a
// directory on no drive. A path of no entry on a drive is no place: ENOENT
// for "", EBUSY for "/".
struct DosPlace {
    bool mapped = false;
    std::string dir;        // "C:\DIR\", always ending in a backslash
    std::string name;       // the entry's DOS name
    DosFileId dirId;        // identity of the directory
    std::string hostDir;    // its real host path (when mapped)
    // The DOS names of the directory's listed entries, the entry's among
    // them, worked out with `name`; hidden entries are left out.
    std::vector<DosNamedEntry> names;
};
int dosPlaceHostPathErrno(std::string_view hostPath, std::string_view departing, const DosArrival& arrival,
                          DosPlace& place);

// The directory part of a host path, as the moves and copies take it: "."
// for a bare name, "/" for an entry of the root; trailing slashes do not count.
std::string dosHostDirectoryOf(std::string_view hostPath);

// The last component of a host path, as the moves and copies take it: the
// whole path for a bare name, empty for the root; trailing slashes do not
// count.
std::string dosHostEntryName(std::string_view hostPath);

// A host directory and a name in it joined into a path (one slash between).
std::string dosHostJoinPath(const std::string& dir, const std::string& name);

// Where a host directory lies on the drives, as dosPlaceHostPathErrno places the
// entries in it, with the DOS names its listed entries have now (`name` is
// left empty). 0, or the errno of a directory that is not there or cannot be
// read.
int dosPlaceHostDirectoryErrno(std::string_view hostDir, DosPlace& place);

// The DOS names of the listed entries (hidden ones left out) of host
// directory `hostDir`, as the scan gives them once `departing` (a host name
// there, or empty) has left it: with it empty, the names it has now. 0 or
// the errno of a directory not there.
int dosPlannedDosNamesErrno(std::string_view hostDir, std::string_view departing, std::vector<DosNamedEntry>& names);

// The DOS name an entry of this host name wishes for first: its plain form
// when it has one, else its first alias. An entry has it in a directory
// where no entry that was there before it wishes for the same name; so where
// every listed entry has it and no two wish for one name, arrivals and
// departures of other names change no entry's DOS name.
std::string dosFirstDosName(std::string_view hostName);

// The text of a host error number, as the host's own tools print it.
std::string dosHostErrorText(int hostError);

// A Shift_JIS text (a DOS path) as host text: UTF-8 on a UTF-8 locale.
std::string dosTextToHost(std::string_view text);

// A host name (a path) quoted for a message so that a shell reads it back as
// it is, as the host's mv and cp quote names: in single quotes, a ' as '\'',
// and every control byte, and every byte the locale cannot show, as a $'\n'
// or $'\ooo' escape; a name with a ' and nothing else a shell takes specially
// in double quotes ("it's.txt"). No control byte is ever written raw.
std::string dosQuotedHostName(std::string_view name);

// Host bytes, unconverted, to standard error and to standard output; the
// output gives 0, or the host error number of a failed write.
void dosWriteHostError(std::string_view text);
int dosWriteHostOutputErrno(std::string_view text);
// One line of the program's own on standard error, its name first
// ("noxel: TEXT"); the companions set theirs.
void dosWriteProgramNote(std::string_view text);
void dosSetProgramName(std::string_view name);

// A host name (a path) as a listing on a terminal shows it: as it is when
// every character is one a shell takes as itself, else quoted as
// dosQuotedHostName quotes it.
std::string dosShownHostName(std::string_view name);

// Whether standard output is a terminal, and whether the locale's codeset is
// UTF-8 (both settled by dosInit).
bool dosOutputIsTerminal();
bool dosLocaleIsUtf8();

// A Shift_JIS text as standard output shows it: converted as dosTextToHost
// does, and on a terminal each control byte but TAB shown as '?'.
std::string dosTextForOutput(std::string_view text);

// One line from standard input without its line end; false at its end or
// when the read fails (then `error` is its host error number, else 0).
bool dosReadHostLine(std::string& line, int& error);

// The names in a host directory (without "." and ".."), sorted.
int dosListHostDirectoryErrno(std::string_view hostPath, std::vector<std::string>& names);

// --- Host directories read whole (noxel-find) -----------------------------------

// What a directory entry is, as the directory itself tells (nothing is
// stat'ed), or as dosHostEntryKind finds it.
enum DosEntryKind : std::uint8_t {
    dosKindUnknown = 0,     // the directory does not say, or the entry cannot be stat'ed
    dosKindFile = 1,        // a regular file
    dosKindDirectory = 2,
    dosKindLink = 3,        // a symbolic link
    dosKindOther = 4,       // a FIFO, a device, a socket
};

struct DosDirEntry {
    std::string hostName;
    std::string dosName;    // the DOS name the scan gives the entry, aliases included
    DosEntryKind kind = dosKindUnknown;
};

// A host directory as one reading found it: its identity (the directory
// opened) and its entries without "." and "..", in byte order of their host
// names.
struct DosHostDirectory {
    DosFileId id;
    std::vector<DosDirEntry> entries;
};

// Reads a host directory once and names its entries as the scan does; a
// symbolic link as the last component is followed only with `followLink`
// (ELOOP or ENOTDIR otherwise). Nothing is kept for later lookups. 0, or
// the errno of the failure (a failed read included).
int dosReadHostDirectoryErrno(std::string_view hostDir, bool followLink, DosHostDirectory& dir);

// What a host path is, links followed with `followLinks`: dosKindUnknown
// when it cannot be stat'ed (it is gone, or a link dangles).
DosEntryKind dosHostEntryKind(std::string_view hostPath, bool followLinks);

// Directories a walk will read in turn (host paths, a symbolic link as the
// last component not followed), read beforehand on the platform's helpers
// while the walk goes on; at most `window` of them (0: any number) held
// read and not taken yet. One set at a time: false (nothing started) while
// one is open, for fewer than a few directories, or without helpers; the
// walk then reads them itself. dosTakeReadAheadErrno gives directory `index`
// (taken in order) as dosReadHostDirectoryErrno gives it, read there if no
// helper has it ready soon; dosEndReadAhead ends the set (any time after
// the start, whatever was taken). dosReadHostDirectoryErrno may run on several
// threads at once.
bool dosStartReadAhead(const std::vector<std::string>& hostDirs, std::size_t window);
int dosTakeReadAheadErrno(std::size_t index, DosHostDirectory& dir);
void dosEndReadAhead();

// The entry of a directory read by dosReadHostDirectoryErrno that a DOS path
// component names, looked up as the path operations look it up (by its DOS
// name, else by its host name); its index, or -1 for none.
int dosFindListedEntry(const DosHostDirectory& dir, std::string_view component);

// Whether host path `path` is directory `dir` or lies below it (by real
// paths; the last component of `path` need not exist).
bool dosHostPathInside(std::string_view path, std::string_view dir);

// Whether moving the host entry at `hostPath` would take away the directory
// that the DOS path `dosDir` names: the entry is that directory or one it
// lies in (however it is reached), or an entry on the DOS path's way (a link
// included).
bool dosDirectoryHangsOn(std::string_view dosDir, std::string_view hostPath);

// A result of dosMoveHostEntryErrno and dosCopyHostEntryErrno besides 0 and the host
// error numbers: the entry is in place, but the hidden temporary name it was
// made under (a file system without the exclusive rename links it) could not
// be removed beside it.
constexpr int dosHostNameLeft = -1;

// A result of dosMoveHostEntryErrno besides those: what was copied to another file
// system changed meanwhile (a file written to or made, an entry swapped for
// another), so that the source is not (wholly) removed. dosHostErrorText
// says so.
constexpr int dosHostChangedMeanwhile = -2;

// How far a move got: whether the entry is at the target, whether it is at
// the source as well (its removal failed, or was not tried because the copy
// could not be put on disk), and whether what was done is known to be on
// disk (a directory that could not be synced: a power cut may undo it).
// `kept`: the host paths of what stays at the source of a move between file
// systems because it is not what was copied.
struct DosMoveState {
    bool arrived = false;
    bool sourceLeft = false;
    bool synced = true;
    bool renamed = false;   // a rename within one file system whose directories are left to sync
    std::vector<std::string> kept;
};

// Moves an entry (a link itself, not what it points to) to a new host path:
// a rename, both directories synced; or across file systems a copy of the
// whole entry under a temporary name beside the target, synced, renamed into
// place, its directory synced, and only then the source removed and its
// directory synced, so that the entry is never half at either place nor gone
// from both. Both directories are opened first and everything is done in
// them; the source is removed entry by entry through descriptors, each
// checked to be what was copied (identity, type, owner, mode, size, times):
// anything else there stays (state.kept). A source that changed before its
// copy went into place is not moved at all. With `replace` false an existing
// target is never replaced (EEXIST). 0, dosHostNameLeft,
// dosHostChangedMeanwhile, or the host error number of the step that failed;
// `state` says how far it got. Any end of the run removes a copy not yet in
// place.
int dosMoveHostEntryErrno(std::string_view from, std::string_view to, bool replace, DosMoveState& state);

// A host directory opened once for a batch of moves and copies, which then
// act in it wherever its path leads meanwhile; `path` is the path it was
// opened by.
struct DosOpenedDirectory {
    int handle = -1;
    std::string path;
};
// 0 or the host error number; dosCloseHostDirectory may be called on one
// that is not open.
int dosOpenHostDirectoryErrno(std::string_view path, DosOpenedDirectory& dir);
void dosCloseHostDirectory(DosOpenedDirectory& dir);

// Forces the entries of an opened directory to disk: 0 or the host error
// number (one that cannot be synced counts as done).
int dosSyncHostDirectoryErrno(const DosOpenedDirectory& dir);

// dosMoveHostEntryErrno for a source and a target (host paths, as messages show
// them) in directories opened already (those of their paths). Without
// `syncRename` a rename within one file system leaves both directories
// unsynced (state.synced stays true), for the caller to sync each once after
// a batch of moves; a move to another file system syncs all the same.
int dosMoveHostEntryInErrno(const DosOpenedDirectory& fromDir, std::string_view from, const DosOpenedDirectory& toDir,
                            std::string_view to, bool replace, bool syncRename, DosMoveState& state);

// Test seam: when set, called at two moments of a copy between file systems:
// "copy-written" (the copy is whole under its temporary name) and "copied"
// (a move's copy is in place, its source not yet removed).
extern void (*dosTransferHook)(const char* step);

// What a copy keeps of its source besides the bytes (noxel-cp -p, -a).
struct DosCopyKeep {
    bool mode = false;        // the permission bits (set-user and set-group bits only with the owner)
    bool owner = false;       // owner and group, as far as the host allows
    bool times = false;       // access and modification times
    bool links = false;       // files linked to one another in the source are so in the copies
    bool attributes = false;  // extended attributes, ACLs among them
};

// Copies a file (following links) or, with `recursive`, a directory's whole
// tree (links inside copied as links) to a host path, through a temporary name
// beside it, synced, then renamed into place: the target appears whole or not
// at all. A file replaced keeps its owner and permission bits, unless `keep`
// keeps the source's; a new one has the source's, less the umask, and what
// `keep` keeps. With keep.links a file whose other name this run has copied
// already becomes a link to that copy (while it is still there, unchanged).
// `replace` as for dosMoveHostEntryErrno. Special files are refused (EINVAL).
// `placed` says whether the copy is at the target, which it may be when the
// result is an error: its directory could not be synced, or dosHostNameLeft.
int dosCopyHostEntryErrno(std::string_view from, std::string_view to, bool recursive, bool replace,
                          const DosCopyKeep& keep, bool& placed);

// One copy of a batch (dosCopyHostFiles): source and target names in
// directories opened already, and how it ended: 0, dosHostNameLeft or the
// host error number, and whether the copy is at the target.
struct DosFileCopy {
    const DosOpenedDirectory* from = nullptr;
    std::string fromName;
    const DosOpenedDirectory* to = nullptr;
    std::string toName;
    bool replace = false;
    int result = 0;
    bool placed = false;
};

// dosCopyHostEntryErrno for a batch of copies, in groups: each copy of a group is
// written whole under its temporary name, then all of them are synced one
// after the other (so that the host puts them on disk together), then each
// is renamed into place. The target directories are left for the caller to
// sync, each once after the batch. Any end of the run removes the copies of
// a group not yet in place.
void dosCopyHostFiles(std::vector<DosFileCopy>& copies, bool recursive, const DosCopyKeep& keep);
