// The public door of the platform layer: the DOS services the program relies
// on, provided on a POSIX host as the dos... operations. Every other part of
// the program reaches the host only through these.
//
// Drives: C: is the host root unless NOXEL_DRIVES maps letters to host
// directories ("L=HOSTDIR" or "L=HOSTDIR|LABEL", separated by ';'); an entry
// of another form is named on standard error and the others are used.
// Paths use '\' or '/' between components, DOS names are upper-case 8.3
// Shift_JIS names (aliases for host names that are not), texts are Shift_JIS
// bytes. Error numbers are those of DOS: see DosError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/bounded_string.h"
#include "text/path_text.h"

enum DosError : int {
    dosOk = 0,
    dosErrFileNotFound = 2,
    dosErrPathNotFound = 3,
    dosErrAccessDenied = 5,
    dosErrReadPastEnd = 100,
    dosErrWrite = 101,       // write error or disk full
    dosErrFileNotOpen = 103,
};

// Search statuses besides 0 (found) and 3 (no such path).
enum DosSearchStatus : int {
    dosNoFile = 2,
    dosNoMoreFiles = 18,
};

// --- Start-up and end ------------------------------------------------------

// Takes the command line, opens the code converters, reads the drive map and
// the console mode. Called once, first thing. Ends the run with a message and
// status 3 when the host's current directory lies on no drive.
void dosInit(int argc, char** argv);

// The command-line words after the program name one by one, as the shell
// passed them (blanks inside kept), in Shift_JIS (converted from UTF-8 when
// the locale's codeset is UTF-8). A word beginning with '/' that names an
// existing host path (the whole word, or its part through the last '/' when
// that is more than the root alone, as for a pattern /DIR/*.TXT) is a path:
// `pathStatus` 0 and `dosPath` its DOS form, or 3 when dosHostToDosPath
// finds no DOS form for it (on no drive, for one). Every other word has
// `pathStatus` 2, and so has a word that names the host root alone ("/",
// "/.", "/..").
// `hostName` is the name the word ends with in host bytes, as typed: for a
// path its last component; otherwise what follows its last '/', '\' or ':'
// (a character of its own), the bytes up to 0x20 around the word left out.
struct DosCommandWord {
    std::string text;
    int pathStatus = 2;
    std::string dosPath;
    std::string hostName;
};
std::vector<DosCommandWord> dosCommandWords();

// Nothing to put back on this host; kept so that the start-up reads as on DOS.
void dosRestoreCriticalErrorHandler();

// Flushes standard output, restores the console and ends with status & 0xFF.
[[noreturn]] void dosExit(int status);

// Test seam: when set, dosExit hands the status to this routine after the
// flush instead of ending the process, and so does a break byte read from a
// pipe or file (status 255, after its clean-up); the routine must not return
// (the fuzz targets throw, so that one input's run ends and the next one
// starts).
extern void (*dosExitHandler)(int status);

// Ends the run at once, for a run that has not the memory the ordinary end
// needs: `line` and a line end written straight to standard output (what is
// buffered is dropped), the console restored, what an unfinished write left
// removed, then status & 0xFF. Asks for no memory; any thread may call it.
[[noreturn]] void dosEndAtOnce(std::string_view line, int status);

// The unhandled-failure line "Runtime error NNN at <where>." then the exit.
[[noreturn]] void dosRuntimeError(int errorNumber, std::string_view where);

// --- Memory ------------------------------------------------------------------

// A block of the given size, or nullptr when the request cannot be met.
void* dosAllocate(std::size_t bytes);

// The block (from dosAllocate or dosReallocate, or nullptr) made `bytes`
// long, its bytes kept, perhaps moved; nullptr when the request cannot be
// met, the block then left as it was.
void* dosReallocate(void* block, std::size_t bytes);

// The run shares out no more work (the search's stats and the data file's
// parts done): the platform's helper threads end while the run goes on.
void dosEndHelpers();

// Gives back a block from dosAllocate or dosReallocate (nullptr: nothing).
void dosRelease(void* block);

// Test seam: after `count` more successful allocations every request fails;
// a negative count removes the limit.
void dosSetAllocationLimit(long count);

// --- Console -----------------------------------------------------------------

// Writes bytes to standard output (converted to UTF-8 on a UTF-8 locale; control
// bytes shown as '?' on a terminal). While a prompt waits for input from a
// terminal and standard output is no terminal, the prompt and the rest of its
// line are shown on standard error as well, when that is a terminal.
void dosWrite(std::string_view text);

// Writes a host name into the output as the locale writes it: its bytes as
// they are, on a terminal with every character the locale cannot show
// (control bytes among them) as '?'; so that a name without a Shift_JIS form
// shows as the user knows it.
void dosWriteHostName(std::string_view hostName);

// Writes text and the line end: CR LF, except LF on a pipe or file under a
// UTF-8 locale. Flushes when standard output is a terminal.
void dosWriteLine(std::string_view text = {});

// Ends the open line with text, as a line of the dialogue around a question
// (what is being asked about, what the keys do, what an answer did): where
// the prompts go, so that while they are shown on the terminal alone
// (standard output no terminal, keys from one) standard output never holds it.
void dosWriteDialogueLine(std::string_view text);

// Writes out everything buffered for standard output; while standard output
// is no terminal and keys come from one, a line left open (a prompt, which
// the next key or line read shows on the terminal alone) stays until its
// line ends or the run exits.
void dosFlush();

// One key from standard input: raw and without echo from a terminal, the next
// byte from a pipe or file. -1 at end of input, and for the end-of-input key
// (Ctrl-D) typed at a terminal. A break (0x03 or SIGINT) ends the run, after
// a line end on the terminal that shows the prompt: by SIGINT when it comes
// from the terminal, with status 255 when the byte comes from a pipe or file. Everything buffered for standard output is written out first (on a
// terminal after the mode is raw, so that no key typed at a prompt is
// echoed); the terminal stays raw until the next output, typed line or exit.
int dosReadKey();

// One line from standard input, its CR/LF removed, keeping its first 255
// bytes; end of input gives the empty line. From a terminal the line is
// edited in place (cursor keys, home, end, delete, backspace over whole
// characters), holds at most 80 bytes and never an escape sequence or a
// control byte; a break ends the run as in dosReadKey.
void dosReadConsoleLine(Text& line);

// Whether the user has ended typing at the terminal (end of input at a line
// prompt): every later line read gives the empty line at once, and callers
// ask for no more lines.
bool dosTypingEnded();

// Rows of the terminal that standard output is; 0 when it is no terminal or
// its size is unknown.
int dosWindowRows();

// --- Environment, drives, directories ----------------------------------------

// Value of an environment variable (exact match on the upper-cased name),
// empty when absent.
Text dosGetEnv(std::string_view name);

// The whole value, for a variable that names a path (a cut path would name
// another directory).
std::string dosGetEnvWhole(std::string_view name);

// The DOS path of a host path (its bytes as the host has them; a relative one
// from the host's current directory), through the drive map: the drive whose
// root holds it, the longest root first, and every component by the DOS name
// the scan gives it (aliases included). An existing entry gives its own path
// ("C:\DIR\NAME"; a drive root gives "C:\"), a host path ending in '/' the
// directory's ("C:\DIR\"); a path whose last part is not there but whose
// directory is gives that directory's path and the last part in Shift_JIS,
// upper-cased ("C:\DIR\*.TXT"). Returns 0; 2 when neither the path nor its
// directory exists; 3 when it lies on no drive, behind a directory that may
// not be searched, when the DOS path would not lead back to the same host
// entry, or when a last part that is not there holds a backslash or a colon.
int dosHostToDosPath(std::string_view hostPath, std::string& dosPath);

// For an environment variable whose value begins with '/': 0 when the value
// (whole) names an existing host directory, with its DOS path ending in a
// backslash ("C:\NOTES\"); 3 when dosHostToDosPath finds no DOS form for it
// (on no drive, for one); 2 for every other value, or when the variable is
// not set.
int dosGetEnvHostDirectory(std::string_view name, std::string& dosPath);

// Full DOS path (drive letter, colon, backslash, upper case) of a path, whole
// whatever its length; the empty path gives the current directory of the
// current drive.
PathText dosExpandPath(std::string_view path);

// Current directory of drive number `drive` (1 is A, 0 the current drive)
// without drive letter and leading backslash (empty for the root), whole
// however long; false for a missing drive.
bool dosGetCurrentDir(std::uint8_t drive, std::string& dir);

// Bytes free for the user on the drive, -1 for a missing drive.
std::int64_t dosDiskFree(std::uint8_t drive);

// The country block: date-format code in byte 0, time format at offset 17.
struct DosCountryInfo {
    std::uint8_t bytes[34] = {};
};
DosCountryInfo dosCountryInfo();

// A moment given in seconds since 1970 (UTC), as a packed DOS date-time in
// local time; before 1980 the first DOS moment, after 2107 the last.
std::uint32_t dosPackedLocalTime(std::int64_t unixSeconds);

// --- Host identity -------------------------------------------------------------

// What a host file is, whatever path reaches it: its device and inode, and its
// birth time where the host keeps one (so that a new file that reuses a freed
// inode is another file). All zero: no file.
struct DosFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birth = 0;      // nanoseconds since 1970, 0 where unknown
    bool operator==(const DosFileId&) const = default;
};

// Whether an identity names a file at all.
inline bool dosIsFile(const DosFileId& id) { return id.inode != 0 || id.device != 0; }

// Whether two identities name one file: the same device and inode (the birth
// time, which not every file system keeps, is not compared).
inline bool dosSameFile(const DosFileId& a, const DosFileId& b) { return a.device == b.device && a.inode == b.inode; }

// Where a search found an entry: the directory it read (held open by the
// platform from the search on), the entry's own identity there (a symbolic
// link's own, not its target's) and its host name.
struct DosHostEntry {
    DosFileId directory;
    DosFileId file;
    std::string hostName;
    bool alias = false;   // the entry's DOS name is an alias, not its host name's own form
};

// The identities of what a DOS path names: the entry itself (`own`, a link
// not followed) and what it leads to (`target`); all zero for a part that is
// not there. 0; 3 for a path that cannot be resolved; or the DOS number of a
// stat or directory read that failed (never taken for "not there"). `size`,
// when given, gets the size of the regular file the path leads to (-1 for
// anything else).
int dosPathIdentity(std::string_view path, DosFileId& own, DosFileId& target, std::int64_t* size = nullptr);

// Statuses of dosDeleteFound besides 0 and the DOS error numbers.
enum DosFoundStatus : int {
    dosEntryChanged = 1000,      // the name holds another file now, or nothing
};

// Deletes the entry a search found, by its host name in the very directory
// the search read, if that name still holds the same file (its own identity
// is compared just before the deletion). 0; dosEntryChanged; 5 for a
// directory or a read-only file (judged by what a link points to); or the
// error number of a stat or of the deletion that failed.
int dosDeleteFound(const DosHostEntry& entry);

// Forces the entries of the directory in which a search found `entry` to
// disk (after files in it were deleted): 0, or a DOS error number.
int dosSyncFoundDirectory(const DosHostEntry& entry);

// Whether the name of an entry a search found still holds that same file:
// 0; dosEntryChanged (another file, or none); or the DOS number of a stat
// that failed, which is never taken for a change.
int dosFoundStatus(const DosHostEntry& entry);

// The 8.3 alias of a name too long for a DOS name (Shift_JIS, case kept, as
// an archive stores it), by the rule of long host names: the alias that a
// file of that name (in UTF-8 where it is not plain ASCII) gets where no
// other name takes it first.
std::string dosAliasOfLongName(std::string_view name);

// --- Directory search --------------------------------------------------------

// The DOS attribute bits of an entry (DosSearchResult::attr) and of a
// search's mask (dosFindFirst).
constexpr std::uint8_t dosAttrReadOnly = 0x01;
constexpr std::uint8_t dosAttrHidden = 0x02;
constexpr std::uint8_t dosAttrSystem = 0x04;
constexpr std::uint8_t dosAttrVolumeLabel = 0x08;
constexpr std::uint8_t dosAttrDirectory = 0x10;
constexpr std::uint8_t dosAttrArchive = 0x20;

struct DosSearchResult {
    BoundedString<12> name;      // NAME.EXT form, upper case
    std::uint8_t attr = 0;
    std::uint64_t size = 0;      // true size, never wrapped
    std::uint32_t time = 0;      // packed DOS date (high word) and time
    DosHostEntry host;           // where it was found (empty for a volume label)
    std::uint32_t place = 0;     // its place among the names a DosWhileStating was given
};

// What a search does while the facts of its entries are read on other
// threads: run(names, context) on the searching thread, given the DOS names
// of every entry the search may find, in the order it finds them. An entry
// whose stat fails or whose attributes the mask refuses is then passed over;
// the others keep their place in this list (DosSearchResult::place). A
// search run on one thread calls it before the stats.
struct DosWhileStating {
    void (*run)(const std::vector<std::string_view>& names, void* context) = nullptr;
    void* context = nullptr;
};

// Status 0 with a result, else 2, 3 or 18, or the DOS number of a directory
// read or a stat that failed (100 for a failed read): an entry gone since
// the directory was read is passed over, any other failure fails the
// search. One search is active at a time.
// An entry is found when its DOS name matches the pattern's last component,
// or, with a host mask, when its host name does: the mask as typed (upper
// case), '*' any run of characters and '?' any one, dots included, against
// the host name upper-cased (in Shift_JIS, and as its bytes are). With a
// `wholeName` (host bytes) that is exactly the host name of an entry, that
// entry alone is found. `meanwhile`, when given, runs while the entries'
// facts are read (see DosWhileStating).
int dosFindFirst(std::string_view pattern, std::uint8_t mask, DosSearchResult& result,
                 std::string_view hostMask = {}, std::string_view wholeName = {}, DosWhileStating meanwhile = {});
int dosFindNext(DosSearchResult& result);

// What the run will look for in the directories it reads: a DOS name it
// looks up (the data file's, the temporary file's), a search it makes (the
// pattern, host mask and whole name as dosFindFirst takes them). A large
// directory, which is read in part, is read with those entries too, so that
// no later lookup or search reads it again.
void dosLookUpLater(std::string_view dosName);
void dosSearchLater(std::string_view pattern, std::string_view hostMask = {}, std::string_view wholeName = {});

// --- Files -------------------------------------------------------------------

// An open file: text (read, create, append) or bytes (read). The record is
// the platform's; other parts only pass it to the operations below.
struct DosFile {
    int handle = -1;
    bool writing = false;
    int error = 0;               // first failure of a buffered write, sticky
    std::int64_t readAt = 0;     // files read: file offset of the next byte to read
    std::int64_t unsentBytes = 0; // written files: bytes written and not yet handed to write-behind
    std::size_t bufferStart = 0; // next unread byte / bytes waiting to be written
    std::size_t bufferEnd = 0;
    std::int64_t bufferOffset = 0; // byte files: file position of buffer[0]
    bool atTextEnd = false;      // text files: physical end or Ctrl-Z seen
    bool endsAtBufferEnd = false; // text files: nothing follows the buffered bytes (Ctrl-Z or physical end)
    bool lineContinues = false;  // text files: the line last handed out goes on past its piece
    bool afterCr = false;        // text files: a CR ended the last line, so an LF next belongs to it
    bool synced = false;         // written files: on disk as far as written (nothing written since the last flush)
    std::int64_t readEnd = -1;   // text files read as a part: read (pread at `readAt`) up to here; -1: to the end
    bool endedAtCtrlZ = false;   // text files: the text ended at a Ctrl-Z
    int cutError = 0;            // written files: errno of a cut back to the last whole line that failed
    std::int64_t ctrlZAt = -1;   // text files read: the file offset of that Ctrl-Z; -1 while none was met
    char buffer[65536];
};

// Text files. Each returns 0 or an error number (3 for a path or drive that is
// not there, 2 for a missing file, 5 for a directory or for writing a
// read-only file). A new file's host name is its DOS name (UTF-8 for
// double-byte characters); an existing entry is used under its host name.
// dosCreateText makes a new entry only: a name that is taken (by a file, a
// link, anything) gives 5 and is left alone; the new file's permission bits
// are `mode` less the umask.
int dosOpenText(DosFile& file, std::string_view path);
int dosCreateText(DosFile& file, std::string_view path, unsigned mode = 0666);
int dosAppendText(DosFile& file, std::string_view path);

// The permission bits of the regular file a path names (links followed as
// dosProbeFile allows); 0 when there is none.
unsigned dosFileModeBits(std::string_view path);

// Whether the text that dosAppendText kept of a file it has just opened (all
// of it up to the first Ctrl-Z among its last 128 bytes) ends inside a line,
// without a CR or an LF; false when it is empty or cannot be read.
bool dosTextEndsInsideLine(const DosFile& file);

// Whether that text is empty: a data file that holds no line yet.
bool dosTextIsEmpty(const DosFile& file);

// A line of a text file as the reader hands it out: a view into the file's
// buffer, valid until the next read from that file. A line ends at CR LF, at
// a lone CR or at a lone LF (none of them is part of it). A line longer than
// the buffer comes in pieces: the first fills the whole buffer (so it holds
// every byte a pass looks at), and `continues` says that more follows.
struct DosTextLine {
    std::string_view bytes;
    bool continues = false;
};

// The next line, or its first piece; the pieces of a line not read to its end
// are skipped first. False at the end of the text (physical end or Ctrl-Z) or
// on a read failure, which sets file.error.
bool dosReadTextLine(DosFile& file, DosTextLine& line);

// The next line (or first piece) whose first byte is marked in `wanted`; the
// lines before it, empty ones included, are stepped over unread. Otherwise as
// dosReadTextLine.
bool dosReadTextLineStartingWith(DosFile& file, DosTextLine& line, const bool (&wanted)[256]);

// The next piece of a line whose last piece continues (possibly empty, when
// the text ends right after the buffer). False, with `continues` cleared, on
// a read failure (file.error set) or when the line has no more pieces.
bool dosReadTextPiece(DosFile& file, DosTextLine& line);

// The next line (or first piece) that `wanted` passes; the lines before it
// are stepped over. Otherwise as dosReadTextLine.
using DosLineTest = bool (*)(std::string_view line);
bool dosReadTextLineWhere(DosFile& file, DosTextLine& line, DosLineTest wanted);

// Copies from a text file being read to a file being written, as they stand,
// the buffered lines that come next, for as long as each ends at CR LF among
// the buffered bytes and `keep` passes it (the line without its end): one
// write for the run. The next read hands out the line the run stopped at.
// 0 or the write's error number.
int dosCopyTextLines(DosFile& from, DosFile& to, DosLineTest keep);

int dosWriteText(DosFile& file, std::string_view text);
int dosWriteLineEnd(DosFile& file);

// Writes the bytes [start, end) of the open file `from`, read where they lie
// (its reading is not disturbed), to `to` as they are. 0, the read's error
// number (100 when the file ends first) or the write's.
int dosCopyBytes(const DosFile& from, std::int64_t start, std::int64_t end, DosFile& to);
// The text and CR LF, in one call.
int dosWriteTextLine(DosFile& file, std::string_view text);

// Writes out the buffer and forces the data to disk.
int dosFlushFile(DosFile& file);

// Closes the file (writing out what is buffered).
int dosCloseFile(DosFile& file);

// How a file stands: its identity, size and times of last change, so that a
// pass can tell that a file is still the one it read, as it read it.
struct DosFileState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modified = 0;   // nanoseconds since 1970
    std::int64_t changed = 0;
    bool operator==(const DosFileState&) const = default;
};

// The state of an open file; 0 or an error number.
int dosOpenFileState(DosFile& file, DosFileState& state);

// A large text file read in parts at once. The text is cut into up to
// dosMaxTextParts parts, each beginning just after an LF (a point that always
// begins a line), so that the lines of a part are exactly the lines that begin
// in it and the last one ends at the part's end. A cut that finds no LF
// within the search distance is dropped (its part joins the one before).
// `work(part, file)` reads part `part` to its end through `file` with the
// reading operations above. The parts are taken in turn by the calling
// thread and the platform's helpers, several at once and in any order:
// `work` may only read program-wide state, may write only what belongs to
// its part (part 0 may write the result itself, which no other part writes),
// and must not end the run. A small file, or a machine with one CPU, is read
// as one part, on the calling thread.
constexpr int dosMaxTextParts = 16;
using DosPartWork = void (*)(int part, DosFile& file);

// Reads `file`, opened by dosOpenText with nothing read yet, as above. `parts`
// gets the number of parts whose lines count: the text stops at its first
// Ctrl-Z, so a part that ends at one is the last to count, and so is one whose
// read failed; `file.ctrlZAt` then tells where that Ctrl-Z lies, as after a
// single reader. 0, or the read error of that last part.
int dosReadTextParts(DosFile& file, DosPartWork work, int& parts);

// When a text is read in parts: from `minimumSize` bytes on (below, the
// threads cost more than they save), in `maxParts` parts (0: parts of at
// least `minimumSize` / 2 bytes, at most dosMaxTextParts, one part on a
// machine with one CPU); a cut looks this far for its LF.
struct DosTextPartTuning {
    std::int64_t minimumSize = std::int64_t{4} << 20;
    int maxParts = 0;
    std::int64_t cutSearch = 65536;
};
extern DosTextPartTuning dosTextPartTuning;   // the tests set it to cut small texts

// Byte files (archives): read through the buffer.
int dosOpenBytes(DosFile& file, std::string_view path);
int dosFileSize(DosFile& file, std::int64_t& size);
int dosSeek(DosFile& file, std::int64_t position);
int dosReadByte(DosFile& file, std::uint8_t& byte); // 100 at the end

// --- Writing a data file safely ----------------------------------------------

// What is at a path: 0 a regular file that can be opened for reading, 2 no
// entry at all (not even a dangling link), 3 no such directory, 5 an entry
// that is not a readable regular file (no read permission, a FIFO, a device,
// a directory, a dangling link).
int dosProbeFile(std::string_view path);

// Whether a run may write the data file at `path` through the symbolic
// links at its place (with `replacing`, replace it through a copy beside
// the file they lead to): 0 when it is no link, or when each link is the
// runner's own or its owner could write that file (and its directory)
// himself; 5 otherwise, and for a chain of links that may not be read; the
// DOS number of a read of the chain that failed.
int dosMayWriteThrough(std::string_view path, bool replacing);

// Whether this run may open the regular file at `path` for writing (by its
// permissions, and through links as dosMayWriteThrough allows): 0, 5 when it
// may not, or the DOS number of a stat that failed (never taken for "may
// not").
int dosMayWrite(std::string_view path);

// The writers' lock of one data file: an exclusive advisory lock on the file
// itself (links followed as dosMayWriteThrough allows), opened for writing,
// so that it works wherever the file can be written, whatever the directory
// allows, and so that only a process that may write the file can hold it.
// A run that waits for it says so on standard error after a second
// ("NAME: waiting for another run to finish with PATH"); a read lock in its
// way (which a process that may only read the file can take) is waited for
// five seconds at most, then the run gives up (5, said on standard error).
// A file replaced while the lock was awaited is locked anew, so the lock
// always covers the file the path names. 0, or 2 (no such file), 3 (no such
// directory), 5 (not a regular file, or it cannot be opened for writing).
struct DosLock {
    int handle = -1;
    std::uint64_t device = 0;    // identity of the locked file
    std::uint64_t inode = 0;
};
int dosLockExclusive(DosLock& lock, std::string_view dataFilePath);
// Whether the file whose state this is, is the file the lock holds (the same
// device and inode).
inline bool dosLockHolds(const DosLock& lock, const DosFileState& state) {
    return state.device == lock.device && state.inode == lock.inode;
}
void dosUnlock(DosLock& lock);
// Size of the locked file now.
std::int64_t dosLockedFileSize(const DosLock& lock);
// The state of the locked file now (size -1 when it cannot be known).
DosFileState dosLockedFileState(const DosLock& lock);

// Writes a record of whole lines (each with its end) to a file open for
// writing, in as few writes as the system takes, after what is buffered: when
// a write fails or stops short the file is cut back to the end of the last
// line written whole, so the file always ends with a whole line. When the run
// is ended by a signal meanwhile, the file is cut back to the last line that
// a completed write is known to have written whole. A cut that fails (after
// a signal, tried again) sets file.cutError; a Ctrl-Z is then put where the
// cut was to be, so that no reader sees the part of a line after it and the
// next append cuts it off.
int dosWriteRecord(DosFile& file, std::string_view record);

// Replacing a file by a new copy: the copy is written beside the file itself
// (links followed: a link stays a link), under the given temporary name, and
// renamed over it in one step.
struct DosReplacement {
    int dirHandle = -1;          // the directory of the file replaced
    std::string targetName;      // host names in that directory
    std::string tempName;
    std::uint64_t device = 0;    // identity of the copy
    std::uint64_t inode = 0;
    std::uint64_t targetDevice = 0;   // identity of the file replaced
    std::uint64_t targetInode = 0;
    bool placed = false;         // the copy has taken the file's place
};

// 0 when `target` may be replaced through a copy named `tempName`: a regular
// file whose owner's write bit is set, which the user may write, whose owner
// and group the copy can keep, and that is not the temporary file itself
// (the same name, or the same file under that name); else 5 (2, 3 when it
// is not there).
int dosCheckReplaceable(std::string_view target, std::string_view tempName);

// Checks as above, removes whatever entry holds the temporary name (never
// following it), and creates the copy there exclusively, with the target's
// owner, group, mode, ACL and extended attributes before its first byte.
// Until the commit, any end of the run removes the copy.
int dosBeginReplace(DosReplacement& rep, DosFile& copy, std::string_view target, std::string_view tempName);

// Writes out the copy, forces it to disk, closes it, renames it over the
// target and forces the directory to disk. On failure the copy is removed and
// the target left as it was, unless the copy was in place already
// (rep.placed: only the directory could not be synced, and a power cut may
// bring the old file back).
int dosCommitReplace(DosReplacement& rep, DosFile& copy);

// As dosCommitReplace, for a writer that goes on with the file under the same
// lock: the copy is locked before it takes the file's place, and `lock` then
// holds the new file (the old one's lock is let go), so that no other writer
// comes in between. Only the file the lock holds is replaced (5 when the
// replacement was begun on another). On failure `lock` still holds the file
// as it was, or, when the copy is in place all the same (rep.placed), the
// new one.
int dosCommitReplaceLocked(DosReplacement& rep, DosFile& copy, DosLock& lock);

// Gives up a replacement that was begun: the copy is closed and removed, the
// target left as it was.
void dosAbandonReplace(DosReplacement& rep, DosFile& copy);

// Where a data file's contents live once every link on its path is followed:
// the identity of that directory and the file's host name there (the name a
// new file would get when nothing is there). Writers' locks are taken in the
// order of these sites, which stay the same while files are replaced. 0, or
// 3 when the directory is not there.
struct DosFileSite {
    DosFileId directory;
    std::string name;
};
int dosFileSite(std::string_view dosPath, DosFileSite& site);

// Opens a host file for reading as a text, as dosOpenText opens a data file:
// a regular file only (a link followed when it belongs to the user or to the
// directory's owner), never waiting on a FIFO. 0; 2 when nothing is there; 5
// for what is no readable regular file (a FIFO, a device, a directory, a
// file without read permission, a link planted by another user); or another
// error number.
int dosOpenHostText(DosFile& file, std::string_view hostPath);
