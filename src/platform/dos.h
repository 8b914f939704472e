// The DOS services the program relies on, provided on a POSIX host. Every
// other part of the program reaches the host only through these operations.
//
// Drives: C: is the host root unless NOXEL_DRIVES maps letters to host
// directories ("L=HOSTDIR" or "L=HOSTDIR|LABEL", separated by ';').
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

// The command-line words after the program name, joined by one blank, in
// Shift_JIS (converted from UTF-8 when the locale's codeset is UTF-8).
std::string dosCommandLine();

// Nothing to put back on this host; kept so that the start-up reads as on DOS.
void dosRestoreCriticalErrorHandler();

// Flushes standard output, restores the console and ends with status & 0xFF.
[[noreturn]] void dosExit(int status);

// The unhandled-failure line "Runtime error NNN at <where>." then the exit.
[[noreturn]] void dosRuntimeError(int errorNumber, std::string_view where);

// --- Memory ------------------------------------------------------------------

// A block of the given size, or nullptr when the request cannot be met.
void* dosAllocate(std::size_t bytes);

// Test seam: after `count` more successful allocations every request fails;
// a negative count removes the limit.
void dosSetAllocationLimit(long count);

// --- Console -----------------------------------------------------------------

// Writes bytes to standard output (converted to UTF-8 on a UTF-8 locale; control
// bytes shown as '?' on a terminal).
void dosWrite(std::string_view text);

// Writes text and CR LF; flushes when standard output is a terminal.
void dosWriteLine(std::string_view text = {});

// Writes out everything buffered for standard output.
void dosFlush();

// One key from standard input: raw and without echo from a terminal, the next
// byte from a pipe or file. -1 at end of input. A break (0x03 or SIGINT) ends
// the run with status 255. Everything buffered for standard output is written
// out first (on a terminal after the mode is raw, so that no key typed at a
// prompt is echoed); the terminal stays raw until the next output, typed
// line or exit.
int dosReadKey();

// One line from standard input, its CR/LF removed, keeping its first 255
// bytes; end of input gives the empty line.
void dosReadConsoleLine(Text& line);

// --- Environment, drives, directories ----------------------------------------

// Value of an environment variable (exact match on the upper-cased name),
// empty when absent.
Text dosGetEnv(std::string_view name);

// Full DOS path (drive letter, colon, backslash, upper case) of a path; the
// empty path gives the current directory of the current drive.
Text dosExpandPath(std::string_view path);

// Current directory of drive number `drive` (1 is A, 0 the current drive)
// without drive letter and leading backslash (empty for the root); false for a
// missing drive.
bool dosGetCurrentDir(std::uint8_t drive, Text& dir);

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

// --- Directory search --------------------------------------------------------

struct DosSearchResult {
    BoundedString<12> name;      // NAME.EXT form, upper case
    std::uint8_t attr = 0;
    std::uint64_t size = 0;      // true size, never wrapped
    std::uint32_t time = 0;      // packed DOS date (high word) and time
};

// Status 0 with a result, else 2, 3 or 18. One search is active at a time.
int dosFindFirst(std::string_view pattern, std::uint8_t mask, DosSearchResult& result);
int dosFindNext(DosSearchResult& result);

// --- Files -------------------------------------------------------------------

// 0 or an error number: 2 no such file, 3 no such path, 5 a directory or a
// read-only file (the owner's write bit clear).
int dosDeleteFile(std::string_view path);
// 5 when the new name is taken.
int dosRenameFile(std::string_view from, std::string_view to);

// Puts `from` in place of `target` atomically: flushed to disk, then renamed
// over it, keeping the target's host name and permission bits. A missing
// target is created under its DOS name; a read-only target is refused (5).
int dosReplaceFile(std::string_view from, std::string_view target);

// An open file: text (read, create, append) or bytes (read). The record is
// the platform's; other parts only pass it to the operations below.
struct DosFile {
    int handle = -1;
    bool writing = false;
    int error = 0;               // first failure of a buffered write, sticky
    std::int64_t position = 0;   // byte files: position of the next byte; written files: bytes not yet sent to disk
    std::size_t bufferStart = 0; // next unread byte / bytes waiting to be written
    std::size_t bufferEnd = 0;
    std::int64_t bufferOffset = 0; // byte files: file position of buffer[0]
    bool atTextEnd = false;      // text files: physical end or Ctrl-Z seen
    bool endsAtBufferEnd = false; // text files: a Ctrl-Z follows the buffered bytes
    char buffer[65536];
};

// Text files. Each returns 0 or an error number (3 for a path or drive that is
// not there, 2 for a missing file, 5 for a directory or for writing a
// read-only file). A new file's host name is its DOS name (UTF-8 for
// double-byte characters); an existing entry is used under its host name.
int dosOpenText(DosFile& file, std::string_view path);
int dosCreateText(DosFile& file, std::string_view path);
int dosAppendText(DosFile& file, std::string_view path);
// Creates (or empties) a text file whose permission bits are no wider than
// those of the existing file `model` (the owner may always read and write),
// so that a copy of a private file is private from its first byte. Without
// the model it is dosCreateText.
int dosCreateTextLike(DosFile& file, std::string_view path, std::string_view model);

// Reads the next line (without its CR and the LF after it) whole; false at the
// end of the text (physical end or Ctrl-Z) or on a read failure, which sets
// file.error.
bool dosReadTextLine(DosFile& file, std::string& line);

int dosWriteText(DosFile& file, std::string_view text);
int dosWriteLineEnd(DosFile& file);

// Writes out the buffer and forces the data to disk.
int dosFlushFile(DosFile& file);

// Closes the file (writing out what is buffered).
int dosCloseFile(DosFile& file);

// Byte files (archives): read through the buffer.
int dosOpenBytes(DosFile& file, std::string_view path);
int dosFileSize(DosFile& file, std::int64_t& size);
int dosSeek(DosFile& file, std::int64_t position);
int dosReadByte(DosFile& file, std::uint8_t& byte); // 100 at the end

// --- Locking -----------------------------------------------------------------

// An exclusive advisory lock that serialises the writers of one data file; it
// survives the replacement of the data file (it is taken on its directory).
struct DosLock {
    int handle = -1;
};
int dosLockExclusive(DosLock& lock, std::string_view dataFilePath);
void dosUnlock(DosLock& lock);

// --- Host paths, moving and copying (the companions noxel-mv and noxel-cp) ----
// These take host paths (the user's own, relative to the host's current
// directory) and report host error numbers (errno values, 0 for success).

// dosInit for programs whose paths are host paths: a current directory on no
// drive does not end the run.
void dosInitHost(int argc, char** argv);

// The identity of a file or directory on the host.
struct DosIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
inline bool operator==(const DosIdentity& a, const DosIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}
inline bool operator<(const DosIdentity& a, const DosIdentity& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

// What a host path names: the link itself, or with followLinks what it
// points to.
struct DosHostEntry {
    bool exists = false;
    bool isDirectory = false;
    bool isRegular = false;
    bool isLink = false;
    DosIdentity id;
};
int dosHostStat(std::string_view hostPath, bool followLinks, DosHostEntry& entry);

// The identity of the directory that holds the entry a DOS path names; 3 when
// that directory is not there.
int dosDirectoryIdentity(std::string_view dosPath, DosIdentity& id);

// Where a host path lies on the drives: the DOS path of its directory and the
// DOS name of the entry there, worked out by the scan's own naming as the
// directory will be once the entry is in it and `departing` (a host path, or
// empty) has left it. `mapped` is false for a directory on no drive.
struct DosPlace {
    bool mapped = false;
    std::string dir;        // "C:\DIR\", always ending in a backslash
    std::string name;       // the entry's DOS name
    DosIdentity dirId;      // identity of the directory
};
int dosPlaceHostPath(std::string_view hostPath, std::string_view departing, DosPlace& place);

// The text of a host error number, as the host's own tools print it.
std::string dosHostErrorText(int hostError);

// A Shift_JIS text (a DOS path) as host text: UTF-8 on a UTF-8 locale.
std::string dosTextToHost(std::string_view text);

// Host bytes, unconverted, to standard error and to standard output.
void dosWriteHostError(std::string_view text);
void dosWriteHostOutput(std::string_view text);

// One line from standard input without its line end; false at its end.
bool dosReadHostLine(std::string& line);

// The names in a host directory (without "." and ".."), sorted.
int dosListHostDirectory(std::string_view hostPath, std::vector<std::string>& names);

// Whether host path `path` is directory `dir` or lies below it (by real
// paths; the last component of `path` need not exist).
bool dosHostPathInside(std::string_view path, std::string_view dir);

// Moves an entry (a link itself, not what it points to) to a new host path:
// a rename, or across file systems a copy of the whole entry under a
// temporary name beside the target, synced, renamed into place, and only then
// the source removed, so that the entry is never half at either place. With
// `replace` false an existing target is never replaced (EEXIST). `arrived`
// says whether the entry is now at the target, which it may be even when the
// source could not be removed afterwards (the error then is that removal's).
int dosMoveHostEntry(std::string_view from, std::string_view to, bool replace, bool& arrived);

// Copies a file (following links) or, with `recursive`, a directory's whole
// tree (links inside copied as links) to a host path, through a temporary name
// beside it, synced, then renamed into place: the target appears whole or not
// at all. A file replaced keeps its owner and permission bits; a new one has
// the source's, less the umask. `replace` as for dosMoveHostEntry. Special
// files are refused (EINVAL).
int dosCopyHostEntry(std::string_view from, std::string_view to, bool recursive, bool replace);
