// The data file on a hostile system, end to end: links and FIFOs planted at
// the temporary file's name, data files that are links, FIFOs, devices,
// directories, foreign or write-protected, with ACLs and extended attributes,
// a data file named like the temporary file, signals in the middle of a pass.
// Each case compares every entry of the tree (type, bytes, identity, owner,
// mode, extended attributes) before and after the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "datafile/cases.h"
#include "support/pty.h"

namespace {

using dfcase::b;
using dfcase::lines;
namespace fs = std::filesystem;

// One entry of the tree as a run may change it.
struct Node {
    char type = '?';   // f regular, d directory, l link, p FIFO, o other
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    ino_t ino = 0;
    std::string bytes;   // a file's contents, a link's target
    std::map<std::string, std::string> xattrs;
};

std::string describe(const Node& n) {
    std::string s = std::string(1, n.type) + " mode " + std::to_string(n.mode & 07777) + " owner " +
                    std::to_string(n.uid) + ":" + std::to_string(n.gid) + " inode " + std::to_string(n.ino) +
                    " bytes [" + n.bytes + "]";
    for (const auto& [name, value] : n.xattrs) s += " " + name + "=" + std::to_string(value.size()) + ":" + value;
    return s;
}

std::map<std::string, std::string> xattrsOf(const std::string& path) {
    std::map<std::string, std::string> out;
    char names[4096];
    ssize_t n = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t i = 0; i < n;) {
        std::string name(names + i);
        i += static_cast<ssize_t>(name.size()) + 1;
        char value[4096];
        ssize_t v = lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
        out[name] = v < 0 ? "?" : std::string(value, static_cast<std::size_t>(v));
    }
    return out;
}

using Snapshot = std::map<std::string, Node>;

// Every entry below the root, links not followed.
Snapshot snapshot(const std::string& root) {
    Snapshot s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string path = it->path().string();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        Node n;
        n.type = S_ISREG(st.st_mode)    ? 'f'
                 : S_ISDIR(st.st_mode)  ? 'd'
                 : S_ISLNK(st.st_mode)  ? 'l'
                 : S_ISFIFO(st.st_mode) ? 'p'
                                        : 'o';
        n.mode = st.st_mode;
        n.uid = st.st_uid;
        n.gid = st.st_gid;
        n.ino = st.st_ino;
        if (n.type == 'f') n.bytes = e2e::readFile(path);
        if (n.type == 'l') n.bytes = fs::read_symlink(path, ec).string();
        n.xattrs = xattrsOf(path);
        s[path.substr(root.size() + 1)] = n;
    }
    return s;
}

// Every entry is as it was, but `changed` (its bytes replaced by `bytes`,
// its identity new, everything else kept) and the entries in `removed`.
void expectTreeAfter(const Snapshot& before, const Snapshot& after, const std::string& changed,
                     const std::string& bytes, const std::set<std::string>& removed = {}) {
    std::set<std::string> paths;
    for (const auto& [p, n] : before) paths.insert(p);
    for (const auto& [p, n] : after) paths.insert(p);
    for (const auto& p : paths) {
        bool was = before.count(p) != 0, is = after.count(p) != 0;
        if (removed.count(p) != 0) {
            EXPECT_FALSE(is) << p << " is still there";
            continue;
        }
        EXPECT_EQ(was, is) << p << (was ? " is gone" : " appeared");
        if (!was || !is) continue;
        Node expected = before.at(p);
        if (p == changed) {
            expected.bytes = bytes;
            expected.ino = after.at(p).ino;
        }
        EXPECT_EQ(describe(after.at(p)), describe(expected)) << p;
    }
}

const std::string header = lines({"NOXEL____DAT__(comment file)"});
const std::string data = header + lines({"A________TXT__remark a", "K________DOC__kept"});
const std::string withoutA = header + lines({"K________DOC__kept"});
const std::string deletedA = lines({"Rem Deleting--_A________TXT", "1 file Noxels deleted."});

// A run with a time limit: a run that hangs (on a FIFO, say) is killed and
// reported.
e2e::Result runBounded(const std::string& root, const e2e::Run& run) {
    auto s = e2e::spawn(root, run, e2e::Input::kept);
    e2e::sendInput(s, run.input);
    if (!e2e::endsWithin(s, 20)) {
        e2e::stop(s);
        ADD_FAILURE() << "the run did not end";
        return {};
    }
    return e2e::finish(s);
}

struct HostileCase {
    std::string name;
    std::function<void(const e2e::Tree&)> setUp;   // the tree below S/, the run's directory
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    bool unprivileged = false;   // run as the user nobody
    int status = 0;
    std::string out;
    std::string changed;          // the one entry whose bytes change ("" for none)
    std::string after;            // its bytes afterwards
    std::set<std::string> removed;
};

// A step of a case's set-up that must succeed; a failing one is reported and
// its case skipped, the later cases still run.
bool setUpOk = true;
void need(bool ok, const std::string& what) {
    if (ok) return;
    ADD_FAILURE() << "setting up: " << what;
    setUpOk = false;
}

// S/ is a directory every user may write, holding A.TXT, B.TXT and, unless a
// case makes its own, the data file.
void sharedDirectory(const e2e::Tree& tree) {
    e2e::createFiles(tree.root, {{"S/A.TXT", "a"}, {"S/B.TXT", "b"}, {"victim.conf", "secret=1\n"}});
    chmod(tree.path("S").c_str(), 0777);
    chmod(tree.path("victim.conf").c_str(), 0600);
}

void dataFile(const e2e::Tree& tree, const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    e2e::writeFile(tree.path(path), data);
    need(chown(tree.path(path).c_str(), uid, gid) == 0, "chown " + path);
    need(chmod(tree.path(path).c_str(), mode) == 0, "chmod " + path);
}

std::string errorFive(const std::string& path) {
    return lines({path, "Wrong parameter"}) + e2e::usageScreen();
}

const std::string rewriteRefused = lines({"Runtime error 005 at rewriteDataFile."});

TEST(HostileSystem, EveryRunLeavesTheTreeAsItShould) {
    ASSERT_EQ(geteuid(), 0u) << "these cases set owners and drop to the user nobody: run the tests as root";
    const uid_t other = 1000, nobody = e2e::nobodyUid;
    // clang-format off
    const std::vector<HostileCase> cases = {
        {"the temporary name is a link to another file, planted by another user (root run)",
         [&](const e2e::Tree& t) {
             dataFile(t, "S/NOXEL.DAT", other, other, 0644);
             need(symlink("../victim.conf", t.path("S/$$DIR$$.$$$").c_str()) == 0, "symlink");
             need(lchown(t.path("S/$$DIR$$.$$$").c_str(), other, other) == 0, "lchown");
         },
         {"-D", "A.TXT"}, {}, false, 0, deletedA, "S/NOXEL.DAT", withoutA, {"S/$$DIR$$.$$$"}},
        {"the temporary name is a FIFO (root run)",
         [&](const e2e::Tree& t) {
             dataFile(t, "S/NOXEL.DAT", other, other, 0644);
             need(mkfifo(t.path("S/$$DIR$$.$$$").c_str(), 0666) == 0, "mkfifo");
         },
         {"-D", "A.TXT"}, {}, false, 0, deletedA, "S/NOXEL.DAT", withoutA, {"S/$$DIR$$.$$$"}},
        {"the temporary name is a directory",
         [&](const e2e::Tree& t) {
             dataFile(t, "S/NOXEL.DAT", 0, 0, 0644);
             need(mkdir(t.path("S/$$DIR$$.$$$").c_str(), 0755) == 0, "mkdir");
         },
         {"-D", "A.TXT"}, {}, false, 5, rewriteRefused},
        {"a data file of another user that nobody may not write",
         [&](const e2e::Tree& t) { dataFile(t, "S/NOXEL.DAT", 0, 0, 0644); },
         {"-D", "A.TXT"}, {}, true, 5, rewriteRefused},
        {"the same file, appended to",
         [&](const e2e::Tree& t) { dataFile(t, "S/NOXEL.DAT", 0, 0, 0644); },
         {"-AS", "B.TXT"}, {}, true, 5, lines({"B________TXT__*", "Runtime error 005 at appendNewEntries."})},
        {"a data file of another user that nobody may write: its owner could not be kept",
         [&](const e2e::Tree& t) { dataFile(t, "S/NOXEL.DAT", 0, 0, 0666); },
         {"-D", "A.TXT"}, {}, true, 5, rewriteRefused},
        {"a read-only data file (root run)",
         [&](const e2e::Tree& t) { dataFile(t, "S/NOXEL.DAT", other, other, 0444); },
         {"-D", "A.TXT"}, {}, false, 5, rewriteRefused},
        {"a data file with an ACL keeps it, its owner and its mode (root run)",
         [&](const e2e::Tree& t) {
             dataFile(t, "S/NOXEL.DAT", other, other, 0640);
             std::string command = "setfacl -m u:1001:rw,g::r '" + t.path("S/NOXEL.DAT") + "'";
             need(std::system(command.c_str()) == 0, "setfacl (Debian package acl) is needed");
             need(!xattrsOf(t.path("S/NOXEL.DAT")).empty(), "the ACL is there");
         },
         {"-D", "A.TXT"}, {}, false, 0, deletedA, "S/NOXEL.DAT", withoutA},
        {"a data file with an extended attribute keeps it",
         [&](const e2e::Tree& t) {
             dataFile(t, "S/NOXEL.DAT", 0, 0, 0644);
             need(setxattr(t.path("S/NOXEL.DAT").c_str(), "user.comment", "keep me", 7, 0) == 0, "setxattr");
         },
         {"-D", "A.TXT"}, {}, false, 0, deletedA, "S/NOXEL.DAT", withoutA},
        {"a data file that is a link stays a link; its target is rewritten beside it",
         [&](const e2e::Tree& t) {
             e2e::createFiles(t.root, {{"store/", ""}});
             dataFile(t, "store/real.dat", other, other, 0664);
             need(symlink("../store/real.dat", t.path("S/NOXEL.DAT").c_str()) == 0, "symlink");
         },
         {"-D", "A.TXT"}, {}, false, 0, deletedA, "store/real.dat", withoutA},
        {"a data file that is a link planted by another user is not followed (root run)",
         [&](const e2e::Tree& t) {
             need(symlink("../victim.conf", t.path("S/NOXEL.DAT").c_str()) == 0, "symlink");
             need(lchown(t.path("S/NOXEL.DAT").c_str(), other, other) == 0, "lchown");
         },
         {"-AS", "B.TXT"}, {}, false, 5, errorFive("NOXEL.DAT")},
        {"a directory with a default ACL gives the copy none that the data file lacks",
         [&](const e2e::Tree& t) {
             dataFile(t, "S/NOXEL.DAT", 0, 0, 0644);
             std::string command = "setfacl -d -m u:1001:rwx '" + t.path("S") + "'";
             need(std::system(command.c_str()) == 0, "setfacl (Debian package acl) is needed");
         },
         {"-D", "A.TXT"}, {}, false, 0, deletedA, "S/NOXEL.DAT", withoutA},
        {"a data file in a directory where no copy can be made: nothing is erased either",
         [&](const e2e::Tree& t) {
             e2e::createFiles(t.root, {{"store/", ""}});
             dataFile(t, "store/real.dat", nobody, nobody, 0644);
             need(chmod(t.path("store").c_str(), 0555) == 0, "chmod");
             need(symlink("../store/real.dat", t.path("S/NOXEL.DAT").c_str()) == 0, "symlink");
         },
         {"-DE", "A.TXT"}, {}, true, 5, rewriteRefused},
        {"a data file with a second hard link gets a new identity; the other name keeps the old lines",
         [&](const e2e::Tree& t) {
             dataFile(t, "S/NOXEL.DAT", 0, 0, 0644);
             need(link(t.path("S/NOXEL.DAT").c_str(), t.path("S/OTHER.DAT").c_str()) == 0, "link");
         },
         {"-D", "A.TXT"}, {}, false, 0, deletedA, "S/NOXEL.DAT", withoutA},
        {"a FIFO as data file, rewritten",
         [&](const e2e::Tree& t) { need(mkfifo(t.path("S/NOXEL.DAT").c_str(), 0666) == 0, "mkfifo"); },
         {"-D", "A.TXT"}, {}, false, 5, errorFive("NOXEL.DAT")},
        {"a FIFO as data file, appended to",
         [&](const e2e::Tree& t) { need(mkfifo(t.path("S/NOXEL.DAT").c_str(), 0666) == 0, "mkfifo"); },
         {"-AS"}, {}, false, 5, errorFive("NOXEL.DAT")},
        {"a FIFO as data file, listed",
         [&](const e2e::Tree& t) { need(mkfifo(t.path("S/NOXEL.DAT").c_str(), 0666) == 0, "mkfifo"); },
         {"-S"}, {}, false, 5, errorFive("NOXEL.DAT")},
        {"a link to /dev/zero as data file, rewritten",
         [&](const e2e::Tree& t) { need(symlink("/dev/zero", t.path("S/NOXEL.DAT").c_str()) == 0, "symlink"); },
         {"-D", "A.TXT"}, {}, false, 5, errorFive("NOXEL.DAT")},
        {"a link to /dev/zero as data file, listed",
         [&](const e2e::Tree& t) { need(symlink("/dev/zero", t.path("S/NOXEL.DAT").c_str()) == 0, "symlink"); },
         {"-S"}, {}, false, 5, errorFive("NOXEL.DAT")},
        {"a directory as data file",
         [&](const e2e::Tree& t) { need(mkdir(t.path("S/NOXEL.DAT").c_str(), 0777) == 0, "mkdir"); },
         {"-DY", "A.TXT"}, {}, false, 5, errorFive("NOXEL.DAT")},
        {"a dangling link as data file is never created through",
         [&](const e2e::Tree& t) { need(symlink("../made.dat", t.path("S/NOXEL.DAT").c_str()) == 0, "symlink"); },
         {"-ASY"}, {}, false, 5, errorFive("NOXEL.DAT")},
        {"a data file nobody may write but not read, listed",
         [&](const e2e::Tree& t) { dataFile(t, "S/NOXEL.DAT", nobody, nobody, 0200); },
         {"-S"}, {}, true, 5, errorFive("NOXEL.DAT")},
        {"the same, appended to with Y: never created over",
         [&](const e2e::Tree& t) { dataFile(t, "S/NOXEL.DAT", nobody, nobody, 0200); },
         {"-ASY", "B.TXT"}, {}, true, 5, errorFive("NOXEL.DAT")},
        {"NOXEL names the temporary file",
         [&](const e2e::Tree& t) { dataFile(t, "S/$$DIR$$.$$$", 0, 0, 0644); },
         {"-D", "A.TXT"}, {{"NOXEL", "$$DIR$$.$$$"}}, false, 5, rewriteRefused},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        setUpOk = true;
        sharedDirectory(tree);
        c.setUp(tree);
        if (!setUpOk) continue;
        Snapshot before = snapshot(tree.root);
        e2e::Run run;
        run.cwd = "S";
        run.args = c.args;
        run.env = c.env;
        run.unprivileged = c.unprivileged;
        e2e::Result r = runBounded(tree.root, run);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        expectTreeAfter(before, snapshot(tree.root), c.changed, c.after, c.removed);
    }
}

// Sends `sig` to the run and waits for its end: the run ends by the signal,
// the interrupt (a break) as the others.
e2e::Result endBySignal(e2e::Spawned& s, int sig) {
    kill(s.pid, sig);
    return e2e::finish(s);
}

int statusAfterSignal(int sig) { return 128 + sig; }

// A rewrite ended by a signal while it waits in the replace dialogue leaves
// the tree as it was: the questions are asked before any temporary file is
// made, and the data file is untouched. The run ends by the signal, so that
// the shell that started it knows.
TEST(HostileSystem, ASignalDuringARewriteLeavesNoTemporaryFile) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"NOXEL.DAT", data}});
        Snapshot before = snapshot(tree.root);
        e2e::Run run;
        run.args = {"-R", "A.TXT"};
        auto s = e2e::spawn(tree.root, run, e2e::Input::kept);
        ASSERT_TRUE(e2e::readUntilOrStop(s, "Input new Noxel  :"));
        EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
        EXPECT_EQ(endBySignal(s, sig).status, statusAfterSignal(sig));
        expectTreeAfter(before, snapshot(tree.root), "", "");
    }
}

// A signal while a long copy is being written (it has grown past two
// megabytes, and many more are still to come) leaves the tree as it was, as
// the signal ends the run.
TEST(HostileSystem, ASignalWhileALongCopyIsWrittenLeavesNoTemporaryFile) {
    std::string longData = header;
    for (int i = 0; longData.size() < (24u << 20); ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "K%07d DOC  a remark of moderate length\r\n", i);
        longData += line;
    }
    longData += lines({"A________TXT__remark a"});
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        // A busy machine may keep this test from looking while the copy is
        // written; such a try (the run ends first) is made again.
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            e2e::Tree tree;
            e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"NOXEL.DAT", longData}});
            Snapshot before = snapshot(tree.root);
            e2e::Run run;
            run.args = {"-D", "A.TXT"};
            auto s = e2e::spawn(tree.root, run, e2e::Input::none);
            const std::string copy = tree.path("$$DIR$$.$$$");
            struct stat st{};
            bool seen = false;   // the copy was there at some look
            for (int tries = 0; tries < 2000000; ++tries) {
                if (stat(copy.c_str(), &st) == 0) {
                    seen = true;
                    if (st.st_size > (2 << 20)) break;
                } else if (seen) {
                    break;   // the copy is gone: the run got past it unseen
                }
            }
            if (!(st.st_size > (2 << 20) && e2e::exists(copy))) {
                ASSERT_EQ(e2e::finish(s).status, 0) << "the copy never grew, and the run failed";
                continue;
            }
            caught = true;
            ASSERT_EQ(endBySignal(s, sig).status, statusAfterSignal(sig)) << "the run was not ended by the signal";
            expectTreeAfter(before, snapshot(tree.root), "", "");
        }
        EXPECT_TRUE(caught) << "no try saw the copy while it was written";
    }
}

// The same with the break typed at the terminal.
TEST(HostileSystem, ABreakTypedInTheReplaceDialogueLeavesNoTemporaryFile) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"NOXEL.DAT", data}});
    Snapshot before = snapshot(tree.root);
    pty::Child child = pty::runProgram({NOXEL_BINARY, "-R", "A.TXT"},
                                       {{"PATH=/usr/bin:/bin", "LC_ALL=C", "TZ=UTC", "NOXEL_DRIVES=C=" + tree.root},
                                        true},
                                       tree.root);
    std::string shown = pty::readUntil(child, "Input new Noxel  :");
    ASSERT_NE(shown.find("Input new Noxel  :"), std::string::npos) << shown;
    pty::writeKeys(child, "\x03");
    EXPECT_EQ(pty::wait(child), 128 + SIGINT);
    expectTreeAfter(before, snapshot(tree.root), "", "");
}

// An append ended by a signal while it waits for a typed remark leaves the
// lines it has written, each whole, and nothing of the next one.
TEST(HostileSystem, ASignalDuringAnAppendLeavesWholeLines) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"B.TXT", "b"}, {"NOXEL.DAT", header}});
        e2e::Run run;
        run.args = {"-IS", "*.TXT"};
        auto s = e2e::spawn(tree.root, run, e2e::Input::kept);
        ASSERT_TRUE(e2e::readUntilOrStop(s, b("Input new Noxel for[A________TXT]:")));
        e2e::sendInput(s, "typed a\n", false);
        ASSERT_TRUE(e2e::readUntilOrStop(s, b("Input new Noxel for[B________TXT]:")));
        EXPECT_EQ(endBySignal(s, sig).status, statusAfterSignal(sig));
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), header + lines({"A________TXT__typed a"}));
        EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
    }
}

}  // namespace
