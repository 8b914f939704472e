// Fuzz target for the companions: whole runs of noxel-mv and noxel-cp on
// command lines the input chooses (options in any order and form, "--",
// -t/-T, -n/-i/-f, -v, -r, --preserve, --remark-only, -C, operands of any
// bytes) in a small tree the target writes: two directories with their data
// files (or one central data file named by MAN as a DOS or a host path), a
// subdirectory with its own, links, an empty directory and files of any host
// names beside fixed ones, each file holding its own number and each given a
// remark of its own number. Paths reach the tree only: the run starts in it,
// "@" and a letter stand for a path of the tree, no word holds a "/" or ".."
// of its own. After every run: the status is 0 or 1; nothing outside the tree
// changed; no temporary file is left; no file's bytes are lost but where
// another entry took their place; every remark is still in the data file that
// served its file before, or in the one that serves a place its file is at
// now (after --remark-only: somewhere, but for the one of NEW that it
// replaced); a run that made no transfer (refused, -n, a "no" typed, --help)
// changed nothing; a run that returned left no file open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "companion/command.h"
#include "companion/companion.h"
#include "datafile/format.h"
#include "datafile/transfer.h"
#include "harness.h"
#include "platform/host_console.h"
#include "platform/host_listings.h"
#include "platform/host_text.h"
#include "session/datafile_paths.h"
#include "session/options.h"

namespace {

using harness::check;

// The paths of the tree that "@" and a letter stand for (relative to it, but
// for "@T": the tree's own absolute path and a slash; "@5" to "@8" stand
// for the files of the input's names).
struct Shorthand {
    char letter;
    const char* path;
};
// clang-format off
constexpr Shorthand shorthands[] = {
    {'a', "A"},          {'b', "B"},          {'s', "A/S"},       {'m', "M"},          {'e', "B/E"},
    {'1', "A/a.txt"},    {'2', "A/B2.DOC"},   {'3', "A/S/s.txt"}, {'4', "B/b.txt"},    {'l', "L"},          {'k', "A/la"},
    {'d', "B/dang"},     {'n', "A/NOXEL.DAT"}, {'o', "B/NOXEL.DAT"}, {'x', "B/new.txt"}, {'y', "A/S/NOXEL.DAT"},
    {'z', "M/NOXEL.DAT"}, {'/', "A/"},        {'.', "./"},
};
// clang-format on

// A word of the command line from the input's bytes: "@x" expanded; `ok`
// false when a byte of its own is a "/" or the word holds "..", so that no
// word (nor an option's argument in it) names anything outside the tree.
std::string expanded(std::string_view raw, const std::string& tree, const std::vector<std::string>& named, bool& ok) {
    std::string word;
    ok = true;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '/') ok = false;
        if (raw[i] != '@' || i + 1 == raw.size()) {
            word += raw[i];
            continue;
        }
        char letter = raw[++i];
        if (letter == 'T') {
            word += tree + "/";
            continue;
        }
        if (letter >= '5' && letter < '5' + int(named.size())) {
            word += named[std::size_t(letter - '5')];
            continue;
        }
        bool known = false;
        for (const Shorthand& s : shorthands) {
            if (s.letter == letter) {
                word += s.path;
                known = true;
            }
        }
        if (!known) word += std::string("@") + letter;
    }
    if (word.find("..") != std::string::npos) ok = false;
    return word;
}

// The host names the input may give its files: none that a fixed entry or a
// data file has, none that is a temporary name.
bool usable(const std::string& name) {
    std::string upper = hostUpper(name);
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." && name.find('/') == std::string::npos &&
           upper != "NOXEL.DAT" && upper != "$$DIR$$.$$$" && name.compare(0, 7, ".noxel-") != 0 && upper != "S" &&
           upper != "E" && upper != "LA" && upper != "DANG" && upper != "NEW.TXT" && upper != "A.TXT" &&
           upper != "B2.DOC" && upper != "B.TXT";
}

bool temporary(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    return name == tempFileName || name.compare(0, 7, ".noxel-") == 0;
}

std::string dirOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The remark the target gives file number `id`, as it stands in a line.
std::string remarkOf(int id) { return "remark #" + std::to_string(id) + "#"; }

// What a file numbered `id` holds.
std::string bytesOf(int id) { return "file #" + std::to_string(id) + "#\n"; }

// The number a file's bytes say, 0 for none.
int idOf(const std::string& snapshotEntry) {
    if (snapshotEntry.compare(0, 7, "ffile #") != 0) return 0;
    return std::atoi(snapshotEntry.c_str() + 7);
}

// The entries beside the tree (the harness's own files of standard input,
// output and error left out), by name, with their kind.
harness::Snapshot besideTheTree() {
    harness::Snapshot top;
    for (const auto& [path, what] : harness::snapshot(harness::driveD())) {
        if (path.find('/') == std::string::npos && path != ".input" && path != ".output" && path != ".errors") {
            top[path] = what.substr(0, 1);
        }
    }
    return top;
}

int steps = 0;
void countStep(const char* /*step*/) { ++steps; }

// Standard error goes to a file for the run, and back to where it was.
struct ErrorCapture {
    int saved = -1;
    std::string path;
};

void captureErrors(ErrorCapture& c) {
    c.path = harness::driveD() + "/.errors";
    hostFlushAll();
    c.saved = dup(2);
    int fd = open(c.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (c.saved < 0 || fd < 0 || dup2(fd, 2) != 2) harness::fail("cannot capture standard error");
    close(fd);
}

std::string takeErrors(ErrorCapture& c) {
    hostFlushAll();
    if (dup2(c.saved, 2) != 2) std::abort();
    close(c.saved);
    return harness::readHostFile(c.path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness::Bytes in = harness::begin(data, size);
    static std::string tree, outside;
    static int home = -1;
    if (tree.empty()) {
        tree = harness::treeDirectory("C");
        outside = harness::treeDirectory("OUT");
        harness::writeHostFile(outside + "/KEEP.TXT", "outside the tree");
        harness::writeHostFile(outside + "/NOXEL.DAT", "OTHER    TXT  outside\r\n");
        setenv("NOXEL_DRIVES", ("C=" + tree).c_str(), 1);
        home = open(".", O_RDONLY | O_DIRECTORY);
        if (home < 0) std::abort();
        companionStepHook = countStep;
    }
    static const harness::Snapshot outsideBefore = harness::snapshot(outside);
    static const harness::Snapshot driveBefore = besideTheTree();

    unsigned flags = in.byte();
    bool copy = (flags & 1) != 0;
    int man = (flags >> 1) % 3;   // none, C:\M, the host path of M
    bool header = (flags & 8) != 0;
    bool linked = (flags & 16) != 0;   // B's data file a hard link of A's
    bool tagJump = (flags & 32) != 0;  // NOXEL-=J
    std::string typed(in.piece('\0'));
    std::vector<std::string> names;
    std::string_view namePiece = in.piece('\0');
    for (std::size_t at = 0; at <= namePiece.size() && names.size() < 4;) {
        std::size_t end = std::min(namePiece.find('/', at), namePiece.size());
        std::string n(namePiece.substr(at, end - at));
        if (usable(n)) names.push_back(n);
        at = end + 1;
    }
    std::vector<std::string> named;   // the paths of the input's files
    for (std::size_t i = 0; i < names.size(); ++i) named.push_back(std::string(i % 2 == 0 ? "A/" : "B/") + names[i]);
    std::vector<std::string> words{copy ? "noxel-cp" : "noxel-mv"};
    while (!in.rest.empty() && words.size() < 12) {
        bool ok = false;
        std::string word = expanded(in.piece('\0'), tree, named, ok);
        if (ok) words.push_back(word);
    }

    // The tree: A (a.txt, B2.DOC, the link la to a.txt, S with s.txt and its
    // own data file), B (b.txt, the empty directory E, the dangling link
    // dang), M, the link L to A, and the input's files in A and B by turns.
    harness::emptyDirectory(tree);
    for (const char* dir : {"A", "A/S", "B", "B/E", "M"}) harness::treeDirectory(std::string("C/") + dir);
    std::map<std::string, int> files = {{"A/a.txt", 1}, {"A/B2.DOC", 2}, {"A/S/s.txt", 3}, {"B/b.txt", 4}};
    for (std::size_t i = 0; i < named.size(); ++i) files[named[i]] = int(5 + i);
    for (const auto& [path, id] : files) harness::writeHostFile(tree + "/" + path, bytesOf(id));
    if (symlink("A", (tree + "/L").c_str()) != 0 || symlink("a.txt", (tree + "/A/la").c_str()) != 0 ||
        symlink("nowhere", (tree + "/B/dang").c_str()) != 0) {
        harness::fail("cannot make the links");
    }
    // Each file's remark in the data file that serves it: its directory's,
    // or M's for all.
    unsetenv("NOXEL");
    unsetenv("MAN");
    if (tagJump) {
        setenv("NOXEL-", "J", 1);
    } else {
        unsetenv("NOXEL-");
    }
    readDataFileName();
    std::map<std::string, std::string> dataFiles;   // by path in the tree
    std::map<int, std::string> servedBy;            // a file's number: its data file
    for (const char* dir : {"A/", "A/S/", "B/"}) {
        std::vector<DosNamedEntry> entries;
        dosPlannedDosNamesErrno(tree + "/" + dir, "", entries);
        std::string dat = man != 0 ? "M/NOXEL.DAT" : std::string(dir) + "NOXEL.DAT";
        std::string& text = dataFiles[dat];
        if (text.empty() && header) text = std::string(view(headerLine(view(dataFileName), tagJump))) + "\r\n";
        for (const auto& e : entries) {
            auto f = files.find(dir + e.hostName);
            std::string remark = f != files.end() ? remarkOf(f->second) : "a directory's remark";
            if (f != files.end()) servedBy[f->second] = dat;
            text += std::string(view(paddedDosName(e.dosName))) + "  " + remark + "\r\n";
        }
        if (man == 0 && std::string(dir) == "A/") text += ":colon line\r\nshort\r\n";
    }
    for (const auto& [path, text] : dataFiles) harness::writeHostFile(tree + "/" + path, text);
    if (linked && man == 0) {
        std::string b = tree + "/B/NOXEL.DAT";
        harness::writeHostFile(tree + "/A/NOXEL.DAT", dataFiles["A/NOXEL.DAT"] + dataFiles["B/NOXEL.DAT"]);
        unlink(b.c_str());
        if (link((tree + "/A/NOXEL.DAT").c_str(), b.c_str()) != 0) harness::fail("cannot link B's data file");
        for (auto& [id, dat] : servedBy) {
            if (dat == "B/NOXEL.DAT") dat = "A/NOXEL.DAT";
        }
    }
    if (man == 1) setenv("MAN", "C:\\M", 1);
    if (man == 2) setenv("MAN", (tree + "/M").c_str(), 1);
    const harness::Snapshot before = harness::snapshot(tree);

    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    harness::feedInput(typed);
    dosInitHost(int(words.size()), argv.data());
    hostForgetListings();
    steps = 0;
    harness::captureOutput();
    ErrorCapture errors;
    captureErrors(errors);
    if (chdir(tree.c_str()) != 0) harness::fail("cannot enter the tree");
    int status = -1;
    int ended = harness::exitStatusOf(
        [&] { status = runCompanion(copy ? companionCopy : companionMove, int(words.size()), argv.data()); });
    if (ended != -1) status = ended;
    if (fchdir(home) != 0) std::abort();
    std::string err = takeErrors(errors);
    std::string out = harness::takeOutput();
    bool openFiles = !harness::filesOpenBelow(tree).empty();
    harness::closeFilesBelow(tree);
    bool remarkOnly = companion::command.remarkOnly;
    bool central = man != 0 && !runOptions.optCancelMan;

    // To look at a run: NOXEL_FUZZ_SHOW=1 says its words, status, steps
    // and what it wrote.
    if (std::getenv("NOXEL_FUZZ_SHOW") != nullptr) {
        std::string shown;
        for (const std::string& w : words) shown += "[" + w + "] ";
        std::fprintf(stderr, "%s\nstatus %d, %d steps\n%s%s\n", shown.c_str(), status, steps, out.c_str(), err.c_str());
    }
    check(status == 0 || status == 1, "the run ended with status " + std::to_string(status));
    check(!openFiles, "files left open by the run");
    check(harness::snapshot(outside) == outsideBefore, "something outside the tree changed");
    check(besideTheTree() == driveBefore, "an entry beside the tree came or went");
    const harness::Snapshot after = harness::snapshot(tree);
    for (const auto& [path, what] : after) check(!temporary(path), "a temporary file left: " + path);
    if (steps == 0) check(after == before, "a run that made no transfer changed the tree:\n" + err);

    // The files' bytes, and the remarks.
    std::map<int, std::vector<std::string>> at;   // a file's number: where its bytes are now
    for (const auto& [path, what] : after) {
        if (int id = idOf(what); id != 0) at[id].push_back(path);
    }
    auto holds = [&](const std::string& dat, int id) {
        auto f = after.find(dat);
        return f != after.end() && f->second[0] == 'f' && f->second.find(remarkOf(id)) != std::string::npos;
    };
    int missing = 0;
    for (const auto& [path, id] : files) {
        if (at.count(id) == 0) {
            auto now = after.find(path);
            check(now != after.end() && idOf(now->second) != id,
                  "the bytes of " + path + " are lost:\n" + err);
            continue;
        }
        if (servedBy.count(id) == 0) continue;
        bool found = holds(servedBy[id], id);
        for (const std::string& p : at[id]) found = found || holds(central ? "M/NOXEL.DAT" : dirOf(p) + "NOXEL.DAT", id);
        if (!found && remarkOnly) {
            for (const auto& [p, what] : after) found = found || holds(p, id);
        }
        if (!found) ++missing;
        check(found || (remarkOnly && missing == 1), "the remark of " + path + " is lost:\n" + err);
    }
    return 0;
}
