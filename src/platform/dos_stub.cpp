// Placeholder for the platform operations not yet built on the host.
#include "platform/host.h"

// Gives fixed answers without touching the host or keeping state, so the order of calls does not
// matter: searches find nothing and file operations fail with DOS error numbers, while drive
// set-up and locking report success.
bool setUpDrives(const char*, const std::string&) { return true; }
Text dosExpandPath(std::string_view) { return bounded<255>("C:\\"); }
// The empty text with true stands for the root of an existing drive, whatever the number.
bool dosGetCurrentDir(std::uint8_t, Text& dir) { dir = {}; return true; }
std::int64_t dosDiskFree(std::uint8_t) { return -1; }
DosCountryInfo dosCountryInfo() { return {}; }
// The result is left untouched, so only the status may be used.
int dosFindFirst(std::string_view, std::uint8_t, DosSearchResult&) { return dosNoFile; }
int dosFindNext(DosSearchResult&) { return dosNoMoreFiles; }
int dosDeleteFile(std::string_view) { return dosErrAccessDenied; }
int dosRenameFile(std::string_view, std::string_view) { return dosErrAccessDenied; }
int dosReplaceFile(std::string_view, std::string_view) { return dosErrAccessDenied; }
int dosOpenText(DosFile&, std::string_view) { return dosErrFileNotFound; }
int dosCreateText(DosFile&, std::string_view) { return dosErrAccessDenied; }
int dosAppendText(DosFile&, std::string_view) { return dosErrAccessDenied; }
// False ends a read loop at its first pass; the string keeps its old contents.
bool dosReadTextLine(DosFile&, std::string&) { return false; }
int dosWriteText(DosFile&, std::string_view) { return dosErrFileNotOpen; }
int dosWriteLineEnd(DosFile&) { return dosErrFileNotOpen; }
int dosFlushFile(DosFile&) { return dosErrFileNotOpen; }
int dosCloseFile(DosFile&) { return dosErrFileNotOpen; }
int dosOpenBytes(DosFile&, std::string_view) { return dosErrFileNotFound; }
// Zeroed even though the call fails, so the caller's variable is never left unset.
int dosFileSize(DosFile&, std::int64_t& size) { size = 0; return dosErrFileNotOpen; }
int dosSeek(DosFile&, std::int64_t) { return dosErrFileNotOpen; }
int dosReadByte(DosFile&, std::uint8_t&) { return dosErrReadPastEnd; }
int dosLockExclusive(DosLock&, std::string_view) { return 0; }
void dosUnlock(DosLock&) {}
