// noxel-find: the command line, the walk through the directories, and the files whose remark matches.
//
// Each directory is read once, without a stat of its entries (the directory
// says which are files and directories); its entries get the DOS names the
// listing gives them. A directory with a data file of its own is searched at
// once: its names go into the entry table and the load of the listing gives
// them their remarks. Directories that the central data file serves are
// gathered, their names put in one table, and the file is read once for all
// of them. Only a found entry that the directory calls a link, or does not
// describe, is stat'ed, to see whether noxel would list it at all.
#include "companion/find.h"

#include <getopt.h>

#include <algorithm>

#include "companion/find_run.h"
#include "companion/messages.h"
#include "datafile/datafile.h"
#include "platform/hostops.h"
#include "scan/entries.h"
#include "session/datafile_paths.h"
#include "session/options.h"
#include "text/dbcs.h"
#include "text/names.h"

FindRun findRun;

void findComplain(const std::string& text) {
    dosWriteProgramNote(text);
    findRun.failed = true;
}

std::string findQuoted(std::string_view path) { return dosQuotedHostName(path); }

std::string shownDirectory(const std::string& prefix) {
    if (prefix.empty()) return ".";
    return prefix.size() > 1 && prefix.back() == '/' ? prefix.substr(0, prefix.size() - 1) : prefix;
}

// Writes out the output gathered so far; a failure ends the search.
static bool writeOutput() {
    if (findRun.out.empty()) return true;
    int rc = dosWriteHostOutputErrno(findRun.out);
    findRun.out.clear();
    if (rc == 0) return true;
    findComplain("write error: " + dosHostErrorText(rc));
    return false;
}

static bool outputFailed = false;

void printFound(std::string_view path, const std::string* remark) {
    std::string& out = findRun.out;
    if (findRun.terminal && !findRun.nulEnds) {
        out += dosShownHostName(path);
    } else {
        out += path;
    }
    if (remark == nullptr) {
        out += findRun.nulEnds ? '\0' : '\n';
    } else {
        out += findRun.nulEnds ? '\0' : '\t';
        out += dosTextForOutput(*remark);
        out += '\n';
    }
    findRun.found = true;
    if (out.size() >= 65536 && !writeOutput()) outputFailed = true;
}

static DosFile dataFile;   // the data file being read: one at a time

bool openServingFile(const ServingFile& serving, DosFile& file) {
    int rc = serving.central ? dosProbeFile(serving.dosPath) : dosOpenHostText(file, serving.hostPath);
    if (serving.central && rc == dosOk) rc = dosOpenText(file, serving.dosPath);
    if (rc == dosOk) return true;
    if (rc == dosErrFileNotFound) return false;
    // Never read: what is no regular file may never end, or act when opened.
    findComplain("data file " + findQuoted(serving.shown) +
                 (rc == dosErrAccessDenied ? std::string(" is no readable regular file") : ": " + dosErrorText(rc)) +
                 "; not searched");
    return false;
}

namespace {

// Buffers for the remarks of the entries in the table, reused directory after
// directory (the table's own remark pointers point into them).
std::vector<Remark> remarkBuffers;

// Whether an entry of a directory can show a remark in noxel's listing: not
// hidden (a name that begins with a dot), not the temporary file of the data
// file that serves the directory.
bool mayShowRemark(const DosDirEntry& e, int tempEntry, std::size_t index) {
    if (!e.hostName.empty() && e.hostName[0] == '.') return false;
    return static_cast<int>(index) != tempEntry;
}

// Whether noxel lists an entry: a file or a directory, links followed (a
// dangling link, a FIFO or a device is never listed). Only what the
// directory does not tell is stat'ed.
bool listedByNoxel(const SearchedDir& dir, const DosDirEntry& e) {
    DosEntryKind kind = e.kind;
    if (kind == dosKindLink || kind == dosKindUnknown) kind = dosHostEntryKind(dir.prefix + e.hostName, true);
    return kind == dosKindFile || kind == dosKindDirectory;
}

// Whether the temporary file of the data file that serves a directory lies
// in it: for an own data file always, for the central one in MAN's directory.
bool servedFromWithin(const ServingFile& serving, const SearchedDir& dir) {
    if (!serving.central) return true;
    return dosSameFile(dir.listing.id, findRun.manDirectory);
}

// The files of the directories one data file serves whose remark matches,
// printed directory by directory. The names of all of them go into one
// table, each name once, so that the data file is read once.
void searchBatch(const ServingFile& serving, const std::vector<SearchedDir>& dirs) {
    if (!openServingFile(serving, dataFile)) return;
    clearEntries();
    std::size_t entries = 0;
    for (const SearchedDir& dir : dirs) entries += dir.listing.entries.size();
    entryTable.reserve(entries + 1);
    remarkTable.reserve(entries + 1);
    // Entry numbers by directory and entry (0: shows no remark). A name that
    // several directories hold is an entry of each; every entry of a name
    // gets its remark (optExtract, set by runFind).
    std::vector<std::vector<int>> slots(dirs.size());
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        const SearchedDir& dir = dirs[d];
        int tempEntry = servedFromWithin(serving, dir) ? dosFindListedEntry(dir.listing, tempFileName) : -1;
        slots[d].assign(dir.listing.entries.size(), 0);
        for (std::size_t k = 0; k < dir.listing.entries.size(); ++k) {
            const DosDirEntry& e = dir.listing.entries[k];
            if (!mayShowRemark(e, tempEntry, k)) continue;
            addEntry().name = toPaddedName(e.dosName, false);   // a DOS name is upper case
            slots[d][k] = entryCount;
        }
    }
    if (remarkBuffers.size() < std::size_t(entryCount)) remarkBuffers.resize(std::size_t(entryCount));
    for (int i = 1; i <= entryCount; ++i) {
        remarkBuffers[std::size_t(i - 1)].length = 0;   // empty: no line names the entry yet
        remarkTable[std::size_t(i)] = &remarkBuffers[std::size_t(i - 1)];
    }
    int rc = loadRemarksFrom(dataFile);
    dosCloseFile(dataFile);
    if (rc != 0) {
        findComplain("data file " + findQuoted(serving.shown) + ": " + dosErrorText(rc) + "; not searched");
        return;
    }
    std::string remark, shown;
    for (std::size_t d = 0; d < dirs.size() && !outputFailed; ++d) {
        const SearchedDir& dir = dirs[d];
        for (std::size_t k = 0; k < dir.listing.entries.size(); ++k) {
            int slot = slots[d][k];
            if (slot == 0) continue;
            std::string_view text = view(*remarkTable[std::size_t(slot)]);
            if (text.empty()) continue;   // no line names the entry
            if (text.size() == 1 && text[0] == registeredSentinel) text = {};
            // As the user reads it: converted in a UTF-8 locale only.
            std::string_view seen = text;
            if (findRun.utf8) {
                shown = dosTextToHost(text);
                seen = shown;
            }
            if (!remarkMatches(findRun.pattern, seen)) continue;
            const DosDirEntry& e = dir.listing.entries[k];
            if (!listedByNoxel(dir, e)) continue;
            remark.assign(text);
            printFound(dir.prefix + e.hostName, findRun.pathsOnly ? nullptr : &remark);
        }
    }
}

// The directory's own data file, if it has one.
bool ownServingFile(const SearchedDir& dir, ServingFile& serving) {
    int entry = dosFindListedEntry(dir.listing, view(dataFileName));
    if (entry < 0) return false;
    serving = ServingFile{};
    serving.hostPath = dir.prefix + dir.listing.entries[std::size_t(entry)].hostName;
    serving.dosPath = dir.dosPath + std::string(view(dataFileName));
    serving.shown = serving.hostPath;
    serving.namesPrefix = dir.prefix;
    return true;
}

// The directories the central data file serves, gathered by the walk.
std::vector<SearchedDir> centralDirs;

// With --orphans, the directories whose own data file is a symbolic link,
// gathered by the file they share: its lost lines are those that name no
// file in any of them. (A file with other names is no such case: its
// rewrite is a new file under one name, the other names keep the old one.)
struct LinkedBatch {
    DosFileId file;
    ServingFile serving;
    std::vector<SearchedDir> dirs;
};
std::vector<LinkedBatch> linkedBatches;

// Whether a directory's own data file may serve other directories too (it is
// a symbolic link, which others may share); `file` is what it leads to then.
bool linkedDataFile(const ServingFile& serving, DosFileId& file) {
    DosHostStat st;
    if (dosHostStatErrno(serving.hostPath, true, st) != 0 || !st.isRegular) return false;
    file = st.id;
    return st.isLink;
}

// Searches one directory read (with its own data file at once; for the
// central one, or with --orphans a linked one, it is kept for later).
void searchDirectory(SearchedDir&& dir) {
    if (!runOptions.optCancelMan) {
        centralDirs.push_back(std::move(dir));
        return;
    }
    ServingFile serving;
    if (!ownServingFile(dir, serving)) return;
    DosFileId file;
    if (findRun.orphans && linkedDataFile(serving, file)) {
        auto batch = std::find_if(linkedBatches.begin(), linkedBatches.end(),
                                  [&](const LinkedBatch& b) { return b.file == file; });
        if (batch == linkedBatches.end()) {
            serving.linked = true;
            batch = linkedBatches.insert(linkedBatches.end(), LinkedBatch{file, serving, {}});
        }
        batch->dirs.push_back(std::move(dir));
        return;
    }
    std::vector<SearchedDir> one;
    one.push_back(std::move(dir));
    if (findRun.orphans) {
        findOrphans(serving, one);
    } else {
        searchBatch(serving, one);
    }
}

void searchChildren(const std::string& prefix, const std::string& dosPath,
                    const std::vector<std::pair<std::string, std::string>>& children, std::vector<DosFileId>& ancestors);

// Searches a directory read (`rc` the status of its reading), then with -r
// each of its subdirectories (never through a symbolic link); `ancestors`
// are the directories it lies in, so that a loop (a bind mount, a directory
// turned into a link meanwhile) is never walked twice.
void searchRead(SearchedDir&& dir, int rc, std::vector<DosFileId>& ancestors) {
    const std::string prefix = dir.prefix;
    const std::string dosPath = dir.dosPath;
    if (rc != 0) {
        findComplain("cannot read directory " + findQuoted(shownDirectory(prefix)) + ": " + dosHostErrorText(rc));
        findRun.walkIncomplete = true;
        return;
    }
    for (const DosFileId& above : ancestors) {
        if (!dosSameFile(above, dir.listing.id)) continue;
        dosWriteHostError("noxel-find: warning: " + findQuoted(shownDirectory(prefix)) +
                          ": recursive directory loop\n");
        return;
    }
    std::vector<std::pair<std::string, std::string>> children;   // host and DOS names
    if (findRun.recursive) {
        for (const DosDirEntry& e : dir.listing.entries) {
            DosEntryKind kind = e.kind == dosKindUnknown ? dosHostEntryKind(prefix + e.hostName, false) : e.kind;
            if (kind == dosKindDirectory) children.emplace_back(e.hostName, e.dosName);
        }
    }
    DosFileId id = dir.listing.id;
    searchDirectory(std::move(dir));
    ancestors.push_back(id);
    searchChildren(prefix, dosPath, children, ancestors);
    ancestors.pop_back();
}

// How many subdirectories with data files of their own may be held read
// ahead at once (the central data file's are all kept for it anyway).
constexpr std::size_t ownReadAhead = 16;

// Reads and searches the subdirectories of a directory in turn; where there
// are many, the helpers read them ahead meanwhile.
void searchChildren(const std::string& prefix, const std::string& dosPath,
                    const std::vector<std::pair<std::string, std::string>>& children, std::vector<DosFileId>& ancestors) {
    std::vector<std::string> paths;
    paths.reserve(children.size());
    for (const auto& child : children) paths.push_back(prefix + child.first + "/");
    bool ahead = dosStartReadAhead(paths, runOptions.optCancelMan ? ownReadAhead : 0);
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (outputFailed) {
            findRun.walkIncomplete = true;
            break;
        }
        SearchedDir child;
        child.prefix = paths[i];
        child.dosPath = dosPath + children[i].second + "\\";
        int rc = ahead ? dosTakeReadAheadErrno(i, child.listing) : dosReadHostDirectoryErrno(child.prefix, false, child.listing);
        searchRead(std::move(child), rc, ancestors);
    }
    if (ahead) dosEndReadAhead();
}

// Reads a directory named on the command line and searches it (and with -r
// what lies below it).
void searchTree(const std::string& prefix, const std::string& dosPath, bool followLink,
                std::vector<DosFileId>& ancestors) {
    if (outputFailed) {
        findRun.walkIncomplete = true;
        return;
    }
    SearchedDir dir;
    dir.prefix = prefix;
    dir.dosPath = dosPath;
    int rc = dosReadHostDirectoryErrno(prefix.empty() ? "." : prefix, followLink, dir.listing);
    searchRead(std::move(dir), rc, ancestors);
}

// Searches one directory named on the command line ("" for the default).
void searchOperand(const std::string& operand, bool given) {
    std::string prefix = !given                  ? ""
                         : operand.back() == '/' ? operand
                                                 : operand + "/";
    std::string dosPath;
    int rc = dosHostToDosPath(prefix.empty() ? "./" : prefix, dosPath);
    if (rc == dosErrPathNotFound && dosHostEntryKind(prefix.empty() ? "." : prefix, true) == dosKindDirectory) {
        findComplain(findQuoted(shownDirectory(prefix)) + " lies on no drive of NOXEL_DRIVES: no data file serves it");
        findRun.walkIncomplete = true;
        return;
    }
    if (!dosPath.empty() && dosPath.back() != '\\') dosPath += '\\';
    std::vector<DosFileId> ancestors;
    searchTree(prefix, dosPath, true, ancestors);
}

void usage() {
    dosWriteHostOutputErrno(
        "Usage: noxel-find [-r] [-l] [-0] [-E] [-i] [-C] PATTERN [DIR]...\n"
        "  or:  noxel-find --orphans [--delete] [--all-served] [-rl0C] [DIR]...\n"
        "List the files of each DIR (default .) whose NOXEL remark holds PATTERN, each as\n"
        "its path, a TAB and the remark; or the lines of the data files that name no file.\n"
        "  -r  search subdirectories too (no link to a directory is followed)\n"
        "  -l  print the paths only           -0  end each path with a NUL\n"
        "  -E  PATTERN is an extended regular expression (else a fixed string)\n"
        "  -i  ignore the case of ASCII and full-width Latin letters\n"
        "  -C  no central data file (cancels MAN)\n"
        "  --orphans  list the remark lines whose file is not there\n"
        "  --delete   with --orphans: drop those lines from their data files\n"
        "  --all-served  the DIRs searched are all that each data file serves (needed\n"
        "             to --delete from the central one, or from one that is a link)\n"
        "Exit status: 0 if something was found, 1 if nothing was, 2 after an error.\n");
}

int usageError(const std::string& text) {
    findComplain(text);
    dosWriteHostError("Try 'noxel-find --help' for more information.\n");
    return 2;
}

enum LongOnly : int {
    longOrphans = 1000,
    longDelete,
    longAllServed,
    longHelp,
};

// The central data file, when MAN names one: 0, or the status that ends the run.
int prepareCentralFile(ServingFile& central) {
    if (tryReadManDirectory() != dosOk) {
        findComplain("MAN=" + dosTextToHost(dosGetEnvWhole("MAN")) +
                     " lies on no drive of NOXEL_DRIVES: no central data file");
        return 2;
    }
    if (runOptions.optCancelMan) return 0;
    std::string dir = manBase();
    central.central = true;
    central.dosPath = dir + std::string(view(dataFileName));
    central.shown = dosTextToHost(central.dosPath);
    // Lost lines are shown under MAN's directory as it was given.
    std::string given = dosTextToHost(dosGetEnvWhole("MAN"));
    central.namesPrefix = given.empty() || given[0] != '/' ? dosTextToHost(dir)
                          : given.back() == '/'            ? given
                                                           : given + "/";
    DosFileId own;
    if (dosPathIdentity(dir, own, findRun.manDirectory) != 0 || !dosIsFile(findRun.manDirectory) ||
        dosProbeFile(central.dosPath) == dosErrPathNotFound) {
        findComplain("data file " + findQuoted(central.shown) + ": path not found");
        return 2;
    }
    return 0;
}

}  // namespace

int runFind(int argc, char** argv) {
    findRun = FindRun{};
    outputFailed = false;
    centralDirs.clear();
    linkedBatches.clear();
    findRun.terminal = dosOutputIsTerminal();
    findRun.utf8 = dosLocaleIsUtf8();
    setDefaultOptions(runOptions);
    readCompanionDefaults();
    // The load gives a line's remark to every entry of its name, as with
    // option X: several directories served by one data file share names.
    runOptions.optExtract = true;
    static const option longOptions[] = {
        {"recursive", no_argument, nullptr, 'r'},
        {"files-with-matches", no_argument, nullptr, 'l'},
        {"null", no_argument, nullptr, '0'},
        {"extended-regexp", no_argument, nullptr, 'E'},
        {"ignore-case", no_argument, nullptr, 'i'},
        {"orphans", no_argument, nullptr, longOrphans},
        {"delete", no_argument, nullptr, longDelete},
        {"all-served", no_argument, nullptr, longAllServed},
        {"help", no_argument, nullptr, longHelp},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    optind = 0;   // a fresh scan, whatever ran before
    for (int c; (c = getopt_long(argc, argv, "rl0EiC", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'r': findRun.recursive = true; break;
        case 'l': findRun.pathsOnly = true; break;
        case '0': findRun.nulEnds = true; break;
        case 'E': findRun.pattern.extended = true; break;
        case 'i': findRun.pattern.ignoreCase = true; break;
        case 'C': runOptions.optCancelMan = true; break;
        case longOrphans: findRun.orphans = true; break;
        case longDelete: findRun.deleteOrphans = true; break;
        case longAllServed: findRun.allServed = true; break;
        case longHelp:
            usage();
            return 0;
        default: {
            std::string word = argv[optind - 1];
            return usageError(optopt != 0 ? "invalid option -- " + findQuoted(std::string(1, char(optopt)))
                                          : "unrecognized option " + findQuoted(word));
        }
        }
    }
    std::vector<std::string> operands(argv + optind, argv + argc);
    if (findRun.deleteOrphans && !findRun.orphans) return usageError("--delete goes with --orphans");
    if (findRun.allServed && !findRun.orphans) return usageError("--all-served goes with --orphans");
    if (!findRun.orphans) {
        if (operands.empty()) return usageError("no PATTERN given");
        findRun.pattern.text = operands.front();
        operands.erase(operands.begin());
        findRun.pattern.utf8 = findRun.utf8;
        std::string problem;
        if (!preparePattern(findRun.pattern, problem)) return usageError(findQuoted(findRun.pattern.text) + ": " + problem);
    }
    readDataFileName();
    ServingFile central;
    if (int status = prepareCentralFile(central); status != 0) return status;
    // Refused before anything is read: the central data file serves more
    // than the directories searched unless the user says otherwise.
    if (findRun.deleteOrphans && central.central && !mayDropFrom(central)) return 2;

    if (operands.empty()) {
        searchOperand(".", false);
    } else {
        for (const std::string& dir : operands) searchOperand(dir, true);
    }
    if (!runOptions.optCancelMan && !centralDirs.empty()) {
        if (findRun.orphans) {
            findOrphans(central, centralDirs);
        } else {
            searchBatch(central, centralDirs);
        }
    }
    for (LinkedBatch& batch : linkedBatches) findOrphans(batch.serving, batch.dirs);
    releasePattern(findRun.pattern);
    if (!outputFailed) writeOutput();
    return findRun.failed  ? 2
           : findRun.found ? 0
                           : 1;
}
