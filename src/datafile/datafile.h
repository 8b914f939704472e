// The remark data file: its opening or creation, and the passes over it.
#pragma once

#include <string_view>

#include "platform/dos.h"

// True when the data file exists or was just created with its header line.
// A creation that was asked for and failed is said on standard error (the
// path and why) and sets dataFileNotCreated.
bool openOrCreateDataFile();

// Set when the user asked for the data file to be created and it could not
// be: the run ends with "File creation error" after the listing.
extern bool dataFileNotCreated;

// Creates a data file at `path` with its header line, whole and on disk (see
// dosCreateWholeFileErrno): 0, or the host error number of the failure. Only a
// new entry is ever created: a data file that another run has created in the
// meantime is kept as it is (and is 0). The new file's permission bits are
// `mode` less the umask.
int createDataFileAt(std::string_view path, unsigned mode = 0666);

// Ends the pass (at `where`) when the file just opened by the data file's
// path is not the file that the writers' lock holds, as when a link was
// turned to another file meanwhile: a pass writes only the file it locked.
void stopUnlessLockedFile(DosFile& file, const DosLock& lock, std::string_view where);

// What the start of a data file says of its encoding: a byte-order mark, and
// whether its text is UTF-8 (as a text with kana or kanji in UTF-8 is, and a
// Shift_JIS text never is).
struct ForeignText {
    enum Mark {
        noMark,
        utf8Mark,
        utf16Mark
    };
    Mark mark = noMark;
    bool utf8 = false;
};
ForeignText foreignTextOf(std::string_view start);

// Says on standard error when the data file at `path` (judged by its first
// 64 KiB) begins with a byte-order mark or is UTF-8 text. It is read as
// Shift_JIS all the same; nothing is converted.
void reportForeignText(std::string_view path);

// Reads the remarks into the remark buffers; in quest mode makes the entries.
// Remarks read early (below) are kept when the data file is as it was then.
void loadRemarks();

// The load of a large data file beside the scan's search (ScanBeside), for
// a run that loads remarks (earlyLoadWanted): openDataFileEarly opens the
// data file when it is large enough to gain (false otherwise);
// loadRemarksWhileStated gives the entries their remark buffers and reads
// the remarks while the search reads the entries' facts. Neither says
// anything or ends the run: what they cannot do is left to loadRemarks, and
// a read that failed early is reported there.
bool earlyLoadWanted();
bool openDataFileEarly();
void loadRemarksWhileStated();

// The load of normal mode from a data file opened for reading, nothing read
// yet, into the remark buffers of the entries in the table (which the caller
// has made, each buffer empty); optExtract as the run has it. Leaves the file
// open. 0, or the error number of a failed read, after which the entries keep
// the remarks of the lines before it; memory that cannot be had ends the run
// with "Not enough memory".
int loadRemarksFrom(DosFile& file);

// Deletes or replaces the remarks of the listed entries (optionally erasing
// the files first), replacing the data file as a whole.
void rewriteDataFile();

// Appends a line for every entry that the data file does not know.
void appendNewEntries();

// Steps of rewriteDataFile: erases the listed files (never the data file or
// the temporary file), and tests the last write to the temporary file,
// ending the run with its error number on failure.
void eraseListedFiles();
void checkTempWrite();

// The data file as loadRemarks found it when it opened it for reading in
// normal mode (size -1: not loaded), so that appendNewEntries can tell that
// the loaded remarks still describe the file, and the offset of the Ctrl-Z
// at which its text ended (-1: none). Written by loadRemarks only.
extern DosFileState loadedDataFile;
extern std::int64_t loadedDataFileMark;
