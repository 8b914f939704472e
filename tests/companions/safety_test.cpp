// What noxel, noxel-mv and noxel-cp refuse or take care of so that no run
// breaks what it was not asked to touch: a link moved over the file it leads
// to, the directory of MAN moved away, a remark carried into a data file more
// open than its own. Each case compares every entry of the tree (bytes,
// identity, owner, mode, links) before and after the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "companions/harness.h"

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
};


std::string programOf(const std::string& word) {
    if (word == "mv") return NOXEL_MV_BINARY;
    if (word == "cp") return NOXEL_CP_BINARY;
    if (word == "mv-hooked") return NOXEL_MV_HOOKED_BINARY;
    if (word == "cp-hooked") return NOXEL_CP_HOOKED_BINARY;
    return NOXEL_BINARY;
}

// A text with "@ROOT@" standing for the tree's root.
std::string withRoot(std::string text, const std::string& root) {
    for (std::size_t at; (at = text.find("@ROOT@")) != std::string::npos;) text.replace(at, 6, root);
    return text;
}

void runSafetyCases(const std::vector<SafetyCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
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
        e2e::createFiles(t.root, {{"top/notes/NOXEL.DAT", dat({L("F.TXT", "  central remark")})},
                                  {"top/notes/F.TXT", "f"}, {"top/other/", ""}});
    };
    const std::string gone = ", which would be gone; nothing was moved";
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
         "noxel-mv: cannot move 'top/notes' to 'top/moved': MAN names C:\\TOP\\NOTES\\" + gone,
         {}, {{"MAN", "C:\\TOP\\NOTES"}}},
        {"a directory that holds the directory of MAN (MAN given as a host path)", central, "mv",
         {"top", "other-top"}, nullptr, 1, "noxel-mv: cannot move 'top' to 'other-top': MAN names C:\\TOP\\NOTES\\" + gone,
         {}, {{"MAN", "@ROOT@/top/notes"}}},
        {"a link on the way to the directory of MAN",
         [&](const e2e::Tree& t) { central(t); link(t, "top/notes", "nl"); },
         "mv", {"nl", "top/other/nl"}, nullptr, 1, "noxel-mv: cannot move 'nl' to 'top/other/nl': MAN names C:\\NL\\" + gone,
         {}, {{"MAN", "C:\\NL"}}},
        {"with -C no central data file counts: the directory moves, its data file with it", central, "mv",
         {"-C", "top/notes", "top/moved"}, [](Nodes& n) { comp::rename(n, "top/notes", "top/moved"); }, 0, "",
         {}, {{"MAN", "C:\\TOP\\NOTES"}}},
    });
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
}

}  // namespace
