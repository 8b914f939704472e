// Nothing half made is left behind: a signal (SIGINT, SIGTERM, SIGHUP) that
// ends noxel-cp, a noxel-mv between file systems, a noxel-mv rename or a
// rewrite of noxel at any system call from the making of its first temporary
// entry (a hidden ".noxel-" copy, a whole tree of them, "$$DIR$$.$$$") to the
// renaming of its last leaves no temporary entry, and every entry of the tree
// as it was before the run or as a whole run leaves it.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <set>

#include "companion/harness.h"
#include "support/inject.h"

namespace {

using comp::dat;
using comp::L;
using comp::Snapshot;

struct SignalCase {
    std::string binary;                 // empty: noxel
    std::vector<std::string> args;
    std::string input = "";
    std::string cwd = "";
    bool otherFileSystem = false;       // mnt/ is a file system of its own
};

// The tree of every case: a/ with F.TXT, a directory sub/ and the data file
// of both, b/ without one, mnt/ a file system of its own.
void makeTree(const std::string& root) {
    // clang-format off
    e2e::createFiles(root, {{"a/NOXEL.DAT", dat({L("F.TXT", "  f remark"), L("SUB", "\\ sub remark")})},
                            {"a/F.TXT", "f bytes"}, {"a/sub/x.txt", "x"}, {"a/sub/deep/y.txt", "y"},
                            {"a/sub/NOXEL.DAT", dat({L("X.TXT", "  x remark")})}, {"b/", ""}});
    // clang-format on
}

bool isTemporary(const std::string& path) {
    std::string last = path.substr(path.find_last_of('/', path.size() - 2) + 1);
    return last.rfind(".noxel-", 0) == 0 || last.rfind("$$DIR$$.$$$", 0) == 0;
}

// The calls from the making of each temporary entry (a hidden ".noxel-"
// copy, "$$DIR$$.$$$") to its renaming or removal.
std::vector<inject::Call> callsThatMakeTemporaries(const std::vector<inject::Call>& calls) {
    std::vector<inject::Call> span;
    std::string open;   // the temporary name being made, as strace quotes it
    for (const inject::Call& call : calls) {
        const std::string& line = call.line;
        if (open.empty()) {
            bool makes = line.find("O_CREAT") != std::string::npos || call.name == "mkdirat" || call.name == "symlinkat";
            std::size_t at = line.find("\".noxel-");
            if (at == std::string::npos) at = line.find("\"$$DIR$$.$$$\"");
            if (!makes || at == std::string::npos) continue;
            open = line.substr(at, line.find('"', at + 1) - at + 1);
        }
        span.push_back(call);
        bool ends = call.name.rfind("rename", 0) == 0 || call.name == "unlinkat";
        if (ends && line.find(open) != std::string::npos) open.clear();
    }
    return span;
}

// A run ended by a signal ends by that signal.
int statusOf(const std::string& signal) {
    return 128 + (signal == "INT"    ? SIGINT
                  : signal == "TERM" ? SIGTERM
                                     : SIGHUP);
}

// A tree of its own for one run: on a tmpfs (so that the run's many syncs
// cost nothing), with mnt/ a second one.
struct SignalTree {
    e2e::Tree tree;
    comp::Mount base{tree.path("t"), "16m"};
    std::optional<comp::Mount> other;
    std::string root = tree.path("t");
    explicit SignalTree(bool otherFileSystem) {
        if (otherFileSystem) other.emplace(root + "/mnt", "16m");
        makeTree(root);
    }
    bool mounted() const { return base.mounted && (!other || other->mounted); }
};

// Runs `run` to its end with nothing in its way, and gives back the tree it
// leaves and the calls that make its temporary entries.
void plainRun(const e2e::Run& run, bool otherFileSystem, Snapshot& before, Snapshot& after,
              std::vector<inject::Call>& span) {
    {
        SignalTree t(otherFileSystem);
        ASSERT_TRUE(t.mounted()) << "cannot mount a tmpfs here: run the tests as root";
        before = comp::snapshot(t.root);
        span = callsThatMakeTemporaries(inject::callsOf(t.root, run));
    }
    SignalTree t(otherFileSystem);
    e2e::Result plain = e2e::runNoxel(t.root, run);
    ASSERT_EQ(plain.status, 0) << plain.err << plain.out;
    after = comp::snapshot(t.root);
}

// The lines of a data file, each ended by CR LF; false when it ends inside a line.
bool linesOf(const std::string& bytes, std::set<std::string>& lines) {
    lines.clear();
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) return false;
        lines.insert(bytes.substr(at, end - at));
        at = end + 2;
    }
    return true;
}

// Whether a data file holds whole lines only, each as it was or as a whole
// run leaves it, and every line that both have: a remark may stand twice
// (the run stopped between its steps), none is lost or cut.
bool wholeDataFile(const std::string& path, const std::string& bytes, const Snapshot& before, const Snapshot& after) {
    if (path.size() < 9 || path.compare(path.size() - 9, 9, "NOXEL.DAT") != 0) return false;
    std::set<std::string> now, was, will;
    auto was_ = before.find(path), will_ = after.find(path);
    if (!linesOf(bytes, now) || (was_ != before.end() && !linesOf(was_->second, was)) ||
        (will_ != after.end() && !linesOf(will_->second, will))) {
        return false;
    }
    for (const auto& line : now) {
        if (!was.count(line) && !will.count(line) && line != comp::header) return false;
    }
    for (const auto& line : was) {
        if (will.count(line) && !now.count(line)) return false;
    }
    return true;
}

void checkSignals(const SignalCase& c) {
    SKIP_UNLESS_INJECTING();
    e2e::Run run;
    run.binary = c.binary;
    run.args = c.args;
    run.input = c.input;
    run.cwd = c.cwd;
    run.errApart = true;
    Snapshot before, after;
    std::vector<inject::Call> span;
    plainRun(run, c.otherFileSystem, before, after, span);
    ASSERT_FALSE(span.empty()) << "no temporary entry made";
    for (const inject::Call& call : span) {
        for (const char* signal : {"INT", "TERM", "HUP"}) {
            // Every call for an interrupt; the others where an entry is made.
            bool makes = call.line.find("O_CREAT") != std::string::npos || call.name == "mkdirat";
            if (std::string(signal) != "INT" && !makes) continue;
            SCOPED_TRACE(std::string(signal) + " at " + call.line);
            SignalTree t(c.otherFileSystem);
            inject::Fault fault;
            fault.syscall = call.name;
            fault.when = call.when;
            fault.signal = signal;
            e2e::Result o = inject::runWith(t.root, run, fault).result;
            EXPECT_EQ(o.status, statusOf(signal)) << o.err << o.out;
            for (const auto& [path, bytes] : comp::snapshot(t.root)) {
                EXPECT_FALSE(isTemporary(path)) << path << " is left";
                auto was = before.find(path), will = after.find(path);
                bool whole = (was != before.end() && was->second == bytes) ||
                             (will != after.end() && will->second == bytes) ||
                             wholeDataFile(path, bytes, before, after);
                EXPECT_TRUE(whole) << path << " is neither as it was nor as a whole run leaves it";
            }
        }
    }
}

TEST(HalfMade, ACopyIntoADirectoryWithoutADataFile) {
    checkSignals({NOXEL_CP_BINARY, {"a/F.TXT", "b/"}});
}

TEST(HalfMade, ACopyOfADirectoryTree) {
    checkSignals({NOXEL_CP_BINARY, {"-r", "a/sub", "b/"}});
}

TEST(HalfMade, AMoveOfADirectoryTreeToAnotherFileSystem) {
    checkSignals({NOXEL_MV_BINARY, {"a/sub", "mnt/"}, "", "", true});
}

TEST(HalfMade, AMoveOfAFileToAnotherFileSystem) {
    checkSignals({NOXEL_MV_BINARY, {"a/F.TXT", "mnt/"}, "", "", true});
}

TEST(HalfMade, ARenameWithinOneDataFile) {
    checkSignals({NOXEL_MV_BINARY, {"a/F.TXT", "a/G.TXT"}});
}

TEST(HalfMade, ARewriteThatDeletesARemark) {
    checkSignals({"", {"-D", "F.TXT"}, "", "a"});
}

TEST(HalfMade, ARewriteThatReplacesARemark) {
    checkSignals({"", {"-R", "F.TXT"}, "new remark\n", "a"});
}

}  // namespace
