// Start and end of the run: the locale, the console, the drive map and the
// command line are settled by dosInit; the CPUs the run may use are counted
// here; the command-line words that are host paths are told from option words
// here; dosExit and dosRuntimeError are the only ways out besides a break.
#include <langinfo.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/host.h"

void hostRemoveUnfinishedFiles() {
    hostCutUnfinishedRecord();
    hostRemoveUnfinishedCopy();
    hostRemoveUnfinishedTransfer();
}

// The thread that started the run; an end of the run on any other (a
// request for memory that a helper could not have met) ends the process at
// once after the clean-up, running no destructor under a thread still at work.
static pthread_t mainThread = pthread_self();

static std::vector<std::string> commandWords;
static std::vector<std::string> hostWords;   // the same words as the shell passed them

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

int hostUsableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

bool hostStartThread(pthread_t& thread, void* (*run)(void*), void* arg) {
    constexpr std::size_t stackBytes = 256 * 1024;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, stackBytes);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    bool started = pthread_create(&thread, &attr, run, arg) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    return started;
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
    mainThread = pthread_self();
    setUpLocale();
    tzset();
    hostSetUpConsole();
    // A file growing past the process's size limit is a write error (101),
    // as a full disk is, not the end of the run by a signal.
    signal(SIGXFSZ, SIG_IGN);

    // '_' rather than '?', which would make a file pattern match more than
    // was typed; '_' is what such a character is in a host name's alias.
    commandWords.clear();
    hostWords.clear();
    for (int i = 1; i < argc; ++i) {
        commandWords.push_back(hostTextToDos(argv[i], '_'));
        hostWords.emplace_back(argv[i]);
    }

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
        std::exit(3);
    }
}

void dosInitHost(int argc, char** argv) {
    offDriveAllowed = true;
    dosInit(argc, argv);
}

// Whether a host path has a component other than "." and "..", that is
// names more than the host root (given that it begins with '/').
static bool goesBelowRoot(std::string_view path) {
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != "." && part != "..") return true;
        i = j + 1;
    }
    return false;
}

// A word beginning with '/' is a host path when it names an existing entry,
// or when its part through the last '/' is an existing directory other than
// the root (so that /D/P and /ceda stay options unless they are there).
// The name a word ends with, in host bytes: after its last '/', '\' or ':'
// (a character of its own: in Shift_JIS a trail byte 0x5C is none), without
// the bytes up to 0x20 around the word, as a file pattern is taken.
static std::string lastTypedName(std::string_view word) {
    while (!word.empty() && static_cast<unsigned char>(word.front()) <= 0x20) word.remove_prefix(1);
    while (!word.empty() && static_cast<unsigned char>(word.back()) <= 0x20) word.remove_suffix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (!hostUtf8Locale && isLeadByte(static_cast<unsigned char>(word[i]))) {
            ++i;
        } else if (word[i] == '/' || word[i] == '\\' || word[i] == ':') {
            start = i + 1;
        }
    }
    return std::string(word.substr(std::min(start, word.size())));
}

std::vector<DosCommandWord> dosCommandWords() {
    std::vector<DosCommandWord> words;
    for (std::size_t i = 0; i < hostWords.size(); ++i) {
        const std::string& host = hostWords[i];
        DosCommandWord word;
        word.text = commandWords[i];
        word.hostName = lastTypedName(host);
        if (!host.empty() && host[0] == '/' && goesBelowRoot(host)) {
            struct stat st;
            std::string_view dir = std::string_view(host).substr(0, host.rfind('/') + 1);
            if (lstat(host.c_str(), &st) == 0 || goesBelowRoot(dir)) {
                std::string dosPath;
                int status = dosHostToDosPath(host, dosPath);
                if (status != dosErrFileNotFound) {
                    word.pathStatus = status;
                    word.dosPath = dosPath;
                    word.hostName = host.back() == '/' ? std::string() : hostSplitPath(host).last;
                }
            }
        }
        words.push_back(word);
    }
    return words;
}

void dosRestoreCriticalErrorHandler() {}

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
