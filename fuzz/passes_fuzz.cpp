// Fuzz target for the passes over a data file: a whole run of noxel (-D,
// -R, -A, -AI, -DE, -QD or -QR, with -J, -X, -Y or -N, the file pattern,
// MAN and the answers typed the input chooses) in a tree of files of any
// host names that the target writes, beside a crafted data file (or none),
// the data file read at once or in parts beside the scan. Drive C: is the
// tree and no other drive is mapped. After every run nothing outside the
// tree has changed, no temporary file is left, and the files are as they
// were but for those -DE erased (each listed and said); a run that ends with
// an error (or a break byte typed) leaves the data file as it was, but for
// whole lines an append added before. A run that ends normally leaves:
// after -D or -QD the data file's lines up to its first Ctrl-Z less those
// that name a listed entry (as many as it reports), the others as they were
// but for the name field's written form, each ended by CR LF, then the
// Ctrl-Z and what follows it where 128 bytes or more do; after -R the same
// lines, each naming one kept, dropped for "@@" or given a typed remark;
// after -A and -AI the data file as it was, then one line for each listed
// entry that no line named, as many as it reports.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/datafile.h"
#include "datafile/format.h"
#include "driver/run.h"
#include "harness.h"
#include "listing/layout.h"
#include "platform/host_files.h"
#include "platform/host_listings.h"
#include "platform/host_text.h"
#include "platform/hostops.h"
#include "scan/entries.h"
#include "session/datafile_paths.h"
#include "session/options.h"
#include "text/dbcs.h"
#include "text/names.h"

namespace {

using harness::check;

// The names of the listed entries, as the passes compare them.
std::set<std::string> listedNames() {
    std::set<std::string> names;
    for (int i = 1; i <= entryCount; ++i) names.emplace(view(entryTable[i].name));
    return names;
}

// The name a line is matched by: an entry line's name field padded and upper
// case, the first 12 bytes of any other upper-cased.
std::string nameOfLine(std::string_view line) {
    std::string_view first = cutAtChar(line, dataLineCapacity);
    return std::string(lineKind(line) == entryLine ? view(comparedNameField(first)) : view(upperNameField(first)));
}

// A line the rewrite keeps: an entry line with its name field in the form
// the run writes, any other as it is.
std::string keptForm(const std::string& line, bool tagJump) {
    if (lineKind(line) != entryLine) return line;
    return std::string(view(outputNameField(view(comparedNameField(line)), tagJump))) + line.substr(nameFieldWidth);
}

// What a line that a typed remark replaces begins with: its name field in
// the form the run writes and its marker columns (a short or colon line
// becomes an entry line, blanks where it has no marker).
std::string replacedHead(const std::string& line, bool tagJump) {
    std::string_view first = cutAtChar(line, dataLineCapacity);
    if (lineKind(line) == entryLine) {
        return std::string(view(outputNameField(view(comparedNameField(first)), tagJump))) + line.substr(nameFieldWidth, 2);
    }
    std::string head(view(outputNameField(view(upperNameField(first)), tagJump)));
    head.resize(nameFieldWidth, ' ');
    head += first.substr(std::min(first.size(), nameFieldWidth), 2);
    head.resize(minEntryLineLength, ' ');
    return head;
}

// The count the report gives just before `what` ("No" is 0; prompts may
// stand before it on its line, and host names in them: the last one counts),
// -1 for none.
long reported(const std::string& out, std::string_view what) {
    std::size_t at = out.rfind(what);
    if (at == std::string::npos) return -1;
    if (at >= 2 && out.compare(at - 2, 2, "No") == 0) return 0;
    std::size_t start = at;
    while (start > 0 && out[start - 1] >= '0' && out[start - 1] <= '9') --start;
    return start == at ? -1 : std::atol(out.substr(start, at - start).c_str());
}

struct Run {
    bool tagJump = false;
    bool replace = false, append = false, input = false, erase = false;
    std::string old;              // the data file before ("" when there was none)
    bool existed = false;
    std::vector<std::string> answers;
};

// The data file after a delete or replace run, against its lines before.
void checkRewrite(const Run& r, const std::string& now, const std::string& out) {
    std::string text = r.old;
    std::string tail;
    std::size_t z = text.find('\x1a');
    if (z != std::string::npos) {
        if (std::int64_t(z) < std::int64_t(text.size()) - endMarkTail) tail = text.substr(z);
        text.resize(z);
    }
    if (r.old.empty()) text = view(headerLine(view(dataFileName), r.tagJump));
    std::vector<std::string_view> lines = harness::anyLines(text);
    std::vector<std::string> before(lines.begin(), lines.end());
    check(now.size() >= tail.size() && now.compare(now.size() - tail.size(), tail.size(), tail) == 0,
          "the text after the mark");
    std::vector<std::string_view> after;
    check(harness::splitCrLfLines(std::string_view(now).substr(0, now.size() - tail.size()), after),
          "a line without CR LF");
    std::set<std::string> names = listedNames();
    std::set<std::string> typed(r.answers.begin(), r.answers.end());
    std::size_t j = 0;
    long dropped = 0;
    for (const std::string& line : before) {
        bool naming = names.count(nameOfLine(line)) > 0;
        std::string kept = keptForm(line, r.tagJump);
        if (naming && !r.replace) {
            ++dropped;
            continue;
        }
        if (j < after.size() && after[j] == kept) {
            ++j;
            continue;
        }
        check(naming, "a line that names no listed entry changed or went: " + line);
        // Replaced: the name field and marker, then a typed remark.
        std::string head = replacedHead(line, r.tagJump);
        std::string_view replaced = j < after.size() ? after[j] : std::string_view();
        if (replaced.substr(0, head.size()) == head && replaced.size() > head.size() &&
            typed.count(std::string(replaced.substr(head.size()))) > 0) {
            ++j;
            continue;
        }
        check(typed.count("@@") > 0, "a line dropped without @@: " + line);
        ++dropped;
    }
    check(j == after.size(), "lines the data file did not have");
    if (!r.replace) {
        check(reported(out, " file Noxels deleted.") == dropped || (dropped == 0 && reported(out, " Rems deleted.") == 0),
              "the count of lines deleted, " + std::to_string(dropped));
    } else if (dropped > 0) {
        check(reported(out, " Noxels deleted.") == dropped, "the count of lines dropped by @@");
    }
}

// Whether the data file is the old one with whole lines added where an
// append adds them: after its text up to the first Ctrl-Z (a last line
// without line end ended first), before that Ctrl-Z and what follows it
// where 128 bytes or more do. The text, and the lines added.
bool appendedLines(const Run& r, const std::string& now, std::string& text, std::vector<std::string_view>& block) {
    text = r.old;
    std::string tail;
    std::size_t z = text.find('\x1a');
    if (z != std::string::npos) {
        if (std::int64_t(z) < std::int64_t(text.size()) - endMarkTail) tail = text.substr(z);
        text.resize(z);
    }
    bool endsInside = !text.empty() && text.back() != '\r' && text.back() != '\n';
    std::string head = text + (endsInside ? "\r\n" : "");
    if (now.size() < head.size() + tail.size() || now.compare(0, head.size(), head) != 0) return false;
    if (now.compare(now.size() - tail.size(), tail.size(), tail) != 0) return false;
    return harness::splitCrLfLines(std::string_view(now).substr(head.size(), now.size() - head.size() - tail.size()), block);
}

// The data file after an append run: as it was, then the new lines.
void checkAppend(const Run& r, const std::string& now, const std::string& out) {
    long added = reported(out, " file(s) added.");
    check(added >= 0, "no count of lines added");
    std::string header = std::string(view(headerLine(view(dataFileName), r.tagJump))) + "\r\n";
    if (added == 0) {
        // An empty data file may have got its header line, which registers
        // it; an end mark (a Ctrl-Z among the last 128 bytes) may be cut off.
        std::size_t z = r.old.find('\x1a');
        bool endMark = z != std::string::npos && std::int64_t(z) >= std::int64_t(r.old.size()) - endMarkTail;
        check(now == r.old || (r.old.substr(0, z).empty() && now == header) || (endMark && now == r.old.substr(0, z)),
              "a data file changed with no line added");
        return;
    }
    std::string text;
    std::vector<std::string_view> block;
    check(appendedLines(r, now, text, block), "the data file is not the old one and whole new lines");
    std::set<std::string> named;
    for (std::string_view line : harness::anyLines(text)) {
        DataLine room;
        named.insert(std::string(view(upperNameField(paddedLine(cutAtChar(line, dataLineCapacity), room)))));
    }
    std::size_t first = 0;
    if (text.empty() && !block.empty() && std::string(block[0]) + "\r\n" == header) {   // no text before: the header first
        named.insert(std::string(view(toPaddedName(view(dataFileName), false))));
        first = 1;
    }
    check(long(block.size() - first) == added, "the count of lines added");
    // Each new line is the line of a listed entry that no line named.
    std::set<std::string> wanted;
    for (int i = 1; i <= entryCount; ++i) {
        if (named.count(std::string(view(entryTable[i].name))) == 0) wanted.emplace(view(entryTable[i].name));
    }
    std::set<std::string> typed(r.answers.begin(), r.answers.end());
    std::set<std::string> got;
    for (std::size_t k = first; k < block.size(); ++k) {
        std::string_view line = block[k];
        int entry = 0;
        for (int i = 1; i <= entryCount && entry == 0; ++i) {
            std::string lead(view(toDisplayName(view(entryTable[i].name), r.tagJump, runOptions.optUpperCase)));
            lead += view(markerColumn(entryTable[i].attr));
            if (line.substr(0, lead.size()) == lead && wanted.count(std::string(view(entryTable[i].name))) > 0) entry = i;
        }
        check(entry != 0, "a new line of no entry that was new: " + std::string(line));
        std::string remark(line.substr(minEntryLineLength));
        check(remark.empty() || (r.input && typed.count(remark) > 0), "a new line's remark: " + remark);
        check(got.emplace(view(entryTable[entry].name)).second, "two new lines of one name");
    }
    check(got == wanted, "new entries without a line");
}

// The host names the target may give its files: none that is the data file,
// the temporary file, a temporary copy or the subdirectory.
bool usable(const std::string& name) {
    std::string upper = hostUpper(name);
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." && upper != "NOXEL.DAT" && upper != "$$DIR$$.$$$" &&
           upper != "SUB" && name.compare(0, 7, ".noxel-") != 0;
}

bool temporary(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    return name == "$$DIR$$.$$$" || name.compare(0, 7, ".noxel-") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness::Bytes in = harness::begin(data, size);
    static std::string tree, outside;
    if (tree.empty()) {
        tree = harness::treeDirectory("T");
        harness::treeDirectory("T/SUB");
        outside = harness::treeDirectory("OUT");
        harness::writeHostFile(outside + "/KEEP.TXT", "outside the tree");
        harness::writeHostFile(outside + "/NOXEL.DAT", "OTHER    TXT  outside\r\n");
        setenv("NOXEL_DRIVES", ("C=" + tree).c_str(), 1);
    }
    static const harness::Snapshot outsideBefore = harness::snapshot(outside);

    unsigned mode = in.byte() % 7, extras = in.byte();
    const char* modes[] = {"D", "R", "A", "AI", "DE", "QD", "QR"};
    Run r;
    std::string word = std::string("-") + modes[mode];
    if ((extras & 1) != 0) word += 'J';
    if ((extras & 2) != 0) word += 'X';
    if ((extras & 4) != 0) word += (extras & 8) != 0 ? 'Y' : 'N';
    r.tagJump = (extras & 1) != 0;
    int man = (extras >> 4) % 3;   // none, C:\SUB as a DOS path, the host path of SUB
    bool inParts = (extras & 64) != 0;
    r.existed = (extras & 128) == 0;
    std::string pattern(in.piece('\0'));
    std::string typed(in.piece('\0'));
    std::vector<std::string> hostNames;
    for (std::string_view name; !in.rest.empty() && !(name = in.piece('/')).empty() && hostNames.size() < 12;) {
        std::string n(name);
        std::erase(n, '\0');
        if (usable(n)) hostNames.push_back(n);
    }
    r.old = r.existed ? std::string(in.rest) : std::string();
    // What may be typed at a remark prompt: a line of the input after the
    // keys that the questions before took (any number of bytes), as the
    // prompt reads it, cut as a replacement and as a new remark are.
    typed.resize(std::min<std::size_t>(typed.size(), 256));
    for (std::size_t keys = 0; keys <= typed.size(); ++keys) {
        for (std::string_view answer : harness::anyLines(std::string_view(typed).substr(keys))) {
            Text line = bounded<255>(hostTextToDos(answer));
            replaceControlBytes(line);
            r.answers.emplace_back(cutAtChar(view(line), dataLineCapacity));
            r.answers.emplace_back(cutAtChar(view(line), sizeof(Remark::bytes)));
        }
    }

    // The tree: the data file first (the oldest entry, so that no file takes
    // its name), then the files, each holding its own name.
    harness::emptyDirectory(tree, {"SUB"});
    std::string dataDir = man == 0 ? tree : tree + "/SUB";
    if (r.existed) harness::writeHostFile(dataDir + "/NOXEL.DAT", r.old);
    r.existed = false;   // which data file the run takes is known after it
    for (const std::string& name : hostNames) harness::writeHostFile(tree + "/" + name, "file " + name);
    harness::writeHostFile(tree + "/SUB/INSIDE.TXT", "file SUB/INSIDE.TXT");
    const harness::Snapshot before = harness::snapshot(tree);

    // The run.
    std::vector<std::string> words = {"noxel", word};
    if (!pattern.empty()) words.push_back(pattern);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (man == 0) unsetenv("MAN");
    if (man == 1) setenv("MAN", "C:\\SUB", 1);
    if (man == 2) setenv("MAN", (tree + "/SUB").c_str(), 1);
    unsetenv("NOXEL");
    unsetenv("NOXEL-");
    const DosTextPartTuning usual = dosTextPartTuning;
    if (inParts) dosTextPartTuning = {.minimumSize = 1, .maxParts = 1 + int(extras & 3), .cutSearch = 64};
    harness::releaseEntries();
    harness::feedInput(typed);
    dosInitHost(int(words.size()), argv.data());
    hostForgetListings();
    dataFileNotCreated = false;
    harness::captureOutput();
    int status = harness::exitStatusOf(runProgram);
    std::string out = harness::takeOutput();
    dosTextPartTuning = usual;
    // What the run did, once its options are settled (a word of the file
    // pattern may be an option word too).
    r.tagJump = runOptions.optTagJump;
    r.replace = runOptions.optReplace;
    r.append = runOptions.optAppend;
    r.input = runOptions.optInput;
    r.erase = runOptions.optErase;
    bool rewrites = runOptions.optDelete || runOptions.optReplace;
    if (status == -1) {
        check(harness::filesOpenBelow(tree).empty(), "files left open by a run that ended normally");
    } else {
        harness::closeFilesBelow(tree);
    }

    // Nothing outside the tree, no temporary file, every file as it was.
    check(harness::snapshot(outside) == outsideBefore, "something outside the tree changed");
    const harness::Snapshot after = harness::snapshot(tree);
    // The data file the run used (the file pattern's directory or MAN
    // choose it), by its path in the tree; "" for none there.
    std::string dataKey, host;
    if (hostEntryPath(view(dataFilePath), host) == 0 && host.compare(0, tree.size() + 1, tree + "/") == 0) {
        dataKey = host.substr(tree.size() + 1);
    }
    auto old = before.find(dataKey);
    r.existed = old != before.end() && old->second[0] == 'f';
    r.old = r.existed ? old->second.substr(1) : std::string();
    for (const auto& [path, what] : after) {
        check(!temporary(path), "a temporary file left: " + path);
        check(path == dataKey || before.count(path) > 0, "a new entry in the tree: " + path);
    }
    for (const auto& [path, what] : before) {
        if (path == dataKey) continue;
        auto now = after.find(path);
        if (now == after.end()) {
            check(r.erase && what[0] == 'f', "a file gone: " + path);
            check(out.find("File    Deleting-- ") != std::string::npos, "a file erased unsaid: " + path);
            continue;
        }
        check(now->second == what, "a file changed: " + path);
    }

    // The data file.
    auto dataFile = after.find(dataKey);
    bool there = !dataKey.empty() && dataFile != after.end() && dataFile->second[0] == 'f';
    std::string now = there ? dataFile->second.substr(1) : std::string();
    if (!r.existed) {
        if (!there) return 0;
        // Created: its header line, then what the passes did to it.
        std::string header(view(headerLine(view(dataFileName), r.tagJump)));
        r.old = header + "\r\n";
    }
    check(there, "the data file gone");
    if (status != -1) {   // old, or with an append's lines added before the end (a break at a prompt)
        std::string text;
        std::vector<std::string_view> block;
        check(now == r.old || (r.append && appendedLines(r, now, text, block)),
              "a run that failed (" + std::to_string(status) + ") changed the data file");
        return 0;
    }
    // To look at a finding: NOXEL_FUZZ_DUMP=DIR keeps the run's data file
    // before and after, its output, the words, what was typed and the files'
    // names (NUL after each).
    if (const char* dump = std::getenv("NOXEL_FUZZ_DUMP")) {
        std::string w, files;
        for (const auto& x : words) w += x + "\n";
        for (const auto& x : hostNames) files += x + '\0';
        for (auto [name, bytes] : {std::pair<const char*, std::string>{"old", r.old}, {"now", now}, {"out", out}, {"typed", typed}, {"words", w}, {"files", files}}) {
            harness::writeHostFile(std::string(dump) + "/" + name, bytes);
        }
    }
    if (!rewrites && !r.append) {
        check(now == r.old, "a data file changed by a run that only lists");
    } else if (rewrites && r.append) {
        // Both passes (-DA): the checks above only.
    } else if (r.append) {
        checkAppend(r, now, out);
    } else {
        checkRewrite(r, now, out);
    }
    return 0;
}
