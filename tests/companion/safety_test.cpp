// What noxel, noxel-mv and noxel-cp refuse or take care of so that no run
// breaks what it was not asked to touch: another user's link at a data
// file's place that leads to a file that user could not write, a link moved
// over the file it leads to, the directory of MAN moved away, a remark
// carried into a data file more open than its own. Each case compares every
// entry of the tree (bytes, identity, owner, mode, links) before and after
// the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <functional>
#include <optional>

#include "companion/harness.h"
#include "support/alias_rule.h"

namespace {

using comp::dat;
using comp::L;
using comp::Nodes;

struct SafetyCase {
    std::string name;
    std::function<void(const e2e::Tree&)> setUp;
    std::string program;                       // "noxel", "mv", "cp", "mv-hooked" or "cp-hooked"
    std::vector<std::string> args;
    std::function<void(Nodes&)> change;        // what the run changes in the tree; nullptr: nothing
    int status = 0;
    std::string errPart;                       // a part of standard error; empty: none is written
    std::optional<std::string> out = {};       // standard output, when it counts
    std::vector<std::pair<std::string, std::string>> env = {};
    int umask = -1;
    std::string cwd = "";
    std::string input = "";
    bool otherFileSystem = false;              // mnt/ is a file system of its own (a tmpfs)
};

std::string programOf(const std::string& word) {
    if (word == "mv") return NOXEL_MV_BINARY;
    if (word == "cp") return NOXEL_CP_BINARY;
    if (word == "mv-hooked") return NOXEL_MV_HOOKED_BINARY;
    if (word == "cp-hooked") return NOXEL_CP_HOOKED_BINARY;
    return NOXEL_BINARY;
}

// A text with "@ROOT@" standing for the tree's root and "@NOXEL@" for noxel.
std::string withRoot(std::string text, const std::string& root) {
    for (std::size_t at; (at = text.find("@ROOT@")) != std::string::npos;) text.replace(at, 6, root);
    for (std::size_t at; (at = text.find("@NOXEL@")) != std::string::npos;) text.replace(at, 7, NOXEL_BINARY);
    return text;
}

void runSafetyCases(const std::vector<SafetyCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        std::optional<comp::Mount> other;
        if (c.otherFileSystem) {
            other.emplace(tree.path("mnt"), "16m");
            if (!other->mounted) {
                ADD_FAILURE() << "cannot mount a tmpfs here: run the tests as root";
                continue;
            }
        }
        c.setUp(tree);
        Nodes expected = comp::nodes(tree.root);
        if (c.change) c.change(expected);
        e2e::Run run;
        run.binary = programOf(c.program);
        run.args = c.args;
        run.env = c.env;
        for (auto& [name, value] : run.env) value = withRoot(value, tree.root);
        run.umask = c.umask;
        run.cwd = c.cwd;
        run.input = c.input;
        run.errApart = true;
        e2e::Result o = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(o.status, c.status) << o.err << o.out;
        if (c.errPart.empty()) {
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_NE(o.err.find(c.errPart), std::string::npos) << o.err;
        }
        if (c.out) {
            EXPECT_EQ(o.out, *c.out);
        }
        EXPECT_EQ(comp::differences(comp::nodes(tree.root), expected), "");
    }
}

const std::string fLine = L("F.TXT", "  f remark");

// a/F.TXT with its remark in a/NOXEL.DAT, and b/ without a data file.
void fileWithRemark(const e2e::Tree& t) {
    e2e::createFiles(t.root, {{"a/NOXEL.DAT", dat({fLine})}, {"a/F.TXT", "f bytes"}, {"b/", ""}});
}

void link(const e2e::Tree& t, const std::string& target, const std::string& at) {
    ASSERT_EQ(symlink(target.c_str(), t.path(at).c_str()), 0) << at;
}

TEST(CompanionRefusals, WhatAMoveWouldBreakIsRefusedAndNothingChanges) {
    // notes/ is the central directory of MAN in the cases that set it.
    auto central = [](const e2e::Tree& t) {
        // clang-format off
        e2e::createFiles(t.root, {{"top/notes/NOXEL.DAT", dat({L("F.TXT", "  central remark")})},
                                  {"top/notes/F.TXT", "f"}, {"top/other/", ""}});
        // clang-format on
    };
    const std::string gone = ", which would be gone; nothing was moved";
    auto twoSources = [](const e2e::Tree& t) {
        // clang-format off
        e2e::createFiles(t.root, {{"a/X.TXT", "a's x"}, {"a/Y.TXT", "a's y"}, {"b/X.TXT", "b's x"}, {"c/", ""},
                                  {"a/NOXEL.DAT", dat({L("X.TXT", "  a's x"), L("Y.TXT", "  a's y")})},
                                  {"b/NOXEL.DAT", dat({L("X.TXT", "  b's x")})}, {"c/NOXEL.DAT", dat({})}});
        // clang-format on
    };
    // clang-format off
    runSafetyCases({
        {"a link moved over the file it leads to",
         [](const e2e::Tree& t) { fileWithRemark(t); link(t, "F.TXT", "a/L"); },
         "mv", {"a/L", "a/F.TXT"}, nullptr, 1, "noxel-mv: 'a/L' and 'a/F.TXT' are the same file"},
        {"a link in another directory moved over the file it leads to",
         [](const e2e::Tree& t) { fileWithRemark(t); link(t, "../a/F.TXT", "b/L"); },
         "mv", {"b/L", "a/F.TXT"}, nullptr, 1, "noxel-mv: 'b/L' and 'a/F.TXT' are the same file"},
        {"a link to a link to the file moved over it",
         [](const e2e::Tree& t) { fileWithRemark(t); link(t, "F.TXT", "a/L2"); link(t, "L2", "a/L1"); },
         "mv", {"a/L1", "a/F.TXT"}, nullptr, 1, "noxel-mv: 'a/L1' and 'a/F.TXT' are the same file"},
        {"the directory of MAN moved", central, "mv", {"top/notes", "top/moved"}, nullptr, 1,
         "noxel-mv: cannot move 'top/notes' to 'top/moved': MAN names 'C:\\TOP\\NOTES\\'" + gone,
         {}, {{"MAN", "C:\\TOP\\NOTES"}}},
        {"a directory that holds the directory of MAN (MAN given as a host path)", central, "mv",
         {"top", "other-top"}, nullptr, 1, "noxel-mv: cannot move 'top' to 'other-top': MAN names 'C:\\TOP\\NOTES\\'" + gone,
         {}, {{"MAN", "@ROOT@/top/notes"}}},
        {"a link on the way to the directory of MAN",
         [&](const e2e::Tree& t) { central(t); link(t, "top/notes", "nl"); },
         "mv", {"nl", "top/other/nl"}, nullptr, 1, "noxel-mv: cannot move 'nl' to 'top/other/nl': MAN names 'C:\\NL\\'" + gone,
         {}, {{"MAN", "C:\\NL"}}},
        {"with -C no central data file counts: the directory moves, its data file with it", central, "mv",
         {"-C", "top/notes", "top/moved"}, [](Nodes& n) { comp::rename(n, "top/notes", "top/moved"); }, 0, "",
         {}, {{"MAN", "C:\\TOP\\NOTES"}}},
        {"a second source for the target the first has just made (the first would be gone)", twoSources, "mv",
         {"a/X.TXT", "b/X.TXT", "a/Y.TXT", "c/"},
         [](Nodes& n) {
             comp::rename(n, "a/X.TXT", "c/X.TXT");
             comp::rename(n, "a/Y.TXT", "c/Y.TXT");
             comp::rewritten(n, "a/NOXEL.DAT", dat({}));
             comp::rewritten(n, "c/NOXEL.DAT", dat({L("X.TXT", "  a's x"), L("Y.TXT", "  a's y")}));
         },
         1, "noxel-mv: will not overwrite just-created 'c/X.TXT' with 'b/X.TXT'\n"},
        {"the same, copied", twoSources, "cp", {"a/X.TXT", "b/X.TXT", "a/Y.TXT", "c/"},
         [](Nodes& n) {
             for (const char* name : {"X.TXT", "Y.TXT"}) {
                 comp::copy(n, std::string("a/") + name, std::string("c/") + name);
                 n[std::string("c/") + name].inode = 0;
             }
             comp::rewritten(n, "c/NOXEL.DAT", dat({L("X.TXT", "  a's x"), L("Y.TXT", "  a's y")}));
         },
         1, "noxel-cp: will not overwrite just-created 'c/X.TXT' with 'b/X.TXT'\n"},
    });
    // clang-format on
}

TEST(CompanionPrivacy, ADataFileMadeForARemarkIsNoMoreOpenThanItsSource) {
    auto withSourceMode = [](mode_t mode) {
        return [mode](const e2e::Tree& t) {
            fileWithRemark(t);
            ASSERT_EQ(chmod(t.path("a/NOXEL.DAT").c_str(), mode), 0);
        };
    };
    // The new data file in b/: the header and the remark, with its mode.
    auto arrives = [](bool move, unsigned mode, unsigned umask = 022) {
        return [move, mode, umask](Nodes& n) {
            if (move) {
                comp::rename(n, "a/F.TXT", "b/F.TXT");
                comp::rewritten(n, "a/NOXEL.DAT", dat({}));
            } else {
                comp::copy(n, "a/F.TXT", "b/F.TXT");
                n["b/F.TXT"].inode = 0;
                n["b/F.TXT"].mode &= ~umask;   // a copy's own mode, as cp gives it
            }
            n["b/NOXEL.DAT"] = n["a/NOXEL.DAT"];
            comp::rewritten(n, "b/NOXEL.DAT", dat({fLine}));
            n["b/NOXEL.DAT"].mode = mode;
        };
    };
    // clang-format off
    runSafetyCases({
        {"a private data file gives a private one", withSourceMode(0600), "mv", {"a/F.TXT", "b/"},
         arrives(true, 0600)},
        {"one that its group may read gives one that the group may read", withSourceMode(0640), "cp",
         {"a/F.TXT", "b/"}, arrives(false, 0640)},
        {"the umask takes away more", withSourceMode(0644), "cp", {"a/F.TXT", "b/"}, arrives(false, 0600, 077), 0, "",
         {}, {}, 077},
        {"a read-only source still gives a data file its owner may write", withSourceMode(0444), "cp",
         {"a/F.TXT", "b/"}, arrives(false, 0644)},
    });
    // clang-format on
}

// --- Moves to another file system -----------------------------------------------

// `from` copied to `to`, each entry made anew there.
void copiedAcross(Nodes& n, const std::string& from, const std::string& to) {
    comp::copy(n, from, to);
    for (auto& [path, node] : n) {
        if (path == to || path.compare(0, to.size() + 1, to + "/") == 0) node.inode = 0;
    }
}

// Everything below directory `dir` gone, the directory itself kept.
void emptied(Nodes& n, const std::string& dir) {
    for (auto it = n.begin(); it != n.end();) {
        it = it->first.compare(0, dir.size() + 1, dir + "/") == 0 ? n.erase(it) : std::next(it);
    }
}

// A file or link that another user made while the run went on.
comp::Node madeMeanwhile(char kind, const std::string& bytes, unsigned mode) {
    comp::Node node;
    node.kind = kind;
    node.bytes = bytes;
    node.mode = mode;
    node.links = 1;
    return node;
}

// The data file of mnt/, made for the remark that arrives: a/NOXEL.DAT's mode.
void remarkArrives(Nodes& n, const std::vector<std::string>& lines) {
    n["mnt/NOXEL.DAT"] = madeMeanwhile('f', dat(lines), 0644);
}

TEST(MovesToAnotherFileSystem, RemoveWhatTheyCopiedAndNothingElse) {
    const std::string aData = dat({L("SUB", "\\ sub remark"), L("BIG.BIN", "  big remark")});
    auto tree = [aData](const e2e::Tree& t) {
        // clang-format off
        e2e::createFiles(t.root, {{"a/NOXEL.DAT", aData}, {"a/big.bin", std::string(100000, 'b')},
                                  {"a/sub/x.txt", "x"}, {"a/sub/NOXEL.DAT", dat({L("X.TXT", "  old x")})},
                                  {"a/sub/deep/y.txt", "y"}, {"victim/v.txt", "root's own"},
                                  {"victim/big.bin", "root's big"},
                                  {"victim/NOXEL.DAT", dat({L("BIG.BIN", "  root's remark")})}});
        // clang-format on
    };
    auto at = [](const std::string& step, const std::string& command) {
        return std::vector<std::pair<std::string, std::string>>{{"NOXEL_TEST_RUN_AT", step}, {"NOXEL_TEST_RUN", command}};
    };
    const std::string stays = "' stays: it is not what was copied to '";
    const std::string subArrives = L("SUB", "\\ sub remark");
    // clang-format off
    std::vector<SafetyCase> cases = {
        {"a file made in the directory while it is copied stays, and the directory with it", tree, "mv-hooked",
         {"a/sub", "mnt/"},
         [subArrives](Nodes& n) {
             copiedAcross(n, "a/sub", "mnt/sub");
             emptied(n, "a/sub");
             n["a/sub/new.txt"] = madeMeanwhile('f', "new\n", 0644);
             remarkArrives(n, {subArrives});
         },
         1, "noxel-mv: 'a/sub/new.txt" + stays + "mnt/sub' (it appeared or changed meanwhile)", {},
         at("copied", "echo new > @ROOT@/a/sub/new.txt")},
        {"a remark typed in the directory while it is copied stays, with its data file", tree, "mv-hooked",
         {"a/sub", "mnt/"},
         [subArrives](Nodes& n) {
             copiedAcross(n, "a/sub", "mnt/sub");
             comp::Node data = n["a/sub/NOXEL.DAT"];
             emptied(n, "a/sub");
             n["a/sub/NOXEL.DAT"] = data;
             comp::rewritten(n, "a/sub/NOXEL.DAT", dat({L("X.TXT", "  new x")}));
             remarkArrives(n, {subArrives});
         },
         1, "noxel-mv: 'a/sub/NOXEL.DAT" + stays, {},
         at("copied", "cd @ROOT@/a/sub && echo 'new x' | @NOXEL@ -R X.TXT >/dev/null")},
        {"the directory swapped for a link to another: nothing is removed through it", tree, "mv-hooked",
         {"a/sub", "mnt/"},
         [subArrives](Nodes& n) {
             copiedAcross(n, "a/sub", "mnt/sub");
             comp::rename(n, "a/sub", "a/sub.away");
             n["a/sub"] = madeMeanwhile('l', "../victim", 0777);
             remarkArrives(n, {subArrives});
         },
         1, "noxel-mv: 'a/sub" + stays, {},
         at("copied", "mv @ROOT@/a/sub @ROOT@/a/sub.away && ln -s ../victim @ROOT@/a/sub")},
        {"the source's directory swapped for a link: the source goes from where it was, nothing else", tree,
         "mv-hooked", {"a/big.bin", "mnt/"},
         [](Nodes& n) {
             copiedAcross(n, "a/big.bin", "mnt/big.bin");
             n.erase("a/big.bin");
             comp::rename(n, "a", "a.away");
             n["a"] = madeMeanwhile('l', "victim", 0777);
             remarkArrives(n, {L("BIG.BIN", "  big remark")});
         },
         1, "noxel-mv: the remark of 'a/big.bin' stays in 'C:\\A\\NOXEL.DAT' as well: access denied", {},
         at("copied", "mv @ROOT@/a @ROOT@/a.away && ln -s victim @ROOT@/a")},
        {"a file written to while it is copied is not moved", tree, "mv-hooked", {"a/big.bin", "mnt/"},
         [](Nodes& n) {
             n["a/big.bin"].bytes += "more\n";
             remarkArrives(n, {});
         },
         1, "noxel-mv: cannot move 'a/big.bin' to 'mnt/big.bin': it changed while it was copied", {},
         at("copy-written", "echo more >> @ROOT@/a/big.bin")},
    };
    // clang-format on
    for (auto& c : cases) c.otherFileSystem = true;
    runSafetyCases(cases);
}

// A batch's plan names the entries of its directories before it takes the
// locks: another user's file made there meanwhile, given its remark by
// another run before the locks, is named under them as the batch finds it.
TEST(CompanionBatches, AFileMadeBeforeTheLocksKeepsItsRemark) {
    auto tree = [](const e2e::Tree& t) {
        // clang-format off
        e2e::createFiles(t.root, {{"a/README.TXT", "a"}, {"a/other.txt", "o"},
                                  {"a/NOXEL.DAT", dat({L("README.TXT", "  arrival's"), L("OTHER.TXT", "  other's")})},
                                  {"dst/NOXEL.DAT", dat({})}, {"x/readme.txt", "theirs"},
                                  {"x/NOXEL.DAT", dat({L("README.TXT", "  theirs")})}});
        // clang-format on
    };
    auto at = [](const std::string& command) {
        return std::vector<std::pair<std::string, std::string>>{{"NOXEL_TEST_RUN_AT", "planned"},
                                                                {"NOXEL_TEST_RUN", command}};
    };
    const std::string twin = alias::of("readme.txt");   // the later readme.txt beside the earlier README.TXT
    // clang-format off
    runSafetyCases({
        {"a case twin of an arrival copied in with its remark", tree, "mv-hooked",
         {"a/README.TXT", "a/other.txt", "dst/"},
         [twin](Nodes& n) {
             comp::rename(n, "a/README.TXT", "dst/README.TXT");
             comp::rename(n, "a/other.txt", "dst/other.txt");
             n["dst/readme.txt"] = madeMeanwhile('f', "theirs", 0644);
             comp::rewritten(n, "a/NOXEL.DAT", dat({}));
             comp::rewritten(n, "dst/NOXEL.DAT", dat({L(twin, "  theirs"), L("README.TXT", "  arrival's"),
                                                      L("OTHER.TXT", "  other's")}));
         },
         0, "", {}, at("cd @ROOT@ && @NOXEL@-cp x/readme.txt dst/")},
        {"the arrival's own name copied in with its remark: overwritten, as a move alone does", tree, "mv-hooked",
         {"a/README.TXT", "a/other.txt", "dst/"},
         [](Nodes& n) {
             comp::rename(n, "a/README.TXT", "dst/README.TXT");
             comp::rename(n, "a/other.txt", "dst/other.txt");
             comp::rewritten(n, "a/NOXEL.DAT", dat({}));
             comp::rewritten(n, "dst/NOXEL.DAT", dat({L("README.TXT", "  arrival's"), L("OTHER.TXT", "  other's")}));
         },
         0, "", {}, at("cd @ROOT@ && @NOXEL@-cp x/readme.txt dst/README.TXT")},
    });
    // clang-format on
}

// --- Links of other users -------------------------------------------------------

constexpr uid_t nobody = e2e::nobodyUid;
constexpr gid_t nogroup = e2e::nobodyGid;

void own(const e2e::Tree& t, const std::string& path, uid_t uid, gid_t gid, mode_t mode = 0) {
    ASSERT_EQ(lchown(t.path(path).c_str(), uid, gid), 0) << path;
    if (mode != 0) {
        ASSERT_EQ(chmod(t.path(path).c_str(), mode), 0) << path;
    }
}

void acl(const e2e::Tree& t, const std::string& entries, const std::string& path) {
    std::string command = "setfacl -m " + entries + " '" + t.path(path) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "setfacl (Debian package acl) is needed";
}

// What a file of root's holds: lines a data file could hold, so that every
// run would find something to change in it.
const std::string rootsFile = dat({L("F.TXT", "  the line of root's file"), L("X.TXT", "  x")});

// home/ is the user nobody's, with F.TXT and A.TXT; root/ is root's, with
// root's file secret.cfg; b/ is root's, with X.TXT and its remark. The data
// file of home/ is a link, the user nobody's unless `linkOwner` says
// otherwise, to `target` (relative to home/).
std::function<void(const e2e::Tree&)> homeLinkedTo(const std::string& target, uid_t linkOwner = nobody) {
    return [target, linkOwner](const e2e::Tree& t) {
        // clang-format off
        e2e::createFiles(t.root, {{"home/F.TXT", "f"}, {"home/A.TXT", "a"}, {"root/secret.cfg", rootsFile},
                                  {"b/NOXEL.DAT", dat({L("X.TXT", "  x remark")})}, {"b/X.TXT", "x"}});
        // clang-format on
        own(t, "home", nobody, nogroup);
        own(t, "home/F.TXT", nobody, nogroup);
        own(t, "home/A.TXT", nobody, nogroup);
        link(t, target, "home/NOXEL.DAT");
        own(t, "home/NOXEL.DAT", linkOwner, linkOwner);
    };
}

// homeLinkedTo, and then more.
std::function<void(const e2e::Tree&)> homeLinkedTo(const std::string& target,
                                                   const std::function<void(const e2e::Tree&)>& more) {
    return [target, more](const e2e::Tree& t) {
        homeLinkedTo(target)(t);
        more(t);
    };
}

TEST(LinksOfOtherUsers, ALinkLeadsNoWriteToAFileItsOwnerCouldNotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "the cases give files to the user nobody: run the tests as root";
    const std::string refused = txt::crlf({"NOXEL.DAT", "Wrong parameter"}) + e2e::usageScreen();
    const std::string home = "'C:\\HOME\\NOXEL.DAT': access denied; nothing was ";
    // The appended line of A.TXT, and root's file with it.
    const std::string withA = rootsFile + txt::crlf({L("A.TXT", "  ")});
    auto sameInode = [](const std::string& path, const std::string& bytes) {
        return [path, bytes](Nodes& n) { n[path].bytes = bytes; };
    };
    const std::string withoutF = dat({L("X.TXT", "  x")});
    // A file of the user's in root's directory.
    const auto usersFileInRoots = homeLinkedTo("../root/own.dat", [](const e2e::Tree& t) {
        e2e::writeFile(t.path("root/own.dat"), rootsFile);
        own(t, "root/own.dat", nobody, nogroup);
    });
    // clang-format off
    runSafetyCases({
        // Refused: the user nobody could not write root's file.
        {"noxel -A", homeLinkedTo("../root/secret.cfg"), "noxel", {"-A", "A.TXT"}, nullptr, 5, "", refused,
         {}, -1, "home"},
        {"noxel -D", homeLinkedTo("../root/secret.cfg"), "noxel", {"-D", "F.TXT"}, nullptr, 5, "", refused,
         {}, -1, "home"},
        {"noxel -R", homeLinkedTo("../root/secret.cfg"), "noxel", {"-R", "F.TXT"}, nullptr, 5, "", refused,
         {}, -1, "home", "new remark\n"},
        {"noxel -DE erases nothing either", homeLinkedTo("../root/secret.cfg"), "noxel", {"-DE", "F.TXT"}, nullptr, 5,
         "", refused, {}, -1, "home"},
        {"a link of the user's to a link of root's to root's file",
         homeLinkedTo("../root/link", [](const e2e::Tree& t) { link(t, "secret.cfg", "root/link"); }), "noxel",
         {"-A", "A.TXT"}, nullptr, 5, "", refused, {}, -1, "home"},
        {"root's own link to a link of the user's to root's file",
         [](const e2e::Tree& t) {
             homeLinkedTo("hop", 0)(t);
             link(t, "../root/secret.cfg", "home/hop");
             own(t, "home/hop", nobody, nogroup);
         },
         "noxel", {"-A", "A.TXT"}, nullptr, 5, "", refused, {}, -1, "home"},
        {"noxel-mv of a file whose remark is in root's file", homeLinkedTo("../root/secret.cfg"), "mv",
         {"home/F.TXT", "home/G.TXT"}, nullptr, 1, "'home/G.TXT': the remark cannot be written to " + home + "moved"},
        {"noxel-mv out of the directory", homeLinkedTo("../root/secret.cfg"), "mv", {"home/F.TXT", "b/"}, nullptr, 1,
         "'b/F.TXT': the remark cannot be removed from " + home + "moved"},
        {"noxel-cp into the directory", homeLinkedTo("../root/secret.cfg"), "cp", {"b/X.TXT", "home/"}, nullptr, 1,
         "'home/X.TXT': the remark cannot be written to " + home + "copied"},
        {"a file its group may write, but ACL's mask takes the right away",
         homeLinkedTo("../root/secret.cfg",
                      [](const e2e::Tree& t) {
                          own(t, "root/secret.cfg", 0, nogroup, 0664);
                          acl(t, "m::r", "root/secret.cfg");
                      }),
         "noxel", {"-A", "A.TXT"}, nullptr, 5, "", refused, {}, -1, "home"},
        {"the user may write the file but not its directory: no copy is made there",
         usersFileInRoots,
         "noxel", {"-D", "F.TXT"}, nullptr, 5, "", refused, {}, -1, "home"},
        // Followed: the user nobody could write the file (and its directory) himself.
        {"the same file appended to: no copy is needed",
         usersFileInRoots,
         "noxel", {"-AS", "A.TXT"}, sameInode("root/own.dat", withA), 0, "", std::nullopt, {}, -1, "home"},
        {"a file of the user's in a directory of the user's",
         homeLinkedTo("../store/own.dat",
                      [](const e2e::Tree& t) {
                          e2e::writeFile(t.path("store/own.dat"), rootsFile);
                          own(t, "store", nobody, nogroup);
                          own(t, "store/own.dat", nobody, nogroup);
                      }),
         "noxel", {"-D", "F.TXT"}, [withoutF](Nodes& n) { comp::rewritten(n, "store/own.dat", withoutF); }, 0, "",
         std::nullopt, {}, -1, "home"},
        {"root's file that the user's group may write",
         homeLinkedTo("../root/secret.cfg",
                      [](const e2e::Tree& t) { own(t, "root/secret.cfg", 0, nogroup, 0664); }),
         "noxel", {"-AS", "A.TXT"}, sameInode("root/secret.cfg", withA), 0, "", std::nullopt, {}, -1, "home"},
        {"root's file that an ACL lets the user write",
         homeLinkedTo("../root/secret.cfg",
                      [](const e2e::Tree& t) { acl(t, "u:nobody:rw", "root/secret.cfg"); }),
         "noxel", {"-AS", "A.TXT"}, sameInode("root/secret.cfg", withA), 0, "", std::nullopt, {}, -1, "home"},
        {"root's own link to root's file", homeLinkedTo("../root/secret.cfg", 0), "noxel", {"-AS", "A.TXT"},
         sameInode("root/secret.cfg", withA), 0, "", std::nullopt, {}, -1, "home"},
    });
    // clang-format on
}

}  // namespace
