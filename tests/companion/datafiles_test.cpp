// noxel-mv and noxel-cp on data files as a shared host leaves them: entries
// at the data file's name that are no readable regular file, a leftover or
// planted temporary name, a data file reached through a link from a second
// directory, lines longer than the read buffer, names whose aliases must not
// shift when a neighbour leaves, text behind a Ctrl-Z end mark, and two
// companions rewriting one data file at once, each with two rewrites under
// its lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "companion/harness.h"

namespace {

using comp::companion;
using comp::dat;
using comp::L;
using comp::Snapshot;

// Waits for a started run; a run that has not ended after a generous wait
// (a guard against a hang, not a measurement) is killed and reported.
e2e::Result finishGuarded(e2e::Spawned s, bool& hung) {
    hung = !e2e::endsWithin(s, 60);
    if (hung) kill(s.pid, SIGKILL);
    return e2e::finish(s);
}

// The lines of a data file but its header, as a multiset.
std::multiset<std::string> remarkLines(const std::string& path) {
    std::multiset<std::string> lines;
    std::string bytes = e2e::readFile(path);
    std::size_t start = bytes.find("\r\n");
    while (start != std::string::npos && start + 2 < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start + 2);
        lines.insert(bytes.substr(start + 2, end - start - 2));
        start = end;
    }
    return lines;
}

TEST(CompanionDataFiles, AnEntryThatIsNoReadableDataFileIsRefusedAndNothingChanges) {
    struct Case {
        std::string name;
        std::string where;                               // "a" (the source's) or "b" (the target's)
        std::function<void(const std::string&)> make;    // makes the entry at that data file's name
    };
    const std::vector<Case> cases = {
        {"a FIFO at the target", "b", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
        {"a FIFO at the source", "a", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
        {"a dangling link at the target (never created over)", "b",
         [](const std::string& p) { ASSERT_EQ(symlink("nowhere.dat", p.c_str()), 0); }},
        {"a directory at the target", "b", [](const std::string& p) { mkdir(p.c_str(), 0755); }},
        {"a link to a device at the target", "b",
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
    };
    for (const char* binary : {NOXEL_MV_BINARY, NOXEL_CP_BINARY}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(binary) + ": " + c.name);
            e2e::Tree tree;
            e2e::createFiles(tree.root, {{"a/foo.txt", "f"}, {"b/", ""}});
            if (c.where == "b") e2e::writeFile(tree.path("a/NOXEL.DAT"), dat({L("FOO.TXT", "  foo remark")}));
            c.make(tree.path(c.where + "/NOXEL.DAT"));
            Snapshot before = comp::snapshot(tree.root);
            e2e::Result o = companion(tree.root, binary, {"a/foo.txt", "b/"});
            EXPECT_EQ(o.status, 1);
            std::string dos = c.where == "a" ? "C:\\A\\NOXEL.DAT" : "C:\\B\\NOXEL.DAT";
            EXPECT_NE(o.err.find("to 'b/foo.txt': data file '" + dos + "': access denied; nothing was done"),
                      std::string::npos)
                << o.err;
            EXPECT_EQ(comp::differences(comp::snapshot(tree.root), before), "");
        }
    }
}

TEST(CompanionDataFiles, ADataFileThatMayNotBeRewrittenStopsTheRunBeforeItStarts) {
    struct Case {
        std::string name;
        const char* binary;
        std::string readOnly;   // the data file made read-only
        std::vector<std::string> args;
        std::string errPart;    // empty: the run goes through
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a move out of a read-only data file", NOXEL_MV_BINARY, "a/NOXEL.DAT", {"a/foo.txt", "b/"},
         "cannot move 'a/foo.txt' to 'b/foo.txt': the remark cannot be removed from 'C:\\A\\NOXEL.DAT': access "
         "denied; nothing was moved"},
        {"a rename in a read-only data file", NOXEL_MV_BINARY, "a/NOXEL.DAT", {"a/foo.txt", "a/new.txt"},
         "the remark cannot be written to 'C:\\A\\NOXEL.DAT': access denied; nothing was moved"},
        {"overwriting a target whose remark cannot be dropped", NOXEL_CP_BINARY, "b/NOXEL.DAT",
         {"a/bare.txt", "b/old.txt"}, "the remark cannot be written to 'C:\\B\\NOXEL.DAT': access denied; nothing was copied"},
        {"a copy leaves the source's data file alone", NOXEL_CP_BINARY, "a/NOXEL.DAT", {"a/foo.txt", "b/"}, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        // clang-format off
        e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("FOO.TXT", "  foo remark")})}, {"a/foo.txt", "f"},
                                     {"a/bare.txt", "b"}, {"b/NOXEL.DAT", dat({L("OLD.TXT", "  old")})},
                                     {"b/old.txt", "o"}});
        // clang-format on
        chmod(tree.path(c.readOnly).c_str(), 0444);
        Snapshot before = comp::snapshot(tree.root);
        e2e::Result o = companion(tree.root, c.binary, c.args);
        if (c.errPart.empty()) {
            EXPECT_EQ(o.status, 0) << o.err;
            comp::copy(before, "a/foo.txt", "b/foo.txt");
            before["b/NOXEL.DAT"] = dat({L("OLD.TXT", "  old"), L("FOO.TXT", "  foo remark")});
        } else {
            EXPECT_EQ(o.status, 1);
            EXPECT_NE(o.err.find(c.errPart), std::string::npos) << o.err;
        }
        EXPECT_EQ(comp::differences(comp::snapshot(tree.root), before), "");
    }
}

TEST(CompanionDataFiles, APlantedTemporaryNameIsNeverFollowed) {
    // Whatever holds the temporary name beside a data file is removed as an
    // entry; the copy is made fresh and the file it pointed to stays as it was.
    e2e::Tree tree;
    // clang-format off
    e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("FOO.TXT", "  foo remark")})}, {"a/foo.txt", "f"},
                                 {"b/NOXEL.DAT", dat({L("OLD.TXT", "  old")})}, {"victim.conf", "secret\n"}});
    // clang-format on
    ASSERT_EQ(symlink("../victim.conf", tree.path("b/$$DIR$$.$$$").c_str()), 0);
    ASSERT_EQ(symlink("../victim.conf", tree.path("a/$$DIR$$.$$$").c_str()), 0);
    Snapshot expected = comp::snapshot(tree.root);
    e2e::Result o = companion(tree.root, NOXEL_MV_BINARY, {"a/foo.txt", "b/"});
    EXPECT_EQ(o.status, 0) << o.err;
    comp::rename(expected, "a/foo.txt", "b/foo.txt");
    expected.erase("a/$$DIR$$.$$$");
    expected.erase("b/$$DIR$$.$$$");
    expected["a/NOXEL.DAT"] = dat({});
    expected["b/NOXEL.DAT"] = dat({L("OLD.TXT", "  old"), L("FOO.TXT", "  foo remark")});
    EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
}

TEST(CompanionDataFiles, ADataFileReachedFromTwoDirectoriesIsLockedOnceAndStaysALink) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string from, to;
        std::string data;   // a/NOXEL.DAT after the run
    };
    const std::string start = dat({L("FOO.TXT", "  foo remark"), L("BAR.TXT", "  bar")});
    // clang-format off
    const std::vector<Case> cases = {
        {"the same name: the one line serves both places", {"a/foo.txt", "b/"}, "a/foo.txt", "b/foo.txt", start},
        {"a new name: only the name field changes", {"a/foo.txt", "b/baz.txt"}, "a/foo.txt", "b/baz.txt",
         dat({L("BAZ.TXT", "  foo remark"), L("BAR.TXT", "  bar")})},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"a/NOXEL.DAT", start}, {"a/foo.txt", "f"}, {"b/", ""}});
        ASSERT_EQ(symlink("../a/NOXEL.DAT", tree.path("b/NOXEL.DAT").c_str()), 0);
        Snapshot expected = comp::snapshot(tree.root);
        e2e::Run run;
        run.binary = NOXEL_MV_BINARY;
        run.args = c.args;
        run.errApart = true;
        bool hung = false;
        e2e::Result o = finishGuarded(e2e::spawn(tree.root, run), hung);
        ASSERT_FALSE(hung) << "the run waited for its own lock";
        EXPECT_EQ(o.status, 0) << o.err;
        comp::rename(expected, c.from, c.to);
        expected["a/NOXEL.DAT"] = c.data;
        EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
    }
}

// Found by fuzzing: a batch wrote a data file reached by two names (hard
// links) by the first name only, so a remark for the other place landed in
// a data file that no longer served it once the rewrite had put a new file there.
TEST(CompanionDataFiles, ARemarkArrivesInTheDataFileOfItsPlaceWhenTwoPlacesShareOneByHardLinks) {
    e2e::Tree tree;
    const std::string start = dat({L("BAR.DOC", "  bar remark"), L("ZED.TXT", "  zed")});
    // clang-format off
    e2e::createFiles(tree.root, {{"a/NOXEL.DAT", start}, {"a/bar.doc", "b"}, {"a/s/NOXEL.DAT", dat({L("S.TXT", "  s remark")})},
                                 {"a/s/s.txt", "s"}, {"b/", ""}});
    // clang-format on
    ASSERT_EQ(link(tree.path("a/NOXEL.DAT").c_str(), tree.path("b/NOXEL.DAT").c_str()), 0);
    e2e::Result o = companion(tree.root, NOXEL_MV_BINARY, {"a/bar.doc", "a/s/s.txt", "b"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(e2e::readFile(tree.path("b/NOXEL.DAT")), dat({L("BAR.DOC", "  bar remark"), L("ZED.TXT", "  zed"), L("S.TXT", "  s remark")}));
    EXPECT_EQ(e2e::readFile(tree.path("a/s/NOXEL.DAT")), dat({}));
    EXPECT_EQ(e2e::readFile(tree.path("b/s.txt")), "s");
}

TEST(CompanionDataFiles, LinesLongerThanTheReadBufferAreCarriedAndKeptWhole) {
    const std::string longRemark = "  " + std::string(150000, 'r') + "end";
    const std::string otherLong = "  " + std::string(70000, 'o');
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("BAR.TXT", otherLong), L("FOO.TXT", longRemark),
                                                      L("BAZ.TXT", "  baz")})},
                                 {"a/foo.txt", "f"},
                                 {"b/NOXEL.DAT", dat({L("OLD.TXT", otherLong)})}});
    Snapshot expected = comp::snapshot(tree.root);
    e2e::Result o = companion(tree.root, NOXEL_MV_BINARY, {"a/foo.txt", "b/"});
    EXPECT_EQ(o.status, 0) << o.err;
    comp::rename(expected, "a/foo.txt", "b/foo.txt");
    expected["a/NOXEL.DAT"] = dat({L("BAR.TXT", otherLong), L("BAZ.TXT", "  baz")});
    expected["b/NOXEL.DAT"] = dat({L("OLD.TXT", otherLong), L("FOO.TXT", longRemark)});
    EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
}

TEST(CompanionDataFiles, TextBehindACtrlZMarkStaysBehindIt) {
    // A Ctrl-Z with 128 bytes or more after it (an old editor's end mark with
    // text behind it) is kept with those bytes by every writer, the lines it
    // writes going before it; one among the last 128 bytes is cut off as
    // appending cuts it.
    const std::string tail = "\x1a" + std::string(200, 'T');
    const std::string shortTail = "\x1a" + std::string(127, 'T');
    const std::string foo = L("FOO.TXT", "  foo remark");
    struct Case {
        std::string name;
        const char* binary;
        std::vector<std::string> args;
        std::string markIn;        // "a" or "b": the data file given the mark and `mark`
        std::string mark;
        std::string a, b;          // a/NOXEL.DAT and b/NOXEL.DAT after the run
        std::string moved;         // "from=to" of the file moved or copied (a copy keeps its source)
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a move into a marked data file", NOXEL_MV_BINARY, {"a/foo.txt", "b/"}, "b", tail, dat({}),
         dat({L("OLD.TXT", "  old"), foo}) + tail, "a/foo.txt=b/foo.txt"},
        {"a move out of a marked data file", NOXEL_MV_BINARY, {"a/foo.txt", "b/"}, "a", tail, dat({}) + tail,
         dat({L("OLD.TXT", "  old"), foo}), "a/foo.txt=b/foo.txt"},
        {"a copy into a marked data file", NOXEL_CP_BINARY, {"a/foo.txt", "b/"}, "b", tail, dat({foo}),
         dat({L("OLD.TXT", "  old"), foo}) + tail, ""},
        {"a rename in a marked data file", NOXEL_MV_BINARY, {"a/foo.txt", "a/bar.txt"}, "a", tail,
         dat({L("BAR.TXT", "  foo remark")}) + tail, dat({L("OLD.TXT", "  old")}), "a/foo.txt=a/bar.txt"},
        {"a remark given to another file", NOXEL_MV_BINARY, {"--remark-only", "b/old.txt", "a/foo.txt"}, "a", tail,
         dat({L("FOO.TXT", "  old")}) + tail, dat({}), ""},
        {"an end mark in the last 128 bytes is cut off", NOXEL_MV_BINARY, {"a/foo.txt", "b/"}, "b", shortTail,
         dat({}), dat({L("OLD.TXT", "  old"), foo}), "a/foo.txt=b/foo.txt"},
        {"lost lines dropped by noxel-find", NOXEL_FIND_BINARY, {"--orphans", "--delete", "a"}, "a", tail,
         dat({foo}) + tail, dat({L("OLD.TXT", "  old")}), ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        std::string a = dat({foo}), b = dat({L("OLD.TXT", "  old")});
        if (c.markIn == "a") a += c.mark;
        if (c.markIn == "b") b += c.mark;
        if (std::string(c.binary) == NOXEL_FIND_BINARY) a = dat({foo, L("GONE.TXT", "  lost")}) + c.mark;
        e2e::createFiles(tree.root, {{"a/NOXEL.DAT", a}, {"a/foo.txt", "f"}, {"b/NOXEL.DAT", b}, {"b/old.txt", "o"}});
        Snapshot expected = comp::snapshot(tree.root);
        e2e::Result o = companion(tree.root, c.binary, c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        if (std::size_t eq = c.moved.find('='); eq != std::string::npos) {
            comp::rename(expected, c.moved.substr(0, eq), c.moved.substr(eq + 1));
        } else if (std::string(c.binary) == NOXEL_CP_BINARY) {
            comp::copy(expected, "a/foo.txt", "b/foo.txt");
        }
        expected["a/NOXEL.DAT"] = c.a;
        expected["b/NOXEL.DAT"] = c.b;
        EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
    }
}

// The name field (12 columns) that noxel lists for the one file a host
// pattern selects in a directory of the tree; empty when none.
std::string listedField(const std::string& root, const std::string& dir, const std::string& hostName) {
    e2e::Run list;
    list.cwd = dir;
    list.args = {hostName};
    std::string out = e2e::runNoxel(root, list).out;
    return out.size() >= 12 && out.compare(0, 3, "LON") == 0 ? out.substr(0, 12) : std::string();
}

TEST(CompanionDataFiles, ANeighbourThatLeavesMovesNoOtherRemark) {
    // Aliases depend on the host name alone: moving one long-named file out
    // leaves its neighbour's alias, and so its remark, where they were.
    e2e::Tree tree;
    // clang-format off
    e2e::createFiles(tree.root, {{"a/Long name 1.txt", "1"}, {"a/Long name 2.txt", "2"}, {"a/NOXEL.DAT", dat({})},
                                 {"b/NOXEL.DAT", dat({})}});
    // clang-format on
    std::string one = listedField(tree.root, "a", "Long name 1.txt");
    std::string two = listedField(tree.root, "a", "Long name 2.txt");
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    ASSERT_NE(one, two);
    e2e::writeFile(tree.path("a/NOXEL.DAT"), dat({one + "  remark one", two + "  remark two"}));
    e2e::Result o = companion(tree.root, NOXEL_MV_BINARY, {"a/Long name 1.txt", "b/"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(e2e::readFile(tree.path("a/NOXEL.DAT")), dat({two + "  remark two"}));
    EXPECT_EQ(e2e::readFile(tree.path("b/NOXEL.DAT")), dat({one + "  remark one"}));
    // noxel lists each file with its own remark at its place.
    e2e::Run list;
    list.cwd = "a";
    EXPECT_NE(e2e::runNoxel(tree.root, list).out.find(two), std::string::npos);
    EXPECT_EQ(listedField(tree.root, "a", "Long name 2.txt"), two);
    EXPECT_EQ(listedField(tree.root, "b", "Long name 1.txt"), one);
    list.args = {"Long name 2.txt"};
    EXPECT_NE(e2e::runNoxel(tree.root, list).out.find("remark two"), std::string::npos);
}

TEST(CompanionDataFiles, TwoCompanionsRenamingInOneDataFileAtOnceLoseNothing) {
    // Each rename inserts the new line, then drops the old one: two rewrites
    // under one lock, which must hold the data file from the first to the
    // second however often it is replaced.
    e2e::Tree tree;
    comp::Mount fast(tree.path("t"), "64m");   // a tmpfs if possible, so many rounds take little time
    const std::string base = fast.mounted ? "t/" : "";
    constexpr int files = 6, rounds = 15;
    std::multiset<std::string> lines;
    std::string data = comp::header + "\r\n";
    for (const char* who : {"a", "b"}) {
        for (int i = 0; i < files; ++i) {
            std::string n = std::string(who) + std::to_string(10 + i);
            e2e::writeFile(tree.path(base + "d/" + n + ".txt"), n);
            std::string upper = n;
            upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
            std::string line = L(upper + ".TXT", "  remark of " + n);
            lines.insert(line);
            data += line + "\r\n";
        }
    }
    e2e::writeFile(tree.path(base + "d/NOXEL.DAT"), data);
    // Each renamer sends its files to another name and back.
    auto renamer = [&](const std::string& who) {
        pid_t pid = fork();
        if (pid != 0) {
            setpgid(pid, pid);
            return pid;
        }
        setpgid(0, 0);
        for (int r = 0; r < rounds; ++r) {
            for (int i = 0; i < files; ++i) {
                std::string n = base + "d/" + who + std::to_string(10 + i);
                if (companion(tree.root, NOXEL_MV_BINARY, {n + ".txt", n + ".new"}).status != 0) _exit(1);
            }
            for (int i = 0; i < files; ++i) {
                std::string n = base + "d/" + who + std::to_string(10 + i);
                if (companion(tree.root, NOXEL_MV_BINARY, {n + ".new", n + ".txt"}).status != 0) _exit(1);
            }
        }
        _exit(0);
    };
    pid_t pids[2] = {renamer("a"), renamer("b")};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    for (pid_t pid : pids) {
        int raw = 0;
        while (waitpid(pid, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(-pids[0], SIGKILL);
                kill(-pids[1], SIGKILL);
                waitpid(pid, &raw, 0);
                ADD_FAILURE() << "the renamers did not finish";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(capture::statusOf(raw), 0);
    }
    EXPECT_EQ(remarkLines(tree.path(base + "d/NOXEL.DAT")), lines);
}

}  // namespace
