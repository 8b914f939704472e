// The state of one noxel-find run and what its two modes (matches, orphans) share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "companion/remark_match.h"
#include "platform/dos.h"
#include "platform/hostops.h"

// One directory searched, as it was read.
struct SearchedDir {
    std::string prefix;         // how its entries' paths are shown: "" (the default directory) or ending in '/'
    std::string dosPath;        // its DOS path, ending in '\'
    DosHostDirectory listing;
};

// The data file that serves a batch of directories: the central one (MAN),
// or a directory's own.
struct ServingFile {
    bool central = false;
    bool linked = false;        // an own data file that is a symbolic link: it may serve other directories
    std::string hostPath;       // an own data file: the path it is read by
    std::string dosPath;        // the path it is locked and rewritten by
    std::string shown;          // as messages show it
    std::string namesPrefix;    // what an orphan line's name is shown after: the directory, or the central file's
};

struct FindRun {
    bool recursive = false;         // -r
    bool pathsOnly = false;         // -l
    bool nulEnds = false;           // -0
    bool orphans = false;           // --orphans
    bool deleteOrphans = false;     // --delete
    bool allServed = false;         // --all-served: the directories searched are all that each data file serves
    RemarkPattern pattern;
    bool terminal = false;          // standard output is a terminal: paths quoted where they need it
    bool utf8 = false;              // the locale's texts are UTF-8
    bool found = false;             // something was printed
    bool failed = false;            // an error was reported
    bool walkIncomplete = false;    // a directory searched could not be read
    std::string out;                // output not written yet
    DosFileId manDirectory;         // the directory of the central data file, when there is one
};

extern FindRun findRun;

// One line on standard error, "noxel-find: " first; the run will end with 2.
void findComplain(const std::string& text);

// A host path in a message: always quoted.
std::string findQuoted(std::string_view path);

// The directory of a prefix as messages show it ("." for the default one).
std::string shownDirectory(const std::string& prefix);

// Adds one found line to the output: `path` (quoted on a terminal), then with
// `remark` (a Shift_JIS text) a TAB or, with -0, a NUL and the remark as
// standard output shows it; without it, -l, the path alone. Each line ends in
// LF, or with -0 and no remark in NUL.
void printFound(std::string_view path, const std::string* remark);

// Opens the data file that serves a batch; false when it is not there
// (nothing said) or cannot be read (reported).
bool openServingFile(const ServingFile& serving, DosFile& file);

// Whether a data file may serve directories besides those searched: the
// central one, or an own one that is a symbolic link.
inline bool servesUnknown(const ServingFile& serving) { return serving.central || serving.linked; }

// Why the lines of a data file that serves unknown directories cannot all be
// told lost: "the central data file 'X' serves every directory ...".
std::string whyServesUnknown(const ServingFile& serving);

// Whether --delete may rewrite a data file (see findOrphans); else said.
bool mayDropFrom(const ServingFile& serving);

// --orphans for the directories a data file serves: its lines that name no
// entry in any of them, printed, and with --delete dropped. A data file that
// may serve other directories is rewritten only with --all-served, after
// every directory searched was read; listed without it, it is said on
// standard error what its lost lines are.
void findOrphans(const ServingFile& serving, std::vector<SearchedDir>& dirs);
