// Ending a run in error: the message table, the usage screen, the exit status.
#include "driver/diagnostics.h"

#include "driver/prompts.h"
#include "platform/dos.h"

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

void printUsage() {
    std::uint8_t usageLineCount = 0;
    for (const char* line : usageLines) printUsageLine(line, usageLineCount);
}

// The message of a code, nullptr for a code without one.
static const char* errorMessage(std::int16_t code) {
    switch (code) {
    case 2: return "Unknown option";
    case 3: return "Path not found";
    case 4: return "Canceled";
    case 5: return "Wrong parameter";
    case 6: return "File creation error";
    case 7: return "Dos error";
    case 8: return "Internal error--sorry!";
    case 10: return "Please check the file";
    case 11: return "No file(s) found";
    case 12: return "Not enough memory";
    case 100: return "Disk read error";
    case 101: return "Disk write error";
    default: return nullptr;
    }
}

// Code 2 shows the screen before its message, code 5 after it; code 1 is the
// screen alone.
void stopWithError(std::int16_t code) {
    if (code <= 0) return;
    const char* message = errorMessage(code);
    if (code == 1 || code == 2) printUsage();
    if (message != nullptr) dosWriteLine(message);
    if (code == 5) printUsage();
    dosExit(code);
}
