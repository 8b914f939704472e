// Start and end of the run: the locale and converters, the console, the drive
// map and the command line are settled by dosInit; dosExit and dosRuntimeError
// are the only ways out besides a break.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host.h"

static std::string commandLine;
static std::vector<std::string> commandWords;

// Set by dosInitHost: a current directory on no drive is no reason to stop.
static bool offDriveAllowed = false;

// The host's current directory, "" when it cannot be had.
static std::string hostWorkingDirectory() {
    std::string buf(4096, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

void dosInit(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    hostUtf8Locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    tzset();
    std::string probe;
    utf8ToCp932("", probe);   // opens the converters now, once
    cp932ToUtf8("", probe);
    setUpConsole();
    // A file growing past the process's size limit is a write error (101),
    // as a full disk is, not the end of the run by a signal.
    signal(SIGXFSZ, SIG_IGN);

    // '_' rather than '?', which would make a file pattern match more than
    // was typed; '_' is what such a character is in a host name's alias.
    commandWords.clear();
    commandLine.clear();
    for (int i = 1; i < argc; ++i) {
        commandWords.push_back(hostTextToDos(argv[i], '_'));
        if (i > 1) commandLine += ' ';
        commandLine += commandWords.back();
    }

    std::string cwd = hostWorkingDirectory();
    bool placed = setUpDrives(std::getenv("NOXEL_DRIVES"), cwd);
    // Host bytes as they are, but no control byte of an entry or a directory
    // name reaches a terminal.
    for (const std::string& problem : hostDriveMapProblems) {
        bool terminal = isatty(2) == 1;
        writeAll(2, consoleBytes(problem, terminal, false, nullptr) + std::string(consoleLineEnd(terminal)));
    }
    if (!placed && !offDriveAllowed) {
        bool terminal = isatty(1) == 1;
        std::string message = "NOXEL: the current directory " + cwd +
                              " lies on no drive; map one with NOXEL_DRIVES=L=HOSTDIR";
        writeAll(1, consoleBytes(message, terminal, false, nullptr) + std::string(consoleLineEnd(terminal)));
        std::exit(3);
    }
}

void dosInitHost(int argc, char** argv) {
    offDriveAllowed = true;
    dosInit(argc, argv);
}

std::string dosCommandLine() { return commandLine; }

std::vector<std::string> dosCommandWords() { return commandWords; }

void dosRestoreCriticalErrorHandler() {}

void dosExit(int status) {
    dosFlush();
    restoreConsole();
    removeUnfinishedFiles();
    std::exit(status & 0xFF);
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
