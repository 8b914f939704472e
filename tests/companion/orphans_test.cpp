// noxel-find --orphans and --delete on real trees: the lines that a plain mv
// or rm left behind are listed as they are stored, every other line and every
// other directory's data file stays as it was; dropping goes through the lock
// and the atomic rewrite, finds the lines again under the lock, keeps the
// data file's link and mode, and refuses what it may not rewrite; a listed
// line is given back to its file by noxel-mv --remark-only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "companion/harness.h"
#include "support/writers_lock.h"

namespace {

using comp::dat;
using comp::find;
using comp::J;
using comp::L;
using comp::Snapshot;

// A directory after `mv foo.txt new.txt` and `rm bar.txt`, its subdirectory
// after `rm old.txt`, and one with nothing lost.
const std::string aData = dat({L("FOO.TXT", "  foo remark"), L("KEEP.TXT", "  kept"), ":colon line", "short line",
                               L("BAR.TXT", "  bar remark"), J("gone.txt", "  dotted and gone"),
                               "lost     txt  lower case and gone", L("SUB", "\\ the sub")});
const std::string aKept = dat({L("KEEP.TXT", "  kept"), ":colon line", "short line", L("SUB", "\\ the sub")});
const std::string subData = dat({L("OLD.TXT", "  old remark"), L("HERE.TXT", "  here")});

std::vector<e2e::File> lostTree() {
    // clang-format off
    return {{"a/NOXEL.DAT", aData}, {"a/new.txt", "foo"}, {"a/keep.txt", ""}, {"a/sub/NOXEL.DAT", subData},
            {"a/sub/here.txt", ""}, {"c/NOXEL.DAT", dat({L("C.TXT", "  c")})}, {"c/c.txt", ""}};
    // clang-format on
}

const std::string aLost = "a/FOO.TXT\tfoo remark\na/BAR.TXT\tbar remark\na/GONE.TXT\tdotted and gone\n"
                          "a/LOST.TXT\tlower case and gone\n";

TEST(FindOrphans, LostLinesAreListedAndDroppedAndNothingElseChanges) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string out;
        std::function<void(Snapshot&)> change;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"listed, nothing written", {"--orphans", "a", "c"}, aLost, nullptr},
        {"-r: the subdirectory's own", {"--orphans", "-r", "a"}, aLost + "a/sub/OLD.TXT\told remark\n", nullptr},
        {"-l", {"--orphans", "-l", "a/sub"}, "a/sub/OLD.TXT\n", nullptr},
        {"--delete drops exactly those and prints them", {"--orphans", "--delete", "a", "c"}, aLost,
         [](Snapshot& s) { s["a/NOXEL.DAT"] = aKept; }},
        {"--delete -r", {"--delete", "--orphans", "-r", "a"}, aLost + "a/sub/OLD.TXT\told remark\n",
         [](Snapshot& s) {
             s["a/NOXEL.DAT"] = aKept;
             s["a/sub/NOXEL.DAT"] = dat({L("HERE.TXT", "  here")});
         }},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree t;
        e2e::createFiles(t.root, lostTree());
        Snapshot expected = comp::snapshot(t.root);
        if (c.change) c.change(expected);
        e2e::Result o = find(t.root, c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(comp::differences(comp::snapshot(t.root), expected), "");
        if (!c.change) continue;
        // Nothing is left to drop.
        o = find(t.root, c.args);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(comp::differences(comp::snapshot(t.root), expected), "");
    }
}

TEST(FindOrphans, ALostRemarkIsGivenBackByItsListedPath) {
    e2e::Tree t;
    e2e::createFiles(t.root, lostTree());
    e2e::Result o = find(t.root, {"--orphans", "-l", "a"});
    ASSERT_EQ(o.out.substr(0, o.out.find('\n')), "a/FOO.TXT");
    Snapshot expected = comp::snapshot(t.root);
    e2e::Result mv = comp::companion(t.root, NOXEL_MV_BINARY, {"--remark-only", "a/FOO.TXT", "a/new.txt"});
    EXPECT_EQ(mv.status, 0) << mv.err;
    expected["a/NOXEL.DAT"] = dat({L("NEW.TXT", "  foo remark"), L("KEEP.TXT", "  kept"), ":colon line", "short line",
                                   L("BAR.TXT", "  bar remark"), J("gone.txt", "  dotted and gone"),
                                   "lost     txt  lower case and gone", L("SUB", "\\ the sub")});
    EXPECT_EQ(comp::differences(comp::snapshot(t.root), expected), "");
    o = find(t.root, {"foo remark", "a"});
    EXPECT_EQ(o.out, "a/new.txt\tfoo remark\n");
}

// A central data file: a line is lost when it names no file in any directory
// searched; the lines of the others are kept.
TEST(FindOrphans, TheCentralDataFileKeepsTheLinesOfEveryDirectorySearched) {
    e2e::Tree t;
    const std::string central = dat({L("A.TXT", "  of a"), L("B.TXT", "  of b"), L("LOST.TXT", "  of none")});
    // clang-format off
    e2e::createFiles(t.root, {{"notes/NOXEL.DAT", central}, {"a/a.txt", ""}, {"b/b.txt", ""},
                              {"a/NOXEL.DAT", dat({L("OWN.TXT", "  not read")})}});
    // clang-format on
    std::vector<std::pair<std::string, std::string>> env = {{"MAN", t.path("notes")}};
    Snapshot before = comp::snapshot(t.root);
    e2e::Result o = find(t.root, {"--orphans", "a", "b"}, env);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, t.path("notes") + "/LOST.TXT\tof none\n");
    o = find(t.root, {"--orphans", "a"}, env);   // what b holds is lost to a search of a alone
    EXPECT_EQ(o.out, t.path("notes") + "/B.TXT\tof b\n" + t.path("notes") + "/LOST.TXT\tof none\n");
    EXPECT_EQ(comp::differences(comp::snapshot(t.root), before), "");
    o = find(t.root, {"--orphans", "--delete", "--all-served", "a", "b"}, {{"MAN", "C:\\NOTES"}});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "C:\\NOTES\\LOST.TXT\tof none\n");
    before["notes/NOXEL.DAT"] = dat({L("A.TXT", "  of a"), L("B.TXT", "  of b")});
    EXPECT_EQ(comp::differences(comp::snapshot(t.root), before), "");
}

// A central data file serving a, b and b/closed, with a line of no file;
// a and b hold data files of their own too, which noxel does not read while
// MAN is set.
const std::string centralData = dat({L("A1.TXT", "  of a"), L("B1.TXT", "  of b"), J("b2.txt", "  of b too"),
                                     L("C.TXT", "  of b/closed"), L("LOST.TXT", "  of none")});
// clang-format off
const std::vector<e2e::File> centralTree = {
    {"notes/NOXEL.DAT", centralData}, {"a/a1.txt", ""}, {"a/NOXEL.DAT", dat({L("OWN.TXT", "  not read")})},
    {"b/b1.txt", ""}, {"b/b2.txt", ""}, {"b/NOXEL.DAT", dat({L("OWN.TXT", "  not read")})}, {"b/closed/c.txt", ""}};
// clang-format on

// --delete drops a central data file's lines only when the user says that
// the directories searched are all it serves, and all of them were read:
// else a line of a file in a directory not searched would look lost.
TEST(FindOrphans, ACentralDataFileIsRewrittenOnlyForEveryDirectoryItServes) {
    const std::string refused =
        "noxel-find: --delete: the central data file 'C:\\NOTES\\NOXEL.DAT' serves every directory listed while MAN "
        "is set: the lines of files in directories not searched would look lost; nothing was changed (--all-served: "
        "the directories searched are all it serves)\n";
    const std::string unread = "noxel-find: --delete: not every directory searched could be read, and the lines of "
                               "their files in 'C:\\NOTES\\NOXEL.DAT' would look lost; nothing was changed\n";
    const std::string note = "noxel-find: note: the central data file 'C:\\NOTES\\NOXEL.DAT' serves every directory "
                             "listed while MAN is set: the lines shown name no file in the directories searched, and "
                             "may name files in others\n";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lost;   // the names listed, under MAN
        std::string err;
        bool dropped = false;            // LOST.TXT's line is gone, and no other
        bool unprivileged = false;       // run as nobody, b/closed out of its reach
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"--delete over a alone: b's lines would look lost", {"--orphans", "--delete", "a"}, 2, {}, refused},
        {"--delete over every directory, not said so", {"--orphans", "--delete", "-r", "a", "b"}, 2, {}, refused},
        {"--all-served over every directory", {"--orphans", "--delete", "--all-served", "-r", "a", "b"}, 0,
         {"LOST.TXT\tof none"}, "", true},
        {"--all-served, but a directory named is not there",
         {"--orphans", "--delete", "--all-served", "-r", "a", "b", "nowhere"}, 2, {},
         "noxel-find: cannot read directory 'nowhere': No such file or directory\n" + unread},
        {"--all-served, but a subdirectory cannot be read",
         {"--orphans", "--delete", "--all-served", "-r", "a", "b"}, 2, {},
         "noxel-find: cannot read directory 'b/closed': Permission denied\n" + unread, false, true},
        {"listed over a alone: what b holds looks lost, and it is said so", {"--orphans", "a"}, 0,
         {"B1.TXT\tof b", "B2.TXT\tof b too", "C.TXT\tof b/closed", "LOST.TXT\tof none"}, note},
        {"listed with --all-served", {"--orphans", "--all-served", "-r", "a", "b"}, 0, {"LOST.TXT\tof none"}, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unprivileged && geteuid() != 0) continue;   // needs root to run as the user nobody
        e2e::Tree t;
        e2e::createFiles(t.root, centralTree);
        if (c.unprivileged) {
            // The central file is the user's own, so that only the rule keeps its lines.
            ASSERT_EQ(chown(t.path("notes").c_str(), e2e::nobodyUid, e2e::nobodyGid), 0);
            ASSERT_EQ(chown(t.path("notes/NOXEL.DAT").c_str(), e2e::nobodyUid, e2e::nobodyGid), 0);
            ASSERT_EQ(chmod(t.path("b/closed").c_str(), 0700), 0);
        }
        comp::Nodes expected = comp::nodes(t.root);
        if (c.dropped) {
            comp::rewritten(expected, "notes/NOXEL.DAT",
                            dat({L("A1.TXT", "  of a"), L("B1.TXT", "  of b"), J("b2.txt", "  of b too"),
                                 L("C.TXT", "  of b/closed")}));
        }
        e2e::Run run;
        run.binary = NOXEL_FIND_BINARY;
        run.args = c.args;
        run.env = {{"MAN", t.path("notes")}};
        run.unprivileged = c.unprivileged;
        run.errApart = true;
        run.timeLimit = 60;
        e2e::Result o = e2e::runNoxel(t.root, run);
        EXPECT_EQ(o.status, c.status) << o.err;
        std::string out;
        for (const std::string& line : c.lost) out += t.path("notes") + "/" + line + "\n";
        EXPECT_EQ(o.out, out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(comp::differences(comp::nodes(t.root), expected), "");
    }
}

// Directories whose own data files are links to one file: its lines are
// dropped only for all of them together, and only when the user says that
// no other directory shares it.
TEST(FindOrphans, ADataFileThatIsALinkIsRewrittenOnlyForEveryDirectoryItServes) {
    const std::string shared = dat({L("A1.TXT", "  of a"), L("B1.TXT", "  of b"), L("LOST.TXT", "  of none")});
    const std::string refused = "noxel-find: --delete: the data file 'a/NOXEL.DAT' is a link, which other directories "
                                "may share: the lines of files in directories not searched would look lost; nothing "
                                "was dropped from it (--all-served: the directories searched are all it serves)\n";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
        bool dropped = false;      // LOST.TXT's line is gone from the shared file, and no other
        bool ownDropped = false;   // c's own lost line is gone
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"--delete over a alone", {"--orphans", "--delete", "a"}, 2, "", refused},
        {"--delete over both and a plain one, not said so: the plain one is rewritten",
         {"--orphans", "--delete", "a", "b", "c"}, 2, "c/GONE.TXT\tof c\n", refused, false, true},
        {"--all-served over both: their file once", {"--orphans", "--delete", "--all-served", "a", "b"}, 0,
         "a/LOST.TXT\tof none\n", "", true},
        {"listed over a alone, and said so", {"--orphans", "a"}, 0, "a/B1.TXT\tof b\na/LOST.TXT\tof none\n",
         "noxel-find: note: the data file 'a/NOXEL.DAT' is a link, which other directories may share: the lines "
         "shown name no file in the directories searched, and may name files in others\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree t;
        // clang-format off
        e2e::createFiles(t.root, {{"store/shared.dat", shared}, {"a/a1.txt", ""}, {"b/b1.txt", ""},
                                  {"c/NOXEL.DAT", dat({L("GONE.TXT", "  of c")})}});
        // clang-format on
        ASSERT_EQ(symlink("../store/shared.dat", t.path("a/NOXEL.DAT").c_str()), 0);
        ASSERT_EQ(symlink("../store/shared.dat", t.path("b/NOXEL.DAT").c_str()), 0);
        comp::Nodes expected = comp::nodes(t.root);
        if (c.dropped) comp::rewritten(expected, "store/shared.dat", dat({L("A1.TXT", "  of a"), L("B1.TXT", "  of b")}));
        if (c.ownDropped) comp::rewritten(expected, "c/NOXEL.DAT", dat({}));
        e2e::Result o = find(t.root, c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(comp::differences(comp::nodes(t.root), expected), "");
    }
}

std::string fixture(const std::string& name) {
    return e2e::readFile(std::string(NOXEL_SOURCE_DIR) + "/tests/scan/fixtures/" + name);
}

// LEVEL1.LZH (made by a real archiver) with its first header's level made 3,
// which no walk reads: a damaged archive.
std::string damagedLzh() {
    std::string bytes = fixture("LEVEL1.LZH");
    bytes[20] = 3;
    return bytes;
}

// The members of an archive (option X) are no lost files: MEMBERS.ARC holds
// MIXED.DOC, README.TXT, TWELVE12.TXT, LOWER.TXT and Z, LEVEL1.LZH the same
// names and NOTES.DOC.
TEST(FindOrphans, TheLinesOfArchiveMembersAreNotLost) {
    e2e::Tree t;
    const std::string data = dat({L("MEMBERS.ARC", "  the archive"), L("MIXED.DOC", "+ a member"), L("Z", "+ z"),
                                  L("NOTES.DOC", "+ of the other archive"), L("GONE.TXT", "  lost")});
    // clang-format off
    e2e::createFiles(t.root, {{"a/NOXEL.DAT", data}, {"a/members.arc", fixture("MEMBERS.ARC")},
                              {"a/level1.lzh", fixture("LEVEL1.LZH")}});
    // clang-format on
    e2e::Result o = find(t.root, {"--orphans", "--delete", "a"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "a/GONE.TXT\tlost\n");
    // clang-format off
    EXPECT_EQ(e2e::readFile(t.path("a/NOXEL.DAT")), dat({L("MEMBERS.ARC", "  the archive"), L("MIXED.DOC", "+ a member"),
                                                          L("Z", "+ z"), L("NOTES.DOC", "+ of the other archive")}));
    // clang-format on
}

TEST(FindOrphans, WhatCannotBeToldOrRewrittenIsKept) {
    struct Case {
        std::string name;
        std::vector<e2e::File> more;
        std::function<void(const std::string&)> prepare;   // given the tree's root
        std::string err;
        int status;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a read-only data file", {}, [](const std::string& r) { chmod((r + "/a/NOXEL.DAT").c_str(), 0444); },
         "noxel-find: the lost lines cannot be dropped from 'a/NOXEL.DAT': access denied; nothing was dropped\n", 2},
        {"a damaged archive: its members' lines could look lost", {{"a/old.lzh", damagedLzh()}}, nullptr,
         "noxel-find: the archive 'a/old.lzh' is damaged: its members' lines cannot be told from lost ones, so "
         "'a/NOXEL.DAT' is left as it is\n",
         2},
        {"a FIFO at the data file's name",
         {},
         [](const std::string& r) {
             unlink((r + "/a/NOXEL.DAT").c_str());
             mkfifo((r + "/a/NOXEL.DAT").c_str(), 0644);
         },
         "noxel-find: data file 'a/NOXEL.DAT' cannot be locked: access denied; nothing was dropped\n", 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree t;
        e2e::createFiles(t.root, lostTree());
        e2e::createFiles(t.root, c.more);
        if (c.prepare) c.prepare(t.root);
        Snapshot before = comp::snapshot(t.root);
        e2e::Result o = find(t.root, {"--orphans", "--delete", "a"});
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(comp::differences(comp::snapshot(t.root), before), "");
    }
}

TEST(FindOrphans, ARewriteKeepsTheDataFilesLinkAndMode) {
    e2e::Tree t;
    e2e::createFiles(t.root, {{"store/a.dat", aData}, {"a/new.txt", ""}, {"a/keep.txt", ""}, {"a/sub/", ""}});
    chmod(t.path("store/a.dat").c_str(), 0640);
    EXPECT_EQ(symlink("../store/a.dat", t.path("a/NOXEL.DAT").c_str()), 0);
    e2e::Result o = find(t.root, {"--orphans", "--delete", "--all-served", "a"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, aLost);
    struct stat st;
    ASSERT_EQ(lstat(t.path("a/NOXEL.DAT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(t.path("store/a.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(e2e::readFile(t.path("store/a.dat")), aKept);
    EXPECT_FALSE(e2e::exists(t.path("store/$$DIR$$.$$$")));
}

// Starts noxel-find --orphans --delete on directory a, whose data file
// another writer holds locked (`held`), and gives it once it says that it
// waits for the lock, with the message it said.
e2e::Spawned startWaitingForLock(e2e::Tree& t, int held, std::string& waiting) {
    EXPECT_GE(held, 0);
    e2e::Run run;
    run.binary = NOXEL_FIND_BINARY;
    run.args = {"--orphans", "--delete", "a"};
    run.errApart = true;
    run.timeLimit = 60;
    e2e::Spawned s = e2e::spawn(t.root, run);
    waiting = "noxel-find: waiting for another run to finish with C:\\A\\NOXEL.DAT\n";
    for (int i = 0; i < 3000 && e2e::readFile(s.errPath) != waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return s;
}

// A writer holds the lock while it puts a line before the others: the lines
// are found again once the lock is had, so exactly the lost ones go, the new
// lost one among them.
TEST(FindOrphans, TheLinesAreFoundAgainUnderTheLock) {
    e2e::Tree t;
    e2e::createFiles(t.root, lostTree());
    int held = wlock::hold(t.path("a/NOXEL.DAT"));   // close-on-exec: the run does not inherit the lock
    std::string waiting;
    e2e::Spawned s = startWaitingForLock(t, held, waiting);
    std::string now = dat({L("NEWLOST.TXT", "  lost meanwhile"), L("FOO.TXT", "  foo remark"), L("KEEP.TXT", "  kept"),
                           ":colon line", "short line", L("BAR.TXT", "  bar remark"), J("gone.txt", "  dotted and gone"),
                           "lost     txt  lower case and gone", L("SUB", "\\ the sub")});
    ASSERT_EQ(ftruncate(held, 0), 0);
    ASSERT_EQ(pwrite(held, now.data(), now.size(), 0), static_cast<ssize_t>(now.size()));
    close(held);
    e2e::Result o = e2e::finish(s);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, waiting);
    EXPECT_EQ(o.out, "a/NEWLOST.TXT\tlost meanwhile\n" + aLost);
    EXPECT_EQ(e2e::readFile(t.path("a/NOXEL.DAT")), aKept);
}

// The data file is made a link to another directory's while the run waits
// for the lock: that file may serve others, so it is left as it is.
TEST(FindOrphans, ADataFileMadeALinkMeanwhileIsLeftAsItIs) {
    e2e::Tree t;
    e2e::createFiles(t.root, lostTree());
    e2e::createFiles(t.root, {{"b/NOXEL.DAT", dat({L("FOO.TXT", "  of b's foo")})}, {"b/foo.txt", ""}});
    int held = wlock::hold(t.path("a/NOXEL.DAT"));
    std::string waiting;
    e2e::Spawned s = startWaitingForLock(t, held, waiting);
    ASSERT_EQ(unlink(t.path("a/NOXEL.DAT").c_str()), 0);
    ASSERT_EQ(symlink("../b/NOXEL.DAT", t.path("a/NOXEL.DAT").c_str()), 0);
    comp::Nodes expected = comp::nodes(t.root);
    close(held);
    e2e::Result o = e2e::finish(s);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, waiting + "noxel-find: --delete: the data file 'a/NOXEL.DAT' became a link while it was "
                               "searched; nothing was dropped from it\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(comp::differences(comp::nodes(t.root), expected), "");
}

}  // namespace
