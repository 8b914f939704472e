// Ending a run in error: the message table, the usage screen, the exit status.
#include "session/diagnostics.h"

#include "platform/dos.h"
#include "session/prompts.h"

// The version comes from the build, which has it from the project.
#ifndef NOXEL_VERSION
#error "NOXEL_VERSION must be defined by the build"
#endif

// The lines of the usage screen; the first is empty, the second the banner.
static const char* const usageLines[] = {
    "",
    "NOXEL version " NOXEL_VERSION "  2026-12-20  by the NOXEL developers",
    "Usage : NOXEL [-Options..] [Filespec] [-Options..]",
    "Options:",
    "  -H -? = (H)elp\t\t\t  -Q\t= (Q)uest from datafile",
    "  -A\t= (A)ppend new filenames\t  -R\t= (R)eplace rem",
    "  -C\t= (C)ancel \"MAN=\"\t\t  -S -L = (S)hort style = (L)ong rem",
    "  -D\t= (D)elete rem\t\t\t  -T\t= (T)ransfer style",
    "  -DE\t= (E)race rem & file\t\t\t -F -S -* -+ -\\ are on",
    "  -F\t= display when rem (F)ound\t  -V\t= with (V)olume name",
    "  -I\t= (I)nput new rem\t\t  -W\t= lo(W)er case",
    "  -J\t= Tag(J)ump data format\t\t  -X\t= e(X)tract .ARC .LZH",
    "  -N -Y = answer (N)o or (Y)es\t\t  -!\t= cancel previous options",
    "  -O\t= (O)utput by CSV format\t  -.\t= FILE.EXT style",
    "  -P\t= (P)ause\t\t\t  -*,+,\\= Not use * , + , \\",
    "  -1,2,4,5= Pause at 9, 18, 38, 49 lines (default=23)",
    "Optional Environments:",
    "  SET MAN   =X:\\DIRNAME (specify NOXEL.DAT location)",
    "  SET NOXEL =NAME.EXT   (change name of NOXEL.DAT)",
    "  SET NOXEL-=options... (your default options)",
};

void printVersion() {
    dosWriteLine("noxel (NOXEL) " NOXEL_VERSION);
}

void printUsage() {
    std::uint8_t usageLineCount = 0;
    for (const char* line : usageLines) printUsageLine(line, usageLineCount);
}

const char* errorMessage(std::int16_t code) {
    switch (code) {
    case errUnknownOption: return "Unknown option";
    case errPathNotFound: return "Path not found";
    case errCanceled: return "Canceled";
    case errWrongParameter: return "Wrong parameter";
    case errFileCreation: return "File creation error";
    case errDos: return "Dos error";
    case errInternal: return "Internal error--sorry!";
    case errCheckFile: return "Please check the file";
    case errNoFiles: return "No file(s) found";
    case errNoMemory: return "Not enough memory";
    case errDiskRead: return "Disk read error";
    case errDiskWrite: return "Disk write error";
    default: return nullptr;
    }
}

void stopWithError(std::int16_t code) {
    if (code > 0) endWithError(code);
}

// An unknown option shows the screen before its message, a wrong parameter
// after it; help is the screen alone. A code of 0 or below, which no site
// gives, ends the run as an internal error rather than as a success.
void endWithError(std::int16_t code) {
    if (code <= 0) code = errInternal;
    const char* message = errorMessage(code);
    if (code == errHelp || code == errUnknownOption) printUsage();
    if (message != nullptr) dosWriteLine(message);
    if (code == errWrongParameter) printUsage();
    dosExit(code);
}
