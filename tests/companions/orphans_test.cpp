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

#include "companions/harness.h"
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
    return {{"a/NOXEL.DAT", aData}, {"a/new.txt", "foo"}, {"a/keep.txt", ""}, {"a/sub/NOXEL.DAT", subData},
            {"a/sub/here.txt", ""}, {"c/NOXEL.DAT", dat({L("C.TXT", "  c")})}, {"c/c.txt", ""}};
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
    e2e::createFiles(t.root, {{"notes/NOXEL.DAT", central}, {"a/a.txt", ""}, {"b/b.txt", ""},
                              {"a/NOXEL.DAT", dat({L("OWN.TXT", "  not read")})}});
    std::vector<std::pair<std::string, std::string>> env = {{"MAN", t.path("notes")}};
    Snapshot before = comp::snapshot(t.root);
    e2e::Result o = find(t.root, {"--orphans", "a", "b"}, env);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, t.path("notes") + "/LOST.TXT\tof none\n");
    o = find(t.root, {"--orphans", "a"}, env);   // what b holds is lost to a search of a alone
    EXPECT_EQ(o.out, t.path("notes") + "/B.TXT\tof b\n" + t.path("notes") + "/LOST.TXT\tof none\n");
    EXPECT_EQ(comp::differences(comp::snapshot(t.root), before), "");
    o = find(t.root, {"--orphans", "--delete", "a", "b"}, {{"MAN", "C:\\NOTES"}});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "C:\\NOTES\\LOST.TXT\tof none\n");
    before["notes/NOXEL.DAT"] = dat({L("A.TXT", "  of a"), L("B.TXT", "  of b")});
    EXPECT_EQ(comp::differences(comp::snapshot(t.root), before), "");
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
    e2e::createFiles(t.root, {{"a/NOXEL.DAT", data}, {"a/members.arc", fixture("MEMBERS.ARC")},
                              {"a/level1.lzh", fixture("LEVEL1.LZH")}});
    e2e::Result o = find(t.root, {"--orphans", "--delete", "a"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "a/GONE.TXT\tlost\n");
    EXPECT_EQ(e2e::readFile(t.path("a/NOXEL.DAT")), dat({L("MEMBERS.ARC", "  the archive"), L("MIXED.DOC", "+ a member"),
                                                          L("Z", "+ z"), L("NOTES.DOC", "+ of the other archive")}));
}

TEST(FindOrphans, WhatCannotBeToldOrRewrittenIsKept) {
    struct Case {
        std::string name;
        std::vector<e2e::File> more;
        std::function<void(const std::string&)> prepare;   // given the tree's root
        std::string err;
        int status;
    };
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
    e2e::Result o = find(t.root, {"--orphans", "--delete", "a"});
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

// A writer holds the lock while it puts a line before the others: the lines
// are found again once the lock is had, so exactly the lost ones go, the new
// lost one among them.
TEST(FindOrphans, TheLinesAreFoundAgainUnderTheLock) {
    e2e::Tree t;
    e2e::createFiles(t.root, lostTree());
    int held = wlock::hold(t.path("a/NOXEL.DAT"));   // close-on-exec: the run does not inherit the lock
    ASSERT_GE(held, 0);
    e2e::Run run;
    run.binary = NOXEL_FIND_BINARY;
    run.args = {"--orphans", "--delete", "a"};
    run.errApart = true;
    run.timeLimit = 60;
    e2e::Spawned s = e2e::spawn(t.root, run);
    // Until it says that it waits for the lock.
    const std::string waiting = "noxel-find: waiting for another run to finish with C:\\A\\NOXEL.DAT\n";
    for (int i = 0; i < 3000 && e2e::readFile(s.errPath) != waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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

}  // namespace
