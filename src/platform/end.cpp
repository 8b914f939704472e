// The end of the run: dosExit and dosRuntimeError are the only ways out
// besides a break and dosEndAtOnce; each leaves no unfinished file behind.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/host_console.h"
#include "platform/host_run.h"

void hostRemoveUnfinishedFiles() {
    hostCutUnfinishedRecord();
    hostRemoveUnfinishedCopy();
    hostRemoveUnfinishedTransfer();
}

// The thread that started the run; an end of the run on any other (a
// request for memory that a helper could not have met) ends the process at
// once after the clean-up, running no destructor under a thread still at work.
static pthread_t mainThread = pthread_self();

void hostNoteMainThread() { mainThread = pthread_self(); }

void (*dosExitHandler)(int status) = nullptr;

void dosExit(int status) {
    hostFlushAll();
    hostRestoreConsole();
    hostRemoveUnfinishedFiles();
    if (dosExitHandler != nullptr) dosExitHandler(status & 0xFF);
    if (!pthread_equal(pthread_self(), mainThread)) std::_Exit(status & 0xFF);
    std::exit(status & 0xFF);
}

void dosEndAtOnce(std::string_view line, int status) {
    hostWriteAll(1, line);
    hostWriteAll(1, hostConsoleLineEnd(isatty(1) == 1));
    hostRestoreConsole();
    hostRemoveUnfinishedFiles();
    std::_Exit(status & 0xFF);
}

void dosRuntimeError(int errorNumber, std::string_view where) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", errorNumber);
    std::string line = "Runtime error ";
    line += number;
    line += " at ";
    line += where;
    line += '.';
    dosWriteLine(line);
    dosExit(errorNumber);
}
