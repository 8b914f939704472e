// The start of the run: dosInit settles the locale, the console, the drive
// map and the command line, and stops a run whose current directory lies on
// no drive.
#include <langinfo.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/dos.h"
#include "platform/host_console.h"
#include "platform/host_country.h"
#include "platform/host_drives.h"
#include "platform/host_run.h"
#include "platform/host_text.h"
#include "platform/hostops.h"

// Set by dosInitHost: a current directory on no drive is no reason to stop.
static bool offDriveAllowed = false;

// The host's current directory, "" when it cannot be had.
static std::string hostWorkingDirectory() {
    char usual[PATH_MAX];   // on the stack: most are short, and a long one is tried again below
    if (getcwd(usual, sizeof usual) != nullptr) return usual;
    std::string buf(2 * sizeof usual, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// The name of the locale that gives the character set: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty.
static std::string_view ctypeLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

// Whether a locale's name gives UTF-8 as its codeset (the part after the
// '.', up to an '@': "UTF-8" or "utf8" in any case).
bool hostNameGivesUtf8(std::string_view localeName) {
    std::size_t dot = localeName.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = localeName.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string plain;
    for (char c : codeset) {
        if (c != '-') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return plain == "utf8";
}

// Sets the locale; the character set is the loaded locale's, or, for one
// named but not installed, the one its name gives.
static void setUpLocale() {
    if (std::setlocale(LC_ALL, "") == nullptr && std::setlocale(LC_CTYPE, "") == nullptr) {
        hostUtf8Locale = hostNameGivesUtf8(ctypeLocaleName());
        return;
    }
    hostUtf8Locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Notes a NOXEL_COUNTRY that is set but not two numbers D,T, which is
// ignored (the locale's date order and clock are used).
static void noteCountryProblem(std::vector<std::string>& problems) {
    const char* forced = std::getenv("NOXEL_COUNTRY");
    std::uint8_t dateCode = 0, timeFormat = 0;
    if (forced == nullptr || hostParseCountryOverride(forced, dateCode, timeFormat)) return;
    problems.push_back(hostProgramName + ": NOXEL_COUNTRY \"" + forced +
                       "\" ignored; it takes D,T, two numbers from 0 to 255 (the locale's date order and clock "
                       "are used)");
}

void dosInit(int argc, char** argv) {
    hostNoteMainThread();
    setUpLocale();
    tzset();
    hostSetUpConsole();
    // A file growing past the process's size limit is a write error (101),
    // as a full disk is, not the end of the run by a signal.
    signal(SIGXFSZ, SIG_IGN);

    // '_' rather than '?', which would make a file pattern match more than
    // was typed; '_' is what such a character is in a host name's alias.
    hostKeepCommandWords(argc, argv);

    std::string cwd = hostWorkingDirectory();
    bool placed = hostSetUpDrives(std::getenv("NOXEL_DRIVES"), cwd);
    // Host bytes as they are, but no control byte of an entry or a directory
    // name reaches a terminal.
    std::vector<std::string> problems = hostDriveMapProblems;
    noteCountryProblem(problems);
    for (const std::string& problem : problems) {
        bool terminal = isatty(2) == 1;
        hostWriteAll(2, hostConsoleBytes(problem, terminal, false, nullptr) + std::string(hostConsoleLineEnd(terminal)));
    }
    if (!placed && !offDriveAllowed) {
        bool terminal = isatty(1) == 1;
        std::string message = hostProgramName + ": the current directory " + cwd +
                              " lies on no drive; map one with NOXEL_DRIVES=L=HOSTDIR";
        hostWriteAll(1, hostConsoleBytes(message, terminal, false, nullptr) + std::string(hostConsoleLineEnd(terminal)));
        dosExit(3);
    }
}

void dosInitHost(int argc, char** argv) {
    offDriveAllowed = true;
    dosInit(argc, argv);
}

void dosRestoreCriticalErrorHandler() {}
