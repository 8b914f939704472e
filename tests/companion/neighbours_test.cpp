// noxel-mv and noxel-cp beside files whose DOS names the transfer changes:
// an arrival that takes a neighbour's name (a case twin's plain name, a
// plain name equal to its alias, a name crafted from the alias rule with
// its alias), a departure that gives a neighbour its name back, a target
// overwritten whose name changes. Each case compares every file of the tree
// and every data file before and after, and what noxel then lists in each
// directory: every file that stays keeps its own remark, the arrival brings
// its own (or none), an overwritten file's line goes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "companion/harness.h"
#include "support/alias_rule.h"
#include "support/born.h"

namespace {

using comp::dat;
using comp::L;
using comp::Snapshot;

const std::string report = "Quarterly report 2024.xlsx";
// Names crafted from the alias rule: one with the report's seed-0 alias,
// found as an adversary would in a second.
const std::string& crafted() {
    static const std::string name = alias::nameWithAlias("QUA~K9J5.XLS", "Qua", ".xlsx");
    return name;
}

// The DOS name a companion's case expects in a listing line: padded.
std::string shown(const std::string& dosName, const std::string& tail) { return L(dosName, tail); }

struct Case {
    std::string name;
    std::vector<e2e::File> files;                 // created in this order, each born after the one before
    std::vector<e2e::File> dataFiles;             // then these
    std::vector<std::string> args;                // "mv" or "cp", then the operands
    std::function<void(Snapshot&)> change;        // the files the run moves or copies
    std::vector<std::pair<std::string, std::string>> dataAfter;   // every data file afterwards
    std::vector<std::pair<std::string, std::vector<std::string>>> listed;   // directory, noxel -S lines
    std::vector<std::pair<std::string, std::string>> env = {};
};

TEST(CompanionNeighbours, EveryFileKeepsItsOwnRemarkWhateverNamesTheTransferChanges) {
    const std::string upperAlias = alias::of("README.TXT");   // README.TXT beside an earlier readme.txt
    const std::string reportNext = alias::of(report, 1);      // the report beside an earlier holder of its alias
    const std::string qAlias = alias::of("QUA~K9J5.XLS");     // a plain QUA~K9J5.XLS beside an earlier report
    // clang-format off
    const std::vector<Case> cases = {
        {"an arrival there before a case twin takes its plain name; the twin's remark goes with the twin",
         {{"a/other.txt", "o"}, {"a/readme.txt", "r"}},
         {{"a/NOXEL.DAT", dat({L("README.TXT", "  readme's"), L("OTHER.TXT", "  other's")})}},
         {"mv", "a/other.txt", "a/README.TXT"},
         [](Snapshot& s) { comp::rename(s, "a/other.txt", "a/README.TXT"); },
         {{"a/NOXEL.DAT", dat({L("REA~XFXK.TXT", "  readme's"), L("README.TXT", "  other's")})}},
         {{"a", {comp::header, shown("README.TXT", "  other's"), shown("REA~XFXK.TXT", "  readme's")}}}},
        {"the same arrival without a remark shows none of the twin's",
         {{"a/other.txt", "o"}, {"a/readme.txt", "r"}},
         {{"a/NOXEL.DAT", dat({L("README.TXT", "  readme's")})}},
         {"mv", "a/other.txt", "a/README.TXT"},
         [](Snapshot& s) { comp::rename(s, "a/other.txt", "a/README.TXT"); },
         {{"a/NOXEL.DAT", dat({L("REA~XFXK.TXT", "  readme's")})}},
         {{"a", {comp::header, shown("README.TXT", "  *"), shown("REA~XFXK.TXT", "  readme's")}}}},
        {"an arrival from another directory, each with its own data file",
         {{"b/other.txt", "o"}, {"a/readme.txt", "r"}},
         {{"a/NOXEL.DAT", dat({L("README.TXT", "  readme's")})}, {"b/NOXEL.DAT", dat({L("OTHER.TXT", "  other's")})}},
         {"mv", "b/other.txt", "a/README.TXT"},
         [](Snapshot& s) { comp::rename(s, "b/other.txt", "a/README.TXT"); },
         {{"a/NOXEL.DAT", dat({L("REA~XFXK.TXT", "  readme's"), L("README.TXT", "  other's")})},
          {"b/NOXEL.DAT", dat({})}},
         {{"a", {comp::header, shown("README.TXT", "  other's"), shown("REA~XFXK.TXT", "  readme's")}}}},
        {"one central data file (MAN) for both directories",
         {{"b/other.txt", "o"}, {"a/readme.txt", "r"}, {"notes/", ""}},
         {{"notes/NOXEL.DAT", dat({L("README.TXT", "  readme's"), L("OTHER.TXT", "  other's")})}},
         {"mv", "b/other.txt", "a/README.TXT"},
         [](Snapshot& s) { comp::rename(s, "b/other.txt", "a/README.TXT"); },
         {{"notes/NOXEL.DAT", dat({L("REA~XFXK.TXT", "  readme's"), L("README.TXT", "  other's")})}},
         {{"a", {shown("README.TXT", "  other's"), shown("REA~XFXK.TXT", "  readme's")}}},
         {{"MAN", "C:\\NOTES"}}},
        {"a plain name equal to a neighbour's alias, arriving there before it",
         {{"a/new.txt", "n"}, {"a/" + report, "q"}},
         {{"a/NOXEL.DAT", dat({L("QUA~K9J5.XLS", "  the report's"), L("NEW.TXT", "  new's")})}},
         {"mv", "a/new.txt", "a/QUA~K9J5.XLS"},
         [](Snapshot& s) { comp::rename(s, "a/new.txt", "a/QUA~K9J5.XLS"); },
         {{"a/NOXEL.DAT", dat({L(reportNext, "  the report's"), L("QUA~K9J5.XLS", "  new's")})}},
         {{"a", {comp::header, shown("QUA~K9J5.XLS", "  new's"), shown(reportNext, "  the report's")}}}},
        {"a crafted name of a neighbour's alias, arriving there before it",
         {{"a/old.txt", "c"}, {"a/" + report, "q"}},
         {{"a/NOXEL.DAT", dat({L("QUA~K9J5.XLS", "  the report's")})}},
         {"mv", "a/old.txt", "a/" + crafted()},
         [](Snapshot& s) { comp::rename(s, "a/old.txt", "a/" + crafted()); },
         {{"a/NOXEL.DAT", dat({L(reportNext, "  the report's")})}},
         {{"a", {comp::header, shown("QUA~K9J5.XLS", "  *"), shown(reportNext, "  the report's")}}}},
        {"a copy is a new file: it arrives after its neighbours and takes no name of theirs",
         {{"a/other.txt", "o"}, {"a/readme.txt", "r"}},
         {{"a/NOXEL.DAT", dat({L("README.TXT", "  readme's"), L("OTHER.TXT", "  other's")})}},
         {"cp", "a/other.txt", "a/README.TXT"},
         [](Snapshot& s) { comp::copy(s, "a/other.txt", "a/README.TXT"); },
         {{"a/NOXEL.DAT", dat({L("README.TXT", "  readme's"), L("OTHER.TXT", "  other's"),
                               L(upperAlias, "  other's")})}},
         {{"a", {comp::header, shown("OTHER.TXT", "  other's"), shown("README.TXT", "  readme's"),
                 shown(upperAlias, "  other's")}}}},
        {"a departure gives a case twin its plain name back, and its remark with it",
         {{"a/README.TXT", "R"}, {"a/readme.txt", "r"}, {"b/", ""}},
         {{"a/NOXEL.DAT", dat({L("README.TXT", "  upper's"), L("REA~XFXK.TXT", "  lower's")})},
          {"b/NOXEL.DAT", dat({})}},
         {"mv", "a/README.TXT", "b/"},
         [](Snapshot& s) { comp::rename(s, "a/README.TXT", "b/README.TXT"); },
         {{"a/NOXEL.DAT", dat({L("README.TXT", "  lower's")})}, {"b/NOXEL.DAT", dat({L("README.TXT", "  upper's")})}},
         {{"a", {comp::header, shown("README.TXT", "  lower's")}}}},
        {"a departing crafted name gives the report its alias back",
         {{"a/" + crafted(), "c"}, {"a/" + report, "q"}, {"b/", ""}},
         {{"a/NOXEL.DAT", dat({L("QUA~K9J5.XLS", "  crafted's"), L(reportNext, "  the report's")})}},
         {"mv", "a/" + crafted(), "b/"},
         [](Snapshot& s) { comp::rename(s, "a/" + crafted(), "b/" + crafted()); },
         {{"a/NOXEL.DAT", dat({L("QUA~K9J5.XLS", "  the report's")})},
          {"b/NOXEL.DAT", dat({L("QUA~K9J5.XLS", "  crafted's")})}},
         {{"a", {comp::header, shown("QUA~K9J5.XLS", "  the report's")}}}},
        {"an overwritten target whose name changes: its line goes, the twin's moves",
         {{"a/other.txt", "o"}, {"a/readme.txt", "r"}, {"a/README.TXT", "R"}},
         {{"a/NOXEL.DAT", dat({L("README.TXT", "  readme's"), L(upperAlias, "  overwritten's"),
                               L("OTHER.TXT", "  other's")})}},
         {"mv", "a/other.txt", "a/README.TXT"},
         [](Snapshot& s) { comp::rename(s, "a/other.txt", "a/README.TXT"); },
         {{"a/NOXEL.DAT", dat({L("REA~XFXK.TXT", "  readme's"), L("README.TXT", "  other's")})}},
         {{"a", {comp::header, shown("README.TXT", "  other's"), shown("REA~XFXK.TXT", "  readme's")}}}},
        {"a stale line under the twin's new alias goes, the twin's own takes its place",
         {{"a/other.txt", "o"}, {"a/readme.txt", "r"}},
         {{"a/NOXEL.DAT", dat({L("REA~XFXK.TXT", "  stale"), L("README.TXT", "  readme's")})}},
         {"mv", "a/other.txt", "a/README.TXT"},
         [](Snapshot& s) { comp::rename(s, "a/other.txt", "a/README.TXT"); },
         {{"a/NOXEL.DAT", dat({L("REA~XFXK.TXT", "  readme's")})}},
         {{"a", {comp::header, shown("README.TXT", "  *"), shown("REA~XFXK.TXT", "  readme's")}}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        if (!born::createInOrder(tree.root, c.files)) GTEST_SKIP() << "this file system keeps no birth times";
        e2e::createFiles(tree.root, c.dataFiles);
        e2e::Result o = comp::runComparing(tree.root, c.args, c.change, c.dataAfter, c.env);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        for (const auto& [dir, lines] : c.listed) {
            e2e::Run list;
            list.cwd = dir;
            list.args = {"-S"};
            list.env = c.env;
            std::vector<std::string> sorted = lines;
            sorted.insert(sorted.end(), {".           \\ *", "..          \\ *"});   // a subdirectory's own
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(e2e::runNoxel(tree.root, list).out, txt::crlf(sorted)) << "listed in " << dir;
        }
    }
}

// A data file that only the renames of the files beside the arrival would
// rewrite, and that the user may read but not write: the transfer is
// refused before anything is done, rather than leave a neighbour's remark
// under the name it no longer has.
TEST(CompanionNeighbours, ADataFileThatTheirRemarksCannotBeMovedInStopsTheRun) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as the user nobody";
    e2e::Tree tree;
    if (!born::createInOrder(tree.root, {{"a/other.txt", "o"}, {"a/readme.txt", "r"}})) {
        GTEST_SKIP() << "this file system keeps no birth times";
    }
    e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("README.TXT", "  readme's")})}});
    ASSERT_EQ(chmod(tree.path("a").c_str(), 0777), 0);   // nobody may rename in it, not write the data file
    Snapshot before = comp::snapshot(tree.root);
    e2e::Run run;
    run.binary = NOXEL_MV_BINARY;
    run.args = {"a/other.txt", "a/README.TXT"};
    run.unprivileged = true;
    run.errApart = true;
    e2e::Result o = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot move 'a/other.txt' to 'a/README.TXT': the remark cannot be written to "
                         "'C:\\A\\NOXEL.DAT': access denied; nothing was moved"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(comp::differences(comp::snapshot(tree.root), before), "");
}

}  // namespace
