// The platform's internal header, shared by its files only: the run's host
// state (drives, console, converters) and the host... helpers behind the
// dos... operations (name mapping, wildcard matching, attributes, path
// splitting, error numbers, country selection), declared here so they can be
// tested.
#pragma once

#include <pthread.h>
#include <sys/stat.h>
#include <termios.h>

#include <csignal>

#include <cstdint>
#include <ctime>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "text/dbcs.h"

// --- Shift_JIS bytes -----------------------------------------------------------

// The lead-byte test and the case conversion are text's (text/dbcs.h).

// The text with a..z upper-cased, double-byte characters left alone.
std::string hostUpper(std::string_view text);

// --- Code conversion (converters opened once, on first use) ----------------------

// Whether every byte of a text is below 0x80 (the same text in CP932 and
// UTF-8).
bool hostIsPlainAscii(std::string_view in);

// UTF-8 to CP932; false when some character has no CP932 form or the bytes
// are not UTF-8.
bool hostUtf8ToCp932(std::string_view in, std::string& out);

// Length of the UTF-8 character starting at in[i], 0 when the bytes there are
// not a well-formed character.
std::size_t hostUtf8CharLength(std::string_view in, std::size_t i);

// UTF-8 to CP932 character by character: a character without a CP932 form, and
// every byte that is not part of a UTF-8 character, becomes `replacement`.
std::string hostUtf8ToCp932Lossy(std::string_view in, char replacement);

// CP932 to UTF-8; false when the bytes are not CP932.
bool hostCp932ToUtf8(std::string_view in, std::string& out);

// CP932 to UTF-8 as a character at a time converts it, '?' for a byte or pair
// without a Unicode form (each character's form is looked up once a run).
// `pendingLead` carries a lead byte left at the end of one call into the next
// (0 for none); pass nullptr to treat a final lead byte as bad.
std::string hostCp932ToUtf8Lossy(std::string_view in, unsigned char* pendingLead);
// hostCp932ToUtf8Lossy appended to `out`.
void hostAppendCp932AsUtf8(std::string& out, std::string_view in, unsigned char* pendingLead);

// Whether the current locale's codeset is UTF-8 (settled by dosInit).
extern bool hostUtf8Locale;

// A text from the host (environment, command line, typed line) in the
// program's Shift_JIS: converted on a UTF-8 locale (a character without a
// CP932 form becomes `replacement`), unchanged otherwise.
std::string hostTextToDos(std::string_view text, char replacement = '?');

// --- DOS names -------------------------------------------------------------------

// Whether an upper-case Shift_JIS name is a valid 8.3 DOS name.
bool hostIsValidDosName(std::string_view name);

// Whether a single byte may appear in a DOS name (bytes from 0x80 up may).
bool hostIsDosNameChar(unsigned char c);

// DOS names of the entries of one directory, given their host names (without
// "." and ".."), each there before the ones after it; the result is parallel
// to the input. See hostNameEntries.
std::vector<std::string> hostAssignDosNames(const std::vector<std::string>& hostNames);

// The 20-bit hash of a host name (its bytes as the host gives them) for the
// given seed, and the alias it makes: basis~HHHH.EXT.
std::uint32_t hostAliasHash(std::string_view hostName, int seed);
std::string hostAliasForSeed(const std::string& hostName, int seed);

// --- Wildcards and attributes -------------------------------------------------------

// A name or mask laid out in the 8 + 3 columns of a directory entry; for a
// mask '*' fills the rest of its field with '?'. "." and ".." keep their dots.
void hostLayoutName(std::string_view name, bool isMask, char columns[11]);

// Whether a DOS name matches a DOS wildcard mask.
bool hostDosNameMatches(std::string_view mask, std::string_view name);

// Whether an upper-case Shift_JIS name matches a mask in the long-name manner:
// '*' any run of characters, '?' any one character, dots like other
// characters; a double-byte character is one character.
bool hostLongNameMatches(std::string_view mask, std::string_view name);

// Whether a host name matches a host mask: upper-cased in its Shift_JIS form
// ('_' for a character without one) or as its bytes are. "." and ".." never
// do.
bool hostNameMatches(std::string_view hostMask, std::string_view hostName);

// The attribute byte of a host entry: `followed` is the stat after following
// links (nullptr when that failed: a dangling link).
std::uint8_t hostAttributesOf(std::string_view hostName, const struct stat* followed);

// Whether an entry with these attributes is returned for the search mask.
bool hostAttributeSelected(std::uint8_t attr, std::uint8_t mask);

// The packed DOS date and time of a host time, in local time, kept within
// 1980-01-01 00:00:00 and the last moment of 2107.
std::uint32_t hostPackDosTime(std::time_t t);

// The label as reported by a label search: upper case, at most 11 bytes, a
// dot after the eighth when longer.
std::string hostLabelAsName(std::string_view label);

// --- Paths -----------------------------------------------------------------------

// A DOS path taken apart: an explicit drive letter (0 for none), whether it
// starts at the root, and its components (split at '\' or '/', never at a
// trail byte; empty components dropped).
struct DosPathParts {
    char drive = 0;
    bool absolute = false;
    std::vector<std::string> components;
    bool endsWithSeparator = false;
};
DosPathParts hostSplitDosPath(std::string_view path);

struct Drive {
    bool present = false;
    std::string root;                   // host directory, no trailing '/' except "/"
    std::string label;                  // Shift_JIS, empty for none
    std::vector<std::string> current;   // host components below the root
};

// The 26 drives, A to Z, and the current drive (index), read by dosInit.
extern Drive hostDrives[26];
extern int hostCurrentDrive;

// Reads NOXEL_DRIVES (C: is "/" unless it says otherwise) and places the host
// current directory on the drives; false when no drive contains it.
bool hostSetUpDrives(const char* drivesVariable, const std::string& hostCwd);

// The NOXEL_DRIVES entries that hostSetUpDrives could not use, one message each
// (naming the entry); the others are used all the same.
extern std::vector<std::string> hostDriveMapProblems;
// The name the program's own lines on standard error begin with.
extern std::string hostProgramName;

// A DOS path resolved to the host: the directory holding the last component
// and that component's host entry (the existing entry it names, or the name a
// new entry would get).
struct ResolvedPath {
    int drive = 0;                         // index into hostDrives
    std::vector<std::string> dirComponents; // host components below the root
    std::string hostDir;                    // host path of that directory
    std::string lastComponent;              // as given (DOS form); empty: the directory itself
    std::string hostName;                   // the entry's host name
    bool exists = false;
};

// Resolves every component but the last, which is looked up in the directory
// reached (unless `findLast` is false: a search's mask names no entry, and
// its directory is read later). Returns 0; 3 for an invalid drive or a
// directory that is not there; or the DOS number of a directory that could
// not be read (100 for a failed read).
int hostResolveDosPath(std::string_view path, ResolvedPath& out, bool findLast = true);

// Whether a last path component names an entry of its directory: it is not
// empty, "." or "..".
bool hostIsEntryName(std::string_view component);

// Joins a root and components into a host path.
std::string hostJoinPath(const std::string& root, const std::vector<std::string>& components);

// Host path of a resolved entry.
std::string hostPathOf(const ResolvedPath& r);

// Which of two entries that want one DOS name was in the directory first:
// the earlier birth time (nanoseconds since 1970; 0 where the file system
// keeps none), then the lower inode.
struct HostBirthOrder {
    std::int64_t birth = 0;
    std::uint64_t inode = 0;
};

// A directory's entries with their DOS names.
struct HostEntry {
    std::string hostName;
    std::string dosName;
    bool alias = false;          // dosName is not the host name's own plain form
    bool orderKnown = false;     // `order` read or given already
    HostBirthOrder order;
};

// Gives the entries of one directory (without "." and ".."; any order) their
// DOS names. Each entry wishes for its plain form, if it has one, then its
// aliases of seeds 0 to 15, then the numbers after the last seed's; of
// entries that wish for one name the one that was there first gets it (a
// hidden entry, whose name begins with a dot, only after every listed one;
// then by HostBirthOrder, then the host name in byte order) and the others
// wish for their next. So an entry's name depends only on the entries that
// were there before it. The order of an entry not known yet is read, only
// for entries that meet at a name, from the directory open as `dirFd` (none
// when it is -1).
void hostNameEntries(std::vector<HostEntry>& entries, int dirFd);

// --- Which entries' DOS names depend on which ----------------------------------------
// Entries want one DOS name only where their wishes meet, and an entry's
// wishes lie in two buckets at most: its plain form's and its aliases'
// (one basis and extension). So the names of some entries can be settled
// without naming the whole directory: those of every entry that shares a
// bucket with them, and so on (their group), are enough.

// The class of a DOS name: its first byte and its three extension columns
// (as hostLayoutName lays them out), in one number. Every name an entry may
// be given (its plain form, each of its aliases) is of one class, the
// entry's, so entries of different classes never want one name, and a mask
// can only match names of the classes whose columns it matches.
using HostNameClass = std::uint32_t;
HostNameClass hostClassOfDosName(std::string_view dosName);

// The class of every DOS name a host name may be given; false for a name
// whose plain form and aliases may be of different classes (a character the
// converter drops without a word), which only the naming of its whole
// directory settles.
bool hostClassOfEntry(std::string_view hostName, HostNameClass& cls);

// The first byte of every DOS name a host name may be given (its class's),
// from its first character that is neither a blank nor a dot; -1 where that
// character is one the converter drops without a word (its class then tells).
int hostLeadOfEntry(std::string_view hostName);

// The first byte of a host name's Shift_JIS form (a character without one is
// '_'), upper-cased, when its first character is a single byte in that form;
// 0x80 or above otherwise. Where it is not a mask's plain first byte, the
// host mask cannot select the name.
unsigned char hostFirstByteAsDos(std::string_view hostName);

// The entries of a directory (those of whole classes) in groups: entries of
// different groups never wish for one name, so hostNameEntries gives the
// entries of any union of groups, named alone, the names it gives them
// among the whole directory. Each entry is a member of one or two buckets
// (`keys`, by number), which hostBucketMayMatch tells apart by mask.
struct HostNameGroups {
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    std::vector<std::uint32_t> group;          // per entry, numbered from 0
    std::uint32_t groups = 0;
    std::vector<std::uint32_t> firstBucket;    // per entry
    std::vector<std::uint32_t> secondBucket;   // per entry, `none` for an entry that keeps its plain form
    std::vector<std::string> keys;             // per bucket
};
HostNameGroups hostGroupEntries(const std::vector<std::string_view>& hostNames);

// Whether some name of a bucket (a plain form, or an alias of any number)
// matches a DOS mask laid out in columns.
bool hostBucketMayMatch(std::string_view key, const char mask[11]);

// The entry of hostDir whose DOS name or host name is `component` (empty
// names when there is none). A directory that may not be read is looked
// into by the component's own name; one that cannot be read otherwise gives
// empty names and, in `failure` when given, its DOS status (else 0).
HostEntry hostFindEntry(const std::string& hostDir, std::string_view component, int* failure = nullptr);

// Whether two names are equal but for the case of ASCII letters.
bool hostEqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// Host name a new entry named `component` gets: its DOS form in UTF-8.
std::string hostNewName(std::string_view component);

// The entries of a directory in host byte order, nullptr (errno set) when it
// cannot be read: a read that fails part way is never taken for the end of
// the directory, and nothing of it is kept. Every listing is kept while its
// directory is unchanged, so a run pays for each once and its entries keep
// the DOS names the run has seen; the result is valid until the next call.
const std::vector<HostEntry>* hostListDirectory(const std::string& hostDir);

// An entry of a directory's kept listing, by views of its names (the host
// name with a NUL after it), valid until the next read of a listing.
struct HostNamed {
    std::string_view hostName;
    std::string_view dosName;
    bool alias = false;          // dosName is not the host name's own plain form
};

// What a search or a lookup wants of a directory: the entries whose DOS name
// may match `dosMask` (a DOS mask, wildcards allowed) or that `hostMask`
// selects by host name (see hostNameMatches); the entries of `hostNames`, in
// any case of ASCII letters; and those hostFindEntry may find for `lookup`.
struct HostWanted {
    std::string_view lookup;
    std::string_view dosMask;
    std::string_view hostMask;
    std::vector<std::string_view> hostNames;
};

// Into `found`, in host byte order: every entry of a directory that `wanted`
// may want (and more), with the DOS names the whole directory gives them, as
// the kept listing has them (see hostListDirectory). A large directory is
// read in part for it: the entries of the classes that may hold what is
// wanted, named by groups. 0, or the errno of a directory that cannot be read.
int hostEntriesFor(const std::string& hostDir, const HostWanted& wanted, std::vector<HostNamed>& found);

// Directories whose size is below `bytes` are read whole (the tests read
// small ones in part with 0); the kept listings are dropped. The limit
// before is returned.
std::int64_t hostReadWholeBelow(std::int64_t bytes);

// The DOS status of a directory that cannot be opened or read (errno `err`):
// 3 when it is not there or may not be read, else the DOS number of the
// failure (100 for a failed read).
int hostDirectoryError(int err);

// Drops the kept listings after the program has added or renamed an entry
// (a directory's times may not change within one clock tick).
void hostForgetListings();

// The drive whose root holds a host path (absolute, without "." or ".."
// parts), the longest root first; -1 for none. `below` gets the components
// below that root.
int hostDriveHolding(const std::string& path, std::vector<std::string>& below);

// DOS names of host components below a drive root, one per component, as
// the scan names them; a component of a directory that cannot be read keeps
// its own name, upper-cased.
std::vector<std::string> hostDosNamesBelow(const std::string& root, const std::vector<std::string>& components);

// DOS names of a drive's current directory, one per component; worked out
// once per drive, as the current directories do not change during a run.
std::vector<std::string> hostCurrentDosNames(int drive);

// DOS form of a drive's current directory (components joined by '\').
std::string hostCurrentDirDosForm(int drive);

// --- Identity and searched directories ---------------------------------------------

// Whether a link that cannot be followed (errno `err`) leads nowhere that
// can be reached, as a dangling link does, rather than failing to be read.
bool hostLeadsNowhere(int err);

// Whether two stats are of the same file (device and inode).
bool hostSameFile(const struct stat& a, const struct stat& b);

// The identity of an entry of the directory open as `dirFd` (a link followed
// or not) and, when `st` is given, its stat; false (errno set) when it
// cannot be read.
bool hostIdentityAt(int dirFd, const char* name, bool follow, DosFileId& id, struct stat* st = nullptr);

// A descriptor of a directory that a search reads, opened once per directory
// (by identity) and kept for the run, so that later operations on what the
// search found act in that directory whatever its path leads to by then; -1
// (errno set) when it cannot be opened. `id` is the directory's identity; `st`, when
// given, receives its stat.
int hostSearchedDirectory(const std::string& hostDir, DosFileId& id, struct stat* st = nullptr);

// The kept descriptor of a searched directory, -1 for none.
int hostSearchedDirectoryFd(const DosFileId& id);

// Appends to `out` the search results of `entries` of the directory open as
// `dirFd` (DOS name, attributes, size, time, identity), in their order; an
// entry gone since the directory was read is left out, and a link that
// leads nowhere comes out as a dangling link. The stats are shared with the
// crew (started for `threads` threads in all when none runs yet); the
// results are the same. Each result's `place` is its entry's index in
// `entries`. `meanwhile.run(meanwhile.context)`, when given, runs on this
// thread while the helpers begin the stats, before this thread takes its
// share. 0, or the errno of a stat that failed otherwise (then nothing is
// appended).
struct HostWhileStating {
    void (*run)(void*) = nullptr;
    void* context = nullptr;
};
int hostResultsFor(const std::vector<HostNamed>& entries, int dirFd, const DosFileId& dirId, unsigned threads,
                   std::vector<DosSearchResult>& out, HostWhileStating meanwhile = {});

// The threads a search of `count` entries stats them on: 1 for a small
// search or a run that may use one CPU, else a few.
unsigned hostSearchThreads(std::size_t count);

// --- The crew: helper threads kept for the run --------------------------------------
// Helpers that take part in the work the main thread hands out. A piece of
// work is a routine that takes its items by a shared counter until none is
// left, so that whoever runs it does it whole and a helper the host is slow
// to wake delays no one. A search starts the crew before it reads a large
// directory, so that the time the host takes to start the threads passes
// while the directory is read and named; the data file's parts use the same
// helpers.

// Starts helpers up to `threads` - 1 in all (none for `threads` of 1; never
// more than 15). Those started stay for the run.
void hostStartCrew(unsigned threads);

// How many helpers the crew has.
unsigned hostCrewSize();

// Runs `work(context)` on this thread and on every helper free to take part
// in it; returns once each of them has left it. Without helpers, or inside
// as many pieces as can be open at once, it runs here alone. A piece may hand
// out another from its routine on the thread that handed it out; a helper
// free for work takes the piece handed out first.
void hostCrewRun(void (*work)(void*), void* context);

// hostCrewRun in two steps, so that this thread may do other work while the
// helpers begin: hostCrewPost hands the piece to the helpers (a ticket, or
// -1 when none can take it), hostCrewFinish then runs it here too and waits
// for the helpers that took part. Every post is finished, by the thread that
// posted it.
int hostCrewPost(void (*work)(void*), void* context);
void hostCrewFinish(int ticket, void (*work)(void*), void* context);

// Ends the helpers (the tests, or a run that wants its threads back).
void hostStopCrew();

// Tells the helpers to end, without waiting for them: they end while the run
// goes on (and are joined by the next start or stop), so that neither this
// thread nor the end of the process waits for a host that is slow to wake
// them.
void hostReleaseCrew();

// The CPUs this process may run on (its affinity; at least 1). Every part
// of the platform that starts threads asks this.
int hostUsableCpus();

// Starts a helper thread running run(arg); false when none can be had. It
// starts with every signal blocked, so that the program's handlers (which
// remove unfinished files) run on the main thread only, and with a small
// stack, as the platform's helpers need little: one size for all of them,
// so that a helper reuses the stack of one that has ended.
bool hostStartThread(pthread_t& thread, void* (*run)(void*), void* arg);

// Whether the scans that step over unwanted lines compare 32 bytes at a
// time where the CPU can (AVX2); false: 16 (the tests run both).
extern bool hostWideLineScan;

// --- Files -----------------------------------------------------------------------

// Gives a file record a descriptor just opened, with empty buffers.
void hostStartFile(DosFile& file, int fd, bool writing);

// Opens the entry a DOS path names. An existing entry is required unless
// O_CREAT is in flags (a new one gets `mode`, less the umask); a directory
// cannot be opened as a file. 0 or a DOS error number.
int hostOpenEntry(std::string_view path, int flags, int& fd, mode_t mode = 0666);

// Whether a name may be given to a new entry: no wildcard or control byte.
bool hostIsCreatableName(std::string_view name);

// Makes reads and writes of a descriptor opened with O_NONBLOCK block again:
// 0, or the errno of a failure.
int hostBlockAgain(int fd);

// Opens the entry and gives the file a fresh record.
int hostOpenFile(DosFile& file, std::string_view path, int flags, bool writing);

// The host path of the entry a DOS path names (the name a new entry would get
// when there is none); 5 when the path names a directory itself.
int hostEntryPath(std::string_view path, std::string& host);

// Whether a path's last component, when it is a symbolic link, may be
// followed: the link belongs to the user running the program or to the owner
// of the directory holding it.
bool hostMayFollow(const std::string& host);

// The symbolic links that a host path's last component leads through, in
// order (each link's own status; none when it is no link); false when the
// chain cannot be read or is too long.
bool hostLinksOnWay(const std::string& host, std::vector<struct stat>& links);

// Whether a write may follow those links (`before`, as hostLinksOnWay gave
// them before the file was opened) to the file open as `fileFd`, and a
// replacement to the directory open as `dirFd` (-1: none): the links are
// still those, and the owner of each link that is not the runner's own
// could write the file (and write and search the directory) himself.
bool hostLinksLetWrite(const std::string& host, const std::vector<struct stat>& before, int fileFd, int dirFd);

// Whether a path names a regular file, links followed as hostMayFollow allows
// (nothing is opened: opening a device may act on it).
bool hostNamesRegularFile(const std::string& host);

// The state of a file from its status.
DosFileState hostFileStateOf(const struct stat& st);

// Takes the writers' lock of a file open for writing if no one holds it;
// false otherwise.
bool hostLockNow(int fd);

// Lets go of the file a lock holds and makes it hold the file open as `fd`,
// whose lock has just been taken (hostLockNow).
void hostMoveLock(DosLock& lock, int fd, std::uint64_t device, std::uint64_t inode);

// Standard output is held back while the run holds a writers' lock (one call
// with true for each lock taken, one with false for each let go): up to a
// megabyte of it waits until the last lock is let go, so that no writer waits
// for a reader of its output who is slow to read it (a pager, a stopped
// terminal) while other runs wait for the lock.
void hostHoldOutput(bool hold);

// Writes out what is buffered for a file open for writing; the first failure
// sticks in file.error, which is returned.
int hostWriteBuffer(DosFile& file);

// On every way out of the run (exit, break, termination by a signal): removes
// the unfinished copy of a replacement and cuts back a record being appended.
// Safe in a signal handler.
void hostRemoveUnfinishedFiles();

// The two halves of it: a record being appended is cut back, the copy of a
// replacement not put in place is removed. Safe in a signal handler.
void hostCutUnfinishedRecord();
void hostRemoveUnfinishedCopy();
// The copy of a move or copy of the companions not yet in place (a file, a
// link or a whole tree under its temporary name) is removed. Safe in a
// signal handler.
void hostRemoveUnfinishedTransfer();

// --- Host file system ----------------------------------------------------------------

// A host path cut into its directory and its last component; trailing
// slashes do not count.
struct HostSplit {
    std::string dir;
    std::string last;
};
HostSplit hostSplitPath(std::string_view path);

// A host directory and a name in it joined into a path.
std::string hostJoinName(const std::string& dir, const std::string& name);

// The real path of an existing entry, empty (errno set) when it has none.
std::string hostRealPath(const std::string& path);

// The names in an open directory (without "." and ".."), in the order read;
// 0 or the errno of a failure.
int hostNamesIn(int dirFd, std::vector<std::string>& names);

// Forces a file's bytes to disk: 0, or the errno of a failure (a descriptor
// that cannot be synced counts as done).
int hostSyncFile(int fd);

// Forces the entries of the directory at `path` (relative to `at`) to disk:
// 0, or the errno of a failure. A directory that may not be read (it cannot
// be opened for this) counts as done, as does one that cannot be synced.
int hostSyncDirectory(int at, const char* path);

// A temporary name for a new entry in a directory: ".noxel-" and six random
// letters (a hidden name, which no listing shows).
std::string hostTemporaryName();

// Renames `temp` to `name` in the directory open as `dirFd` without ever
// replacing an entry there: 0, EEXIST when the name is taken, or the errno
// of a failure. Where the file system has no exclusive rename, a file is
// linked to its name (which is exclusive) and its temporary name removed;
// when that removal fails the file is in place under both names and the
// result is hostTemporaryNameLeft.
int hostRenameNoReplace(int dirFd, const std::string& temp, const std::string& name);
constexpr int hostTemporaryNameLeft = dosHostNameLeft;

// Copies the extended attributes (ACLs among them) of one open entry onto
// another. `exact`: those `to` got by itself (an ACL inherited from its
// directory) go, and the first that cannot be copied stops it with false;
// otherwise every one is tried, as far as the target takes them.
bool hostCopyAttributes(int from, int to, bool exact);

// --- Errors ------------------------------------------------------------------------

// The DOS error number of an errno value; `fallback` for those without one.
// A host call that failed for want of memory (ENOMEM) is answered as a
// failed allocation is: the program's new-handler, where it has one, ends
// the run.
int hostErrorOf(int err, int fallback);

// --- Country ---------------------------------------------------------------------

// Date-format code and 24-hour clock of a locale name such as "de_DE.UTF-8".
struct CountryChoice {
    std::uint8_t dateCode = 0;
    bool clock24 = false;
};
CountryChoice hostCountryOfLocale(std::string_view localeName);

// Parses "D,T" (two numbers 0-255); false when it is not of that form.
bool hostParseCountryOverride(std::string_view text, std::uint8_t& dateCode, std::uint8_t& timeFormat);

// Whether a locale's name (en_US.UTF-8, ja_JP.utf8) gives UTF-8 as its
// codeset: what a locale named but not installed is taken to use.
bool hostNameGivesUtf8(std::string_view localeName);

// --- Console ----------------------------------------------------------------------

// What the console parts (output, keys, the line editor) share of the run.
struct HostConsole {
    bool stdoutTerminal = false;
    bool stdinTerminal = false;
    // The terminal on which prompts and typed lines are seen: standard output
    // when it is a terminal, else standard error when that is one; -1 for none.
    int screenFd = -1;
    // The text written to standard output since its last line end or the last
    // typed line: the prompt, when the program waits for input.
    std::string shownLine;
    // Standard output is no terminal and the prompt awaiting a key or a line
    // has been taken off it and is shown on standard error alone, up to the
    // end of its line.
    bool diverted = false;
    // Where a break writes its line end while a prompt is waiting (-1: nowhere).
    volatile sig_atomic_t breakLineFd = -1;
    // The user ended typed input at the terminal: no more lines are asked for.
    bool typingEnded = false;
    // The terminal mode before the program changed it, and whether it did.
    termios savedMode{};
    volatile sig_atomic_t modeChanged = 0;
    // The last line ended at a CR: an LF after it belongs to it.
    bool skipLineFeed = false;
};
extern HostConsole hostConsole;

// Longest line that can be typed at a terminal: a remark's room.
constexpr std::size_t hostTypedLineLimit = 80;

// Console set-up of dosInit: whether stdin/stdout are terminals, signal
// handlers that put the terminal mode back.
void hostSetUpConsole();

// Raw mode for keys and edited lines: no echo, no line collection, no
// signals from keys (Ctrl-C arrives as the byte 0x03), CR not turned into LF.
void hostEnterRawMode();

// Whether b is the terminal's own character for a function (VERASE, VKILL,
// VEOF, VINTR) in the mode the program found, when it has one.
bool hostIsModeChar(int b, int which);

// A break: the terminal mode back, no unfinished file left, the prompt's
// line ended; then the end by SIGINT for an interrupt from the terminal
// (`fromTerminal`), status 255 for a break byte read from a pipe or file.
[[noreturn]] void hostBreakRun(bool fromTerminal);

// Columns of the terminal fd, 80 when unknown.
int hostWindowColumns(int fd);

// Before a wait for input from the terminal while standard output goes
// elsewhere: the prompt is taken off standard output and shown on the
// terminal alone, with its answer. Called before standard output is flushed.
void hostShowPromptOnScreen();

// Writes out everything buffered for standard output, a line left open
// included (dosFlush keeps back one that may be a prompt): at the exit.
void hostFlushAll();

// The prompt's line has ended (a line end, or a typed line): what is written
// next is output again.
void hostEndPromptLine();

// The terminal that shows the prompt now waiting, -1 for none.
int hostPromptFd();

// Reads standard input as read(2) does, but a signal or a standard input
// that does not block (EAGAIN) is waited out: -1 (errno set) only for a
// read that failed.
ssize_t hostReadInput(void* into, std::size_t room);

// The next input byte, -1 at the end of input; the byte just returned given
// back; the next byte if one arrives within the time, -2 if none does.
int hostNextInputByte();
void hostUnreadInputByte();
int hostNextInputByteWithin(int milliseconds);

// Forgets what has been read of standard input, its end and the end of
// typing: standard input is a new one (a fuzz target's next input).
void hostForgetInput();

// Reads one line from the terminal in raw mode, showing it as it is edited.
std::string hostEditLine();

// Puts the terminal back into the mode it had before the program changed it.
void hostRestoreConsole();

// Bytes as they go to standard output: control bytes made harmless on a
// terminal, then converted on a UTF-8 locale; `pendingLead` as above.
std::string hostConsoleBytes(std::string_view text, bool terminal, bool utf8, unsigned char* pendingLead);

// hostConsoleBytes appended to `out`, without a string of its own.
void hostAppendConsoleBytes(std::string& out, std::string_view text, bool terminal, bool utf8, unsigned char* pendingLead);

// The console's line end: CR LF on a terminal and in the C locale, LF on a
// pipe or file under a UTF-8 locale.
std::string_view hostConsoleLineEnd(bool terminal);

// One character of host text as the locale reads it (from `at`, `state`
// carried along): its bytes, and whether it can be shown as it is (a
// printable character of the locale). A byte that is no character of the
// locale is one of its own, not printable.
struct HostChar {
    std::size_t size = 1;
    bool printable = false;
};
HostChar hostNextChar(std::string_view text, std::size_t at, std::mbstate_t& state);

// Writes everything to a descriptor; false on failure.
bool hostWriteAll(int fd, std::string_view bytes);
