// Placeholder platform until the POSIX services are built: console and
// environment only.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"

static std::string commandLine;
void dosInit(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) { if (i > 1) commandLine += ' '; commandLine += argv[i]; }
}
std::string dosCommandLine() { return commandLine; }
void dosRestoreCriticalErrorHandler() {}
void dosExit(int status) { std::fflush(stdout); std::exit(status & 0xFF); }
void dosRuntimeError(int errorNumber, std::string_view where) {
    std::printf("Runtime error %03d at %.*s.\r\n", errorNumber, int(where.size()), where.data());
    dosExit(errorNumber);
}
void* dosAllocate(std::size_t bytes) { return std::malloc(bytes); }
void dosSetAllocationLimit(long) {}
void dosWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void dosWriteLine(std::string_view text) { dosWrite(text); dosWrite("\r\n"); }
void dosFlush() { std::fflush(stdout); }
int dosReadKey() { return std::getchar(); }
void dosReadConsoleLine(Text& line) { line = {}; }
Text dosGetEnv(std::string_view name) { const char* v = std::getenv(std::string(name).c_str()); return bounded<255>(v ? v : ""); }
Text dosExpandPath(std::string_view) { return bounded<255>("C:\\"); }
bool dosGetCurrentDir(std::uint8_t, Text& dir) { dir = {}; return true; }
std::int64_t dosDiskFree(std::uint8_t) { return -1; }
DosCountryInfo dosCountryInfo() { return {}; }
int dosFindFirst(std::string_view, std::uint8_t, DosSearchResult&) { return dosNoFile; }
int dosFindNext(DosSearchResult&) { return dosNoMoreFiles; }
int dosDeleteFile(std::string_view) { return dosErrAccessDenied; }
int dosRenameFile(std::string_view, std::string_view) { return dosErrAccessDenied; }
int dosReplaceFile(std::string_view, std::string_view) { return dosErrAccessDenied; }
int dosOpenText(DosFile&, std::string_view) { return dosErrFileNotFound; }
int dosCreateText(DosFile&, std::string_view) { return dosErrAccessDenied; }
int dosAppendText(DosFile&, std::string_view) { return dosErrAccessDenied; }
bool dosReadTextLine(DosFile&, std::string&) { return false; }
int dosWriteText(DosFile&, std::string_view) { return dosErrFileNotOpen; }
int dosWriteLineEnd(DosFile&) { return dosErrFileNotOpen; }
int dosFlushFile(DosFile&) { return dosErrFileNotOpen; }
int dosCloseFile(DosFile&) { return dosErrFileNotOpen; }
int dosOpenBytes(DosFile&, std::string_view) { return dosErrFileNotFound; }
int dosFileSize(DosFile&, std::int64_t& size) { size = 0; return dosErrFileNotOpen; }
int dosSeek(DosFile&, std::int64_t) { return dosErrFileNotOpen; }
int dosReadByte(DosFile&, std::uint8_t&) { return dosErrReadPastEnd; }
int dosLockExclusive(DosLock&, std::string_view) { return 0; }
void dosUnlock(DosLock&) {}
