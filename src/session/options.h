// The run's switches, marks and page length, and the parsing that fills them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/bounded_string.h"
#include "text/path_text.h"

struct OptionSet {
    bool optDelete;
    bool optAppend;
    bool optPause;
    bool optErase;               // also rewriteDataFile: the answer before erasing all files
    bool optLongStyle;
    bool optInput;
    bool optQuest;
    bool optReplace;
    bool optCancelMan;           // also tryReadManDirectory, readCompanionDefaults, and the companions' option C
    bool optExtract;
    bool optCsv;
    bool optVolume;
    bool optDotStyle;
    bool allFilesMask;           // scratch flag, written by normalizeFilespec only: the mask is "*.*"
    bool optUpperCase;
    bool optFoundOnly;
    bool optTagJump;             // also readCompanionDefaults
    bool optAnswerNo;
    bool optAnswerYes;
    BoundedString<2> noRemarkMark;
    char archiveMark;
    char dirMark;
    std::uint8_t pauseLines;
    bool pauseFromWindow;        // the page length follows the window (no option 1, 2, 4 or 5)
};

enum OptionOutcome : int {
    optionAccepted = 0,
    optionHelp = 1,
    optionUnknown = 2,
};

// The run's option set. Written by setDefaultOptions, applyOption (through
// parseOptionString and parseCommandLine) and applyPostParseRules; after
// parsing only the fields whose comments name other writers change. Every
// other subsystem reads it.
extern OptionSet runOptions;

// Every field back to its default: long style and upper case on, the marks
// "*", "+" and backslash, pages of 23 lines (or as fitPagesToWindow says),
// everything else off.
void setDefaultOptions(OptionSet& options);

// The page length for a window of this many rows: the rows less the prompt
// line and one line of context (1 to 255); 23 for 0 (no window).
std::uint8_t pageLinesForRows(int rows);

// Makes that the default page length.
void fitPagesToWindow(int rows);

// Applies one (already upper-cased) option character.
void applyOption(char optionChar, OptionOutcome& outcome, OptionSet& options);

// Applies every byte of one option word (first 79 bytes) to runOptions;
// ends the run on help or an unknown character.
void parseOptionString(std::string_view text);

// Walks the command-line words: options into runOptions, the file pattern
// into filespec; then the post-parse rules.
void parseCommandLine();

// The six rules that settle conflicting options, in their order.
void applyPostParseRules(OptionSet& options);

// The file pattern, held whole: a cut pattern would select other files.
// Written by startRun and parseCommandLine, then by normalizeFilespec and
// makeQuestPattern (scan/filespec.h).
extern PathText filespec;

// The name the file pattern ends with in host bytes, as typed (its case and
// its UTF-8 kept): a pattern without wildcards that is exactly the host name
// of an entry selects that entry alone. Empty when the pattern has no host
// form of its own. Written by parseCommandLine only.
extern std::string typedHostName;

// The companions read NOXEL- for the options that decide which data files
// serve a place and how they are written, as noxel does: C (no central file)
// and J (NAME.EXT names in a new data file), into runOptions.
void readCompanionDefaults();
