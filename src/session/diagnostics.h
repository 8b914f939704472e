// The one way a run ends in error: the message of the code (with the usage
// screen for some codes) on standard output, then the code as exit status; and
// the locations that runtime errors name.
#pragma once

#include <cstdint>
#include <string_view>

// The numbers of the message table: each is the exit status of its run too.
// The data-file passes also hand I/O error numbers through unchanged; 3, 100
// and 101 are those of path not found, read failure and write failure.
enum ErrorCode : std::int16_t {
    errHelp = 1,              // the usage screen alone
    errUnknownOption = 2,     // "Unknown option" after the usage screen
    errPathNotFound = 3,      // "Path not found"
    errCanceled = 4,          // "Canceled"
    errWrongParameter = 5,    // "Wrong parameter" before the usage screen
    errFileCreation = 6,      // "File creation error"
    errDos = 7,               // "Dos error"
    errInternal = 8,          // "Internal error--sorry!"
    errCheckFile = 10,        // "Please check the file"
    errNoFiles = 11,          // "No file(s) found"
    errNoMemory = 12,         // "Not enough memory"
    errDiskRead = 100,        // "Disk read error"
    errDiskWrite = 101,       // "Disk write error"
};

// The locations that "Runtime error NNN at <location>." names. The texts are
// part of the program's output: they stay as they are when a routine is
// renamed.
constexpr std::string_view whereLoad = "loadRemarks";
constexpr std::string_view whereRewrite = "rewriteDataFile";
constexpr std::string_view whereErase = "eraseListedFiles";
constexpr std::string_view whereAppend = "appendNewEntries";
constexpr std::string_view whereArcMembers = "listArcMembers";
constexpr std::string_view whereLzhMembers = "listLzhMembers";
constexpr std::string_view whereScan = "scanDirectory";

// Returns at once for a code of 0 or below; ends the run as endWithError does
// otherwise. For a code that may be 0 (an outcome that may be no error).
void stopWithError(std::int16_t code);

// Ends the run with a code above 0: the code's message (and the usage screen
// for help, an unknown option and a wrong parameter), then the code as the
// exit status. Every site that always ends the run calls this one.
[[noreturn]] void endWithError(std::int16_t code);

// The message of a code, nullptr for a code without one.
const char* errorMessage(std::int16_t code);

// The 20-line usage screen, paged by optPause and pauseLines.
void printUsage();

// The program's name and version on one line (--version).
void printVersion();
