// The option set: defaults, option characters, NOXEL- and command line, post-parse rules.
#include "session/options.h"

#include <string>

#include "platform/dos.h"
#include "session/diagnostics.h"
#include "text/dbcs.h"

OptionSet runOptions;
PathText filespec;
std::string typedHostName;

// Longest option word and NOXEL- value that are looked at. The file pattern
// is taken whole: cut, it would select other files.
static constexpr std::size_t maxWordBytes = 79;

// Page length when no option gives one.
static std::uint8_t defaultPauseLines = 23;

std::uint8_t pageLinesForRows(int rows) {
    if (rows <= 0) return 23;
    // The prompt line and one line of context stay on the screen.
    int lines = rows - 2;
    return static_cast<std::uint8_t>(lines < 1     ? 1
                                     : lines > 255 ? 255
                                                   : lines);
}

void fitPagesToWindow(int rows) { defaultPauseLines = pageLinesForRows(rows); }

void setDefaultOptions(OptionSet& options) {
    options = OptionSet{};
    options.optLongStyle = true;
    options.optUpperCase = true;
    assign(options.noRemarkMark, "*");
    options.archiveMark = '+';
    options.dirMark = '\\';
    options.pauseLines = defaultPauseLines;
    options.pauseFromWindow = true;
}

void applyOption(char optionChar, OptionOutcome& outcome, OptionSet& options) {
    outcome = optionAccepted;
    switch (static_cast<unsigned char>(optionChar)) {
    case '-':
    case '/':
        break;
    case '!':
        setDefaultOptions(options);
        break;
    case 'A': options.optAppend = true; break;
    case 'C': options.optCancelMan = true; break;
    case 'D': options.optDelete = true; break;
    case 'E': options.optErase = true; break;
    case 'F': options.optFoundOnly = true; break;
    case 'H':
    case '?':
        outcome = optionHelp;
        break;
    case 'I':
        options.optInput = true;
        options.optAppend = true;
        break;
    case 'J': options.optTagJump = true; break;
    case 'L':
    case 'S':
        options.optLongStyle = false;
        break;
    case 'N':
        options.optAnswerNo = true;
        options.optAnswerYes = false;
        break;
    case 'O': options.optCsv = true; break;
    case 'P': options.optPause = true; break;
    case 'Q':
        options.optQuest = true;
        options.optLongStyle = false;
        break;
    case 'R': options.optReplace = true; break;
    case 'T':
        assign(options.noRemarkMark, "");
        options.archiveMark = ' ';
        options.dirMark = ' ';
        options.optLongStyle = false;
        options.optFoundOnly = true;
        options.optVolume = false;
        break;
    case 'V': options.optVolume = true; break;
    case 'W': options.optUpperCase = false; break;
    case 'X': options.optExtract = true; break;
    case 'Y':
        options.optAnswerYes = true;
        options.optAnswerNo = false;
        break;
    case '1':
    case '2':
    case '4':
    case '5':
        options.pauseLines = optionChar == '1'   ? 9
                             : optionChar == '2' ? 18
                             : optionChar == '4' ? 38
                                                 : 49;
        options.pauseFromWindow = false;
        break;
    case '.': options.optDotStyle = true; break;
    case '*': assign(options.noRemarkMark, ""); break;
    case '+': options.archiveMark = ' '; break;
    case '\\': options.dirMark = ' '; break;
    default:
        outcome = optionUnknown;
        break;
    }
}

// The error that ends the run for an outcome: none for an accepted character,
// the usage screen for help, the screen and "Unknown option" for the rest.
static std::int16_t errorOfOutcome(OptionOutcome outcome) {
    switch (outcome) {
    case optionAccepted: return 0;
    case optionHelp: return errHelp;
    case optionUnknown: return errUnknownOption;
    }
    return errUnknownOption;
}

// Every byte is an option character of its own, double-byte or not; help or
// an unknown character ends the run before the next byte.
void parseOptionString(std::string_view text) {
    text = text.substr(0, maxWordBytes);
    for (char c : text) {
        OptionOutcome outcome = optionAccepted;
        applyOption(toUpperAscii(c), outcome, runOptions);
        stopWithError(errorOfOutcome(outcome));
    }
}

// The file pattern, unless one was given already, and the host name it
// ends with as typed (empty when unknown).
static void takeFilespec(std::string_view pattern, std::string_view hostName) {
    if (!isEmpty(filespec)) endWithError(errWrongParameter);
    assign(filespec, pattern);
    convertCaseInPlace(filespec.bytes.data(), filespec.bytes.size(), true);
    typedHostName = hostName;
}

// Set by "--": every later word is the file pattern, whatever it begins with.
static bool optionsEnded = false;

// A word that begins with "--" is a long option, never a run of letters:
// "--" ends the options, --help shows the usage screen and --version the
// program's name and version (each ending the run with status 0), and any
// other is a wrong parameter; all before anything is read or written.
static void takeLongOption(std::string_view word) {
    if (word == "--") {
        optionsEnded = true;
    } else if (word == "--help") {
        printUsage();
        dosExit(0);
    } else if (word == "--version") {
        printVersion();
        dosExit(0);
    } else {
        endWithError(errWrongParameter);
    }
}

// A word of the command line: a long option, an option word, or the file
// pattern.
static void takeCommandWord(std::string_view word, std::string_view hostName) {
    if (optionsEnded) {
        takeFilespec(word, hostName);
    } else if (word.substr(0, 2) == "--") {
        takeLongOption(word);
    } else if (word[0] == '-' || word[0] == '/') {
        parseOptionString(word);
    } else {
        takeFilespec(word, hostName);
    }
}

// Each word the shell passed. A host path is the file pattern in its DOS
// form (one on no drive is a path not found). Otherwise, without the bytes up
// to 0x20 around it, an option word is split at runs of such bytes, as a DOS
// command line is; any other word, and every word after "--", is one file
// pattern, blanks and all, so that a host name with blanks can be named.
void parseCommandLine() {
    assign(filespec, "");
    typedHostName.clear();
    optionsEnded = false;
    auto isSeparator = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    for (const DosCommandWord& word : dosCommandWords()) {
        if (word.pathStatus == dosOk) {
            takeFilespec(word.dosPath, word.hostName);
            continue;
        }
        if (word.pathStatus != dosErrFileNotFound) endWithError(errPathNotFound);
        std::string_view rest(word.text);
        while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
        while (!rest.empty() && isSeparator(rest.back())) rest.remove_suffix(1);
        if (!rest.empty() && (optionsEnded || (rest[0] != '-' && rest[0] != '/'))) {
            takeCommandWord(rest, word.hostName);
            continue;
        }
        while (!rest.empty()) {
            std::size_t start = 0;
            while (start < rest.size() && isSeparator(rest[start])) ++start;
            std::size_t end = start;
            while (end < rest.size() && !isSeparator(rest[end])) ++end;
            // A pattern split from an option word has no host form of its own.
            if (end > start) takeCommandWord(rest.substr(start, end - start), {});
            rest = rest.substr(end);
        }
    }
    applyPostParseRules(runOptions);
}

void applyPostParseRules(OptionSet& options) {
    if (options.optFoundOnly) {
        options.optAppend = false;
        options.optReplace = false;
        options.optInput = false;
        options.optDelete = false;
    }
    if (options.optReplace) options.optDelete = false;
    if (!options.optDelete) options.optErase = false;
    if (options.optQuest || options.optReplace) options.optErase = false;
    if (options.optQuest) {
        options.optExtract = false;
        options.optVolume = false;
    }
    if (!options.optLongStyle) options.optCsv = false;
}

void readCompanionDefaults() {
    OptionSet defaults;
    setDefaultOptions(defaults);
    Text env = dosGetEnv("NOXEL-");
    Text upper = convertCase(view(env), true);
    OptionOutcome outcome;
    for (char c : view(upper)) applyOption(c, outcome, defaults);
    runOptions.optCancelMan = defaults.optCancelMan;
    runOptions.optTagJump = defaults.optTagJump;
}
