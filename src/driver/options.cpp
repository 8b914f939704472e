// The option set: its defaults, the option characters, and the parsing of
// NOXEL- and the command line, with the rules that settle conflicting options.
#include "driver/options.h"

#include <string>

#include "driver/diagnostics.h"
#include "platform/dos.h"
#include "scan/filespec.h"
#include "text/dbcs.h"

OptionSet runOptions;

// Longest option word and NOXEL- value that are looked at. The file pattern
// is taken whole: cut, it would select other files.
static constexpr std::size_t maxWordBytes = 79;

void setDefaultOptions(OptionSet& options) {
    options = OptionSet{};
    options.optLongStyle = true;
    options.optUpperCase = true;
    assign(options.noRemarkMark, "*");
    options.archiveMark = '+';
    options.dirMark = '\\';
    options.pauseLines = 23;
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
    case '1': options.pauseLines = 9; break;
    case '2': options.pauseLines = 18; break;
    case '4': options.pauseLines = 38; break;
    case '5': options.pauseLines = 49; break;
    case '.': options.optDotStyle = true; break;
    case '*': assign(options.noRemarkMark, ""); break;
    case '+': options.archiveMark = ' '; break;
    case '\\': options.dirMark = ' '; break;
    default:
        outcome = optionUnknown;
        break;
    }
}

// Every byte is an option character of its own, double-byte or not; help or
// an unknown character ends the run before the next byte.
void parseOptionString(std::string_view text) {
    text = text.substr(0, maxWordBytes);
    for (char c : text) {
        OptionOutcome outcome = optionAccepted;
        applyOption(toUpperAscii(c), outcome, runOptions);
        stopWithError(static_cast<std::int16_t>(outcome));
    }
}

// A word of the command line: an option word, or the file pattern.
static void takeCommandWord(std::string_view word) {
    if (word[0] == '-' || word[0] == '/') {
        parseOptionString(word);
    } else if (!isEmpty(filespec)) {
        stopWithError(5);
    } else {
        assign(filespec, word);
        convertCaseInPlace(filespec.bytes.data(), filespec.bytes.size(), true);
    }
}

// Words are separated by runs of bytes up to 0x20; there is no quoting.
void parseCommandLine() {
    assign(filespec, "");
    std::string line = dosCommandLine();
    std::string_view rest(line);
    auto isSeparator = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!rest.empty()) {
        std::size_t start = 0;
        while (start < rest.size() && isSeparator(rest[start])) ++start;
        std::size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        if (end > start) takeCommandWord(rest.substr(start, end - start));
        rest = rest.substr(end);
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
